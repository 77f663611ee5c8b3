// What the sound suites share: a sound system on the layer's manual output (or on SDL),
// files of our own generators in a temporary folder, and the mixed output in memory.
#pragma once

#include "framework/sound/QNSoundSystem.h"
#include "tests/support/TempFolder.h"
#include "tools/soundgen/SoundFixtures.h"

#include <string>
#include <vector>

namespace voxtest {

class SoundHarness {
public:
    // manual: the layer mixes only when Render asks; else through SDL (the dummy driver).
    explicit SoundHarness(bool manual = true, bool init = true);
    ~SoundHarness();
    SoundHarness(const SoundHarness&) = delete;
    SoundHarness& operator=(const SoundHarness&) = delete;

    cQNSoundSystem& System() { return *m_system; }
    bool Initialized() const { return m_initialized; }

    // The next frames of the mix, in the output format (16-bit stereo by default).
    std::vector<i16> Render(u32 frames);
    std::vector<u8> RenderBytes(u32 frames, u32 frameBytes);

    // Writes a file into the folder; answers its Windows-shaped path.
    std::string Write(const std::string& name, const std::vector<u8>& bytes);
    std::string WriteWave(const std::string& name, const soundgen::WaveSpec& recipe);
    std::string HostPath(const std::string& name) const;

    // A sound of the system for the file, with one reference for the caller.
    cIQNSound* Sound(const std::string& path, u32 kind = kQNSoundLoadWhole);

private:
    cQNSoundSystem* m_system = nullptr;
    bool m_initialized = false;
    TempFolder m_folder;
};

// A WAVE file of the generator's pattern, or of the given samples.
soundgen::WaveSpec WaveOf(u16 bits, u16 channels, u32 rate, u32 frames);
soundgen::WaveSpec WaveOf(u16 bits, u16 channels, u32 rate, std::vector<u8> samples);

// Samples of a 16-bit stereo file of frames frames, all at value (left) and value (right).
std::vector<u8> Constant16(u32 frames, i16 left, i16 right);
// The samples of a byte block read as little-endian 16-bit.
std::vector<i16> AsSamples(const std::vector<u8>& bytes);

} // namespace voxtest
