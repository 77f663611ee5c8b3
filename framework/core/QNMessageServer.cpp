#include "QNMessageServer.h"

bool cQNMessageServer::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_QNMessageServer && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = static_cast<cIQNUnknown*>(this);
    return true;
}

// A member of the framework object: never destroyed through its count.
u32 cQNMessageServer::AddRef() {
    return 1;
}

u32 cQNMessageServer::Release() {
    return 1;
}

bool cQNMessageServer::Pump(u32) {
    return true;
}
