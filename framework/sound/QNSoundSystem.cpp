#include "QNSoundSystem.h"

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
