/*
 * Paints a graph window and maps values to pixels on axis 0 (horizontal) and axis 1 (vertical).
 * Setters mostly just store their value; Render then replaces whatever is still marked unset or
 * automatic and paints from back to front. The resolved values are written over the marks, so
 * later renders keep them until a mark is stored again. Each axis has an origin, the pixel where
 * value 0 lies, from which the conversions in both directions are measured. Fonts and images are
 * held by reference, overlays are owned outright, and Shutdown lets go of both.
 */
#include "QNWinGraph.h"

#include "QNWinResourceManager.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/graphics/QNFontBase.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// About 1 / 0.9, so an automatic end leaves a tenth of the axis free beyond the data: a largest
// value of 90 gives an end of about 100.
constexpr float kAutoScale = 1.1111112f;

// Puts a counted object into a slot, or empties the slot when given null. The new reference is
// taken before the old one is dropped, so storing the object already held cannot destroy it
// midway. Callers passing a bare nullptr must name T, because it cannot be deduced from that
// argument.
template <class T> void Hold(T*& slot, T* object) {
    if (object) {
        object->AddRef();
    }
    if (slot) {
        slot->Release();
    }
    slot = object;
}

cIQNFont* ResourceFont0() {
    cQNWinResourceManager* resources = QNWinResources();
    return resources ? resources->GetFont(0) : nullptr;
}

// The left edge alone marks a rect as automatic; the other three edges are not looked at.
bool IsAutoRect(const sQNRect& rect) {
    return rect.left == kQNGraphAutoLeft;
}

// A step that moves a float value at all.
bool Advances(float value, float step) {
    // A step can be positive and still be lost in float rounding: 16777216 + 1 is 16777216 again.
    // A tick loop using such a step would never reach its end.
    return std::isfinite(step) && step > 0 && value + step != value;
}

} // namespace

// Converts by truncation toward zero and saturates at the ends of the integer range. A plain cast
// of NaN or of a value outside that range is undefined in C++, and extreme axis ranges can produce
// both.
i32 QNGraphToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<i32>(value);
}

// Index -1 appends. An index past the end grows the list and leaves empty labels in the gap: with
// 2 labels, index 4 makes 5 entries, of which 2 and 3 are empty. Other negative indices are
// ignored.
void QNGraphSetCategoryLabel(std::vector<cQNString>* labels, cIQNString* text, i32 index) {
    if (index == -1) {
        index = static_cast<i32>(labels->size());
    }
    if (index < 0) {
        return;
    }
    if (static_cast<size_t>(index) >= labels->size()) {
        labels->resize(static_cast<size_t>(index) + 1);
    }
    (*labels)[static_cast<size_t>(index)] = cQNString(text);
}

// Empties the label but keeps its entry, so the labels after it keep their indices. Index -1 means
// the last entry; on an empty list it stays -1 and nothing happens.
void QNGraphClearCategoryLabel(std::vector<cQNString>* labels, i32 index) {
    if (index == -1) {
        index = static_cast<i32>(labels->size()) - 1;
    }
    if (index >= 0 && static_cast<size_t>(index) < labels->size()) {
        (*labels)[static_cast<size_t>(index)] = cQNString();
    }
}

// NaN and infinite values are passed over. When no finite value exists, the starting value comes
// back: -FLT_MAX for the largest, FLT_MAX for the smallest.
float QNGraphExtreme(const std::vector<std::vector<float>>& series, bool largest) {
    float extreme = largest ? -FLT_MAX : FLT_MAX;
    for (const std::vector<float>& values : series) {
        for (float v : values) {
            if (std::isfinite(v)) {
                extreme = largest ? std::max(extreme, v) : std::min(extreme, v);
            }
        }
    }
    return extreme;
}

// Centres the character on the point by stepping back half its width and half the line height.
void QNGraphDrawMarker(cIQNFont* font, cQNBuffer* buffer, const sQNPoint& at, char marker,
                       u32 colour) {
    // Goes through u8 so that a character above 127 does not become a negative code where char is
    // signed.
    const u8 c = static_cast<u8>(marker);
    const i32 x = at.x - (font->GetCharWidth(c) >> 1);
    const i32 y = at.y - (font->GetLineHeight() >> 1);
    if (colour == kQNGraphFontColour) {
        font->DrawChar(buffer, x, y, c);
        return;
    }
    // The font object may be shared with other users, so its colour is put back after the one
    // character is drawn.
    const u32 saved = font->GetColor();
    font->SetColor(colour);
    font->DrawChar(buffer, x, y, c);
    font->SetColor(saved);
}

// Overlays ----------------------------------------------------------------------------------

void cQNGraphOverlay::Draw(cIQNWinGraph*, cQNBuffer*) {}

cQNGraphTextBox::~cQNGraphTextBox() {
    Hold<cIQNFont>(font, nullptr);
}

// Fetches resource font 0 only when no font has been set. False means that the resources or that
// font are not available, and Draw then leaves the text out.
bool cQNGraphTextBox::EnsureFont() {
    if (!font) {
        Hold(font, ResourceFont0());
    }
    return font != nullptr;
}

void cQNGraphTextBox::SetFont(cIQNFont* newFont, u32 colour) {
    Hold(font, newFont);
    textColour = colour;
}

// Paints fill, then frame, then text, so that the frame lies over the edge of the fill and the
// text over both. A part whose lock fails is skipped without stopping the others.
void cQNGraphTextBox::Draw(cIQNWinGraph*, cQNBuffer* buffer) {
    if (fillShown && buffer->Lock(1)) {
        buffer->FillRect(fillColour, &rect, nullptr);
        buffer->Unlock(1);
    }
    if (frameShown && buffer->Lock(8)) {
        buffer->DrawRectOutline(&rect, frameColour, 1);
        buffer->Unlock(8);
    }
    if (font && !text.IsEmpty()) {
        // The special colour value means that the font draws in the colour it already has, so the
        // overload without a colour is used.
        if (textColour == kQNGraphFontColour) {
            font->DrawAligned(buffer, &rect, text.Data(), text.Length(),
                              static_cast<u32>(alignment));
        } else {
            font->DrawAligned(buffer, &rect, &text, textColour, static_cast<u32>(alignment));
        }
    }
}

void cQNGraphLine::Draw(cIQNWinGraph*, cQNBuffer* buffer) {
    if (buffer->Lock(4)) {
        // A negative thickness is raised to 0 first, since the cast to unsigned would turn -1 into
        // about four billion.
        buffer->DrawLine(x0, y0, x1, y1, colour, static_cast<u32>(std::max(thickness, 0)));
        buffer->Unlock(4);
    }
}

void cQNGraphArrow::Draw(cIQNWinGraph*, cQNBuffer* buffer) {
    if (buffer->Lock(4)) {
        buffer->DrawLine(x0, y0, x1, y1, colour, static_cast<u32>(std::max(thickness, 0)));
        buffer->Unlock(4);
    }
}

void cQNGraphBox::Draw(cIQNWinGraph*, cQNBuffer* buffer) {
    if (fillShown && buffer->Lock(1)) {
        buffer->FillRect(fillColour, &rect, nullptr);
        buffer->Unlock(1);
    }
    if (frameShown && buffer->Lock(8)) {
        buffer->DrawRectOutline(&rect, frameColour, static_cast<u32>(std::max(frameThickness, 0)));
        buffer->Unlock(8);
    }
}

cQNGraphImage::~cQNGraphImage() {
    Hold<cQNBuffer>(image, nullptr);
}

bool cQNGraphImage::Prepare() {
    return true;
}

void cQNGraphImage::SetImage(cQNBuffer* newImage) {
    Hold(image, newImage);
}

// Copies the image at its own size, without scaling. With relativeToPlot the position counts from
// the plot's upper left corner: x = 10 with the plot's left edge at 40 draws at 50. Without a
// graph the position is used as it stands.
void cQNGraphImage::Draw(cIQNWinGraph* graph, cQNBuffer* buffer) {
    if (!image) {
        return;
    }
    sQNRect bounds{0, 0, 0, 0};
    image->GetRect(&bounds);
    sQNRect at{x, y, x + bounds.Width(), y + bounds.Height()};
    if (relativeToPlot && graph) {
        sQNRect plot{0, 0, 0, 0};
        graph->GetPlotRect(&plot);
        at = {at.left + plot.left, at.top + plot.top, at.right + plot.left, at.bottom + plot.top};
    }
    if (buffer->Lock(0x10)) {
        buffer->Blit(image, &bounds, &at, nullptr);
        buffer->Unlock(0x10);
    }
}

// The window -------------------------------------------------------------------------------

cQNWinGraph::cQNWinGraph() {
    m_axes[0].tickLabels = false;
    m_axes[1].tickLabels = true;
    m_axes[0].tickLabelAlignment = 1;
    m_axes[1].tickLabelAlignment = 2;
    m_axes[0].labelAlignment = 1;
    m_axes[1].labelAlignment = 0;
    if (cIQNDisplay* display = QNWinDisplay()) {
        // Magenta serves as the transparent colour of the temporary buffer in DrawRotatedLabel. It
        // has to come from the display, because the pixel value depends on the display's format.
        m_keyColour = static_cast<u16>(display->MakeColor(255, 0, 255));
    }
}

cQNWinGraph::~cQNWinGraph() {
    // The class name is spelled out because virtual dispatch no longer reaches a derived class
    // from a destructor. Fonts, images and overlays are thus freed even if nobody called Shutdown
    // before.
    cQNWinGraph::Shutdown();
}

// The cast to the interface matters with several base classes: the interface part can lie at
// another address than the object itself. The caller receives one reference and has to release it.
bool cQNWinGraph::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinGraph) {
        *out = static_cast<cIQNWinGraph*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

// Forwards to the window's counter, as Release does, so that references taken through either base
// class are counted together.
u32 cQNWinGraph::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinGraph::Release() {
    return cQNWin::Release();
}

// A second call does nothing. The own-buffer flag is set ahead of the base Init so that it is
// already in place while the base sets the window up.
bool cQNWinGraph::Init() {
    if (IsInitialized()) {
        return true;
    }
    SetFlags(QNWIN_OWNBUFFER, true);
    return cQNWin::Init();
}

// Frees the overlays and drops the held references. Slots are set to null and the list is cleared,
// so this part can run again from the destructor without freeing twice. Clearing m_defaultsApplied
// makes the next render fetch the default fonts anew.
bool cQNWinGraph::Shutdown() {
    for (cQNGraphOverlay* overlay : m_overlays) {
        delete overlay;
    }
    m_overlays.clear();
    Hold<cIQNFont>(m_titleFont, nullptr);
    Hold<cQNBuffer>(m_backImage, nullptr);
    Hold<cQNBuffer>(m_plotImage, nullptr);
    for (sAxis& axis : m_axes) {
        Hold<cIQNFont>(axis.labelFont, nullptr);
        Hold<cIQNFont>(axis.tickLabelFont, nullptr);
    }
    delete[] m_hitInfo;
    m_hitInfo = nullptr;
    m_hitInfoSize = 0;
    m_defaultsApplied = false;
    return cQNWin::Shutdown();
}

// The new rect must be stored before rendering, since the drawing reads the window's width and
// height.
void cQNWinGraph::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    cQNWin::SetRect(left, top, right, bottom);
    Render(nullptr);
}

bool cQNWinGraph::Draw() {
    Render(nullptr);
    return true;
}

// Takes the mouse capture so that the matching button release arrives here even when the pointer
// has left the graph by then.
bool cQNWinGraph::OnLButtonDown(i32, i32, u32) {
    SetCapture();
    return true;
}

bool cQNWinGraph::OnLButtonUp(i32, i32, u32) {
    if (HasCapture()) {
        ReleaseCapture();
    }
    return true;
}

bool cQNWinGraph::OnMouseMove(i32, i32, u32) {
    return true;
}

// Rendering ---------------------------------------------------------------------------------

void cQNWinGraph::Render(cQNBuffer* buffer) {
    if (!buffer) {
        buffer = GetDrawTarget();
    }
    if (!buffer) {
        return;
    }
    if (!m_defaultsApplied) {
        ApplyDefaultStyle();
    }
    ResolveDefaults();
    UpdateOrigin(0);
    UpdateOrigin(1);
    DrawBackground(buffer);
    DrawPlotBackground(buffer);
    DrawAxisFrame(buffer);
    // Bits 0 and 1 of the mask select the axes, so 7 includes both.
    DrawTicks(buffer, 7);
    DrawTickLabels(buffer, 7);
    DrawData(buffer);
    DrawOverlays(buffer);
    DrawLabels(buffer);
}

// Runs on the first render and again on the first one after a Shutdown. The flag keeps later
// renders from replacing fonts chosen in the meantime.
void cQNWinGraph::ApplyDefaultStyle() {
    SetDefaultTitleFont(32, 0, 1);
    for (u32 axis = 0; axis < 2; ++axis) {
        SetDefaultAxisLabelFont(axis, 16, 0, 1);
        SetDefaultTickLabelFont(axis, 14, 0, 2);
    }
    m_defaultsApplied = true;
}

void cQNWinGraph::BlitCovering(cQNBuffer* buffer, cQNBuffer* image, const sQNRect& at, u32 rest) {
    // The image may be smaller than the rect: only what it has is read, the rest is filled.
    const i32 w = std::min(at.Width(), static_cast<i32>(image->GetWidth()));
    const i32 h = std::min(at.Height(), static_cast<i32>(image->GetHeight()));
    if (w > 0 && h > 0 && buffer->Lock(0x10)) {
        const sQNRect src{0, 0, w, h};
        const sQNRect dst{at.left, at.top, at.left + w, at.top + h};
        buffer->Blit(image, &src, &dst, nullptr);
        buffer->Unlock(0x10);
    }
    // What the image leaves free is split into two strips that do not overlap. For a 200 by 100
    // rect at 0,0 and a 150 by 60 image, the right strip covers x 150 to 200 at full height and
    // the lower one x 0 to 150, y 60 to 100. If the image has no width, the right strip is the
    // whole rect.
    const i32 coveredRight = at.left + std::max(w, 0);
    const i32 coveredBottom = at.top + std::max(h, 0);
    if ((coveredRight < at.right || coveredBottom < at.bottom) && buffer->Lock(1)) {
        const sQNRect right{coveredRight, at.top, at.right, at.bottom};
        const sQNRect below{at.left, coveredBottom, coveredRight, at.bottom};
        if (right.Width() > 0 && right.Height() > 0) {
            buffer->FillRect(rest, &right, nullptr);
        }
        if (below.Width() > 0 && below.Height() > 0) {
            buffer->FillRect(rest, &below, nullptr);
        }
        buffer->Unlock(1);
    }
}

// A background image takes the place of both the fill and the border.
void cQNWinGraph::DrawBackground(cQNBuffer* buffer) {
    const sQNRect rect{0, 0, GetWidth(), GetHeight()};
    if (m_backImage) {
        BlitCovering(buffer, m_backImage, rect, m_backColour);
        return;
    }
    if (buffer->Lock(1)) {
        buffer->FillRect(m_backColour, &rect, nullptr);
        buffer->Unlock(1);
    }
    if (m_border && buffer->Lock(8)) {
        buffer->DrawRectOutline(&rect, m_borderColour, 1);
        buffer->Unlock(8);
    }
}

// As with the window background, an image replaces fill and frame; its uncovered part gets the
// plot colour even when the fill is switched off.
void cQNWinGraph::DrawPlotBackground(cQNBuffer* buffer) {
    if (m_plotImage) {
        BlitCovering(buffer, m_plotImage, m_plotRect, m_plotColour);
        return;
    }
    if (m_plotFill && buffer->Lock(1)) {
        buffer->FillRect(m_plotColour, &m_plotRect, nullptr);
        buffer->Unlock(1);
    }
    if (m_plotFrame && buffer->Lock(8)) {
        buffer->DrawRectOutline(&m_plotRect, m_plotFrameColour, 1);
        buffer->Unlock(8);
    }
}

void cQNWinGraph::DrawAxisFrame(cQNBuffer* buffer) {
    // The flag is tested before the lock, so a hidden frame takes no lock that would then need an
    // unlock.
    if (!m_axisFrame || !buffer->Lock(4)) {
        return;
    }
    const sQNRect& p = m_plotRect;
    buffer->DrawLine(p.left, p.top, p.left, p.bottom, m_axisFrameColour, 1);
    buffer->DrawLine(p.left, p.bottom, p.right, p.bottom, m_axisFrameColour, 1);
    buffer->Unlock(4);
}

// The plot's length in pixels along the axis. The subtraction is done in 64 bits and then
// saturated, because extreme rect edges could overflow 32 bits. The result is negative for a rect
// with swapped edges.
i32 cQNWinGraph::PlotExtent(u32 axis) const {
    const i64 extent = (axis & 1) ? static_cast<i64>(m_plotRect.bottom) - m_plotRect.top
                                  : static_cast<i64>(m_plotRect.right) - m_plotRect.left;
    return QNGraphToInt(static_cast<double>(extent));
}

// Lists the tick positions from the minimum upwards; DrawTicks and DrawTickLabels both use it, so
// marks and texts agree. It is empty for a range that is not finite, a plot without extent, or a
// step that cannot move the minimum. There are never more ticks than pixels, which bounds the work
// for a tiny step.
std::vector<float> cQNWinGraph::MajorTickValues(u32 axis) {
    std::vector<float> values;
    const sAxis& a = Axis(axis);
    const float step = a.majorStep;
    const i32 limitCount = PlotExtent(axis);
    if (!std::isfinite(a.minimum) || !std::isfinite(a.maximum) || limitCount <= 0 ||
        !Advances(a.minimum, step)) {
        return values;
    }
    // A quarter step of slack keeps the last tick despite rounding. Adding 0.1f ten times gives
    // slightly more than 1, which a limit of exactly 1 would reject but 1.025 accepts.
    const float limit = a.maximum + step * 0.25f;
    for (float v = a.minimum; v <= limit && static_cast<i32>(values.size()) < limitCount;) {
        values.push_back(v);
        const float next = v + step;
        // The step may move the minimum and still be too small for a larger value further along,
        // so progress is checked again at each tick.
        if (next == v) {
            break;
        }
        v = next;
    }
    return values;
}

// One line serves as both tick and grid line. On axis 0 it ends below the plot's bottom edge by
// the tick length and starts at that edge, or at the top edge with the grid on; on axis 1 it runs
// in the same way from the left edge outwards. The caller must hold the line lock.
void cQNWinGraph::TickLine(cQNBuffer* buffer, u32 axis, i32 at, bool major) {
    const sAxis& a = Axis(axis);
    const i32 length = major ? a.majorTickLength : a.minorTickLength;
    const bool grid = major ? a.majorGrid : a.minorGrid;
    const sQNRect& p = m_plotRect;
    if ((axis & 1) == 0) {
        buffer->DrawLine(at, grid ? p.top : p.bottom, at, QNGraphToInt(double(p.bottom) + length),
                         m_tickColour, 1);
    } else {
        buffer->DrawLine(QNGraphToInt(double(p.left) - length), at, grid ? p.right : p.left, at,
                         m_tickColour, 1);
    }
}

// Minor ticks are reached only through the loop over major ticks, so switching major ticks off
// hides both. One lock spans all the lines.
void cQNWinGraph::DrawTicks(cQNBuffer* buffer, u32 axisMask) {
    if (!m_axes[0].majorTicks && !m_axes[1].majorTicks) {
        return;
    }
    if (!buffer->Lock(4)) {
        return;
    }
    for (u32 axis = 0; axis < 2; ++axis) {
        const sAxis& a = Axis(axis);
        if (!(axisMask & (1u << axis)) || !a.majorTicks) {
            continue;
        }
        const i32 cap = PlotExtent(axis);
        for (float v : MajorTickValues(axis)) {
            TickLine(buffer, axis, ValueToCoord(axis, v, false), true);
            if (!a.minorTicks || !Advances(v, a.minorStep)) {
                continue;
            }
            // Minor ticks fill the gap up to the next major tick without touching it: from 0 with
            // a major step of 10 and a minor step of 5, 5 is drawn and 10 is not. The count is
            // capped by the plot's pixels, as for major ticks.
            const float end = v + a.majorStep;
            i32 count = 0;
            for (float f = v + a.minorStep; f < end && count < cap; ++count) {
                TickLine(buffer, axis, ValueToCoord(axis, f, false), false);
                const float next = f + a.minorStep;
                if (next == f) {
                    break;
                }
                f = next;
            }
        }
    }
    buffer->Unlock(4);
}

// Writes the precision digit over the underscore: 2 gives "%.2f", and 3.14159 becomes "3.14". The
// clamp to 0 to 9 keeps it a single character, and a precision still marked automatic prints
// without decimals.
cQNString cQNWinGraph::FormatTick(u32 axis, float value) {
    char format[] = "%._f";
    format[2] = static_cast<char>('0' + std::clamp<i32>(Axis(axis).precision, 0, 9));
    cQNString text;
    cQNString::Format(&text, format, static_cast<double>(value));
    return text;
}

// Answers false when there is no font or nothing to write, so callers need not test either. The
// special font colour selects the overload that leaves the font's colour alone.
bool cQNWinGraph::DrawTextIn(cIQNFont* font, cQNBuffer* buffer, const sQNRect& rect,
                             cIQNString* text, u32 colour, u32 alignment) {
    if (!font || !text || text->Length() == 0) {
        return false;
    }
    if (colour == kQNGraphFontColour) {
        return font->DrawAligned(buffer, &rect, text->Data(), text->Length(), alignment);
    }
    return font->DrawAligned(buffer, &rect, text, colour, alignment);
}

void cQNWinGraph::DrawTickLabels(cQNBuffer* buffer, u32 axisMask) {
    for (u32 axis = 0; axis < 2; ++axis) {
        const sAxis& a = Axis(axis);
        if (!(axisMask & (1u << axis)) || !a.tickLabels || !a.tickLabelFont) {
            continue;
        }
        cIQNFont* font = a.tickLabelFont;
        const i32 h = font->GetLineHeight();
        for (float v : MajorTickValues(axis)) {
            cQNString text = FormatTick(axis, v);
            const i32 w = font->GetTextWidth(text.Data(), text.Length());
            const i32 at = ValueToCoord(axis, v, false);
            sQNRect rect{0, 0, 0, 0};
            if (axis == 0) {
                // Labels of axis 0 sit 2 pixels below the tick ends. The alignment decides whether
                // the text starts at the tick, is centred on it or ends at it; for a tick at 100
                // and a text 20 wide that is 100 to 122, 89 to 111 or 78 to 100, in each case 2
                // pixels wider than the text.
                rect.top = m_plotRect.bottom + a.majorTickLength + 2;
                rect.bottom = rect.top + h + 2;
                if (a.tickLabelAlignment == 0) {
                    rect.left = at;
                    rect.right = at + 2 + w;
                } else if (a.tickLabelAlignment == 1) {
                    rect.left = at - w / 2 - 1;
                    rect.right = at + 1 + w / 2;
                } else {
                    rect.left = at - w - 2;
                    rect.right = at;
                }
            } else {
                // Labels of axis 1 end 2 pixels left of the tick ends and are centred on the
                // tick's height: a tick at 100 with a line height of 14 gives 93 to 109.
                rect.right = m_plotRect.left - a.majorTickLength - 2;
                rect.left = rect.right - w;
                rect.top = at - h / 2;
                rect.bottom = at + 2 + h / 2;
            }
            DrawTextIn(font, buffer, rect, &text, a.tickLabelColour,
                       static_cast<u32>(a.tickLabelAlignment));
        }
    }
}

// Draws nothing, as this class has no series of its own. Render calls it after the ticks and
// before the overlays.
void cQNWinGraph::DrawData(cQNBuffer*) {}

void cQNWinGraph::DrawOverlays(cQNBuffer* buffer) {
    for (cQNGraphOverlay* overlay : m_overlays) {
        overlay->Draw(this, buffer);
    }
}

// Writes the label of axis 1 upright into a temporary buffer and then copies it turned to the
// window. If the display or the buffer is not available, the label is left out.
void cQNWinGraph::DrawRotatedLabel(cQNBuffer* buffer) {
    sAxis& a = m_axes[1];
    cIQNDisplay* display = QNWinDisplay();
    cQNBuffer* temporary = nullptr;
    if (!display || !display->CreateBuffer(&temporary) || !temporary) {
        return;
    }
    const sQNRect& r = a.labelRect;
    const bool half = a.labelRotation == 2;
    // The label rect describes the text after turning, so for a quarter turn its sides are
    // swapped: a rect 16 wide and 100 high needs a buffer 104 wide and 20 high, including the 4
    // spare pixels.
    const i32 w = (half ? r.Width() : r.Height()) + 4;
    const i32 h = (half ? r.Height() : r.Width()) + 4;
    m_lastRotated = {w, h};
    if (w > 0 && h > 0 &&
        temporary->Init(static_cast<u32>(w), static_cast<u32>(h), sQNPixelFormat(4), nullptr,
                        sQNZFormat{0}, 0, false)) {
        if (temporary->Lock(1)) {
            // The whole buffer gets the key colour before the text is drawn. Once that colour is
            // set as the key below, the copy leaves those pixels out and the graph shows through
            // around the letters.
            temporary->FillAll(m_keyColour, nullptr);
            temporary->Unlock(1);
        }
        const sQNRect inside{0, 0, w, h};
        DrawTextIn(a.labelFont, temporary, inside, &a.label, a.labelColour,
                   static_cast<u32>(a.labelAlignment));
        temporary->SetColorKey(m_keyColour);
        const u32 angle = a.labelRotation == 1 ? 90 : half ? 180 : 270;
        const sQNPoint at{r.left, r.top};
        if (buffer->Lock(0x20)) {
            buffer->BlitRotated(temporary, &inside, &at, angle, 0);
            buffer->Unlock(0x20);
        }
    }
    // The release stands outside the block so that the buffer is also freed when its Init fails or
    // the size is not positive.
    temporary->Release();
}

void cQNWinGraph::DrawLabels(cQNBuffer* buffer) {
    sAxis& x = m_axes[0];
    if (x.labelFont && !x.label.IsEmpty()) {
        DrawTextIn(x.labelFont, buffer, x.labelRect, &x.label, x.labelColour,
                   static_cast<u32>(x.labelAlignment));
    }
    sAxis& y = m_axes[1];
    if (y.labelFont && !y.label.IsEmpty()) {
        if (y.labelRotation == 0) {
            DrawTextIn(y.labelFont, buffer, y.labelRect, &y.label, y.labelColour,
                       static_cast<u32>(y.labelAlignment));
        } else {
            DrawRotatedLabel(buffer);
        }
    }
    if (m_titleFont && !m_title.IsEmpty()) {
        DrawTextIn(m_titleFont, buffer, m_titleRect, &m_title, m_titleColour,
                   static_cast<u32>(m_titleAlignment));
    }
}

// Mapping -----------------------------------------------------------------------------------

cQNWinGraph::sAxisMap cQNWinGraph::MapOf(u32 axis) {
    const sAxis& a = Axis(axis);
    sAxisMap map;
    map.vertical = (axis & 1) != 0;
    map.origin = a.origin;
    const sQNRect& p = m_plotRect;
    map.low = map.vertical ? std::min(p.top, p.bottom) : std::min(p.left, p.right);
    map.high = map.vertical ? std::max(p.top, p.bottom) : std::max(p.left, p.right);
    const i32 extent = PlotExtent(axis);
    if (extent != 0) {
        const float perPixel = (a.maximum - a.minimum) / static_cast<float>(extent);
        // No range or no plot: every value is at the origin.
        map.perPixel = std::isfinite(perPixel) ? perPixel : 0;
    }
    return map;
}

i32 cQNWinGraph::ValueToPixels(u32 axis, float value) {
    return MapOf(axis).Pixels(value);
}

// Converts a length, not a position, so neither the minimum nor the origin is added: at 0.5 per
// pixel, 50 pixels are 25. Without a plot extent or with a range too large for a float the answer
// is 0.
float cQNWinGraph::PixelsToValue(u32 axis, i32 pixels) {
    const sAxis& a = Axis(axis);
    const i32 extent = PlotExtent(axis);
    if (extent == 0) {
        return 0;
    }
    const float perPixel = (a.maximum - a.minimum) / static_cast<float>(extent);
    if (!std::isfinite(perPixel)) {
        return 0;
    }
    return perPixel * static_cast<float>(pixels);
}

// Finds the pixel of value 0 from the range and the plot rect, so it has to run after either
// changes. For -50 to 150 across x 100 to 500, one pixel is 0.5, the maximum lies 300 pixels from
// zero, and the origin is 500 - 300 = 200. On axis 1 the pixels are added to the top edge, because
// y grows downwards. An end that is exactly 0 takes its edge directly, without rounding.
void cQNWinGraph::UpdateOrigin(u32 axis) {
    sAxis& a = Axis(axis);
    const sQNRect& p = m_plotRect;
    if ((axis & 1) == 0) {
        if (a.minimum == 0) {
            a.origin = p.left;
        } else if (a.maximum == 0) {
            a.origin = p.right;
        } else {
            a.origin = QNGraphToInt(double(p.right) - ValueToPixels(0, a.maximum));
        }
    } else {
        if (a.minimum == 0) {
            a.origin = p.bottom;
        } else if (a.maximum == 0) {
            a.origin = p.top;
        } else {
            a.origin = QNGraphToInt(double(p.top) + ValueToPixels(1, a.maximum));
        }
    }
}

i32 cQNWinGraph::ValueToCoord(u32 axis, float value, bool clamp) {
    return MapOf(axis).Coord(value, clamp);
}

// Multiplies the distance from the origin by the value of one pixel: with the origin at 200 and
// 0.5 per pixel, x = 300 is 50. Axis 1 subtracts the other way round because larger values lie
// higher up. The distance is taken in double so that extreme coordinates cannot overflow.
float cQNWinGraph::CoordToValue(u32 axis, i32 coordinate, bool clamp) {
    const sAxis& a = Axis(axis);
    const double offset =
        (axis & 1) ? double(a.origin) - coordinate : double(coordinate) - a.origin;
    float value = PixelsToValue(axis, 1) * static_cast<float>(offset);
    // std::clamp is undefined when its lower bound exceeds its upper one, so a reversed range goes
    // unclamped.
    if (clamp && a.minimum <= a.maximum) {
        value = std::clamp(value, a.minimum, a.maximum);
    }
    return value;
}

// A fixed value for a graph without data; with the 0 of GetDataMin the automatic axis runs from 0
// to about 100.
float cQNWinGraph::GetDataMax(u32) {
    return 90.0f;
}

float cQNWinGraph::GetDataMin(u32) {
    return 0.0f;
}

// Counts from the plot's left or top edge, not from the origin, so on axis 1 the offset grows
// downwards. An axis other than 0 and 1 gives 0.
i32 cQNWinGraph::CoordToOffset(u32 axis, i32 coordinate) {
    if (axis == 0) {
        return coordinate - m_plotRect.left;
    }
    return axis == 1 ? coordinate - m_plotRect.top : 0;
}

i32 cQNWinGraph::OffsetToCoord(u32 axis, i32 offset) {
    if (axis == 0) {
        return m_plotRect.left + offset;
    }
    return axis == 1 ? m_plotRect.top + offset : 0;
}

// The longer of the tick kinds that are switched on, or 0 when both are hidden.
i32 cQNWinGraph::GetTickLength(u32 axis) {
    const sAxis& a = Axis(axis);
    i32 length = 0;
    if (a.majorTicks) {
        length = std::max(length, a.majorTickLength);
    }
    if (a.minorTicks) {
        length = std::max(length, a.minorTickLength);
    }
    return length;
}

// Automatic values --------------------------------------------------------------------------

void cQNWinGraph::GetAutoMin(u32 axis, float* out) {
    const float data = GetDataMin(axis);
    *out = data < 0 ? data * kAutoScale : 0.0f;
}

void cQNWinGraph::GetAutoMax(u32 axis, float* out) {
    const float data = GetDataMax(axis);
    *out = data > 0 ? data * kAutoScale : 0.0f;
}

// An eighth of the range, which makes nine ticks counting both ends: 0 to 100 gets a step of 12.5,
// and the minor step then defaults to 6.25. The range must already be resolved.
void cQNWinGraph::GetDefaultMajorStep(u32 axis, float* out) {
    const sAxis& a = Axis(axis);
    *out = (a.maximum - a.minimum) * 0.125f;
}

void cQNWinGraph::GetDefaultMinorStep(u32 axis, float* out) {
    *out = Axis(axis).majorStep * 0.5f;
}

// Fills in whatever is still marked, in order of dependence. The ranges give the precision, both
// give the width of the tick labels, these give the plot rect, and the axis label rects are placed
// around that. The steps come from the range, the minor one from the major one, and the origin
// comes last.
void cQNWinGraph::ResolveDefaults() {
    for (u32 axis = 0; axis < 2; ++axis) {
        sAxis& a = Axis(axis);
        // Both marks are noted before either end is overwritten, because the test for an empty
        // range below still needs to know whether both were automatic.
        const bool minUnset = a.minimum == kQNGraphUnset;
        const bool maxUnset = a.maximum == kQNGraphUnset;
        if (minUnset) {
            GetAutoMin(axis, &a.minimum);
        }
        if (maxUnset) {
            GetAutoMax(axis, &a.maximum);
        }
        // Data too large for a float range is held at the largest float.
        for (float* end : {&a.minimum, &a.maximum}) {
            if (std::isinf(*end)) {
                *end = std::copysign(FLT_MAX, *end);
            }
        }
        // Data that is all zero would give a range of 0 to 0 and no scale, so it becomes 0 to 1.
        // Ends set by the caller are left as they are.
        if (minUnset && maxUnset && a.minimum == a.maximum) {
            a.maximum = a.maximum == 0 ? 1.0f : a.maximum * kAutoScale;
        }
        // -127 marks an automatic precision. Smaller ranges get more decimals: a range of 100 gets
        // none, 1 gets one and 0.05 gets two.
        if (a.precision == -127) {
            const float r = a.maximum - a.minimum;
            a.precision = r >= 10        ? 0
                          : r >= 0.1f    ? 1
                          : r >= 0.01f   ? 2
                          : r >= 0.001f  ? 3
                          : r >= 0.0001f ? 4
                                         : 5;
        }
    }
    // The plot rect has to be resolved before the title and label rects: GetDefaultPlotRect
    // reserves space only for those still marked automatic, and the marks are gone once they are
    // filled in.
    if (IsAutoRect(m_plotRect)) {
        GetDefaultPlotRect(&m_plotRect);
    }
    if (IsAutoRect(m_titleRect)) {
        GetDefaultTitleRect(&m_titleRect);
    }
    for (u32 axis = 0; axis < 2; ++axis) {
        sAxis& a = Axis(axis);
        if (IsAutoRect(a.labelRect)) {
            GetDefaultAxisLabelRect(axis, &a.labelRect);
        }
        if (a.majorStep == kQNGraphUnset) {
            GetDefaultMajorStep(axis, &a.majorStep);
        }
        if (a.minorStep == kQNGraphUnset) {
            GetDefaultMinorStep(axis, &a.minorStep);
        }
        UpdateOrigin(axis);
    }
}

// The space tick labels take away from the plot: a line height on axis 0, and on axis 1 the width
// of the maximum as it would be printed. Range and precision must therefore be resolved first.
// Without a font 16 pixels are assumed.
i32 cQNWinGraph::TickLabelSize(u32 axis) {
    sAxis& a = Axis(axis);
    if (!a.tickLabels) {
        return 0;
    }
    if (!a.tickLabelFont) {
        return 16;
    }
    if (axis == 0) {
        return a.tickLabelFont->GetLineHeight();
    }
    cQNString text = FormatTick(axis, a.maximum);
    return a.tickLabelFont->GetTextWidth(text.Data(), text.Length());
}

i32 cQNWinGraph::LabelSize(u32 axis) {
    sAxis& a = Axis(axis);
    if (a.label.IsEmpty()) {
        return 0;
    }
    return a.labelFont ? a.labelFont->GetLineHeight() : 16;
}

// Starts from a margin of 16 pixels and replaces the sides where a title or label is placed
// automatically. With a height of 300, hidden tick labels, ticks of 6 and a label line of 14, the
// bottom is 300 - 4 - 0 - 6 - 14 = 276. A label with a rect of its own reserves nothing, and its
// side keeps the margin.
void cQNWinGraph::GetDefaultPlotRect(sQNRect* out) {
    const i32 width = GetWidth();
    const i32 height = GetHeight();
    sQNRect rect{16, 16, width - 16, height - 16};
    const i32 tick0 = m_axes[0].majorTicks ? m_axes[0].majorTickLength : 0;
    const i32 tick1 = m_axes[1].majorTicks ? m_axes[1].majorTickLength : 0;
    if (IsAutoRect(m_titleRect)) {
        rect.top = m_titleHeight + 4;
    }
    if (IsAutoRect(m_axes[0].labelRect)) {
        rect.bottom = height - 4 - TickLabelSize(0) - tick0 - LabelSize(0);
    }
    if (IsAutoRect(m_axes[1].labelRect)) {
        rect.left = LabelSize(1) + TickLabelSize(1) + 4 + tick1;
    }
    *out = rect;
}

// The lower edge equals the top that GetDefaultPlotRect gives the plot, so the two meet without
// overlapping.
void cQNWinGraph::GetDefaultTitleRect(sQNRect* out) {
    *out = {4, 4, GetWidth() - 4, m_titleHeight + 4};
}

// Places the label just outside the tick labels, centred along the plot. With a plot starting at x
// = 100, 400 wide, and a text 80 wide, axis 0 gets 260 to 341. The plot rect must be resolved
// before this runs.
void cQNWinGraph::GetDefaultAxisLabelRect(u32 axis, sQNRect* out) {
    sAxis& a = Axis(axis);
    const i32 tick = a.majorTicks ? a.majorTickLength : 0;
    const i32 tickLabel = TickLabelSize(axis);
    const sQNRect& p = m_plotRect;
    const i32 pw = p.Width();
    const i32 ph = p.Height();
    i32 h = 0;
    i32 w = 0;
    if (!a.label.IsEmpty()) {
        h = a.labelFont ? a.labelFont->GetLineHeight() : 16;
        w = a.labelFont ? a.labelFont->GetTextWidth(a.label.Data(), a.label.Length()) : pw;
    }
    sQNRect rect{0, 0, 0, 0};
    if (axis == 0) {
        rect.top = p.bottom + tickLabel + tick;
        rect.bottom = rect.top + h;
        rect.left = p.left + (pw / 2 - w / 2);
        rect.right = p.left + pw / 2 + 1 + w / 2;
    } else if (a.labelRotation == 0 || a.labelRotation == 2) {
        rect.right = p.left - tickLabel - tick;
        rect.left = rect.right - w;
        rect.top = p.top + (ph / 2 - h / 2);
        rect.bottom = p.top + ph / 2 + h / 2 + 1;
    } else {
        rect.right = p.left - tickLabel - tick;
        rect.left = rect.right - h;
        rect.top = p.top + (ph / 2 - w / 2);
        rect.bottom = p.top + ph / 2 + 1 + w / 2;
    }
    *out = rect;
}

// The interface -----------------------------------------------------------------------------

void cQNWinGraph::ShowBorder(bool on) {
    m_border = on;
}

void cQNWinGraph::SetBackColor(u32 colour) {
    m_backColour = colour;
}

void cQNWinGraph::SetBorderColor(u32 colour) {
    m_borderColour = colour;
}

void cQNWinGraph::SetBackImage(cQNBuffer* image) {
    Hold(m_backImage, image);
}

void cQNWinGraph::ShowPlotFrame(bool frame, bool fill) {
    m_plotFrame = frame;
    m_plotFill = fill;
}

void cQNWinGraph::SetPlotFrameColor(u32 colour) {
    m_plotFrameColour = colour;
}

void cQNWinGraph::SetPlotColor(u32 colour) {
    m_plotColour = colour;
}

void cQNWinGraph::SetPlotImage(cQNBuffer* image) {
    Hold(m_plotImage, image);
}

// A rect with the automatic mark in its left edge is stored as the full automatic constant,
// whatever its other edges hold. Null changes nothing.
void cQNWinGraph::SetPlotRect(const sQNRect* rect) {
    if (rect) {
        m_plotRect = IsAutoRect(*rect) ? kQNGraphAutoRect : *rect;
    }
}

void cQNWinGraph::GetPlotRect(sQNRect* out) {
    if (out) {
        *out = m_plotRect;
    }
}

// Storing the unset mark makes the next render derive this end from the data again. Steps,
// precision and rects that were already resolved are not touched here.
void cQNWinGraph::SetAxisMin(u32 axis, float value) {
    Axis(axis).minimum = value;
}

void cQNWinGraph::SetAxisMax(u32 axis, float value) {
    Axis(axis).maximum = value;
}

void cQNWinGraph::SetAxisOrigin(u32 axis, i32 origin) {
    Axis(axis).origin = origin;
}

void cQNWinGraph::SetAxisFrameColor(u32 colour) {
    m_axisFrameColour = colour;
}

// A rect placed automatically was measured for the old text; resetRect marks it again so that the
// next render fits it to the new one. Without it the new text is drawn in the present rect.
void cQNWinGraph::SetAxisLabel(u32 axis, cIQNString* text, bool resetRect) {
    sAxis& a = Axis(axis);
    a.label = cQNString(text);
    if (resetRect) {
        a.labelRect = kQNGraphAutoRect;
    }
}

void cQNWinGraph::SetAxisLabelRect(u32 axis, const sQNRect* rect) {
    if (rect) {
        Axis(axis).labelRect = *rect;
    }
}

void cQNWinGraph::SetAxisLabelFont(u32 axis, cIQNFont* font, u32 colour) {
    Hold(Axis(axis).labelFont, font);
    Axis(axis).labelColour = colour;
}

// The three numbers have no effect here: resource font 0 is used in its own colour.
// SetDefaultTickLabelFont and SetDefaultTitleFont do the same.
void cQNWinGraph::SetDefaultAxisLabelFont(u32 axis, i32, i32, i32) {
    SetAxisLabelFont(axis, ResourceFont0(), kQNGraphFontColour);
}

void cQNWinGraph::SetAxisLabelRotation(u32 axis, i32 rotation) {
    Axis(axis).labelRotation = rotation;
}

void cQNWinGraph::ShowMajorTicks(u32 axis, bool on) {
    Axis(axis).majorTicks = on;
}

void cQNWinGraph::SetMajorStep(u32 axis, float step) {
    Axis(axis).majorStep = step;
}

// Divides the present range, so both ends must hold real values rather than the unset mark. A
// count of 0 or less is ignored.
void cQNWinGraph::SetMajorDivisions(u32 axis, i32 count, bool snap) {
    if (count <= 0) {
        return;
    }
    sAxis& a = Axis(axis);
    float step = (a.maximum - a.minimum) / static_cast<float>(count);
    if (snap) {
        // Snapping turns the step into whole pixels, 4 at least, and back into a value. For a
        // range of 100 over 400 pixels and 200 divisions, the step of 0.5 is 2 pixels, is raised
        // to 4 and becomes 1.
        step = PixelsToValue(axis, std::max(ValueToPixels(axis, step), 4));
    }
    a.majorStep = step;
}

void cQNWinGraph::SetMajorGrid(u32 axis, bool on) {
    Axis(axis).majorGrid = on;
}

void cQNWinGraph::SetPrecision(u32 axis, i32 digits) {
    // The limit matches the single digit FormatTick can write and fits the i8. It also means that
    // the automatic mark -127 cannot be stored through this setter.
    Axis(axis).precision = static_cast<i8>(std::clamp(digits, 0, 9));
}

void cQNWinGraph::SetMajorTickLength(u32 axis, i32 length) {
    Axis(axis).majorTickLength = length;
}

void cQNWinGraph::SetTickLabelFont(u32 axis, cIQNFont* font, u32 colour) {
    Hold(Axis(axis).tickLabelFont, font);
    Axis(axis).tickLabelColour = colour;
}

void cQNWinGraph::SetDefaultTickLabelFont(u32 axis, i32, i32, i32) {
    SetTickLabelFont(axis, ResourceFont0(), kQNGraphFontColour);
}

void cQNWinGraph::ShowTickLabels(u32 axis, bool on) {
    Axis(axis).tickLabels = on;
}

void cQNWinGraph::SetTickColor(u32 colour) {
    m_tickColour = colour;
}

// Switches on for exactly 1; any other number, including other nonzero ones, switches off.
// SetMinorGrid works the same way.
void cQNWinGraph::ShowMinorTicks(u32 axis, i32 on) {
    Axis(axis).minorTicks = on == 1;
}

void cQNWinGraph::SetMinorStep(u32 axis, float step) {
    Axis(axis).minorStep = step;
}

// Divides the major step, so that one has to be set first. Unlike for major steps, snapping leaves
// a step of 2 pixels or more unrounded.
void cQNWinGraph::SetMinorDivisions(u32 axis, u32 count, bool snap) {
    if (count == 0) {
        return;
    }
    sAxis& a = Axis(axis);
    const float step = a.majorStep / static_cast<float>(count);
    if (snap && ValueToPixels(axis, step) < 2) {
        a.minorStep = PixelsToValue(axis, 2);
        // A minor step over half the major one would put no even division in the gap, so minor
        // ticks go off. At 0.25 per pixel, a major step of 0.75 in 3 parts gives 1 pixel, is
        // raised to 2 pixels or 0.5, and exceeds 0.375.
        if (a.minorStep > a.majorStep * 0.5f) {
            a.minorTicks = false;
        }
        return;
    }
    a.minorStep = step;
}

void cQNWinGraph::SetMinorGrid(u32 axis, i32 on) {
    Axis(axis).minorGrid = on == 1;
}

void cQNWinGraph::SetMinorTickLength(u32 axis, i32 length) {
    Axis(axis).minorTickLength = length;
}

void cQNWinGraph::SetTitle(cIQNString* text, bool resetRect) {
    m_title = cQNString(text);
    if (resetRect) {
        m_titleRect = kQNGraphAutoRect;
    }
}

void cQNWinGraph::SetTitleRect(const sQNRect* rect) {
    if (rect) {
        m_titleRect = *rect;
    }
}

void cQNWinGraph::SetTitleFont(cIQNFont* font, u32 colour) {
    Hold(m_titleFont, font);
    m_titleColour = colour;
}

void cQNWinGraph::SetDefaultTitleFont(i32, i32, i32) {
    SetTitleFont(ResourceFont0(), kQNGraphFontColour);
}

// Without data there is nothing to hit; neither argument is read or written.
bool cQNWinGraph::HitTestData(const sQNPoint*, u32*) {
    return false;
}

// The block only grows. Growing discards the old contents, zeroes the new block and makes pointers
// from GetHitInfo invalid, while a block that is large enough is kept as it is, contents included.
// If memory runs out, the block is null with size 0 and the answer is false.
bool cQNWinGraph::ReserveHitInfo(u32 bytes) {
    if (m_hitInfoSize < bytes) {
        delete[] m_hitInfo;
        m_hitInfo = new (std::nothrow) u8[bytes]();
        m_hitInfoSize = m_hitInfo ? bytes : 0;
    }
    return m_hitInfo != nullptr;
}

void* cQNWinGraph::GetHitInfo() {
    return m_hitInfo;
}

// Takes ownership: the overlay must come from new and be added only once, because Shutdown deletes
// each entry. Overlays are drawn in the order added, so later ones cover earlier ones.
void cQNWinGraph::AddOverlay(cQNGraphOverlay* overlay) {
    if (overlay) {
        m_overlays.push_back(overlay);
    }
}

// Takes the overlay out of the list without deleting it, so ownership goes back to the caller. An
// overlay that is not in the list changes nothing.
void cQNWinGraph::RemoveOverlay(cQNGraphOverlay* overlay) {
    m_overlays.erase(std::remove(m_overlays.begin(), m_overlays.end(), overlay), m_overlays.end());
}

namespace {

// Makes an overlay with its default settings and hands it to the graph. The returned pointer is
// for setting it up, not for deleting; it is null when memory runs out.
template <class T> T* Append(cQNWinGraph* graph) {
    T* overlay = new (std::nothrow) T();
    if (overlay) {
        graph->AddOverlay(overlay);
    }
    return overlay;
}

} // namespace

cQNGraphTextBox* cQNWinGraph::AddTextBox() {
    return Append<cQNGraphTextBox>(this);
}

cQNGraphLine* cQNWinGraph::AddLine() {
    return Append<cQNGraphLine>(this);
}

cQNGraphBox* cQNWinGraph::AddBox() {
    return Append<cQNGraphBox>(this);
}

cQNGraphArrow* cQNWinGraph::AddArrow() {
    return Append<cQNGraphArrow>(this);
}

cQNGraphImage* cQNWinGraph::AddImage() {
    return Append<cQNGraphImage>(this);
}
