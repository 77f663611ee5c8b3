/*
 * Forwards lock calls to one critical section, whose validity is read once.
 */
#include "QNLockable.h"

cQNLockable::cQNLockable() : m_valid(m_lock.IsValid()) {}

void cQNLockable::Lock() {
    m_lock.Lock();
}

void cQNLockable::Unlock() {
    m_lock.Unlock();
}

bool cQNLockable::TryLock() {
    return m_lock.TryLock();
}
