// Combo boxes: the state after Init, choices through the drop-down list's modal run driven
// by posted input, keys, Enter in the edit, sizes, and empty lists.
#include "WindowTestSupport.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/windows/QNWinComboBox.h"
#include "framework/windows/QNWinListBox.h"
#include "framework/windows/QNWinTextEdit.h"
#include "platform/PlatKeyboard.h"
#include "platform/PlatQueue.h"

namespace {

using voxtest::cProbeWin;
using voxtest::sEvent;
using voxtest::W;
using voxtest::WindowsTest;

constexpr u32 kId = 0x33;
// A message number of the test's own. Posted to a probe, it lets test code run inside the list's
// modal run.
constexpr u32 kTick = 0x4000;

// The drop-down call doesn't return until the list closes. Tests therefore post the closing click
// or key first, then open the list, and check the result afterwards.
class ComboBoxTest : public WindowsTest {
protected:
    // A combo box of 120 x 12 at (10, 10) in a logging probe at (100, 100), with the
    // items, the test font and a four-part button strip (parts of 16 x 12, part k in
    // Part(k)) as resource image 10.
    cQNWinComboBox* Add(std::initializer_list<const char*> items) {
        EXPECT_TRUE(Resources().Init());
        cQNBuffer* strip = MakeBuffer(64, 12);
        EXPECT_TRUE(strip->Lock(1));
        for (i32 k = 0; k < 4; ++k) {
            const sQNRect r{k * 16, 0, k * 16 + 16, 12};
            strip->FillRect(Part(k), &r, nullptr);
        }
        strip->Unlock(1);
        Resources().SetImage(10, strip);
        Resources().SetFont(0, TestFont(8));
        m_parent = Make(&Root(), {100, 100, 500, 400}, 0x0101);
        auto* combo = new cQNWinComboBox();
        Keep(combo);
        combo->SetID(kId);
        for (const char* item : items) {
            // Index -2 appends, so the items keep the order of the list. Index -1 is refused, as
            // the sizes test shows.
            combo->InsertString(item, -2);
        }
        EXPECT_TRUE(m_parent->AddChild(combo));
        combo->SetRect(10, 10, 130, 22);
        // Drops what the setup logged, so that tests see their own events alone.
        m_log.clear();
        return combo;
    }
    // Gives 0x1111, 0x2222, 0x3333 and 0x4444, which differ from one another and from the parent's
    // 0x0101.
    static u16 Part(i32 k) { return static_cast<u16>(0x1111 * (k + 1)); }
    std::string EditText(cQNWinComboBox* combo) {
        cQNString text;
        combo->GetTextEdit()->GetText(&text);
        return text.Text();
    }
    // Neither processes events nor clears the log, so a test that looks at a second action has to
    // clear m_log itself.
    std::vector<sEvent> Notes() {
        std::vector<sEvent> out;
        for (const sEvent& e : m_log) {
            if (e.type == kQNEventNotify) {
                out.push_back(e);
            }
        }
        return out;
    }
    // A change is told by two notifications in this order: 15 with the window, then 11 with the
    // id.
    std::vector<sEvent> Changed(cQNWin* combo) {
        return {{m_parent, kQNEventNotify, 15, W(combo), 0},
                {m_parent, kQNEventNotify, 11, kId, 0}};
    }
    // Packs x into the low 16 bits and y above them, in root coordinates. Both must lie in 0 to
    // 65535, or x would spill into y.
    static void PostClick(i32 x, i32 y) {
        const plat::Word point = static_cast<plat::Word>(x) | static_cast<plat::Word>(y) << 16;
        plat::PostMessage(QNGetMainWindowHandle(), plat::kMsgLButtonDown, plat::kMkLButton, point);
        plat::PostMessage(QNGetMainWindowHandle(), plat::kMsgLButtonUp, 0, point);
    }
    static void PostKey(u32 vk) {
        plat::PostMessage(QNGetMainWindowHandle(), plat::kMsgKeyDown, vk, 1);
    }
    // Draws first, then reads the middle of the 16 x 12 button, where the whole part has one
    // colour.
    u16 ButtonPixel(cQNWinComboBox* combo) {
        Manager().Update();
        const sQNRect& abs = combo->GetAbsRectRef();
        const sQNRect button = combo->GetButtonRect();
        return BufferPixel(static_cast<u32>(abs.left + button.left + 8),
                           static_cast<u32>(abs.top + button.top + 6));
    }

    cProbeWin* m_parent = nullptr;
};

// The button takes the right 16 of 120, from 104, and the edit ends at 103, which leaves a gap of
// 1. Disabling switches the button from part 1 to part 0 and disables the edit as well.
TEST_F(ComboBoxTest, AfterInitItShowsPartOneAnEmptyEditAndNoSelection) {
    cQNWinComboBox* combo = Add({"one", "two"});
    ASSERT_TRUE(combo->IsInitialized());
    EXPECT_EQ(combo->GetButtonPart(), 1);
    EXPECT_EQ(ButtonPixel(combo), Part(1));
    EXPECT_EQ(combo->GetButtonRect(), (sQNRect{104, 0, 120, 12}));
    cIQNWinTextEdit* edit = combo->GetTextEdit();
    ASSERT_NE(edit, nullptr);
    i32 style = 0;
    edit->GetBorderStyle(&style);
    EXPECT_EQ(style, 2);
    EXPECT_EQ(edit->GetWindow()->GetRectRef(), (sQNRect{0, 0, 103, 12}));
    EXPECT_EQ(combo->GetSelection(), -1);
    EXPECT_EQ(EditText(combo), "");
    combo->SetFlags(QNWIN_ENABLED, false);
    EXPECT_EQ(ButtonPixel(combo), Part(0));
    EXPECT_FALSE(edit->GetWindow()->IsEnabled());
}

TEST_F(ComboBoxTest, ChoosingTheThirdRow) {
    cQNWinComboBox* combo = Add({"one", "two", "three", "four", "five"});
    const sQNRect& abs = combo->GetAbsRectRef();
    // The list lies below the combo box: rows of 8 from its top (row margin 0).
    PostClick(abs.left + 20, abs.bottom + 2 * 8 + 4);
    // The point (110, 5) is relative to the combo box and lies in its button, so this call opens
    // the list and returns once the posted click has chosen.
    ASSERT_TRUE(combo->OnLButtonDown(110, 5, 0x10));
    EXPECT_EQ(combo->GetSelection(), 2);
    EXPECT_EQ(EditText(combo), "three");
    EXPECT_EQ(Notes(), Changed(combo));
    EXPECT_FALSE(combo->IsOpen());
    EXPECT_EQ(ButtonPixel(combo), Part(1));
    // The list must be gone from the root after the run, not merely hidden.
    EXPECT_EQ(Root().GetChildByID(kQNComboListId), nullptr);
}

TEST_F(ComboBoxTest, WhileOpenThePartIsTwoAndEnablingIsRefused) {
    cQNWinComboBox* combo = Add({"one", "two", "three"});
    cProbeWin* watcher = Make(&Root(), {0, 0, 1, 1});
    // The starting values are all different from the expected ones, so the test also fails if the
    // hook never runs.
    struct {
        bool open = false;
        i32 part = -1;
        u32 refused = 1;
        i32 listHeight = 0;
        i32 listTop = 0;
        bool captured = false;
    } seen;
    // Runs when the tick is dispatched inside the modal run, the one moment at which the open
    // state can be seen. Results are stored and checked after the run.
    watcher->before = [&](cProbeWin*, const sQNMessage* m) {
        if (m->id != kTick) {
            return;
        }
        seen.open = combo->IsOpen();
        seen.part = combo->GetButtonPart();
        seen.refused = combo->SetFlags(QNWIN_ENABLED, false);
        if (cQNWin* list = Root().GetChildByID(kQNComboListId)) {
            seen.listHeight = list->GetHeight();
            seen.listTop = list->GetTop();
            seen.captured = list->HasCapture();
        }
        // Without this click nothing would close the list, and OnKeyDown below would not return.
        PostClick(1, 1); // outside the list
    };
    Manager().PostEvent(watcher, kTick, 0, 0, 0);
    // Key 40 is the down arrow. With Alt it opens the list, while without it the selection moves.
    ASSERT_TRUE(combo->OnKeyDown(40, kQNModAlt));
    EXPECT_TRUE(seen.open);
    EXPECT_EQ(seen.part, 2);
    EXPECT_EQ(seen.refused, 0u);
    EXPECT_EQ(seen.listHeight, 3 * 8);
    EXPECT_EQ(seen.listTop, combo->GetAbsRectRef().bottom);
    EXPECT_TRUE(seen.captured);
    EXPECT_TRUE(combo->IsEnabled());
    EXPECT_EQ(combo->GetSelection(), -1);
    EXPECT_TRUE(Notes().empty());
}

TEST_F(ComboBoxTest, EscapeAndClicksOutsideChangeNothing) {
    cQNWinComboBox* combo = Add({"one", "two", "three"});
    // The false keeps this call from notifying, which the empty Notes() below depend on.
    combo->SetSelection(1, false);
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        if (way == 0) {
            PostKey(27);
        } else {
            PostClick(5, 5);
        }
        ASSERT_TRUE(combo->DropDown());
        EXPECT_EQ(combo->GetSelection(), 1);
        EXPECT_EQ(EditText(combo), "two");
        EXPECT_TRUE(Notes().empty());
    }
    // Keys in the list move its highlight; Enter chooses it.
    PostKey(40);
    PostKey(13);
    ASSERT_TRUE(combo->DropDown());
    EXPECT_EQ(combo->GetSelection(), 2);
    EXPECT_EQ(Notes(), Changed(combo));
}

// Up (38) and down (40) stop at the ends without wrapping. They answer true there as well, but
// notify of nothing when the selection stays.
TEST_F(ComboBoxTest, KeysMoveTheSelectionWithinTheItems) {
    cQNWinComboBox* combo = Add({"one", "two", "three"});
    combo->SetSelection(0, false);
    EXPECT_TRUE(combo->OnKeyDown(38, 0));
    EXPECT_EQ(combo->GetSelection(), 0);
    EXPECT_TRUE(Notes().empty());
    EXPECT_TRUE(combo->OnKeyDown(40, 0));
    EXPECT_TRUE(combo->OnKeyDown(40, 0));
    EXPECT_EQ(combo->GetSelection(), 2);
    EXPECT_EQ(EditText(combo), "three");
    m_log.clear();
    EXPECT_TRUE(combo->OnKeyDown(40, 0));
    EXPECT_EQ(combo->GetSelection(), 2);
    EXPECT_TRUE(Notes().empty());
    // Other keys go on.
    combo->OnKeyDown(65, 0);
    // The whole log is compared, so this also proves that the down arrow at the last item was not
    // passed to the parent.
    EXPECT_EQ(m_log, (std::vector<sEvent>{{m_parent, kQNEventKeyDown, 65, 0, 0}}));
}

// Enter sends the same pair as a choice from the list, yet the selection stays -1. A parent must
// be ready for a change without a selected item.
TEST_F(ComboBoxTest, EnterInTheEditNotifiesAndTypingDoesNot) {
    cQNWinComboBox* combo = Add({"one", "two"});
    auto* edit = static_cast<cQNWinTextEdit*>(combo->GetTextEdit()->GetWindow());
    edit->OnChar('x');
    EXPECT_TRUE(Notes().empty());
    edit->OnKeyDown(13, 0);
    EXPECT_EQ(Notes(), Changed(combo));
    EXPECT_EQ(combo->GetSelection(), -1);
}

TEST_F(ComboBoxTest, SizesInsertionsAndEmptyLists) {
    cQNWinComboBox* combo = Add({"a", "b", "c"});
    sQNRect limits{};
    combo->GetSizeLimits(&limits);
    // Button 16 + gap 1 + the edit's borders and margins (2 + 3 + 3); the edit's line.
    EXPECT_EQ(limits, (sQNRect{25, 12, 0x7FFFFFFF, 0x7FFFFFFF}));
    // A rect of 5 x 5 is raised to the least size, 25 x 12, with the corner kept. Setting it again
    // must give the same result.
    combo->SetRect(10, 10, 15, 15);
    EXPECT_EQ(combo->GetRectRef(), (sQNRect{10, 10, 35, 22}));
    combo->SetRect(10, 10, 15, 15);
    EXPECT_EQ(combo->GetRectRef(), (sQNRect{10, 10, 35, 22}));

    combo->SetSelection(1, false);
    // Inserting at the selected index leaves the index and the edit's text as they were.
    EXPECT_TRUE(combo->InsertString("z", 1));
    EXPECT_EQ(combo->GetSelection(), 1);
    EXPECT_EQ(EditText(combo), "b");
    cQNString text;
    EXPECT_TRUE(combo->GetItemText(1, &text));
    EXPECT_EQ(text.Text(), "z");
    EXPECT_FALSE(combo->InsertString("q", -1));
    EXPECT_EQ(combo->GetCount(), 4);
    // With four items, index 4 is the first one past the end.
    EXPECT_FALSE(combo->RemoveItem(4));
    EXPECT_FALSE(combo->RemoveItem(-1));

    // Empty: everything answers as it should and the drop-down still ends.
    combo->RemoveAll();
    EXPECT_EQ(combo->GetSelection(), -1);
    EXPECT_FALSE(combo->RemoveItem(0));
    EXPECT_FALSE(combo->SetSelection(0, true));
    EXPECT_FALSE(combo->GetItemText(0, &text));
    // Starts at 7 so that the -1 further down is known to have been written by GetSelectedText,
    // which answers true even without a selection.
    i32 index = 7;
    EXPECT_FALSE(combo->FindString(&index, &text));
    EXPECT_TRUE(combo->GetSelectedText(&index, &text));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(combo->GetColor(3), 0xDEADBEEFu);
    EXPECT_FALSE(combo->SetColor(3, 0));
    // Posted before DropDown, since an empty list has no row to choose and still needs something
    // to end its run.
    PostClick(2, 2);
    m_log.clear();
    EXPECT_TRUE(combo->DropDown());
    EXPECT_TRUE(Notes().empty());
}

} // namespace
