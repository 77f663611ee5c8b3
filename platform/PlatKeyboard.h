// The keyboard and the mouse as the system's messages see them: virtual-key codes, the key
// state tables, the translation of the user's keys, text and buttons into messages, and
// the characters that key-downs make.
#pragma once

#include "PlatQueue.h"

#include <string>

namespace plat {

// Virtual-key codes. Hotkey files store them: the numbers are fixed.
enum : u32 {
    kVkLButton = 0x01,
    kVkRButton = 0x02,
    kVkBack = 0x08,
    kVkTab = 0x09,
    kVkReturn = 0x0D,
    kVkShift = 0x10,
    kVkControl = 0x11,
    kVkMenu = 0x12, // Alt
    kVkPause = 0x13,
    kVkCapital = 0x14,
    kVkEscape = 0x1B,
    kVkSpace = 0x20,
    kVkPrior = 0x21,
    kVkNext = 0x22,
    kVkEnd = 0x23,
    kVkHome = 0x24,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkSnapshot = 0x2C,
    kVkInsert = 0x2D,
    kVkDelete = 0x2E,
    kVkLWin = 0x5B,
    kVkRWin = 0x5C,
    kVkApps = 0x5D,
    kVkNumpad0 = 0x60,
    kVkMultiply = 0x6A,
    kVkAdd = 0x6B,
    kVkSubtract = 0x6D,
    kVkDecimal = 0x6E,
    kVkDivide = 0x6F,
    kVkF1 = 0x70,
    kVkNumLock = 0x90,
    kVkScroll = 0x91,
    kVkLShift = 0xA0,
    kVkRShift = 0xA1,
    kVkLControl = 0xA2,
    kVkRControl = 0xA3,
    kVkLMenu = 0xA4,
    kVkRMenu = 0xA5,
    kVkOem102 = 0xE2,
};

// Messages of keys, characters and buttons.
enum : u32 {
    kMsgKeyDown = 0x100,
    kMsgKeyUp = 0x101,
    kMsgChar = 0x102,
    kMsgSysKeyDown = 0x104,
    kMsgSysKeyUp = 0x105,
    kMsgLButtonDown = 0x201,
    kMsgLButtonUp = 0x202,
    kMsgRButtonDown = 0x204,
    kMsgRButtonUp = 0x205,
};

// Key flags in the wParam of mouse messages.
enum : u32 {
    kMkLButton = 0x1,
    kMkRButton = 0x2,
    kMkShift = 0x4,
    kMkControl = 0x8,
    kMkMButton = 0x10,
};

// Bits of a key message's lParam beyond the repeat count of 1.
enum : u32 {
    kKeyRightHand = 1u << 24, // the right-hand Shift, Ctrl or Alt
    kKeyAltHeld = 1u << 29,
    kKeyWasDown = 1u << 30, // auto-repeat, and every key-up
    kKeyReleased = 1u << 31,
};

// The virtual key of a key, 0 for a key that makes no key message. scancode is the key's
// place (USB usage numbers, as SDL gives them), keycode what the layout puts there:
// letters and digits follow the keycode, everything else the place.
u32 VirtualKeyOf(u32 scancode, u32 keycode, bool numLock);

// 0x8000 held, 0x1 toggled, as of the last key message taken from the queue.
u16 GetKeyState(u32 vk);
// The same as the translated events left it (0x01 and 0x02: the mouse buttons).
u16 GetAsyncKeyState(u32 vk);

// The layer's last mouse position in the main window's client coordinates (which are the
// screen's); false before any mouse event.
bool GetCursorPos(i32* x, i32* y);
// Lines a wheel notch scrolls.
bool GetWheelScrollLines(u32* lines);
// The longest time in milliseconds between the presses of a double click.
u32 GetDoubleClickTime();

// For the display systems: the user's input as their events bring it. Each posts its
// messages to the main window, with key and button state from the layer's own tables,
// so that a scripted stream gives what a live one gives.
void TranslateKeyInput(u32 scancode, u32 keycode, bool down, bool repeat);
// UTF-8 text typed after its key-down: one character message per code-page byte.
void TranslateTextInput(const std::string& utf8);
// button 1 left, 2 middle (unused), 3 right; a position in client coordinates.
void TranslateButtonInput(u32 button, bool down, i32 x, i32 y);
void NoteMousePosition(i32 x, i32 y);
// kMk* flags of the held buttons and modifiers.
Word MouseKeyFlags();
// Lock keys start toggled as the system reports them.
void SeedLockKeys(bool capsLock, bool numLock, bool scrollLock);
void ResetInputStateForTesting();

// For the queue.
void NoteInputMessageTaken(const Message& message);
bool TranslateKeyMessage(const Message& message);

} // namespace plat
