/*
 * Starts and stops a sound system for a test, writes generated files for it and turns its output
 * into samples. The constructor sets the output mode before the system exists, and the destructor
 * switches manual output off only after the system is gone. A typical test writes a file, creates
 * a sound from the returned path, plays it and compares what Render gives with the generator's
 * samples.
 */
#include "SoundHarness.h"

#include "platform/PlatPaths.h"
#include "platform/PlatSound.h"

#include <cstring>

namespace voxtest {

SoundHarness::SoundHarness(bool manual, bool init) {
    plat::SetManualSoundOutputForTesting(manual);
    m_system = new cQNSoundSystem;
    if (init) {
        m_initialized = m_system->Init();
    }
}

SoundHarness::~SoundHarness() {
    m_system->Shutdown();
    delete m_system;
    plat::SetManualSoundOutputForTesting(false);
}

std::vector<u8> SoundHarness::RenderBytes(u32 frames, u32 frameBytes) {
    // The filler is not silence, so bytes the mixer leaves unwritten cannot pass for zeros. A
    // failed render gives an empty vector.
    std::vector<u8> out(static_cast<size_t>(frames) * frameBytes, 0xAA);
    if (!plat::RenderSoundForTesting(out.data(), frames)) {
        out.clear();
    }
    return out;
}

std::vector<i16> SoundHarness::Render(u32 frames) {
    return AsSamples(RenderBytes(frames, 4));
}

std::string SoundHarness::HostPath(const std::string& name) const {
    return m_folder.Path() + "/" + name;
}

std::string SoundHarness::Write(const std::string& name, const std::vector<u8>& bytes) {
    soundgen::WriteFile(HostPath(name), bytes);
    // The file is written under the host path, but sounds are opened by the Windows-shaped one.
    return plat::MapToWindowsPath(HostPath(name), false);
}

std::string SoundHarness::WriteWave(const std::string& name, const soundgen::WaveSpec& recipe) {
    return Write(name, soundgen::MakeWave(recipe));
}

cIQNSound* SoundHarness::Sound(const std::string& path, u32 kind) {
    cQNString name(path.c_str());
    return m_system->CreateSound(&name, kind);
}

soundgen::WaveSpec WaveOf(u16 bits, u16 channels, u32 rate, u32 frames) {
    soundgen::WaveSpec recipe;
    recipe.bits = bits;
    recipe.channels = channels;
    recipe.rate = rate;
    recipe.frames = frames;
    return recipe;
}

soundgen::WaveSpec WaveOf(u16 bits, u16 channels, u32 rate, std::vector<u8> samples) {
    soundgen::WaveSpec recipe = WaveOf(bits, channels, rate, 0u);
    recipe.samples = std::move(samples);
    return recipe;
}

std::vector<u8> Constant16(u32 frames, i16 left, i16 right) {
    std::vector<u8> out(static_cast<size_t>(frames) * 4);
    for (u32 i = 0; i < frames; ++i) {
        std::memcpy(&out[i * 4], &left, 2);
        std::memcpy(&out[i * 4 + 2], &right, 2);
    }
    return out;
}

std::vector<i16> AsSamples(const std::vector<u8>& bytes) {
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<i16> out(bytes.size() / 2);
    if (!out.empty()) {
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
    }
    return out;
}

} // namespace voxtest
