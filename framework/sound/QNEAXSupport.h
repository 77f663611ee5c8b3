// Reverb through the property sets of a 3-D buffer: probed once at start-up, then used to
// choose the listener's environment and each 3-D sound's reverb mix. The sound layer's
// property sets support nothing, so every request answers false there.
#pragma once

#include "framework/core/QNTypes.h"

#include "platform/PlatSound.h"

// One reverb environment: {environment, volume, decay time in seconds, damping}.
struct sQNReverbProperties {
    u32 environment;
    float volume;
    float decayTime;
    float damping;
};

constexpr u32 kQNReverbPresetCount = 27;
// Entry 0 is all zero; entries 1 to 26 are the environments 0 to 25.
extern const sQNReverbProperties kQNReverbPresets[kQNReverbPresetCount];

// The property sets and the properties used of them.
extern const plat::SoundGuid kQNListenerReverbSet;
extern const plat::SoundGuid kQNBufferReverbSet;
extern const plat::SoundGuid kQNVoiceManagerSet;
constexpr u32 kQNListenerReverbAll = 0;
constexpr u32 kQNBufferReverbMix = 1;
constexpr u32 kQNVoiceManagerMode = 0;

class cQNEAXSupport {
public:
    cQNEAXSupport();
    cQNEAXSupport(const cQNEAXSupport&) = delete;
    cQNEAXSupport& operator=(const cQNEAXSupport&) = delete;
    ~cQNEAXSupport();

    bool Probe(plat::Sound3DBuffer* buffer);
    // False without listener reverb, and for a negative preset (the table has 0..26).
    bool ApplyPreset(i32 preset);
    bool SetBufferReverbMix(plat::Sound3DBuffer* buffer, float mix);
    bool Release();

    bool HasListenerReverb() const { return m_listenerReverb; }

private:
    bool ProbeSets(plat::Sound3DBuffer* buffer);

    plat::SoundPropertySet* m_propertySet = nullptr;
    bool m_supported = false;
    bool m_listenerReverb = false;
    u32 m_voiceManagerMode = 1;
};
