// Persistent resources: objects built from a record and kept by the resource manager.
#pragma once

#include "QNResKey.h"

#include "framework/core/QNCriticalSection.h"
#include "framework/core/QNUnknown.h"

enum : u32 { kIID_IQNPersistResource = 0x80199683 };

class cIQNPersistResource : public cIQNUnknown {
public:
    virtual const sQNResKey* GetKey() const = 0;
    virtual sQNResKey* GetKey() = 0;
    virtual const u32* GetType() const = 0;
    virtual u32* GetType() = 0;
    virtual const u32* GetGroup() const = 0;
    virtual u32* GetGroup() = 0;
    virtual const u32* GetInstance() const = 0;
    virtual u32* GetInstance() = 0;
    virtual u32 GetRefCount() = 0;
    // Reserved; false in every resource kind.
    virtual bool Reserved1(u32) = 0;
    virtual bool Reserved2(u32) = 0;
    virtual bool Reserved3(u32) = 0;
    virtual ~cIQNPersistResource() = default;
};

// The one lock of all resources' counts and of the factories' record handling.
cQNCriticalSection& QNResourceLock();

class cQNPersistResource : public cIQNPersistResource {
public:
    cQNPersistResource() = default;
    cQNPersistResource(const cQNPersistResource&) = delete;
    cQNPersistResource& operator=(const cQNPersistResource&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    // Under QNResourceLock; neither moves the module's count of live references.
    u32 AddRef() override;
    u32 Release() override;
    const sQNResKey* GetKey() const override;
    sQNResKey* GetKey() override;
    const u32* GetType() const override;
    u32* GetType() override;
    const u32* GetGroup() const override;
    u32* GetGroup() override;
    const u32* GetInstance() const override;
    u32* GetInstance() override;
    u32 GetRefCount() override;
    bool Reserved1(u32) override;
    bool Reserved2(u32) override;
    bool Reserved3(u32) override;

protected:
    sQNResKey m_key;
    u32 m_refCount = 0;
};
