#include "QNSoundSystem.h"

bool cIQNSound::Init() {
    return false;
}

bool cIQNSound::Shutdown() {
    return false;
}

bool cIQNSound::SetSource(const char*, u32, u32) {
    return false;
}

bool cIQNSound::SetSource(cIQNString*, u32) {
    return false;
}

bool cIQNSound::Play(i32, bool, i32) {
    return false;
}

bool cIQNSound::IsPlaying() {
    return false;
}

bool cIQNSound::Stop() {
    return false;
}

bool cIQNSound::StopAll() {
    return false;
}

u32 cIQNSound::GetLoadState() {
    return 0;
}

u32 cIQNSound::GetState() {
    return 0;
}

u32 cIQNSound::GetStreamThreshold() {
    return 0;
}

bool cIQNSound::SetStreamThreshold(u32) {
    return false;
}

bool cIQNSound::SetLoadKind(u32) {
    return false;
}

u32 cIQNSound::GetBufferCount() {
    return 0;
}

u32 cIQNSound::GetId() {
    return 0;
}

cQNSoundSystem::cQNSoundSystem() = default;

cQNSoundSystem::~cQNSoundSystem() = default;

bool cQNSoundSystem::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNSystemService && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = static_cast<cIQNSystemService*>(this);
    return true;
}

u32 cQNSoundSystem::AddRef() {
    return 0;
}

u32 cQNSoundSystem::Release() {
    return 0;
}

i32 cQNSoundSystem::GetPriority() {
    return kPrioritySoundSystem;
}

bool cQNSoundSystem::IsRunning() {
    return true;
}

void cQNSoundSystem::SetRunning(bool) {}

bool cQNSoundSystem::Init() {
    return true;
}

bool cQNSoundSystem::Tick(u32) {
    return true;
}

void cQNSoundSystem::Install() {}

bool cQNSoundSystem::Shutdown() {
    return true;
}

bool cQNSoundSystem::AddSound(cIQNSound* sound) {
    if (!sound) {
        return false;
    }
    // The id is asked before the lock: a sound may take locks of its own.
    const u32 id = sound->GetId();
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    return m_sounds.emplace(id, sound).second;
}

bool cQNSoundSystem::RemoveSound(u32 id, bool release) {
    cIQNSound* sound = nullptr;
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        auto it = m_sounds.find(id);
        if (it == m_sounds.end()) {
            return false;
        }
        sound = it->second;
        m_sounds.erase(it);
    }
    if (release) {
        sound->Release();
    }
    return true;
}

cIQNSound* cQNSoundSystem::GetSound(u32 id) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    auto it = m_sounds.find(id);
    return it == m_sounds.end() ? nullptr : it->second;
}

bool cQNSoundSystem::PlaySound(u32 id, i32 volume, bool loop) {
    // Under the lock, so that no other thread removes the sound while it starts.
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    cIQNSound* sound = GetSound(id);
    return sound && sound->Play(volume, loop, 1);
}
