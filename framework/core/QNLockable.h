// The lock that every service, segment and event carries.
#pragma once

#include "QNCriticalSection.h"

class cQNLockable {
public:
    cQNLockable() = default;
    cQNLockable(const cQNLockable&) = delete;
    cQNLockable& operator=(const cQNLockable&) = delete;
    virtual ~cQNLockable() = default;

    virtual void Lock();
    virtual void Unlock();

private:
    cQNCriticalSection m_lock;
};
