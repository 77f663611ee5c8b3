/*
 * Makes a command object for a known class id and passes it on through the requested interface,
 * keeping a reference of its own while it asks.
 */
#include "GameCommandProvider.h"

#include "MsgBoxCommand.h"
#include "PopupCommand.h"

#include <new>

cIQNUnknown* UICreateGameCommandProvider() {
    auto* provider = new (std::nothrow) cGameCommandProvider();
    return provider ? static_cast<cIQNUnknown*>(provider) : nullptr;
}

bool cGameCommandProvider::GetCommand(u32 clsid, u32 iid, void** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    cScriptCommand* command = nullptr;
    if (clsid == kCLSID_MsgBoxCommand) {
        command = new (std::nothrow) cMsgBoxCommand();
    } else if (clsid == kCLSID_PopupCommand) {
        command = new (std::nothrow) cPopupCommand();
    }
    // Null here means an unknown class id or a failed allocation; the caller's pointer is already
    // cleared.
    if (!command) {
        return false;
    }
    // Held across the question, so that a command without the interface goes at once.
    command->AddRef();
    const bool answered = command->QueryInterface(iid, out);
    command->Release();
    return answered;
}
