// Tooltips: the service's requests, ticks and hides with ticks delivered by the test, the
// placements, the cut of long texts, and one run on the real 750 ms timer.
#include "WindowTestSupport.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/windows/QNToolTipManager.h"
#include "framework/windows/QNWinToolTip.h"
#include "platform/PlatTime.h"

#include <string>

namespace {

using voxtest::WindowsTest;

// Tests the tooltip service by handing it requests directly and delivering timer ticks by hand, so
// that showing and expiring happen at known points. Requests go through Send and get the service's
// answer at once, while their effect on the tip window is seen only after Settle has run the
// server's queue and then the window events. Tick posts one tick and settles. The fixture owns the
// service, a recorder for the shown and gone messages, and the texts that requests point to. Only
// the last test lets the real timer run.
constexpr u32 kEllipsisString = 0x5377BE31;

// Records the tips that showed and went on their own.
class cTipEvents : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    // The counts are fixed because the recorder is a member of the fixture and is not freed by
    // Release. It must be taken off the server before the fixture goes, which TearDown does.
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage* m) override {
        seen.push_back({m->id, static_cast<u32>(m->a)});
        return true;
    }
    struct sSeen {
        u32 id;
        u32 tip;
        // Lets whole lists of events be compared, so an extra or missing event fails as well as a
        // wrong one.
        bool operator==(const sSeen&) const = default;
    };
    std::vector<sSeen> seen;
};

// Used by the test framework to print a mismatch. The stream is set back to decimal for the tip's
// number, so values printed later are not left in hex.
std::ostream& operator<<(std::ostream& out, const cTipEvents::sSeen& s) {
    return out << std::hex << "{0x" << s.id << ", " << std::dec << s.tip << "}";
}

class ToolTip : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        m_server = m_framework->GetMessageServer();
        m_manager = new cQNToolTipManager();
        // The test's own reference, given back by the Release in TearDown.
        m_manager->AddRef();
        // The test font, then the margins: 3 at the left and right, 1 above and below.
        ASSERT_TRUE(m_manager->Init(TestFont(8), 3, 1));
        // A period of 1000 seconds keeps the real timer silent during a test, so the ticks are
        // those that Tick posts. It is set before a request can start the timer.
        m_manager->SetTickPeriodForTesting(1000 * 1000);
        m_server->AddNotification(&m_events, kQNMsgTipShown);
        m_server->AddNotification(&m_events, kQNMsgTipGone);
    }
    void TearDown() override {
        // The recorder leaves the server first, so nothing that the shutdown sends can reach it.
        // The service then goes before the base class tears down the framework that m_server comes
        // from.
        m_server->RemoveNotification(&m_events, kQNMsgTipShown);
        m_server->RemoveNotification(&m_events, kQNMsgTipGone);
        m_manager->Shutdown();
        EXPECT_EQ(Root().GetChildByID(kQNToolTipWindowId), nullptr);
        m_manager->Release();
        WindowsTest::TearDown();
    }

    // Looks the window up on each call, so the answer is null once Shutdown has removed it.
    cQNWinToolTip* Tip() {
        return dynamic_cast<cQNWinToolTip*>(Root().GetChildByID(kQNToolTipWindowId));
    }
    // A request as the service takes it from the server; answers the service's answer.
    bool Send(u32 id, QNWord a = 0) {
        const sQNMessage m{id, a, 0, 0};
        return m_manager->DoMessage(&m);
    }
    bool Request(sQNToolTipInfo* info) {
        // The description travels as a pointer inside the message, and the service writes the new
        // tip's id back into it. It must therefore be the caller's own object and not a copy.
        return Send(kQNMsgTipShow, reinterpret_cast<QNWord>(info));
    }
    // One tick of the timer, then what it posted and what the tip window was sent.
    void Tick() {
        const sQNMessage tick{kQNMsgTipTick, 0, 0, 0};
        m_server->Post(&tick, false);
        Settle();
    }
    void Settle() {
        // The order matters: handling a server message can queue events for the tip window, and
        // those are delivered by the second call.
        m_server->Pump(0);
        Manager().ProcessEvents();
    }
    bool Shown() { return Tip() && Tip()->IsVisible(); }
    sQNToolTipInfo Info(const char* text, u32 flags = 0, sQNRect anchor = {100, 100, 160, 124}) {
        // Each text sits behind its own pointer, so growing the vector does not move it, and
        // info.text stays valid until the fixture is destroyed.
        m_texts.push_back(std::make_unique<cQNString>(text));
        sQNToolTipInfo info;
        info.flags = flags;
        info.text = m_texts.back().get();
        info.anchor = anchor;
        return info;
    }

    cQNMessageServer* m_server = nullptr;
    cQNToolTipManager* m_manager = nullptr;
    cTipEvents m_events;
    std::vector<std::unique_ptr<cQNString>> m_texts;
};

using Seen = std::vector<cTipEvents::sSeen>;

TEST_F(ToolTip, ATipWithoutFlagsShowsAtTheFirstTickAndGoesAtTheThird) {
    ASSERT_NE(Tip(), nullptr);
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(m_manager->IsTimerRunning()) << "Init does not start the timer";
    sQNToolTipInfo info = Info("Undo");
    ASSERT_TRUE(Request(&info));
    EXPECT_EQ(info.id, 1u);
    EXPECT_TRUE(m_manager->IsTimerRunning());
    Settle();
    // Delivering the request's messages is not enough to show a tip without flags; it waits for a
    // tick.
    EXPECT_FALSE(Shown());
    Tick();
    EXPECT_TRUE(Shown());
    EXPECT_EQ(m_events.seen, (Seen{{kQNMsgTipShown, 1}}));
    Tick();
    EXPECT_TRUE(Shown());
    Tick();
    EXPECT_FALSE(Shown());
    EXPECT_EQ(m_events.seen, (Seen{{kQNMsgTipShown, 1}, {kQNMsgTipGone, 1}}));
    EXPECT_FALSE(m_manager->IsTimerRunning());
    // The id that stands for no current tip.
    EXPECT_EQ(m_manager->GetCurrentId(), 0xFFFFFFFFu);
}

TEST_F(ToolTip, FlagsShowAtOnceOrKeepTheTipUntilItIsHidden) {
    // Flag 1: at once, gone at the third tick.
    sQNToolTipInfo now = Info("Now", kQNTipAtOnce);
    ASSERT_TRUE(Request(&now));
    Settle();
    EXPECT_TRUE(Shown());
    Tick();
    Tick();
    EXPECT_TRUE(Shown());
    Tick();
    EXPECT_FALSE(Shown());
    // No shown event here: a tip shown at once does not report it, while its expiry at the third
    // tick is reported.
    EXPECT_EQ(m_events.seen, (Seen{{kQNMsgTipGone, now.id}}));

    // Flag 2: shown at once without a timer; ticks change nothing until it is hidden.
    m_events.seen.clear();
    sQNToolTipInfo stay = Info("Stay", kQNTipStay);
    ASSERT_TRUE(Request(&stay));
    EXPECT_EQ(stay.id, now.id + 1);
    Settle();
    EXPECT_TRUE(Shown());
    // With no timer running, only a hide ends this tip; the posted ticks must neither show, hide
    // nor report anything.
    EXPECT_FALSE(m_manager->IsTimerRunning());
    for (int i = 0; i < 5; ++i) {
        Tick();
    }
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(Send(kQNMsgTipHide, stay.id));
    Settle();
    EXPECT_FALSE(Shown());
    // A tip hidden on request is not reported as gone. That event belongs to tips that expire by
    // themselves.
    EXPECT_TRUE(m_events.seen.empty());
}

TEST_F(ToolTip, ASecondRequestReplacesTheFirstAndStaleIdsChangeNothing) {
    sQNToolTipInfo first = Info("First", kQNTipAtOnce);
    ASSERT_TRUE(Request(&first));
    Settle();
    sQNToolTipInfo second = Info("Second");
    ASSERT_TRUE(Request(&second));
    EXPECT_EQ(second.id, first.id + 1);
    Settle();
    EXPECT_FALSE(Shown()) << "the first is hidden, the second waits for its tick";
    Tick();
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Tip()->GetCaption().Text(), "Second");

    // Each of these carries the id of the tip it is meant for. The first tip's id is out of date,
    // so the answer is false and the second tip stays as it is.
    for (u32 message : {kQNMsgTipHide, kQNMsgTipTextColor, kQNMsgTipBackColor}) {
        EXPECT_FALSE(Send(message, first.id)) << std::hex << message;
    }
    Settle();
    EXPECT_TRUE(Shown());
    EXPECT_EQ(m_manager->GetCurrentId(), second.id);
    const u16 back = Tip()->GetBackColour();
    EXPECT_TRUE(Send(kQNMsgTipBackColor, second.id)) << "the id is the colour too";
    Settle();
    EXPECT_NE(Tip()->GetBackColour(), back);

    // Carries no id, so it hides whatever tip is current.
    EXPECT_TRUE(Send(kQNMsgTipHideAny));
    Settle();
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(Send(kQNMsgTipShow, 0)) << "a request without a description";
    EXPECT_FALSE(Send(kQNMsgTipUpdate, reinterpret_cast<QNWord>(&second))) << "nothing shown";
}

TEST_F(ToolTip, AHiddenTipDoesNotComeBackOnALateTick) {
    // Hidden after it showed, and hidden while it still waited: a tick posted before the
    // hide shows nothing and posts nothing.
    for (bool showFirst : {true, false}) {
        SCOPED_TRACE(showFirst ? "shown" : "waiting");
        m_events.seen.clear();
        sQNToolTipInfo info = Info("Leave");
        ASSERT_TRUE(Request(&info));
        if (showFirst) {
            Tick();
            ASSERT_TRUE(Shown());
            // Drops the shown event of the first pass, so the list must stay empty from here on in
            // both passes.
            m_events.seen.clear();
        }
        const sQNMessage tick{kQNMsgTipTick, 0, 0, 0};
        // Only posted, not yet delivered. The hide below goes straight to the service, so the tick
        // arrives when its tip is already gone.
        m_server->Post(&tick, false);
        EXPECT_TRUE(Send(kQNMsgTipHide, info.id));
        Settle();
        Tick();
        EXPECT_FALSE(Shown());
        EXPECT_TRUE(m_events.seen.empty());
        EXPECT_EQ(m_manager->GetCurrentId(), 0xFFFFFFFFu);
    }
}

TEST_F(ToolTip, ThePlacementsAroundTheAnchor) {
    const sQNRect a{100, 100, 160, 124};
    const i32 w = 40;
    const i32 h = 10;
    struct sCase {
        u32 flags;
        i32 left, top;
    };
    // The tip keeps 2 pixels from the anchor: 100 - 2 - 40 = 58 on its left, 160 + 2 = 162 on its
    // right, 100 - 2 - 10 = 88 above and 124 + 2 = 126 below. Centring halves the difference in
    // size: 100 + (24 - 10) / 2 = 107 down and 100 + (60 - 40) / 2 = 110 across. With several bits
    // set the lowest decides.
    const sCase cases[] = {
        {0x10000, 100, 100},
        {0x20000, 58, 100},
        {0x40000, 58, 107},
        {0x80000, 58, 114},
        {0x100000, 162, 100},
        {0x200000, 162, 107},
        {0x400000, 162, 114},
        {0x800000, 100, 88},
        {0x1000000, 110, 88},
        {0x2000000, 120, 88},
        {0x4000000, 100, 126},
        {0x8000000, 110, 126},
        {0x10000000, 120, 126},
        {0x10000 | 0x8000000, 100, 100}, // the first bit wins
        {0x400000 | 0x20000, 58, 100},
    };
    for (const sCase& c : cases) {
        const sQNPoint at = QNPlaceToolTip(c.flags, a, w, h);
        EXPECT_EQ(at.x, c.left) << std::hex << c.flags;
        EXPECT_EQ(at.y, c.top) << std::hex << c.flags;
    }
    // Odd sizes truncate toward zero, below the anchor as above it.
    EXPECT_EQ(QNPlaceToolTip(0x40000, {0, 0, 10, 4}, 5, 9).y, -2);
    EXPECT_EQ(QNPlaceToolTip(0x1000000, {0, 0, 4, 4}, 9, 1).x, -2);
}

TEST_F(ToolTip, ATipIsPulledInsideTheRootAndPlacedBelowByDefault) {
    // "Edge": 4 characters of the test font, 21 pixels, and margins 3 and 1.
    const i32 w = 21 + 6;
    const i32 h = 8 + 2;
    struct sCase {
        const char* what;
        u32 flags;
        sQNRect anchor;
        sQNRect expected;
    };
    // The root is 640 by 480 and the tip stays 2 pixels inside it. Right of the first anchor it
    // would start at 642 and is pulled back to 640 - 2 - 27 = 611. The last case needs no pulling:
    // 100 + (61 - 27) / 2 = 117.
    const sCase cases[] = {
        {"right of the right edge",
         0x100000 | kQNTipAtOnce,
         {600, 100, 640, 120},
         {640 - 2 - w, 100, 640 - 2, 100 + h}},
        {"left of the left edge",
         0x20000 | kQNTipAtOnce,
         {0, 100, 10, 120},
         {2, 100, 2 + w, 100 + h}},
        {"below the bottom",
         0x4000000 | kQNTipAtOnce,
         {10, 470, 30, 480},
         {10, 480 - 2 - h, 10 + w, 480 - 2}},
        {"no placement: centred, 2 below",
         kQNTipAtOnce,
         {100, 100, 161, 124},
         {117, 126, 117 + w, 126 + h}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        sQNToolTipInfo info = Info("Edge", c.flags, c.anchor);
        ASSERT_TRUE(Request(&info));
        Settle();
        ASSERT_TRUE(Shown());
        EXPECT_EQ(Tip()->GetRectRef(), c.expected);
    }
    // The last request named no placement, and the service added the default one to the flags it
    // was given.
    EXPECT_EQ(Tip()->GetTipFlags(), kQNTipAtOnce | kQNTipBelowCentred);
}

TEST_F(ToolTip, TheTipIsDrawnInItsColoursAndAnEmptyTextShowsNothing) {
    sQNToolTipInfo info = Info("Colour", kQNTipAtOnce);
    info.backColour = 0xFFFFE0;
    info.frameColour = 0x000080;
    info.textColour = 0x800000;
    ASSERT_TRUE(Request(&info));
    Settle();
    ASSERT_TRUE(Shown());
    cQNBuffer* text = Tip()->GetTextBuffer();
    ASSERT_NE(text, nullptr);
    // The colours are given as 0xRRGGBB, so 0x000080 is pure blue. They are compared as pixels of
    // this buffer, because its format may hold fewer bits per colour.
    EXPECT_EQ(PixelAt(text, 0, 0), text->RGBToPixel(0, 0, 0x80)) << "the frame";
    // One pixel in from the frame and still left of the text, which begins after the margin of 3.
    EXPECT_EQ(PixelAt(text, 1, 1), text->RGBToPixel(0xFF, 0xFF, 0xE0)) << "the face";
    // Drawn on the screen at its place.
    Manager().Update();
    const sQNRect at = Tip()->GetRectRef();
    EXPECT_EQ(BufferPixel(static_cast<u32>(at.left + 1), static_cast<u32>(at.top + 1)),
              text->RGBToPixel(0xFF, 0xFF, 0xE0));

    // An empty text and a null one are both accepted as requests. They replace the tip before
    // them, so nothing is left on the screen.
    for (bool none : {false, true}) {
        sQNToolTipInfo empty = Info("", kQNTipAtOnce);
        if (none) {
            empty.text = nullptr;
        }
        ASSERT_TRUE(Request(&empty));
        Settle();
        EXPECT_FALSE(Shown());
    }
}

TEST_F(ToolTip, ALongTextIsCutTo256PixelsWithItsEllipsis) {
    // 60 characters of the test font: 357 pixels.
    const std::string longText(60, 'x');
    struct sCase {
        const char* what;
        const char* ellipsis; // string 0x5377BE31, or none
        std::string expected;
    };
    // The characters that fit beside the ellipsis (6n - 3 <= 256 - its width), less one.
    const sCase cases[] = {
        {"the built-in ellipsis", nullptr, std::string(39, 'x') + "..."},
        {"the resource's", "~", std::string(41, 'x') + "~"},
        // An ellipsis that leaves no room for a first character stands alone.
        {"no room beside it", "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee", std::string(43, 'e')},
        {"wider than the tip", "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee", ""},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.ellipsis) {
            auto* ellipsis = new cQNString(c.ellipsis);
            // Holds the string over the call; the Release after it gives up the test's reference
            // and leaves the string to the resources.
            ellipsis->AddRef();
            Resources().SetString(kEllipsisString, ellipsis);
            ellipsis->Release();
        } else {
            Resources().SetString(kEllipsisString, nullptr);
        }
        sQNToolTipInfo info = Info(longText.c_str(), kQNTipAtOnce);
        ASSERT_TRUE(Request(&info));
        // Read without Settle, as the cut is made while the request is handled.
        EXPECT_EQ(Tip()->GetCaption().Text(), c.expected);
    }
    // A text that fits stays whole.
    sQNToolTipInfo fits = Info(std::string(43, 'x').c_str(), kQNTipAtOnce);
    ASSERT_TRUE(Request(&fits));
    EXPECT_EQ(Tip()->GetCaption().Text(), std::string(43, 'x'));
    Resources().SetString(kEllipsisString, nullptr);
}

TEST_F(ToolTip, WithoutAFontOrARootTheServiceDoesNotStart) {
    auto* other = new cQNToolTipManager();
    other->AddRef();
    EXPECT_FALSE(other->Init(nullptr, 3, 1));
    EXPECT_FALSE(other->IsInitialized());
    void* out = nullptr;
    EXPECT_FALSE(other->QueryInterface(kIID_IQNToolTipManager, nullptr));
    EXPECT_TRUE(other->QueryInterface(kIID_IQNToolTipManager, &out));
    // Two references are given back: the one that the successful QueryInterface handed out and the
    // one taken after new. The call with a null out pointer failed and added none.
    other->Release();
    other->Release();
}

// The real timer: the tip shows at its first tick and goes at its third.
TEST_F(ToolTip, TheRealTimerShowsAndHidesTheTip) {
    // Set before the request, since the request is what starts the timer.
    m_manager->SetTickPeriodForTesting(750);
    sQNToolTipInfo info = Info("Timed");
    ASSERT_TRUE(Request(&info));
    const u32 start = plat::TimeGetTime();
    // Three ticks take about 2.25 seconds; the limit of 20 seconds only keeps a failing run from
    // hanging. Settle has to run in the loop, because the timer's ticks reach the service through
    // the server's queue.
    while (m_events.seen.size() < 2 && plat::TimeGetTime() - start < 20000) {
        QNSleep(20);
        Settle();
    }
    EXPECT_EQ(m_events.seen, (Seen{{kQNMsgTipShown, info.id}, {kQNMsgTipGone, info.id}}));
    EXPECT_FALSE(Shown());
}

} // namespace
