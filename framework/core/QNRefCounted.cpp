/*
 * Ties the lifetime of counted objects to the module: a reference taken on an object also takes
 * one on the module, and a counted release gives it back. The free functions offer the same
 * bookkeeping to classes that keep their own counter.
 */
#include "QNCOMModule.h"
#include "QNUnknown.h"

void QNModuleAddRef() {
    QNCOMModule()->AddRefModule();
}

void QNModuleRelease() {
    QNCOMModule()->ReleaseModule();
}

u32 QNCountedAddRef(u32& count) {
    QNModuleAddRef();
    return ++count;
}

// A count of 0 stays 0 and leaves the module count alone, so a surplus release gives back nothing.
u32 QNCountedRelease(u32& count) {
    if (count > 0) {
        QNModuleRelease();
        --count;
    }
    return count;
}

// Success hands the caller a reference to release later; a refusal leaves out untouched.
bool cQNRefCounted::QueryInterface(u32 iid, void** out) {
    if (iid != kIID_IQNUnknown || !out) {
        return false;
    }
    *out = static_cast<cIQNUnknown*>(this);
    AddRef();
    return true;
}

u32 cQNRefCounted::AddRef() {
    QNModuleAddRef();
    return ++m_count;
}

u32 cQNRefCounted::Release() {
    // At 0 the object is destroyed as at 1, but neither count wraps below zero.
    if (m_count <= 1) {
        if (m_count == 1) {
            QNModuleRelease();
            m_count = 0;
        }
        delete this;
        return 0;
    }
    QNModuleRelease();
    return --m_count;
}

cQNRefCounted::~cQNRefCounted() = default;

u32 cQNRefCounted::ReleaseNoDelete() {
    return QNCountedRelease(m_count);
}

u32 cQNRefCounted::GetRefCount() {
    return m_count;
}
