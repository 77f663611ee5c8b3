/*
 * Gives persistent resources their key and a reference count, guarded by one lock that they all
 * share. The count starts at 0, so whoever creates a resource must take the first reference; the
 * resource deletes itself when the last one is released.
 */
#include "QNPersistResource.h"

// Never destroyed: resources may be released by exit hooks after every other static.
cQNCriticalSection& QNResourceLock() {
    static cQNCriticalSection* const lock = new cQNCriticalSection();
    return *lock;
}

bool cQNPersistResource::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNPersistResource && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = static_cast<cIQNPersistResource*>(this);
    AddRef();
    return true;
}

u32 cQNPersistResource::AddRef() {
    cQNAutoLock<cQNCriticalSection> lock(QNResourceLock());
    return ++m_refCount;
}

u32 cQNPersistResource::Release() {
    // Locked by hand, so that this hold ends before the destructor runs. A count of 0 or 1 ends
    // the object.
    QNResourceLock().Lock();
    if (m_refCount > 1) {
        // Copied under the lock: after Unlock another thread may release the last reference and
        // delete this object.
        const u32 count = --m_refCount;
        QNResourceLock().Unlock();
        return count;
    }
    m_refCount = 0;
    QNResourceLock().Unlock();
    delete this;
    return 0;
}

const sQNResKey* cQNPersistResource::GetKey() const {
    return &m_key;
}
sQNResKey* cQNPersistResource::GetKey() {
    return &m_key;
}
const u32* cQNPersistResource::GetType() const {
    return &m_key.type;
}
u32* cQNPersistResource::GetType() {
    return &m_key.type;
}
const u32* cQNPersistResource::GetGroup() const {
    return &m_key.group;
}
u32* cQNPersistResource::GetGroup() {
    return &m_key.group;
}
const u32* cQNPersistResource::GetInstance() const {
    return &m_key.instance;
}
u32* cQNPersistResource::GetInstance() {
    return &m_key.instance;
}

u32 cQNPersistResource::GetRefCount() {
    cQNAutoLock<cQNCriticalSection> lock(QNResourceLock());
    return m_refCount;
}

bool cQNPersistResource::Reserved1(u32) {
    return false;
}
bool cQNPersistResource::Reserved2(u32) {
    return false;
}
bool cQNPersistResource::Reserved3(u32) {
    return false;
}
