// Spin boxes: value events from clicks and keys, the repeat by the clock, sizing and the
// text layout, the grouped text, and wide ranges.
#include "WindowTestSupport.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/windows/QNWinSpinBox.h"

#include <climits>

namespace {

using voxtest::cProbeWin;
using voxtest::cTestClock;
using voxtest::N;
using voxtest::sEvent;
using voxtest::WindowsTest;

// The id each test gives its box through Add(); Values() expects it in the first argument of the
// value events.
constexpr u32 kId = 0x5B;

// Add() puts a box under a probe window, and what the box sends to that parent ends up in m_log.
// Tests drive the box with the mouse through Press() and Release() or with direct key calls, then
// read the log or the value. Values() does not empty the log, so it returns what came since the
// last m_log.clear().
class SpinBoxTest : public WindowsTest {
protected:
    // A type-0 spin box of 16 x 32 at (10, 10) in a logging probe at (100, 100).
    cQNWinSpinBox* Add(i32 minimum, i32 maximum, i32 value) {
        EXPECT_TRUE(Resources().Init());
        m_parent = Make(&Root(), {100, 100, 500, 400}, 0x0101);
        auto* spin = new cQNWinSpinBox();
        Keep(spin);
        spin->SetID(kId);
        spin->SetRange(minimum, maximum);
        spin->SetValue(value);
        EXPECT_TRUE(m_parent->AddChild(spin));
        spin->SetRect(10, 10, 26, 42);
        // Delivers what the set-up may have posted, so that clearing the log next leaves a test
        // with its own events alone. Clearing first would let a late event into the test's log.
        Manager().Update();
        m_log.clear();
        return spin;
    }
    // Keeps the order of arrival and skips other event types; QNWinNumber turns the argument back
    // into a signed value, so negative values compare correctly.
    std::vector<i32> Values() {
        std::vector<i32> out;
        for (const sEvent& e : m_log) {
            if (e.type == kQNEventSpinValue) {
                EXPECT_EQ(e.a, kId);
                out.push_back(QNWinNumber(e.b));
            }
        }
        return out;
    }
    // The box is 32 high with one arrow above the other, 16 each, so 4 below the top hits the
    // upper arrow and 28 the lower one.
    void Press(cQNWinSpinBox* spin, bool up) {
        const sQNRect& abs = spin->GetAbsRectRef();
        Mouse(kQNEventMouseMove, abs.left + 8, abs.top + (up ? 4 : 28), 0);
        Mouse(kQNEventLButtonDown, abs.left + 8, abs.top + (up ? 4 : 28), 0x10);
    }
    void Release(cQNWinSpinBox* spin, bool up) {
        const sQNRect& abs = spin->GetAbsRectRef();
        Mouse(kQNEventLButtonUp, abs.left + 8, abs.top + (up ? 4 : 28), 0);
    }

    cProbeWin* m_parent = nullptr;
};

TEST_F(SpinBoxTest, ClicksAtTheTopSendNothingAndBelowSendTheValue) {
    cQNWinSpinBox* spin = Add(0, 10, 10);
    Press(spin, true);
    Release(spin, true);
    // The value starts at the maximum of 10, so an upward click changes nothing and no event goes
    // out.
    EXPECT_TRUE(Values().empty());
    Press(spin, false);
    Release(spin, false);
    // Checked after the release: the value event is still the last entry, so letting go adds no
    // event behind it.
    EXPECT_EQ(m_log.back(), (sEvent{m_parent, kQNEventSpinValue, kId, N(9), 0}));
    EXPECT_EQ(Values(), (std::vector<i32>{9}));
    EXPECT_EQ(spin->GetCaption().Text(), "9");
    m_log.clear();
    // Keys jump and step; others go on.
    spin->OnKeyDown(0x24, 0);
    spin->OnKeyDown(0x26, 0);
    spin->OnKeyDown(0x23, 0);
    spin->OnKeyDown(0x28, 0);
    spin->OnKeyDown(0x41, 2);
    // From 9, key 0x24 jumps to the minimum 0, 0x26 steps up to 1, 0x23 jumps to the maximum 10
    // and 0x28 steps down to 9.
    EXPECT_EQ(Values(), (std::vector<i32>{0, 1, 10, 9}));
    EXPECT_EQ(m_log.back(), (sEvent{m_parent, kQNEventKeyDown, 0x41, 2, 0}));
    // A range above the value keeps it until the next SetValue.
    spin->SetRange(5, 10);
    spin->SetValue(9);
    spin->SetRange(12, 20);
    EXPECT_EQ(spin->GetValue(), 9);
    spin->SetValue(0);
    EXPECT_EQ(spin->GetValue(), 12);
    // A minimum above the maximum ends at the maximum.
    spin->SetRange(30, 20);
    // The order of the limits shows here: raising 25 to the minimum gives 30, then the cap gives
    // 20. Capping first would end at 30.
    spin->SetValue(25);
    EXPECT_EQ(spin->GetValue(), 20);
}

TEST_F(SpinBoxTest, AHeldArrowRepeatsFasterAndFaster) {
    // Time moves by Advance() alone, so the test can stop exactly on a delay and then one
    // millisecond past it.
    cTestClock clock;
    cQNWinSpinBox* spin = Add(0, 1000, 0);
    Press(spin, true);
    EXPECT_EQ(spin->GetValue(), 1);
    i32 expected = 1;
    // Each wait a millisecond longer than the delay: 400, 350, ... 50, 50, 50.
    for (u32 delay : {400u, 350u, 300u, 250u, 200u, 150u, 100u, 50u, 50u, 50u}) {
        SCOPED_TRACE(delay);
        // At exactly the delay the value must stand; the step needs more than that, so it comes at
        // 401 and not at 400. The next wait counts from that step.
        clock.Advance(delay);
        Manager().Update();
        EXPECT_EQ(spin->GetValue(), expected);
        clock.Advance(1);
        Manager().Update();
        EXPECT_EQ(spin->GetValue(), ++expected);
    }
    // Off the arrow: no repeat, the delay back at 400; back on, the timing starts again.
    const sQNRect& abs = spin->GetAbsRectRef();
    Mouse(kQNEventMouseMove, abs.left + 8, abs.top + 28, 0x10);
    EXPECT_EQ(spin->GetRepeatDelay(), 400u);
    clock.Advance(1000);
    Manager().Update();
    EXPECT_EQ(spin->GetValue(), expected);
    Mouse(kQNEventMouseMove, abs.left + 8, abs.top + 4, 0x10);
    // No Advance() lies between the return to the arrow and this update, so the step must come
    // without waiting out a delay first.
    Manager().Update();
    EXPECT_EQ(spin->GetValue(), expected + 1);
    Release(spin, true);
    clock.Advance(1000);
    Manager().Update();
    EXPECT_EQ(spin->GetValue(), expected + 1);
}

TEST_F(SpinBoxTest, SizingAndTheTextLayout) {
    cQNWinSpinBox* spin = Add(0, 10, 0);
    // 6 x 5 is below the smallest size and grows to 8 x 8; two arrows share the height, which
    // makes each cell 4 high.
    spin->SetRect(0, 0, 6, 5);
    EXPECT_EQ(spin->GetWidth(), 8);
    EXPECT_EQ(spin->GetHeight(), 8);
    EXPECT_EQ(spin->GetCellWidth(), 8);
    EXPECT_EQ(spin->GetCellHeight(), 4);

    ASSERT_TRUE(spin->SetType(1));
    spin->SetFont(TestFont(12));
    spin->SetMargins(4, 1);
    spin->SetRect(0, 0, 60, 20);
    EXPECT_EQ(spin->GetCellWidth(), 10);
    EXPECT_EQ(spin->GetCellHeight(), 10);
    const sQNRect own{0, 0, 60, 20};
    // The field ends where the arrow cell and a margin begin: 60 - 10 - 4 = 46.
    EXPECT_EQ(spin->FieldRect(own), (sQNRect{0, 0, 46, 20}));
    // The margin of 4 comes off both sides of the field, and the 12-high font is centred in the
    // height of 20: (20 - 12) / 2 = 4.
    EXPECT_EQ(spin->TextRect(own), (sQNRect{4, 4, 42, 16}));
    EXPECT_EQ(spin->PartFromPoint(55, 3), 1u);
    EXPECT_EQ(spin->PartFromPoint(55, 15), 2u);
    EXPECT_EQ(spin->PartFromPoint(20, 3), 0u);
    EXPECT_FALSE(spin->SetType(3));
    EXPECT_FALSE(spin->SetTextAlign(3));

    // Arrows from a 4 x 2 grid of 10 x 7 cells.
    spin->SetType(0);
    spin->SetArrowImage(MakeBuffer(40, 14), nullptr);
    // The arrow cells set the least size: one cell wide, 10, and two cells high, 2 x 7 = 14.
    spin->SetRect(0, 0, 1, 1);
    EXPECT_EQ(spin->GetWidth(), 10);
    EXPECT_EQ(spin->GetHeight(), 14);
}

TEST_F(SpinBoxTest, TheValueTextPlainOrGrouped) {
    cQNWinSpinBox* spin = Add(INT_MIN, INT_MAX, 1234567);
    EXPECT_EQ(spin->GetCaption().Text(), "1234567");
    spin->SetFlag(QNSPIN_GROUPED, true);
    EXPECT_EQ(spin->GetCaption().Text(), "1,234,567");
    // The two flags exclude each other: setting this one clears QNSPIN_GROUPED, and clearing it
    // again does not bring the grouping back.
    spin->SetFlag(QNSPIN_NUMBER, true);
    EXPECT_FALSE(static_cast<cIQNWinSpinBox*>(spin)->TestFlags(QNSPIN_GROUPED));
    spin->SetFlag(QNSPIN_NUMBER, false);
    EXPECT_EQ(spin->GetCaption().Text(), "1234567");
    spin->SetValue(-5);
    EXPECT_EQ(spin->GetCaption().Text(), "-5");
}

TEST_F(SpinBoxTest, StepsAtTheEndsOfTheWholeRangeStayInside) {
    cQNWinSpinBox* spin = Add(INT_MIN, INT_MAX, INT_MAX - 1);
    spin->SetStep(1000);
    // INT_MAX - 1 + 1000 does not fit in an i32, so the step has to stop at the maximum instead of
    // wrapping to a negative value.
    spin->OnKeyDown(0x26, 0);
    EXPECT_EQ(spin->GetValue(), INT_MAX);
    spin->OnKeyDown(0x26, 0);
    EXPECT_EQ(spin->GetValue(), INT_MAX);
    spin->SetValue(INT_MIN + 1);
    spin->OnKeyDown(0x28, 0);
    EXPECT_EQ(spin->GetValue(), INT_MIN);
    // A negative step turns the keys round. Down subtracts it, INT_MIN - INT_MIN = 0, and up adds
    // it, 0 + INT_MIN = INT_MIN. The step cannot be negated in 32 bits.
    spin->SetStep(INT_MIN);
    spin->OnKeyDown(0x28, 0);
    EXPECT_EQ(spin->GetValue(), 0);
    spin->OnKeyDown(0x26, 0);
    EXPECT_EQ(spin->GetValue(), INT_MIN);
    // INT_MAX appears once, because the second key press changed nothing; INT_MIN + 1 is there
    // because SetValue sends an event too.
    EXPECT_EQ(Values(), (std::vector<i32>{INT_MAX, INT_MIN + 1, INT_MIN, 0, INT_MIN}));
}

TEST_F(SpinBoxTest, TheCreatorAndInit) {
    ASSERT_TRUE(Resources().Init());
    Resources().SetFont(0, TestFont(8));
    cIQNWinSpinBox* made = Resources().CreateSpinBox(3, 1, -10, 10, 2, 4);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetValue(), 4);
    i32 step = 0;
    made->GetStep(&step);
    EXPECT_EQ(step, 2);
    u32 type = 0;
    made->GetType(&type);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(made->GetWindow()->GetID(), 3u);
    // Init posts the value and takes the resource font for a field.
    cProbeWin* parent = Make(&Root(), {0, 0, 200, 200});
    auto* spin = static_cast<cQNWinSpinBox*>(made->GetWindow());
    // A font other than the resource font goes in first, so the check after AddChild proves that
    // it was replaced.
    spin->SetFont(TestFont(12));
    ASSERT_TRUE(parent->AddChild(spin));
    EXPECT_EQ(spin->GetFont(), Resources().GetFont(0));
    // The log is cleared after AddChild but before the update, so the value found at the front was
    // posted and delivered by the update.
    m_log.clear();
    Manager().Update();
    EXPECT_EQ(m_log.front(), (sEvent{parent, kQNEventSpinValue, 3, N(4), 0}));
    // This box came from the creator and was not handed to Keep(), so the test releases it itself.
    made->Release();
}

} // namespace
