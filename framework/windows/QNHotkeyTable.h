// Key bindings as data: a text resource of lines "ctrl alt shift key = id a b c" read into
// an ordered table of key codes and the messages they stand for.
#pragma once

#include "framework/core/QNMessageServer.h"
#include "framework/resources/QNPersistResource.h"
#include "framework/resources/QNPersistResourceFactory.h"

#include <map>

class cIQNHotkeyDispatcher;

enum : u32 {
    kIID_IQNHotkeyTable = 0x42E3EA4B,
    kQNResTypeHotkeyTable = 0xA2E3D533,
    kQNHotkeyGroup = 0xA2E3D56D,
    kCLSID_QNHotkeyTableFactory = 0x42E411C2,
};

// A key code: (virtual key << 16) | modifier bits (Shift 1, Ctrl 2, Alt 4).
constexpr u32 QNHotkeyCode(u32 virtualKey, u32 modifiers) {
    return (virtualKey << 16) | modifiers;
}

class cIQNHotkeyTable : public cIQNUnknown {
public:
    // Hands every binding to the dispatcher's Add, in ascending key code; true.
    virtual bool Enumerate(cIQNHotkeyDispatcher* callback) = 0;
    // Reads the text lines of the stream; true.
    virtual bool Load(cIQNDBSerialRecord* stream) = 0;
    // Tables are never written: false.
    virtual bool Save(cIQNDBSerialRecord* stream) = 0;

protected:
    ~cIQNHotkeyTable() = default;
};

class cQNHotkeyTable : public cIQNHotkeyTable, public cQNPersistResource {
public:
    cQNHotkeyTable() = default;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Enumerate(cIQNHotkeyDispatcher* callback) override;
    bool Load(cIQNDBSerialRecord* stream) override;
    bool Save(cIQNDBSerialRecord* stream) override;

    const std::map<u32, sQNMessage>& GetBindings() const { return m_bindings; }

private:
    std::map<u32, sQNMessage> m_bindings;
};

// The factory the application registers for the hotkey tables' resource type.
class cQNHotkeyTableFactory : public cQNPersistResourceFactory {
public:
    bool CreateResource(u32 type, u32 iid, void** out) override;
    bool DoRead(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) override;
    bool DoWrite(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) override;
};

cIQNUnknown* QNCreateHotkeyTableFactory();

// The parse of one line: how many of the eight numbers were read (-1 when the line ends
// before any), and whether every number read fits 32 bits.
struct sQNHotkeyLine {
    int read = -1;
    bool fits = true;
    u32 values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};
sQNHotkeyLine QNParseHotkeyLine(const char* text);
