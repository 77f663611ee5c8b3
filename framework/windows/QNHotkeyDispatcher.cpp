/*
 * Maps key codes to messages and sends the bound message when a matching key event arrives.
 * Bindings come from Add, AddCommand or a single LoadTable, whose table calls back into Add for
 * its entries. HandleEvent builds the same kind of code from the event and dispatches through a
 * message server pointer that all dispatchers share and each constructor sets again.
 */
#include "QNHotkeyDispatcher.h"

#include "QNHotkeyTable.h"

#include "framework/core/QNFramework.h"

#include <new>

namespace {

// Set whenever a dispatcher is made.
cQNMessageServer* g_server = nullptr;

constexpr u32 kKeyShift = 16;
constexpr u32 kKeyControl = 17;
constexpr u32 kKeyAlt = 18;

} // namespace

cQNHotkeyDispatcher::cQNHotkeyDispatcher() {
    cIQNFramework* framework = QNFramework();
    g_server = framework ? framework->GetMessageServer() : nullptr;
}

bool cQNHotkeyDispatcher::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNHotkeyDispatcher && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = static_cast<cIQNHotkeyDispatcher*>(this);
    AddRef();
    return true;
}

u32 cQNHotkeyDispatcher::AddRef() {
    return QNCountedAddRef(m_refCount);
}

u32 cQNHotkeyDispatcher::Release() {
    const u32 count = QNCountedRelease(m_refCount);
    if (count == 0) {
        delete this;
    }
    return count;
}

bool cQNHotkeyDispatcher::LoadTable(cIQNHotkeyTable* table) {
    if (m_loaded || !table) {
        return false;
    }
    // Enumerate calls Add on this object, so a code bound before the load keeps its message and
    // the table's entry for it is dropped.
    table->Enumerate(this);
    m_loaded = true;
    return true;
}

bool cQNHotkeyDispatcher::Reserved() {
    return true;
}

bool cQNHotkeyDispatcher::Add(u32 modifiers, u32 virtualKey, const sQNMessage* message) {
    if (!message) {
        return false;
    }
    return m_bindings.try_emplace(QNHotkeyCode(virtualKey, modifiers), *message).second;
}

bool cQNHotkeyDispatcher::AddCommand(u32 modifiers, u32 virtualKey, u32 command) {
    const sQNMessage message{kQNMsgViewCommand, command, 0, 0};
    return Add(modifiers, virtualKey, &message);
}

bool cQNHotkeyDispatcher::Remove(u32 code) {
    return m_bindings.erase(code) != 0;
}

bool cQNHotkeyDispatcher::HandleEvent(const sQNMessage* event) {
    if (!event || event->id == kQNEventChar) {
        return false;
    }
    const u32 key = static_cast<u32>(event->a);
    const bool keyEvent = event->id == kQNEventKeyDown || event->id == kQNEventKeyUp;
    if (keyEvent && (key == kKeyShift || key == kKeyControl || key == kKeyAlt)) {
        return false;
    }
    // Every bit of the modifier word is part of the code: a repeated key matches nothing.
    auto found = m_bindings.find(QNHotkeyCode(key, static_cast<u32>(event->b)));
    if (found == m_bindings.end()) {
        return false;
    }
    // This is a copy, so the release id set below leaves the stored binding unchanged. With key 65
    // bound under modifiers 2 the code is 0x410002: key down sends the bound message, key up sends
    // it with only the id replaced.
    sQNMessage message = found->second;
    if (event->id == kQNEventKeyUp) {
        message.id = kQNMsgHotkeyReleased;
    }
    if (g_server) {
        g_server->Dispatch(&message);
    }
    // A bound key counts as handled even when there is no server to send to.
    return true;
}

cIQNUnknown* QNCreateHotkeyDispatcher() {
    auto* dispatcher = new (std::nothrow) cQNHotkeyDispatcher();
    return dispatcher ? static_cast<cIQNHotkeyDispatcher*>(dispatcher) : nullptr;
}
