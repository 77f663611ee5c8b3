// Button groups: the column layout and its limits, the click's notifications, refused
// buttons and colours, and disabling.
#include "WindowTestSupport.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinBtnGroup.h"
#include "framework/windows/QNWinLabel.h"

namespace {

using voxtest::cProbeWin;
using voxtest::sEvent;
using voxtest::WindowsTest;

// The parent's log identifies the group by this id, so it must match the one in the notification
// that the click test expects.
constexpr u32 kGroupId = 0x909;

// A group that logs the notifications its buttons send it.
class cLoggingGroup : public cQNWinBtnGroup {
public:
    // Each code is recorded before the base class handles the message, so the list keeps arrival
    // order even if that handling triggers further notifications. The message is still forwarded,
    // so normal selection behaviour stays intact.
    bool DoMessage(const sQNMessage* event) override {
        if (event->id == kQNEventNotify) {
            codes.push_back(static_cast<u32>(event->a));
        }
        return cQNWinBtnGroup::DoMessage(event);
    }
    std::vector<u32> codes;
};

class ButtonGroupTest : public WindowsTest {
protected:
    // A group without label or button captions in a logging probe at (100, 100).
    cLoggingGroup* Add(bool label = false) {
        // EXPECT is used here because the ASSERT macros return without a value and cannot compile
        // in a function that returns a pointer.
        EXPECT_TRUE(Resources().Init());
        Resources().SetFont(0, TestFont(8));
        Resources().SetFont(2, TestFont(8));
        m_parent = Make(&Root(), {100, 100, 500, 400}, 0x0101);
        auto* group = new cLoggingGroup();
        Keep(group);
        group->SetID(kGroupId);
        cQNString caption("Group");
        // The caption is set even when no label is wanted; the group keeps it and a label switched
        // on later shows it.
        group->SetCaption(&caption);
        group->SetFlag(QNGROUP_LABEL, label);
        group->SetFlag(QNGROUP_BTNCAPTIONS, false);
        EXPECT_TRUE(m_parent->AddChild(group));
        // Events logged during setup are dropped, so a test sees only what it causes itself.
        m_log.clear();
        return group;
    }
    // A radio button whose cells are 60 x 20.
    bool AddButton(cQNWinBtnGroup* group, u32 id) {
        // All buttons of a test share one strip, created on the first call. It is 480 wide and a
        // button comes out 60 wide, which makes eight cells side by side.
        cQNString caption("b");
        const sQNRect cells{0, 0, 480, 20};
        return group->AddButton(id, caption, 0, m_strip ? m_strip : (m_strip = MakeBuffer(480, 20)),
                                &cells);
    }
    static bool GroupFlag(cQNWinBtnGroup* group, u32 mask) {
        // The cast makes the call use the interface's TestFlags.
        return static_cast<cIQNWinBtnGroup*>(group)->TestFlags(mask);
    }
    // Returns a copy of the rectangle as left, top, right, bottom. The id must exist, since an
    // unknown one yields a null child that is dereferenced here.
    sQNRect RectOf(cQNWinBtnGroup* group, u32 id) { return group->GetChildByID(id)->GetRectRef(); }

    cProbeWin* m_parent = nullptr;
    cQNBuffer* m_strip = nullptr;
};

TEST_F(ButtonGroupTest, OneColumnFitsThreeButtons) {
    cLoggingGroup* group = Add();
    group->SetLayout(0, 100);
    for (u32 id : {1u, 2u, 3u}) {
        ASSERT_TRUE(AddButton(group, id));
    }
    sQNRect limits{};
    ASSERT_TRUE(group->GetSizeLimits(&limits));
    // Both minimums are 68: 4 + 60 + 4 across, and 4 + 3 * 20 + 4 down, which stays within the
    // column height of 100.
    EXPECT_EQ(limits, (sQNRect{68, 68, 0xFFFF, 0xFFFF}));
    group->FitSize();
    EXPECT_EQ(group->GetWidth(), 68);
    EXPECT_EQ(group->GetHeight(), 68);
    EXPECT_EQ(RectOf(group, 1), (sQNRect{4, 4, 64, 24}));
    EXPECT_EQ(RectOf(group, 2), (sQNRect{4, 24, 64, 44}));
    EXPECT_EQ(RectOf(group, 3), (sQNRect{4, 44, 64, 64}));
}

TEST_F(ButtonGroupTest, AFourthButtonStartsASecondColumnAtHeightSeventy) {
    cLoggingGroup* group = Add();
    for (u32 id = 1; id <= 6; ++id) {
        ASSERT_TRUE(AddButton(group, id));
    }
    // Three buttons need 68 of the 70 available and a fourth would need 88, so button 4 opens a
    // new column. Its left edge is 4 + 60 + 4 = 68. No SetLayout call is made, so the column
    // height follows the rectangle.
    group->SetRect(0, 0, 200, 70);
    EXPECT_EQ(group->GetColumnHeight(), 70);
    EXPECT_EQ(RectOf(group, 3).top, 44);
    EXPECT_EQ(RectOf(group, 4).left, 68);
    EXPECT_EQ(RectOf(group, 4).top, 4);
    EXPECT_EQ(RectOf(group, 6).top, 44);
    // The created group: label, no fill, a border, mode 0 with the rect's height.
    const sQNRect rect{0, 0, 150, 90};
    cQNString caption("Made");
    cIQNWinBtnGroup* made = Resources().CreateButtonGroup(7, &caption, &rect);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->TestFlags(QNGROUP_LABEL | QNGROUP_BORDER));
    EXPECT_FALSE(made->TestFlags(QNGROUP_FILL));
    EXPECT_EQ(static_cast<cQNWinBtnGroup*>(made->GetWindow())->GetColumnHeight(), 90);
    made->Release();
}

TEST_F(ButtonGroupTest, AClickOnAnUnselectedButtonSelectsIt) {
    cLoggingGroup* group = Add();
    for (u32 id : {1u, 2u}) {
        ASSERT_TRUE(AddButton(group, id));
    }
    group->FitSize();
    ASSERT_TRUE(group->Select(1));
    // Lets the notifications of the initial selection arrive before both logs are cleared;
    // otherwise they would mix with those of the click.
    for (int i = 0; i < 3; ++i) {
        Manager().Update();
    }
    group->codes.clear();
    m_log.clear();
    const sQNRect& abs = group->GetChildByID(2)->GetAbsRectRef();
    Mouse(kQNEventLButtonDown, abs.left + 5, abs.top + 5, 0x10);
    Mouse(kQNEventLButtonUp, abs.left + 5, abs.top + 5, 0);
    for (int i = 0; i < 4; ++i) {
        Manager().Update();
    }
    // The comparison covers order and count, so an extra, missing or swapped notification fails
    // the test.
    EXPECT_EQ(group->codes, (std::vector<u32>{19, 2, 18, 1, 19, 2, 2}));
    std::vector<sEvent> notes;
    for (const sEvent& e : m_log) {
        if (e.type == kQNEventNotify) {
            notes.push_back(e);
        }
    }
    // Of everything the group receives, the parent gets exactly one notification, carrying the
    // group's id rather than the button's.
    EXPECT_EQ(notes, (std::vector<sEvent>{{m_parent, kQNEventNotify, 3, kGroupId, 0}}));
    EXPECT_EQ(group->GetSelected(), 2u);
    cIQNWinBtn* first = nullptr;
    // The query hands out an interface that has to be released after use. Button 1 must have lost
    // its check when button 2 was selected.
    ASSERT_TRUE(group->QueryButton(1, reinterpret_cast<void**>(&first)));
    EXPECT_FALSE(first->IsChecked());
    first->Release();
    // Selecting an unknown id fails and leaves the current selection alone.
    EXPECT_FALSE(group->Select(99));
    EXPECT_EQ(group->GetSelected(), 2u);
}

TEST_F(ButtonGroupTest, RefusedButtonsAndColoursAndDisabling) {
    cLoggingGroup* group = Add(true);
    ASSERT_TRUE(AddButton(group, 1));
    // Zero, an id already in use and the label's own id are all refused, and the child count
    // afterwards shows that no refused button was left behind.
    EXPECT_FALSE(AddButton(group, 0));
    EXPECT_FALSE(AddButton(group, 1));
    EXPECT_FALSE(AddButton(group, kQNGroupLabelId));
    EXPECT_EQ(group->GetChildCount(), 2u); // the label and one button
    EXPECT_FALSE(group->SetColor(5, 0x1234));
    EXPECT_FALSE(group->ResetColor(5));

    ASSERT_TRUE(AddButton(group, 2));
    ASSERT_TRUE(group->SetColor(1, 0x0F0F));
    ASSERT_TRUE(GroupFlag(group, QNGROUP_LABELDISABLEDCOLOR));
    auto* label = static_cast<cQNWinLabel*>(group->GetChildByID(kQNGroupLabelId));
    ASSERT_NE(label, nullptr);
    // Disabling the group reaches both buttons, and the label switches to the colour set in slot
    // 1.
    group->SetFlags(QNWIN_ENABLED, false);
    EXPECT_FALSE(group->GetChildByID(1)->IsEnabled());
    EXPECT_FALSE(group->GetChildByID(2)->IsEnabled());
    u32 colour = 0;
    label->GetTextColor(&colour);
    EXPECT_EQ(colour, 0x0F0Fu);
    // The button colour flag follows the font's own colour.
    ASSERT_TRUE(group->SetColor(2, 0x4321));
    EXPECT_TRUE(GroupFlag(group, QNGROUP_BTNCOLOR));
    ASSERT_TRUE(group->ResetColor(2));
    EXPECT_FALSE(GroupFlag(group, QNGROUP_BTNCOLOR));
    // The label goes and comes back with the caption.
    group->SetFlag(QNGROUP_LABEL, false);
    EXPECT_EQ(group->GetChildByID(kQNGroupLabelId), nullptr);
    group->SetFlag(QNGROUP_LABEL, true);
    // The label is looked up afresh because the earlier child was removed with the flag. Its text
    // comes from the caption the group kept.
    auto* again = static_cast<cQNWinLabel*>(group->GetChildByID(kQNGroupLabelId));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetCaption().Text(), "Group");
    EXPECT_TRUE(group->RemoveButton(2));
    // Once button 2 is gone, its id is unknown, so removing or moving it again reports failure.
    EXPECT_FALSE(group->RemoveButton(2));
    EXPECT_FALSE(group->MoveButton(2, 0, 0));
}

} // namespace
