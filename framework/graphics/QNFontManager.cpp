#include "QNFontManager.h"

bool cQNFontManager::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    if (iid == kIID_IQNFontManager) {
        *out = static_cast<cIQNFontManager*>(this);
        return true;
    }
    if (iid == kIID_IQNSystemService) {
        *out = static_cast<cIQNSystemService*>(this);
        return true;
    }
    return false;
}

u32 cQNFontManager::AddRef() {
    return 0;
}

u32 cQNFontManager::Release() {
    return 0;
}

i32 cQNFontManager::GetPriority() {
    return kPriorityFontService;
}

bool cQNFontManager::IsRunning() {
    return true;
}

void cQNFontManager::SetRunning(bool) {}

bool cQNFontManager::Init() {
    return true;
}

bool cQNFontManager::Tick(u32) {
    return true;
}

void cQNFontManager::Install() {}

bool cQNFontManager::Shutdown() {
    return true;
}
