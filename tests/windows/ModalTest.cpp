/*
 * Drives the window manager's modal loop and checks what it forgets when a window dies. DoModal
 * blocks, so a test hangs a handler on a probe window, posts that window its first tick and only
 * then starts the run. The handler is called from inside the loop, where it checks the modal state
 * and posts the result, click or quit that ends the run. The expectations after DoModal then look
 * at focus, depth and the recorded messages. The tests of dead windows reuse one block of memory,
 * so that a new window gets a dead one's address and stale events or results would show.
 */
#include "WindowTestSupport.h"

#include "framework/host/QNFrameworkW95.h"
#include "framework/windows/QNCursorManager.h"
#include "platform/PlatKeyboard.h"
#include "platform/PlatQueue.h"

#include <cstddef>

namespace {

using voxtest::cProbeWin;
using voxtest::N;
using voxtest::sEvent;
using voxtest::W;
using voxtest::WindowsTest;

using ModalLoop = WindowsTest;
using DeadWindows = WindowsTest;

constexpr u32 kOK = 0x5301814A;
constexpr u32 kNo = 0x53018149;
constexpr u32 kTick = 20; // a test event posted to itself by a window once a frame

// Records the framework messages around modal runs.
class cModalWatcher : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    // The count is a constant because the watcher lives on the test's stack and no Release may
    // delete it.
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage* m) override {
        // The fields are copied, so the record outlives the message; the expectations read a as
        // the window's ID and b as the modal depth.
        seen.push_back({m->id, static_cast<u32>(m->a), static_cast<u32>(m->b)});
        return true;
    }
    struct sSeen {
        u32 id;
        u32 windowId;
        u32 depth;
        bool operator==(const sSeen&) const = default;
    };
    std::vector<sSeen> seen;
};

// A box that posts its answer when clicked, and counts the frames it saw.
void MakeBox(cProbeWin* box, u32 answer, int* frames) {
    // The rectangle holds the point (150, 150), where the tests aim their clicks.
    box->SetRect(100, 100, 200, 200);
    // The handler keeps the pointer to frames, so that counter has to outlive the box's run.
    box->before = [answer, frames](cProbeWin* self, const sQNMessage* e) {
        if (e->id == kQNEventLButtonDown) {
            // The answer is posted, not acted on here, so a second click that arrives before the
            // loop reads it posts a second result.
            cQNWinManager::GetInstance()->PostWindowMessage(kQNEventModalResult, W(self), answer);
        } else if (e->id == kTick) {
            ++*frames;
            // Each tick posts the next one, so the count goes on as long as the loop does; the
            // first tick has to come from the test.
            cQNWinManager::GetInstance()->PostEvent(self, kTick, 0, 0, 0);
        }
    };
}

// The click goes through the platform's queue and takes effect when a loop reads it, not during
// this call. The point carries x in its low 16 bits and y above them: (150, 150) becomes 150 + 150
// * 65536 = 9830550. Nothing is masked, so x must lie between 0 and 65535 or it would spill into
// y.
void Click(i32 x, i32 y) {
    const plat::Word point = static_cast<plat::Word>(x) | static_cast<plat::Word>(y) << 16;
    plat::PostMessage(QNGetMainWindowHandle(), plat::kMsgLButtonDown, plat::kMkLButton, point);
    plat::PostMessage(QNGetMainWindowHandle(), plat::kMsgLButtonUp, 0, point);
}

TEST_F(ModalLoop, ARunEndsOnItsOwnResultWhileFramesGoOn) {
    cProbeWin* focus = Make(&Root(), {0, 0, 10, 10});
    cProbeWin* other = Make(nullptr, {0, 0, 10, 10});
    cProbeWin* box = Make(nullptr, {0, 0, 0, 0});
    box->SetID(77);
    int frames = 0;
    box->before = [&](cProbeWin* self, const sQNMessage* e) {
        if (e->id != kTick) {
            return;
        }
        EXPECT_TRUE(self->TestFlags(QNWIN_MODAL));
        EXPECT_EQ(Manager().GetModalWindow(), self);
        EXPECT_TRUE(Root().IsChild(self));
        // Ticks one and two post another and leave; the third falls through and posts the results.
        if (++frames < 3) {
            Manager().PostEvent(self, kTick, 0, 0, 0);
            return;
        }
        // The foreign result is queued first, so a loop that ended on any result would return 1
        // and not kOK.
        Manager().PostWindowMessage(kQNEventModalResult, W(other), 1); // not this run's
        Manager().PostWindowMessage(kQNEventModalResult, W(self), kOK);
    };
    cModalWatcher watcher;
    m_framework->GetMessageServer()->AddNotification(&watcher, kQNMsgModalBegins);
    m_framework->GetMessageServer()->AddNotification(&watcher, kQNMsgModalEnds);
    Manager().SetFocus(focus);
    Manager().PostEvent(box, kTick, 0, 0, 0);
    const u32 idles = QNGetIdleCallCount();
    EXPECT_EQ(Manager().DoModal(box), kOK);
    EXPECT_EQ(frames, 3);
    EXPECT_GE(QNGetIdleCallCount() - idles, 3u) << "idle ticks ran the frames";
    EXPECT_FALSE(box->TestFlags(QNWIN_MODAL));
    EXPECT_FALSE(Root().IsChild(box));
    EXPECT_EQ(Manager().GetModalWindow(), nullptr);
    EXPECT_EQ(Manager().GetFocus(), focus);
    EXPECT_EQ(cQNWinManager::GetModalDepth(), 0);
    // Both messages carry depth 0: the beginning is told before the count goes up, the end after
    // it has come down.
    EXPECT_EQ(watcher.seen, (std::vector<cModalWatcher::sSeen>{{kQNMsgModalBegins, 77, 0},
                                                               {kQNMsgModalEnds, 77, 0}}));
    // The watcher is a local, so it has to be taken off the server before the test returns.
    m_framework->GetMessageServer()->RemoveNotification(&watcher, kQNMsgModalBegins);
    m_framework->GetMessageServer()->RemoveNotification(&watcher, kQNMsgModalEnds);
}

TEST_F(ModalLoop, AQuitEndsEveryNestedRunInTurnAndReachesTheMainLoop) {
    cProbeWin* focus = Make(&Root(), {0, 0, 10, 10});
    cProbeWin* boxes[3];
    for (u32 i = 0; i < 3; ++i) {
        boxes[i] = Make(nullptr, {0, 0, 0, 0});
        boxes[i]->SetID(i + 1);
    }
    std::vector<u32> results;
    for (u32 i = 0; i < 3; ++i) {
        // The index is captured by value because the loop variable is gone by the time the handler
        // runs. Each handler opens the next box from inside its own tick, so three DoModal calls
        // are stacked when the third box posts the quit.
        boxes[i]->before = [&, i](cProbeWin* self, const sQNMessage* e) {
            if (e->id != kTick) {
                return;
            }
            EXPECT_EQ(Manager().GetModalWindow(), self);
            if (i == 2) {
                plat::PostQuitMessage(5);
                return;
            }
            Manager().PostEvent(boxes[i + 1], kTick, 0, 0, 0);
            // The inner run returns first, so the results arrive from box 3 outwards and box 1's
            // is added last, by the test itself.
            results.push_back(Manager().DoModal(boxes[i + 1]));
            // The outer run's window is modal and focused again.
            EXPECT_EQ(Manager().GetModalWindow(), self);
            EXPECT_EQ(Manager().GetFocus(), self);
        };
    }
    cModalWatcher watcher;
    m_framework->GetMessageServer()->AddNotification(&watcher, kQNMsgModalEnds);
    Manager().SetFocus(focus);
    Manager().PostEvent(boxes[0], kTick, 0, 0, 0);
    results.push_back(Manager().DoModal(boxes[0]));
    EXPECT_EQ(results, (std::vector<u32>{kQNModalQuit, kQNModalQuit, kQNModalQuit}));
    // The depth after each run's decrement.
    EXPECT_EQ(watcher.seen,
              (std::vector<cModalWatcher::sSeen>{
                  {kQNMsgModalEnds, 3, 2}, {kQNMsgModalEnds, 2, 1}, {kQNMsgModalEnds, 1, 0}}));
    EXPECT_EQ(Manager().GetFocus(), focus);
    plat::Message m;
    // Each run has to hand the quit on to the loop around it; after the outermost has ended it is
    // still in the queue, with its exit code 5.
    ASSERT_TRUE(plat::PeekMessage(&m, nullptr, 0, 0, true));
    EXPECT_EQ(m.message, plat::kMsgQuit);
    EXPECT_EQ(m.wParam, 5u);
    m_framework->GetMessageServer()->RemoveNotification(&watcher, kQNMsgModalEnds);
}

TEST_F(ModalLoop, ARunThatCannotStartAnswersNotStarted) {
    cProbeWin* child = Make(&Root(), {0, 0, 10, 10});
    cProbeWin* focus = Make(&Root(), {0, 0, 10, 10});
    Manager().SetFocus(focus);
    EXPECT_EQ(Manager().DoModal(child), kQNModalNotStarted) << "already a child of the root";
    // A refused start leaves the window as it was: still a child, not flagged modal, and the focus
    // not moved.
    EXPECT_TRUE(Root().IsChild(child));
    EXPECT_FALSE(child->TestFlags(QNWIN_MODAL));
    EXPECT_EQ(Manager().GetFocus(), focus);
    cProbeWin* refusing = Make(nullptr, {0, 0, 10, 10});
    refusing->initAnswer = false;
    EXPECT_EQ(Manager().DoModal(refusing), kQNModalNotStarted);
    EXPECT_EQ(Manager().DoModal(nullptr), kQNModalNotStarted);
    auto* gone = new cProbeWin();
    gone->Release();
    EXPECT_EQ(Manager().DoModal(gone), kQNModalNotStarted);
    EXPECT_EQ(Manager().DoModalWithParent(&Root(), nullptr), kQNModalNotStarted);
}

TEST_F(ModalLoop, UnderAModalWindowClicksOutsideReachNothingButHoverStillChanges) {
    cProbeWin* outside = Make(&Root(), {300, 300, 400, 400});
    cProbeWin* box = Make(nullptr, {0, 0, 0, 0});
    int frames = 0;
    MakeBox(box, kOK, &frames);
    std::vector<sEvent> seenOutside;
    bool routed = true;
    // The box's own handler is copied before it is replaced, so the wrapper can pass each event on
    // to it.
    auto check = box->before;
    box->before = [&](cProbeWin* self, const sQNMessage* e) {
        if (e->id == kTick && frames == 0) {
            // The log's size marks where the two mouse events begin; what was logged earlier is
            // left out of the copy.
            const size_t before = m_log.size();
            routed = Mouse(kQNEventLButtonDown, 350, 350);
            Mouse(kQNEventMouseMove, 350, 350);
            seenOutside.assign(m_log.begin() + static_cast<long>(before), m_log.end());
            // This click lies inside the box and is what ends the run.
            Click(150, 150);
        }
        check(self, e);
    };
    Manager().PostEvent(box, kTick, 0, 0, 0);
    EXPECT_EQ(Manager().DoModal(box), kOK);
    EXPECT_FALSE(routed);
    // An empty list would let the loop below pass without checking anything, and back() needs an
    // element.
    ASSERT_FALSE(seenOutside.empty());
    for (const sEvent& e : seenOutside) {
        EXPECT_TRUE(e.type == kQNEventMouseEnter || e.type == kQNEventMouseLeave) << e;
    }
    EXPECT_EQ(seenOutside.back(), (sEvent{outside, kQNEventMouseEnter, 0}));
}

// A window whose every instance lives at the same address, as a reused heap slot would.
alignas(std::max_align_t) unsigned char g_slot[1024];
bool g_slotUsed = false;

class cSlotWin : public cProbeWin {
public:
    using cProbeWin::cProbeWin;
    static void* operator new(size_t size) {
        EXPECT_LE(size, sizeof g_slot);
        EXPECT_FALSE(g_slotUsed);
        g_slotUsed = true;
        return g_slot;
    }
    // Nothing is freed, since the memory is static; clearing the flag shows that the object is
    // gone and the slot may be used again.
    static void operator delete(void*) { g_slotUsed = false; }
};

TEST_F(DeadWindows, TwoClicksInOneFrameEndOnlyTheirOwnBox) {
    auto* a = new cSlotWin(&m_log);
    // The test's own reference keeps the window alive past DoModal, so that the Release below
    // decides when it dies.
    a->AddRef();
    int framesA = 0;
    MakeBox(a, kOK, &framesA);
    a->before = [inner = a->before](cProbeWin* self, const sQNMessage* e) {
        // Two clicks reach the box before its loop reads the first result.
        if (e->id == kTick) {
            Click(150, 150);
            Click(150, 150);
            return;
        }
        inner(self, e);
    };
    Manager().PostEvent(a, kTick, 0, 0, 0);
    EXPECT_EQ(Manager().DoModal(a), kOK);
    // A result posted to the dead box's run after it ended, as a late handler would.
    Manager().PostWindowMessage(kQNEventModalResult, W(a), kOK);
    a->Release();
    ASSERT_FALSE(g_slotUsed);

    auto* b = new cSlotWin(&m_log);
    // The late result names its window by address, so it now fits b as well; b answers kNo, which
    // tells its own result from the old kOK.
    ASSERT_EQ(static_cast<void*>(b), static_cast<void*>(a)) << "the same address";
    b->AddRef();
    int framesB = 0;
    MakeBox(b, kNo, &framesB);
    b->before = [inner = b->before, &framesB](cProbeWin* self, const sQNMessage* e) {
        // The inner handler counts after this check, so ticks one to three raise framesB to 3 and
        // the fourth one clicks.
        if (e->id == kTick && framesB == 3) {
            Click(150, 150);
        }
        inner(self, e);
    };
    Manager().PostEvent(b, kTick, 0, 0, 0);
    EXPECT_EQ(Manager().DoModal(b), kNo) << "only its own click ends it";
    EXPECT_GE(framesB, 3);
    b->Release();
}

TEST_F(DeadWindows, AWindowThatDiesWithEverythingPointingAtItIsForgotten) {
    for (bool sameSlot : {false, true}) {
        SCOPED_TRACE(sameSlot ? "a new window at its address" : "freed");
        Manager().GetCursorManager()->LoadCursor(nullptr, 5);
        cQNCursor* cursor = Manager().GetCursorManager()->GetCursor(5);
        ASSERT_NE(cursor, nullptr);
        cProbeWin* dying = sameSlot ? new cSlotWin(&m_log) : new cProbeWin(&m_log);
        dying->AddRef();
        dying->SetRect(0, 0, 100, 100);
        ASSERT_TRUE(Root().AddChild(dying));
        dying->SetCursor(cursor, true);
        Manager().GetCursorManager()->RemoveCursor(5); // the window keeps it alive
        Mouse(kQNEventMouseMove, 10, 10);
        ASSERT_EQ(Manager().GetHoverWindow(), dying);
        Manager().SetFocus(dying);
        dying->SetCapture();
        // The first argument tells the two events apart: 1 was sent to the dying window, 2 to no
        // window.
        Manager().PostEvent(dying, kTick, 1, 0, 0);
        Manager().PostEvent(nullptr, kTick, 2, 0, 0);
        Manager().PostWindowMessage(kQNEventModalResult, W(dying), kOK);

        Root().DestroyChild(dying);
        dying->Release();
        // With the window destroyed, capture and hover are empty, while the focus falls back to
        // the root.
        EXPECT_EQ(Manager().GetCapture(), nullptr);
        EXPECT_EQ(Manager().GetFocus(), &Root());
        EXPECT_EQ(Manager().GetHoverWindow(), nullptr);

        cProbeWin* next = nullptr;
        if (sameSlot) {
            next = new cSlotWin(&m_log);
            ASSERT_EQ(static_cast<void*>(next), static_cast<void*>(dying));
            next->AddRef();
        }
        // Only events delivered after the death are of interest, so the log starts afresh before
        // the queue is worked off.
        m_log.clear();
        Manager().ProcessEvents();
        Mouse(kQNEventMouseMove, 20, 20);
        KeyEvent(kQNEventKeyDown, 'A');
        for (const sEvent& e : m_log) {
            EXPECT_FALSE(e.type == kTick && e.a == 1) << "the dead window's own event";
        }
        if (next) {
            int frames = 0;
            MakeBox(next, kNo, &frames);
            next->before = [inner = next->before, &frames](cProbeWin* self, const sQNMessage* e) {
                if (e->id == kTick && frames == 2) {
                    Click(150, 150);
                }
                inner(self, e);
            };
            Manager().PostEvent(next, kTick, 0, 0, 0);
            EXPECT_EQ(Manager().DoModal(next), kNo) << "not the dead window's result";
            next->Release();
        }
        // Messages left over from this pass must not reach the windows of the next one.
        plat::ClearMessageQueue();
    }
}

} // namespace
