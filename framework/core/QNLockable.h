// The lock that every service, segment and event carries.
#pragma once

#include "QNCriticalSection.h"

// Puts one critical section behind virtual lock calls, which a derived class may replace.
class cQNLockable {
public:
    cQNLockable();
    cQNLockable(const cQNLockable&) = delete;
    cQNLockable& operator=(const cQNLockable&) = delete;
    virtual ~cQNLockable() = default;

    virtual void Lock();
    virtual void Unlock();
    virtual bool TryLock();
    bool IsLockValid() const { return m_valid; }
    u32 GetLockCount() { return m_lock.GetLockCount(); }

private:
    // Declared before m_valid, whose initializer reads it: members are built in declaration order.
    cQNCriticalSection m_lock;
    bool m_valid;
};
