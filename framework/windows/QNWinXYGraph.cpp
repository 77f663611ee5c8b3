/*
 * Holds series of points and draws them as marker characters through the base graph's axes. The
 * series and point methods pass their edits on to m_data, which keeps the points and styles.
 * GetDataMin and GetDataMax scan those points, GetAutoMin and GetAutoMax turn the results into a
 * range common to both axes, and DrawData maps each finite point to pixels with ValueToCoord.
 * Markers need a font, which ApplyDefaultStyle supplies if the caller has set none.
 */
#include "QNWinXYGraph.h"

#include "QNWinResourceManager.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"

#include <cmath>

namespace {

// Widens the automatic range by about a ninth, so that a largest value of 90 gives an upper end of
// about 100.
constexpr float kAutoScale = 1.1111112f;

// One bad coordinate rules out the whole point. Range scans and drawing share this test, so a
// skipped point cannot stretch the axes.
bool Finite(const sQNGraphPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

cQNWinXYGraph::cQNWinXYGraph() {
    Axis(0).tickLabels = true;
    Axis(1).tickLabels = true;
}

cQNWinXYGraph::~cQNWinXYGraph() {
    cQNWinXYGraph::Shutdown();
}

bool cQNWinXYGraph::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinXYGraph) {
        *out = static_cast<cIQNWinXYGraph*>(this);
        AddRef();
        return true;
    }
    return cQNWinGraph::QueryInterface(iid, out);
}

u32 cQNWinXYGraph::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinXYGraph::Release() {
    return cQNWin::Release();
}

bool cQNWinXYGraph::Shutdown() {
    // Setting a null font gives back the reference held; the colour is passed through unchanged.
    SetMarkerFont(nullptr, m_markerColour);
    return cQNWinGraph::Shutdown();
}

void cQNWinXYGraph::ApplyDefaultStyle() {
    // A font set earlier by the caller is kept.
    if (!m_markerFont) {
        SetDefaultMarkerFont(0, 12, 0);
    }
    cQNWinGraph::ApplyDefaultStyle();
}

// The override is needed although it only forwards: cIQNWinXYGraph declares Render as pure, and
// the version inherited from cQNWinGraph would not implement it for that base.
void cQNWinXYGraph::Render(cQNBuffer* buffer) {
    cQNWinGraph::Render(buffer);
}

float cQNWinXYGraph::GetDataMax(u32 axis) {
    // This start value is also the answer when there is no finite point. Axis 0 reads x and any
    // other axis reads y.
    float largest = -FLT_MAX;
    for (const std::vector<sQNGraphPoint>& points : m_data.values) {
        for (const sQNGraphPoint& p : points) {
            if (Finite(p)) {
                largest = std::max(largest, axis == 0 ? p.x : p.y);
            }
        }
    }
    return largest;
}

float cQNWinXYGraph::GetDataMin(u32 axis) {
    float smallest = FLT_MAX;
    for (const std::vector<sQNGraphPoint>& points : m_data.values) {
        for (const sQNGraphPoint& p : points) {
            if (Finite(p)) {
                smallest = std::min(smallest, axis == 0 ? p.x : p.y);
            }
        }
    }
    return smallest;
}

// The axis argument is ignored, because both axes get the same range. With x from 5 to 20 and y
// from -3 to 9, the lower end is -3 scaled to about -3.33 and the upper end 20 scaled to about
// 22.2. Including 0.0f keeps zero within the range and replaces the FLT_MAX start values when
// there are no finite points.
void cQNWinXYGraph::GetAutoMin(u32, float* out) {
    const float a = std::min(GetDataMin(0), 0.0f);
    const float b = std::min(GetDataMin(1), 0.0f);
    *out = std::min(a, b) * kAutoScale;
}

void cQNWinXYGraph::GetAutoMax(u32, float* out) {
    const float a = std::max(GetDataMax(0), 0.0f);
    const float b = std::max(GetDataMax(1), 0.0f);
    *out = std::max(a, b) * kAutoScale;
}

void cQNWinXYGraph::GetDefaultPlotRect(sQNRect* out) {
    cQNWinGraph::GetDefaultPlotRect(out);
    // Shortens the longer side and keeps the top left corner: 300 by 200 becomes 200 by 200 by
    // moving the right edge.
    if (out->Height() < out->Width()) {
        out->right = out->left + out->Height();
    } else if (out->Width() < out->Height()) {
        out->bottom = out->top + out->Width();
    }
}

void cQNWinXYGraph::DrawData(cQNBuffer* buffer) {
    // LockTarget is tested last, so an early return never leaves the target locked. Past this
    // point the loops only skip entries, and the unlock below is always reached.
    if (m_data.values.empty() || m_data.values[0].empty() || !m_markerFont ||
        !m_markerFont->LockTarget(buffer)) {
        return;
    }
    for (size_t s = 0; s < m_data.values.size(); ++s) {
        if (!m_data.StyleOf(s)) {
            continue;
        }
        for (const sQNGraphPoint& p : m_data.values[s]) {
            if (!Finite(p)) {
                continue;
            }
            const sQNPoint at{ValueToCoord(0, p.x, true), ValueToCoord(1, p.y, true)};
            DrawMarker(buffer, &at, static_cast<u32>(s));
        }
    }
    m_markerFont->UnlockTarget(buffer);
}

void cQNWinXYGraph::DrawMarker(cQNBuffer* buffer, const sQNPoint* at, u32 series) {
    const sQNGraphXYStyle* style = m_data.StyleOf(series);
    if (style && at && m_markerFont) {
        QNGraphDrawMarker(m_markerFont, buffer, *at, style->marker, style->colour);
    }
}

void cQNWinXYGraph::SetMarkerFont(cIQNFont* font, u32 colour) {
    // Taking the new reference first lets the same font be set again without dropping to zero
    // references.
    if (font) {
        font->AddRef();
    }
    if (m_markerFont) {
        m_markerFont->Release();
    }
    m_markerFont = font;
    m_markerColour = colour;
}

void cQNWinXYGraph::SetDefaultMarkerFont(i32, i32, i32) {
    // The three arguments have no effect: the font is entry 0 of the resource manager. Without a
    // manager the marker font becomes null and DrawData draws nothing.
    cQNWinResourceManager* resources = QNWinResources();
    SetMarkerFont(resources ? resources->GetFont(0) : nullptr, kQNGraphFontColour);
}

void cQNWinXYGraph::SetSeriesCount(u32 count) {
    m_data.SetCount(count);
}

void cQNWinXYGraph::AddSeries(i32 index) {
    m_data.Add(index);
}

void cQNWinXYGraph::RemoveSeries(i32 index) {
    m_data.Remove(index);
}

void cQNWinXYGraph::SetSeriesMarker(char marker, i32 series) {
    // EachStyle picks the styles that the series argument selects and runs the callback on them;
    // the other series setters work the same way.
    m_data.EachStyle(series, [&](sQNGraphXYStyle& s) { s.marker = marker; });
}

void cQNWinXYGraph::SetSeriesMarkerSize(i32 size, i32 series) {
    m_data.EachStyle(series, [&](sQNGraphXYStyle& s) { s.markerSize = size; });
}

void cQNWinXYGraph::SetSeriesColor(u32 colour, i32 series) {
    m_data.EachStyle(series, [&](sQNGraphXYStyle& s) { s.colour = colour; });
}

void cQNWinXYGraph::SetSeriesName(cIQNString* name, i32 series) {
    m_data.EachStyle(series, [&](sQNGraphXYStyle& s) { s.name = cQNString(name); });
}

void cQNWinXYGraph::SetSeriesStyle(const sQNGraphXYStyle* style, u32 series) {
    // The index is unsigned, so a negative number passed by a caller turns into a large one and is
    // ignored here.
    if (style && series < m_data.styles.size()) {
        m_data.styles[series] = *style;
    }
}

void cQNWinXYGraph::InsertSeriesStyle(const sQNGraphXYStyle* style, i32 index) {
    if (style) {
        m_data.InsertStyle(*style, index);
    }
}

void cQNWinXYGraph::RemoveSeriesStyle(i32 index) {
    m_data.RemoveStyle(index);
}

void cQNWinXYGraph::InsertPointXY(float x, float y, i32 series, i32 index) {
    const sQNGraphPoint point{x, y};
    InsertPoint(&point, series, index);
}

void cQNWinXYGraph::InsertPoint(const sQNGraphPoint* point, i32 series, i32 index) {
    if (point) {
        m_data.Insert(*point, series, index);
    }
}

void cQNWinXYGraph::RemovePoint(u32 index, i32 series) {
    m_data.RemoveAt(index, series);
}

void cQNWinXYGraph::SetPoints(const std::vector<sQNGraphPoint>* points, i32 series) {
    m_data.Replace(points, series);
}

void cQNWinXYGraph::SetPointXY(float x, float y, i32 index, u32 series) {
    const sQNGraphPoint point{x, y};
    SetPoint(&point, index, series);
}

void cQNWinXYGraph::SetPoint(const sQNGraphPoint* point, i32 index, u32 series) {
    if (point) {
        m_data.Set(*point, index, m_data.Exact(series));
    }
}

void cQNWinXYGraph::AppendPoints(const std::vector<sQNGraphPoint>* points, i32 series) {
    m_data.Append(points, series);
}
