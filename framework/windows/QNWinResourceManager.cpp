#include "QNWinResourceManager.h"

cQNWinResourceManager* cQNWinResourceManager::GetInstance() {
    static cQNWinResourceManager manager;
    return &manager;
}

cQNWinResourceManager::cQNWinResourceManager() : cQNSystemService(kPriorityWinResourceManager) {}

u32 cQNWinResourceManager::Release() {
    return ReleaseNoDelete();
}

bool cQNWinResourceManager::Init() {
    return true;
}

bool cQNWinResourceManager::Shutdown() {
    return true;
}

u32 cQNWinResourceManager::GetColorById(u32) {
    return 0;
}
