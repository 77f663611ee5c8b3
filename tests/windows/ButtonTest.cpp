// Buttons: the notifications of presses, releases and hovers, the image cells and their
// three-part drawing, the size limits, the click sound and the tooltip requests.
#include "WindowTestSupport.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/windows/QNToolTipManager.h"
#include "framework/windows/QNWinBtn.h"

namespace {

using voxtest::cProbeWin;
using voxtest::cRecordingSound;
using voxtest::N;
using voxtest::sEvent;
using voxtest::W;
using voxtest::WindowsTest;

using Button = WindowsTest;

// Most notifications carry this id in their first word. Code 18 carries the button's window value
// instead, which is why the expected lists mix kId and W(button).
constexpr u32 kId = 0x77;

// Takes the tooltip requests, answering each show with the next id.
class cTipWatcher : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    // The watcher lives on the test's stack, so AddRef and Release answer a constant and nothing
    // is counted or deleted.
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    // Takes a message that is not a show as a hide, so the watcher may be registered for just the
    // two tip messages. The sender's info is copied before the id is written, so the id appears in
    // the sender's structure but not in the copy in shown.
    bool DoMessage(const sQNMessage* m) override {
        if (m->id == kQNMsgTipShow) {
            auto* info = reinterpret_cast<sQNToolTipInfo*>(m->a);
            shown.push_back(*info);
            // The copied info holds just a pointer to the text, so the characters are kept
            // separately while the pointer is still good.
            text = info->text ? cQNString(info->text).Text() : "";
            info->id = nextId++;
        } else {
            hidden.push_back(static_cast<u32>(m->a));
        }
        return true;
    }
    std::vector<sQNToolTipInfo> shown;
    std::vector<u32> hidden;
    std::string text;
    // The first show is answered with 42 and the second with 43. The tooltip test relies on both.
    u32 nextId = 42;
};

class ButtonTest : public WindowsTest {
protected:
    // A button in a probe parent at (100, 100): the button at (20, 20), 60 x 24 in it.
    cQNWinBtn* MakeButton(bool toggle = false) {
        m_parent = Make(&Root(), {100, 100, 400, 400});
        auto* button = new cQNWinBtn();
        Keep(button);
        button->SetID(kId);
        button->SetStyle(QNBTN_AUTOSIZE, false);
        if (toggle) {
            button->SetStyle(QNBTN_TOGGLE, true);
        }
        // Before Init a caption button without a font is 0 x 0 at most.
        EXPECT_TRUE(m_parent->AddChild(button));
        button->SetRect(20, 20, 80, 44);
        return button;
    }
    // The notifications the parent received, in order.
    std::vector<sEvent> Notifications() {
        // Notifications are posted, so the queue has to be worked off before the log is read.
        Manager().ProcessEvents();
        std::vector<sEvent> seen;
        for (const sEvent& e : m_log) {
            if (e.type == kQNEventNotify) {
                seen.push_back(e);
            }
        }
        // This drops the other logged events too, not just the notifications that were picked out.
        m_log.clear();
        return seen;
    }
    // Builds an expected event at m_parent, so MakeButton must have run before.
    sEvent Note(u32 code, QNWord b, QNWord c = 0) { return {m_parent, kQNEventNotify, code, b, c}; }

    // A strip of cells whose pixel values name the cell and the column.
    cQNBuffer* Strip(i32 cells, i32 cellWidth, i32 height) {
        cQNBuffer* strip = MakeBuffer(cells * cellWidth, height);
        EXPECT_TRUE(strip->Lock(0x40));
        for (i32 y = 0; y < height; ++y) {
            for (i32 x = 0; x < cells * cellWidth; ++x) {
                strip->PutPixel(
                    static_cast<u32>(x), static_cast<u32>(y),
                    static_cast<u32>(((x / cellWidth) << 12) | (x % cellWidth) | 0x100));
            }
        }
        strip->Unlock(0x40);
        return strip;
    }

    // Null until MakeButton sets it.
    cProbeWin* m_parent = nullptr;
};

// Code 19 frames the click, with 1 for the press and 0 for the release, and the check (2) and the
// click pair (18, 1) come between. A plain button ends up checked as well, though it is no toggle.
TEST_F(ButtonTest, APlainClickPostsPressCheckClickAndRelease) {
    cQNWinBtn* button = MakeButton();
    Notifications();
    EXPECT_TRUE(Mouse(kQNEventLButtonDown, 130, 130, kQNButtonLeft));
    EXPECT_TRUE(button->HasCapture());
    EXPECT_TRUE(Mouse(kQNEventLButtonUp, 131, 131));
    EXPECT_EQ(Notifications(),
              (std::vector<sEvent>{Note(19, kId, 1), Note(2, kId), Note(18, W(button)),
                                   Note(1, kId), Note(19, kId, 0)}));
    EXPECT_TRUE(button->IsChecked());
    EXPECT_TRUE(button->HasCapture()) << "released inside, the button keeps the mouse";
    EXPECT_FALSE(button->TestStyle(QNBTN_PRESSED));
}

// Leaving with the button held posts one 19 with 0 and the release outside posts another, so a
// parent must accept two in a row. Codes 2, 18 and 1 stay away, and so the button is not checked.
TEST_F(ButtonTest, PressLeaveAndReleaseOutsideReportsNoClick) {
    cQNWinBtn* button = MakeButton();
    cRecordingSound click(0x33);
    // The sound object is on the stack, so it must be taken out of the registry again before the
    // test returns.
    ASSERT_TRUE(Sounds().AddSound(&click));
    button->SetSound(0, 0x33);
    Notifications();
    Mouse(kQNEventLButtonDown, 130, 130, kQNButtonLeft);
    Mouse(kQNEventMouseMove, 300, 300, kQNButtonLeft);
    Mouse(kQNEventLButtonUp, 300, 300);
    EXPECT_EQ(Notifications(),
              (std::vector<sEvent>{Note(19, kId, 1), Note(19, kId, 0), Note(19, kId, 0)}));
    EXPECT_FALSE(button->HasCapture());
    EXPECT_FALSE(button->IsChecked());
    // The press alone plays once, as the resource sound test shows, so the second play belongs to
    // the leaving or the release.
    EXPECT_EQ(click.plays.size(), 2u);
    Sounds().RemoveSound(0x33, false);
}

// Entering sets the hover flag and takes the capture without a notification. The single 19 with 0
// comes from leaving, although nothing was pressed.
TEST_F(ButtonTest, HoverTakesTheMouseAndLeavingGivesItBack) {
    cQNWinBtn* button = MakeButton();
    Notifications();
    Mouse(kQNEventMouseMove, 130, 130);
    EXPECT_TRUE(button->HasCapture());
    EXPECT_TRUE(button->TestStyle(QNBTN_HOVER));
    Mouse(kQNEventMouseMove, 10, 10);
    EXPECT_FALSE(button->HasCapture());
    EXPECT_FALSE(button->TestStyle(QNBTN_HOVER));
    EXPECT_EQ(Notifications(), (std::vector<sEvent>{Note(19, kId, 0)}));
}

// A toggle button posts its check and click codes while the mouse button is still down, and no
// code 19 at all. The log is read between press and release to prove which of them caused the
// events.
TEST_F(ButtonTest, AToggleButtonClicksOnThePressAndNothingOnTheRelease) {
    cQNWinBtn* button = MakeButton(true);
    Notifications();
    Mouse(kQNEventLButtonDown, 130, 130, kQNButtonLeft);
    EXPECT_EQ(Notifications(),
              (std::vector<sEvent>{Note(2, kId), Note(18, W(button)), Note(1, kId)}));
    EXPECT_TRUE(button->IsChecked());
    Mouse(kQNEventLButtonUp, 130, 130);
    EXPECT_EQ(Notifications(), (std::vector<sEvent>{}));
    // Every set of the checked flag tells, even to the same value.
    button->Check();
    button->Check();
    EXPECT_EQ(Notifications(), (std::vector<sEvent>{Note(2, kId), Note(2, kId)}));
}

// The 50 wide cell gives 16 columns to each third (50 / 3). The left end is columns 0 to 15, the
// tile 16 to 31 and the right end 34 to 49, so columns 32 and 33 are not drawn. At 120 wide the
// middle spans x 26 to 113, which is 88 pixels: five whole tiles and 8 columns of a sixth.
TEST_F(ButtonTest, AThreePartButtonDrawsItsEndsAndTilesTheMiddle) {
    cQNBuffer* strip = Strip(4, 50, 30);
    auto* button = new cQNWinBtn();
    Keep(button);
    button->SetStyle(QNBTN_AUTOSIZE, false);
    const sQNRect bounds{0, 0, 200, 30};
    // The bounds are 200 wide and kind 2 splits them into four cells, hence a cell width of 50.
    ASSERT_TRUE(button->SetImage(2, strip, &bounds));
    EXPECT_EQ(button->GetCellWidth(), 50);
    EXPECT_EQ(button->GetCellHeight(), 30);
    // The rect asks for a height of 80 and the image brings it down to 30, so the button covers
    // rows 10 to 39.
    button->SetRect(10, 10, 130, 90);
    EXPECT_EQ(button->GetHeight(), 30) << "an image fixes the height";
    ASSERT_TRUE(Root().AddChild(button));
    FillBuffer(0);
    Manager().Update();
    // Idle and enabled, the button shows cell 1.
    const u32 normal = 1 << 12 | 0x100;
    struct sProbe {
        u32 x;
        u32 column;
    };
    // The probes sit in pairs on both sides of a seam: 25 and 26 at the left end, 41 and 42 where
    // the tile starts again, 113 and 114 at the right end.
    const sProbe probes[] = {{10, 0},  {25, 15},  {26, 16},  {41, 31},
                             {42, 16}, {113, 23}, {114, 34}, {129, 49}};
    for (const sProbe& p : probes) {
        EXPECT_EQ(BufferPixel(p.x, 20), normal | p.column) << p.x;
    }
    // The first column right of the button and the first row below it still hold the fill value.
    EXPECT_EQ(BufferPixel(130, 20), 0);
    EXPECT_EQ(BufferPixel(20, 40), 0);

    // Hovered, the fourth cell; disabled, the first.
    button->SetButtonFlag(QNBTN_HOVER, true);
    Manager().Update();
    EXPECT_EQ(BufferPixel(10, 20), (3u << 12) | 0x100);
    button->SetFlags(QNWIN_ENABLED, false);
    Manager().Update();
    // The test doesn't clear the hover flag, so the disabled cell takes precedence over the
    // hovered one. Without the 0x100 in the strip this pixel would equal the background.
    EXPECT_EQ(BufferPixel(10, 20), 0x100u);
}

// Kind 7 splits the 128 wide strip into eight cells of 16. Placement 1 puts the cell at the right,
// 100 - 16 = 84, and the caption at the inset 2. Placements 0 and 2 put the cell at 0 and the
// caption at 16 + 2 = 18.
TEST_F(ButtonTest, ARadioButtonPutsItsCellByTheCaptionPlacement) {
    cQNBuffer* strip = Strip(8, 16, 16);
    cIQNFont* font = TestFont();
    struct sCase {
        u32 placement;
        i32 cellX;
        i32 captionX;
    };
    // 100 x 20, insets 2: the caption "ab" is 9 wide.
    const sCase cases[] = {{1, 84, 2}, {0, 0, 18}, {2, 0, 18}};
    for (const sCase& c : cases) {
        auto* button = new cQNWinBtn();
        // These buttons get no parent and are not handed to Keep, so the loop takes its own
        // reference and gives it back at the end.
        button->AddRef();
        button->SetStyle(QNBTN_AUTOSIZE, false);
        button->SetFont(font);
        button->SetInsetsHV(2, 2);
        button->SetTextAlign(c.placement);
        cQNString caption("ab");
        button->SetCaption(caption);
        const sQNRect bounds{0, 0, 128, 16};
        ASSERT_TRUE(button->SetImage(7, strip, &bounds));
        button->SetRect(0, 0, 100, 20);
        EXPECT_EQ(button->GetWidth(), 100);
        EXPECT_EQ(button->GetImageOffset().x, c.cellX) << c.placement;
        EXPECT_EQ(button->GetHeight(), 16) << "the cell fixes the height";
        EXPECT_EQ(button->GetImageOffset().y, 0);
        EXPECT_EQ(button->GetCaptionRect().left, c.captionX) << c.placement;
        // Unchecked and idle: cell 1.
        EXPECT_EQ(button->GetCurrentCellLeft(), 16);
        button->Check();
        // The cell's left edge is measured in the strip: 16 is cell 1 for unchecked, 0 is cell 0
        // for checked.
        EXPECT_EQ(button->GetCurrentCellLeft(), 0);
        button->Release();
    }
}

// SetImage takes kinds 1 to 7 and needs a rect. A refused call doesn't use up the one chance,
// since kind 3 is still accepted after three failures. Its cell is 40 / 4 = 10 wide.
TEST_F(ButtonTest, TheImageIsGivenOnceAndOnlyBeforeInit) {
    cQNBuffer* first = MakeBuffer(40, 10);
    cQNBuffer* second = MakeBuffer(80, 20);
    const sQNRect rect{0, 0, 40, 10};
    auto* button = new cQNWinBtn();
    Keep(button);
    EXPECT_FALSE(button->SetImage(0, first, &rect));
    EXPECT_FALSE(button->SetImage(2, first, nullptr));
    EXPECT_FALSE(button->SetImage(8, first, &rect));
    ASSERT_TRUE(button->SetImage(3, first, &rect));
    EXPECT_FALSE(button->SetImage(3, second, &rect));
    EXPECT_EQ(button->GetImage(), first);
    EXPECT_EQ(button->GetCellWidth(), 10);

    auto* later = new cQNWinBtn();
    Keep(later);
    ASSERT_TRUE(Root().AddChild(later));
    // Without image 14 Init asked for kind 2 and had no rect to give.
    EXPECT_EQ(later->GetImageKind(), 2u);
    // Adding the button to the root ran Init, and from then on an image is refused even though the
    // button has none.
    EXPECT_FALSE(later->SetImage(3, second, &rect));
    EXPECT_EQ(later->GetImage(), nullptr);
}

// The limits are least width, least height, greatest width, greatest height. With the caption,
// kind 1 needs 9 + 1 + 3 = 13 by 8 + 2 + 4 = 14. Kinds 2 and 5 have cells of 160 / 4 = 40, kinds 6
// and 7 cells of 160 / 8 = 20. Kind 6 adds caption and insets to its cell: 20 + 13 = 33.
TEST_F(ButtonTest, SizeLimitsByKind) {
    cIQNFont* font = TestFont();
    cQNBuffer* strip = MakeBuffer(160, 16);
    struct sCase {
        const char* what;
        u32 kind; // 0: none given
        bool image;
        bool caption;
        bool withFont;
        sQNRect limits;
    };
    // "ab" measures 9 x 8; insets 1, 2, 3, 4.
    const sCase cases[] = {
        {"kind 0, no caption", 0, false, false, false, {16, 16, 16, 16}},
        {"kind 0, caption, no font", 0, false, true, false, {0, 0, 0, 0}},
        {"kind 0, caption", 0, false, true, true, {9, 8, 9, 8}},
        {"kind 1", 1, false, true, true, {13, 14, 0xFFFF, 0xFFFF}},
        {"kind 2, no image", 2, false, true, true, {13, 14, 0xFFFF, 0xFFFF}},
        {"kind 2, image", 2, true, true, true, {40, 16, 0xFFFF, 16}},
        {"kind 2, image, no caption", 2, true, false, true, {40, 16, 0xFFFF, 16}},
        {"kind 5", 5, true, true, true, {40, 16, 40, 16}},
        {"kind 6, caption", 6, true, true, true, {33, 16, 0xFFFF, 16}},
        {"kind 7, no caption", 7, true, false, true, {20, 16, 20, 16}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto* button = new cQNWinBtn();
        button->AddRef();
        button->SetStyle(QNBTN_AUTOSIZE, false);
        // The text "ab" is set in all cases, so the cases without a caption depend on this style
        // and not on an empty string.
        button->SetStyle(QNBTN_CAPTION, c.caption);
        button->SetInsets(1, 2, 3, 4);
        if (c.withFont) {
            button->SetFont(font);
        }
        cQNString caption("ab");
        button->SetCaption(caption);
        const sQNRect bounds{0, 0, 160, 16};
        if (c.kind != 0) {
            // The image may be null here but the rect may not. Kind 0 skips the call because
            // SetImage refuses it.
            ASSERT_TRUE(button->SetImage(c.kind, c.image ? strip : nullptr, &bounds));
        }
        sQNRect limits{};
        EXPECT_TRUE(button->GetSizeLimits(&limits));
        EXPECT_EQ(limits, c.limits);
        button->Release();
    }
}

// The sound and volume are set in the resources before the button is made, and the button gets no
// SetSound of its own. One press must give exactly one play, at 700.
TEST_F(ButtonTest, TheClickSoundIsResourceSoundTwoAtTheResourceVolume) {
    cRecordingSound click(0x44);
    ASSERT_TRUE(Sounds().AddSound(&click));
    Resources().SetSound(2, 0x44);
    Resources().SetSoundVolume(700);
    MakeButton();
    Mouse(kQNEventLButtonDown, 130, 130, kQNButtonLeft);
    EXPECT_EQ(click.plays, (std::vector<cRecordingSound::sPlay>{{700, false, 1}}));
    Resources().SetSoundVolume(1024);
    // The sound is on the stack and must leave the registry before it is destroyed.
    Sounds().RemoveSound(0x44, false);
}

// The request's flags are the value from SetTooltipFlags plus 1, and plus 2 more when
// QNBTN_TIPFLAG2 is set: 0x200000 + 1 at first, 0x10000 + 3 later.
TEST_F(ButtonTest, TheTooltipRequestCarriesTheFlagsAndTheAnchor) {
    cTipWatcher watcher;
    cQNMessageServer* server = m_framework->GetMessageServer();
    server->AddNotification(&watcher, kQNMsgTipShow);
    server->AddNotification(&watcher, kQNMsgTipHideAny);
    cQNWinBtn* button = MakeButton();
    button->SetStyle(QNBTN_TOOLTIP, true);
    button->SetStyle(QNBTN_TIPFLAG2, false);
    button->SetTooltipFlags(0x200000);
    Mouse(kQNEventMouseMove, 130, 130);
    EXPECT_TRUE(watcher.shown.empty()) << "no text, no tip";
    // Leaving ends the hover, so that the next move counts as a new entry and can ask for a tip.
    Mouse(kQNEventMouseMove, 10, 10);

    cQNString tip("Save the building");
    button->SetTooltip(tip);
    Mouse(kQNEventMouseMove, 130, 130);
    ASSERT_EQ(watcher.shown.size(), 1u);
    EXPECT_EQ(watcher.shown[0].version, 1u);
    EXPECT_EQ(watcher.shown[0].flags, 0x200000u + 1);
    EXPECT_EQ(watcher.text, "Save the building");
    // Without a tooltip point the anchor is the whole button in root coordinates.
    EXPECT_EQ(watcher.shown[0].anchor, (sQNRect{120, 120, 180, 144}));
    EXPECT_EQ(watcher.shown[0].backColour, 0xFFFFE0u);
    // The watcher wrote this id into the request, and the button keeps it to name the tip when
    // hiding it.
    EXPECT_EQ(button->GetTooltipId(), 42u);

    // A press hides it with the id it got.
    Mouse(kQNEventLButtonDown, 130, 130, kQNButtonLeft);
    // An assertion that stops the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(watcher.hidden.empty());
    EXPECT_EQ(watcher.hidden.back(), 42u);
    Mouse(kQNEventLButtonUp, 300, 300);

    // Anchored at a point of the button, in root coordinates, with both tip flags.
    button->SetStyle(QNBTN_TIPFLAG2, true);
    button->SetTooltipFlags(0x10000);
    button->SetTooltipPoint(5, 6);
    Mouse(kQNEventMouseMove, 130, 130);
    ASSERT_EQ(watcher.shown.size(), 2u);
    EXPECT_EQ(watcher.shown[1].flags, 0x10000u + 3);
    // The point (5, 6) is added to the button's corner (120, 120) and gives an anchor without
    // width or height.
    EXPECT_EQ(watcher.shown[1].anchor, (sQNRect{125, 126, 125, 126}));
    EXPECT_EQ(button->GetTooltipId(), 43u);
    // The watcher is on the stack, so both registrations must end before the test returns.
    server->RemoveNotification(&watcher, kQNMsgTipShow);
    server->RemoveNotification(&watcher, kQNMsgTipHideAny);
}

} // namespace
