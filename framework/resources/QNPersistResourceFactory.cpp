/*
 * Turns database records into resources and back. CreateFromRecord makes a resource, gives it the
 * record's key and has Read fill it. Read and Write both go through WithStream, which borrows the
 * record's byte stream for DoRead or DoWrite and holds QNResourceLock meanwhile.
 */
#include "QNPersistResourceFactory.h"

namespace {

// The record's byte stream handed to one of the factory's own operations.
template <class Op> bool WithStream(cIQNPersistResource* resource, cIQNDBRecord* record, Op op) {
    if (!resource || !record) {
        return false;
    }
    // CreateFromRecord already holds this lock when it gets here through Read, so the lock must
    // let the same thread take it again.
    cQNAutoLock<cQNCriticalSection> lock(QNResourceLock());
    cIQNDBSerialRecord* stream = nullptr;
    if (!record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&stream)) ||
        !stream) {
        return false;
    }
    const bool ok = op(resource, stream);
    stream->Release();
    return ok;
}

} // namespace

bool cQNPersistResourceFactory::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNPersistResourceFactory) {
        *out = static_cast<cIQNPersistResourceFactory*>(this);
        AddRef();
        return true;
    }
    return cQNRefCounted::QueryInterface(iid, out);
}

// Forwarded, so that references taken through either base move the same count.
u32 cQNPersistResourceFactory::AddRef() {
    return cQNRefCounted::AddRef();
}

u32 cQNPersistResourceFactory::Release() {
    return cQNRefCounted::Release();
}

bool cQNPersistResourceFactory::CreateFromRecord(cIQNDBRecord* record, u32 iid, void** out) {
    if (!record || !out) {
        return false;
    }
    cQNAutoLock<cQNCriticalSection> lock(QNResourceLock());
    cIQNPersistResource* resource = nullptr;
    if (!CreateResource(record->GetKey()->type, kIID_IQNPersistResource,
                        reinterpret_cast<void**>(&resource)) ||
        !resource) {
        return false;
    }
    *resource->GetKey() = *record->GetKey();
    // The key is already in place here, so DoRead can use it.
    if (!Read(resource, record)) {
        resource->Release();
        return false;
    }
    // The resource holds one reference here. A successful query makes it 2 and the Release below
    // leaves 1 for the caller; after a failed query that Release destroys the resource.
    const bool ok = resource->QueryInterface(iid, out);
    resource->Release();
    return ok;
}

bool cQNPersistResourceFactory::Read(cIQNPersistResource* resource, cIQNDBRecord* record) {
    return WithStream(resource, record, [this](cIQNPersistResource* r, cIQNDBSerialRecord* s) {
        return DoRead(r, s);
    });
}

bool cQNPersistResourceFactory::Write(cIQNPersistResource* resource, cIQNDBRecord* record) {
    return WithStream(resource, record, [this](cIQNPersistResource* r, cIQNDBSerialRecord* s) {
        return DoWrite(r, s);
    });
}

bool cQNPersistResourceFactory::Reserved(u32) {
    return false;
}
