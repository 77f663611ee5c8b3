// Critical sections: re-entrant for their owning thread, with a lock count over all
// threads and a non-blocking TryLock.
#pragma once

#include "QNTypes.h"
#include "platform/PlatLocks.h"

#include <atomic>

class cQNCriticalSection {
public:
    cQNCriticalSection();
    cQNCriticalSection(const cQNCriticalSection&) = delete;
    cQNCriticalSection& operator=(const cQNCriticalSection&) = delete;

    virtual void Destroy();
    virtual void Lock();
    virtual bool Unlock();
    virtual bool TryLock();
    virtual bool IsValid();
    virtual u32 GetLockCount();
    virtual ~cQNCriticalSection();
    // Debug information, laid out as the system's record: debug information, lock count,
    // recursion count, owning thread, lock semaphore, spin count.
    virtual bool GetState(u32 out[6]);

private:
    plat::CriticalSection m_section;
    bool m_valid = false;
    // Read without the lock by TryLock's fallback and by GetLockCount.
    std::atomic<u32> m_lockCount{0};
};

// True when the system's try-enter was found at start-up.
bool QNHasTryEnterCriticalSection();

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
