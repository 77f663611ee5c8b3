// The sound output on SDL: the audio subsystem, its output devices and one open device
// whose callback asks the mixer for each block.
#include "PlatSound.h"

#include <SDL.h>

#include <new>

namespace plat::soundsdl {

using MixProc = void (*)(void* user, u8* out, u32 bytes);

struct Output {
    SDL_AudioDeviceID id = 0;
    MixProc proc = nullptr;
    void* user = nullptr;
};

namespace {

void SDLCALL Callback(void* userdata, Uint8* stream, int len) {
    auto* output = static_cast<Output*>(userdata);
    output->proc(output->user, stream, static_cast<u32>(len));
}

// About 20 ms a block, a power of two as SDL likes it.
Uint16 BlockFrames(u32 rate) {
    Uint16 frames = 64;
    while (frames < 4096 && frames * 50u < rate) {
        frames = static_cast<Uint16>(frames * 2);
    }
    return frames;
}

} // namespace

bool StartAudio() {
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void StopAudio() {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void ListOutputs(std::vector<std::string>* names, std::string* driver) {
    const char* current = SDL_GetCurrentAudioDriver();
    *driver = current ? current : "";
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        names->push_back(name ? name : "");
    }
}

// Null name: the default device. The format is kept: SDL converts for the hardware.
Output* OpenOutput(const std::string* name, const WaveFormat& format, MixProc proc, void* user) {
    auto* output = new (std::nothrow) Output;
    if (!output) {
        return nullptr;
    }
    output->proc = proc;
    output->user = user;
    SDL_AudioSpec wanted = {};
    wanted.freq = static_cast<int>(format.samplesPerSec);
    wanted.format = format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(format.channels);
    wanted.samples = BlockFrames(format.samplesPerSec);
    wanted.callback = Callback;
    wanted.userdata = output;
    SDL_AudioSpec obtained = {};
    output->id = SDL_OpenAudioDevice(name ? name->c_str() : nullptr, 0, &wanted, &obtained, 0);
    if (output->id == 0) {
        delete output;
        return nullptr;
    }
    SDL_PauseAudioDevice(output->id, 0);
    return output;
}

// Waits for a running callback; none runs afterwards.
void CloseOutput(Output* output) {
    if (output) {
        SDL_CloseAudioDevice(output->id);
        delete output;
    }
}

} // namespace plat::soundsdl
