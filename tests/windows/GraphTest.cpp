// Graphs: automatic ranges, precisions and ticks, the mapping and its degenerate cases,
// the line graph's categories, the bar graph's layout and hit tests, the x-y graph's shared
// range and square plot, and bad input that must neither fault nor hang.
#include "WindowTestSupport.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/windows/QNWinBarGraph.h"
#include "framework/windows/QNWinLineGraph.h"
#include "framework/windows/QNWinXYGraph.h"
#include "tests/support/PngFile.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

using voxtest::WindowsTest;

constexpr u16 kBack = 0xFFFF;

// The base graph with a data range of the test's choosing, its tick values open.
class cRangeGraph : public cQNWinGraph {
public:
    float lo = 0;
    float hi = 90;
    // With the base range left on, the automatic maximum comes to 90 * 1.1111112, which is 100; lo
    // and hi count only once this is false.
    bool useBase = true;
    float GetDataMax(u32 axis) override { return useBase ? cQNWinGraph::GetDataMax(axis) : hi; }
    float GetDataMin(u32 axis) override { return useBase ? cQNWinGraph::GetDataMin(axis) : lo; }
    using cQNWinGraph::MajorTickValues;
};

// Renders graphs straight onto a buffer, without putting them into a window tree. The target
// starts in one plain colour, so a pixel that differs was drawn by a graph.
class GraphTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        ASSERT_TRUE(Resources().Init());
        // Graphs take font 0 at their first render, so it has to be in place before then.
        Resources().SetFont(0, TestFont());
        m_target = MakeBuffer(320, 240, kBack);
    }
    // Hides the base fixture's Make, which takes a parent window. Keep takes charge of the new
    // graph, so tests do not release it.
    template <class T> T* Make(const sQNRect& rect) {
        auto* graph = new T();
        Keep(graph);
        graph->SetRect(rect);
        return graph;
    }
    // Whether any pixel of the rect differs from the colour.
    bool Ink(const sQNRect& r, u16 colour) {
        for (i32 y = r.top; y < r.bottom; ++y) {
            for (i32 x = r.left; x < r.right; ++x) {
                if (PixelAt(m_target, x, y) != colour) {
                    return true;
                }
            }
        }
        return false;
    }
    cQNBuffer* m_target = nullptr;
};

using GraphBase = GraphTest;
using LineGraph = GraphTest;
using BarGraph = GraphTest;
using XYGraph = GraphTest;
using GraphBadInput = GraphTest;

TEST_F(GraphBase, AutomaticRangesAndPrecisions) {
    struct sCase {
        bool base;
        float lo, hi;
        float minimum, maximum;
        i32 precision;
    };
    // The end away from zero is stretched by ten ninths and the zero end stays: 9 becomes 10 and
    // -4 becomes -4.44. Data that is all zero gets 0 to 1, which avoids a range of no extent. The
    // digits follow the stretched range: 10 needs none, 8.89 needs one, and 0.08, stretched to
    // 0.089, needs two.
    const sCase cases[] = {
        {true, 0, 90, 0, 90 * 1.1111112f, 0},        {false, 0, 0, 0, 1.0f, 1},
        {false, 0, 8, 0, 8 * 1.1111112f, 1},         {false, 0, 9, 0, 10.0f, 0},
        {false, -4, 0, -4 * 1.1111112f, 0, 1},       {false, 0, 0.09f, 0, 0.09f * 1.1111112f, 1},
        {false, 0, 0.08f, 0, 0.08f * 1.1111112f, 2},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.hi);
        // A new graph for each case, because a range that has been worked out is kept.
        auto* graph = Make<cRangeGraph>({0, 0, 200, 150});
        graph->useBase = c.base;
        graph->lo = c.lo;
        graph->hi = c.hi;
        // Ranges and precisions are worked out during a render, so the axis is only meaningful
        // after it.
        graph->Render(m_target);
        EXPECT_FLOAT_EQ(graph->GetAxis(1).minimum, c.minimum);
        EXPECT_FLOAT_EQ(graph->GetAxis(1).maximum, c.maximum);
        EXPECT_EQ(graph->GetAxis(1).precision, c.precision);
    }
    // A range of exactly 0.1 gives 1 digit, 0.09 gives 2.
    for (auto [range, digits] : {std::pair{0.1f, 1}, std::pair{0.09f, 2}}) {
        auto* graph = Make<cRangeGraph>({0, 0, 200, 150});
        graph->SetAxisMin(1, 0);
        // Limits that are set by hand are not stretched. If they were, 0.09 would become 0.1 and
        // get one digit.
        graph->SetAxisMax(1, range);
        graph->Render(m_target);
        EXPECT_EQ(graph->GetAxis(1).precision, digits) << range;
    }
}

TEST_F(GraphBase, TicksStartAtTheMinimumAndReachAQuarterStepPastTheMaximum) {
    // With a maximum of 9.5 the tick at 10 lies 0.5 beyond it. A quarter of the step is 0.625, so
    // that tick is still kept.
    for (float maximum : {10.0f, 9.5f}) {
        auto* graph = Make<cRangeGraph>({0, 0, 200, 150});
        graph->SetAxisMin(0, 0);
        graph->SetAxisMax(0, maximum);
        graph->SetMajorStep(0, 2.5f);
        graph->Render(m_target);
        EXPECT_EQ(graph->MajorTickValues(0), (std::vector<float>{0, 2.5f, 5, 7.5f, 10})) << maximum;
    }
    // The ticks of axis 1 at 0..100 with the automatic step 12.5 in a known plot.
    auto* graph = Make<cRangeGraph>({0, 0, 200, 150});
    // The plot is 100 rows high for a range of 100, so one unit is one row and 50 lies at 120 - 50
    // = 70. It is also the fourth step of 12.5, so a tick falls exactly there.
    const sQNRect plot{40, 20, 190, 120};
    graph->SetPlotRect(&plot);
    graph->SetAxisMin(1, 0);
    graph->SetAxisMax(1, 100);
    graph->SetTickColor(0x0000);
    graph->Render(m_target);
    EXPECT_FLOAT_EQ(graph->GetAxis(1).majorStep, 12.5f);
    EXPECT_EQ(graph->ValueToCoord(1, 50, false), 70);
    // The tick stub left of the plot and the grid across it, on the tick row only.
    EXPECT_EQ(PixelAt(m_target, 37, 70), 0x0000);
    EXPECT_EQ(PixelAt(m_target, 100, 70), 0x0000);
    EXPECT_EQ(PixelAt(m_target, 37, 72), kBack);
}

TEST_F(GraphBase, SettingsKeepTheirLimits) {
    auto* graph = Make<cRangeGraph>({0, 0, 200, 150});
    // The precision is held between 0 and 9: 12 becomes 9 and -3 becomes 0.
    graph->SetPrecision(0, 12);
    EXPECT_EQ(graph->GetAxis(0).precision, 9);
    graph->SetPrecision(0, -3);
    EXPECT_EQ(graph->GetAxis(0).precision, 0);
    graph->ShowMinorTicks(0, 1);
    EXPECT_TRUE(graph->GetAxis(0).minorTicks);
    // The flag is a number and only 1 is seen to switch the ticks on; 2 switches them off.
    graph->ShowMinorTicks(0, 2);
    EXPECT_FALSE(graph->GetAxis(0).minorTicks);
    // Division counts of 0 or below change nothing.
    graph->SetAxisMin(0, 0);
    graph->SetAxisMax(0, 10);
    graph->SetMajorStep(0, 2);
    // A count of 0 would divide by zero and a negative one would give a step that runs backwards,
    // so the step of 2 has to survive these calls.
    graph->SetMajorDivisions(0, 0, false);
    graph->SetMajorDivisions(0, -4, true);
    graph->SetMinorDivisions(0, 0, false);
    EXPECT_FLOAT_EQ(graph->GetAxis(0).majorStep, 2);
    // The range 10 in 5 parts gives 2 again, and a major step of 2 in 4 parts gives the minor step
    // of 0.5.
    graph->SetMajorDivisions(0, 5, false);
    EXPECT_FLOAT_EQ(graph->GetAxis(0).majorStep, 2);
    graph->SetMinorDivisions(0, 4, false);
    EXPECT_FLOAT_EQ(graph->GetAxis(0).minorStep, 0.5f);
    // An automatic range is kept once worked out.
    graph->useBase = false;
    graph->lo = 0;
    graph->hi = 9;
    graph->Render(m_target);
    EXPECT_FLOAT_EQ(graph->GetAxis(1).maximum, 10.0f);
    graph->hi = 50;
    graph->Render(m_target);
    EXPECT_FLOAT_EQ(graph->GetAxis(1).maximum, 10.0f);
    // The unset value hands the maximum back to the automatic range. Until then the new data of 50
    // had no effect, because the 10 from the first render was kept.
    graph->SetAxisMax(1, kQNGraphUnset);
    graph->Render(m_target);
    EXPECT_FLOAT_EQ(graph->GetAxis(1).maximum, 50 * 1.1111112f);
}

TEST_F(GraphBase, ARotatedLabelGoesThroughATurnedBuffer) {
    auto* graph = Make<cRangeGraph>({0, 0, 200, 150});
    graph->Render(m_target); // the defaults take font 0 at the first render
    cQNString label("Up");
    graph->SetAxisLabel(1, &label, false);
    const sQNRect rect{2, 20, 22, 120};
    graph->SetAxisLabelRect(1, &rect);
    graph->SetAxisLabelRotation(1, 1);
    graph->Render(m_target);
    // The label rect is 20 wide and 100 high. The text is first drawn lying flat, so the buffer
    // has the sides exchanged, and each is 4 larger: 100 + 4 by 20 + 4.
    EXPECT_EQ(graph->GetLastRotatedBufferSize().x, 104);
    EXPECT_EQ(graph->GetLastRotatedBufferSize().y, 24);
    EXPECT_TRUE(Ink({2, 20, 22, 124}, kBack)) << "the turned text";
}

TEST_F(GraphBase, ImagesSmallerThanTheirRectsAreCutAndTheRestFilled) {
    auto* graph = Make<cRangeGraph>({0, 0, 100, 80});
    graph->SetBackColor(0x1111);
    graph->SetBackImage(MakeBuffer(30, 20, 0x2222));
    const sQNRect plot{50, 40, 90, 70};
    graph->SetPlotRect(&plot);
    graph->SetPlotColor(0x3333);
    graph->SetPlotImage(MakeBuffer(10, 10, 0x4444));
    // Ticks and labels are switched off so that nothing covers the pixels sampled below.
    for (u32 axis = 0; axis < 2; ++axis) {
        graph->ShowMajorTicks(axis, false);
        graph->ShowTickLabels(axis, false);
    }
    graph->Render(m_target);
    // Images keep their size and start at the top left corner. The 30 by 20 image ends at pixel
    // (29, 19), and one step further right or down shows the back colour.
    EXPECT_EQ(PixelAt(m_target, 29, 19), 0x2222);
    EXPECT_EQ(PixelAt(m_target, 30, 5), 0x1111);
    EXPECT_EQ(PixelAt(m_target, 5, 20), 0x1111);
    // The plot image starts at (50, 40), so its last pixel is (59, 49) and the plot colour takes
    // over from there.
    EXPECT_EQ(PixelAt(m_target, 59, 49), 0x4444);
    EXPECT_EQ(PixelAt(m_target, 60, 45), 0x3333);
    EXPECT_EQ(PixelAt(m_target, 55, 65), 0x3333);
}

TEST_F(LineGraph, CategoriesSeriesAndTheirValues) {
    auto* graph = Make<cQNWinLineGraph>({0, 0, 200, 150});
    const sQNRect plot{20, 10, 120, 110};
    graph->SetPlotRect(&plot);
    graph->SetSeriesCount(1);
    const std::vector<float> values{1, 3, 2};
    // Series -1 stands for the only series, which works here because there is just one.
    graph->SetValues(&values, -1);
    graph->Render(m_target);
    // Three categories share the 100 pixels of the plot in two steps of 50, with the first and
    // last on its edges.
    EXPECT_EQ(graph->GetPointCoord(0), 20);
    EXPECT_EQ(graph->GetPointCoord(1), 70);
    EXPECT_EQ(graph->GetPointCoord(2), 120);
    // Orientation 1 runs the categories up the plot, so the first lies at the bottom edge, 110,
    // and the last at the top, 10.
    graph->SetOrientation(1);
    EXPECT_EQ(graph->GetPointCoord(0), 110);
    EXPECT_EQ(graph->GetPointCoord(2), 10);
    // A -1 series means series 0 only while it is the only one.
    graph->InsertValue(5, -1, -1);
    EXPECT_EQ(graph->GetSeries()[0].size(), 4u);
    graph->AddSeries(-1);
    // With two series -1 no longer says which one is meant, so the value is dropped and neither
    // series grows.
    graph->InsertValue(5, -1, -1);
    EXPECT_EQ(graph->GetSeries()[0].size(), 4u);
    EXPECT_TRUE(graph->GetSeries()[1].empty());
    graph->SetValue(7, 9, 0);
    EXPECT_EQ(graph->GetSeries()[0].size(), 4u) << "beyond the end: unchanged";
    cQNString text("Five");
    // Setting label 4 of an empty list fills the places before it with empty labels.
    graph->SetCategoryLabel(&text, 4);
    ASSERT_EQ(graph->GetCategoryLabels().size(), 5u);
    EXPECT_TRUE(graph->GetCategoryLabels()[3].IsEmpty());
    EXPECT_EQ(graph->GetCategoryLabels()[4].Text(), "Five");
}

TEST_F(LineGraph, MarkersSegmentsTicksAndLabelsWhereTheyBelong) {
    auto* graph = Make<cQNWinLineGraph>({0, 0, 200, 150});
    const sQNRect plot{20, 10, 120, 110};
    graph->SetPlotRect(&plot);
    graph->ShowPlotFrame(false, false);
    graph->ShowMajorTicks(1, false);
    graph->ShowTickLabels(1, false);
    graph->SetAxisMin(1, 0);
    graph->SetAxisMax(1, 10);
    graph->SetSeriesCount(2);
    // Series 0: one value, a marker and no segment; series 1 runs past it.
    std::vector<float> one{5};
    std::vector<float> three{0, 10, 0};
    graph->SetValues(&one, 0);
    // The spacing comes from series 0. Its single value is spaced as if there were two, 100 pixels
    // apart, so the three values here lie at x 20, 120 and 220, the last one beyond the plot.
    graph->SetValues(&three, 1);
    graph->ShowSeries(false, true, 1);
    graph->SetSeriesColor(0x07E0, 0);
    graph->SetSeriesColor(0x001F, 1);
    graph->Render(m_target);
    // n = 1 spaces the categories as for 2: 20 and 120.
    EXPECT_TRUE(Ink({16, 50, 24, 65}, kBack)) << "series 0's marker at (20, 60)";
    // Starts beyond the marker's half width. The colour is compared instead of the background
    // because series 1 crosses this row too, at x 70 and 170.
    for (i32 x = 26; x < 200; ++x) {
        EXPECT_NE(PixelAt(m_target, x, 60), 0x07E0) << "no segment from the single value, " << x;
    }
    // Series 1 draws its own three values: up to (120, 10) and down again beyond.
    EXPECT_TRUE(Ink({119, 10, 122, 12}, kBack));
    EXPECT_TRUE(Ink({200, 100, 220, 112}, kBack)) << "value 2 at x 220, past series 0's end";
    // No category ticks by default.
    EXPECT_FALSE(Ink({20, 111, 121, 118}, kBack));

    // Category labels are pushed inside the plot's extent.
    auto* labelled = Make<cQNWinLineGraph>({0, 0, 200, 150});
    labelled->SetPlotRect(&plot);
    labelled->SetSeriesCount(1);
    labelled->SetValues(&three, 0);
    // Labels are switched on only after this render, when the font they need has been taken.
    labelled->Render(m_target); // fonts at the first render
    labelled->ShowTickLabels(0, true);
    labelled->ShowTickLabels(1, false);
    labelled->ShowMajorTicks(1, false);
    // No series is drawn, so ink near the plot's edges can only come from labels.
    labelled->ShowSeries(false, false, -1);
    cQNString wide("ABCDEFGH");
    // A wide label centred on the first category at x 20 would spill over the left edge, and one
    // on the last over the right edge at 120. Both have to be moved inwards.
    labelled->SetCategoryLabel(&wide, 0);
    labelled->SetCategoryLabel(&wide, 2);
    // The earlier renders have left their ink on the shared target, which would spoil the checks
    // for empty areas. The buffer must be locked while it is filled.
    ASSERT_TRUE(m_target->Lock(1));
    m_target->FillAll(kBack, nullptr);
    m_target->Unlock(1);
    labelled->Render(m_target);
    // Labels start one tick length below the plot, even with the category ticks switched off.
    const i32 top = plot.bottom + labelled->GetTickLength(0);
    EXPECT_FALSE(Ink({1, top, 20, top + 8}, kBack)) << "nothing left of the plot";
    EXPECT_TRUE(Ink({20, top, 30, top + 8}, kBack));
    EXPECT_FALSE(Ink({121, top, 190, top + 8}, kBack)) << "nothing right of the plot";
    EXPECT_TRUE(Ink({110, top, 121, top + 8}, kBack));
}

class BarLayout : public GraphTest {
protected:
    // Series are given as lists of values by category. The plot starts at x 0, so bar positions
    // can be read as offsets into it. The render at the end is needed because the queries use the
    // ranges and the layout it works out.
    cQNWinBarGraph* Bars(i32 mode, i32 width, const std::vector<std::vector<float>>& series) {
        auto* graph = Make<cQNWinBarGraph>({0, 0, width + 40, 200});
        const sQNRect plot{0, 20, width, 180};
        graph->SetPlotRect(&plot);
        graph->SetBarMode(mode);
        graph->SetSeriesCount(static_cast<u32>(series.size()));
        for (size_t s = 0; s < series.size(); ++s) {
            graph->SetValues(&series[s], static_cast<i32>(s));
        }
        graph->Render(m_target);
        return graph;
    }
};

TEST_F(BarLayout, WidthsGapsAndStarts) {
    cQNWinBarGraph* stacked = Bars(kQNBarsStacked, 300, {{1, 2, 3}});
    // Each of the 3 categories has 100 pixels and a bar takes three quarters, 75. The remaining 75
    // are shared by 4 gaps, one before each bar and one after the last, 18.75 each.
    EXPECT_FLOAT_EQ(stacked->GetBarWidthPixels(), 75);
    EXPECT_FLOAT_EQ(stacked->GetGap(), 18.75f);
    // Starts are worked out in fractions and cut only at the end: 18.75 gives 18, 2 * 18.75 + 75 =
    // 112.5 gives 112, and 206.25 gives 206. Adding up whole numbers would drift.
    EXPECT_EQ(stacked->GetBarStart(0, 0), 18);
    EXPECT_EQ(stacked->GetBarStart(1, 0), 112);
    EXPECT_EQ(stacked->GetBarStart(2, 0), 206);
    cQNWinBarGraph* grouped = Bars(kQNBarsGrouped, 200, {{1, 2}, {3, 0}});
    // Two series share the 75 pixels of a category, 37.5 each. That leaves 200 - 150 = 50 for
    // three gaps between and around the groups; bars within a group touch.
    EXPECT_FLOAT_EQ(grouped->GetBarWidthPixels(), 37.5f);
    EXPECT_NEAR(grouped->GetGap(), 16.6667f, 1e-3);
    EXPECT_EQ(grouped->GetBarStart(1, 0), static_cast<i32>(2 * grouped->GetGap() + 2 * 37.5f));
    EXPECT_EQ(grouped->GetBarStart(1, 1), static_cast<i32>(2 * grouped->GetGap() + 3 * 37.5f));
    // The zero value keeps its slot: its rect has no height at the zero line.
    sQNRect zero{};
    ASSERT_TRUE(grouped->GetBarRect(1, 1, &zero));
    EXPECT_EQ(zero.top, zero.bottom);
    EXPECT_EQ(zero.left, grouped->GetBarStart(1, 1));
    // Stacked pieces with negatives, and their range.
    cQNWinBarGraph* mixed = Bars(kQNBarsStacked, 300, {{3, -2}, {4, -1}});
    // The range covers the stacked sums and not the single values: category 0 adds up to 3 + 4 = 7
    // and category 1 to -2 - 1 = -3. Both ends are stretched.
    EXPECT_FLOAT_EQ(mixed->GetAxis(1).minimum, -3 * 1.1111112f);
    EXPECT_FLOAT_EQ(mixed->GetAxis(1).maximum, 7 * 1.1111112f);
    // The origin is the pixel row of the value zero, from which positive stacks grow up and
    // negative ones down.
    const i32 o = mixed->GetAxis(1).origin;
    sQNRect r{};
    ASSERT_TRUE(mixed->GetBarRect(0, 0, &r));
    EXPECT_EQ(r.bottom, o);
    EXPECT_EQ(r.top, o - mixed->ValueToPixels(1, 3));
    // The next piece starts exactly where this one ends. Heights are converted piece by piece and
    // then added, so rounding leaves neither a gap nor an overlap.
    const i32 first = r.top;
    ASSERT_TRUE(mixed->GetBarRect(0, 1, &r));
    EXPECT_EQ(r.bottom, first);
    EXPECT_EQ(r.top, first - mixed->ValueToPixels(1, 4));
    ASSERT_TRUE(mixed->GetBarRect(1, 0, &r));
    EXPECT_EQ(r.top, o);
    // The pixel count of a negative value is negative, so subtracting it moves down the screen.
    EXPECT_EQ(r.bottom, o - mixed->ValueToPixels(1, -2));
    const i32 down = r.bottom;
    ASSERT_TRUE(mixed->GetBarRect(1, 1, &r));
    EXPECT_EQ(r.top, down);
    EXPECT_EQ(r.bottom, down - mixed->ValueToPixels(1, -1));
    // The fraction's limits; no series gives the range 0..111.11112.
    mixed->SetBarWidth(0.05f);
    EXPECT_FLOAT_EQ(mixed->GetWidthFraction(), 0.1f);
    mixed->SetBarWidth(2);
    EXPECT_FLOAT_EQ(mixed->GetWidthFraction(), 1.0f);
    cQNWinBarGraph* empty = Bars(kQNBarsStacked, 300, {});
    EXPECT_FLOAT_EQ(empty->GetAxis(1).minimum, 0);
    // Without data the maximum is taken as 100 and stretched like any other.
    EXPECT_FLOAT_EQ(empty->GetAxis(1).maximum, 111.11112f);
}

// The points are derived from the bars' own rects, so the table stays right if the layout changes.
// Every graph is rendered before it is asked.
TEST_F(BarLayout, HitTests) {
    cQNWinBarGraph* stacked = Bars(kQNBarsStacked, 300, {{3, -2}, {4, -1}});
    cQNWinBarGraph* grouped = Bars(kQNBarsGrouped, 200, {{1, 2}, {3, 0}});
    cQNWinBarGraph* none = Bars(kQNBarsStacked, 300, {});
    sQNRect s00{}, s10{}, s01{}, g11{}, g00{};
    stacked->GetBarRect(0, 0, &s00);
    stacked->GetBarRect(0, 1, &s10); // category 0, series 1: stacked on s00
    stacked->GetBarRect(1, 0, &s01);
    grouped->GetBarRect(0, 0, &g00);
    // This is category 0, series 1, the last bar of its group, so a point one pixel to its right
    // lies in the gap before the next group.
    grouped->GetBarRect(0, 1, &g11);
    const i32 o = stacked->GetAxis(1).origin;
    struct sRow {
        const char* name;
        cQNWinBarGraph* graph;
        sQNPoint at;
        bool hit;
        u32 series;
        u32 index;
    };
    // Right and bottom edges count as part of a bar here, unlike in drawing. Where two pieces
    // share an edge, the lower series wins: the top row of series 0 is also the bottom row of
    // series 1, and 0 is reported.
    const sRow rows[] = {
        {"left edge", stacked, {s00.left, (s00.top + s00.bottom) / 2}, true, 0, 0},
        {"right edge", stacked, {s00.right, (s00.top + s00.bottom) / 2}, true, 0, 0},
        {"bottom edge", stacked, {s00.left + 5, s00.bottom}, true, 0, 0},
        {"top of the upper piece", stacked, {s10.left + 5, s10.top}, true, 1, 0},
        {"left of the left edge", stacked, {s00.left - 1, (s00.top + s00.bottom) / 2}, false},
        {"right of the right edge", stacked, {s00.right + 1, (s00.top + s00.bottom) / 2}, false},
        {"above the stack", stacked, {s10.left + 5, s10.top - 1}, false},
        {"a gap", stacked, {s00.right + 5, o - 1}, false},
        {"the shared edge", stacked, {s00.left + 5, s00.top}, true, 0, 0},
        {"a negative piece", stacked, {s01.left + 5, s01.bottom - 1}, true, 0, 1},
        {"below the negative stack", stacked, {s01.left + 5, s01.bottom + 1 + o}, false},
        {"the zero line", stacked, {s01.left + 5, o}, true, 0, 1},
        {"a grouped bar", grouped, {g00.left + 1, g00.bottom - 1}, true, 0, 0},
        {"past a grouped bar", grouped, {g11.right + 1, g11.bottom - 1}, false},
        {"no series", none, {150, 100}, false},
    };
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.name);
        u32 code = 0;
        auto* info = static_cast<u32*>(row.graph->GetHitInfo());
        if (info) {
            info[0] = 0xAAAA;
        }
        EXPECT_EQ(row.graph->HitTestData(&row.at, &code), row.hit);
        // Fetched again after the test. The graph without series has no hit record at all, so the
        // pointer may be null.
        info = static_cast<u32*>(row.graph->GetHitInfo());
        if (!row.hit) {
            // A miss sets the code to 0; the record is not looked at then.
            EXPECT_EQ(code, 0u);
            if (row.graph == none) {
                EXPECT_EQ(info, nullptr);
            }
            continue;
        }
        EXPECT_EQ(code, 1001u);
        ASSERT_NE(info, nullptr);
        // The record holds the series in its second word and the category in its third.
        EXPECT_EQ(info[1], row.series);
        EXPECT_EQ(info[2], row.index);
    }
}

TEST_F(XYGraph, SharedRangeSquarePlotAndSeries) {
    auto* graph = Make<cQNWinXYGraph>({0, 0, 300, 200});
    graph->SetSeriesCount(1);
    // The points are (1, 2) and (3, -4). The lowest number, -4, is a y and the highest, 3, is an
    // x, and both axes take the range from one to the other.
    graph->InsertPointXY(1, 2, -1, -1);
    graph->InsertPointXY(3, -4, -1, -1);
    graph->Render(m_target);
    for (u32 axis = 0; axis < 2; ++axis) {
        EXPECT_FLOAT_EQ(graph->GetAxis(axis).minimum, -4 * 1.1111112f);
        EXPECT_FLOAT_EQ(graph->GetAxis(axis).maximum, 3 * 1.1111112f);
    }
    const sQNRect& plot = graph->GetPlotRectRef();
    // With equal ranges and equal sides one unit is as long across as it is up, although the graph
    // itself is 300 by 200.
    EXPECT_EQ(plot.Width(), plot.Height());
    graph->AddSeries(-1);
    graph->InsertPointXY(1, 1, -1, -1);
    EXPECT_EQ(graph->GetSeries()[0].size(), 2u);
    EXPECT_TRUE(graph->GetSeries()[1].empty());

    auto* positive = Make<cQNWinXYGraph>({0, 0, 300, 200});
    positive->SetSeriesCount(1);
    positive->InsertPointXY(2, 5, -1, -1);
    positive->Render(m_target);
    // The smallest number in the data is 2, but a range of positive data starts at 0.
    EXPECT_FLOAT_EQ(positive->GetAxis(0).minimum, 0);
    EXPECT_FLOAT_EQ(positive->GetAxis(1).minimum, 0);
}

TEST_F(GraphBadInput, NoValueStepOrSizeFaultsOrHangs) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values that break ordinary range arithmetic: NaN compares false with everything, infinities
    // leave no finite extent, and the largest float overflows when it is stretched by ten ninths.
    const std::vector<float> values{nan, inf, -inf, 1e30f, -1e30f, 3, FLT_MAX};
    // Each of these steps could keep a simple tick loop running forever: 0 and NaN make no
    // progress, -1 moves away from the end, and 1e-30 is lost when it is added to a number of
    // ordinary size.
    for (float step : {0.0f, -1.0f, 1e-30f, nan, inf}) {
        SCOPED_TRACE(step);
        auto* line = Make<cQNWinLineGraph>({0, 0, 200, 150});
        line->SetSeriesCount(1);
        line->SetValues(&values, 0);
        line->SetMajorStep(1, step);
        line->SetMinorStep(1, step);
        line->ShowMinorTicks(1, 1);
        line->ShowTickLabels(0, true);
        line->Render(m_target);
        // Checks that neither the infinite data nor the stretched largest value has reached the
        // axis.
        EXPECT_TRUE(std::isfinite(line->GetAxis(1).maximum));
        auto* bars = Make<cQNWinBarGraph>({0, 0, 200, 150});
        bars->SetSeriesCount(2);
        bars->SetValues(&values, 0);
        bars->SetValues(&values, 1);
        bars->SetMajorStep(1, step);
        bars->Render(m_target);
        sQNPoint at{50, 50};
        u32 code = 0;
        // The answer does not matter; the call just has to return.
        bars->HitTestData(&at, &code);
        auto* xy = Make<cQNWinXYGraph>({0, 0, 200, 150});
        xy->SetSeriesCount(1);
        for (float v : values) {
            xy->InsertPointXY(v, -v, -1, -1);
        }
        xy->SetMajorStep(0, step);
        xy->Render(m_target);
    }
    // A plot smaller than its margins, a range of no extent, divisions on it.
    auto* tiny = Make<cRangeGraph>({0, 0, 10, 10});
    // Minimum and maximum are equal, so scaling a value would divide by zero and any division
    // count gives a step of zero. The result must be 0 pixels.
    tiny->SetAxisMin(1, 5);
    tiny->SetAxisMax(1, 5);
    tiny->SetMajorDivisions(1, 3, true);
    tiny->SetMinorDivisions(1, 3, true);
    tiny->Render(m_target);
    EXPECT_EQ(tiny->ValueToPixels(1, 100), 0);
    EXPECT_EQ(tiny->ValueToPixels(0, nan), 0);
    // Converting a float outside the range of an integer is undefined in C++, so the helper stops
    // at the limits and maps NaN to 0.
    EXPECT_EQ(QNGraphToInt(1e30), INT32_MAX);
    EXPECT_EQ(QNGraphToInt(-1e30), INT32_MIN);
    EXPECT_EQ(QNGraphToInt(nan), 0);
}

} // namespace

namespace {

// Small graphs drawn with the fixed test font, compared with the committed pictures in
// tests/windows/expected/ (VOX_UPDATE_EXPECTED=1 writes them anew).
class GraphPictures : public GraphTest {
protected:
    // Renders the graph onto a fresh buffer of its own, so that pictures in one test cannot mix,
    // and compares it with the stored file of that name. A failed ASSERT ends only this helper,
    // and the test goes on to its next picture.
    void Check(cQNWinGraph* graph, const std::string& name) {
        cQNBuffer* target = MakeBuffer(160, 120, kBack);
        graph->Render(target);
        std::vector<u16> pixels;
        for (i32 y = 0; y < 120; ++y) {
            for (i32 x = 0; x < 160; ++x) {
                pixels.push_back(PixelAt(target, x, y));
            }
        }
        const voxtest::sPng actual = voxtest::PngFrom565(pixels, 160, 120);
        const std::string path =
            std::string(VOX_SOURCE_FOLDER) + "/tests/windows/expected/" + name + ".png";
        // Any value of the variable counts, even 0. The picture is then written and not compared,
        // so such a run says nothing about whether the drawing is right.
        if (std::getenv("VOX_UPDATE_EXPECTED")) {
            ASSERT_TRUE(voxtest::WritePng(path, actual)) << path;
            return;
        }
        voxtest::sPng expected;
        ASSERT_TRUE(voxtest::ReadPng(path, &expected)) << path;
        u32 beyond = 0;
        // Pixels may differ by one colour step; beyond receives the number of those that differ by
        // more.
        EXPECT_TRUE(voxtest::WithinOneStep(actual, expected, &beyond))
            << name << ": " << beyond << " pixels beyond one step";
    }
    // The size equals that of the buffer in Check. Settings made on the result before Check are
    // therefore in force at its first and only render.
    template <class T> T* Fresh() {
        // Font 0 comes at the first render; ranges are worked out then, from the data.
        auto* graph = Make<T>({0, 0, 160, 120});
        // A middle grey, which keeps ticks and grid apart from the series colours.
        graph->SetTickColor(0x8410);
        return graph;
    }
};

TEST_F(GraphPictures, LineGraphs) {
    auto* line = Fresh<cQNWinLineGraph>();
    line->SetSeriesCount(1);
    const std::vector<float> values{1, 3, 2, 4};
    line->SetValues(&values, 0);
    line->SetSeriesColor(0x001F, 0);
    line->ShowTickLabels(0, true);
    for (const char* label : {"Mo", "Tu", "We", "Th"}) {
        cQNString text(label);
        // Index -1 appends, so the labels follow the order of the list.
        line->SetCategoryLabel(&text, -1);
    }
    Check(line, "line-markers-labels");

    auto* across = Fresh<cQNWinLineGraph>();
    // The same kind of graph turned on its side, with two series so that a second colour and
    // another marker are seen.
    across->SetOrientation(1);
    across->SetSeriesCount(2);
    const std::vector<float> a{1, 3, 2};
    const std::vector<float> b{2, 1, 4};
    across->SetValues(&a, 0);
    across->SetValues(&b, 1);
    across->SetSeriesColor(0xF800, 0);
    across->SetSeriesColor(0x07E0, 1);
    across->SetSeriesMarker('B', 1);
    // Category ticks are off by default and have to be asked for.
    across->ShowMajorTicks(0, true);
    across->ShowTickLabels(1, false);
    across->ShowTickLabels(0, true);
    Check(across, "line-orientation-1");
}

TEST_F(GraphPictures, BarGraphs) {
    auto* stacked = Fresh<cQNWinBarGraph>();
    stacked->SetSeriesCount(2);
    // The values have stacks on both sides of zero, so the picture also fixes where the zero line
    // lies.
    const std::vector<float> s0{3, -2};
    const std::vector<float> s1{4, -1};
    stacked->SetValues(&s0, 0);
    stacked->SetValues(&s1, 1);
    stacked->SetSeriesFillColor(0xFFE0, 0);
    stacked->SetSeriesFrameColor(0x0000, 0);
    cQNBuffer* tile = MakeBuffer(4, 4, 0x001F);
    ASSERT_TRUE(tile->Lock(1));
    // One quarter gets a second colour, so the picture shows where in the bar the image starts.
    // The tile is locked for the fill and unlocked before it is handed over.
    const sQNRect quarter{0, 0, 2, 2};
    tile->FillRect(0xF81F ^ 0x0100, &quarter, nullptr);
    tile->Unlock(1);
    stacked->SetSeriesImage(tile, 1);
    Check(stacked, "bars-stacked");

    auto* grouped = Fresh<cQNWinBarGraph>();
    // Set before the series, as in the layout tests; positive values alone put the zero line at
    // the bottom.
    grouped->SetBarMode(kQNBarsGrouped);
    grouped->SetSeriesCount(2);
    const std::vector<float> g0{2, 5};
    const std::vector<float> g1{4, 1};
    grouped->SetValues(&g0, 0);
    grouped->SetValues(&g1, 1);
    grouped->SetSeriesFillColor(0x07E0, 0);
    grouped->SetSeriesFillColor(0xF800, 1);
    for (const char* label : {"One", "Two"}) {
        cQNString text(label);
        grouped->SetCategoryLabel(&text, -1);
    }
    Check(grouped, "bars-grouped");
}

TEST_F(GraphPictures, AnXYGraphAndADressedGraph) {
    auto* xy = Fresh<cQNWinXYGraph>();
    xy->SetSeriesCount(1);
    // The points lie on both sides of zero in x and in y, and they are given out of x order, so
    // the picture also shows the order in which they are joined.
    for (auto [x, y] : {std::pair{1.0f, 2.0f}, {3.0f, -4.0f}, {-2.0f, 1.0f}}) {
        xy->InsertPointXY(x, y, -1, -1);
    }
    xy->SetSeriesColor(0xF800, 0);
    Check(xy, "xy");

    // One graph carries a title, a turned axis label, a minor grid and one of each kind of added
    // item, so the picture also fixes the order in which they cover each other.
    auto* dressed = Fresh<cQNWinLineGraph>();
    dressed->SetSeriesCount(1);
    const std::vector<float> values{2, 6, 4};
    dressed->SetValues(&values, 0);
    cQNString title("Title");
    dressed->SetTitle(&title, true);
    cQNString up("Up");
    dressed->SetAxisLabel(1, &up, true);
    dressed->SetAxisLabelRotation(1, 1);
    dressed->ShowMinorTicks(1, 1);
    dressed->SetMinorGrid(1, 1);
    // The Add calls return the item that is already in the graph, so its fields are filled in
    // afterwards and nothing has to be handed back.
    cQNGraphTextBox* box = dressed->AddTextBox();
    box->text = cQNString("Note");
    box->rect = {100, 40, 140, 52};
    box->frameShown = true;
    box->fillShown = true;
    box->fillColour = 0xFFE0;
    // Called by hand because the graph has not been rendered yet and the text needs a font.
    box->EnsureFont();
    cQNGraphLine* line = dressed->AddLine();
    line->x0 = 40;
    line->y0 = 100;
    line->x1 = 150;
    line->y1 = 45;
    line->colour = 0xF800;
    cQNGraphBox* frame = dressed->AddBox();
    frame->rect = {60, 60, 80, 75};
    frame->frameColour = 0x07E0;
    cQNGraphArrow* arrow = dressed->AddArrow();
    arrow->x0 = 50;
    arrow->y0 = 50;
    arrow->x1 = 90;
    arrow->y1 = 90;
    arrow->colour = 0x001F;
    cQNGraphImage* image = dressed->AddImage();
    image->SetImage(MakeBuffer(8, 8, 0xF81F ^ 0x0800));
    image->x = 4;
    image->y = 4;
    // The position (4, 4) is counted from the plot's corner and not from the graph's.
    image->relativeToPlot = true;
    Check(dressed, "dressed");
}

} // namespace
