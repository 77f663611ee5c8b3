// Streaming: the ring and its sections, names, padding, the whole file through the manual
// output block by block, and stops, unloads and releases racing the refill.
#include "SoundHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using voxtest::SoundHarness;

u32 RingBytes(cIQNSound* sound) {
    u32 flags = 0;
    u32 bytes = 0;
    dynamic_cast<cQNSnd*>(sound)->GetMainBuffer()->GetCaps(&flags, &bytes);
    return bytes;
}

std::vector<u8> RingContents(cIQNSound* sound) {
    plat::SoundBuffer* ring = dynamic_cast<cQNSnd*>(sound)->GetMainBuffer();
    void* p1;
    void* p2;
    u32 b1;
    u32 b2;
    std::vector<u8> out;
    if (ring->Lock(0, 0, &p1, &b1, &p2, &b2, plat::kSoundLockEntireBuffer) == plat::kSoundOk) {
        out.assign(static_cast<u8*>(p1), static_cast<u8*>(p1) + b1);
        ring->Unlock(p1, b1, p2, b2);
    }
    return out;
}

// Waits until a refill has run since the count was read.
void WaitForRefill(u32 seen) {
    for (int i = 0; i < 400 && cQNSnd::GetRefillCountForTesting() <= seen; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(Stream, EdgeCases) {
    SoundHarness h;
    ASSERT_TRUE(h.Initialized());
    {
        SCOPED_TRACE("16-bit stereo 22,050 Hz: 44,100-byte sections, a ring of 264,600");
        cIQNSound* s = h.Sound(h.WriteWave("long.wav", voxtest::WaveOf(16, 2, 22050, 22050 * 4)),
                               kQNSoundLoadStream);
        ASSERT_TRUE(s->Load());
        EXPECT_EQ(s->GetLoadState(), 1u);
        EXPECT_EQ(RingBytes(s), 264600u);
        s->SetStreamLength(9);
        s->Unload();
        ASSERT_TRUE(s->Load());
        EXPECT_EQ(RingBytes(s), 264600u * 6);
        s->Release();
    }
    {
        SCOPED_TRACE("names: \".wav\" in lower case and \"XA\" stream, \".mp3\" does not");
        const std::string wave = h.WriteWave("lower.wav", voxtest::WaveOf(16, 1, 22050, 1000));
        soundgen::XASpec xa;
        xa.samples = soundgen::Pattern16(1, 2800, 4);
        const std::string xaPath = h.Write("music.xa", soundgen::EncodeXA(xa));
        const std::string mp3 = h.WriteWave("song.mp3", voxtest::WaveOf(16, 1, 22050, 1000));
        for (const auto& [path, ok] : {std::pair{wave, true}, {xaPath, true}, {mp3, false}}) {
            cIQNSound* s = h.Sound(path, kQNSoundLoadStream);
            EXPECT_EQ(s->Play(1024, false, 1), ok) << path;
            s->Release();
        }
    }
    {
        SCOPED_TRACE("a file without samples does not play (no refill reads from nothing)");
        cIQNSound* s = h.Sound(h.WriteWave("empty.wav", voxtest::WaveOf(16, 2, 22050, 0u)),
                               kQNSoundLoadStream);
        EXPECT_FALSE(s->Play(1024, false, 1));
        EXPECT_FALSE(s->IsPlaying());
        s->Release();
    }
    {
        SCOPED_TRACE("the padding is 0x80 for 8-bit data and 0 for 16-bit data");
        for (u16 bits : {8, 16}) {
            cIQNSound* s = h.Sound(h.WriteWave("pad.wav", voxtest::WaveOf(bits, 1, 22050, 100u)),
                                   kQNSoundLoadStream);
            ASSERT_TRUE(s->Load());
            const std::vector<u8> ring = RingContents(s);
            const u32 data = 100u * bits / 8;
            ASSERT_GT(ring.size(), data);
            EXPECT_EQ(std::vector<u8>(ring.begin(), ring.begin() + data),
                      soundgen::Pattern(bits, 1, 100, 22050));
            EXPECT_EQ(std::count(ring.begin() + data, ring.end(), bits == 8 ? 0x80 : 0),
                      static_cast<long>(ring.size() - data));
            s->Release();
        }
    }
    {
        SCOPED_TRACE("a file shorter than the ring plays once, then stops after draining");
        const std::vector<u8> samples = soundgen::Pattern(16, 2, 2000, 22050);
        cIQNSound* s = h.Sound(h.WriteWave("short.wav", voxtest::WaveOf(16, 2, 22050, 2000)),
                               kQNSoundLoadStream);
        ASSERT_TRUE(s->Play(1024, false, 1));
        EXPECT_EQ(voxtest::AsSamples(samples), h.Render(2000));
        EXPECT_EQ(h.Render(500), std::vector<i16>(1000, 0));
        // The ring of 66,150 frames plays once; the next refill ends the stream.
        EXPECT_TRUE(s->IsPlaying());
        EXPECT_EQ(h.Render(66150 - 2500), std::vector<i16>(2 * (66150 - 2500), 0));
        EXPECT_FALSE(s->IsPlaying());
        const u32 seen = cQNSnd::GetRefillCountForTesting();
        WaitForRefill(seen);
        // With looping the ring is filled with the file again and again.
        ASSERT_TRUE(s->Play(1024, true, 1));
        const std::vector<i16> twice = h.Render(4000);
        EXPECT_TRUE(
            std::equal(twice.begin(), twice.begin() + 4000, voxtest::AsSamples(samples).begin()));
        EXPECT_TRUE(
            std::equal(twice.begin() + 4000, twice.end(), voxtest::AsSamples(samples).begin()));
        EXPECT_TRUE(s->IsPlaying());
        // Stopped, it starts from the beginning of the file again.
        s->Stop();
        EXPECT_FALSE(s->IsPlaying());
        ASSERT_TRUE(s->Play(1024, false, 1));
        const std::vector<i16> again = h.Render(100);
        EXPECT_TRUE(std::equal(again.begin(), again.end(), voxtest::AsSamples(samples).begin()));
        s->Release();
    }
}

// A 5 s file through the manual output: each block is asked for only after a refill ran,
// so a slow machine cannot starve the ring. A block is less than a section.
std::vector<i16> StreamThrough(SoundHarness& h, cIQNSound* sound, bool loop, u32 frames) {
    constexpr u32 kBlock = 9000;
    std::vector<i16> out;
    EXPECT_TRUE(sound->Play(1024, loop, 1));
    while (out.size() < 2 * static_cast<size_t>(frames)) {
        const std::vector<i16> block = h.Render(kBlock);
        out.insert(out.end(), block.begin(), block.end());
        WaitForRefill(cQNSnd::GetRefillCountForTesting());
    }
    out.resize(2 * static_cast<size_t>(frames));
    return out;
}

TEST(Stream, AFiveSecondFileComesThroughWhole) {
    SoundHarness h;
    ASSERT_TRUE(h.Initialized());
    constexpr u32 kFrames = 22050 * 5;
    const std::vector<i16> samples = voxtest::AsSamples(soundgen::Pattern(16, 2, kFrames, 22050));
    cIQNSound* s = h.Sound(h.WriteWave("five.wav", voxtest::WaveOf(16, 2, 22050, kFrames)),
                           kQNSoundLoadStream);
    const std::vector<i16> once = StreamThrough(h, s, false, kFrames + 22050);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), once.begin()));
    EXPECT_EQ(std::vector<i16>(once.begin() + samples.size(), once.end()),
              std::vector<i16>(2 * 22050, 0));
    for (int i = 0; i < 8 && s->IsPlaying(); ++i) {
        h.Render(9000);
        WaitForRefill(cQNSnd::GetRefillCountForTesting());
    }
    EXPECT_FALSE(s->IsPlaying());
    s->Release();
}

TEST(Stream, ALoopingFiveSecondFileComesThroughTwice) {
    SoundHarness h;
    ASSERT_TRUE(h.Initialized());
    constexpr u32 kFrames = 22050 * 5;
    const std::vector<i16> samples = voxtest::AsSamples(soundgen::Pattern(16, 2, kFrames, 22050));
    cIQNSound* s = h.Sound(h.WriteWave("five.wav", voxtest::WaveOf(16, 2, 22050, kFrames)),
                           kQNSoundLoadStream);
    const std::vector<i16> twice = StreamThrough(h, s, true, 2 * kFrames);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), twice.begin()));
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), twice.begin() + samples.size()));
    s->Release();
}

// On SDL's dummy output, in real time: every way of ending a stream meets refills that
// are running or waiting for the lock. The sanitizers see what a refill touches after.
TEST(Stream, StopsUnloadsAndReleasesRaceTheRefill) {
    SoundHarness h(false);
    ASSERT_TRUE(h.Initialized());
    const std::string path = h.WriteWave("race.wav", voxtest::WaveOf(16, 2, 22050, 22050 * 8));
    for (int i = 0; i < 9; ++i) {
        cIQNSound* s = h.Sound(path, kQNSoundLoadStream);
        ASSERT_TRUE(s->Play(1024, i % 2 == 0, 1));
        // Around the refill period of 384 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(370 + 7 * i));
        switch (i % 3) {
        case 0:
            s->Stop();
            break;
        case 1:
            s->Unload();
            break;
        default:
            break;
        }
        if (i % 3 == 0) {
            // A stopped looping stream never starts again by itself.
            std::this_thread::sleep_for(std::chrono::milliseconds(450));
            EXPECT_FALSE(s->IsPlaying());
        }
        s->Release();
    }
}

} // namespace
