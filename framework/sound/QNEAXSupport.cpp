/*
 * Finds out which reverb properties a 3-D buffer's property set accepts, then sends the listener's
 * environment and the mix of single buffers through them. Probe keeps the property set it obtains,
 * and ApplyPreset works through that held set, so it needs a Probe first. SetBufferReverbMix
 * instead asks the given buffer for its own set on each call and depends on no earlier probe.
 */
#include "QNEAXSupport.h"

#include <cstring>

// The 26 environments of the 1.0 reverb extension, in environment order.
const sQNReverbProperties kQNReverbPresets[kQNReverbPresetCount] = {
    {0, 0.0f, 0.0f, 0.0f},         {0, 0.5f, 1.493f, 0.5f}, // generic
    {1, 0.25f, 0.1f, 0.0f},                                 // padded cell
    {2, 0.417f, 0.4f, 0.666f},                              // room
    {3, 0.653f, 1.499f, 0.166f},                            // bathroom
    {4, 0.208f, 0.478f, 0.0f},                              // living room
    {5, 0.5f, 2.309f, 0.888f},                              // stone room
    {6, 0.403f, 4.279f, 0.5f},                              // auditorium
    {7, 0.5f, 3.961f, 0.5f},                                // concert hall
    {8, 0.5f, 2.886f, 1.304f},                              // cave
    {9, 0.361f, 7.284f, 0.332f},                            // arena
    {10, 0.5f, 10.0f, 0.3f},                                // hangar
    {11, 0.153f, 0.259f, 2.0f},                             // carpeted hallway
    {12, 0.361f, 1.493f, 0.0f},                             // hallway
    {13, 0.444f, 2.697f, 0.638f},                           // stone corridor
    {14, 0.25f, 1.752f, 0.776f},                            // alley
    {15, 0.111f, 3.145f, 0.472f},                           // forest
    {16, 0.111f, 2.767f, 0.224f},                           // city
    {17, 0.194f, 7.841f, 0.472f},                           // mountains
    {18, 1.0f, 1.499f, 0.5f},                               // quarry
    {19, 0.097f, 2.767f, 0.224f},                           // plain
    {20, 0.208f, 1.652f, 1.5f},                             // parking lot
    {21, 0.652f, 2.886f, 0.25f},                            // sewer pipe
    {22, 1.0f, 1.499f, 0.0f},                               // underwater
    {23, 0.875f, 8.392f, 1.388f},                           // drugged
    {24, 0.139f, 17.234f, 0.666f},                          // dizzy
    {25, 0.486f, 7.563f, 0.806f},                           // psychotic
};

const plat::SoundGuid kQNListenerReverbSet = {
    0x4A4E6FC1, 0xC341, 0x11D1, {0xB7, 0x3A, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const plat::SoundGuid kQNBufferReverbSet = {
    0x4A4E6FC0, 0xC341, 0x11D1, {0xB7, 0x3A, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const plat::SoundGuid kQNVoiceManagerSet = {
    0x62A69BAE, 0xDF9D, 0x11D1, {0x99, 0xA6, 0x00, 0xC0, 0x4F, 0xC9, 0x9D, 0x46}};

cQNEAXSupport::cQNEAXSupport() = default;

cQNEAXSupport::~cQNEAXSupport() {
    Release();
}

// Clearing the pointer makes a second call harmless, which the destructor relies on after an
// explicit Release. The support flags keep their values, so ApplyPreset tests the pointer as well.
bool cQNEAXSupport::Release() {
    if (m_propertySet) {
        m_propertySet->Release();
        m_propertySet = nullptr;
    }
    return true;
}

bool cQNEAXSupport::Probe(plat::Sound3DBuffer* buffer) {
    // A second probe answers what the first found: holding the set is no support.
    if (m_propertySet) {
        return m_supported;
    }
    m_supported = ProbeSets(buffer);
    return m_supported;
}

bool cQNEAXSupport::ProbeSets(plat::Sound3DBuffer* buffer) {
    if (!buffer || buffer->GetPropertySet(&m_propertySet) != plat::kSoundOk || !m_propertySet) {
        // With the pointer null, the next Probe asks again instead of repeating this answer.
        m_propertySet = nullptr;
        return false;
    }
    u32 support = 0;
    if (m_propertySet->QuerySupport(kQNListenerReverbSet, kQNListenerReverbAll, &support) !=
        plat::kSoundOk) {
        return false;
    }
    // Recorded before the later checks, so listener reverb stays usable through ApplyPreset even
    // when one of them makes Probe answer false.
    if (support & plat::kSoundPropertySupportSet) {
        m_listenerReverb = true;
    }
    // Cleared before each query, so that a bit left by the previous property cannot count for this
    // one.
    support = 0;
    if (m_propertySet->QuerySupport(kQNBufferReverbSet, kQNBufferReverbMix, &support) !=
            plat::kSoundOk ||
        !(support & plat::kSoundPropertySupportSet)) {
        return false;
    }
    support = 0;
    if (m_propertySet->QuerySupport(kQNVoiceManagerSet, kQNVoiceManagerMode, &support) !=
        plat::kSoundOk) {
        return true;
    }
    if (!(support & plat::kSoundPropertySupportSet)) {
        return false;
    }
    m_propertySet->Set(kQNVoiceManagerSet, kQNVoiceManagerMode, nullptr, 0, &m_voiceManagerMode, 4);
    return true;
}

bool cQNEAXSupport::ApplyPreset(i32 preset) {
    if (!m_listenerReverb || !m_propertySet || preset < 0) {
        return false;
    }
    // Presets past the table wrap round: 27 gives entry 0, and 30 gives entry 3, whose environment
    // is 2, the room. Negative values were refused above, so the index stays within 0 to 26.
    const sQNReverbProperties& entry = kQNReverbPresets[preset % kQNReverbPresetCount];
    // The property takes all four values as one 16-byte block: environment at offset 0, volume at
    // 4, decay time at 8 and damping at 12.
    u8 data[16];
    std::memcpy(data, &entry.environment, 4);
    std::memcpy(data + 4, &entry.volume, 4);
    std::memcpy(data + 8, &entry.decayTime, 4);
    std::memcpy(data + 12, &entry.damping, 4);
    return m_propertySet->Set(kQNListenerReverbSet, kQNListenerReverbAll, nullptr, 0, data, 16) ==
           plat::kSoundOk;
}

bool cQNEAXSupport::SetBufferReverbMix(plat::Sound3DBuffer* buffer, float mix) {
    plat::SoundPropertySet* set = nullptr;
    if (!buffer || buffer->GetPropertySet(&set) != plat::kSoundOk || !set) {
        return false;
    }
    const bool ok =
        set->Set(kQNBufferReverbSet, kQNBufferReverbMix, nullptr, 0, &mix, 4) == plat::kSoundOk;
    // The set was fetched for this call alone, so its reference goes back whether or not the mix
    // was accepted.
    set->Release();
    return ok;
}
