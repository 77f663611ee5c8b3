// The base of windows that run modally and end their run with a result: keys it does not
// use go to the child tagged with them.
#pragma once

#include "QNWin.h"

enum : u32 {
    kIID_IQNWinModal = 0xC12E57E2,
};

class cIQNWinModal : public cIQNUnknown {
public:
    // Ends the window's modal run with the result.
    virtual bool EndModal(u32 result) = 0;

protected:
    ~cIQNWinModal() = default;
};

class cQNWinModal : public cQNWin, public cIQNWinModal {
public:
    cQNWinModal();

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool OnChar(u8 character) override;
    // The first child tagged (modifiers << 16) | key gets the focus and the key.
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    ~cQNWinModal() override;

    bool EndModal(u32 result) override;
};
