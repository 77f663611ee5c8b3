// The object of class 0x030477A4: it answers no interface and is never deleted. One
// process-wide instance serves every request.
#pragma once

#include "framework/core/QNUnknown.h"

enum : u32 { kCLSID_UINullObject = 0x030477A4 };

class cUINullObject : public cIQNUnknown {
public:
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    virtual bool ReservedA();
    virtual bool ReservedB();
    virtual ~cUINullObject() = default;
};

cIQNUnknown* UICreateNullObject();
