/*
 * Checks how the root window turns system messages into framework events, how posted messages
 * reach the focused window or the notify target, and how the root shares the display's buffer and
 * ends with it. The MainWindow tests work on a root the fixture has already started; the
 * MainWindowStart tests call Start themselves, to end things in a chosen order or to make the
 * window fail. The state in m_script plays the system: tests set failures in it and read back what
 * the root asked for. Posted messages need DispatchAll, and the activation event is checked after
 * a further ProcessEvents.
 */
#include "WindowTestSupport.h"

#include "framework/host/QNRunFramework.h"
#include "platform/PlatKeyboard.h"
#include "platform/PlatQueue.h"

namespace {

using voxtest::cProbeWin;
using voxtest::DisplayFixture;
using voxtest::N;
using voxtest::sEvent;
using voxtest::W;
using voxtest::WindowsTest;

using MainWindow = WindowsTest;
using MainWindowStart = DisplayFixture;

// Packs x into the low 16 bits and y into the next 16, as mouse messages carry them. The masks
// matter for negative values: -3 becomes 0xFFFD, and without the mask its sign bits would
// overwrite y.
plat::Word Point(i32 x, i32 y) {
    return static_cast<plat::Word>((static_cast<u32>(x) & 0xFFFF) | (static_cast<u32>(y) & 0xFFFF)
                                                                        << 16);
}

// Holds a key as the user would: translated, then taken from the queue.
void HoldKey(u32 scancode, bool down) {
    plat::TranslateKeyInput(scancode, 0, down, false);
    plat::Message m;
    while (plat::PeekMessage(&m, nullptr, 0, 0, true)) {
    }
}

TEST_F(MainWindow, SystemMessagesTranslateIntoEvents) {
    // The size is needed for the clamping case: a press at (w, h) must come out as (w - 1, h - 1),
    // just as x = -3 comes out as 0.
    const i32 w = Root().GetWidth();
    const i32 h = Root().GetHeight();
    // The wheel's turn sits in the high half of the first parameter, signed: 0xFF88 is -120. One
    // notch up yields 300 and one down yields -300, which is 0xFED4 in the event's low 16 bits,
    // below any button bits.
    const plat::Word wheelUp = plat::Word(120) << 16;
    const plat::Word wheelDown = plat::Word(0xFF88) << 16;
    struct Case {
        u32 message;
        plat::Word wParam;
        plat::Word lParam;
        sQNMessage event;
    } cases[] = {
        {plat::kMsgMouseMove,
         plat::kMkLButton | plat::kMkShift,
         Point(5, 6),
         {kQNEventMouseMove, 5, 6, kQNButtonLeft | kQNModShift}},
        {plat::kMsgLButtonDown, plat::kMkLButton, Point(-3, 7), {kQNEventLButtonDown, 0, 7, 0x10}},
        {plat::kMsgRButtonDown,
         plat::kMkRButton | plat::kMkControl,
         Point(w, h),
         {kQNEventRButtonDown, N(w - 1), N(h - 1), kQNButtonRight | kQNModControl}},
        {plat::kMsgLButtonUp, 0, Point(1, 2), {kQNEventLButtonUp, 1, 2, 0}},
        {plat::kMsgRButtonUp, 0, Point(1, 2), {kQNEventRButtonUp, 1, 2, 0}},
        {plat::kMsgMouseWheel, wheelUp, Point(3, 4), {kQNEventMouseWheel, 3, 4, 300}},
        {plat::kMsgMouseWheel,
         wheelDown | plat::kMkRButton,
         Point(3, 4),
         {kQNEventMouseWheel, 3, 4, kQNButtonRight << 16 | 0xFED4}},
        // 1200 and more make 100 before the lines; so do -1200 and less, which would
        // otherwise overflow the signed 16 bits.
        {plat::kMsgMouseWheel,
         plat::Word(1200) << 16,
         Point(0, 0),
         {kQNEventMouseWheel, 0, 0, 300}},
        {plat::kMsgMouseWheel,
         plat::Word(0xFB50) << 16,
         Point(0, 0),
         {kQNEventMouseWheel, 0, 0, 0xFED4}},
        {plat::kMsgMouseWheel,
         plat::Word(0x8000) << 16,
         Point(0, 0),
         {kQNEventMouseWheel, 0, 0, 0xFED4}},
        {plat::kMsgKeyDown, 'A', 1, {kQNEventKeyDown, 'A', 0, 0}},
        {plat::kMsgKeyDown, 'A', 1 | plat::kKeyWasDown, {kQNEventKeyDown, 'A', kQNModRepeat, 0}},
        {plat::kMsgSysKeyUp,
         0x73,
         1 | plat::kKeyWasDown | plat::kKeyReleased,
         {kQNEventKeyUp, 0x73, kQNModRepeat, 0}},
        {plat::kMsgChar, 0xE9, 1, {kQNEventChar, 0xE9, 0, 0}},
        {plat::kMsgActivateApp, 1, 0, {kQNEventActivateApp, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Filled with values no case expects, so a field the translation forgets to write shows
        // up.
        sQNMessage event{99, 9, 9, 9};
        EXPECT_TRUE(Root().TranslateToEvent(&event, c.message, c.wParam, c.lParam));
        EXPECT_EQ(event.id, c.event.id);
        EXPECT_EQ(event.a, c.event.a);
        EXPECT_EQ(event.b, c.event.b);
        EXPECT_EQ(event.c, c.event.c);
    }
    sQNMessage event{99, 9, 9, 9};
    // A message with no matching event returns false and also sets the id to 0.
    EXPECT_FALSE(Root().TranslateToEvent(&event, plat::kMsgPaint, 0, 0));
    EXPECT_EQ(event.id, 0u);

    // Modifier bits come from the key state as the message is translated.
    HoldKey(225, true); // Shift
    HoldKey(226, true); // Alt
    ASSERT_TRUE(Root().TranslateToEvent(&event, plat::kMsgSysKeyDown, 'A', 1));
    EXPECT_EQ(event.b, kQNModShift | kQNModAlt);
    // Lets the keys go, so that the held state does not colour later translations.
    HoldKey(226, false);
    HoldKey(225, false);
}

TEST_F(MainWindow, TheProcedureRoutesInputAndAltF4ClosesNothing) {
    cProbeWin* w = Make(&Root(), {0, 0, 100, 100});
    Manager().SetFocus(w);
    m_log.clear();
    plat::WindowHandle h = QNGetMainWindowHandle();
    HoldKey(226, true);
    // Posted in this order because the log is read from both ends: the key must be its first entry
    // and the mouse press its last.
    plat::PostMessage(h, plat::kMsgSysKeyDown, 0x73, 1 | plat::kKeyAltHeld);
    plat::PostMessage(h, plat::kMsgClose, 0, 0);
    // This message carries the turn as a plain 120, not in the high half, and must still end as
    // the same 300.
    plat::PostMessage(h, Root().GetWheelMessage(), 120, Point(10, 10));
    plat::PostMessage(h, plat::kMsgLButtonDown, plat::kMkLButton, Point(20, 30));
    DispatchAll();
    HoldKey(226, false);
    EXPECT_EQ(m_log.front(), (sEvent{w, kQNEventKeyDown, 0x73, kQNModAlt}));
    EXPECT_TRUE(m_script->windowExists);
    EXPECT_EQ(plat::GetQueuedMessageCount(), 0u) << "no quit";
    EXPECT_EQ(w->amount, 300) << "the old wheel message is the wheel";
    // The press at 20 is dispatched after the wheel, yet the stored position is still 10, so a
    // press does not update it.
    EXPECT_EQ(Root().GetMouseX(), 10) << "the wheel's point is the last mouse position";
    EXPECT_EQ(m_log.back(), (sEvent{w, kQNEventLButtonDown, 20, 30, kQNButtonLeft}));
    EXPECT_EQ(m_script->captures, 1) << "a press takes the system capture";

    // A click on the empty root ends with the root's notify target.
    Root().SetNotifyTarget(w);
    m_log.clear();
    plat::PostMessage(h, plat::kMsgLButtonDown, plat::kMkLButton, Point(300, 300));
    DispatchAll();
    EXPECT_EQ(m_log.back(), (sEvent{w, kQNEventLButtonDown, 300, 300, kQNButtonLeft}));
    Root().SetNotifyTarget(nullptr);

    // Leaving the application drops the capture and tells every window.
    w->SetCapture();
    m_log.clear();
    plat::PostMessage(h, plat::kMsgActivate, 0, 0);
    plat::PostMessage(h, plat::kMsgActivateApp, 0, 0);
    DispatchAll();
    EXPECT_EQ(Manager().GetCapture(), nullptr);
    // The capture is already gone after dispatching; the event to the windows is looked for only
    // once the manager has processed its events.
    Manager().ProcessEvents();
    EXPECT_EQ(m_log.back(), (sEvent{w, kQNEventActivateApp, 0, 0, 0}));

    // Closing: every message gets the default handling, no event reaches a window.
    Root().SetClosing(true);
    m_log.clear();
    plat::PostMessage(h, plat::kMsgLButtonDown, plat::kMkLButton, Point(20, 30));
    plat::PostMessage(h, plat::kMsgKeyDown, 'A', 1);
    plat::PostMessage(h, plat::kMsgActivateApp, 1, 0);
    DispatchAll();
    Manager().ProcessEvents();
    EXPECT_TRUE(m_log.empty());
}

TEST_F(MainWindow, ItIsTheRootShownRaisedAndCentredInItsStyle) {
    EXPECT_EQ(Display().GetMainWindow(), static_cast<cIQNWin*>(&Root()));
    EXPECT_EQ(Manager().GetRoot(), &Root());
    EXPECT_EQ(Root().GetID(), kQNMainWindowId);
    EXPECT_TRUE(Root().TestFlags(QNWIN_MAINWINDOW));
    EXPECT_EQ(Root().GetStyleFlags(), 0x1Bu);
    void* part = nullptr;
    // The result is a bare pointer, so it is compared with the root cast to that very interface;
    // with several bases the address may differ from the root's own.
    EXPECT_TRUE(Root().QueryInterface(kIID_IQNMainWindow, &part));
    EXPECT_EQ(part, static_cast<cIQNMainWindow*>(&Root()));
    EXPECT_TRUE(m_script->windowVisible);
    EXPECT_TRUE(plat::IsWindowVisible(QNGetMainWindowHandle()));
    EXPECT_TRUE(m_script->textInput);
    // On the scripted work area of 1920 x 1040.
    EXPECT_EQ(m_script->windowX, 640);
    EXPECT_EQ(m_script->windowY, 280);
    Root().Hide();
    EXPECT_FALSE(m_script->windowVisible);
    cQNString caption("Caf\xE9");
    Root().SetCaption(&caption);
    // The system's title is UTF-8, so the single byte 0xE9 becomes two, while the window's own
    // caption keeps the original byte. Setting it works while the window is hidden.
    EXPECT_EQ(m_script->title, "Caf\xC3\xA9");
    EXPECT_EQ(Root().GetCaption().Text(), "Caf\xE9");
    Root().Show();

    // Painting can be suspended; the root draws straight into the display buffer.
    cProbeWin* w = Make(&Root(), {0, 0, 10, 10}, 0x0F0F);
    Manager().SuspendPainting();
    Manager().Update();
    // The Update during suspension must not lose the area: the next one after resuming still
    // paints it.
    EXPECT_NE(BufferPixel(5, 5), 0x0F0F);
    Manager().ResumePainting();
    Manager().Update();
    EXPECT_EQ(BufferPixel(5, 5), 0x0F0F);
    EXPECT_EQ(w->GetDrawTarget(), static_cast<cQNBuffer*>(&Buffer()));
}

TEST_F(MainWindow, TheRootForgetsTheDisplayBufferWithoutShuttingItDown) {
    Make(&Root(), {0, 0, 10, 10});
    ASSERT_EQ(Root().GetOwnBuffer(), static_cast<cQNBuffer*>(&Buffer()));
    Root().SetOwnBuffer(false);
    EXPECT_EQ(Root().GetOwnBuffer(), nullptr);
    EXPECT_TRUE(Buffer().HasSurfaces()) << "the display's buffer is the display's";
    Root().SetDisplayBuffer(&Buffer());
    EXPECT_EQ(Root().GetOwnBuffer(), static_cast<cQNBuffer*>(&Buffer()));
    // The same check by the other way of losing the buffer, clearing the flag while the root is
    // hidden. The buffer must keep its surfaces and stay initialized.
    Root().SetFlags(QNWIN_OWNBUFFER, true);
    Root().Hide();
    Root().SetFlags(QNWIN_OWNBUFFER, false);
    EXPECT_TRUE(Buffer().HasSurfaces());
    EXPECT_TRUE(Buffer().IsInitialized());
    // Restores the root as the fixture made it before the test ends.
    Root().SetDisplayBuffer(&Buffer());
    Root().Show();
}

// Both orders of ending: the display shut down first, or the framework deleted with the
// display still running. ASan watches both for the root touching the display's buffer.
TEST_F(MainWindowStart, EndingInEitherOrderLeavesNothingBehind) {
    for (bool shutDownFirst : {true, false}) {
        SCOPED_TRACE(shutDownFirst);
        ASSERT_TRUE(Start({"", {640, 480, 16}, true}));
        cQNWinManager::GetInstance()->Startup();
        cQNWinMainW95* root = m_framework->GetMainWindowObject();
        root->Show();
        auto* panel = new voxtest::cProbeWin();
        panel->SetRect(0, 0, 50, 50);
        // Gives a child its own buffer, so that both orders of ending have one besides the
        // display's to deal with.
        panel->SetFlags(QNWIN_OWNBUFFER, true);
        ASSERT_TRUE(root->AddChild(panel));
        cQNWinManager::GetInstance()->Update();
        if (shutDownFirst) {
            // Closing is set before the shutdown, so that messages from it get the default
            // handling and reach no window.
            root->SetClosing(true);
            Display().Shutdown();
            EXPECT_EQ(root->GetOwnBuffer(), nullptr);
        }
        // The test ends the framework itself, so the fixture is told it is stopped. Both the
        // global and the member pointer are cleared, as they would otherwise point to the deleted
        // framework.
        m_stopped = true;
        QNDeleteFramework(m_framework);
        QNSetFramework(nullptr);
        m_framework = nullptr;
        // The manager outlives the framework and is used again in the next round, so it must not
        // keep the old root or cursor manager.
        EXPECT_EQ(cQNWinManager::GetInstance()->GetRoot(), nullptr);
        EXPECT_EQ(cQNWinManager::GetInstance()->GetCursorManager(), nullptr);
        cQNDisplayW95::ResetSettingsForTesting();
    }
}

TEST_F(MainWindowStart, AWindowThatCannotBeMadeLeavesTheDisplayWithout) {
    for (int failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(failing);
        // Rounds 1 and 2 get past the registration, and earlier tests may have done so too.
        // Forgetting the class makes each round register it anew, without which round 0 might
        // never reach its failure.
        plat::ResetWindowClassesForTesting();
        // One step fails per round: 0 the class, 1 the rectangle, 2 the window. Assigning all
        // three flags each time also switches the previous failure off.
        m_script->failClassRegistration = failing == 0;
        m_script->failRectAdjustment = failing == 1;
        m_script->failWindow = failing == 2;
        EXPECT_FALSE(Start({}));
        // Start failed, but the framework and its root object still exist; only the system window
        // is absent.
        cQNWinMainW95* root = m_framework->GetMainWindowObject();
        EXPECT_FALSE(root->IsInitialized());
        EXPECT_EQ(QNGetMainWindowHandle(), nullptr);
        EXPECT_FALSE(m_script->windowExists);
        EXPECT_EQ(plat::GetQueuedMessageCount(), 0u) << "no quit from a destroy";
        Stop();
        cQNDisplayW95::ResetSettingsForTesting();
    }
}

} // namespace
