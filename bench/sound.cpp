// The sound layer's mixer against a plain scalar loop doing the same work, and XA decoding
// through the reader against a copy of the decoded bytes.
#include "framework/sound/WaveXA.h"
#include "tools/soundgen/SoundFixtures.h"

#include "platform/PlatPaths.h"
#include "platform/PlatSound.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr u32 kVoices = 32;
constexpr u32 kOutputRate = 44100;
constexpr u32 kBlock = 1024; // output frames a call, about 23 ms
// Two seconds of source at 22,050 Hz, or 44,100 frames per voice.
constexpr u32 kSourceFrames = 22050 * 2;

// One voice as both mixers receive it, so that they do the same work. Volume and pan are in
// hundredths of a decibel: -2000 is a gain of 0.1.
struct sVoiceSetup {
    u16 channels;
    i32 volume;
    i32 pan;
    u32 frequency;
    std::vector<i16> samples;
};

std::vector<sVoiceSetup> Voices() {
    std::vector<sVoiceSetup> voices;
    for (u32 i = 0; i < kVoices; ++i) {
        sVoiceSetup v;
        // Even voices are mono and odd ones stereo, so both paths of the mixer get half the load.
        v.channels = i % 2 ? 2 : 1;
        v.volume = -static_cast<i32>(i * 37);
        // Spreads the pans over -2000 to 2000: voice 0 gets -2000, voice 7 gets 4291 % 4001 - 2000
        // = -1710. The cast comes before the subtraction, which would wrap in unsigned arithmetic.
        v.pan = static_cast<i32>(i * 613 % 4001) - 2000;
        // From 19,845 Hz for voice 0 to 26,680 Hz for voice 31, so each voice has to be resampled
        // to the output rate. Multiplying first keeps the integer division from losing the
        // percentage.
        v.frequency = 22050 * (90 + i) / 100;
        v.samples = soundgen::Pattern16(v.channels, kSourceFrames, i, 3000);
        voices.push_back(std::move(v));
    }
    return voices;
}

// The layer's mixer on its manual output, 32 looping voices.
void BM_Mixer(benchmark::State& state) {
    // Switched on before the device is created and off again after it is released, so that blocks
    // are rendered by the calls in the loop below.
    plat::SetManualSoundOutputForTesting(true);
    plat::SoundDevice* device = nullptr;
    if (plat::CreateSoundDevice(nullptr, &device) != plat::kSoundOk) {
        state.SkipWithError("no device");
        return;
    }
    plat::SoundBufferDesc primaryDesc;
    primaryDesc.flags = plat::kSoundBufferPrimary;
    plat::SoundBuffer* primary = nullptr;
    device->CreateSoundBuffer(primaryDesc, &primary);
    // 16-bit stereo takes 4 bytes a frame, which makes 44,100 x 4 = 176,400 bytes a second.
    primary->SetFormat({1, 2, kOutputRate, kOutputRate * 4, 4, 16, 0});
    std::vector<plat::SoundBuffer*> buffers;
    for (const sVoiceSetup& v : Voices()) {
        plat::SoundBufferDesc desc;
        desc.flags = plat::kSoundBufferCtrlVolume | plat::kSoundBufferCtrlPan |
                     plat::kSoundBufferCtrlFrequency;
        desc.bytes = static_cast<u32>(v.samples.size() * 2);
        // The byte rate and frame size follow the channel count: 88,200 and 4 for stereo, 44,100
        // and 2 for mono. The format stays at 22,050 Hz; SetFrequency below sets the voice's own
        // rate.
        desc.format = {
            1, v.channels, 22050, 22050u * 2 * v.channels, static_cast<u16>(2 * v.channels), 16, 0};
        plat::SoundBuffer* buffer = nullptr;
        device->CreateSoundBuffer(desc, &buffer);
        void* p1;
        void* p2;
        u32 b1;
        u32 b2;
        buffer->Lock(0, 0, &p1, &b1, &p2, &b2, plat::kSoundLockEntireBuffer);
        // Relies on the whole buffer coming back as the first region, since nothing is copied to
        // the second.
        std::memcpy(p1, v.samples.data(), b1);
        buffer->Unlock(p1, b1, p2, b2);
        buffer->SetVolume(v.volume);
        buffer->SetPan(v.pan);
        buffer->SetFrequency(v.frequency);
        // Looping keeps all voices sounding however many blocks are rendered; a voice played once
        // would run out after about two seconds of output and make later passes cheaper.
        buffer->Play(0, 0, plat::kSoundPlayLooping);
        buffers.push_back(buffer);
    }
    std::vector<i16> out(kBlock * 2);
    for (auto _ : state) {
        plat::RenderSoundForTesting(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
    // The rate is frames per second, and inverting it gives the time for one frame, shown with an
    // SI prefix such as n.
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (plat::SoundBuffer* b : buffers) {
        b->Release();
    }
    primary->Release();
    device->Release();
    plat::SetManualSoundOutputForTesting(false);
}

// The same work as a plain loop: per frame and voice, the position, the interpolation,
// the two gains, and one saturation of the sum.
struct sPlainVoice {
    const i16* samples;
    u32 channels;
    u32 frames;
    // Fixed point with 32 fraction bits: the upper half is the source frame, the lower half the
    // way to the next one.
    u64 position = 0;
    u64 step;
    i32 left;
    i32 right;
};

void BM_PlainLoop(benchmark::State& state) {
    // Has to outlive the loop, because each sPlainVoice points into these sample vectors without
    // owning them.
    const std::vector<sVoiceSetup> setups = Voices();
    std::vector<sPlainVoice> voices;
    for (const sVoiceSetup& v : setups) {
        sPlainVoice p;
        p.samples = v.samples.data();
        p.channels = v.channels;
        p.frames = kSourceFrames;
        // Source frames per output frame in the same fixed point: 22,050 Hz would give one half,
        // 0x80000000. Widening before the shift keeps the upper bits.
        p.step = (static_cast<u64>(v.frequency) << 32) / kOutputRate;
        const double gain = std::pow(10.0, v.volume / 2000.0);
        // Pan lowers the side it moves away from and leaves the other at full gain: 2000 cuts the
        // left to a tenth, -2000 the right.
        const double l = v.pan > 0 ? gain * std::pow(10.0, -v.pan / 2000.0) : gain;
        const double r = v.pan < 0 ? gain * std::pow(10.0, v.pan / 2000.0) : gain;
        // Gains are scaled so that 32768 means 1.0, which is why they are held in 32 bits.
        p.left = static_cast<i32>(std::lround(l * 32768));
        p.right = static_cast<i32>(std::lround(r * 32768));
        voices.push_back(p);
    }
    std::vector<i32> acc(kBlock * 2);
    std::vector<i16> out(kBlock * 2);
    for (auto _ : state) {
        std::fill(acc.begin(), acc.end(), 0);
        // By reference, so that each voice's position carries on into the next block.
        for (sPlainVoice& v : voices) {
            for (u32 i = 0; i < kBlock; ++i) {
                const u32 index = static_cast<u32>(v.position >> 32);
                // The last frame interpolates towards frame 0, which joins the end of the loop to
                // its start.
                const u32 next = index + 1 < v.frames ? index + 1 : 0;
                // 64 bits are needed because a sample difference of up to 65,535 is multiplied by
                // a 32-bit fraction. Between 100 and 200 a fraction of one half gives 150.
                const i64 frac = static_cast<i64>(v.position & 0xFFFFFFFFu);
                const u32 c = v.channels;
                const i32 l0 = v.samples[index * c];
                const i32 l = l0 + static_cast<i32>(((v.samples[next * c] - l0) * frac) >> 32);
                i32 r = l;
                if (c == 2) {
                    const i32 r0 = v.samples[index * 2 + 1];
                    r = r0 + static_cast<i32>(((v.samples[next * 2 + 1] - r0) * frac) >> 32);
                }
                // Adding 16384, half of 32768, rounds to nearest: sample 3 at gain 16384 is 1.5
                // and becomes 2. The product stays within 2^30, so it fits in 32 bits.
                acc[2 * i] += (l * v.left + 16384) >> 15;
                acc[2 * i + 1] += (r * v.right + 16384) >> 15;
                v.position += v.step;
                if ((v.position >> 32) >= v.frames) {
                    // Subtracting the length, instead of setting zero, keeps the fraction and so
                    // the pitch across the loop point. Once is enough, as a step is less than one
                    // frame.
                    v.position -= static_cast<u64>(v.frames) << 32;
                }
            }
        }
        for (u32 i = 0; i < 2 * kBlock; ++i) {
            // Clamped after all voices are summed, so loud voices of opposite sign can still
            // cancel out. 32 full-scale voices reach about 1,048,576, far inside the 32-bit sum.
            out[i] = static_cast<i16>(std::clamp(acc[i], -32768, 32767));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- XA ----------------------------------------------------------------------------------

constexpr u32 kXAFrames = 22050 * 10;

// Encodes the test file on the first call and returns the same path afterwards.
std::string XAFile() {
    static std::string path;
    if (path.empty()) {
        char pattern[] = "/tmp/voxbench-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd >= 0) {
            // mkstemp is used to reserve a unique name; the file is then written by name, so the
            // descriptor is not needed.
            close(fd);
        }
        soundgen::XASpec recipe;
        recipe.channels = 2;
        recipe.samples = soundgen::Pattern16(2, kXAFrames, 1);
        soundgen::WriteFile(pattern, soundgen::EncodeXA(recipe));
        path = pattern;
        // Registered after path was constructed, so the handler runs before path is destroyed and
        // can still read it.
        std::atexit([] { unlink(path.c_str()); });
    }
    return path;
}

void BM_XADecode(benchmark::State& state) {
    cWaveXA reader;
    if (!reader.Init(plat::MapToWindowsPath(XAFile(), false).c_str())) {
        state.SkipWithError("cannot open the XA file");
        return;
    }
    std::vector<u8> out(reader.GetSize());
    for (auto _ : state) {
        reader.ReadPrepare();
        // Pieces of a stream section's size.
        u32 done = 0;
        while (done < out.size()) {
            // Read may deliver less than asked, so done advances by what arrived, and a result of
            // 0 ends the pass instead of looping forever. 44,100 bytes are half a second of 16-bit
            // stereo at 22,050 Hz.
            const u32 got = reader.Read(out.data() + done, std::min<u32>(44100, out.size() - done));
            if (got == 0) {
                break;
            }
            done += got;
        }
        benchmark::DoNotOptimize(out.data());
    }
    const double bytes = static_cast<double>(state.iterations()) * out.size();
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // One second of decoded sound is 22,050 x 4 = 88,200 bytes, so decoding 882,000 bytes in 10 ms
    // shows as 1000.
    state.counters["times_real_time"] =
        benchmark::Counter(bytes / (22050.0 * 4), benchmark::Counter::kIsRate);
}

// The lower bound for BM_XADecode: moving 220,500 frames of 4 bytes, 882,000 bytes in all, with no
// decoding.
void BM_XAMemcpy(benchmark::State& state) {
    const size_t size = static_cast<size_t>(kXAFrames) * 4;
    std::vector<u8> in(size, 1);
    std::vector<u8> out(size);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), size);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}

BENCHMARK(BM_Mixer);
BENCHMARK(BM_PlainLoop);
BENCHMARK(BM_XADecode);
BENCHMARK(BM_XAMemcpy);

} // namespace

BENCHMARK_MAIN();
