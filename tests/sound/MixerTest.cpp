// The mixed output in memory: the layer's manual output at 22,050 Hz stereo, fed by the
// sound system's sounds and, for the 3-D law, by the layer's own buffers.
#include "SoundHarness.h"

#include "framework/sound/QNSnd3D.h"

#include "platform/PlatSound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using voxtest::SoundHarness;

// A stereo ramp: left k * step, right -k * step.
std::vector<u8> Ramp16(u32 frames, i16 step) {
    // Four bytes a frame: two channels of 16 bits. The largest k * step has to fit in an i16, as
    // 99 * 300 = 29,700 does; nothing here clamps it.
    std::vector<u8> out(static_cast<size_t>(frames) * 4);
    for (u32 k = 0; k < frames; ++k) {
        const i16 l = static_cast<i16>(k * step);
        // k is made signed before the minus, so that the product is a true negative number and not
        // a wrapped unsigned one.
        const i16 r = static_cast<i16>(-static_cast<i32>(k) * step);
        std::memcpy(&out[k * 4], &l, 2);
        std::memcpy(&out[k * 4 + 2], &r, 2);
    }
    return out;
}

i32 Left(const std::vector<i16>& mix, u32 frame) {
    return mix[2 * frame];
}

i32 Right(const std::vector<i16>& mix, u32 frame) {
    return mix[2 * frame + 1];
}

// 32767 scaled by the gain of these millibels.
double Scaled(double value, i32 millibels) {
    // 2000 millibels are a factor of ten in amplitude, so -2000 gives 0.1. From -10000 down the
    // result is exact silence, not the 0.00001 the formula would yield.
    return millibels <= -10000 ? 0.0 : value * std::pow(10.0, millibels / 2000.0);
}

// Returns at the first true answer and does not ask again. This matters when the predicate has an
// effect, as in the fade case, where asking starts a fade. A last call after the final sleep
// decides the result.
bool WaitFor(const std::function<bool()>& done, int ms) {
    for (int i = 0; i < ms / 5; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// One row of the table: the name labels failures, and run gets a harness that no other row has
// used.
struct MixCase {
    const char* name;
    std::function<void(SoundHarness&)> run;
};

void ExpectConstant(const std::vector<i16>& mix, double left, double right, double tolerance) {
    // An empty mix would otherwise pass, as the loop below would check nothing. An ASSERT leaves
    // only this helper, so the calling case carries on after a failure.
    ASSERT_FALSE(mix.empty());
    for (u32 i = 0; i < mix.size() / 2; ++i) {
        ASSERT_NEAR(Left(mix, i), left, tolerance) << "frame " << i;
        ASSERT_NEAR(Right(mix, i), right, tolerance) << "frame " << i;
    }
}

// The 4000 frames outlast what the cases render, so the end of the sound does not show up in a
// mix. EXPECT is used because ASSERT cannot stand in a function that returns a value. The caller
// releases the sound.
cIQNSound* PlayConstant(SoundHarness& h, i16 value, i32 volume, const char* name = "c.wav") {
    cIQNSound* sound = h.Sound(
        h.WriteWave(name, voxtest::WaveOf(16, 2, 22050, voxtest::Constant16(4000, value, value))));
    EXPECT_TRUE(sound->Play(volume, false, 1));
    return sound;
}

const MixCase kCases[] = {
    {"full scale at 0 mB is exact",
     [](SoundHarness& h) {
         cIQNSound* s = PlayConstant(h, 32767, 1024);
         ExpectConstant(h.Render(1000), 32767, 32767, 0);
         s->Release();
     }},
    {"volume 512 plays one tenth (-2000 mB)",
     [](SoundHarness& h) {
         cIQNSound* s = PlayConstant(h, 32767, 512);
         // A tenth of 32767 is 3276.7; the tolerance of 1 accepts rounding either way.
         ExpectConstant(h.Render(1000), 3276.7, 3276.7, 1);
         s->Release();
     }},
    {"volume 0 is silence (-10000 mB)",
     [](SoundHarness& h) {
         cIQNSound* s = PlayConstant(h, 32767, 0);
         ExpectConstant(h.Render(1000), 0, 0, 0);
         s->Release();
     }},
    {"SetPan gives the mapping's channel gains",
     [](SoundHarness& h) {
         cIQNSound* s = PlayConstant(h, 20000, 1024);
         const struct {
             i32 pan;
             i32 millibels;
         } rows[] = {{0, -10000}, {256, -2000}, {512, 0}, {768, 2000}, {1024, 10000}};
         for (const auto& row : rows) {
             SCOPED_TRACE(row.pan);
             ASSERT_TRUE(s->SetPan(row.pan));
             // Panning only turns down the far side. Pan 256 is -2000 mB, which leaves the left at
             // 20000 and takes the right to 2000; pan 768 does the reverse. The ends, at 10000 mB,
             // silence one channel.
             const double left = row.millibels > 0 ? Scaled(20000, -row.millibels) : 20000;
             const double right = row.millibels < 0 ? Scaled(20000, row.millibels) : 20000;
             ExpectConstant(h.Render(200), left, right, 1);
         }
         // Each of the 1,025 positions must read back unchanged, which a pan recovered from
         // rounded millibels might not do.
         for (i32 p = 0; p <= 1024; ++p) {
             ASSERT_TRUE(s->SetPan(p));
             ASSERT_EQ(s->GetPan(), p);
         }
         s->Release();
     }},
    {"a looped 100-frame buffer repeats 2.5 times in 250 frames",
     [](SoundHarness& h) {
         cIQNSound* s =
             h.Sound(h.WriteWave("r.wav", voxtest::WaveOf(16, 2, 22050, Ramp16(100, 300))));
         ASSERT_TRUE(s->Play(1024, true, 1));
         const std::vector<i16> mix = h.Render(250);
         for (u32 j = 0; j < 250; ++j) {
             // Frames 100 and 200 must be the start of the ramp again, with no gap at the seam.
             // The last frame, 249, is 49 * 300 = 14,700 on the left.
             ASSERT_EQ(Left(mix, j), static_cast<i32>(j % 100) * 300) << j;
             ASSERT_EQ(Right(mix, j), -static_cast<i32>(j % 100) * 300) << j;
         }
         EXPECT_TRUE(s->IsPlaying());
         // After two full passes the cursor is 50 frames into the third, at 4 bytes a frame: byte
         // 200.
         EXPECT_EQ(s->GetPlayPosition(), 50u * 4);
         s->Release();
     }},
    {"a buffer that is not looping ends in silence at status 0, position 0",
     [](SoundHarness& h) {
         cIQNSound* s =
             h.Sound(h.WriteWave("r.wav", voxtest::WaveOf(16, 2, 22050, Ramp16(100, 300))));
         ASSERT_TRUE(s->Play(1024, false, 1));
         // Renders 150 frames past the end, so that both the silence and the stopped state can be
         // seen.
         const std::vector<i16> mix = h.Render(250);
         for (u32 j = 0; j < 250; ++j) {
             ASSERT_EQ(Left(mix, j), j < 100 ? static_cast<i32>(j) * 300 : 0) << j;
         }
         EXPECT_FALSE(s->IsPlaying());
         EXPECT_EQ(s->GetState(), 0u);
         EXPECT_EQ(s->GetPlayPosition(), 0u);
         s->Release();
     }},
    {"11,025 Hz gives each sample, then the midpoint",
     [](SoundHarness& h) {
         std::vector<u8> mono(64 * 2);
         for (u32 k = 0; k < 64; ++k) {
             // Neighbours differ by 7 * (2k + 1), an odd number, so every midpoint falls on a half
             // and shows the rounding direction. The values run from -9000 to 18,783 and fit in 16
             // bits.
             const i16 v = static_cast<i16>(k * k * 7 - 9000);
             std::memcpy(&mono[k * 2], &v, 2);
         }
         const std::vector<i16> source = voxtest::AsSamples(mono);
         cIQNSound* s = h.Sound(h.WriteWave("m.wav", voxtest::WaveOf(16, 1, 11025, mono)));
         ASSERT_TRUE(s->Play(1024, false, 1));
         // 63 pairs of output frames. The 64th source sample serves only as the right-hand
         // neighbour of the 63rd, having none of its own to average with.
         const std::vector<i16> mix = h.Render(126);
         for (u32 k = 0; k < 63; ++k) {
             // Rounds down, not towards zero: -9000 and -8993 average -8996.5, and the mix must
             // hold -8997.
             const i32 mid =
                 static_cast<i32>(std::floor((static_cast<double>(source[k]) + source[k + 1]) / 2));
             ASSERT_EQ(Left(mix, 2 * k), source[k]) << k;
             ASSERT_EQ(Right(mix, 2 * k), source[k]) << k;
             ASSERT_EQ(Left(mix, 2 * k + 1), mid) << k;
             ASSERT_EQ(Right(mix, 2 * k + 1), mid) << k;
         }
         s->Release();
     }},
    {"8-bit mono reaches both channels as (x - 128) x 256",
     [](SoundHarness& h) {
         std::vector<u8> bytes = {0, 1, 64, 127, 128, 129, 200, 255};
         cIQNSound* s = h.Sound(h.WriteWave("e.wav", voxtest::WaveOf(8, 1, 22050, bytes)));
         ASSERT_TRUE(s->Play(1024, false, 1));
         const std::vector<i16> mix = h.Render(8);
         for (u32 k = 0; k < 8; ++k) {
             // The ends are uneven: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512, not
             // 32767.
             ASSERT_EQ(Left(mix, k), (bytes[k] - 128) * 256) << k;
             ASSERT_EQ(Right(mix, k), (bytes[k] - 128) * 256) << k;
         }
         s->Release();
     }},
    {"two full-scale voices saturate once",
     [](SoundHarness& h) {
         cIQNSound* a = h.Sound(h.WriteWave(
             "a.wav", voxtest::WaveOf(16, 2, 22050, voxtest::Constant16(500, 30000, -30000))));
         cIQNSound* b = h.Sound(h.WriteWave(
             "b.wav", voxtest::WaveOf(16, 2, 22050, voxtest::Constant16(500, 30000, -30000))));
         cIQNSound* c = h.Sound(h.WriteWave(
             "c.wav", voxtest::WaveOf(16, 2, 22050, voxtest::Constant16(500, -30000, 30000))));
         ASSERT_TRUE(a->Play(1024, false, 1));
         ASSERT_TRUE(b->Play(1024, false, 1));
         // The sums are 60000 and -60000, which clamp to the two different ends of the 16-bit
         // range.
         ExpectConstant(h.Render(100), 32767, -32768, 0);
         // Summed wide first: 30000 + 30000 - 30000 fits again.
         ASSERT_TRUE(c->Play(1024, false, 1));
         // Clamping after each voice would leave 32767 - 30000 = 2767 on the left instead. The
         // first two sounds are 500 frames long, so they still play here.
         ExpectConstant(h.Render(100), 30000, -30000, 0);
         a->Release();
         b->Release();
         c->Release();
     }},
    {"duplicates 50 frames apart sum",
     [](SoundHarness& h) {
         cIQNSound* s =
             h.Sound(h.WriteWave("r.wav", voxtest::WaveOf(16, 2, 22050, Ramp16(300, 50))));
         ASSERT_TRUE(s->Play(1024, false, 3));
         // This output is dropped; rendering it only moves the first voice 50 frames ahead.
         h.Render(50);
         ASSERT_TRUE(s->Play(1024, false, 3));
         // The first buffer is still in use at frame 50, so the second Play runs on another one
         // and does not restart it.
         EXPECT_EQ(s->GetBufferCount(), 2u);
         const std::vector<i16> mix = h.Render(200);
         for (u32 j = 0; j < 200; ++j) {
             // The older voice is at ramp frame j + 50, the newer at j. The highest sum, at j =
             // 199, is 12,450 + 9,950 = 22,400, so clamping does not come into it.
             ASSERT_EQ(Left(mix, j), static_cast<i32>(j + 50) * 50 + static_cast<i32>(j) * 50) << j;
         }
         s->Release();
     }},
    {"fade end values",
     [](SoundHarness& h) {
         cIQNSound* s = PlayConstant(h, 32767, 1024);
         ASSERT_TRUE(s->Play(1024, true, 1));
         ASSERT_TRUE(s->Fade(1024, 0, 1000, false));
         // Ten whole steps of 102 take 1020 off 1024. The fade made at once keeps the remaining 4,
         // while the timed one below goes on to 0.
         EXPECT_EQ(s->GetVolume(), 4);
         EXPECT_EQ(cQNSnd::VolumeToMillibels(4), -3985);
         // -3985 mB is a gain of about 0.0102, so the mix sits near 333 and is not yet silent.
         ExpectConstant(h.Render(200), Scaled(32767, -3985), Scaled(32767, -3985), 1);
         ASSERT_TRUE(s->Fade(1024, 0, 100, true));
         ASSERT_TRUE(WaitFor([&] { return s->GetVolume() == 0; }, 3000));
         ExpectConstant(h.Render(200), 0, 0, 0);
         // The step ends its timer itself; a new fade is accepted once it has.
         ASSERT_TRUE(WaitFor([&] { return s->Fade(0, 1024, 100, true); }, 3000));
         ASSERT_TRUE(WaitFor([&] { return s->GetVolume() == 1024; }, 3000));
         ExpectConstant(h.Render(200), 32767, 32767, 0);
         s->Release();
     }},
};

TEST(Mixer, OutputInMemory) {
    for (const MixCase& row : kCases) {
        SCOPED_TRACE(row.name);
        // A harness for each row keeps sounds and settings from leaking into the next. An ASSERT
        // that fails inside run ends that row's lambda only, and the later rows still run.
        SoundHarness h;
        ASSERT_TRUE(h.Initialized());
        row.run(h);
    }
}

// ---- The 3-D law, on the layer's own buffers ---------------------------------------------

struct Layer3D {
    plat::SoundBuffer* buffer = nullptr;
    plat::Sound3DBuffer* b3d = nullptr;
    plat::Sound3DListener* listener = nullptr;

    // Builds a looping 3-D voice straight on the device, without the sound system. It needs the
    // device and the primary buffer, so a SoundHarness must be initialized before it and outlive
    // it. It takes three references, which the destructor gives back.
    Layer3D(u32 flags, const std::vector<u8>& samples) {
        plat::SoundBufferDesc desc;
        desc.flags = flags | plat::kSoundBufferCtrl3D | plat::kSoundBufferCtrlVolume |
                     plat::kSoundBufferCtrlFrequency;
        desc.bytes = static_cast<u32>(samples.size());
        // The sizes must agree: 2 channels of 16 bits make 4 bytes a frame, and 22050 * 4 = 88200
        // bytes a second.
        desc.format = {1, 2, 22050, 88200, 4, 16, 0};
        EXPECT_EQ(QNSoundDevice()->CreateSoundBuffer(desc, &buffer), plat::kSoundOk);
        void* p1;
        void* p2;
        u32 b1;
        u32 b2;
        // Locking the entire buffer from offset 0 does not wrap, so the first part holds
        // everything and is the only one filled. The second pair is just handed back to Unlock.
        EXPECT_EQ(buffer->Lock(0, 0, &p1, &b1, &p2, &b2, plat::kSoundLockEntireBuffer),
                  plat::kSoundOk);
        std::memcpy(p1, samples.data(), b1);
        EXPECT_EQ(buffer->Unlock(p1, b1, p2, b2), plat::kSoundOk);
        EXPECT_EQ(buffer->Get3DBuffer(&b3d), plat::kSoundOk);
        EXPECT_EQ(QNPrimarySoundBuffer()->GetListener(&listener), plat::kSoundOk);
        // Looping keeps the voice sounding however many frames a test renders.
        buffer->Play(0, 0, plat::kSoundPlayLooping);
    }
    ~Layer3D() {
        listener->Release();
        b3d->Release();
        buffer->Release();
    }
};

TEST(Mixer, ThreeDimensionalGains) {
    SoundHarness h;
    ASSERT_TRUE(h.Initialized());
    // Past the minimum, the gain is the minimum divided by the distance: 10 / 20 = 0.5, and 10 /
    // 1000 = 0.01 at the maximum. Beyond that it either holds at 0.01 or drops to 0, as the mute
    // flag says.
    const struct {
        const char* name;
        float distance;
        bool mute;
        double gain;
    } rows[] = {
        {"at the minimum", 10, true, 1.0},
        {"at twice the minimum", 20, true, 0.5},
        {"at the maximum", 1000, true, 10.0 / (10 + 990)},
        {"beyond, held", 3000, false, 10.0 / (10 + 990)},
        {"beyond, muted", 3000, true, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Muting is chosen by a creation flag, so each row needs a buffer of its own. The voice
        // goes at the end of the row and does not add to the next mix.
        Layer3D voice(row.mute ? plat::kSoundBufferMute3DAtMaxDistance : 0,
                      voxtest::Constant16(1000, 30000, 30000));
        voice.b3d->SetMinDistance(10, plat::kSound3DImmediate);
        voice.b3d->SetMaxDistance(1000, plat::kSound3DImmediate);
        // Straight ahead: both channels at the distance gain.
        voice.b3d->SetPosition(0, 0, row.distance, plat::kSound3DImmediate);
        ExpectConstant(h.Render(100), 30000 * row.gain, 30000 * row.gain, 1);
    }
    {
        SCOPED_TRACE("a source at +x is on the right");
        Layer3D voice(0, voxtest::Constant16(1000, 30000, 30000));
        voice.b3d->SetMinDistance(10, plat::kSound3DImmediate);
        voice.b3d->SetPosition(5, 0, 0, plat::kSound3DImmediate);
        // At 5 units the source is inside the minimum distance of 10, so only its direction
        // matters: full scale on the right, nothing on the left.
        ExpectConstant(h.Render(100), 0, 30000, 1);
        // Ahead and to the right at 45 degrees, still inside the minimum. Both channels sound, and
        // only their order is checked, not the exact pan curve.
        voice.b3d->SetPosition(3, 0, 3, plat::kSound3DImmediate);
        const std::vector<i16> mix = h.Render(100);
        EXPECT_GT(Right(mix, 50), Left(mix, 50));
        EXPECT_GT(Left(mix, 50), 0);
    }
    {
        SCOPED_TRACE("head-relative ignores the listener's position");
        Layer3D voice(0, voxtest::Constant16(1000, 30000, 30000));
        voice.b3d->SetMinDistance(10, plat::kSound3DImmediate);
        voice.b3d->SetPosition(0, 0, 5, plat::kSound3DImmediate);
        voice.listener->SetPosition(0, 0, 1000, plat::kSound3DImmediate);
        const std::vector<i16> normal = h.Render(100);
        // The distance is now 995, so the gain is about 0.01 and the level near 300, well under
        // the limit of 600.
        EXPECT_LT(Left(normal, 50), 30000 / 50);
        voice.b3d->SetMode(plat::kSound3DModeHeadRelative, plat::kSound3DImmediate);
        // Measured from the head the source is 5 away, inside the minimum, so full level returns
        // although the listener has not moved back.
        ExpectConstant(h.Render(100), 30000, 30000, 0);
        // The listener comes from the primary buffer, not from this voice. Left at z = 1000, it
        // would have the next block's source moving away from it instead of towards it.
        voice.listener->SetPosition(0, 0, 0, plat::kSound3DImmediate);
    }
    {
        SCOPED_TRACE("a deferred velocity changes the pitch only after the commit");
        Layer3D voice(0, Ramp16(3000, 8));
        // A minimum of 1000 keeps the source at 100 at full gain, so a change in slope can only
        // come from pitch.
        voice.b3d->SetMinDistance(1000, plat::kSound3DImmediate);
        voice.b3d->SetPosition(0, 0, 100, plat::kSound3DImmediate);
        // The rise per output frame is 8 times the playback speed. Three calls use up about 620 of
        // the ramp's 3000 frames, so the loop's jump back to 0 stays out of the measurement.
        auto slope = [&] {
            const std::vector<i16> mix = h.Render(200);
            return (Left(mix, 150) - Left(mix, 50)) / 100.0;
        };
        EXPECT_NEAR(slope(), 8.0, 0.01);
        // Towards the listener at a tenth of the speed of sound: 343.3 / (343.3 - 34.33).
        voice.b3d->SetVelocity(0, 0, -34.33f, plat::kSound3DDeferred);
        EXPECT_NEAR(slope(), 8.0, 0.01);
        voice.listener->CommitDeferredSettings();
        // The factor is 343.3 / 308.97, about 1.111, which lifts the slope from 8 to about 8.89.
        EXPECT_NEAR(slope(), 8.0 * 343.3 / (343.3 - 34.33), 0.05);
    }
}

TEST(Mixer, PrimaryFormatOf8BitMono11025) {
    SoundHarness h;
    ASSERT_TRUE(h.Initialized());
    // Set before the sound is loaded and played, so that source and output share one format and
    // the bytes can be compared directly.
    ASSERT_TRUE(h.System().SetPrimaryFormat(8, 11025, 1));
    plat::WaveFormat format;
    ASSERT_EQ(QNPrimarySoundBuffer()->GetFormat(&format), plat::kSoundOk);
    EXPECT_EQ(format.samplesPerSec, 11025u);
    EXPECT_EQ(format.blockAlign, 1);
    EXPECT_EQ(format.avgBytesPerSec, 11025u);
    std::vector<u8> bytes(300);
    for (u32 i = 0; i < bytes.size(); ++i) {
        // 37 is odd, so the first 256 bytes take every value once. A skipped, doubled or altered
        // byte therefore shows in the comparison.
        bytes[i] = static_cast<u8>(i * 37);
    }
    cIQNSound* s = h.Sound(h.WriteWave("e.wav", voxtest::WaveOf(8, 1, 11025, bytes)));
    ASSERT_TRUE(s->Play(1024, false, 1));
    // One byte a frame, each source sample once: the mix runs at 11,025 Hz.
    EXPECT_EQ(h.RenderBytes(300, 1), bytes);
    s->Release();
}

} // namespace
