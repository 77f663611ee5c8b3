// Through SDL's disk driver: a child plays a generated second of 22,050 Hz stereo with
// PlaySound into a file; past the leading silence the file holds the samples, and at
// volume 512 a tenth of their RMS by sox's own measure.
#include "SoundHarness.h"

#include "tests/support/ChildProcess.h"

#include "platform/PlatPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

// One second at 22,050 Hz. The WAVE recipe and the expected pattern both take their length from
// this, so the two stay the same size.
constexpr u32 kFrames = 22050;

// The shell's exit status is 0 only if sox was found and ran. Its output is discarded to keep it
// out of the test log.
bool HaveSox() {
    return std::system("sox --version >/dev/null 2>&1") == 0;
}

// sox's "RMS amplitude" of a raw 16-bit stereo file at 22,050 Hz, or of a WAVE file.
double SoxRms(const std::string& path, bool raw) {
    // A raw file has no header, so rate, encoding, width and channels are spelled out; a WAVE file
    // states its own. The stat effect reports on stderr, hence 2>&1, without which the pipe would
    // stay empty.
    const std::string command = std::string("sox ") +
                                (raw ? "-t raw -r 22050 -e signed -b 16 -c 2 " : "") + "'" + path +
                                "' -n stat 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return -1;
    }
    char line[256];
    // Stays -1 when no line matches, the same value a failed popen returns. A blank in the sscanf
    // format matches any run of spaces, so sox's column padding does not matter.
    double rms = -1;
    while (std::fgets(line, sizeof line, pipe)) {
        if (std::sscanf(line, "RMS amplitude: %lf", &rms) == 1) {
            break;
        }
    }
    pclose(pipe);
    return rms;
}

std::vector<i16> ReadRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    return voxtest::AsSamples(bytes);
}

// The result counts frames, not samples, and one non-zero channel is enough: {0, 0, 0, 5} gives 1.
// All-silent input gives the number of frames.
size_t FirstSoundingFrame(const std::vector<i16>& samples) {
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        if (samples[i] != 0 || samples[i + 1] != 0) {
            return i / 2;
        }
    }
    return samples.size() / 2;
}

TEST(DiskDriver, PlaySoundWritesTheSamples) {
    if (!HaveSox()) {
        GTEST_SKIP() << "sox is not installed";
    }
    voxtest::TempFolder folder;
    const std::string wave = folder.Path() + "/second.wav";
    soundgen::WaveSpec recipe;
    recipe.frames = kFrames;
    ASSERT_TRUE(soundgen::WriteFile(wave, soundgen::MakeWave(recipe)));
    const std::vector<i16> source = voxtest::AsSamples(soundgen::Pattern(16, 2, kFrames, 22050));
    for (i32 volume : {1024, 512}) {
        SCOPED_TRACE(volume);
        const std::string out = folder.Path() + "/out-" + std::to_string(volume) + ".raw";
        // The driver variables are set inside the child, before the harness opens the audio, and
        // so leave the test process alone. The lambda's return value comes back as the status: 2
        // for no driver, 3 for a refused PlaySound, 0 for success.
        auto result = voxtest::RunInChild([&] {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
            voxtest::SoundHarness h(false);
            if (!h.Initialized()) {
                return 2;
            }
            cIQNSound* s = h.Sound(plat::MapToWindowsPath(wave, false));
            s->SetId(0xD15C);
            h.System().AddSound(s);
            if (!h.System().PlaySound(0xD15C, volume, false)) {
                return 3;
            }
            // The sound lasts 1000 ms; the other 400 let its tail reach the file before the child
            // ends. Returning at once would cut the file short.
            std::this_thread::sleep_for(std::chrono::milliseconds(1400));
            return 0;
        });
        ASSERT_TRUE(result.exited);
        if (result.status == 2) {
            GTEST_SKIP() << "SDL has no disk audio driver here";
        }
        ASSERT_EQ(result.status, 0) << result.errorOut;
        const std::vector<i16> written = ReadRaw(out);
        const size_t start = FirstSoundingFrame(written);
        const size_t sourceStart = FirstSoundingFrame(source);
        ASSERT_GE(start, sourceStart);
        // The source may itself open with silent frames, so these are taken off before converting
        // frames to samples. If the file first sounds at frame 1025 and the source at frame 1, the
        // offset is 1024 * 2 = 2048. The check above keeps the unsigned subtraction from wrapping.
        const size_t offset = (start - sourceStart) * 2;
        ASSERT_GE(written.size(), offset + source.size()) << "the file ends before the sound";
        if (volume == 1024) {
            EXPECT_TRUE(std::equal(source.begin(), source.end(), written.begin() + offset));
        } else {
            // Only the played second is cut out, since silence before or after it would pull the
            // RMS down.
            const std::vector<u8> played(
                reinterpret_cast<const u8*>(written.data() + offset),
                reinterpret_cast<const u8*>(written.data() + offset + source.size()));
            const std::string cut = folder.Path() + "/played.raw";
            ASSERT_TRUE(soundgen::WriteFile(cut, played));
            // A failed measurement cannot pass: -1 / -1 is 1, and a single -1 makes the ratio
            // negative.
            const double ratio = SoxRms(cut, true) / SoxRms(wave, false);
            EXPECT_NEAR(ratio, 0.1, 0.001);
        }
    }
}

} // namespace
