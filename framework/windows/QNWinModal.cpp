/*
 * Base for modal windows: a pressed key goes to the child tagged with it, characters and key
 * releases are answered true without action, and EndModal posts the result to the window manager.
 */
#include "QNWinModal.h"

#include "QNWinManager.h"

cQNWinModal::cQNWinModal() = default;

cQNWinModal::~cQNWinModal() = default;

bool cQNWinModal::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinModal) {
        *out = static_cast<cIQNWinModal*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

u32 cQNWinModal::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinModal::Release() {
    return cQNWin::Release();
}

bool cQNWinModal::OnChar(u8) {
    return true;
}

bool cQNWinModal::OnKeyDown(u32 key, u32 modifiers) {
    cQNWin* child = FindChildByTag(key & 0xFFFF, modifiers);
    if (!child) {
        return false;
    }
    FocusWindow(child);
    return SendMessage(child, kQNEventKeyDown, key, modifiers, 0);
}

bool cQNWinModal::OnKeyUp(u32, u32) {
    return true;
}

bool cQNWinModal::EndModal(u32 result) {
    cQNWinManager* manager = GetWinManager();
    // The window travels as a number, cast to cQNWin first, so the receiver must turn it back into
    // that same type. Without a manager the answer is false.
    return manager &&
           manager->PostWindowMessage(kQNEventModalResult,
                                      reinterpret_cast<QNWord>(static_cast<cQNWin*>(this)), result);
}
