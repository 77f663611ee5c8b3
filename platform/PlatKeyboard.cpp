/*
 * Turns the user's keys, text and buttons into window messages and keeps two tables of key state
 * beside them. The translating functions update the async table, build the message from it and
 * then post it; the sync table follows only when NoteInputMessageTaken reports the message as
 * taken. GetKeyState thus answers for the message being handled, GetAsyncKeyState for the latest
 * event. TranslateKeyMessage reads the sync table, so it relies on earlier modifier messages
 * having been noted. One mutex guards the tables and the mouse position, and it is released before
 * anything is posted.
 */
#include "PlatKeyboard.h"

#include "PlatDisplay.h"
#include "PlatText.h"

#include <cstring>
#include <mutex>

namespace plat {

namespace {

// Key places (USB usage numbers).
enum : u32 {
    kScanA = 4,
    kScanZ = 29,
    // The digit row runs 1 to 9 and then 0, so 0 has the highest place and needs its own case.
    kScan1 = 30,
    kScan0 = 39,
    kScanKp1 = 89,
    kScanKp0 = 98,
    kScanKpPeriod = 99,
    kScanLCtrl = 224,
    kScanLShift = 225,
    kScanLAlt = 226,
    kScanRCtrl = 228,
    kScanRShift = 229,
    kScanRAlt = 230,
};

struct sPlace {
    u32 scancode;
    u32 vk;
};

// Both hands' Shift, Ctrl and Alt share the generic code here, and SidedKeyOf tells them apart by
// place. Letters, digits, function keys and most of the keypad are worked out in VirtualKeyOf
// instead.
constexpr sPlace kPlaces[] = {
    {40, kVkReturn},  {41, kVkEscape},  {42, kVkBack},     {43, kVkTab},      {44, kVkSpace},
    {45, 0xBD},       {46, 0xBB},       {47, 0xDB},        {48, 0xDD},        {49, 0xDC},
    {51, 0xBA},       {52, 0xDE},       {53, 0xC0},        {54, 0xBC},        {55, 0xBE},
    {56, 0xBF},       {57, kVkCapital}, {70, kVkSnapshot}, {71, kVkScroll},   {72, kVkPause},
    {73, kVkInsert},  {74, kVkHome},    {75, kVkPrior},    {76, kVkDelete},   {77, kVkEnd},
    {78, kVkNext},    {79, kVkRight},   {80, kVkLeft},     {81, kVkDown},     {82, kVkUp},
    {83, kVkNumLock}, {84, kVkDivide},  {85, kVkMultiply}, {86, kVkSubtract}, {87, kVkAdd},
    {88, kVkReturn},  {100, kVkOem102}, {101, kVkApps},    {224, kVkControl}, {225, kVkShift},
    {226, kVkMenu},   {227, kVkLWin},   {228, kVkControl}, {229, kVkShift},   {230, kVkMenu},
    {231, kVkRWin},
};

// Keypad 1 to 9, 0 and the point without Num Lock: the navigation keys (5 has none).
constexpr u32 kKeypadNavigation[] = {kVkEnd,   kVkDown, kVkNext, kVkLeft,  0,
                                     kVkRight, kVkHome, kVkUp,   kVkPrior, kVkInsert};

struct sKeyTable {
    u8 held[256] = {};
    // 0 or 1, flipped by each new press; for lock keys this is the lock's state.
    u8 toggled[256] = {};
};

struct sInput {
    std::mutex lock;
    sKeyTable async; // as the translated events left it
    sKeyTable sync;  // as of the last input message taken from the queue
    i32 mouseX = 0;
    i32 mouseY = 0;
    bool mouseKnown = false;
};

sInput& Input() {
    static sInput* input = new sInput; // the pump may run during static destruction
    return *input;
}

// The left- or right-hand code of a modifier's place, else 0.
u32 SidedKeyOf(u32 scancode) {
    switch (scancode) {
    case kScanLShift:
        return kVkLShift;
    case kScanRShift:
        return kVkRShift;
    case kScanLCtrl:
        return kVkLControl;
    case kScanRCtrl:
        return kVkRControl;
    case kScanLAlt:
        return kVkLMenu;
    case kScanRAlt:
        return kVkRMenu;
    default:
        return 0;
    }
}

// Rebuilds the sided code from a posted message, which carries only the generic code and the
// right-hand bit: kVkControl with the bit set gives kVkRControl.
u32 SidedKeyOf(u32 vk, bool rightHand) {
    switch (vk) {
    case kVkShift:
        return rightHand ? kVkRShift : kVkLShift;
    case kVkControl:
        return rightHand ? kVkRControl : kVkLControl;
    case kVkMenu:
        return rightHand ? kVkRMenu : kVkLMenu;
    default:
        return 0;
    }
}

// A press toggles the key unless it was held already (an auto-repeat); the generic code
// of a modifier stays held while either hand's key is.
void Apply(sKeyTable& table, u32 vk, u32 sided, bool down) {
    // Keeps the index inside the 256 entries.
    vk &= 0xFF;
    if (down) {
        if (!table.held[vk]) {
            table.toggled[vk] ^= 1;
        }
        table.held[vk] = 1;
        if (sided) {
            // Each hand toggles on its own: pressing right Shift while left Shift is down flips
            // kVkRShift but not the generic code, which is held already.
            if (!table.held[sided]) {
                table.toggled[sided] ^= 1;
            }
            table.held[sided] = 1;
        }
        return;
    }
    if (sided) {
        table.held[sided] = 0;
        // The left and right codes are neighbours that differ in the lowest bit: 0xA0 ^ 1 is 0xA1
        // and back. New sided codes would have to keep this pairing.
        const u32 other = sided ^ 1;
        if (table.held[other]) {
            return;
        }
    }
    table.held[vk] = 0;
}

u16 State(const sKeyTable& table, u32 vk) {
    vk &= 0xFF;
    return static_cast<u16>((table.held[vk] ? 0x8000 : 0) | (table.toggled[vk] ? 0x1 : 0));
}

Word PointParam(i32 x, i32 y) {
    // Each coordinate keeps its low 16 bits, x in the low half: (-1, 2) gives 0x0002FFFF, so a
    // reader must sign-extend each half.
    return static_cast<Word>((static_cast<u32>(x) & 0xFFFF) | (static_cast<u32>(y) & 0xFFFF) << 16);
}

void PostInput(u32 message, Word wParam, Word lParam) {
    // With no main window the message is dropped, though the async table has already changed.
    if (WindowHandle window = GetMainWindowHandle()) {
        PostInputMessage(window, message, wParam, lParam);
    }
}

Word FlagsOf(const sKeyTable& table) {
    Word flags = 0;
    if (table.held[kVkLButton]) {
        flags |= kMkLButton;
    }
    if (table.held[kVkRButton]) {
        flags |= kMkRButton;
    }
    if (table.held[kVkShift]) {
        flags |= kMkShift;
    }
    if (table.held[kVkControl]) {
        flags |= kMkControl;
    }
    return flags;
}

} // namespace

u32 VirtualKeyOf(u32 scancode, u32 keycode, bool numLock) {
    // The layout decides first: 'q' (0x71) gives 0x51 wherever the key sits. Letters and digits
    // fall back to the place below only when the layout puts something else on the key.
    if (keycode >= 'a' && keycode <= 'z') {
        return keycode - 'a' + 'A';
    }
    if (keycode >= '0' && keycode <= '9') {
        return keycode;
    }
    if (scancode >= kScanA && scancode <= kScanZ) {
        return 'A' + (scancode - kScanA);
    }
    if (scancode >= kScan1 && scancode < kScan0) {
        // Place 31 gives '2'. Place 39 would run past '9' to ':', hence the separate case for 0.
        return '1' + (scancode - kScan1);
    }
    if (scancode == kScan0) {
        return '0';
    }
    if (scancode >= 58 && scancode <= 69) {
        return kVkF1 + (scancode - 58);
    }
    if (scancode >= kScanKp1 && scancode <= kScanKp0) {
        const u32 index = scancode - kScanKp1; // 1 to 9, then 0
        if (numLock) {
            // Place 89 has index 0 and gives kVkNumpad0 + 1; place 98 has index 9 and wraps to
            // kVkNumpad0.
            return kVkNumpad0 + (index == 9 ? 0 : index + 1);
        }
        // Index 4, the keypad 5, gives 0 here, and TranslateKeyInput then drops the key without
        // touching any state.
        return kKeypadNavigation[index];
    }
    if (scancode == kScanKpPeriod) {
        return numLock ? kVkDecimal : kVkDelete;
    }
    for (const sPlace& place : kPlaces) {
        if (place.scancode == scancode) {
            return place.vk;
        }
    }
    return 0;
}

u16 GetKeyState(u32 vk) {
    sInput& input = Input();
    std::lock_guard<std::mutex> lock(input.lock);
    return State(input.sync, vk);
}

u16 GetAsyncKeyState(u32 vk) {
    sInput& input = Input();
    std::lock_guard<std::mutex> lock(input.lock);
    return State(input.async, vk);
}

bool GetCursorPos(i32* x, i32* y) {
    sInput& input = Input();
    std::lock_guard<std::mutex> lock(input.lock);
    if (x) {
        *x = input.mouseX;
    }
    if (y) {
        *y = input.mouseY;
    }
    return input.mouseKnown;
}

bool GetWheelScrollLines(u32* lines) {
    if (!lines) {
        return false;
    }
    *lines = 3;
    return true;
}

u32 GetDoubleClickTime() {
    return 500;
}

void TranslateKeyInput(u32 scancode, u32 keycode, bool down, bool repeat) {
    sInput& input = Input();
    u32 message = 0;
    Word lParam = 0;
    u32 vk = 0;
    {
        std::lock_guard<std::mutex> lock(input.lock);
        // Num Lock comes from the async table, as this event is newer than anything still waiting
        // in the queue.
        vk = VirtualKeyOf(scancode, keycode, input.async.toggled[kVkNumLock] != 0);
        if (vk == 0) {
            return;
        }
        const u32 sided = SidedKeyOf(scancode);
        // Read before Apply overwrites it, and from the sided code where there is one, so that
        // right Shift pressed while left Shift is down does not count as a repeat.
        const bool wasHeld = input.async.held[sided ? sided : vk] != 0;
        Apply(input.async, vk, sided, down);
        // Alt's own key counts as held: its down and its up are system keys too.
        const bool system = input.async.held[kVkMenu] || vk == kVkMenu;
        // Apply has already cleared kVkMenu when the last Alt goes up, so the message kind also
        // depends on the key itself being Alt.
        message =
            down ? (system ? kMsgSysKeyDown : kMsgKeyDown) : (system ? kMsgSysKeyUp : kMsgKeyUp);
        // Repeat count 1 in the low half and the place in bits 16 to 23: place 4 gives 0x00040001
        // on a first press and 0xC0040001 on release, without Alt.
        u32 bits = 1 | (scancode & 0xFF) << 16;
        if (sided == kVkRShift || sided == kVkRControl || sided == kVkRMenu) {
            bits |= kKeyRightHand;
        }
        if (system) {
            bits |= kKeyAltHeld;
        }
        if (!down || repeat || wasHeld) {
            bits |= kKeyWasDown;
        }
        if (!down) {
            bits |= kKeyReleased;
        }
        lParam = bits;
    }
    // Posted outside the lock: GetKeyState and NoteInputMessageTaken take the same mutex, which
    // one thread cannot take twice.
    PostInput(message, vk, lParam);
}

void TranslateTextInput(const std::string& utf8) {
    sInput& input = Input();
    {
        std::lock_guard<std::mutex> lock(input.lock);
        // Text typed with (left) Alt or with Ctrl makes no characters: Ctrl+letter has its
        // control character from the key-down. The right-hand Alt is AltGr, whose text counts.
        const bool altGr = input.async.held[kVkRMenu] != 0;
        if (!altGr && (input.async.held[kVkLMenu] || input.async.held[kVkControl])) {
            return;
        }
    }
    const std::string bytes = Utf8ToCodePage(utf8);
    for (char byte : bytes) {
        // The cast to u8 keeps a byte such as 0xE9 from being sign-extended where char is signed.
        PostToMainWindow(kMsgChar, static_cast<u8>(byte), 1);
    }
}

void TranslateButtonInput(u32 button, bool down, i32 x, i32 y) {
    // Other buttons leave the tables and the stored position unchanged.
    if (button != 1 && button != 3) {
        return;
    }
    const u32 vk = button == 1 ? kVkLButton : kVkRButton;
    sInput& input = Input();
    Word flags = 0;
    {
        std::lock_guard<std::mutex> lock(input.lock);
        Apply(input.async, vk, 0, down);
        input.mouseX = x;
        input.mouseY = y;
        input.mouseKnown = true;
        // Taken after Apply, so a press includes its own button and a release does not: a left
        // press with Shift held gives 0x5.
        flags = FlagsOf(input.async);
    }
    const u32 message = button == 1 ? (down ? kMsgLButtonDown : kMsgLButtonUp)
                                    : (down ? kMsgRButtonDown : kMsgRButtonUp);
    PostInput(message, flags, PointParam(x, y));
}

void NoteMousePosition(i32 x, i32 y) {
    sInput& input = Input();
    std::lock_guard<std::mutex> lock(input.lock);
    input.mouseX = x;
    input.mouseY = y;
    input.mouseKnown = true;
}

Word MouseKeyFlags() {
    sInput& input = Input();
    std::lock_guard<std::mutex> lock(input.lock);
    return FlagsOf(input.async);
}

void SeedLockKeys(bool capsLock, bool numLock, bool scrollLock) {
    sInput& input = Input();
    std::lock_guard<std::mutex> lock(input.lock);
    // Both tables are seeded, so that GetKeyState and GetAsyncKeyState agree before the first key
    // message.
    for (sKeyTable* table : {&input.async, &input.sync}) {
        table->toggled[kVkCapital] = capsLock;
        table->toggled[kVkNumLock] = numLock;
        table->toggled[kVkScroll] = scrollLock;
    }
}

void ResetInputStateForTesting() {
    sInput& input = Input();
    std::lock_guard<std::mutex> lock(input.lock);
    // Reset field by field, because the mutex makes sInput impossible to assign as a whole.
    input.async = sKeyTable{};
    input.sync = sKeyTable{};
    input.mouseX = 0;
    input.mouseY = 0;
    input.mouseKnown = false;
}

void NoteInputMessageTaken(const Message& message) {
    sInput& input = Input();
    std::lock_guard<std::mutex> lock(input.lock);
    switch (message.message) {
    case kMsgKeyDown:
    case kMsgSysKeyDown:
    case kMsgKeyUp:
    case kMsgSysKeyUp: {
        const u32 vk = static_cast<u32>(message.wParam) & 0xFF;
        const bool down = message.message == kMsgKeyDown || message.message == kMsgSysKeyDown;
        const bool rightHand = (static_cast<u32>(message.lParam) & kKeyRightHand) != 0;
        // The same rules as for the async table, replayed in the order in which messages are
        // taken.
        Apply(input.sync, vk, SidedKeyOf(vk, rightHand), down);
        break;
    }
    case kMsgLButtonDown:
    case kMsgLButtonUp:
        Apply(input.sync, kVkLButton, 0, message.message == kMsgLButtonDown);
        break;
    case kMsgRButtonDown:
    case kMsgRButtonUp:
        Apply(input.sync, kVkRButton, 0, message.message == kMsgRButtonDown);
        break;
    default:
        break;
    }
}

bool TranslateKeyMessage(const Message& message) {
    // Keys pressed with Alt arrive as kMsgSysKeyDown and so make no character here.
    if (message.message != kMsgKeyDown) {
        return false;
    }
    const bool ctrl = (GetKeyState(kVkControl) & 0x8000) != 0;
    const bool alt = (GetKeyState(kVkMenu) & 0x8000) != 0;
    const u32 vk = static_cast<u32>(message.wParam);
    u32 character = 0;
    if (!ctrl) {
        switch (vk) {
        case kVkReturn:
            character = 13;
            break;
        case kVkBack:
            character = 8;
            break;
        case kVkEscape:
            character = 27;
            break;
        case kVkTab:
            character = 9;
            break;
        default:
            break;
        }
    } else if (!alt && vk >= 'A' && vk <= 'Z') {
        // Ctrl+C gives 0x43 - 0x41 + 1 = 3. Plain letters make nothing here; their characters come
        // through TranslateTextInput.
        character = vk - 'A' + 1;
    }
    if (character == 0) {
        return false;
    }
    // Goes to the front so that the character follows its key-down before messages already
    // waiting.
    return PostMessageAtFront(message.window, kMsgChar, character, message.lParam);
}

} // namespace plat
