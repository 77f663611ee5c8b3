// Critical sections: re-entrant for their owning thread.
#pragma once

#include "QNTypes.h"
#include "platform/PlatLocks.h"

class cQNCriticalSection {
public:
    cQNCriticalSection() = default;
    cQNCriticalSection(const cQNCriticalSection&) = delete;
    cQNCriticalSection& operator=(const cQNCriticalSection&) = delete;
    virtual ~cQNCriticalSection() = default;

    virtual void Lock();
    virtual void Unlock();

private:
    plat::CriticalSection m_section;
};

// Holds a lock for the life of a scope.
template <class T> class cQNAutoLock {
public:
    explicit cQNAutoLock(T& lock) : m_lock(lock) { m_lock.Lock(); }
    ~cQNAutoLock() { m_lock.Unlock(); }
    cQNAutoLock(const cQNAutoLock&) = delete;
    cQNAutoLock& operator=(const cQNAutoLock&) = delete;

private:
    T& m_lock;
};
