/*
 * Supplies what services have in common: a count that also holds the module, a fixed priority, a
 * running mark set from outside, and defaults for Tick and Install that do nothing. Init and
 * Shutdown are left to the derived class.
 */
#include "QNSystemService.h"

cQNSystemService::cQNSystemService(i32 priority) : m_priority(priority) {}

cQNSystemService::~cQNSystemService() = default;

bool cQNSystemService::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    if (iid == kIID_IQNSystemService || iid == kIID_IQNUnknown) {
        *out = static_cast<cIQNSystemService*>(this);
        AddRef();
        return true;
    }
    return false;
}

u32 cQNSystemService::AddRef() {
    return QNCountedAddRef(m_count);
}

u32 cQNSystemService::Release() {
    if (m_count <= 1) {
        if (m_count == 1) {
            // Must come before the delete, because the counter is a member of the object being
            // destroyed.
            QNCountedRelease(m_count);
        }
        delete this;
        return 0;
    }
    return QNCountedRelease(m_count);
}

u32 cQNSystemService::ReleaseNoDelete() {
    return QNCountedRelease(m_count);
}

i32 cQNSystemService::GetPriority() {
    return m_priority;
}

bool cQNSystemService::IsRunning() {
    return m_running;
}

void cQNSystemService::SetRunning(bool running) {
    m_running = running;
}

bool cQNSystemService::Tick(u32) {
    return true;
}

void cQNSystemService::Install() {}
