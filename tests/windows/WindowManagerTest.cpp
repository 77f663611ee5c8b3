/*
 * Drives the window manager and compares what it does with the events that probe windows log.
 * Mouse and KeyEvent route an event at once, while PostEvent queues it until ProcessEvents runs. A
 * probe window logs a message before it acts on it, so the log shows the order of delivery, and
 * many tests clear it after their setup to compare it whole. Further checks read state: the
 * platform message queue, for messages the manager posts or keeps, and the table of window
 * classes.
 */
#include "WindowTestSupport.h"

#include "platform/PlatKeyboard.h"
#include "platform/PlatQueue.h"

namespace {

using voxtest::cProbeWin;
using voxtest::N;
using voxtest::sEvent;
using voxtest::W;
using voxtest::WindowsTest;

using WindowManager = WindowsTest;

// The events of one kind of the log, in order.
std::vector<sEvent> OfTypes(const std::vector<sEvent>& log, std::vector<u32> types) {
    std::vector<sEvent> out;
    for (const sEvent& e : log) {
        if (std::find(types.begin(), types.end(), e.type) != types.end()) {
            // b and c are left out of the copy, so events compare by window, type and first word
            // without regard to mouse coordinates.
            out.push_back({e.window, e.type, e.a});
        }
    }
    return out;
}

TEST_F(WindowManager, FocusChangesTellBothWindowsAlsoWhenNothingChanges) {
    cProbeWin* a = Make(&Root(), {0, 0, 10, 10});
    cProbeWin* b = Make(&Root(), {0, 0, 10, 10});
    Manager().SetFocus(a);
    m_log.clear();
    EXPECT_EQ(Manager().SetFocus(b), b);
    // The loser is told first and gets the new window as its word; then the winner gets the old
    // one. Setting the same window again sends both messages with itself as the other side.
    EXPECT_EQ(m_log,
              (std::vector<sEvent>{{a, kQNEventKillFocus, W(b)}, {b, kQNEventSetFocus, W(a)}}));
    m_log.clear();
    Manager().SetFocus(b);
    EXPECT_EQ(m_log,
              (std::vector<sEvent>{{b, kQNEventKillFocus, W(b)}, {b, kQNEventSetFocus, W(b)}}));
}

TEST_F(WindowManager, AWindowThatDiesGivesTheFocusToItsNotifyTargetOrTheRoot) {
    cProbeWin* parent = Make(&Root(), {0, 0, 100, 100});
    cProbeWin* child = Make(parent, {0, 0, 10, 10});
    cProbeWin* loner = Make(&Root(), {0, 0, 10, 10});
    loner->SetNotifyTarget(nullptr);
    Manager().SetFocus(child);
    parent->DestroyChild(child);
    EXPECT_EQ(Manager().GetFocus(), parent) << "the notify target";
    Manager().SetFocus(loner);
    Root().DestroyChild(loner);
    EXPECT_EQ(Manager().GetFocus(), &Root());
    // With no focus at all, any window that dies gives it to the root.
    cProbeWin* other = Make(&Root(), {0, 0, 10, 10});
    Manager().SetFocus(nullptr);
    Root().DestroyChild(other);
    EXPECT_EQ(Manager().GetFocus(), &Root());
}

TEST_F(WindowManager, ThePressOfACaptureWindowBringsItForwardAndFocusesIt) {
    cProbeWin* capture = Make(&Root(), {0, 0, 50, 50});
    cProbeWin* front = Make(&Root(), {0, 0, 50, 50});
    ASSERT_TRUE(capture->SetCapture());
    m_log.clear();
    // The point lies far outside the capture window's 50 by 50 rectangle, yet the press goes
    // there. As that window starts at 0, 0 the logged coordinates equal the ones sent.
    EXPECT_TRUE(Mouse(kQNEventLButtonDown, 300, 310, kQNButtonLeft));
    EXPECT_EQ(m_log,
              (std::vector<sEvent>{{capture, kQNEventSetFocus, W(&Root())},
                                   {capture, kQNEventMouseEnter, 0},
                                   {capture, kQNEventLButtonDown, 300, 310, kQNButtonLeft}}));
    EXPECT_EQ(Root().GetChildren().front(), capture);
    // A new capture tells the old one; releasing re-finds the window under the mouse.
    m_log.clear();
    ASSERT_TRUE(front->SetCapture());
    EXPECT_EQ(m_log, (std::vector<sEvent>{{capture, kQNEventCaptureLost, W(front)}}));
    plat::ClearMessageQueue();
    EXPECT_FALSE(capture->ReleaseCapture()) << "only the capture window releases it";
    EXPECT_TRUE(front->ReleaseCapture());
    EXPECT_EQ(Manager().GetCapture(), nullptr);
    plat::Message m;
    ASSERT_TRUE(plat::PeekMessage(&m, nullptr, 0, 0, true));
    EXPECT_EQ(m.message, plat::kMsgMouseMove);
    EXPECT_EQ(m.wParam, plat::kMkLButton) << "the buttons of the last mouse event";
    // x sits in the low 16 bits and y in the high ones, both taken from the last mouse event.
    EXPECT_EQ(m.lParam, 300u | 310u << 16);
}

TEST_F(WindowManager, HoverChangesSendLeaveThenEnter) {
    cProbeWin* a = Make(&Root(), {0, 0, 50, 50});
    cProbeWin* b = Make(&Root(), {100, 0, 150, 50});
    Mouse(kQNEventMouseMove, 10, 10);
    m_log.clear();
    Mouse(kQNEventMouseMove, 110, 10);
    EXPECT_EQ(OfTypes(m_log, {kQNEventMouseEnter, kQNEventMouseLeave}),
              (std::vector<sEvent>{{a, kQNEventMouseLeave, W(b)}, {b, kQNEventMouseEnter, W(a)}}));
    EXPECT_FALSE(Manager().SetHoverWindow(b)) << "already the hover window";
    EXPECT_EQ(Manager().GetHoverWindow(), b);
}

TEST_F(WindowManager, ABroadcastDefersDestructionAndWalksTheWindowsAsTheyWere) {
    cProbeWin* victim = Make(&Root(), {0, 0, 10, 10});
    cProbeWin* killer = Make(&Root(), {0, 0, 10, 10});
    cProbeWin* parent = Make(&Root(), {0, 0, 50, 50});
    for (int i = 0; i < 3; ++i) {
        Make(parent, {0, 0, 5, 5});
    }
    // Windows that die during the walk: held only by the killer.
    std::vector<cProbeWin*> doomed;
    for (int i = 0; i < 20; ++i) {
        doomed.push_back(new cProbeWin(&m_log));
        doomed.back()->AddRef();
    }
    bool pendingDuring = false;
    bool aliveDuring = false;
    cProbeWin* born = nullptr;
    killer->before = [&](cProbeWin*, const sQNMessage* e) {
        // The body must run once: a second run would release the doomed windows again. A set born
        // doubles as the flag for that.
        if (e->id != kQNEventActivateApp || born) {
            return;
        }
        EXPECT_TRUE(Manager().DestroyWindow(victim));
        pendingDuring = Manager().IsDestroyPending(victim);
        aliveDuring = Root().IsChild(victim);
        // Ends, though the children leave only when the broadcast is over.
        parent->DestroyAllChildren();
        EXPECT_EQ(parent->GetChildCount(), 3u);
        for (cProbeWin* w : doomed) {
            w->Release();
        }
        // Made right after the releases, so it may land at the address of a window just freed. It
        // writes to the same log, where a delivery to it would show up.
        born = new cProbeWin(&m_log);
        Keep(born);
    };
    // A null target makes this a broadcast, delivered when ProcessEvents runs. The destructions
    // asked for by the killer take effect before that call returns.
    Manager().PostEvent(nullptr, kQNEventActivateApp, 1, 0, 0);
    Manager().ProcessEvents();
    EXPECT_TRUE(pendingDuring);
    EXPECT_TRUE(aliveDuring) << "destruction waits for the end of the broadcast";
    EXPECT_FALSE(Root().IsChild(victim));
    EXPECT_FALSE(victim->IsInitialized());
    EXPECT_EQ(parent->GetChildCount(), 0u);
    EXPECT_EQ(Manager().GetDeferDepth(), 0);
    for (const sEvent& e : m_log) {
        EXPECT_NE(e.window, born) << "a window made during the walk is not in it";
    }
}

TEST_F(WindowManager, ANestedDeliveryTakesEachEarlierEventOnce) {
    cProbeWin* w = Make(&Root(), {0, 0, 10, 10});
    w->before = [&](cProbeWin* self, const sQNMessage* e) {
        // Event 1 alone triggers the nested call. Events 2 and 3 are still due then and must be
        // delivered once each between the inner and the outer call. Event 4 is posted in the
        // middle of a delivery and waits until both calls are over.
        if (e->id == 20 && e->a == 1) {
            Manager().PostEvent(self, 20, 4, 0, 0);
            Manager().ProcessEvents();
        }
    };
    for (QNWord n : {1u, 2u, 3u}) {
        Manager().PostEvent(w, 20, n, 0, 0);
    }
    Manager().ProcessEvents();
    std::vector<QNWord> order;
    for (const sEvent& e : m_log) {
        order.push_back(e.a);
    }
    EXPECT_EQ(order, (std::vector<QNWord>{1, 2, 3}));
    Manager().ProcessEvents();
    EXPECT_EQ(m_log.back().a, 4u) << "posted during delivery: the next call";
}

TEST_F(WindowManager, DroppingQueuedInputKeepsReleasesOfKeysThatWereNotPressedAndQuits) {
    plat::WindowHandle h = QNGetMainWindowHandle();
    struct Case {
        const char* what;
        std::vector<std::pair<u32, plat::Word>> queued; // message, wParam
        u32 dropped;
        std::vector<std::pair<u32, plat::Word>> left;
    } cases[] = {
        {"key-up B, key-down A, key-up A",
         {{0x101, 'B'}, {0x100, 'A'}, {0x101, 'A'}, {plat::kMsgQuit, 3}},
         2,
         {{0x101, 'B'}, {plat::kMsgQuit, 3}}},
        {"a key still held", {{0x102, 'x'}, {0x100, 'A'}}, 1, {{0x100, 'A'}}},
        {"buttons",
         {{0x201, 1}, {0x202, 0}, {0x205, 0}, {0x200, 0}, {0x20A, 0}, {0x500, 9}},
         4,
         {{0x500, 9}, {0x205, 0}}},
    };
    // A release is kept when its press is not in the queue, as with key-up B; the pair for A is
    // dropped and counts as 2. A press whose release is not queued stays too. In the last case
    // four of six messages go, and the kept 0x205 comes out behind 0x500 although it was queued
    // first, so the order of what is left may change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::ClearMessageQueue();
        for (auto [message, wParam] : c.queued) {
            plat::PostMessage(message == plat::kMsgQuit ? nullptr : h, message, wParam, 0);
        }
        EXPECT_EQ(Manager().DropQueuedInput(), c.dropped);
        std::vector<std::pair<u32, plat::Word>> left;
        plat::Message m;
        while (plat::PeekMessage(&m, nullptr, 0, 0, true)) {
            left.emplace_back(m.message, m.wParam);
        }
        EXPECT_EQ(left, c.left);
    }
}

TEST_F(WindowManager, WindowClassesKeepTheNewestVersionUnlessForced) {
    Manager().RemoveAllWinClasses();
    struct Step {
        u32 version;
        bool force;
        bool answer;
        u32 kept; // the window class registered afterwards
    } steps[] = {{3, false, true, 100},
                 {3, false, true, 101},
                 {2, false, false, 101},
                 {2, true, true, 103},
                 {4, false, true, 104}};
    u32 windowClass = 100;
    for (const Step& s : steps) {
        // The number goes up on refused steps as well: step three offers 102, which is turned down
        // as version 2 is below 3, so 101 stays. Forced, version 2 does replace 3 and leaves 103;
        // version 4 then beats the forced 2. An equal version also replaces, as step two shows.
        EXPECT_EQ(Manager().RegisterWinClass(7, 1, windowClass++, s.version, s.force), s.answer);
        u32 handler = 0;
        u32 window = 0;
        u32 version = 0;
        bool forced = true;
        ASSERT_TRUE(Manager().GetWinClass(7, &handler, &window, &version, &forced));
        EXPECT_EQ(window, s.kept);
    }
    Manager().RegisterWinClass(3, 0, 5, 0, false);
    // Static, so that the callback, a lambda without captures, can reach it; cleared because it
    // outlives the test.
    static std::vector<u32> ids;
    ids.clear();
    EXPECT_TRUE(Manager().EnumWinClasses([](u32 id, u32, u32, u32, bool) { ids.push_back(id); }));
    EXPECT_EQ(ids, (std::vector<u32>{3, 7}));
    EXPECT_TRUE(Manager().RemoveWinClass(3));
    EXPECT_FALSE(Manager().RemoveWinClass(3));
    EXPECT_FALSE(Manager().GetWinClass(3, nullptr, nullptr, nullptr, nullptr));
    Manager().RemoveAllWinClasses();
    EXPECT_FALSE(Manager().GetWinClass(7, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(WindowManager, StartupRegistersWindowClassesFromTwoFieldEntries) {
    Manager().RemoveAllWinClasses();
    for (const char* entry : {"QNRegWin://0x10/0x00000011,0x00000012", "QNRegWin://0/0x1,0x2",
                              "QNRegWin://20/0x1,0x2,0x3", "QNRegWin://30/junk",
                              "QNRegWin://40/0xA2A79FD0,0x4386D516"}) {
        cQNString text(entry);
        ASSERT_TRUE(m_framework->GetLocatorTable()->Add(&text));
    }
    // Startup reads the entries from the locator table, so they have to be added before it. The id
    // may be hex or decimal (0x10, 40); id 0, a third field or text that is no number makes the
    // entry void.
    Manager().Startup();
    u32 handler = 0;
    u32 window = 0;
    u32 version = 9;
    bool forced = true;
    ASSERT_TRUE(Manager().GetWinClass(0x10, &handler, &window, &version, &forced));
    EXPECT_EQ(handler, 0x11u);
    EXPECT_EQ(window, 0x12u);
    EXPECT_EQ(version, 0u);
    EXPECT_FALSE(forced);
    EXPECT_TRUE(Manager().GetWinClass(40, &handler, &window, nullptr, nullptr));
    EXPECT_EQ(window, 0x4386D516u);
    EXPECT_FALSE(Manager().GetWinClass(0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(Manager().GetWinClass(20, nullptr, nullptr, nullptr, nullptr)) << "three fields";
    EXPECT_FALSE(Manager().GetWinClass(30, nullptr, nullptr, nullptr, nullptr));
    Manager().RemoveAllWinClasses();
}

TEST_F(WindowManager, KeysGoToAnEnabledFocusWindowOnly) {
    cProbeWin* w = Make(&Root(), {0, 0, 10, 10});
    Manager().SetFocus(w);
    m_log.clear();
    EXPECT_TRUE(KeyEvent(kQNEventKeyDown, 'A', kQNModShift));
    EXPECT_EQ(m_log.back(), (sEvent{w, kQNEventKeyDown, 'A', kQNModShift}));
    w->SetFlags(QNWIN_ENABLED, false);
    // Disabling a focus window passes the focus on, so it is given again here; the key must still
    // find no taker.
    Manager().SetFocus(w);
    EXPECT_FALSE(KeyEvent(kQNEventKeyDown, 'A'));
    Manager().SetFocus(nullptr);
    EXPECT_FALSE(KeyEvent(kQNEventKeyDown, 'A'));
}

} // namespace
