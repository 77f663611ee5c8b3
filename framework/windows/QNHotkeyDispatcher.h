// The event handler of a window that turns the key events the window left into the
// messages its hotkey table binds them to, delivered at once through the message server.
#pragma once

#include "QNWin.h"

#include <map>

class cIQNHotkeyTable;

enum : u32 {
    kCLSID_QNHotkeyDispatcher = 0x42E967BE,
    kIID_IQNHotkeyDispatcher = 0xE2C1B3C4,
    kQNMsgViewCommand = 0x22CCA9D3,
    kQNMsgHotkeyReleased = 0xE3165A89,
};

// The window's event handler first: a window holds the dispatcher as its handler.
class cIQNHotkeyDispatcher : public cIQNWinEventHandler {
public:
    // Once in the dispatcher's life: false when a table was loaded already.
    virtual bool LoadTable(cIQNHotkeyTable* table) = 0;
    virtual bool Reserved() = 0;
    // False when the code is bound already; the old binding stays.
    virtual bool Add(u32 modifiers, u32 virtualKey, const sQNMessage* message) = 0;
    // Binds the view command {0x22CCA9D3, command, 0, 0}.
    virtual bool AddCommand(u32 modifiers, u32 virtualKey, u32 command) = 0;
    virtual bool Remove(u32 code) = 0;
    virtual ~cIQNHotkeyDispatcher() = default;
};

class cQNHotkeyDispatcher : public cIQNHotkeyDispatcher {
public:
    cQNHotkeyDispatcher();
    cQNHotkeyDispatcher(const cQNHotkeyDispatcher&) = delete;
    cQNHotkeyDispatcher& operator=(const cQNHotkeyDispatcher&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    // The last reference deletes the dispatcher.
    u32 Release() override;
    bool HandleEvent(const sQNMessage* event) override;
    bool LoadTable(cIQNHotkeyTable* table) override;
    bool Reserved() override;
    bool Add(u32 modifiers, u32 virtualKey, const sQNMessage* message) override;
    bool AddCommand(u32 modifiers, u32 virtualKey, u32 command) override;
    bool Remove(u32 code) override;

    const std::map<u32, sQNMessage>& GetBindings() const { return m_bindings; }
    bool IsLoaded() const { return m_loaded; }

private:
    bool m_loaded = false;
    u32 m_refCount = 0;
    std::map<u32, sQNMessage> m_bindings;
};

cIQNUnknown* QNCreateHotkeyDispatcher();
