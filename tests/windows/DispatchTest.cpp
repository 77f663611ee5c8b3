/*
 * Sends messages to probe windows, directly and through the manager, and checks where each one
 * ends: in the window's own handlers, in an attached event handler, in the platform queue or
 * nowhere. A stack-allocated handler counts its references and records the event ids it is
 * offered, which shows both ownership and routing. The queue tests take each posted message out
 * again at once, so a queue length of zero at the end proves that nothing extra was posted.
 */
#include "WindowTestSupport.h"

#include "platform/PlatQueue.h"

namespace {

using voxtest::cProbeWin;
using voxtest::W;
using voxtest::WindowsTest;

using WindowEvents = WindowsTest;

// Lives on the test's stack, so Release only counts down and deletes nothing; the count shows what
// the window holds.
class cCountingHandler : public cIQNWinEventHandler {
public:
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return ++references; }
    u32 Release() override { return --references; }
    bool HandleEvent(const sQNMessage* event) override {
        types.push_back(event->id);
        return answer;
    }
    u32 references = 0;
    bool answer = true;
    std::vector<u32> types;
};

TEST_F(WindowEvents, KeysTheWindowRejectsGoToItsEventHandler) {
    cProbeWin* w = Make(&Root(), {0, 0, 10, 10});
    cCountingHandler handler;
    w->SetEventHandler(&handler);
    EXPECT_EQ(handler.references, 1u);
    w->acceptKeys = true;
    EXPECT_TRUE(w->SendMessage(w, kQNEventKeyDown, 0x41, 0, 0));
    EXPECT_TRUE(handler.types.empty());
    // From here the window turns keys down, so the result is whatever the handler answers.
    w->acceptKeys = false;
    EXPECT_TRUE(w->SendMessage(w, kQNEventKeyDown, 0x41, 0, 0));
    handler.answer = false;
    EXPECT_FALSE(w->SendMessage(w, kQNEventKeyUp, 0x41, 0, 0)) << "the handler's answer stands";
    // The handler now answers false, so this true comes from the window itself: acceptKeys does
    // not cover characters.
    EXPECT_TRUE(w->SendMessage(w, kQNEventChar, 'a', 0, 0));
    EXPECT_EQ(handler.types, (std::vector<u32>{kQNEventKeyDown, kQNEventKeyUp}));
    // Detaching gives the reference back before the handler goes out of scope.
    w->SetEventHandler(nullptr);
    EXPECT_EQ(handler.references, 0u);
    EXPECT_FALSE(w->SendMessage(w, kQNEventKeyDown, 0x41, 0, 0)) << "no handler: false stands";
}

TEST_F(WindowEvents, TheWordsUnpackByType) {
    cProbeWin* w = Make(&Root(), {0, 0, 10, 10});
    // Mouse points are the low 16 bits, signed; the buttons are c.
    sQNMessage move{kQNEventMouseMove, 0xFFFFFFFF, 0x1FFFE, kQNButtonLeft};
    // The low half of 0xFFFFFFFF is 0xFFFF, read as -1; 0x1FFFE loses its top bit and leaves
    // 0xFFFE, which is -2.
    EXPECT_TRUE(w->DoMessage(&move));
    EXPECT_EQ(w->x, -1);
    EXPECT_EQ(w->y, -2);
    EXPECT_EQ(w->buttons, kQNButtonLeft);
    // The wheel passes a and b whole and splits c into buttons and a signed amount.
    sQNMessage wheel{kQNEventMouseWheel, 0xFFFFFFFF, 70000,
                     (kQNButtonRight | kQNModShift) << 16 | static_cast<u16>(-300)};
    // 70000 does not fit in 16 bits and would arrive as 4464 if it were cut like a mouse point.
    EXPECT_TRUE(w->DoMessage(&wheel));
    EXPECT_EQ(w->x, -1);
    EXPECT_EQ(w->y, 70000);
    EXPECT_EQ(w->buttons, kQNButtonRight | kQNModShift);
    EXPECT_EQ(w->amount, -300);
    for (u32 type : {0u, 2u, 13u, 19u, 20u, 23u, 24u, 0x4348B111u}) {
        const sQNMessage other{type, 0, 0, 0};
        EXPECT_FALSE(w->DoMessage(&other)) << type;
    }
}

TEST_F(WindowEvents, PrivateWindowMessagesFollowTheMapAndOthersPostNothing) {
    struct Case {
        u32 type;
        u32 message;
    } cases[] = {{1, 0x600},  {2, 0x601},  {3, 0x500},  {5, 0x100},        {6, 0x101},  {7, 0x201},
                 {8, 0x204},  {9, 0x202},  {10, 0x205}, {11, 0x200},       {12, 0x20A}, {19, 0x900},
                 {21, 0x800}, {22, 0x801}, {23, 0x802}, {0x4348B111, 0x1C}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Manager().PostWindowMessage(c.type, 7, 9));
        plat::Message m;
        ASSERT_TRUE(plat::PeekMessage(&m, nullptr, 0, 0, true));
        EXPECT_EQ(m.window, QNGetMainWindowHandle());
        EXPECT_EQ(m.message, c.message) << c.type;
        EXPECT_EQ(m.wParam, 7u);
        EXPECT_EQ(m.lParam, 9u);
    }
    for (u32 type : {4u, 14u, 20u, 0u}) {
        EXPECT_FALSE(Manager().PostWindowMessage(type, 1, 2)) << type;
    }
    // Zero here also shows that each mapped type posted exactly one message.
    EXPECT_EQ(plat::GetQueuedMessageCount(), 0u);
    // A mouse message carries the point as the system does.
    ASSERT_TRUE(Manager().PostMouseMessage(kQNEventMouseMove, -2, 5, 3));
    plat::Message m;
    ASSERT_TRUE(plat::PeekMessage(&m, nullptr, 0, 0, true));
    EXPECT_EQ(m.wParam, 3u);
    // The point is packed with y 5 in the high half and x -2, as 0xFFFE, in the low half.
    EXPECT_EQ(m.lParam, 0x5FFFEu);
}

TEST_F(WindowEvents, ADestroyedWindowIsSentAndPostedNothing) {
    cProbeWin* sender = Make(&Root(), {0, 0, 10, 10});
    // Built by hand so that the test can give up the last reference itself.
    auto* gone = new cProbeWin(&m_log);
    gone->AddRef();
    ASSERT_TRUE(Root().AddChild(gone));
    Root().DestroyChild(gone);
    gone->Release(); // deleted: the pointer is stale from here on
    m_log.clear();
    // The address may only be compared with known windows, since reading through it would touch
    // freed memory.
    EXPECT_FALSE(sender->SendMessage(gone, kQNEventChar, 'x', 0, 0));
    EXPECT_FALSE(sender->PostMessage(gone, kQNEventChar, 'x', 0, 0));
    EXPECT_FALSE(Manager().SendEvent(gone, kQNEventChar, 'x', 0, 0));
    EXPECT_EQ(Manager().GetQueuedEventCount(), 0u);
    EXPECT_TRUE(m_log.empty());
    // The destroy event destroys the window it names.
    cProbeWin* child = Make(sender, {0, 0, 5, 5});
    // The first word names the victim; the window that receives the event stays.
    EXPECT_TRUE(sender->SendMessage(sender, kQNEventDestroy, W(child), 0, 0));
    EXPECT_FALSE(sender->IsChild(child));
    EXPECT_FALSE(child->IsInitialized());
}

} // namespace
