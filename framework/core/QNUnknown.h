// The root interface and the reference-counting part of framework objects.
#pragma once

#include "QNTypes.h"

enum : u32 {
    kIID_IQNUnknown = 1,
    kIID_IQNFramework = 101,
    kIID_IQNApp = 102,
    kIID_IQNException = 103,
    kIID_IQNString = 105,
    kIID_IQNSystemService = 108,
    kIID_IQNDebugStream = 109,
};

enum : u32 {
    kCLSID_QNFramework = 1000,
};

class cIQNUnknown {
public:
    virtual bool QueryInterface(u32 iid, void** out) = 0;
    virtual u32 AddRef() = 0;
    virtual u32 Release() = 0;

protected:
    ~cIQNUnknown() = default;
};

// The live references of a module's objects go up and down with every AddRef and
// Release of the objects whose code belongs to that module.
void QNModuleAddRef();
void QNModuleRelease();

// AddRef/Release for classes that keep their own count (QNCountedAddRef).
u32 QNCountedAddRef(u32& count);
// Lowers the count and the module's count while the count is above 0; answers the new count.
u32 QNCountedRelease(u32& count);

class cQNRefCounted : public cIQNUnknown {
public:
    cQNRefCounted() = default;
    cQNRefCounted(const cQNRefCounted&) = delete;
    cQNRefCounted& operator=(const cQNRefCounted&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    virtual ~cQNRefCounted();
    virtual u32 ReleaseNoDelete();
    virtual u32 GetRefCount();

private:
    u32 m_count = 0;
};
