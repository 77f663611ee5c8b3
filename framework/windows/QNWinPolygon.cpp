/*
 * Draws either a frame around its bounds or, once SetPoints has set the points bit, a polygon
 * given in window coordinates. Draw picks the two line colours from the style, asks ScanLine for
 * the crossings of each row to fill, then draws the edges over the fill. DoMessage passes events
 * on to the parent.
 */
#include "QNWinPolygon.h"

#include "framework/graphics/QNBuffer.h"

#include <algorithm>
#include <new>

cQNWinPolygon::cQNWinPolygon() {
    // The colours are looked up once, at construction; later changes to the resource table do not
    // reach this object.
    m_colourA = QNWinColorById(19);
    m_colourB = QNWinColorById(20);
    cQNWin::SetColor(QNWinColorById(1));
}

cQNWinPolygon::~cQNWinPolygon() = default;

bool cQNWinPolygon::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinPolygon) {
        *out = static_cast<cIQNWinPolygon*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

u32 cQNWinPolygon::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinPolygon::Release() {
    return cQNWin::Release();
}

bool cQNWinPolygon::DoMessage(const sQNMessage* event) {
    cQNWin* parent = GetParent();
    if (!event || !parent) {
        return false;
    }
    sQNMessage passed = *event;
    // The range test relies on the order of the event numbers: those from left button down to
    // mouse wheel must carry a position in a and b.
    if (event->id >= kQNEventLButtonDown && event->id <= kQNEventMouseWheel) {
        passed.a = QNWinWord(QNWinNumber(event->a) + GetLeft());
        passed.b = QNWinWord(QNWinNumber(event->b) + GetTop());
    }
    return parent->DoMessage(&passed);
}

void cQNWinPolygon::SetColor(u32 colour) {
    cQNWin::SetColor(colour);
}

u32 cQNWinPolygon::GetColor() {
    return cQNWin::GetColor();
}

void cQNWinPolygon::SetStyle(u32 style) {
    // Replaces the whole style, the points bit included. A style set after SetPoints needs
    // QNPOLY_POINTS in it, or Draw goes back to the plain frame.
    m_style = style;
}

u32 cQNWinPolygon::GetStyle() {
    return m_style;
}

void cQNWinPolygon::SetBorderColorA(u32 colour) {
    m_colourA = colour;
}

void cQNWinPolygon::SetBorderColorB(u32 colour) {
    m_colourB = colour;
}

u32 cQNWinPolygon::GetBorderColorA() {
    return m_colourA;
}

u32 cQNWinPolygon::GetBorderColorB() {
    return m_colourB;
}

bool cQNWinPolygon::SetPoints(i32 count, const sQNPoint* points) {
    // A count of 0 is accepted even with a null pointer; it leaves a polygon without points, for
    // which Draw paints nothing.
    if (count < 0 || (count > 0 && !points)) {
        return false;
    }
    m_points.clear();
    try {
        m_points.assign(points, points + count);
    } catch (const std::bad_alloc&) {
        m_points.clear();
        return false;
    }
    m_style |= QNPOLY_POINTS;
    return true;
}

cQNWin* cQNWinPolygon::GetWindow() {
    return this;
}

std::vector<i64> cQNWinPolygon::ScanLine(i32 y) const {
    std::vector<i64> xs;
    const size_t n = m_points.size();
    for (size_t i = 0; i < n; ++i) {
        const sQNPoint& a = m_points[i];
        const sQNPoint& b = m_points[(i + 1) % n];
        if (a.y == y && b.y == y) {
            // Lying on the line: a corner only when both neighbours are on one side.
            const i32 p = m_points[(i + n - 1) % n].y;
            const i32 q = m_points[(i + 2) % n].y;
            if ((p < y && q < y) || (p > y && q > y)) {
                xs.push_back(std::min(a.x, b.x));
            }
            continue;
        }
        // A corner on the line is counted by the edge that starts there, not by the one that ends
        // there, so a side passing through it gives one x instead of two. Edges wholly above or
        // below give none.
        if (b.y == y || (a.y < y && b.y < y) || (a.y > y && b.y > y)) {
            continue;
        }
        if (a.y == y) {
            xs.push_back(a.x);
            continue;
        }
        // In 64 bits: coordinates far apart overflow 32.
        const i64 dy = static_cast<i64>(b.y) - a.y;
        xs.push_back(a.x + (static_cast<i64>(y) - a.y) * (static_cast<i64>(b.x) - a.x) / dy);
    }
    std::sort(xs.begin(), xs.end());
    return xs;
}

namespace {

i32 Clamp32(i64 v) {
    return static_cast<i32>(std::clamp<i64>(v, INT32_MIN, INT32_MAX));
}

} // namespace

bool cQNWinPolygon::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    const sQNRect& d = GetDrawRectRef();
    u32 first = m_colourA;
    u32 second = m_colourA;
    // With neither frame bit both colours are A. When both bits are set, AB wins.
    if (m_style & QNPOLY_FRAME_AB) {
        second = m_colourB;
    } else if (m_style & QNPOLY_FRAME_BA) {
        first = m_colourB;
    }
    if (!(m_style & QNPOLY_POINTS)) {
        if (m_style & QNPOLY_FILL) {
            if (!target->Lock(1)) {
                return false;
            }
            target->FillRect(cQNWin::GetColor(), &d, nullptr);
            target->Unlock(1);
        }
        if (!target->Lock(4)) {
            return false;
        }
        const i32 r = d.right - 1;
        const i32 b = d.bottom - 1;
        // The first colour takes top and left, the second right and bottom, which gives the frame
        // its raised or sunken look.
        target->DrawLine(d.left, d.top, r, d.top, first, 1);
        target->DrawLine(d.left, d.top, d.left, b, first, 1);
        target->DrawLine(r, d.top, r, b, second, 1);
        target->DrawLine(d.left, b, r, b, second, 1);
        target->Unlock(4);
        return true;
    }
    const size_t n = m_points.size();
    if ((m_style & QNPOLY_FILL) && n >= 3) {
        if (!target->Lock(4)) {
            return false;
        }
        const u32 fill = cQNWin::GetColor();
        for (i32 y = 0; y < d.bottom - d.top; ++y) {
            const std::vector<i64> xs = ScanLine(y);
            // The sorted crossings are taken in pairs: 0, 10, 20, 30 fills 0 to 10 and 20 to 30. A
            // pair of equal values has no width and is skipped, as is a last value without a
            // partner.
            for (size_t k = 0; k + 1 < xs.size(); k += 2) {
                if (xs[k] != xs[k + 1]) {
                    target->DrawLine(Clamp32(d.left + xs[k]), d.top + y,
                                     Clamp32(d.left + xs[k + 1]), d.top + y, fill, 1);
                }
            }
        }
        target->Unlock(4);
    }
    if ((m_style & (QNPOLY_OUTLINE | QNPOLY_FRAME_AB | QNPOLY_FRAME_BA)) && n > 0) {
        if (!target->Lock(4)) {
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            const sQNPoint& a = m_points[i];
            const sQNPoint& b = m_points[(i + 1) % n];
            // Edges going down or left get the first colour. For points running counter-clockwise
            // on screen these are the left and top sides, matching the plain frame; the other
            // direction swaps the colours.
            const bool firstColour = b.y > a.y || (b.y == a.y && b.x < a.x);
            target->DrawLine(Clamp32(i64(d.left) + a.x), Clamp32(i64(d.top) + a.y),
                             Clamp32(i64(d.left) + b.x), Clamp32(i64(d.top) + b.y),
                             firstColour ? first : second, 1);
        }
        target->Unlock(4);
    }
    return true;
}

cIQNUnknown* QNCreateWinPolygon() {
    auto* polygon = new (std::nothrow) cQNWinPolygon();
    // The object holds a cIQNUnknown in each base, so the cast picks the window's.
    return polygon ? static_cast<cIQNWin*>(polygon) : nullptr;
}
