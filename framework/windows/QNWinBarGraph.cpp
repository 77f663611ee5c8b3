/*
 * Turns series of values into bars, either stacked per category or side by side, and draws them
 * with ticks and labels. LayoutBars derives one bar width and one gap from the plot rect, the data
 * and the width fraction, and the drawing, tick, label and hit code builds positions from that
 * pair. The setters here only store their input, so positions follow a change once LayoutBars runs
 * again, which Render does before it draws. The first series sets the number of categories.
 * Geometry is computed as a category extent and a value extent, and MakeRect swaps them by
 * orientation.
 */
#include "QNWinBarGraph.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"

#include <algorithm>
#include <cmath>

sQNGraphBarStyle::sQNGraphBarStyle(const sQNGraphBarStyle& other)
    : frameShown(other.frameShown), frameColour(other.frameColour), fillShown(other.fillShown),
      fillColour(other.fillColour), name(other.name) {
    // The initialiser list leaves image out, so it starts null from its default and SetImage has
    // nothing to release; it only takes this copy's own reference.
    SetImage(other.image);
}

sQNGraphBarStyle& sQNGraphBarStyle::operator=(const sQNGraphBarStyle& other) {
    if (this != &other) {
        frameShown = other.frameShown;
        frameColour = other.frameColour;
        fillShown = other.fillShown;
        fillColour = other.fillColour;
        name = other.name;
        SetImage(other.image);
    }
    return *this;
}

sQNGraphBarStyle::~sQNGraphBarStyle() {
    SetImage(nullptr);
}

void sQNGraphBarStyle::SetImage(cQNBuffer* newImage) {
    // The new image gains its reference before the old one loses its own. If both are the same
    // object and this style holds the last reference, the reverse order would destroy it before it
    // is stored again.
    if (newImage) {
        newImage->AddRef();
    }
    if (image) {
        image->Release();
    }
    image = newImage;
}

cQNWinBarGraph::cQNWinBarGraph() {
    // These defaults suit orientation 0, where axis 0 carries the categories and axis 1 the
    // values. They belong to axis numbers, and SetOrientation leaves them as they are.
    Axis(0).majorTicks = false;
    Axis(0).majorGrid = false;
    Axis(1).majorTicks = true;
    Axis(1).majorGrid = true;
    Axis(0).tickLabels = true;
    Axis(1).tickLabels = true;
}

cQNWinBarGraph::~cQNWinBarGraph() {
    // Virtual dispatch no longer reaches derived classes in a destructor, and the qualified name
    // makes that plain. Running after an earlier Shutdown does no harm to the styles, whose images
    // are then already null.
    cQNWinBarGraph::Shutdown();
}

bool cQNWinBarGraph::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinBarGraph) {
        *out = static_cast<cIQNWinBarGraph*>(this);
        // The caller receives its own reference and must release it. The cast above matters
        // because the class has two bases, and the interface pointer may differ from this.
        AddRef();
        return true;
    }
    return cQNWinGraph::QueryInterface(iid, out);
}

// This one override serves both base classes, so references taken through either interface land in
// the same count.
u32 cQNWinBarGraph::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinBarGraph::Release() {
    return cQNWin::Release();
}

bool cQNWinBarGraph::Shutdown() {
    for (sQNGraphBarStyle& style : m_data.styles) {
        style.SetImage(nullptr);
    }
    return cQNWinGraph::Shutdown();
}

void cQNWinBarGraph::Render(cQNBuffer* buffer) {
    if (!buffer && !GetDrawTarget()) {
        return;
    }
    // Laying out on each render lets the setters change data, mode or fraction in any order
    // without recomputing anything themselves.
    LayoutBars();
    cQNWinGraph::Render(buffer);
}

void cQNWinBarGraph::ResolveDefaults() {
    // The base call comes first because LayoutBars reads the plot rect.
    cQNWinGraph::ResolveDefaults();
    LayoutBars();
}

// The bars take the chosen fraction of the extent, and the rest is split into m + 1 equal gaps,
// one before each category and one after the last. With 400 pixels, four categories and a fraction
// of 0.75, a stacked bar is 75 wide and the gap is (400 - 300) / 5 = 20. Grouped with three
// series, each bar is 25 and the gap is still 20. Any other mode leaves both fields unchanged.
void cQNWinBarGraph::LayoutBars() {
    const sQNRect& plot = GetPlotRectRef();
    const float extent = static_cast<float>(m_orientation == 0 ? plot.Width() : plot.Height());
    const bool data = !m_data.values.empty() && !m_data.values[0].empty();
    const float m = data ? static_cast<float>(m_data.values[0].size()) : 1.0f;
    const float n = static_cast<float>(m_data.values.size());
    if (m_mode == kQNBarsStacked) {
        m_barWidth = data ? extent * m_fraction / m : static_cast<float>(GetDefaultBarWidth());
        m_gap = (extent - m * m_barWidth) / (m + 1);
    } else if (m_mode == kQNBarsGrouped) {
        m_barWidth =
            data ? extent * m_fraction / (n * m) : static_cast<float>(GetDefaultBarWidth());
        // The lower bound of 1 reserves room for one default bar when there are no series, where n
        // is 0.
        m_gap = (extent - std::max(n, 1.0f) * m * m_barWidth) / (m + 1);
    }
}

// LayoutBars falls back on this width while the first series has no values. A plot 400 wide at
// 0.75 gives 300, or 100 each for three grouped series.
i32 cQNWinBarGraph::GetDefaultBarWidth() {
    double width = static_cast<double>(GetPlotRectRef().Width()) * m_fraction;
    if (m_mode == kQNBarsGrouped && !m_data.values.empty()) {
        width /= static_cast<double>(m_data.values.size());
    }
    return QNGraphToInt(width);
}

// Neither argument is range checked here; GetBarRect does that before it calls. With a gap of 20,
// grouped bars of 25 and three series, index 1 and series 2 start at 2 * 20 + (3 * 1 + 2) * 25 =
// 165 past the plot edge. Stacked mode ignores the series, since its pieces share one column.
i32 cQNWinBarGraph::GetBarStart(u32 index, u32 series) {
    if (m_data.values.empty()) {
        return QNGraphToInt(m_gap);
    }
    const sQNRect& plot = GetPlotRectRef();
    const double first = m_orientation == 0 ? plot.left : plot.top;
    const double k = index;
    if (m_mode == kQNBarsStacked) {
        return QNGraphToInt(first + (k + 1) * m_gap + k * m_barWidth);
    }
    if (m_mode == kQNBarsGrouped) {
        const double n = static_cast<double>(m_data.values.size());
        return QNGraphToInt(first + (k + 1) * m_gap + (n * k + series) * m_barWidth);
    }
    return QNGraphToInt(m_gap);
}

i32 cQNWinBarGraph::GetBarEnd(u32 index, u32 series) {
    return QNGraphToInt(GetBarStart(index, series) + static_cast<double>(m_barWidth));
}

i32 cQNWinBarGraph::GetBarCentre(u32 index, u32 series) {
    return QNGraphToInt(GetBarStart(index, series) + static_cast<double>(m_barWidth) * 0.5);
}

void cQNWinBarGraph::Piece(i32 edge, float value, i32* a, i32* b) {
    // Values grow up along axis 1 and right along axis 0.
    const double pixels = ValueToPixels(ValueAxis(), value);
    // Screen y grows downwards, hence the subtraction for vertical bars. From edge 200, a length
    // of 50 pixels gives 150 to 200 and one of -50 gives 200 to 250; the min and max below keep
    // the pair ordered for either sign.
    const i32 moved = QNGraphToInt(m_orientation == 0 ? edge - pixels : edge + pixels);
    *a = std::min(edge, moved);
    *b = std::max(edge, moved);
}

sQNRect cQNWinBarGraph::MakeRect(i32 c0, i32 c1, i32 v0, i32 v1) const {
    return m_orientation == 0 ? sQNRect{c0, v0, c1, v1} : sQNRect{v0, c0, v1, c1};
}

// Returns false with a zeroed rect for a missing or non-finite value. A value of zero succeeds
// with a rect that has no thickness on the value axis, lying at the origin.
bool cQNWinBarGraph::GetBarRect(u32 index, u32 series, sQNRect* out) {
    if (!out) {
        return false;
    }
    *out = {0, 0, 0, 0};
    if (series >= m_data.values.size() || index >= m_data.values[series].size() ||
        !std::isfinite(m_data.values[series][index])) {
        return false;
    }
    const i32 c0 = GetBarStart(index, series);
    const i32 c1 = QNGraphToInt(c0 + static_cast<double>(m_barWidth));
    const i32 o = GetAxis(ValueAxis()).origin;
    const float v = m_data.values[series][index];
    i32 a = o;
    i32 b = o;
    // A stacked piece starts where the earlier series of the same sign ended, so their pieces are
    // replayed first. With the origin at 200 and vertical pieces of 30 and 20 pixels, the first
    // covers 170 to 200 and the second 150 to 170. This must stay in step with DrawBars, or hits
    // and labels would part from the drawn bars.
    if (m_mode == kQNBarsStacked) {
        i32 positive = o;
        i32 negative = o;
        for (u32 s = 0; s < series; ++s) {
            const std::vector<float>& values = m_data.values[s];
            if (index >= values.size() || !std::isfinite(values[index]) || values[index] == 0) {
                continue;
            }
            i32 lo = 0, hi = 0;
            // A reference, so that the assignment below advances whichever of the two running
            // edges this value belongs to.
            i32& edge = values[index] > 0 ? positive : negative;
            Piece(edge, values[index], &lo, &hi);
            // Picks the end away from the origin: the low coordinate for a positive vertical or
            // negative horizontal piece, the high one otherwise.
            edge = (values[index] > 0) == (m_orientation == 0) ? lo : hi;
        }
        if (v != 0) {
            Piece(v > 0 ? positive : negative, v, &a, &b);
        }
    } else if (v != 0) {
        Piece(o, v, &a, &b);
    }
    *out = MakeRect(c0, c1, a, b);
    return true;
}

bool cQNWinBarGraph::GetCategoryRect(u32 index, sQNRect* out) {
    if (!out) {
        return false;
    }
    *out = {0, 0, 0, 0};
    if (m_data.values.empty() || index >= m_data.values[0].size()) {
        return false;
    }
    GetBarRect(index, 0, out);
    for (u32 s = 1; s < m_data.values.size(); ++s) {
        sQNRect bar{0, 0, 0, 0};
        // A later series too short for this category, or holding a non-finite value there, adds
        // nothing to the union.
        if (GetBarRect(index, s, &bar)) {
            sQNRect::Union(out, *out, bar);
        }
    }
    return true;
}

void cQNWinBarGraph::DrawData(cQNBuffer* buffer) {
    DrawBars(buffer);
}

void cQNWinBarGraph::DrawBars(cQNBuffer* buffer) {
    if (m_data.values.empty() || (m_mode != kQNBarsStacked && m_mode != kQNBarsGrouped)) {
        return;
    }
    const sQNRect& plot = GetPlotRectRef();
    // The running edges a and b stay in floating point and are converted per bar, so rounding does
    // not build up across the plot. They follow the same spacing as GetBarStart.
    double a = (m_orientation == 0 ? plot.left : plot.top) + static_cast<double>(m_gap);
    double b = a + m_barWidth;
    const i32 o = GetAxis(ValueAxis()).origin;
    const size_t categories = m_data.values[0].size();
    for (size_t k = 0; k < categories; ++k) {
        i32 positive = o;
        i32 negative = o;
        for (size_t s = 0; s < m_data.values.size(); ++s) {
            const std::vector<float>& values = m_data.values[s];
            // A series shorter than the first counts as zero here and draws nothing.
            const float v = k < values.size() ? values[k] : 0.0f;
            if (v != 0 && std::isfinite(v)) {
                i32 lo = 0, hi = 0;
                if (m_mode == kQNBarsStacked) {
                    i32& edge = v > 0 ? positive : negative;
                    Piece(edge, v, &lo, &hi);
                    edge = (v > 0) == (m_orientation == 0) ? lo : hi;
                } else {
                    // Grouped bars each run from the origin to their own value, on either side of
                    // it, so there is no running edge to keep.
                    const i32 at = ValueToCoord(ValueAxis(), v, true);
                    lo = std::min(o, at);
                    hi = std::max(o, at);
                }
                const sQNRect rect = MakeRect(QNGraphToInt(a), QNGraphToInt(b), lo, hi);
                DrawBar(buffer, &rect, static_cast<u32>(s), v < 0);
            }
            // The slot advances even when nothing was drawn, so a missing value leaves a hole
            // instead of shifting the later series.
            if (m_mode == kQNBarsGrouped) {
                a += m_barWidth;
                b += m_barWidth;
            }
        }
        // In grouped mode the inner loop has already passed all the bars, leaving only the gap.
        // With a gap of 20 and three bars of 25, the first category starts at 20, the loop ends at
        // 95 and the next category starts at 115.
        const double step = m_mode == kQNBarsStacked ? m_barWidth + m_gap : m_gap;
        a += step;
        b += step;
    }
}

// The last argument is ignored, so negative bars look the same as positive ones. A series without
// a style is not drawn.
void cQNWinBarGraph::DrawBar(cQNBuffer* buffer, const sQNRect* rect, u32 series, bool) {
    const sQNGraphBarStyle* style = m_data.StyleOf(series);
    if (!style || !rect) {
        return;
    }
    if (style->image) {
        const sQNRect tile{0, 0, static_cast<i32>(style->image->GetWidth()),
                           static_cast<i32>(style->image->GetHeight())};
        if (buffer->Lock(0x10)) {
            buffer->TileBlit(style->image, &tile, rect, 0, 0, nullptr);
            buffer->Unlock(0x10);
        }
        // Returns even when the lock failed, so a bar with an image does not fall back to fill and
        // frame.
        return;
    }
    if (style->fillShown && buffer->Lock(1)) {
        buffer->FillRect(style->fillColour, rect, nullptr);
        buffer->Unlock(1);
    }
    // The frame comes after the fill so that the fill does not cover it.
    if (style->frameShown && buffer->Lock(8)) {
        buffer->DrawRectOutline(rect, style->frameColour, 1);
        buffer->Unlock(8);
    }
}

// All four edges count as inside, so where two bars share an edge the lower series wins, being
// tested first. A zero value can still be hit along its flat rect.
bool cQNWinBarGraph::HitTestData(const sQNPoint* point, u32* code) {
    if (!point) {
        return false;
    }
    for (u32 s = 0; s < m_data.values.size(); ++s) {
        for (u32 k = 0; k < m_data.values[s].size(); ++k) {
            sQNRect bar{0, 0, 0, 0};
            if (!GetBarRect(k, s, &bar)) {
                continue;
            }
            if (point->x >= bar.left && point->x <= bar.right && point->y >= bar.top &&
                point->y <= bar.bottom) {
                // Twelve bytes hold three u32 values; the second takes the series and the third
                // the category, and the first is not written here. If the reservation fails, the
                // hit is still reported, without these details.
                if (ReserveHitInfo(12)) {
                    auto* info = static_cast<u32*>(GetHitInfo());
                    info[1] = s;
                    info[2] = k;
                }
                if (code) {
                    *code = kQNGraphBarHit;
                }
                return true;
            }
        }
    }
    return false;
}

// In stacked mode the maximum is the tallest sum of positive values in a category, because that is
// how high the pieces reach. Values 3, -2 and 4 give 7, not 5.
float cQNWinBarGraph::GetDataMax(u32) {
    if (m_mode != kQNBarsStacked) {
        return QNGraphExtreme(m_data.values, true);
    }
    if (m_data.values.empty()) {
        return 100.0f;
    }
    float largest = -FLT_MAX;
    for (size_t k = 0; k < m_data.values[0].size(); ++k) {
        float sum = 0;
        for (const std::vector<float>& values : m_data.values) {
            if (k < values.size() && std::isfinite(values[k]) && values[k] > 0) {
                sum += values[k];
            }
        }
        largest = std::max(largest, sum);
    }
    return largest;
}

// Mirrors GetDataMax with the negative values: 3, -2 and 4 give -2. Each sum starts at zero, so a
// category without negatives contributes 0 rather than its smallest value.
float cQNWinBarGraph::GetDataMin(u32) {
    if (m_mode != kQNBarsStacked) {
        return QNGraphExtreme(m_data.values, false);
    }
    if (m_data.values.empty()) {
        return 100.0f;
    }
    float smallest = FLT_MAX;
    for (size_t k = 0; k < m_data.values[0].size(); ++k) {
        float sum = 0;
        for (const std::vector<float>& values : m_data.values) {
            if (k < values.size() && std::isfinite(values[k]) && values[k] < 0) {
                sum += values[k];
            }
        }
        smallest = std::min(smallest, sum);
    }
    return smallest;
}

// The base class draws the value axis only. Category ticks are placed here because they follow the
// bars rather than a numeric scale. Bit 0 of the mask selects axis 0 and bit 1 axis 1.
void cQNWinBarGraph::DrawTicks(cQNBuffer* buffer, u32 axisMask) {
    if (m_orientation == 0 && (axisMask & 2)) {
        cQNWinGraph::DrawTicks(buffer, 2);
    } else if (m_orientation != 0 && (axisMask & 1)) {
        cQNWinGraph::DrawTicks(buffer, 1);
    }
    const u32 category = CategoryAxis();
    const sAxis& x = GetAxis(0);
    const sAxis& y = GetAxis(1);
    // The lock is the last condition, so it is taken only when the others pass and no early return
    // leaves the buffer locked.
    if ((!x.majorTicks && !x.minorTicks && !y.majorTicks && !y.minorTicks) ||
        m_data.values.empty() || !(axisMask & (1u << category)) || !buffer->Lock(4)) {
        return;
    }
    const sAxis& a = GetAxis(category);
    const double n = static_cast<double>(m_data.values.size());
    for (u32 k = 0; k < m_data.values[0].size(); ++k) {
        const double s0 = GetBarStart(k, 0);
        if (a.majorTicks) {
            // Half a gap before the first bar falls midway between two categories: with a gap of
            // 20 and a start at 115, the tick is at 105.
            TickLine(buffer, category, QNGraphToInt(s0 - m_gap * 0.5), true);
        }
        if (a.minorTicks) {
            // The minor tick marks the middle of the category, which is half a bar when one column
            // stands there and half of all n bars when they are side by side.
            const double span = (m_mode == kQNBarsStacked || m_data.values.size() == 1)
                                    ? m_barWidth * 0.5
                                    : n * m_barWidth * 0.5;
            TickLine(buffer, category, QNGraphToInt(s0 + span), false);
        }
    }
    buffer->Unlock(4);
}

void cQNWinBarGraph::DrawTickLabels(cQNBuffer* buffer, u32 axisMask) {
    const u32 category = CategoryAxis();
    const u32 value = ValueAxis();
    if ((axisMask & (1u << value)) && GetAxis(value).tickLabels) {
        cQNWinGraph::DrawTickLabels(buffer, 1u << value);
    }
    const sAxis& a = GetAxis(category);
    if (!(axisMask & (1u << category)) || !a.tickLabels || m_data.values.empty() ||
        !a.tickLabelFont) {
        return;
    }
    cIQNFont* font = a.tickLabelFont;
    const sQNRect& plot = GetPlotRectRef();
    // Labels without a category and categories without a label are both skipped.
    const size_t n = std::min(m_labels.size(), m_data.values[0].size());
    const i32 h = font->GetLineHeight();
    const i32 t = GetTickLength(category);
    for (size_t k = 0; k < n; ++k) {
        cQNString& label = m_labels[k];
        if (label.IsEmpty()) {
            continue;
        }
        sQNRect c{0, 0, 0, 0};
        GetCategoryRect(static_cast<u32>(k), &c);
        const i32 w = font->GetTextWidth(label.Data(), label.Length());
        sQNRect rect{0, 0, 0, 0};
        if (category == 0) {
            // Centres the text on the category's bars with a pixel to spare on each side. For bars
            // from 115 to 190 and text 31 wide, the left is 114 + (37 - 15) = 136 and the right is
            // 169.
            rect.left = c.left - 1 + (c.Width() / 2 - w / 2);
            rect.right = rect.left + w + 2;
            rect.top = plot.bottom + t;
            rect.bottom = rect.top + h;
        } else {
            // Labels of a horizontal graph end one tick length left of the plot, so they are
            // aligned on their right edge.
            rect.right = plot.left - t;
            rect.left = rect.right - w;
            rect.top = c.top + (c.Height() / 2 - h / 2);
            rect.bottom = rect.top + h + 1;
        }
        DrawTextIn(font, buffer, rect, &label, a.tickLabelColour, 1);
    }
}

// The mode is stored unchecked. A value other than the two bar modes makes DrawBars draw nothing.
void cQNWinBarGraph::SetBarMode(i32 mode) {
    m_mode = mode;
}

// Zero means vertical bars; any other value is treated as horizontal.
void cQNWinBarGraph::SetOrientation(i32 orientation) {
    m_orientation = orientation;
}

void cQNWinBarGraph::SetSeriesCount(u32 count) {
    m_data.SetCount(count);
}

void cQNWinBarGraph::AddSeries(i32 index) {
    m_data.Add(index);
}

void cQNWinBarGraph::RemoveSeries(i32 index) {
    m_data.Remove(index);
}

void cQNWinBarGraph::SetSeriesName(cIQNString* name, i32 series) {
    m_data.EachStyle(series, [&](sQNGraphBarStyle& s) { s.name = cQNString(name); });
}

void cQNWinBarGraph::SetSeriesStyle(const sQNGraphBarStyle* style, u32 series) {
    // A null style or a series without a style slot is ignored. The assignment takes a reference
    // on the new image and releases the one it replaces.
    if (style && series < m_data.styles.size()) {
        m_data.styles[series] = *style;
    }
}

void cQNWinBarGraph::InsertSeriesStyle(const sQNGraphBarStyle* style, i32 index) {
    if (style) {
        m_data.InsertStyle(*style, index);
    }
}

void cQNWinBarGraph::RemoveSeriesStyle(i32 index) {
    m_data.RemoveStyle(index);
}

void cQNWinBarGraph::SetCategoryLabel(cIQNString* text, i32 index) {
    QNGraphSetCategoryLabel(&m_labels, text, index);
}

void cQNWinBarGraph::ClearCategoryLabel(i32 index) {
    QNGraphClearCategoryLabel(&m_labels, index);
}

// These flags show only while the style has no image, since DrawBar returns after tiling one.
void cQNWinBarGraph::ShowSeriesBar(bool frame, bool fill, i32 series) {
    m_data.EachStyle(series, [&](sQNGraphBarStyle& s) {
        s.frameShown = frame;
        s.fillShown = fill;
    });
}

void cQNWinBarGraph::SetSeriesFillColor(u32 colour, i32 series) {
    m_data.EachStyle(series, [&](sQNGraphBarStyle& s) { s.fillColour = colour; });
}

void cQNWinBarGraph::SetSeriesFrameColor(u32 colour, i32 series) {
    m_data.EachStyle(series, [&](sQNGraphBarStyle& s) { s.frameColour = colour; });
}

void cQNWinBarGraph::SetSeriesImage(cQNBuffer* image, u32 series) {
    if (series < m_data.styles.size()) {
        // Passing null drops the image and brings the fill and frame back.
        m_data.styles[series].SetImage(image);
    }
}

void cQNWinBarGraph::SetBarWidth(float fraction) {
    // NaN must be stopped here because clamp would let it through, and it would then spread to the
    // bar width and gap. At the upper limit of 1 the bars fill the whole extent and the gap is
    // zero.
    if (std::isnan(fraction)) {
        return;
    }
    m_fraction = std::clamp(fraction, 0.1f, 1.0f);
}

// The series comes before the index here, while SetValue and RemoveValue take the index first.
// Both are integers, so the compiler will not catch a swap.
void cQNWinBarGraph::InsertValue(float value, i32 series, i32 index) {
    m_data.Insert(value, series, index);
}

void cQNWinBarGraph::RemoveValue(u32 index, i32 series) {
    m_data.RemoveAt(index, series);
}

void cQNWinBarGraph::SetValues(const std::vector<float>* values, i32 series) {
    m_data.Replace(values, series);
}

void cQNWinBarGraph::SetValue(float value, i32 index, i32 series) {
    m_data.Set(value, index, m_data.Series(series));
}

void cQNWinBarGraph::AppendValues(const std::vector<float>* values, i32 series) {
    m_data.Append(values, series);
}
