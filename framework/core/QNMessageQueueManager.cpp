#include "QNMessageQueueManager.h"

cQNMessageQueueManager::cQNMessageQueueManager() : cQNSystemService(kPriorityMessageQueueManager) {}

cQNMessageQueueManager::~cQNMessageQueueManager() = default;

bool cQNMessageQueueManager::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNMessageQueueManager) {
        *out = static_cast<cIQNMessageQueueManager*>(this);
        AddRef();
        return true;
    }
    return cQNSystemService::QueryInterface(iid, out);
}

u32 cQNMessageQueueManager::AddRef() {
    return cQNSystemService::AddRef();
}

u32 cQNMessageQueueManager::Release() {
    return ReleaseNoDelete();
}

bool cQNMessageQueueManager::Init() {
    return true;
}

bool cQNMessageQueueManager::Shutdown() {
    return true;
}
