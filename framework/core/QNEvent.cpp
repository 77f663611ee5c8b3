/*
 * Wraps a platform event handle that the constructor creates and the destructor closes; both
 * waking calls pulse it, and waiting threads queue on the object's own lock.
 */
#include "QNEvent.h"

cQNEvent::cQNEvent(bool manualReset)
    : m_handle(plat::CreateEvent(manualReset)), m_manualReset(manualReset),
      m_valid(m_handle != nullptr) {}

cQNEvent::~cQNEvent() {
    if (m_handle) {
        plat::CloseEvent(m_handle);
    }
}

void cQNEvent::Destroy() {
    delete this;
}

bool cQNEvent::Signal() {
    return plat::PulseEvent(m_handle);
}

bool cQNEvent::Pulse() {
    return plat::PulseEvent(m_handle);
}

// Time spent queuing for the lock does not count towards ms, because only the thread that holds
// the lock waits on the handle.
bool cQNEvent::Wait(u32 ms) {
    // One waiter at a time; the pulse side never takes this lock.
    cQNAutoLock<cQNLockable> lock(*this);
    plat::WaitResult result = plat::WaitForEvent(m_handle, ms == 0 ? plat::kWaitForever : ms);
    return result == plat::WaitResult::Signalled;
}

bool cQNEvent::IsValid() {
    return m_valid;
}

bool cQNEvent::GetHandle(plat::EventHandle* out) {
    if (!out) {
        return false;
    }
    *out = m_handle;
    return true;
}
