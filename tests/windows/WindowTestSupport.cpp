#include "WindowTestSupport.h"

#include "framework/graphics/QNBuffer.h"
#include "platform/PlatKeyboard.h"
#include "platform/PlatQueue.h"

namespace voxtest {

std::ostream& operator<<(std::ostream& out, const sEvent& event) {
    return out << "{" << event.window << ", " << event.type << ", " << event.a << ", " << event.b
               << ", " << event.c << "}";
}

QNWord W(const cQNWin* window) {
    return reinterpret_cast<QNWord>(window);
}

QNWord N(i32 value) {
    return static_cast<QNWord>(static_cast<u32>(value));
}

cProbeWin::cProbeWin(std::vector<sEvent>* events, u16 colour) : log(events), fill(colour) {}

bool cProbeWin::DoMessage(const sQNMessage* event) {
    if (log) {
        log->push_back({this, event->id, event->a, event->b, event->c});
    }
    if (before) {
        before(this, event);
    }
    return cQNWin::DoMessage(event);
}

bool cProbeWin::Init() {
    cQNWin::Init();
    return initAnswer;
}

bool cProbeWin::Draw() {
    ++draws;
    cQNBuffer* target = GetDrawTarget();
    if (target && target->Lock(1)) {
        target->FillRect(fill, &GetDrawRectRef(), nullptr);
        target->Unlock(1);
    }
    return true;
}

bool cProbeWin::OnKeyDown(u32, u32) {
    return acceptKeys;
}

bool cProbeWin::OnLButtonDown(i32 atX, i32 atY, u32 bits) {
    x = atX;
    y = atY;
    buttons = bits;
    return true;
}

bool cProbeWin::OnMouseMove(i32 atX, i32 atY, u32 bits) {
    x = atX;
    y = atY;
    buttons = bits;
    return true;
}

bool cProbeWin::OnMouseWheel(i32 atX, i32 atY, u32 bits, i32 turned) {
    x = atX;
    y = atY;
    buttons = bits;
    amount = turned;
    return true;
}

bool cProbeWin::OnChar(u8) {
    return true;
}

void WindowsTest::SetUp() {
    DisplayFixture::SetUp();
    plat::ResetInputStateForTesting();
    Restart("");
}

void WindowsTest::Restart(const std::string& options) {
    for (cQNWin* window : m_kept) {
        window->Release();
    }
    m_kept.clear();
    Stop();
    cQNDisplayW95::ResetSettingsForTesting();
    ASSERT_TRUE(Start({options, {640, 480, 16}, true}));
    // The object factory, as the run starts it: cursors make their bitmap loader by class.
    ASSERT_TRUE(m_framework->GetCOM()->Initialize());
    Manager().Startup();
    Root().Show();
    plat::ClearMessageQueue();
    m_log.clear();
}

void WindowsTest::TearDown() {
    for (cQNWin* window : m_kept) {
        window->Release();
    }
    m_kept.clear();
    DisplayFixture::TearDown();
    plat::ResetInputStateForTesting();
}

cQNWin* WindowsTest::Keep(cQNWin* window) {
    window->AddRef();
    m_kept.push_back(window);
    return window;
}

cProbeWin* WindowsTest::Make(cQNWin* parent, const sQNRect& rect, u16 colour) {
    auto* window = new cProbeWin(&m_log, colour);
    Keep(window);
    window->SetRect(rect);
    if (parent) {
        EXPECT_TRUE(parent->AddChild(window));
    }
    return window;
}

bool WindowsTest::Mouse(u32 type, i32 x, i32 y, u32 buttons) {
    sQNMessage event{type, N(x), N(y), buttons};
    return Manager().RouteMouseEvent(&event);
}

bool WindowsTest::KeyEvent(u32 type, u32 key, u32 modifiers) {
    sQNMessage event{type, key, modifiers, 0};
    return Manager().RouteKeyEvent(&event);
}

} // namespace voxtest
