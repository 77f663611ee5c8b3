/*
 * Draws series of values as lines and markers over evenly spaced categories, on top of the axes of
 * the base graph. One axis carries the values and is left to cQNWinGraph; the other carries the
 * categories, whose ticks and labels are drawn here, and m_orientation decides which is which.
 * GetPointCoord gives a category's pixel and Place pairs it with the value's pixel, so lines,
 * markers, ticks and labels line up. The series editing methods hand their work to m_data and the
 * label helpers, and do not ask for a redraw themselves.
 */
#include "QNWinLineGraph.h"

#include "QNWinResourceManager.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"

#include <cmath>

// Suits the default orientation 0, where axis 0 carries the categories and axis 1 the values.
// SetOrientation leaves these switches alone, so they stay with their axes when the roles swap.
cQNWinLineGraph::cQNWinLineGraph() {
    Axis(0).majorTicks = false;
    Axis(0).majorGrid = false;
    Axis(1).majorTicks = true;
    Axis(1).majorGrid = true;
}

cQNWinLineGraph::~cQNWinLineGraph() {
    cQNWinLineGraph::Shutdown();
}

bool cQNWinLineGraph::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinLineGraph) {
        *out = static_cast<cIQNWinLineGraph*>(this);
        AddRef();
        return true;
    }
    return cQNWinGraph::QueryInterface(iid, out);
}

u32 cQNWinLineGraph::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinLineGraph::Release() {
    return cQNWin::Release();
}

// Setting a null font releases the marker font and clears the pointer, so a second run, as from
// the destructor, finds nothing to release.
bool cQNWinLineGraph::Shutdown() {
    SetMarkerFont(nullptr, m_markerColour);
    return cQNWinGraph::Shutdown();
}

void cQNWinLineGraph::ApplyDefaultStyle() {
    if (!m_markerFont) {
        SetDefaultMarkerFont(0, 12, 0);
    }
    cQNWinGraph::ApplyDefaultStyle();
}

// The interface's pure Render needs a body in this class; the base graph does the work.
void cQNWinLineGraph::Render(cQNBuffer* buffer) {
    cQNWinGraph::Render(buffer);
}

// The axis argument is ignored: just one axis has values, and the answer spans all series.
float cQNWinLineGraph::GetDataMax(u32) {
    return QNGraphExtreme(m_data.values, true);
}

float cQNWinLineGraph::GetDataMin(u32) {
    return QNGraphExtreme(m_data.values, false);
}

// The first series sets the spacing for all. The count is raised to at least 2, so the division by
// n - 1 cannot be by zero. Four values over a width of 300 lie at 0, 100, 200 and 300 from the
// left edge; in the other orientation they count upward from the bottom. The product is taken in
// 64 bits before dividing, which keeps large sizes from overflowing and rounds once.
i32 cQNWinLineGraph::GetPointCoord(u32 index) {
    i64 n = m_data.values.empty() ? 2 : static_cast<i64>(m_data.values[0].size());
    n = std::max<i64>(n, 2);
    const sQNRect& plot = GetPlotRectRef();
    if (m_orientation == 0) {
        return QNGraphToInt(plot.left + static_cast<double>(static_cast<i64>(plot.Width()) *
                                                            static_cast<i64>(index) / (n - 1)));
    }
    return QNGraphToInt(plot.bottom - static_cast<double>(static_cast<i64>(plot.Height()) *
                                                          static_cast<i64>(index) / (n - 1)));
}

// NaN and infinity have no pixel and are turned away before the mapping; the callers then leave
// out the marker and the segments that touch the value. The last line swaps the two coordinates
// for the other orientation.
bool cQNWinLineGraph::Place(const sAxisMap& map, u32 k, float value, sQNPoint* out) {
    if (!std::isfinite(value)) {
        return false;
    }
    const i32 along = GetPointCoord(k);
    const i32 across = map.Coord(value, true);
    *out = m_orientation == 0 ? sQNPoint{along, across} : sQNPoint{across, along};
    return true;
}

// Two passes, all lines and then all markers, so that no line of a later series covers an earlier
// marker.
void cQNWinLineGraph::DrawData(cQNBuffer* buffer) {
    if (m_data.values.empty() || m_data.values[0].empty()) {
        return;
    }
    const size_t count = m_data.values.size();
    // The value axis's mapping, once for all values.
    const sAxisMap map = MapOf(m_orientation == 0 ? 1 : 0);
    if (buffer->Lock(4)) {
        for (size_t s = 0; s < count; ++s) {
            const sQNGraphSeriesStyle* style = m_data.StyleOf(s);
            const std::vector<float>& values = m_data.values[s];
            // One value makes no segment, but the marker pass below still shows it.
            if (!style || !style->lineShown || values.size() < 2) {
                continue;
            }
            sQNPoint from{0, 0};
            // The end of one segment is the start of the next, so a value is placed once. For 1,
            // NaN, 3, 4 the first two segments are dropped and only 3 to 4 is drawn.
            bool fromOk = Place(map, 0, values[0], &from);
            for (size_t k = 0; k + 1 < values.size(); ++k) {
                sQNPoint to{0, 0};
                const bool toOk = Place(map, static_cast<u32>(k + 1), values[k + 1], &to);
                if (fromOk && toOk) {
                    const sQNRect line{from.x, from.y, to.x, to.y};
                    DrawSegment(buffer, &line, static_cast<u32>(s));
                }
                from = to;
                fromOk = toOk;
            }
        }
        buffer->Unlock(4);
    }
    // The font's lock is held around all markers rather than one at a time. Without a font, or
    // when the lock fails, the lines already drawn remain.
    if (!m_markerFont || !m_markerFont->LockTarget(buffer)) {
        return;
    }
    for (size_t s = 0; s < count; ++s) {
        const sQNGraphSeriesStyle* style = m_data.StyleOf(s);
        if (!style || !style->markersShown) {
            continue;
        }
        const std::vector<float>& values = m_data.values[s];
        for (size_t k = 0; k < values.size(); ++k) {
            sQNPoint at{0, 0};
            if (Place(map, static_cast<u32>(k), values[k], &at)) {
                DrawMarker(buffer, &at, static_cast<u32>(s));
            }
        }
    }
    m_markerFont->UnlockTarget(buffer);
}

// The rectangle is just a carrier for two end points, left/top and right/bottom; a falling or
// rising line may have top above or below bottom, so it must not be normalised. A negative
// thickness counts as 0.
void cQNWinLineGraph::DrawSegment(cQNBuffer* buffer, const sQNRect* line, u32 series) {
    const sQNGraphSeriesStyle* style = m_data.StyleOf(series);
    if (style && line) {
        buffer->DrawLine(line->left, line->top, line->right, line->bottom, style->colour,
                         static_cast<u32>(std::max(style->thickness, 0)));
    }
}

void cQNWinLineGraph::DrawMarker(cQNBuffer* buffer, const sQNPoint* at, u32 series) {
    const sQNGraphSeriesStyle* style = m_data.StyleOf(series);
    if (style && at && m_markerFont) {
        QNGraphDrawMarker(m_markerFont, buffer, *at, style->marker, style->colour);
    }
}

// The mask has one bit per axis, 1 for axis 0 and 2 for axis 1. The value axis goes to the base
// class with its bit alone; the rest of the method draws the category axis.
void cQNWinLineGraph::DrawTicks(cQNBuffer* buffer, u32 axisMask) {
    if (m_orientation == 0 && (axisMask & 2)) {
        cQNWinGraph::DrawTicks(buffer, 2);
    } else if (m_orientation != 0 && (axisMask & 1)) {
        cQNWinGraph::DrawTicks(buffer, 1);
    }
    const u32 category = m_orientation == 0 ? 0 : 1;
    const sAxis& x = GetAxis(0);
    const sAxis& y = GetAxis(1);
    if ((!x.majorTicks && !x.minorTicks && !y.majorTicks && !y.minorTicks) ||
        m_data.values.empty() || !(axisMask & (1u << category))) {
        return;
    }
    const sAxis& a = GetAxis(category);
    const u32 n = static_cast<u32>(m_data.values[0].size());
    if (n == 0 || !buffer->Lock(4)) {
        return;
    }
    const sQNRect& plot = GetPlotRectRef();
    const i32 first = category == 0 ? plot.left : plot.bottom;
    const i32 last = category == 0 ? plot.right : plot.top;
    for (u32 k = 0; k < n; ++k) {
        // Minor ticks sit on the values, with the first and last pinned to the plot's edges.
        if (a.minorTicks) {
            TickLine(buffer, category,
                     k == 0       ? first
                     : k == n - 1 ? last
                                  : GetPointCoord(k),
                     false);
        }
        if (a.majorTicks) {
            // Major ticks fall halfway between neighbours, marking off the categories: with values
            // at 0, 100 and 200 the first two are at 50 and 150. The sum is 64-bit so it cannot
            // overflow.
            const i64 middle = (static_cast<i64>(GetPointCoord(k)) + GetPointCoord(k + 1)) / 2;
            TickLine(buffer, category, QNGraphToInt(static_cast<double>(middle)), true);
        }
    }
    buffer->Unlock(4);
}

void cQNWinLineGraph::DrawTickLabels(cQNBuffer* buffer, u32 axisMask) {
    const u32 category = m_orientation == 0 ? 0 : 1;
    const u32 value = 1 - category;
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
    // Labels and values are edited separately and may differ in number; the shorter list ends the
    // loop.
    const size_t n = std::min(m_labels.size(), m_data.values[0].size());
    const i32 h = font->GetLineHeight();
    const i32 t = GetTickLength(category);
    for (size_t k = 0; k < n; ++k) {
        cQNString& label = m_labels[k];
        if (label.IsEmpty()) {
            continue;
        }
        const i32 w = font->GetTextWidth(label.Data(), label.Length());
        const i32 at = GetPointCoord(static_cast<u32>(k));
        sQNRect rect{0, 0, 0, 0};
        if (category == 0) {
            rect.top = plot.bottom + t;
            rect.bottom = rect.top + h;
            // Centred on the value with a pixel spare on either side: at 100 a text 20 wide gets
            // 89 to 111.
            rect.left = at - 1 - w / 2;
            rect.right = rect.left + w + 2;
            // Pushed inside the plot's extent; the right edge wins.
            if (rect.left < plot.left) {
                rect.right += plot.left - rect.left;
                rect.left = plot.left;
            }
            if (rect.right > plot.right) {
                rect.left -= rect.right - plot.right;
                rect.right = plot.right;
            }
        } else {
            rect.right = plot.left - t;
            rect.left = rect.right - w;
            rect.top = at - h / 2;
            rect.bottom = rect.top + h + 2;
            if (rect.top < plot.top) {
                rect.bottom += plot.top - rect.top;
                rect.top = plot.top;
            }
            if (rect.bottom > plot.bottom) {
                rect.top -= rect.bottom - plot.bottom;
                rect.bottom = plot.bottom;
            }
        }
        DrawTextIn(font, buffer, rect, &label, a.tickLabelColour, 1);
    }
}

void cQNWinLineGraph::SetOrientation(i32 orientation) {
    m_orientation = orientation;
}

void cQNWinLineGraph::SetMarkerFont(cIQNFont* font, u32 colour) {
    if (font) {
        font->AddRef();
    }
    if (m_markerFont) {
        m_markerFont->Release();
    }
    m_markerFont = font;
    m_markerColour = colour;
}

// The size, style and flags are ignored: font 0 of the resource manager is used. Without a manager
// the marker font is cleared and no markers are drawn.
void cQNWinLineGraph::SetDefaultMarkerFont(i32, i32, i32) {
    cQNWinResourceManager* resources = QNWinResources();
    SetMarkerFont(resources ? resources->GetFont(0) : nullptr, kQNGraphFontColour);
}

void cQNWinLineGraph::SetSeriesCount(u32 count) {
    m_data.SetCount(count);
}

void cQNWinLineGraph::AddSeries(i32 index) {
    m_data.Add(index);
}

void cQNWinLineGraph::RemoveSeries(i32 index) {
    m_data.Remove(index);
}

// The count is read once before the loop, so it runs a fixed number of times while the list
// shrinks.
void cQNWinLineGraph::RemoveAllSeries() {
    for (size_t n = m_data.values.size(); n > 0; --n) {
        RemoveSeries(-1);
    }
}

// Both switches are set together, so to change one a caller must pass the other's present state as
// well.
void cQNWinLineGraph::ShowSeries(bool markers, bool line, i32 series) {
    m_data.EachStyle(series, [&](sQNGraphSeriesStyle& s) {
        s.markersShown = markers;
        s.lineShown = line;
    });
}

void cQNWinLineGraph::SetSeriesMarker(char marker, i32 series) {
    m_data.EachStyle(series, [&](sQNGraphSeriesStyle& s) { s.marker = marker; });
}

void cQNWinLineGraph::SetSeriesMarkerSize(i32 size, i32 series) {
    m_data.EachStyle(series, [&](sQNGraphSeriesStyle& s) { s.markerSize = size; });
}

void cQNWinLineGraph::SetSeriesColor(u32 colour, i32 series) {
    m_data.EachStyle(series, [&](sQNGraphSeriesStyle& s) { s.colour = colour; });
}

void cQNWinLineGraph::SetSeriesName(cIQNString* name, i32 series) {
    m_data.EachStyle(series, [&](sQNGraphSeriesStyle& s) { s.name = cQNString(name); });
}

// Replaces the whole style, name included. A null style or an index without a style changes
// nothing; no entry is added.
void cQNWinLineGraph::SetSeriesStyle(const sQNGraphSeriesStyle* style, u32 series) {
    if (style && series < m_data.styles.size()) {
        m_data.styles[series] = *style;
    }
}

void cQNWinLineGraph::InsertSeriesStyle(const sQNGraphSeriesStyle* style, i32 index) {
    if (style) {
        m_data.InsertStyle(*style, index);
    }
}

void cQNWinLineGraph::RemoveSeriesStyle(i32 index) {
    m_data.RemoveStyle(index);
}

void cQNWinLineGraph::SetCategoryLabel(cIQNString* text, i32 index) {
    QNGraphSetCategoryLabel(&m_labels, text, index);
}

void cQNWinLineGraph::ClearCategoryLabel(i32 index) {
    QNGraphClearCategoryLabel(&m_labels, index);
}

void cQNWinLineGraph::InsertValue(float value, i32 series, i32 index) {
    m_data.Insert(value, series, index);
}

void cQNWinLineGraph::RemoveValue(u32 index, i32 series) {
    m_data.RemoveAt(index, series);
}

void cQNWinLineGraph::SetValues(const std::vector<float>* values, i32 series) {
    m_data.Replace(values, series);
}

void cQNWinLineGraph::SetValue(float value, i32 index, u32 series) {
    m_data.Set(value, index, m_data.Exact(series));
}

void cQNWinLineGraph::AppendValues(const std::vector<float>* values, i32 series) {
    m_data.Append(values, series);
}
