// Sliders and scroll bars: geometry, steps, the notification script, auto-repeat by the
// clock, pixels of plain and art drawing, and wide or degenerate ranges.
#include "WindowTestSupport.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/windows/QNWinScrollBar.h"
#include "framework/windows/QNWinSlider.h"

#include <climits>

namespace {

using voxtest::cProbeWin;
using voxtest::cTestClock;
using voxtest::N;
using voxtest::sEvent;
using voxtest::W;
using voxtest::WindowsTest;

// The control's id, which the parent gets back in notifications 12 and 13.
constexpr u32 kId = 0x51;

class SliderTest : public WindowsTest {
protected:
    // A probe parent at (100, 100) holding the control at (10, 10); the parent logs.
    template <class T> T* Add(const sQNRect& rect) {
        // Each call makes a new parent at the same place, so m_parent and the expected notes
        // belong to the control added last, and a later control covers an earlier one on screen.
        m_parent = Make(&Root(), {100, 100, 500, 400});
        auto* control = new T();
        Keep(control);
        control->SetID(kId);
        EXPECT_TRUE(m_parent->AddChild(control));
        control->SetRect(rect.left + 10, rect.top + 10, rect.right + 10, rect.bottom + 10);
        EXPECT_TRUE(control->Init());
        // Drops what the set-up itself logged, so a test sees only the events it causes.
        m_log.clear();
        return control;
    }
    // Root coordinates of a point of the control.
    bool At(u32 type, cQNWin* control, i32 x, i32 y) {
        const sQNRect& abs = control->GetAbsRectRef();
        return Mouse(type, abs.left + x, abs.top + y, type == kQNEventLButtonUp ? 0 : 0x10);
    }
    // What the parent logs for one value change, in order: 14 with the control's pointer, then 12
    // with its id.
    std::vector<sEvent> Notes(cQNWin* control) {
        return {{m_parent, kQNEventNotify, 14, W(control), 0},
                {m_parent, kQNEventNotify, 12, kId, 0}};
    }
    // A strip of n parts along x (or y), part k filled with Colour(k).
    cQNBuffer* Strip(i32 n, i32 part, bool down = false) {
        cQNBuffer* image = down ? MakeBuffer(part, n * part) : MakeBuffer(n * part, part);
        EXPECT_TRUE(image->Lock(1));
        for (i32 k = 0; k < n; ++k) {
            // Part k covers k * part up to but not including (k + 1) * part, so neighbours do not
            // overlap.
            const sQNRect r = down ? sQNRect{0, k * part, part, (k + 1) * part}
                                   : sQNRect{k * part, 0, (k + 1) * part, part};
            image->FillRect(Colour(k), &r, nullptr);
        }
        image->Unlock(1);
        return image;
    }
    // k + 1 keeps part 0 from being 0. The products fit 16 bits without wrapping up to k = 30,
    // well above the twelve parts used here.
    static u16 Colour(i32 k) { return static_cast<u16>(0x0841 * (k + 1)); }

    cProbeWin* m_parent = nullptr;
};

TEST_F(SliderTest, ANewSliderIsVerticalWithItsThumbAtTheBottom) {
    auto* slider = Add<cQNWinSlider>({0, 0, 32, 96});
    // A second slider with no parent, rect or Init shows the size the constructor gives by itself.
    auto* fresh = new cQNWinSlider();
    Keep(fresh);
    EXPECT_EQ(fresh->GetRectRef(), (sQNRect{0, 0, 32, 96}));
    EXPECT_EQ(slider->GetOrientationValue(), kQNSliderVertical);
    EXPECT_EQ(slider->GetMinimum(), 0);
    EXPECT_EQ(slider->GetMaximum(), 32);
    EXPECT_EQ(slider->GetValue(), 0);
    // The minimum is at the bottom: the track starts at 96 - 32 = 64, the height less the thumb,
    // and ends at 0.
    EXPECT_EQ(slider->GetTrackStart(), 64);
    EXPECT_EQ(slider->GetTrackEnd(), 0);
    EXPECT_EQ(slider->GetThumbRect(), (sQNRect{0, 64, 32, 96}));
    // Equal ends keep the thumb at the track start.
    slider->SetMaximum(0);
    // With the maximum equal to the minimum there is no range to divide by, and the thumb stays
    // where the minimum is.
    EXPECT_EQ(slider->GetThumbPosition(), 64);
}

// The track starts after the first arrow and ends one arrow and one thumb before the far edge: 100
// - 16 - 16 = 68. The thumb lies at start + length * (value - minimum) / range, so value 50 of 0
// to 100 gives 16 + 52 / 2 = 42, and 11 of 10 to 20 gives 20 + 240 / 10 = 44.
TEST_F(SliderTest, ScrollBarGeometryByLengthAndOrientation) {
    struct sRow {
        i32 orientation;
        sQNRect rect;
        i32 minimum, maximum, value;
        i32 trackStart, trackEnd;
        sQNRect thumb;
    };
    const sRow rows[] = {
        {2, {0, 0, 16, 100}, 0, 100, 50, 16, 68, {0, 42, 16, 58}},
        {2, {0, 0, 16, 100}, 0, 100, 100, 16, 68, {0, 68, 16, 84}},
        {2, {0, 0, 20, 300}, 10, 20, 11, 20, 260, {0, 44, 20, 64}},
        {1, {0, 0, 200, 16}, 0, 10, 10, 16, 168, {168, 0, 184, 16}},
        {1, {0, 0, 200, 16}, 0, 10, 0, 16, 168, {16, 0, 32, 16}},
        // At the bar's own minimum size the track has no length.
        {1, {0, 0, 60, 20}, -5, 5, 0, 20, 20, {20, 0, 40, 20}},
        // Other orientations lay out as vertical.
        {0, {0, 0, 16, 100}, 0, 100, 0, 16, 68, {0, 16, 16, 32}},
    };
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.rect.bottom * 100 + row.value);
        auto* bar = Add<cQNWinScrollBar>(row.rect);
        static_cast<cIQNWinScrollBar*>(bar)->SetOrientation(row.orientation);
        // Set again because Add gave the rect while the bar still had its first orientation.
        bar->SetRect(10, 10, 10 + row.rect.right, 10 + row.rect.bottom);
        // The range goes in before the value, since SetValue holds the value to the range in
        // force.
        bar->SetRange(row.minimum, row.maximum);
        bar->SetValue(row.value);
        EXPECT_EQ(bar->GetTrackStart(), row.trackStart);
        EXPECT_EQ(bar->GetTrackEnd(), row.trackEnd);
        EXPECT_EQ(bar->GetThumbRect(), row.thumb);
    }
}

TEST_F(SliderTest, SizeLimitsAndCrossSizesFromTheStrips) {
    auto* bar = Add<cQNWinScrollBar>({0, 0, 16, 100});
    sQNRect limits{};
    ASSERT_TRUE(bar->GetSizeLimits(&limits));
    // Along its axis a bar needs room for two arrows and a thumb, 3 * 16 = 48. Across it, least
    // and greatest size are the same.
    EXPECT_EQ(limits, (sQNRect{16, 48, 16, 0xFFFF}));
    static_cast<cIQNWinScrollBar*>(bar)->SetOrientation(1);
    bar->SetRect(10, 10, 110, 30);
    ASSERT_TRUE(bar->GetSizeLimits(&limits));
    EXPECT_EQ(limits, (sQNRect{60, 20, 0xFFFF, 20}));
    static_cast<cIQNWinScrollBar*>(bar)->SetOrientation(7);
    // An orientation other than 1 or 2 is stored as 0, for which the size limits and a strip image
    // are refused.
    EXPECT_EQ(bar->GetOrientation(), 0);
    EXPECT_FALSE(bar->GetSizeLimits(&limits));

    // Twelve parts of 10 x 14: a horizontal bar takes the strip's height, a vertical one
    // a part's width, and its parts start at the seventh.
    cQNBuffer* twelve = MakeBuffer(120, 14);
    static_cast<cIQNWinScrollBar*>(bar)->SetOrientation(1);
    ASSERT_TRUE(bar->SetImage(0u, twelve, 0u));
    EXPECT_EQ(bar->GetHeight(), 14);
    // The thumb is as long as the bar is thick, 14, although a part of the strip is only 10 wide.
    EXPECT_EQ(bar->GetThumbWidth(), 14);
    EXPECT_EQ(bar->GetPartRect(), (sQNRect{0, 0, 10, 14}));
    static_cast<cIQNWinScrollBar*>(bar)->SetOrientation(2);
    ASSERT_TRUE(bar->SetImage(0u, twelve, 0u));
    EXPECT_EQ(bar->GetWidth(), 10);
    EXPECT_EQ(bar->GetThumbHeight(), 10);
    // The seventh part starts at 6 * 10 = 60.
    EXPECT_EQ(bar->GetPartRect(), (sQNRect{60, 0, 70, 14}));
    static_cast<cIQNWinScrollBar*>(bar)->SetOrientation(0);
    EXPECT_FALSE(bar->SetImage(0u, twelve, 0u));
    // No image: the bar keeps its size.
    EXPECT_TRUE(bar->SetImage(0u, nullptr, 0u));
    EXPECT_EQ(bar->GetImage(), nullptr);

    // Four parts: a quarter of the strip along the slider's axis.
    auto* slider = Add<cQNWinSlider>({0, 0, 100, 40});
    slider->SetOrientation(1);
    ASSERT_TRUE(slider->SetImage(MakeBuffer(48, 11), nullptr));
    EXPECT_EQ(slider->GetHeight(), 11);
    EXPECT_EQ(slider->GetThumbWidth(), 11);
    slider->SetRect(10, 10, 110, 60);
    // The strip fixes the thickness: a height of 50 is asked for, but the bottom stays at 10 + 11
    // = 21.
    EXPECT_EQ(slider->GetRectRef(), (sQNRect{10, 10, 110, 21}));
    slider->SetOrientation(2);
    ASSERT_TRUE(slider->SetImage(MakeBuffer(9, 36), nullptr));
    EXPECT_EQ(slider->GetWidth(), 9);
    EXPECT_EQ(slider->GetThumbHeight(), 9);
    slider->SetOrientation(3);
    EXPECT_FALSE(slider->SetImage(nullptr, nullptr));
    EXPECT_EQ(slider->GetPartRect(), (sQNRect{0, 0, 16, 16}));
}

TEST_F(SliderTest, PartsUnderThePoint) {
    auto* bar = Add<cQNWinScrollBar>({0, 0, 16, 100});
    bar->SetRange(0, 100);
    bar->SetValue(50); // thumb 42..57
    struct sRow {
        i32 x, y, part;
        bool inside;
    };
    // The rows come in pairs at the first and last pixel of each part: arrows 0 to 15 and 84 to
    // 99, thumb 42 to 57, track between. Coordinates 100 and 16 are already outside.
    const sRow rows[] = {
        {8, 0, 1, true},    {8, 15, 1, true},  {8, 16, 3, true},   {8, 41, 3, true},
        {8, 42, 5, true},   {8, 57, 5, true},  {8, 58, 4, true},   {8, 83, 4, true},
        {8, 84, 2, true},   {8, 99, 2, true},  {8, 100, 0, false}, {-1, 50, 0, false},
        {16, 50, 0, false}, {8, -1, 0, false},
    };
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.y);
        // Starts at -1 so that the misses show that part is written as 0 even when the answer is
        // false.
        i32 part = -1;
        EXPECT_EQ(bar->PartFromPoint(&part, row.x, row.y), row.inside);
        EXPECT_EQ(part, row.part);
    }
}

TEST_F(SliderTest, StepsDivideTheRange) {
    auto* bar = Add<cQNWinScrollBar>({0, 0, 16, 100});
    bar->SetRange(0, 90);
    bar->SetStepCounts(90, 11);
    EXPECT_EQ(bar->GetLineStep(), 1u);
    // 90 / 11 is cut down to 8. One page and one line up then give 9, and two pages down stop at
    // the minimum instead of going to -7.
    EXPECT_EQ(bar->GetPageStep(), 8u);
    bar->PageIncrease();
    bar->LineIncrease();
    EXPECT_EQ(bar->GetValue(), 9);
    bar->PageDecrease();
    bar->PageDecrease();
    EXPECT_EQ(bar->GetValue(), 0);
    EXPECT_FALSE(bar->SetLineStep(0));
    EXPECT_FALSE(bar->SetPageStep(0));
    ASSERT_TRUE(bar->SetLineStep(30));
    // Setting a step works backwards to the count: 90 / 30 = 3.
    EXPECT_EQ(bar->GetLineCount(), 3u);
    EXPECT_EQ(bar->GetLineStep(), 30u);

    // An empty range takes no step: the counts fall to 0 and both ends are reached.
    bar->SetRange(0, 0);
    bar->SetStepCounts(0, 0);
    EXPECT_EQ(bar->GetLineCount(), 0u);
    EXPECT_EQ(bar->GetLineStep(), 0u);
    EXPECT_EQ(bar->GetPageStep(), 0u);
    m_log.clear();
    bar->LineIncrease();
    bar->PageIncrease();
    bar->LineDecrease();
    bar->PageDecrease();
    EXPECT_EQ(bar->GetValue(), 0);
    EXPECT_TRUE(m_log.empty());
    // The index helpers answer the first index and the minimum, without wrapping.
    EXPECT_EQ(bar->GetLineIndex(), 0u);
    EXPECT_EQ(bar->GetPageIndex(), 0u);
    EXPECT_EQ(bar->GetLineValue(5), 0);
    EXPECT_EQ(bar->GetPageValue(5), 0);
    bar->SetRange(0, 100);
    bar->SetStepCounts(11, 0);
    bar->SetValue(50);
    EXPECT_EQ(bar->GetLineIndex(), 5u);
    EXPECT_EQ(bar->GetLineValue(3), 30);
}

TEST_F(SliderTest, SetValueNotifiesChangedThenItsId) {
    auto* slider = Add<cQNWinSlider>({0, 0, 32, 96});
    EXPECT_TRUE(slider->SetValue(5));
    EXPECT_EQ(m_log, Notes(slider));
    m_log.clear();
    EXPECT_FALSE(slider->SetValue(5));
    EXPECT_TRUE(m_log.empty());
    // The request, not the stored value, is compared: beyond the end notifies each time.
    EXPECT_TRUE(slider->SetValue(100));
    EXPECT_TRUE(slider->SetValue(100));
    EXPECT_EQ(slider->GetValue(), 32);
    // Two requests for 100, each with its pair of notes, though the stored value stayed at 32 on
    // the second.
    EXPECT_EQ(m_log.size(), 4u);
    // A minimum above the value leaves it until the next SetValue.
    slider->SetMinimum(40);
    EXPECT_EQ(slider->GetValue(), 32);
    EXPECT_TRUE(slider->SetValue(0));
    EXPECT_EQ(slider->GetValue(), 40); // minimum above maximum: the minimum wins

    // A parent that sets the value from inside a notification is refused, silently.
    slider->SetMinimum(0);
    std::vector<bool> nested;
    // The hook calls back into the slider for each of the two notes. Both nested calls answer
    // false, and since the log holds only the outer pair, they send nothing of their own.
    m_parent->before = [&](cProbeWin*, const sQNMessage* m) {
        if (m->id == kQNEventNotify) {
            nested.push_back(slider->SetValue(3));
        }
    };
    m_log.clear();
    EXPECT_TRUE(slider->SetValue(20));
    EXPECT_EQ(nested, (std::vector<bool>{false, false}));
    EXPECT_EQ(m_log, Notes(slider));
    EXPECT_EQ(slider->GetValue(), 20);
}

TEST_F(SliderTest, DraggingASliderNotifiesEveryMoveAndTheRelease) {
    auto* slider = Add<cQNWinSlider>({0, 0, 32, 96});
    // p = y - 16 in [0, 96]; value = (64 - p) / 2.
    EXPECT_TRUE(At(kQNEventLButtonDown, slider, 16, 48));
    // y 48 gives p = 32 and (64 - 32) / 2 = 16. Lower down p is held at 96, the formula falls
    // below the range, and the value stops at 0.
    EXPECT_EQ(slider->GetValue(), 16);
    EXPECT_TRUE(At(kQNEventMouseMove, slider, 16, 500));
    EXPECT_TRUE(At(kQNEventMouseMove, slider, 16, 30000)); // far off, under the capture
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_TRUE(At(kQNEventLButtonUp, slider, 16, -30000));
    EXPECT_EQ(slider->GetValue(), 32);
    std::vector<sEvent> expected;
    // Four pairs for the press, the two moves and the release. The second move notifies too,
    // although the value was already 0; 13 follows last.
    for (int i = 0; i < 4; ++i) {
        for (const sEvent& e : Notes(slider)) {
            expected.push_back(e);
        }
    }
    expected.push_back({m_parent, kQNEventNotify, 13, kId, 0});
    EXPECT_EQ(m_log, expected);
    EXPECT_FALSE(slider->HasCapture());
    m_log.clear();
    // Without the capture a move does nothing.
    EXPECT_FALSE(slider->OnMouseMove(16, 48, 0));
    EXPECT_FALSE(slider->OnLButtonUp(16, 48, 0));
    EXPECT_TRUE(m_log.empty());
}

TEST_F(SliderTest, AScrollBarDragsItsThumbFromWhereItWasAndSendsNoRelease) {
    auto* bar = Add<cQNWinScrollBar>({0, 0, 16, 100});
    bar->SetRange(0, 100);
    bar->SetValue(50); // thumb 42..57
    m_log.clear();
    EXPECT_TRUE(At(kQNEventLButtonDown, bar, 8, 44));
    // A press on the thumb neither moves it nor notifies; the value changes with the first move.
    EXPECT_EQ(bar->GetValue(), 50);
    EXPECT_EQ(bar->GetPressedPart(), kQNScrollThumb);
    EXPECT_TRUE(m_log.empty());
    // The first move centres the thumb on the pointer: p = 66 - 8 = 58, (58 - 16) * 100 / 52.
    EXPECT_TRUE(At(kQNEventMouseMove, bar, 8, 66));
    EXPECT_EQ(bar->GetValue(), 80);
    EXPECT_TRUE(At(kQNEventLButtonUp, bar, 8, 66));
    // A single pair for the whole drag: the release at the same point adds nothing, and no 13 is
    // sent.
    EXPECT_EQ(m_log, Notes(bar));
    EXPECT_EQ(bar->GetPressedPart(), kQNScrollNone);
}

TEST_F(SliderTest, AHeldArrowRepeatsByTheClock) {
    cTestClock clock;
    auto* bar = Add<cQNWinScrollBar>({0, 0, 16, 100});
    bar->SetRange(0, 100);
    bar->SetStepCounts(100, 10);
    bar->SetValue(50);
    EXPECT_TRUE(At(kQNEventLButtonDown, bar, 8, 5));
    // The press itself steps once, before any time has passed.
    EXPECT_EQ(bar->GetValue(), 49);
    const struct {
        u32 advance;
        i32 value;
    } frames[] = {{150, 49}, {50, 49}, {1, 48}, {200, 48}, {1, 47}, {0, 47}};
    for (const auto& frame : frames) {
        clock.Advance(frame.advance);
        Manager().Update();
        EXPECT_EQ(bar->GetValue(), frame.value);
    }
    // Off the arrow the checks stop; back on, the next frame steps.
    EXPECT_TRUE(At(kQNEventMouseMove, bar, 8, 70));
    EXPECT_FALSE(bar->IsRepeatActive());
    // This time still counts towards the next step, so returning to the arrow steps in the very
    // next frame.
    clock.Advance(1000);
    Manager().Update();
    EXPECT_EQ(bar->GetValue(), 47);
    EXPECT_TRUE(At(kQNEventMouseMove, bar, 8, 3));
    Manager().Update();
    EXPECT_EQ(bar->GetValue(), 46);
    EXPECT_TRUE(At(kQNEventLButtonUp, bar, 8, 3));
    clock.Advance(1000);
    Manager().Update();
    EXPECT_EQ(bar->GetValue(), 46);
    // The track pages.
    EXPECT_TRUE(At(kQNEventLButtonDown, bar, 8, 80));
    // At value 46 the thumb covers 39 to 54, so 80 is the track beyond it, and a page of 100 / 10
    // takes the value to 56.
    EXPECT_EQ(bar->GetValue(), 56);
    EXPECT_TRUE(At(kQNEventLButtonUp, bar, 8, 80));
}

TEST_F(SliderTest, PlainDrawing) {
    auto* slider = Add<cQNWinSlider>({0, 0, 100, 20});
    slider->SetOrientation(1);
    slider->SetRect(10, 10, 110, 30);
    slider->SetMaximum(10);
    slider->SetColor(0x1234);
    Manager().Update();
    // The control's corner on the root: the parent's 100 plus the offset of 10.
    const i32 x0 = 110, y0 = 110;
    EXPECT_EQ(BufferPixel(x0 + 50, y0 + 5), 0x1234);
    // 0xEDCB is 0x1234 with all bits inverted. The slider draws its line and thumb in the inverse,
    // on a ground of its own colour.
    EXPECT_EQ(BufferPixel(x0 + 50, y0 + 10), 0xEDCB); // the track line
    EXPECT_EQ(BufferPixel(x0 + 5, y0 + 5), 0xEDCB);   // the thumb at the minimum
    slider->SetValue(10);
    Manager().Update();
    EXPECT_EQ(BufferPixel(x0 + 5, y0 + 5), 0x1234);
    EXPECT_EQ(BufferPixel(x0 + 95, y0 + 5), 0xEDCB);

    auto* bar = Add<cQNWinScrollBar>({0, 0, 16, 100});
    bar->SetColor(0x0F0F);
    Manager().Update();
    EXPECT_EQ(BufferPixel(x0 + 8, y0 + 8), 0x0F0F);  // decrease arrow
    EXPECT_EQ(BufferPixel(x0 + 8, y0 + 20), 0x0F0F); // thumb at the minimum
    // The bar does it the other way round: arrows and thumb in its colour, the track in the
    // inverse, 0xF0F0.
    EXPECT_EQ(BufferPixel(x0 + 8, y0 + 50), 0xF0F0); // track
    EXPECT_EQ(BufferPixel(x0 + 8, y0 + 90), 0x0F0F); // increase arrow
}

TEST_F(SliderTest, ArtDrawingShowsEachPartAndThePressedArrow) {
    auto* bar = Add<cQNWinScrollBar>({0, 0, 100, 10});
    static_cast<cIQNWinScrollBar*>(bar)->SetOrientation(1);
    ASSERT_TRUE(bar->SetImage(0u, Strip(12, 10), 0u));
    bar->SetRect(10, 10, 110, 20);
    bar->SetRange(0, 10);
    bar->SetStepCounts(10, 0);
    Manager().Update();
    const i32 x0 = 110, y0 = 110;
    struct sProbe {
        i32 x;
        i32 part;
    };
    auto check = [&](std::initializer_list<sProbe> probes) {
        for (const sProbe& p : probes) {
            SCOPED_TRACE(p.x);
            EXPECT_EQ(BufferPixel(x0 + p.x, y0 + 5), Colour(p.part));
        }
    };
    // Parts in strip order for a horizontal bar: 0 and 1 the decrease arrow, plain and pressed, 2
    // the thumb, 3 the track, 4 and 5 the increase arrow.
    check({{5, 0}, {15, 2}, {50, 3}, {95, 4}});
    EXPECT_TRUE(At(kQNEventLButtonDown, bar, 95, 5));
    Manager().Update();
    // The press also stepped the value to 1, so the thumb moved by 70 / 10 = 7 to cover 17 to 26,
    // and x 25 now shows it.
    check({{5, 0}, {25, 2}, {95, 5}});
    EXPECT_TRUE(At(kQNEventLButtonUp, bar, 95, 5));
    EXPECT_TRUE(At(kQNEventLButtonDown, bar, 5, 5));
    Manager().Update();
    check({{5, 1}, {15, 2}, {95, 4}});
    EXPECT_TRUE(At(kQNEventLButtonUp, bar, 5, 5));

    // A vertical bar draws the strip's second half.
    auto* down = Add<cQNWinScrollBar>({0, 0, 10, 100});
    ASSERT_TRUE(down->SetImage(0u, Strip(12, 10), 0u));
    down->SetRange(0, 10);
    Manager().Update();
    // The same layout moved on by six parts; the probe's x serves as the distance down the bar.
    for (const sProbe& p : {sProbe{5, 6}, sProbe{15, 8}, sProbe{50, 9}, sProbe{95, 10}}) {
        SCOPED_TRACE(p.x);
        EXPECT_EQ(BufferPixel(x0 + 5, y0 + p.x), Colour(p.part));
    }

    // A slider: start cap, tiled track, end cap, thumb.
    auto* slider = Add<cQNWinSlider>({0, 0, 100, 10});
    slider->SetOrientation(1);
    ASSERT_TRUE(slider->SetImage(Strip(4, 10), nullptr));
    slider->SetRect(10, 10, 110, 20);
    slider->SetMaximum(10);
    slider->SetValue(10);
    Manager().Update();
    // At the maximum the thumb lies over the end cap, so 95 shows part 3; at the minimum it covers
    // the start cap and the end cap, part 2, can be seen.
    check({{5, 0}, {50, 1}, {95, 3}});
    slider->SetValue(0);
    Manager().Update();
    check({{5, 3}, {50, 1}, {95, 2}});
}

TEST_F(SliderTest, WideAndDegenerateRangesStayDefined) {
    // The whole of i32, stepped at both ends.
    auto* bar = Add<cQNWinScrollBar>({0, 0, 16, 100});
    bar->SetRange(INT_MIN, INT_MAX);
    bar->SetStepCounts(4, 2);
    // The range is 2^32 - 1, which does not fit an i32; a quarter of it, cut down, is 0x3FFFFFFF.
    EXPECT_EQ(bar->GetLineStep(), 0x3FFFFFFFu);
    EXPECT_EQ(bar->GetPageStep(), 0x80000000u);
    bar->SetValue(INT_MAX - 5);
    bar->LineIncrease();
    // Only 5 are left above the value, so the step has to stop at INT_MAX without wrapping to the
    // negative side.
    EXPECT_EQ(bar->GetValue(), INT_MAX);
    bar->PageIncrease();
    EXPECT_EQ(bar->GetValue(), INT_MAX);
    bar->PageDecrease();
    bar->PageDecrease();
    // One page down from INT_MAX is -1. The next would be one below INT_MIN and is held there.
    EXPECT_EQ(bar->GetValue(), INT_MIN);
    bar->LineDecrease();
    EXPECT_EQ(bar->GetValue(), INT_MIN);
    bar->SetValue(INT_MIN + 3);
    bar->LineDecrease();
    EXPECT_EQ(bar->GetValue(), INT_MIN);
    EXPECT_EQ(bar->GetThumbPosition(), bar->GetTrackStart());
    bar->SetValue(INT_MAX);
    EXPECT_EQ(bar->GetThumbPosition(), bar->GetTrackEnd());
    EXPECT_EQ(bar->GetLineIndex(), 3u);
    EXPECT_EQ(bar->GetLineValue(3), INT_MAX);
    i32 value = 0;
    ASSERT_TRUE(bar->ValueFromPoint(&value, 8, 50));
    // y 50 is the middle of the bar, so the value must fall near 0; the bounds leave room for
    // rounding.
    EXPECT_GT(value, INT_MIN / 4);
    EXPECT_LT(value, INT_MAX / 4);

    // A slider dragged far off over the whole range ends at its ends.
    auto* slider = Add<cQNWinSlider>({0, 0, 32, 96});
    slider->SetMinimum(INT_MIN);
    slider->SetMaximum(INT_MAX);
    EXPECT_TRUE(At(kQNEventLButtonDown, slider, 16, 48));
    EXPECT_TRUE(At(kQNEventMouseMove, slider, 16, 30000));
    EXPECT_EQ(slider->GetValue(), INT_MIN);
    EXPECT_TRUE(At(kQNEventLButtonUp, slider, 16, -30000));
    EXPECT_EQ(slider->GetValue(), INT_MAX);

    // A track with no length (a bar at its minimum size, a slider as long as its thumb)
    // gives the minimum.
    auto* small = Add<cQNWinScrollBar>({0, 0, 16, 48});
    small->SetRange(-7, 7);
    // 48 less two arrows and a thumb of 16 leaves a track of 0, which must not be used as a
    // divisor.
    ASSERT_TRUE(small->ValueFromPoint(&value, 8, 30));
    EXPECT_EQ(value, -7);
    auto* square = Add<cQNWinSlider>({0, 0, 32, 32});
    square->SetMinimum(3);
    ASSERT_TRUE(square->ValueFromPoint(&value, 16, 1000));
    EXPECT_EQ(value, 3);
}

TEST_F(SliderTest, TheCreatorsSetOrientationArtRangeAndValue) {
    ASSERT_TRUE(Resources().Init());
    // The strips wait under the ids the creators read: 2 for a horizontal slider, 3 for a vertical
    // one and 4 for scroll bars.
    Resources().SetImage(2, Strip(4, 12));
    Resources().SetImage(3, Strip(4, 14, true));
    Resources().SetImage(4, Strip(12, 9));
    cIQNWinSlider* across = Resources().CreateSlider(7, 1, -10, 10, 4);
    ASSERT_NE(across, nullptr);
    auto* slider = static_cast<cQNWinSlider*>(across->GetWindow());
    EXPECT_EQ(slider->GetID(), 7u);
    EXPECT_EQ(slider->GetHeight(), 12);
    EXPECT_EQ(slider->GetValue(), 4);
    EXPECT_EQ(slider->GetMinimum(), -10);
    cIQNWinSlider* upright = Resources().CreateSlider(8, 2, 0, 5, 9);
    ASSERT_NE(upright, nullptr);
    EXPECT_EQ(upright->GetWindow()->GetWidth(), 14);
    // The starting value of 9 is held to the maximum.
    EXPECT_EQ(upright->GetValue(), 5);
    cIQNWinScrollBar* bar = Resources().CreateScrollBar(9, 2, 0, 50, 20);
    ASSERT_NE(bar, nullptr);
    // The strip is 12 * 9 wide, and a vertical bar takes the width of one part.
    EXPECT_EQ(bar->GetWindow()->GetWidth(), 9);
    EXPECT_EQ(bar->GetValue(), 20);
    i32 lo = 0, hi = 0;
    bar->GetRange(&lo, &hi);
    EXPECT_EQ(hi, 50);
    // Through the class registry too, sharing one count.
    cIQNUnknown* part = nullptr;
    ASSERT_TRUE(QNCOM()->CreateInstance(kCLSID_QNWinScrollBar, kIID_IQNWinSlider,
                                        reinterpret_cast<void**>(&part)));
    // The scroll bar class also answers to the slider interface. Releasing through that interface
    // ends the only reference, which shows that the interfaces do not count apart.
    EXPECT_EQ(part->Release(), 0u);
    across->Release();
    upright->Release();
    bar->Release();
}

} // namespace
