// SDL events pushed at the real layer (headless), pumped through PeekMessage,
// TranslateMessage and the main window's procedure into a small window tree.
#include "WindowTestSupport.h"

#include "framework/core/QNLocale.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/graphics/QNFontManager.h"
#include "framework/host/QNRunFramework.h"
#include "framework/windows/QNWinTextEdit.h"
#include "platform/PlatDisplay.h"
#include "platform/PlatKeyboard.h"
#include "platform/PlatQueue.h"
#include "platform/PlatText.h"
#include "tests/support/FontFiles.h"
#include "tests/support/TempFolder.h"

namespace {

using voxtest::cProbeWin;
using voxtest::N;
using voxtest::sEvent;
using voxtest::W;

using Kind = plat::InputEvent::Kind;

// Key places and the layout's keys.
struct sKey {
    u32 scancode;
    u32 keycode;
};
constexpr sKey kA{4, 'a'};
constexpr sKey kC{6, 'c'};
constexpr sKey kEnter{40, 13};
constexpr sKey kF4{61, 0x4000003D};
constexpr sKey kShift{225, 0x400000E1};
constexpr sKey kCtrl{224, 0x400000E0};
constexpr sKey kAlt{226, 0x400000E2};

// One thing the user does.
struct sPush {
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
sPush Text(const std::string& utf8) {
    return {Kind::Text, {}, false, utf8};
}

class EventStream : public ::testing::Test {
protected:
    void SetUp() override {
        cQNDisplayW95::ResetSettingsForTesting();
        QNBufferSystemResetForTesting();
        plat::ClearMessageQueue();
        plat::ResetInputStateForTesting();
        plat::SetCodePage(1252);
        m_framework = static_cast<cQNFrameworkW95*>(QNNewFramework());
        QNSetFramework(m_framework);
        cQNCommandLine line("\"C:\\Games\\Voxwright\\Voxwright\"");
        m_framework->SetCommandLine(&line);
        const sQNDisplayMode mode{640, 480, 32};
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
        Pump();
        m_log.clear();
    }
    void TearDown() override {
        for (cQNWin* window : m_windows) {
            window->Release();
        }
        Root().SetClosing(true);
        Display().Shutdown();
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

    cProbeWin* Panel(const sQNRect& rect, cQNWin* parent = nullptr) {
        auto* w = new cProbeWin(&m_log);
        w->AddRef();
        m_windows.push_back(w);
        w->SetRect(rect);
        EXPECT_TRUE((parent ? parent : &Root())->AddChild(w));
        return w;
    }

    void Push(const sPush& push) {
        plat::InputEvent event;
        event.kind = push.kind;
        event.scancode = push.key.scancode;
        event.keycode = push.key.keycode;
        event.repeat = push.repeat;
        event.text = push.text;
        ASSERT_TRUE(plat::PushInputEvent(Handle(), event));
    }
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
            if (message.message == plat::kMsgQuit) {
                m_quits++;
                continue;
            }
            plat::TranslateMessage(&message);
            plat::DispatchMessage(&message);
        }
        Manager().ProcessEvents();
    }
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

TEST_F(EventStream, KeysAndTextReachTheFocusWindowAsEvents) {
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
    Button(1, true, 50, 60);
    Pump();
    std::vector<sEvent> presses = Received(m_leftChild, {kQNEventLButtonDown});
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0], (sEvent{m_leftChild, 7, 40, 50, kQNButtonLeft | kQNModShift}));
    EXPECT_EQ(Manager().GetFocus(), m_leftChild);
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
    plat::PushWindowEvent(Handle(), plat::WindowEvent::Motion, 500, 300);
    Button(1, false, 500, 300);
    Pump();
    EXPECT_EQ(Received(m_leftChild, {7, 9, 11}),
              (std::vector<sEvent>{{m_leftChild, 7, 10, 10, kQNButtonLeft},
                                   {m_leftChild, 11, 490, 290, kQNButtonLeft},
                                   {m_leftChild, 9, 490, 290, 0}}));
    EXPECT_TRUE(Received(m_rightChild, {7, 9, 11}).empty());

    // Under the capture, presses outside the client area are pulled onto its edge.
    ASSERT_TRUE(m_leftChild->SetCapture());
    m_leftChild->before = nullptr;
    m_log.clear();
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
    plat::PushWindowEvent(Handle(), plat::WindowEvent::Motion, 340, 20);
    plat::PushWindowEvent(Handle(), plat::WindowEvent::Wheel, 0, 1);
    plat::PushWindowEvent(Handle(), plat::WindowEvent::Wheel, 0, -1);
    Pump();
    const std::vector<sEvent> wheel = Received(m_rightChild, {kQNEventMouseWheel});
    ASSERT_EQ(wheel.size(), 2u);
    EXPECT_EQ(wheel[0].c, 300u);
    EXPECT_EQ(static_cast<i16>(wheel[1].c & 0xFFFF), -300);
}

TEST_F(EventStream, LeavingDropsTheCaptureAndTellsEveryWindowWhileClosingStopsAll) {
    ASSERT_TRUE(m_rightChild->SetCapture());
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
    m_windows.push_back(edit);
    ASSERT_TRUE(m_left->AddChild(edit));
    edit->SetRect(10, 200, 200, 230);
    Manager().SetFocus(edit);
    auto typed = [&](const std::string& utf8) {
        edit->SetText("");
        Push(Text(utf8));
        Pump();
        return edit->GetTextRef().Text();
    };
    EXPECT_EQ(typed("Zo\xC3\xAB 7"), "\x5A\x6F\xEB\x20\x37");
    EXPECT_EQ(typed("\xE6\x97\xA5"), "?");

    // Language 15: code page 932 and a code-page font.
    voxtest::TempFolder folder;
    const std::string path = folder.Path() + "/font12j.fon";
    ASSERT_TRUE(voxtest::WriteFileBytes(path, voxtest::MakeTestFon(932).Bytes()));
    cIQNLocale* locale = m_framework->GetLocale();
    locale->AddAvailableLanguage(1);
    locale->AddAvailableLanguage(15);
    ASSERT_TRUE(locale->SetLanguage(15));
    plat::SetCodePage(932);
    cQNString name(path);
    cIQNFont* font = m_framework->GetMemberFontManager()->GetFontByFile(&name);
    ASSERT_NE(font, nullptr);
    edit->SetFont(font);
    EXPECT_EQ(typed("\xE6\x97\xA5\xE6\x9C\xAC"), "\x93\xFA\x96\x7B");
    // Two wide glyphs: 12 pixels and 2 of spacing each.
    EXPECT_EQ(edit->MeasureChars(0, 4), 28);
    EXPECT_EQ(font->GetTextWidth(edit->GetTextRef().Text().data(), 4), 28);
    edit->SetFont(nullptr);
    m_framework->GetMemberFontManager()->ReleaseFont(font);
    plat::SetCodePage(1252);
    locale->SetLanguage(1);
}

} // namespace
