// SDL events pushed at the real layer (headless), pumped through PeekMessage,
// TranslateMessage and the main window's procedure into a small window tree.
#include "WindowTestSupport.h"

#include "framework/core/QNLocale.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/graphics/QNFontManager.h"
#include "framework/windows/QNIMEFilterMessage.h"
#include "framework/windows/QNWinIMEComposition.h"
#include "platform/PlatIme.h"
#include "tests/support/FontFiles.h"

#include "framework/host/QNRunFramework.h"
#include "framework/windows/QNWinTextEdit.h"
#include "platform/PlatDisplay.h"
#include "platform/PlatKeyboard.h"
#include "platform/PlatQueue.h"
#include "platform/PlatText.h"
#include "tests/support/FontFiles.h"
#include "tests/support/TempFolder.h"

#include <cstring>

namespace {

using voxtest::cProbeWin;
using voxtest::N;
using voxtest::sEvent;
using voxtest::W;

using Kind = plat::InputEvent::Kind;

// Key places and the layout's keys.
struct sKey {
    // The scancode names the place on the keyboard and the keycode what the layout puts there; A
    // is place 4 and gives 'a'.
    u32 scancode;
    u32 keycode;
};
constexpr sKey kA{4, 'a'};
constexpr sKey kC{6, 'c'};
constexpr sKey kEnter{40, 13};
// SDL gives keys without a character their scancode with bit 30 set: 61 is 0x3D, so F4 becomes
// 0x4000003D. Shift, Ctrl and Alt below follow the same rule.
constexpr sKey kF4{61, 0x4000003D};
constexpr sKey kShift{225, 0x400000E1};
constexpr sKey kCtrl{224, 0x400000E0};
constexpr sKey kAlt{226, 0x400000E2};

// One thing the user does.
struct sPush {
    // The kind decides which of the other fields matter: key and repeat for presses and releases,
    // text for typed text.
    Kind kind;
    sKey key{};
    bool repeat = false;
    std::string text;
};
sPush Down(sKey key, bool repeat = false) {
    return {Kind::KeyDown, key, repeat, ""};
}
sPush Up(sKey key) {
    return {Kind::KeyUp, key, false, ""};
}
// Typed text is an event of its own and carries no key. A Down on a letter therefore produces no
// character unless a Text is pushed beside it.
sPush Text(const std::string& utf8) {
    return {Kind::Text, {}, false, utf8};
}

// Runs a whole framework in a 640 by 480 window. The root is split into two halves, each with a
// child of 100 by 100 at offset 10, so in client coordinates the left child covers 10 to 110 and
// the right one 330 to 430 across. All probes write to one shared log, which keeps the order of
// events between windows.
class EventStream : public ::testing::Test {
protected:
    void SetUp() override {
        // Display settings, buffers, the queue and the input state live outside the framework
        // object, so they are reset here and again in TearDown; otherwise a key still held or a
        // message left over by one test would reach the next.
        cQNDisplayW95::ResetSettingsForTesting();
        QNBufferSystemResetForTesting();
        plat::ClearMessageQueue();
        plat::ResetInputStateForTesting();
        // Typed text is converted to this code page before windows see it, which is why the e
        // acute case expects the single byte 0xE9.
        plat::SetCodePage(1252);
        m_framework = static_cast<cQNFrameworkW95*>(QNNewFramework());
        QNSetFramework(m_framework);
        cQNCommandLine line("\"C:\\Games\\Voxwright\\Voxwright\"");
        m_framework->SetCommandLine(&line);
        const sQNDisplayMode mode{640, 480, 32};
        // The mode and the windowed flag have to be requested before Init, which opens the display
        // with them.
        Display().SetRequestedMode(&mode);
        Display().SetWindowed(true);
        ASSERT_TRUE(Display().Init());
        ASSERT_FALSE(Display().IsFullScreen());
        Manager().Startup();
        Root().Show();
        m_left = Panel({0, 0, 320, 480});
        m_right = Panel({320, 0, 640, 480});
        m_leftChild = Panel({10, 10, 110, 110}, m_left);
        m_rightChild = Panel({10, 10, 110, 110}, m_right);
        // Delivers what building the tree has queued and then drops it from the log, so each test
        // starts with an empty queue and an empty log.
        Pump();
        m_log.clear();
    }
    void TearDown() override {
        // Gives back the one reference that each entry of the list carries, while the framework
        // and its window manager still exist.
        for (cQNWin* window : m_windows) {
            window->Release();
        }
        Root().SetClosing(true);
        Display().Shutdown();
        // The display is shut down before its framework is deleted, and the global pointer is
        // cleared afterwards so that it does not outlast the object.
        QNDeleteFramework(m_framework);
        QNSetFramework(nullptr);
        QNBufferSystemResetForTesting();
        plat::ClearMessageQueue();
        plat::ResetInputStateForTesting();
        cQNDisplayW95::ResetSettingsForTesting();
    }

    cQNDisplayW95& Display() { return *m_framework->GetMemberDisplay(); }
    cQNWinMainW95& Root() { return *m_framework->GetMainWindowObject(); }
    cQNWinManager& Manager() { return *cQNWinManager::GetInstance(); }
    plat::WindowHandle Handle() { return QNGetMainWindowHandle(); }

    // Makes a logging window whose rect is relative to its parent, with the root as the default
    // parent. The extra reference keeps the object usable even if the tree lets go of it.
    cProbeWin* Panel(const sQNRect& rect, cQNWin* parent = nullptr) {
        auto* w = new cProbeWin(&m_log);
        w->AddRef();
        m_windows.push_back(w);
        w->SetRect(rect);
        // EXPECT is used because ASSERT needs a function that returns void. The window is already
        // in the list by now, so it is released even if adding it fails.
        EXPECT_TRUE((parent ? parent : &Root())->AddChild(w));
        return w;
    }

    // Only queues the event; no window sees it before Pump. A failed ASSERT leaves this helper,
    // not the test that called it.
    void Push(const sPush& push) {
        plat::InputEvent event;
        event.kind = push.kind;
        event.scancode = push.key.scancode;
        event.keycode = push.key.keycode;
        event.repeat = push.repeat;
        event.text = push.text;
        ASSERT_TRUE(plat::PushInputEvent(Handle(), event));
    }
    // The point is in client coordinates of the main window. Button 1 is the left one and 3 the
    // right one.
    void Button(u32 button, bool down, i32 x, i32 y) {
        plat::InputEvent event;
        event.kind = down ? Kind::ButtonDown : Kind::ButtonUp;
        event.button = button;
        event.x = x;
        event.y = y;
        ASSERT_TRUE(plat::PushInputEvent(Handle(), event));
    }
    // The message loop's work, then the frame's delivery of queued window events.
    void Pump() {
        plat::Message message;
        while (plat::PeekMessage(&message, nullptr, 0, 0, true)) {
            // A quit message is counted instead of dispatched, so that tests can assert that none
            // came.
            if (message.message == plat::kMsgQuit) {
                m_quits++;
                continue;
            }
            // Translation comes before dispatch because characters can also arise from key
            // presses: the Enter and Ctrl+C cases expect one although no text is pushed.
            plat::TranslateMessage(&message);
            plat::DispatchMessage(&message);
        }
        Manager().ProcessEvents();
    }
    // Picks one window's events of the given types in the order they were logged, so that focus or
    // paint traffic does not disturb a comparison.
    std::vector<sEvent> Received(cQNWin* window, std::vector<u32> types) {
        std::vector<sEvent> out;
        for (const sEvent& e : m_log) {
            if (e.window == window &&
                std::find(types.begin(), types.end(), e.type) != types.end()) {
                out.push_back(e);
            }
        }
        return out;
    }

    cQNFrameworkW95* m_framework = nullptr;
    std::vector<cQNWin*> m_windows;
    std::vector<sEvent> m_log;
    cProbeWin* m_left = nullptr;
    cProbeWin* m_right = nullptr;
    cProbeWin* m_leftChild = nullptr;
    cProbeWin* m_rightChild = nullptr;
    int m_quits = 0;
};

// Each expected event gives the type (5 for a press, 4 for a character, 6 for a release), then the
// key or character, then the modifiers: 1 for Shift, 2 for Ctrl, 4 for Alt.
TEST_F(EventStream, KeysAndTextReachTheFocusWindowAsEvents) {
    // This bit comes with auto-repeats and also with each release, as the key was down before it.
    // A modifier counts from its own press but no longer at its own release: Shift goes down with
    // 1 and comes up with the repeat bit alone.
    const QNWord repeat = kQNModRepeat;
    struct Case {
        const char* what;
        std::vector<sPush> pushes;
        std::vector<sEvent> received; // window filled in below
    } cases[] = {
        {"A", {Down(kA), Up(kA)}, {{nullptr, 5, 0x41, 0}, {nullptr, 6, 0x41, repeat}}},
        {"Shift+A",
         {Down(kShift), Down(kA), Text("A"), Up(kA), Up(kShift)},
         {{nullptr, 5, 0x10, 1},
          {nullptr, 5, 0x41, 1},
          {nullptr, 4, 'A', 0},
          {nullptr, 6, 0x41, 1 | repeat},
          {nullptr, 6, 0x10, repeat}}},
        {"auto-repeat",
         {Down(kA), Down(kA, true), Up(kA)},
         {{nullptr, 5, 0x41, 0}, {nullptr, 5, 0x41, repeat}, {nullptr, 6, 0x41, repeat}}},
        {"Enter",
         {Down(kEnter), Up(kEnter)},
         {{nullptr, 5, 13, 0}, {nullptr, 4, 13, 0}, {nullptr, 6, 13, repeat}}},
        {"Ctrl+C",
         {Down(kCtrl), Down(kC), Up(kC), Up(kCtrl)},
         {{nullptr, 5, 0x11, 2},
          {nullptr, 5, 0x43, 2},
          {nullptr, 4, 3, 0},
          {nullptr, 6, 0x43, 2 | repeat},
          {nullptr, 6, 0x11, repeat}}},
        {"e acute", {Text("\xC3\xA9")}, {{nullptr, 4, 0xE9, 0}}},
        {"Alt+F4",
         {Down(kAlt), Down(kF4), Up(kF4), Up(kAlt)},
         {{nullptr, 5, 0x12, 4},
          {nullptr, 5, 0x73, 4},
          {nullptr, 6, 0x73, 4 | repeat},
          {nullptr, 6, 0x12, repeat}}},
    };
    // Keys have no position, so the focus alone decides who gets them. It is set before the log is
    // cleared in the loop, which keeps focus events out of the results.
    Manager().SetFocus(m_leftChild);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.clear();
        for (const sPush& push : c.pushes) {
            Push(push);
        }
        Pump();
        for (sEvent& e : c.received) {
            e.window = m_leftChild;
        }
        EXPECT_EQ(Received(m_leftChild, {4, 5, 6}), c.received);
    }
    EXPECT_EQ(m_quits, 0) << "Alt+F4 closes nothing";
    EXPECT_TRUE(plat::GetMainWindowHandle() != nullptr);
}

TEST_F(EventStream, ButtonsWheelAndCaptureFollowTheMouse) {
    // Shift+left press: the window is focused, brought forward, told the buttons.
    Push(Down(kShift));
    // The left child starts at (10, 10) of the client area, so (50, 60) reaches it as (40, 50).
    Button(1, true, 50, 60);
    Pump();
    std::vector<sEvent> presses = Received(m_leftChild, {kQNEventLButtonDown});
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0], (sEvent{m_leftChild, 7, 40, 50, kQNButtonLeft | kQNModShift}));
    EXPECT_EQ(Manager().GetFocus(), m_leftChild);
    // The child was pressed, but it is its parent, the root's direct child, that moves to the
    // front.
    EXPECT_EQ(Root().GetChildren().front(), m_left);
    Button(1, false, 50, 60);
    Push(Up(kShift));
    Pump();

    // Press, drag outside, release: all of it goes to the window holding the capture.
    m_leftChild->before = [](cProbeWin* self, const sQNMessage* e) {
        if (e->id == kQNEventLButtonDown) {
            self->SetCapture();
        } else if (e->id == kQNEventLButtonUp) {
            self->ReleaseCapture();
        }
    };
    m_log.clear();
    Button(1, true, 20, 20);
    // This point lies over the right half. The capturing child still gets it, in its own
    // coordinates: 500 - 10 and 300 - 10.
    plat::PushWindowEvent(Handle(), plat::WindowEvent::Motion, 500, 300);
    Button(1, false, 500, 300);
    Pump();
    // The buttons describe the state after the event, so the release carries 0 while the motion
    // still carries the left button.
    EXPECT_EQ(Received(m_leftChild, {7, 9, 11}),
              (std::vector<sEvent>{{m_leftChild, 7, 10, 10, kQNButtonLeft},
                                   {m_leftChild, 11, 490, 290, kQNButtonLeft},
                                   {m_leftChild, 9, 490, 290, 0}}));
    EXPECT_TRUE(Received(m_rightChild, {7, 9, 11}).empty());

    // Under the capture, presses outside the client area are pulled onto its edge.
    ASSERT_TRUE(m_leftChild->SetCapture());
    m_leftChild->before = nullptr;
    m_log.clear();
    // The client area is 640 wide, so x -3 is pulled to 0 and 640 to 639. Less the child's offset
    // of 10 these become -10 and 629; N turns the negative one into the unsigned form in which the
    // log holds it.
    Button(3, true, -3, 40);
    Button(3, false, -3, 40);
    Button(3, true, 640, 40);
    Button(3, false, 640, 40);
    Pump();
    EXPECT_EQ(Received(m_leftChild, {8}),
              (std::vector<sEvent>{{m_leftChild, 8, N(-10), 30, kQNButtonRight},
                                   {m_leftChild, 8, N(629), 30, kQNButtonRight}}));
    m_leftChild->ReleaseCapture();

    // One notch forward, one back.
    m_log.clear();
    // The wheel event names no position of its own here, so the motion first puts the pointer over
    // the right child, now that the capture is gone.
    plat::PushWindowEvent(Handle(), plat::WindowEvent::Motion, 340, 20);
    plat::PushWindowEvent(Handle(), plat::WindowEvent::Wheel, 0, 1);
    plat::PushWindowEvent(Handle(), plat::WindowEvent::Wheel, 0, -1);
    Pump();
    const std::vector<sEvent> wheel = Received(m_rightChild, {kQNEventMouseWheel});
    ASSERT_EQ(wheel.size(), 2u);
    // The high half holds the buttons and the low half the signed amount. Comparing the whole word
    // with 300 shows that no button is reported; the backward notch has to be read as a signed
    // 16-bit value.
    EXPECT_EQ(wheel[0].c, 300u);
    EXPECT_EQ(static_cast<i16>(wheel[1].c & 0xFFFF), -300);
}

TEST_F(EventStream, LeavingDropsTheCaptureAndTellsEveryWindowWhileClosingStopsAll) {
    ASSERT_TRUE(m_rightChild->SetCapture());
    // Losing the focus must end a capture, or a drag begun here would still own the mouse after
    // the user has gone elsewhere. Every window of the tree gets one event, with 0 for inactive.
    plat::PushWindowEvent(Handle(), plat::WindowEvent::FocusLost);
    Pump();
    EXPECT_EQ(Manager().GetCapture(), nullptr);
    for (cQNWin* w : m_windows) {
        EXPECT_EQ(Received(w, {kQNEventActivateApp}),
                  (std::vector<sEvent>{{w, kQNEventActivateApp, 0, 0, 0}}));
    }
    // A close request does nothing.
    m_log.clear();
    plat::PushCloseRequest(Handle());
    Pump();
    EXPECT_EQ(m_quits, 0);
    EXPECT_TRUE(m_log.empty());

    Root().SetClosing(true);
    // The focus is set first and the log cleared after it, so the empty log below can only mean
    // that the key, the press and the activation were all held back.
    Manager().SetFocus(m_leftChild);
    m_log.clear();
    Push(Down(kA));
    Button(1, true, 20, 20);
    plat::PushWindowEvent(Handle(), plat::WindowEvent::FocusGained);
    Pump();
    EXPECT_TRUE(m_log.empty());
}

// Typed text end to end: SDL text events through the layer's code page and the character
// events into a focused text edit.
TEST_F(EventStream, TypedTextReachesAFocusedTextEditInTheLocalesCodePage) {
    auto* edit = new cQNWinTextEdit(true);
    edit->AddRef();
    // The edit joins the list so that TearDown gives back the reference taken above.
    m_windows.push_back(edit);
    ASSERT_TRUE(m_left->AddChild(edit));
    edit->SetRect(10, 200, 200, 230);
    Manager().SetFocus(edit);
    // Clears the edit, types into it through the whole chain and returns the bytes it holds, which
    // are in the code page and not in UTF-8.
    auto typed = [&](const std::string& utf8) {
        edit->SetText("");
        Push(Text(utf8));
        Pump();
        return edit->GetTextRef().Text();
    };
    EXPECT_EQ(typed("Zo\xC3\xAB 7"), "\x5A\x6F\xEB\x20\x37");
    // The character has no place in code page 1252, so one question mark stands for its three
    // UTF-8 bytes.
    EXPECT_EQ(typed("\xE6\x97\xA5"), "?");

    // Language 15: code page 932 and a code-page font.
    voxtest::TempFolder folder;
    const std::string path = folder.Path() + "/font12j.fon";
    ASSERT_TRUE(voxtest::WriteFileBytes(path, voxtest::MakeTestFon(932).Bytes()));
    cIQNLocale* locale = m_framework->GetLocale();
    locale->AddAvailableLanguage(1);
    locale->AddAvailableLanguage(15);
    // The locale's language and the layer's code page are separate settings, and both must change:
    // the page converts the typed text, while the language lets the font be read and measured by
    // double-byte rules.
    ASSERT_TRUE(locale->SetLanguage(15));
    plat::SetCodePage(932);
    cQNString name(path);
    cIQNFont* font = m_framework->GetMemberFontManager()->GetFontByFile(&name);
    ASSERT_NE(font, nullptr);
    edit->SetFont(font);
    // Two characters of three UTF-8 bytes each become two double-byte ones, so the count of 4 in
    // the measurements below is in bytes.
    EXPECT_EQ(typed("\xE6\x97\xA5\xE6\x9C\xAC"), "\x93\xFA\x96\x7B");
    // Two wide glyphs: 12 pixels and 2 of spacing each.
    EXPECT_EQ(edit->MeasureChars(0, 4), 28);
    EXPECT_EQ(font->GetTextWidth(edit->GetTextRef().Text().data(), 4), 28);
    // The edit lives on until TearDown, so it must let go of the font before the font is released.
    edit->SetFont(nullptr);
    m_framework->GetMemberFontManager()->ReleaseFont(font);
    plat::SetCodePage(1252);
    locale->SetLanguage(1);
}

} // namespace

// Compositions pushed as the system's editing events, under the Japanese language with a
// code-page font of solid blocks (wide cells 12 + 2 wide, margins 2 and 1).
class Composition : public EventStream {
protected:
    void SetUp() override {
        EventStream::SetUp();
        plat::ImeResetForTesting();
        // Comes after the base SetUp, which chooses 1252.
        plat::SetCodePage(932);
        // The language first: its font service reads code-page fonts.
        cIQNLocale* locale = m_framework->GetLocale();
        locale->AddAvailableLanguage(kQNLanguageJapanese);
        ASSERT_TRUE(locale->SetLanguage(kQNLanguageJapanese));
        QNIMEResetForTesting();
        voxtest::sFonFile file = voxtest::MakeTestFon(932);
        // Every glyph pixel is ink, so a gap seen in the drawn line can only be spacing or margin.
        std::fill(file.glyphs.begin(), file.glyphs.end(), 0xFF);
        const std::string path = m_folder.Path() + "/blocks.fon";
        ASSERT_TRUE(voxtest::WriteFileBytes(path, file.Bytes()));
        cQNString name(path);
        m_font = m_framework->GetFontManager()->GetFontByFile(&name);
        ASSERT_NE(m_font, nullptr);
        m_window = new cQNWinIMEComposition();
        m_window->AddRef();
        m_window->SetRect(100, 300, 400, 320);
        ASSERT_TRUE(Root().AddChild(m_window));
        m_window->SetFont(m_font);
        // The left margin of 4 puts the first character at x 104, as the window starts at 100.
        m_window->SetMargins(4, 2);
        m_window->Hide();
        // Registered last, when the window is complete and hidden; from then on a composition may
        // show it.
        QNIMESetCompositionWindow(m_window);
    }
    void TearDown() override {
        // Unregistered before the window is released, so that no composition can reach it
        // afterwards. The null checks are needed because TearDown also runs when an ASSERT has
        // ended SetUp early.
        QNIMESetCompositionWindow(nullptr);
        QNIMEResetForTesting();
        if (m_window) {
            m_window->Release();
        }
        if (m_font) {
            m_font->Release();
        }
        plat::ImeResetForTesting();
        // The base deletes the framework, so the font and the window have to go first.
        EventStream::TearDown();
    }
    // Start and length mark the selected clause in characters, not in bytes.
    void Editing(const std::string& utf8, i32 start, i32 length) {
        plat::InputEvent event;
        event.kind = Kind::Editing;
        event.text = utf8;
        event.start = start;
        event.length = length;
        ASSERT_TRUE(plat::PushInputEvent(Handle(), event));
    }
    // Reads one pixel of the composition window's draw target, in the target's own coordinates;
    // the buffer is locked for the read alone.
    u16 Pixel(i32 x, i32 y) {
        cQNBuffer* target = m_window->GetDrawTarget();
        EXPECT_TRUE(target->Lock(0x80));
        const u16 value =
            static_cast<u16>(target->GetPixel(static_cast<u32>(x), static_cast<u32>(y)));
        target->Unlock(0x80);
        return value;
    }

    voxtest::TempFolder m_folder;
    cIQNFont* m_font = nullptr;
    cQNWinIMEComposition* m_window = nullptr;
};

TEST_F(Composition, TheTargetClauseIsBoxedAndTheResultComesAsCharacters) {
    Editing("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 1,
            2); // three characters, the last two selected
    Pump();
    EXPECT_TRUE(m_window->IsVisible());
    EXPECT_STREQ(m_window->GetText(), "\x93\xFA\x96\x7B\x8C\xEA");
    ASSERT_EQ(m_window->GetAttributeCount(), 6);
    // There is one attribute per code-page byte. A selection of characters 1 and 2 therefore marks
    // bytes 2 to 5.
    EXPECT_EQ(std::vector<u8>(m_window->GetAttributes(), m_window->GetAttributes() + 6),
              (std::vector<u8>{0, 0, 1, 1, 1, 1}));
    ASSERT_TRUE(m_window->Draw());
    // The line starts at x 104, the characters 14 apart; the top margin row has no ink.
    const sQNRect& draw = m_window->GetDrawRectRef();
    const i32 x = draw.left + 4;
    const i32 y = draw.top + 2;
    const u16 line = static_cast<u16>(Root().MakeColor(248, 237, 137));
    // The two selected characters take 28 pixels from offset 14 to 41. The pixels just outside, 13
    // and 42, keep the line's colour.
    EXPECT_EQ(Pixel(x + 13, y), line);
    EXPECT_EQ(Pixel(x + 14, y), 0xFFFF);
    EXPECT_EQ(Pixel(x + 41, y), 0xFFFF);
    EXPECT_EQ(Pixel(x + 42, y), line);

    // The finished text: the window closes, six characters reach the focus in order.
    m_leftChild->SetFocus();
    m_log.clear();
    Push(Text("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"));
    Pump();
    EXPECT_FALSE(m_window->IsVisible());
    std::vector<sEvent> chars;
    // Read as unsigned bytes: 0x93 in a signed char would become a negative number and not match
    // the event.
    for (u8 byte : std::string("\x93\xFA\x96\x7B\x8C\xEA")) {
        chars.push_back({m_leftChild, kQNEventChar, byte, 0, 0});
    }
    std::vector<sEvent> got = Received(m_leftChild, {kQNEventChar});
    // Only the characters and their order are compared, so the other two words are blanked.
    for (sEvent& e : got) {
        e.b = 0;
        e.c = 0;
    }
    EXPECT_EQ(got, chars);
}

TEST_F(Composition, ALongCompositionIsCutOnACharacter) {
    std::string many;
    for (int i = 0; i < 600; ++i) {
        many += "\xE6\x97\xA5"; // two code-page bytes each
    }
    // The whole text is 1 + 600 * 2 = 1201 bytes. After 511 wide characters 1023 bytes are used,
    // and the next would end at 1025, past 1024, so the cut falls before it.
    many = "a" + many; // one narrow byte first, so that 1024 falls inside a character
    Editing(many, 0, 0);
    Pump();
    EXPECT_EQ(std::strlen(m_window->GetText()), 1023u);
    EXPECT_EQ(m_window->GetAttributeCount(), 1023);
    // An empty composition ends it.
    Editing("", 0, 0);
    Pump();
    EXPECT_FALSE(m_window->IsVisible());
}
