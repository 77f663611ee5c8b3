#include "QNLockable.h"

void cQNLockable::Lock() {
    m_lock.Lock();
}

void cQNLockable::Unlock() {
    m_lock.Unlock();
}
