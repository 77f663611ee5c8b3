// The COM object: the framework's object factory by class id.
#pragma once

#include "QNSystemService.h"

enum : u32 { kIID_IQNCOM = 0x4241330D };

class cIQNCOM : public cIQNUnknown {
public:
    virtual bool CreateInstance(u32 clsid, u32 iid, void** out) = 0;
    virtual bool Initialize() = 0;
    virtual bool Shutdown() = 0;

protected:
    ~cIQNCOM() = default;
};

// The interface's Shutdown frees the libraries; the service's Shutdown does nothing.
// Both carry the same name, so each side gets its own forwarding part.
class cQNCOMInterfacePart : public cIQNCOM {
public:
    bool Shutdown() final { return ShutdownCOM(); }

protected:
    virtual bool ShutdownCOM() = 0;
    ~cQNCOMInterfacePart() = default;
};

class cQNCOMServicePart : public cQNSystemService {
public:
    cQNCOMServicePart() : cQNSystemService(kPriorityCOM) {}
    bool Init() final { return true; }
    bool Shutdown() final { return true; }
};

class cQNCOM : public cQNCOMInterfacePart, public cQNCOMServicePart {
public:
    cQNCOM();
    ~cQNCOM() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool CreateInstance(u32 clsid, u32 iid, void** out) override;
    bool Initialize() override;

    cIQNCOM* GetInterface() { return this; }
    cIQNSystemService* GetService() { return this; }
    bool IsInitialized() const { return m_initialized; }

protected:
    bool ShutdownCOM() override;

private:
    bool m_initialized = false;
};
