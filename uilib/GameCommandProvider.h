// The library's command provider: makes the message-box and progress-popup commands by
// class id; the program puts it into its chain of providers.
#pragma once

#include "framework/core/QNHandlerChain.h"

enum : u32 {
    kCLSID_GameCommandProvider = 0x000005A6,
    kCLSID_MsgBoxCommand = 0x03728C87,
    kCLSID_PopupCommand = 0x035EE501,
    kMsgBoxCommandVersion = 0x19981201,
};

class cGameCommandProvider : public cQNHandlerChain {
public:
    // The out-pointer is cleared for a class it does not make.
    bool GetCommand(u32 clsid, u32 iid, void** out) override;
};

cIQNUnknown* UICreateGameCommandProvider();
