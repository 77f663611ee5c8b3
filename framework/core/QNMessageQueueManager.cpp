/*
 * Maps ids to queue pointers, each entry standing for one reference that AddQueue took over or
 * CreateQueue made. The removing calls take entries out under m_lock and release their references,
 * if asked to, only after the lock is free. GetQueue hands out a bare pointer, so whoever keeps it
 * beyond the entry's removal needs a reference of its own.
 */
#include "QNMessageQueueManager.h"

#include <new>

cQNMessageQueueManager::cQNMessageQueueManager() : cQNSystemService(kPriorityMessageQueueManager) {}

cQNMessageQueueManager::~cQNMessageQueueManager() = default;

bool cQNMessageQueueManager::QueryInterface(u32 iid, void** out) {
    // The cast matters: with two base classes the interface may lie at another address than the
    // object.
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

// An unknown id leaves no entry behind, so it can still be added or created later.
bool cQNMessageQueueManager::GetQueue(u32 id, cQNMessageQueue** out) {
    cQNAutoLock<cQNLockable> lock(m_lock);
    auto it = m_queues.find(id);
    cQNMessageQueue* queue = it != m_queues.end() ? it->second : nullptr;
    if (out) {
        *out = queue;
    }
    return queue != nullptr;
}

bool cQNMessageQueueManager::AddQueue(u32 id, cQNMessageQueue* queue) {
    cQNAutoLock<cQNLockable> lock(m_lock);
    // On refusal the reference stays with the caller. One queue may stand under two ids, but each
    // entry then needs its own reference.
    if (!queue || m_queues.count(id) != 0) {
        return false;
    }
    m_queues.emplace(id, queue);
    return true;
}

bool cQNMessageQueueManager::CreateQueue(u32 id) {
    cQNAutoLock<cQNLockable> lock(m_lock);
    // Checked before allocating, so a taken id leaves nothing to free.
    if (m_queues.count(id) != 0) {
        return false;
    }
    auto* queue = new (std::nothrow) cQNMessageQueue;
    if (!queue) {
        return false;
    }
    // Raises the new queue's count from 0 to 1, the reference that a removal with release gives
    // back.
    queue->AddRef();
    m_queues.emplace(id, queue);
    return true;
}

bool cQNMessageQueueManager::RemoveQueueObject(cQNMessageQueue* queue, bool release) {
    cQNMessageQueue* removed = nullptr;
    {
        cQNAutoLock<cQNLockable> lock(m_lock);
        for (auto it = m_queues.begin(); it != m_queues.end(); ++it) {
            if (it->second == queue) {
                // No entry holds null, so removed also tells whether one was found.
                removed = it->second;
                m_queues.erase(it);
                break;
            }
        }
    }
    if (!removed) {
        return false;
    }
    // Without release, the entry's reference passes to the caller.
    if (release) {
        removed->Release();
    }
    return true;
}

bool cQNMessageQueueManager::RemoveQueue(u32 id, bool release) {
    cQNMessageQueue* removed;
    {
        cQNAutoLock<cQNLockable> lock(m_lock);
        auto it = m_queues.find(id);
        if (it == m_queues.end()) {
            return false;
        }
        removed = it->second;
        m_queues.erase(it);
    }
    if (release) {
        removed->Release();
    }
    return true;
}

bool cQNMessageQueueManager::RemoveAll(bool release) {
    std::map<u32, cQNMessageQueue*> removed;
    {
        cQNAutoLock<cQNLockable> lock(m_lock);
        // Empties the map in one step; a queue added during the releases lands in the new map and
        // stays.
        removed.swap(m_queues);
    }
    if (release) {
        for (auto& [id, queue] : removed) {
            queue->Release();
        }
    }
    return true;
}

u32 cQNMessageQueueManager::Count() {
    cQNAutoLock<cQNLockable> lock(m_lock);
    return static_cast<u32>(m_queues.size());
}
