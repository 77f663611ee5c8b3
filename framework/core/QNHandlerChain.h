// Command providers: commands are made by class id through a chain of providers.
#pragma once

#include "QNUnknown.h"

#include <vector>

enum : u32 { kIID_IQNCommandProvider = 0x20685AA3 };

class cIQNCommandProvider : public cIQNUnknown {
public:
    // Makes the command of class clsid and answers its interface iid in out.
    virtual bool Dispatch(u32 clsid, u32 iid, void** out) = 0;
    virtual bool Add(cIQNCommandProvider* provider) = 0;
    virtual ~cIQNCommandProvider() = default;
    // The provider's own commands.
    virtual bool GetCommand(u32 clsid, u32 iid, void** out) = 0;
};

// Asks its providers in the order they were added, then its own GetCommand. Holds one
// reference on each provider and releases them in order when destroyed.
class cQNHandlerChain : public cIQNCommandProvider {
public:
    cQNHandlerChain() = default;
    cQNHandlerChain(const cQNHandlerChain&) = delete;
    cQNHandlerChain& operator=(const cQNHandlerChain&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    // Both move the module's live count; the last Release destroys the chain.
    u32 AddRef() override;
    u32 Release() override;
    // When nothing makes the class, GetCommand answers and out stays as it was.
    bool Dispatch(u32 clsid, u32 iid, void** out) override;
    bool Add(cIQNCommandProvider* provider) override;
    ~cQNHandlerChain() override;
    // Makes nothing; a library's provider makes its own commands here.
    bool GetCommand(u32 clsid, u32 iid, void** out) override;

    u32 GetRefCount() const { return m_count; }

private:
    u32 m_count = 0;
    std::vector<cIQNCommandProvider*> m_providers;
};
