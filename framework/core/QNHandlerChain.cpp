/*
 * Passes a request for a command along a list of providers until one makes it, and falls back on
 * the chain's own GetCommand, which a derived class can override.
 */
#include "QNHandlerChain.h"

bool cQNHandlerChain::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNCommandProvider && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = static_cast<cIQNCommandProvider*>(this);
    AddRef();
    return true;
}

u32 cQNHandlerChain::AddRef() {
    return QNCountedAddRef(m_count);
}

// The count is kept in a local because the member is gone after the delete.
u32 cQNHandlerChain::Release() {
    u32 count = QNCountedRelease(m_count);
    if (count == 0) {
        delete this;
    }
    return count;
}

bool cQNHandlerChain::Dispatch(u32 clsid, u32 iid, void** out) {
    for (cIQNCommandProvider* provider : m_providers) {
        if (provider->Dispatch(clsid, iid, out)) {
            return true;
        }
    }
    return GetCommand(clsid, iid, out);
}

bool cQNHandlerChain::Add(cIQNCommandProvider* provider) {
    if (!provider) {
        return false;
    }
    // The chain's own reference, given back in the destructor. A provider added twice is held and
    // asked twice.
    provider->AddRef();
    m_providers.push_back(provider);
    return true;
}

cQNHandlerChain::~cQNHandlerChain() {
    for (cIQNCommandProvider* provider : m_providers) {
        provider->Release();
    }
}

bool cQNHandlerChain::GetCommand(u32, u32, void**) {
    return false;
}
