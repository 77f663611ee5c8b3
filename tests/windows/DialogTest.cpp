// Dialogs: the three backgrounds and what Init needs, every create operation, the modal
// road of closing and notifying buttons, dragging.
#include "WindowTestSupport.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/windows/QNWinBarGraph.h"
#include "framework/windows/QNWinBitmap.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinBtnGroup.h"
#include "framework/windows/QNWinComboBox.h"
#include "framework/windows/QNWinDialog.h"
#include "framework/windows/QNWinLabel.h"
#include "framework/windows/QNWinLineGraph.h"
#include "framework/windows/QNWinListBox.h"
#include "framework/windows/QNWinPanel.h"
#include "framework/windows/QNWinScrollBar.h"
#include "framework/windows/QNWinSlider.h"
#include "framework/windows/QNWinSpinBox.h"
#include "framework/windows/QNWinTextBox.h"
#include "framework/windows/QNWinTextEdit.h"
#include "framework/windows/QNWinXYGraph.h"
#include "platform/PlatDisplay.h"
#include "platform/PlatKeyboard.h"
#include "platform/PlatQueue.h"

#include <set>

namespace {

using voxtest::cProbeWin;
using voxtest::N;
using voxtest::W;
using voxtest::WindowsTest;

// The colour of cell (column, row) of image 8.
u16 CellColour(i32 column, i32 row) {
    // The cells count from 1 to 9 in the top four bits, so no two share a colour: (0, 0) is
    // 0x1021, (1, 1) is 0x5021 and (2, 2) is 0x9021.
    return static_cast<u16>(0x1000 * (row * 3 + column + 1) | 0x21);
}

// One notification as the callback received it. Equality covers all three fields, so a test can
// search for a call or compare whole lists.
struct sCall {
    u32 code;
    QNWord sender;
    QNWord user;
    bool operator==(const sCall&) const = default;
};
// The callback is a plain function and cannot capture the fixture, so this pointer leads it to the
// running test's list. It is null between tests, and Record then drops the call.
std::vector<sCall>* g_calls = nullptr;

void Record(u32 code, QNWord sender, QNWord user) {
    if (g_calls) {
        g_calls->push_back({code, sender, user});
    }
}

class DialogTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        // A failure here returns before g_calls is set, which leaves recording off.
        ASSERT_TRUE(Resources().Init());
        g_calls = &m_calls;
    }
    void TearDown() override {
        // Cleared before the base class tears down, so notifications sent while the windows go are
        // not recorded and the pointer does not outlive the fixture's list.
        g_calls = nullptr;
        WindowsTest::TearDown();
    }
    // Image 8: 3 x 3 cells of 24 x 24, each its own colour.
    void GiveFrameImage() {
        cQNBuffer* image = MakeBuffer(72, 72);
        ASSERT_TRUE(image->Lock(0x40));
        // Integer division finds the cell: pixel (50, 30) lies in column 2, row 1 and gets 0x6021.
        for (i32 y = 0; y < 72; ++y) {
            for (i32 x = 0; x < 72; ++x) {
                image->PutPixel(static_cast<u32>(x), static_cast<u32>(y),
                                CellColour(x / 24, y / 24));
            }
        }
        image->Unlock(0x40);
        Resources().SetImage(8, image);
    }
    // With add set, the dialog goes under the root, which also initialises it. Tests that call
    // Init themselves or run the dialog modally pass false.
    cQNWinDialog* MakeDialog(u32 mode, const sQNRect& rect, bool add = true) {
        auto* dialog = new cQNWinDialog(mode);
        Keep(dialog);
        dialog->SetRect(rect);
        if (add) {
            EXPECT_TRUE(Root().AddChild(dialog));
        }
        return dialog;
    }
    static void Click(i32 x, i32 y) {
        // The position travels in one word, x in the low 16 bits and y above it: (112, 202)
        // becomes 0x00CA0070. Both must therefore lie between 0 and 0xFFFF.
        const plat::Word point = static_cast<plat::Word>(x) | static_cast<plat::Word>(y) << 16;
        // Posting only queues the click. Nothing reacts until a message loop runs, so several
        // clicks can be lined up before a modal run.
        plat::PostMessage(plat::GetMainWindowHandle(), plat::kMsgLButtonDown, plat::kMkLButton,
                          point);
        plat::PostMessage(plat::GetMainWindowHandle(), plat::kMsgLButtonUp, 0, point);
        // A button keeps the mouse while it is over it: leaving lets the next click through.
        plat::PostMessage(plat::GetMainWindowHandle(), plat::kMsgMouseMove, 0, 5 | 5 << 16);
    }

    std::vector<sCall> m_calls;
};

TEST_F(DialogTest, InitNeedsTheCaptionFontAndAPictureOrTheFrame) {
    Resources().SetFont(0, TestFont());
    // No font 3.
    GiveFrameImage();
    // The frame image is there, so the missing caption font alone makes Init fail.
    EXPECT_FALSE(MakeDialog(kQNDialogFramed, {0, 0, 100, 60}, false)->Init());
    Resources().SetFont(3, TestFont(11));
    // Font 3 is set by now. This mode fails because the dialog was given no picture.
    EXPECT_FALSE(MakeDialog(kQNDialogPicture, {0, 0, 100, 60}, false)->Init());
    cQNWinDialog* colour = MakeDialog(kQNDialogColour, {0, 0, 100, 60}, false);
    EXPECT_TRUE(colour->Init());
    // A plain colour needs no picture prepared in advance, so this mode has no buffer of its own,
    // unlike the framed one below.
    EXPECT_EQ(colour->GetOwnBuffer(), nullptr);
    // This one is added to the root without a call to Init, and the checks below find it
    // initialised.
    cQNWinDialog* framed = MakeDialog(kQNDialogFramed, {0, 0, 100, 60});
    EXPECT_EQ(framed->GetFrameImage(), Resources().GetImage(8));
    EXPECT_NE(framed->GetOwnBuffer(), nullptr);
    sQNRect insets{};
    framed->GetFrameInsets(&insets);
    // The insets are margins in the order left, top, right, bottom, not corner coordinates. The
    // top one is the largest because it includes the title bar.
    EXPECT_EQ(insets, (sQNRect{6, 23, 6, 8}));
    EXPECT_EQ(framed->GetCaptionFont(), Resources().GetFont(3));
    EXPECT_EQ(framed->GetControlFont(), Resources().GetFont(0));
}

TEST_F(DialogTest, TheFramedTitleIsCentredInTheTitleBar) {
    Resources().SetFont(0, TestFont());
    Resources().SetFont(3, TestFont(11));
    GiveFrameImage();
    // The dialog is 200 by 100 pixels, and the coordinates in its own buffer start at 0 whatever
    // its place on the screen.
    cQNWinDialog* dialog = MakeDialog(kQNDialogFramed, {10, 10, 210, 110});
    ASSERT_TRUE(dialog->Draw());
    cQNBuffer* own = dialog->GetOwnBuffer();
    ASSERT_NE(own, nullptr);
    // The frame alone: corners from the corner cells, the centre from the middle one.
    EXPECT_EQ(PixelAt(own, 0, 0), CellColour(0, 0));
    EXPECT_EQ(PixelAt(own, 199, 99), CellColour(2, 2));
    EXPECT_EQ(PixelAt(own, 100, 50), CellColour(1, 1));
    // A copy of the frame without a caption. Pixels that differ from it after the next draw must
    // belong to the title.
    std::vector<u16> plain(200 * 100);
    for (i32 y = 0; y < 100; ++y) {
        for (i32 x = 0; x < 200; ++x) {
            plain[static_cast<size_t>(y * 200 + x)] = PixelAt(own, x, y);
        }
    }
    cQNString caption("Notice");
    dialog->SetCaption(&caption);
    ASSERT_TRUE(dialog->Draw());
    // Starting values outside the picture on the wrong sides: if no pixel changes, left stays
    // above right and the ASSERT after the loops stops the test.
    i32 left = 200, right = -1;
    for (i32 y = 0; y < 100; ++y) {
        for (i32 x = 0; x < 200; ++x) {
            if (PixelAt(own, x, y) == plain[static_cast<size_t>(y * 200 + x)]) {
                continue;
            }
            // The caption may touch only the rows from 6 to 22, above the client area that begins
            // at the top inset of 23.
            EXPECT_TRUE(y >= 6 && y < 23) << x << ", " << y;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    // Six characters measure 33 pixels: centred in 200 they start at 83 or 84.
    ASSERT_LE(left, right);
    // Doubling avoids half pixels: left + right + 1 is twice the middle of the text and 200 twice
    // the middle of the dialog. A title from 83 to 115 gives 199, one off. The tolerance of 2
    // leaves room for blank columns at the edges of the characters.
    EXPECT_LE(std::abs((left + right + 1) - 200), 2) << left << ".." << right;
}

TEST_F(DialogTest, EveryCreateOperationMakesAnInitialisedDirectChild) {
    Resources().SetFont(0, TestFont());
    Resources().SetFont(2, TestFont());
    Resources().SetFont(3, TestFont(11));
    cQNWinDialog* dialog = MakeDialog(kQNDialogColour, {20, 20, 420, 320});
    // A font different from resource font 0, set before any control is made, so the checks can
    // tell that the dialog handed on its own choice.
    cIQNFont* controlFont = TestFont(9);
    EXPECT_TRUE(dialog->SetControlFont(controlFont));
    cQNString text("Text");
    cQNBuffer* picture = MakeBuffer(16, 16, 0x1234);
    // One create operation: how to call it, the interface its window must answer to and the colour
    // it must have. The functions capture the test's locals by reference, so the table must not
    // outlive them.
    struct sCase {
        const char* name;
        std::function<cQNWin*(const sQNRect&)> create;
        u32 iid;
        bool colour1; // the window colour is resource colour 1
    };
    const sCase cases[] = {
        {"bitmap", [&](const sQNRect& r) { return dialog->CreateBitmap(r, picture); },
         kIID_IQNWinBitmap, false},
        {"list box", [&](const sQNRect& r) { return dialog->CreateListBox(r); }, kIID_IQNWinListBox,
         true},
        {"button", [&](const sQNRect& r) { return dialog->CreateButton(r, &text); }, kIID_IQNWinBtn,
         false},
        {"combo box", [&](const sQNRect& r) { return dialog->CreateComboBox(r, 1); },
         kIID_IQNWinComboBox, true},
        {"text edit", [&](const sQNRect& r) { return dialog->CreateTextEdit(r); },
         kIID_IQNWinTextEdit, true},
        {"slider", [&](const sQNRect& r) { return dialog->CreateSlider(r, 0, 10, 3, 1); },
         kIID_IQNWinSlider, false},
        {"scroll bar", [&](const sQNRect& r) { return dialog->CreateScrollBar(r, 0, 10, 3, 1); },
         kIID_IQNWinScrollBar, false},
        {"spin box", [&](const sQNRect& r) { return dialog->CreateSpinBox(r, 0, 10, 3); },
         kIID_IQNWinSpinBox, false},
        {"text box", [&](const sQNRect& r) { return dialog->CreateTextBox(r, &text); },
         kIID_IQNWinTextBox, true},
        {"check box", [&](const sQNRect& r) { return dialog->CreateCheckBox(r, &text); },
         kIID_IQNWinBtn, false},
        {"button group", [&](const sQNRect& r) { return dialog->CreateButtonGroup(r, &text); },
         kIID_IQNWinBtnGroup, false},
        {"line graph", [&](const sQNRect& r) { return dialog->CreateLineGraph(r); },
         kIID_IQNWinLineGraph, false},
        {"bar graph", [&](const sQNRect& r) { return dialog->CreateBarGraph(r); },
         kIID_IQNWinBarGraph, false},
        {"x-y graph", [&](const sQNRect& r) { return dialog->CreateXYGraph(r); },
         kIID_IQNWinXYGraph, false},
        // Last: it goes to the back, where the test finds it.
        {"label", [&](const sQNRect& r) { return dialog->CreateLabel(r, &text, 4, 1); },
         kIID_IQNWinLabel, true},
    };
    // Collects the ids across all cases. The insertion fails on a repeated one, which reveals a
    // clash between controls of different kinds.
    std::set<u32> ids;
    i32 top = 10;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool label = c.iid == kIID_IQNWinLabel;
        // Two columns below the bitmap; the label over the bitmap and beyond it.
        const i32 column = top < 280 ? 10 : 210;
        const i32 y = top < 280 ? top : top - 280 + 50;
        const sQNRect rect =
            label ? sQNRect{10, 5, 200, 40} : sQNRect{column, y, column + 150, y + 36};
        top += 40;
        // The dialog adds and initialises the window itself. The checks below rely on that and
        // make no such calls.
        cQNWin* window = c.create(rect);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(dialog->IsChild(window));
        EXPECT_EQ(window->GetParent(), dialog);
        EXPECT_TRUE(window->IsInitialized());
        // Buttons fit their captions and other controls hold their sizes; every control
        // stands where it was put.
        EXPECT_EQ(window->GetLeft(), rect.left);
        EXPECT_EQ(window->GetTop(), rect.top);
        EXPECT_NE(window->GetID(), 0u);
        EXPECT_TRUE(ids.insert(window->GetID()).second) << "IDs are unique";
        cIQNUnknown* part = nullptr;
        // A successful query hands out a reference, which the Release on the next line gives back.
        ASSERT_TRUE(window->QueryInterface(c.iid, reinterpret_cast<void**>(&part)));
        part->Release();
        if (c.colour1) {
            EXPECT_EQ(window->GetColor(), Resources().GetColor(1));
        }
        if (c.iid == kIID_IQNWinSpinBox) {
            auto* spin = static_cast<cQNWinSpinBox*>(window);
            u32 type = 0;
            i32 step = 0;
            // The create call names only the range and the value. Type 2 and step 1 are what the
            // dialog fills in.
            EXPECT_TRUE(spin->GetType(&type) && spin->GetStep(&step));
            EXPECT_EQ(type, 2u);
            EXPECT_EQ(step, 1);
        }
        if (c.iid == kIID_IQNWinListBox) {
            EXPECT_EQ(static_cast<cQNWinListBox*>(window)->GetFont(), controlFont);
        }
        if (c.iid == kIID_IQNWinTextBox) {
            auto* box = static_cast<cQNWinTextBox*>(window);
            EXPECT_STREQ(box->GetTextData(), "Text") << "the text handed on";
            EXPECT_EQ(box->GetCaption().Text(), "Text");
        }
        if (c.iid == kIID_IQNWinTextEdit) {
            EXPECT_EQ(static_cast<cQNWinTextEdit*>(window)->GetFont(), controlFont);
        }
    }

    // The label: the control font, colour 1, no background, mouse to the dialog, at the back.
    auto* label = static_cast<cQNWinLabel*>(dialog->GetChildren().back());
    EXPECT_EQ(label->GetFont(), controlFont);
    EXPECT_EQ(label->cQNWin::GetColor(), Resources().GetColor(1));
    EXPECT_FALSE(label->GetFillBackground());
    // The label and its window base have separate flags, so the class name in each call chooses
    // which set is asked.
    EXPECT_TRUE(label->cQNWinLabel::TestFlags(QNLABEL_PASSMOUSE));
    EXPECT_FALSE(label->cQNWin::TestFlags(QNWIN_REORDERABLE));
    m_log.clear();
    // The bitmap covers x 10 to 160 and the label 10 to 200 in the dialog, so x = 50 lies in both
    // and x = 180 in the label alone. The added 20 is the dialog's own position on the screen.
    cQNWin* bitmap = dialog->WindowFromPoint(20 + 50, 20 + 20);
    EXPECT_NE(bitmap, label) << "the bitmap lies in front of the label";
    EXPECT_TRUE(bitmap->QueryInterface(kIID_IQNWinBitmap, nullptr) == false &&
                dialog->IsChild(bitmap));
    EXPECT_EQ(dialog->WindowFromPoint(20 + 180, 20 + 20), label);
    EXPECT_TRUE(Mouse(kQNEventLButtonDown, 20 + 180, 20 + 20, kQNButtonLeft));
    EXPECT_TRUE(dialog->HasCapture()) << "the label passed the press to the dialog";
    // Ends the press, so the dialog does not keep the mouse while the drawing below is checked.
    Mouse(kQNEventLButtonUp, 20 + 180, 20 + 20);
    // The whole dialog draws with its children.
    Manager().InvalidateAll();
    Manager().Update();
    // Dialog position, bitmap position and two pixels inward give (32, 32). The label overlaps
    // this point too but lies behind, so the picture's colour must show.
    EXPECT_EQ(BufferPixel(20 + 10 + 2, 20 + 10 + 2), 0x1234) << "the bitmap";
}

TEST_F(DialogTest, ClosingAndNotifyingButtonsInAModalRun) {
    Resources().SetFont(0, TestFont());
    Resources().SetFont(3, TestFont(11));
    cQNWinDialog* dialog = MakeDialog(kQNDialogColour, {100, 100, 400, 300}, false);
    // The user value needs 40 bits, so a callback path that cut it to 32 would fail the
    // comparisons below.
    dialog->SetNotifyCallback(Record, 0xABCDEF0123ull);
    // The dialog is not under the root, so it is initialised by hand before controls are created
    // in it.
    ASSERT_TRUE(dialog->Init());
    cQNString ok("OK");
    cQNWin* notifying = dialog->CreateButton({10, 10, 70, 34}, &ok);
    ASSERT_NE(notifying, nullptr);
    auto* slider =
        static_cast<cQNWinSlider*>(dialog->CreateSlider({10, 150, 200, 170}, 0, 10, 3, 1));
    ASSERT_NE(slider, nullptr);
    // Changes the value from 3 to 7, which sends the notification 12 that is looked for after the
    // run.
    slider->SetValue(7);
    // A button inside a child panel is no direct child.
    auto* panel = new cQNWinPanel();
    panel->SetRect(100, 10, 200, 60);
    ASSERT_TRUE(dialog->AddChild(panel));
    cIQNWinBtn* inner = Resources().CreateButton(5, &ok, nullptr, nullptr, 0);
    inner->GetWindow()->SetRect(10, 10, 70, 34);
    ASSERT_TRUE(panel->AddChild(inner->GetWindow()));
    // The button's window is used again for the click, so something must hold it before the
    // Release gives up the reference from the create call.
    Keep(inner->GetWindow());
    inner->Release();
    cIQNWinBtn* closing = Resources().CreateButton(0, &ok, nullptr, nullptr, 0);
    closing->GetWindow()->SetRect(10, 100, 70, 124);
    ASSERT_TRUE(dialog->AddChild(closing->GetWindow()));
    Keep(closing->GetWindow());
    closing->Release();

    // Buttons fit their captions: each is clicked just inside its corner.
    auto inside = [](cQNWin* w, i32 dx, i32 dy) {
        Click(dx + w->GetLeft() + 2, dy + w->GetTop() + 2);
    };
    inside(notifying, 100, 100);
    inside(inner->GetWindow(), 200, 110);
    // This click has to come last: it ends the modal run, and clicks queued behind it would not
    // reach the dialog's buttons.
    inside(closing->GetWindow(), 100, 100);
    // Works through the clicks queued above and returns when the closing button has been pressed.
    EXPECT_EQ(Manager().DoModal(dialog), 0u);
    // The notifying button's 18 reaches the callback; the inner button's does not, though
    // its other notifications (passed up by the panel) do.
    std::vector<sCall> clicks;
    bool innerSeen = false;
    for (const sCall& call : m_calls) {
        if (call.code == 18) {
            clicks.push_back(call);
        }
        // The inner button was made with id 5, and its code 1 arriving at the dialog's callback
        // proves that the panel passes notifications up.
        innerSeen = innerSeen || (call.code == 1 && call.sender == 5);
    }
    // Exactly one 18 is expected, with the window pointer as its sender. The slider's 12 below
    // carries the control's id in that place, so the two codes must be read differently.
    EXPECT_EQ(clicks, (std::vector<sCall>{{18, W(notifying), 0xABCDEF0123ull}}));
    const sCall moved{12, N(static_cast<i32>(slider->cQNWin::GetID())), 0xABCDEF0123ull};
    EXPECT_NE(std::find(m_calls.begin(), m_calls.end(), moved), m_calls.end())
        << "the slider's change";
    EXPECT_TRUE(innerSeen);
    EXPECT_FALSE(dialog->OnNotify(18, W(notifying)));
    EXPECT_FALSE(dialog->OnNotify(12, 7));
    // OnNotify answered false, yet the call reached the callback with the dialog's user value: the
    // result does not tell whether the callback ran.
    EXPECT_EQ(m_calls.back(), (sCall{12, 7, 0xABCDEF0123ull}));
}

TEST_F(DialogTest, AMovableDialogFollowsTheMouseAndAFixedOnePassesItOn) {
    Resources().SetFont(3, TestFont(11));
    cQNWinDialog* movable = MakeDialog(kQNDialogColour, {50, 40, 250, 140});
    // The press at (60, 50) lies inside the dialog and starts the drag. The move to (70, 55)
    // shifts all four edges by (10, 5), so the size stays 200 by 100.
    EXPECT_TRUE(Mouse(kQNEventLButtonDown, 60, 50, kQNButtonLeft));
    EXPECT_TRUE(movable->TestFlags(QNWIN_DRAGGING));
    Mouse(kQNEventMouseMove, 70, 55, kQNButtonLeft);
    Mouse(kQNEventLButtonUp, 70, 55);
    EXPECT_EQ(movable->GetRectRef(), (sQNRect{60, 45, 260, 145}));
    EXPECT_FALSE(movable->TestFlags(QNWIN_DRAGGING));
    EXPECT_FALSE(movable->HasCapture());

    cProbeWin* parent = Make(&Root(), {300, 200, 600, 450});
    auto* fixed = new cQNWinDialog(kQNDialogColour);
    Keep(fixed);
    fixed->SetRect(20, 30, 120, 90);
    // Cleared before the dialog is added, so the press below starts no drag.
    fixed->SetFlags(QNWIN_MOVABLE, false);
    ASSERT_TRUE(parent->AddChild(fixed));
    Mouse(kQNEventLButtonDown, 330, 240, kQNButtonLeft);
    // Drops what the press logged, so the first entry is the result of the move.
    m_log.clear();
    Mouse(kQNEventMouseMove, 335, 245, kQNButtonLeft);
    Mouse(kQNEventLButtonUp, 335, 245);
    EXPECT_EQ(fixed->GetRectRef(), (sQNRect{20, 30, 120, 90}));
    ASSERT_FALSE(m_log.empty());
    // The parent gets the move in its own coordinates: (335, 245) less its corner at (300, 200) is
    // (35, 45). The fixed dialog's own offset of (20, 30) must not be taken off as well.
    EXPECT_EQ(m_log[0], (voxtest::sEvent{parent, kQNEventMouseMove, N(35), N(45), kQNButtonLeft}));
}

} // namespace
