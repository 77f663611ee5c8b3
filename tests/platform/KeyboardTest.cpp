/*
 * Feeds raw key, text and mouse-button input to the platform layer and checks the Windows-style
 * messages and key states that come out. One table checks the mapping from scancode to virtual key
 * by itself; the fixture's tests go through the Translate functions and read the results back from
 * the message queue. Queue, key state and code page outlive a single test, so the fixture resets
 * them before and after. Taking a message is itself part of what is tested: GetKeyState moves when
 * the message is taken, GetAsyncKeyState already at the event.
 */
#include "platform/PlatDisplay.h"
#include "platform/PlatKeyboard.h"
#include "platform/PlatText.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using namespace plat;

// Key places as the keyboard reports them (USB usage numbers).
enum : u32 {
    kA = 4,
    kC = 6,
    kQ = 20,
    kF4 = 61,
    kEnter = 40,
    kEscape = 41,
    kBackspace = 42,
    kTab = 43,
    kLCtrl = 224,
    kLShift = 225,
    kLAlt = 226,
    kRShift = 229,
    kRAlt = 230,
    kCapsLock = 57,
    kNumLock = 83,
    kKp7 = 95,
};

// A letter from the layout decides the virtual key, so the Q place with 'a' gives 0x41. Without a
// letter the place decides: place 30 gives 0x31 both for '1' and for '&', so a layout with shifted
// digits keeps the same hotkeys.
TEST(VirtualKeys, TheTableHotkeyFilesRelyOn) {
    struct Case {
        u32 scancode;
        u32 keycode;
        // Matters for the keypad's digits and its decimal key: place 89 gives 0x61 with Num Lock
        // and 0x23 without.
        bool numLock;
        // Zero is the answer for a key that makes no key message, including a scancode outside the
        // table such as 300.
        u32 vk;
    } cases[] = {
        {kA, 'a', false, 0x41},
        {kQ, 'a', false, 0x41}, // the layout's letter wins over the
                                // place
        {kA, ';', false, 0x41}, // not a letter: the place
        {30, '1', false, 0x31},
        {39, '0', false, 0x30},
        {30, '&', false, 0x31},
        {kBackspace, 8, false, 0x08},
        {kTab, 9, false, 0x09},
        {kEnter, 13, false, 0x0D},
        {88, 0, false, 0x0D}, // keypad Enter
        {kLShift, 0, false, 0x10},
        {kRShift, 0, false, 0x10},
        {kLCtrl, 0, false, 0x11},
        {228, 0, false, 0x11},
        {kLAlt, 0, false, 0x12},
        {kRAlt, 0, false, 0x12},
        {72, 0, false, 0x13},
        {kCapsLock, 0, false, 0x14},
        {kEscape, 27, false, 0x1B},
        {44, ' ', false, 0x20},
        {75, 0, false, 0x21},
        {78, 0, false, 0x22},
        {77, 0, false, 0x23},
        {74, 0, false, 0x24},
        {80, 0, false, 0x25},
        {82, 0, false, 0x26},
        {79, 0, false, 0x27},
        {81, 0, false, 0x28},
        {70, 0, false, 0x2C},
        {73, 0, false, 0x2D},
        {76, 0, false, 0x2E},
        {227, 0, false, 0x5B},
        {231, 0, false, 0x5C},
        {101, 0, false, 0x5D},
        {98, 0, true, 0x60},
        {89, 0, true, 0x61},
        {97, 0, true, 0x69},
        {kKp7, 0, false, 0x24}, // without Num Lock: Home
        {89, 0, false, 0x23},
        {93, 0, false, 0},    // keypad 5 without Num Lock makes nothing
        {98, 0, false, 0x2D}, // keypad 0: Insert
        {99, 0, true, 0x6E},
        {99, 0, false, 0x2E},
        {85, 0, false, 0x6A},
        {87, 0, false, 0x6B},
        {86, 0, false, 0x6D},
        {84, 0, false, 0x6F},
        {58, 0, false, 0x70},
        {69, 0, false, 0x7B},
        {kNumLock, 0, false, 0x90},
        {71, 0, false, 0x91},
        {51, ';', false, 0xBA},
        {46, '=', false, 0xBB},
        {54, ',', false, 0xBC},
        {45, '-', false, 0xBD},
        {55, '.', false, 0xBE},
        {56, '/', false, 0xBF},
        {53, '`', false, 0xC0},
        {47, '[', false, 0xDB},
        {49, '\\', false, 0xDC},
        {48, ']', false, 0xDD},
        {52, '\'', false, 0xDE},
        {100, '<', false, 0xE2},
        {104, 0, false, 0}, // F13: no key message
        {300, 0, false, 0},
    };
    for (const Case& c : cases) {
        // All rows share this line, so the streamed inputs are what tells which row failed.
        EXPECT_EQ(VirtualKeyOf(c.scancode, c.keycode, c.numLock), c.vk)
            << c.scancode << " " << c.keycode << " " << c.numLock;
    }
}

using Record = std::tuple<u32, Word, Word>;

// The layer's translation of the user's input into the main window's messages.
class InputTranslation : public ::testing::Test {
protected:
    // The input state is reset before the device and window exist, and the queue is cleared a
    // second time at the end. That drops whatever creating the window may have queued, so a test's
    // first Take() returns just what the test sent.
    void SetUp() override {
        ResetInputStateForTesting();
        ClearMessageQueue();
        ASSERT_EQ(CreateDisplayDevice(nullptr, &m_device), kSurfaceOk);
        // The window procedure can do nothing because these tests read messages from the queue and
        // never dispatch them.
        m_window = CreateMainWindow({"Input", 320, 200, false},
                                    [](WindowHandle, u32, Word, Word) -> Word { return 0; });
        ASSERT_NE(m_window, nullptr);
        ClearMessageQueue();
    }
    // Undoes SetUp in reverse: the window goes before the device, and the display is closed once
    // neither needs it. The code page is put back because the text test switches it to 932.
    void TearDown() override {
        DestroyWindow(m_window);
        m_device->Release();
        CloseDisplayIfUnused();
        ClearMessageQueue();
        ResetInputStateForTesting();
        SetCodePage(1252);
    }
    // Takes what waits, as the message loop would (which moves the key state).
    std::vector<Record> Take() {
        std::vector<Record> got;
        Message message;
        // Removing each message, not just looking at it, is what ends the loop and what moves the
        // state GetKeyState reports.
        while (PeekMessage(&message, nullptr, 0, 0, true)) {
            got.emplace_back(message.message, message.wParam, message.lParam);
        }
        return got;
    }
    // The keycode comes last here, unlike in TranslateKeyInput, so that keys recognised by their
    // place can leave it out.
    void Key(u32 scancode, bool down, bool repeat = false, u32 keycode = 0) {
        TranslateKeyInput(scancode, keycode, down, repeat);
    }

    DisplayDevice* m_device = nullptr;
    WindowHandle m_window = nullptr;
};

// The bits a key-up's lParam has on top of its key-down's: the key was down before, and it is now
// released.
constexpr Word kUp = kKeyWasDown | kKeyReleased;

// The lParam holds a repeat count of 1 in its low word and the scancode from bit 16 up, with flags
// above. For the A key that is 1 | 4 << 16 = 0x40001. An auto-repeat keeps the count at 1 and adds
// kKeyWasDown.
TEST_F(InputTranslation, KeysBecomeKeyMessagesAndAltHeldKeysSystemKeys) {
    Key(kA, true, false, 'a');
    Key(kA, true, true, 'a');
    Key(kA, false, false, 'a');
    Key(kLAlt, true);
    Key(kF4, true);
    Key(kF4, false);
    Key(kLAlt, false);
    Key(kRShift, true);
    Key(kRShift, false);
    // A key without a virtual key queues nothing, so ten calls leave nine messages.
    Key(93, true); // keypad 5 without Num Lock
    const Word a = 1 | kA << 16;
    // Alt's own press and release also carry the held flag and arrive as system keys, just like
    // the F4 between them.
    const Word alt = 1 | kLAlt << 16 | kKeyAltHeld;
    const Word f4 = 1 | kF4 << 16 | kKeyAltHeld;
    const Word shift = 1 | kRShift << 16 | kKeyRightHand;
    EXPECT_EQ(Take(), (std::vector<Record>{
                          {kMsgKeyDown, 0x41, a},
                          {kMsgKeyDown, 0x41, a | kKeyWasDown},
                          {kMsgKeyUp, 0x41, a | kUp},
                          {kMsgSysKeyDown, 0x12, alt},
                          {kMsgSysKeyDown, 0x73, f4},
                          {kMsgSysKeyUp, 0x73, f4 | kUp},
                          {kMsgSysKeyUp, 0x12, alt | kUp},
                          {kMsgKeyDown, 0x10, shift},
                          {kMsgKeyUp, 0x10, shift | kUp},
                      }));
}

TEST_F(InputTranslation, KeyStateFollowsTheQueueAndTheAsyncStateTheEvents) {
    Key(kLShift, true);
    // The high bit says the key is held now, the low bit that it was pressed since the last query.
    EXPECT_EQ(GetAsyncKeyState(kVkShift), 0x8001);
    EXPECT_EQ(GetKeyState(kVkShift), 0) << "not before its message is taken";
    Take();
    // The mask leaves out the toggle bit, which the same press has also changed.
    EXPECT_EQ(GetKeyState(kVkShift) & 0x8000, 0x8000);
    EXPECT_EQ(GetKeyState(kVkLShift) & 0x8000, 0x8000);
    // Both hands: the generic key stays held until both are up.
    Key(kRShift, true);
    // The right Shift is still down here, so the left code clears while the generic one stays
    // held.
    Key(kLShift, false);
    Take();
    EXPECT_EQ(GetKeyState(kVkShift) & 0x8000, 0x8000);
    EXPECT_EQ(GetKeyState(kVkLShift) & 0x8000, 0);
    Key(kRShift, false);
    Take();
    EXPECT_EQ(GetKeyState(kVkShift) & 0x8000, 0);

    // Every press toggles, an auto-repeat does not; lock keys start as the system says.
    SeedLockKeys(true, false, false);
    // A seeded lock key shows just its toggle bit; it is on without being held.
    EXPECT_EQ(GetKeyState(kVkCapital), 0x1);
    Key(kCapsLock, true);
    // If the repeat toggled too, Caps Lock would go 1, 0, 1 and the check for 0 below would fail.
    Key(kCapsLock, true, true);
    Key(kCapsLock, false);
    Take();
    EXPECT_EQ(GetKeyState(kVkCapital), 0);
    // Num Lock decides the keypad's codes.
    Key(kNumLock, true);
    // No message is taken between Num Lock and the keypad key. The 0x67 below therefore shows that
    // the new lock state already counts while Num Lock's own messages still wait.
    Key(kNumLock, false);
    Key(kKp7, true);
    const std::vector<Record> got = Take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(std::get<1>(got[2]), 0x67u);
    // The async state is kept under the translated code, here keypad digit 7, not under Home.
    EXPECT_EQ(GetAsyncKeyState(0x67), 0x8001);
}

// TranslateMessage makes these characters from a key-down. Ctrl with a letter gives the letter's
// position in the alphabet: 'c' gives 3 and 'z' gives 26, with or without Shift.
TEST_F(InputTranslation, KeyDownsMakeTheirControlCharactersFirst) {
    struct Case {
        std::vector<u32> held;
        u32 scancode;
        u32 keycode;
        std::vector<u32> characters;
    } cases[] = {
        {{}, kEnter, 13, {13}},
        {{}, 88, 13, {13}},
        {{}, kBackspace, 8, {8}},
        {{}, kEscape, 27, {27}},
        {{}, kTab, 9, {9}},
        {{kLCtrl}, kC, 'c', {3}},
        {{kLCtrl}, kA, 'a', {1}},
        {{kLCtrl, kLShift}, 29, 'z', {26}},
        {{}, kA, 'a', {}},              // a printable key: its text brings the character
        {{kLCtrl}, kEnter, 13, {}},     // none with Ctrl
        {{kLCtrl, kLAlt}, kC, 'c', {}}, // Alt held: a system key, nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scancode);
        for (u32 held : c.held) {
            Key(held, true);
        }
        // Press and release are both queued before anything is taken, so the character has to be
        // put in front of a key-up that already waits.
        Key(c.scancode, true, false, c.keycode);
        Key(c.scancode, false, false, c.keycode);
        // Take the modifiers, then the key-down, translating it as the loop does.
        std::vector<u32> characters;
        Message message;
        // One message per held modifier is taken first, so the key state has them down when the
        // key itself is taken and translated.
        for (size_t i = 0; i < c.held.size(); ++i) {
            ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, true));
        }
        ASSERT_TRUE(PeekMessage(&message, nullptr, 0, 0, true));
        TranslateMessage(&message);
        while (PeekMessage(&message, nullptr, 0, 0, true)) {
            if (message.message == kMsgChar) {
                characters.push_back(static_cast<u32>(message.wParam));
            } else {
                // Clearing bit 4 folds the system key-up into the plain one, 0x105 into 0x101,
                // which the row with Alt held needs.
                EXPECT_EQ(message.message & ~4u, kMsgKeyUp) << "characters come before the key-up";
            }
        }
        EXPECT_EQ(characters, c.characters);
        for (u32 held : c.held) {
            // Releasing the modifiers and taking their messages leaves no key held for the next
            // row.
            Key(held, false);
        }
        Take();
    }
}

TEST_F(InputTranslation, TextBecomesOneCharacterPerCodePageByte) {
    // Goes from UTF-8 to the wParam of each queued character message, and fails if any other kind
    // of message is waiting.
    auto typed = [&](const std::string& utf8) {
        TranslateTextInput(utf8);
        std::vector<u32> bytes;
        for (const Record& r : Take()) {
            EXPECT_EQ(std::get<0>(r), kMsgChar);
            bytes.push_back(static_cast<u32>(std::get<1>(r)));
        }
        return bytes;
    };
    EXPECT_EQ(typed("\xC3\xA9"), (std::vector<u32>{0xE9}));
    EXPECT_EQ(typed("ab"), (std::vector<u32>{'a', 'b'}));
    // Takes the key's own messages at once; otherwise typed() would find them among the
    // characters.
    auto hold = [&](u32 scancode, bool down) {
        Key(scancode, down);
        Take();
    };
    hold(kLAlt, true);
    EXPECT_EQ(typed("x"), (std::vector<u32>{})) << "text typed with Alt makes none";
    hold(kLAlt, false);
    hold(kLCtrl, true);
    EXPECT_EQ(typed("c"), (std::vector<u32>{})) << "Ctrl+letter has its control character";
    hold(kLCtrl, false);
    hold(kRAlt, true);
    // Right Alt lets text through where left Alt blocks it, because layouts use it to type
    // characters. The euro sign is the single byte 0x80 in code page 1252.
    EXPECT_EQ(typed("\xE2\x82\xAC"), (std::vector<u32>{0x80})) << "AltGr's text counts";
    hold(kRAlt, false);
    SetCodePage(932);
    // One character of two bytes becomes two messages, in the order a reader of double-byte text
    // expects.
    EXPECT_EQ(typed("\xE3\x81\x82"), (std::vector<u32>{0x82, 0xA0})) << "lead byte first";
}

// The wParam lists what is held once the event has happened, so a press includes its own button
// and a release does not. The lParam packs x into the low word and y into the high word, each cut
// to 16 bits: x = -3 becomes 0xFFFD.
TEST_F(InputTranslation, ButtonsCarryTheirFlagsAsAfterTheEventAndEveryPressCounts) {
    Key(kLShift, true);
    TranslateButtonInput(1, true, 5, 6);
    // A second press without a release between still queues its own button-down.
    TranslateButtonInput(1, true, 5, 6);
    TranslateButtonInput(3, true, -3, 400);
    TranslateButtonInput(2, true, 1, 1); // the middle button makes nothing
    TranslateButtonInput(1, false, 7, 8);
    // Shift goes up before the last release, which is why that message ends with a wParam of 0.
    Key(kLShift, false);
    TranslateButtonInput(3, false, 9, 10);
    const Word at56 = 5 | 6 << 16;
    EXPECT_EQ(Take(),
              (std::vector<Record>{
                  {kMsgKeyDown, 0x10, 1 | kLShift << 16},
                  {kMsgLButtonDown, kMkLButton | kMkShift, at56},
                  {kMsgLButtonDown, kMkLButton | kMkShift, at56},
                  {kMsgRButtonDown, kMkLButton | kMkRButton | kMkShift, 0xFFFD | Word(400) << 16},
                  {kMsgLButtonUp, kMkRButton | kMkShift, 7 | 8 << 16},
                  {kMsgKeyUp, 0x10, 1 | kLShift << 16 | kUp},
                  {kMsgRButtonUp, 0, 9 | 10 << 16},
              }));
    // The cursor position is that of the last button event, 9 and 10.
    i32 x = 0;
    i32 y = 0;
    ASSERT_TRUE(GetCursorPos(&x, &y));
    EXPECT_EQ(x, 9);
    EXPECT_EQ(y, 10);
    EXPECT_EQ(GetAsyncKeyState(kVkLButton) & 0x8000, 0);
    u32 lines = 0;
    ASSERT_TRUE(GetWheelScrollLines(&lines));
    EXPECT_EQ(lines, 3u);
}

TEST(PlatWindowClasses, ClassesAndMessagesAreRegisteredOncePerName) {
    // The class registry outlives a test, so it is emptied before and after; a leftover name would
    // make the first registration fail.
    ResetWindowClassesForTesting();
    auto proc = [](WindowHandle, u32, Word, Word) -> Word { return 0; };
    EXPECT_FALSE(IsWindowClassRegistered("Quarn"));
    EXPECT_TRUE(RegisterWindowClass("Quarn", proc));
    EXPECT_FALSE(RegisterWindowClass("Quarn", proc));
    EXPECT_TRUE(IsWindowClassRegistered("Quarn"));
    // Creating a window of an unregistered class answers null.
    EXPECT_EQ(CreateClassWindow("Other", {"x", 10, 10, false}), nullptr);
    ResetWindowClassesForTesting();

    const u32 wheel = RegisterWindowMessage("MSWHEEL_ROLLMSG");
    // Registered messages start at 0xC000, above the ranges for system and private window
    // messages, so they cannot collide with those.
    EXPECT_GE(wheel, 0xC000u);
    // The same name gives the same number again, which lets separate callers agree on a message by
    // name alone.
    EXPECT_EQ(RegisterWindowMessage("MSWHEEL_ROLLMSG"), wheel);
    EXPECT_NE(RegisterWindowMessage("Another"), wheel);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

} // namespace
