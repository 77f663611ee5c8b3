#include "QNBuffer.h"
#include "QNBufferInternal.h"

#include "platform/PlatSurface.h"

#include <algorithm>
#include <type_traits>
#include <vector>

using namespace buffer_internal;

namespace {

// A 16-bit buffer's open memory with its size.
struct sCanvas {
    sRows16 rows;
    i64 width = 0;
    i64 height = 0;
};

bool CanvasOf(cQNBuffer* buffer, sCanvas* out) {
    if (!Rows16Of(buffer, &out->rows)) {
        return false;
    }
    out->width = buffer->GetWidth();
    out->height = buffer->GetHeight();
    return true;
}

// Stroke pixels either take the colour or are blended with it.
struct sWrite {
    u16 colour;
    void Pixel(u16* p) const { *p = colour; }
    void Span(u16* p, i64 n) const {
        // Short spans (the squares of thick lines) are not worth a call.
        if (n < 32) {
            std::fill_n(p, n, colour);
        } else {
            plat::FillPixels16(p, static_cast<i32>(n), colour);
        }
    }
};

struct sBlend {
    u16 colour;
    float alpha;
    QNBlendFunction blend;
    void Pixel(u16* p) const { blend(p, colour, alpha); }
    void Span(u16* p, i64 n) const {
        for (i64 i = 0; i < n; ++i) {
            blend(p + i, colour, alpha);
        }
    }
};

// The block of columns x0..x1 and rows y0..y1, both ends included, cut to the canvas.
template <class Op> void Block(const sCanvas& c, i64 x0, i64 y0, i64 x1, i64 y1, const Op& op) {
    x0 = std::max<i64>(x0, 0);
    y0 = std::max<i64>(y0, 0);
    x1 = std::min(x1, c.width - 1);
    y1 = std::min(y1, c.height - 1);
    if (x0 > x1 || y0 > y1) {
        return;
    }
    for (i64 y = y0; y <= y1; ++y) {
        op.Span(c.rows[y] + x0, x1 - x0 + 1);
    }
}

i32 Saturate(i64 v) {
    return static_cast<i32>(std::clamp<i64>(v, INT32_MIN, INT32_MAX));
}

// The columns (or rows) that the square at v covers, t wide, growing along the direction.
void Reach(i64 v, i64 direction, i64 t, i64* from, i64* to) {
    if (direction < 0) {
        *from = v - t + 1;
        *to = v;
    } else {
        *from = v;
        *to = v + t - 1;
    }
}

// A line of t x t squares. With t = 1 both ends lie inside the canvas; thicker squares
// are cut to it. Each square draws only what the one before it left, so that every pixel
// is drawn once.
template <class Op>
void Stroke(const sCanvas& c, i64 x1, i64 y1, i64 x2, i64 y2, i64 t, const Op& op) {
    if (t <= 0) {
        return;
    }
    if (y1 == y2) {
        Block(c, std::min(x1, x2), y1, std::max(x1, x2), y1 + t - 1, op);
        return;
    }
    if (x1 == x2) {
        Block(c, x1, std::min(y1, y2), x1 + t - 1, std::max(y1, y2), op);
        return;
    }
    const i64 sx = x2 > x1 ? 1 : -1;
    const i64 sy = y2 > y1 ? 1 : -1;
    const i64 dx = (x2 - x1) * sx;
    const i64 dy = (y2 - y1) * sy;
    const bool yMajor = dx < dy;
    const i64 major = yMajor ? dy : dx;
    const i64 minor = yMajor ? dx : dy;
    const i64 keep = 2 * minor;
    const i64 turn = 2 * (minor - major);
    i64 d = 2 * minor - major;
    if (t == 1) {
        u16* p = c.rows[y1] + x1;
        const i64 stepX = sx;
        const i64 stepY = sy * (c.rows.pitch / 2);
        const i64 stepMajor = yMajor ? stepY : stepX;
        const i64 stepBoth = stepX + stepY;
        op.Pixel(p);
        for (i64 i = 0; i < major; ++i) {
            if (d < 0) {
                d += keep;
                p += stepMajor;
            } else {
                d += turn;
                p += stepBoth;
            }
            op.Pixel(p);
        }
        return;
    }
    i64 x = x1;
    i64 y = y1;
    i64 left, right, top, bottom;
    Reach(x, sx, t, &left, &right);
    Reach(y, sy, t, &top, &bottom);
    Block(c, left, top, right, bottom, op);
    for (i64 i = 0; i < major; ++i) {
        bool movedX = !yMajor;
        bool movedY = yMajor;
        if (d < 0) {
            d += keep;
        } else {
            d += turn;
            movedX = movedY = true;
        }
        if (movedX) {
            x += sx;
            Reach(x, sx, t, &left, &right);
        }
        // The rows that this square shares with the last one.
        i64 sharedTop = top;
        i64 sharedBottom = bottom;
        if (movedY) {
            y += sy;
            Reach(y, sy, t, &top, &bottom);
            // The row that comes in takes the whole square's width.
            const i64 row = sy > 0 ? bottom : top;
            Block(c, left, row, right, row, op);
            sharedTop = sy > 0 ? top : top + 1;
            sharedBottom = sy > 0 ? bottom - 1 : bottom;
        }
        if (movedX) {
            const i64 column = sx > 0 ? right : left;
            Block(c, column, sharedTop, column, sharedBottom, op);
        }
    }
}

// Whether every square of the line lies inside the canvas.
bool StrokeInside(const sCanvas& c, i64 x1, i64 y1, i64 x2, i64 y2, i64 t) {
    i64 l = std::min(x1, x2);
    i64 r = std::max(x1, x2);
    i64 tp = std::min(y1, y2);
    i64 b = std::max(y1, y2);
    if (y1 == y2) {
        b += t - 1;
    } else if (x1 == x2) {
        r += t - 1;
    } else {
        (x2 < x1 ? l : r) += x2 < x1 ? 1 - t : t - 1;
        (y2 < y1 ? tp : b) += y2 < y1 ? 1 - t : t - 1;
    }
    return l >= 0 && tp >= 0 && r < c.width && b < c.height;
}

template <class Op>
void ClippedStroke(const sCanvas& c, i32 x1, i32 y1, i32 x2, i32 y2, u32 t, const Op& op) {
    if (t == 0 ||
        !QNClipLine(&x1, &y1, &x2, &y2, 0, 0, Saturate(c.width - 1), Saturate(c.height - 1))) {
        return;
    }
    Stroke(c, x1, y1, x2, y2, t, op);
}

template <class Op>
void UnclippedStroke(const sCanvas& c, i32 x1, i32 y1, i32 x2, i32 y2, u32 t, const Op& op) {
    // A caller who errs gets the clipped line rather than writes outside the buffer.
    if (t != 0 && StrokeInside(c, x1, y1, x2, y2, t)) {
        Stroke(c, x1, y1, x2, y2, t, op);
    } else {
        ClippedStroke(c, x1, y1, x2, y2, t, op);
    }
}

sBlend BlendOf(u32 colour, float alpha) {
    return {static_cast<u16>(colour), alpha, QNGetBufferSystem().blend};
}

// The line entries: false without open 16-bit memory; blended lines walk with x growing.
template <class Op>
bool DrawStroke(cQNBuffer* buffer, i32 x1, i32 y1, i32 x2, i32 y2, u32 t, bool clipped,
                const Op& op) {
    sCanvas c;
    if (!CanvasOf(buffer, &c)) {
        return false;
    }
    if (std::is_same_v<Op, sBlend> && x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (clipped) {
        ClippedStroke(c, x1, y1, x2, y2, t, op);
    } else {
        UnclippedStroke(c, x1, y1, x2, y2, t, op);
    }
    return true;
}

// Circles -----------------------------------------------------------------------------------

// The midpoint circle of radius r, stepping through its first octant.
struct sMidpoint {
    i64 x = 0;
    i64 y;
    i64 d;
    i64 e = 3;
    i64 s;

    explicit sMidpoint(i64 r) : y(r), d(1 - r), s(5 - 2 * r) {}

    // Answers whether y fell.
    bool Step() {
        ++x;
        bool fell = false;
        if (d < 0) {
            d += e;
            s += 2;
        } else {
            d += s;
            s += 4;
            --y;
            fell = true;
        }
        e += 2;
        return fell;
    }
};

// Which end of a span a circle inside the buffer leaves out, so that its quarters turn
// into each other.
enum eEnd { kNone, kFrom, kTo };

template <class Op> class cCircle {
public:
    cCircle(const sCanvas& canvas, i64 cx, i64 cy, bool inside, const Op& op)
        : m_c(canvas), m_cx(cx), m_cy(cy), m_inside(inside), m_op(op) {}

    void Point(i64 u, i64 v) const {
        const i64 x = m_cx + u;
        const i64 y = m_cy + v;
        if (x >= 0 && y >= 0 && x < m_c.width && y < m_c.height) {
            m_op.Pixel(m_c.rows[y] + x);
        }
    }

    void AxisPoints(i64 r) const {
        Point(r, 0);
        Point(-r, 0);
        Point(0, r);
        Point(0, -r);
    }

    void EightPoints(i64 x, i64 y) const {
        for (i64 a : {x, -x}) {
            for (i64 b : {y, -y}) {
                Point(a, b);
                Point(b, a);
            }
        }
    }

    void Row(i64 v, i64 a, i64 b, eEnd leave) const {
        Trim(&a, &b, leave);
        if (a <= b) {
            Block(m_c, m_cx + a, m_cy + v, m_cx + b, m_cy + v, m_op);
        }
    }

    void Column(i64 u, i64 a, i64 b, eEnd leave) const {
        Trim(&a, &b, leave);
        if (a <= b) {
            Block(m_c, m_cx + u, m_cy + a, m_cx + u, m_cy + b, m_op);
        }
    }

    // Across the circle at distance y.
    void GroupA(i64 x, i64 y) const {
        Row(-y, -x, x, kTo);
        Row(y, -x, x, kFrom);
        Column(-y, -x, x, kFrom);
        Column(y, -x, x, kTo);
    }

    // Between the inner circle's point (x, y) and the outer circle's reach X.
    void GroupB(i64 x, i64 y, i64 X) const {
        Row(-y, -X, -x, kTo);
        Row(-y, x, X, kTo);
        Row(y, x, X, kFrom);
        Row(y, -X, -x, kFrom);
        Column(y, -X, -x, kTo);
        Column(y, x, X, kTo);
        Column(-y, x, X, kFrom);
        Column(-y, -X, -x, kFrom);
    }

    // From the inner circle's point (x, y) to the diagonals.
    void GroupC(i64 x, i64 y) const {
        Row(-y, -y, -x, kNone);
        Row(-y, x, y, kTo);
        Row(y, x, y, kNone);
        Row(y, -y, -x, kFrom);
        Column(y, -y, -x, kNone);
        Column(y, x, y, kTo);
        Column(-y, x, y, kNone);
        Column(-y, -y, -x, kNone);
    }

private:
    void Trim(i64* a, i64* b, eEnd leave) const {
        if (!m_inside) {
            return;
        }
        if (leave == kFrom) {
            ++*a;
        } else if (leave == kTo) {
            --*b;
        }
    }

    const sCanvas& m_c;
    i64 m_cx;
    i64 m_cy;
    bool m_inside;
    const Op& m_op;
};

// The square box of a circle: the given bottom gives way to top + (right - left).
struct sCircleBox {
    i64 cx = 0;
    i64 cy = 0;
    i64 r = 0;
    bool inside = false;
    sQNRect square; // its bounds, for the fill
};

bool CircleBoxOf(const sCanvas& c, i32 left, i32 top, i32 right, sCircleBox* out) {
    const i64 bottom = static_cast<i64>(top) + (static_cast<i64>(right) - left);
    auto inRange = [](i64 v) { return v >= -4096 && v <= 4096; };
    if (!inRange(left) || !inRange(top) || !inRange(right) || !inRange(bottom) || right < left) {
        return false;
    }
    out->cx = (static_cast<i64>(left) + right) / 2;
    out->r = (static_cast<i64>(right) - left) / 2;
    out->cy = top + out->r;
    out->inside = left >= 0 && right < c.width && top >= 0 && bottom < c.height;
    return true;
}

void CircleOutline(const sCanvas& c, const sCircleBox& box, i64 t, const sWrite& op) {
    const cCircle<sWrite> circle(c, box.cx, box.cy, box.inside, op);
    const i64 r = box.r;
    circle.AxisPoints(r);
    sMidpoint outer(r);
    if (t == 1) {
        while (outer.x < outer.y) {
            outer.Step();
            circle.EightPoints(outer.x, outer.y);
        }
        return;
    }
    const i64 ri = r - t;
    // X(y) of the outer circle for the rows from ri down, for the ring's middle part.
    std::vector<i64> reach;
    while (ri < outer.y && outer.x + 1 < outer.y) {
        if (outer.Step()) {
            circle.GroupA(outer.x, outer.y);
            if (outer.y == ri) {
                reach.push_back(outer.x);
            }
        }
    }
    sMidpoint inner(ri);
    if (outer.y > ri) {
        for (i64 h = outer.x; h >= ri && h > 0; --h) {
            circle.GroupA(h, h);
        }
    } else {
        while (outer.x + 1 < outer.y) {
            if (outer.Step()) {
                reach.push_back(outer.x);
            }
        }
        const i64 xe = outer.x;
        while (xe + 1 < inner.y) {
            inner.Step();
            const i64 row = ri - inner.y;
            if (row >= 0 && row < static_cast<i64>(reach.size())) {
                circle.GroupB(inner.x, inner.y, reach[static_cast<size_t>(row)]);
            }
        }
    }
    while (inner.x <= inner.y) {
        if (inner.Step()) {
            circle.GroupC(inner.x, inner.y);
        }
    }
}

// The spans of a filled circle; answers the last x, the half width of its central square.
i64 FilledCircleSpans(const sCanvas& c, const sCircleBox& box, const sWrite& op) {
    const cCircle<sWrite> circle(c, box.cx, box.cy, box.inside, op);
    circle.AxisPoints(box.r);
    sMidpoint m(box.r);
    while (m.x + 1 < m.y) {
        if (m.Step()) {
            circle.GroupA(m.x, m.y);
        }
    }
    return m.x;
}

} // namespace

bool QNClipLine(i32* x1, i32* y1, i32* x2, i32* y2, i32 xMin, i32 yMin, i32 xMax, i32 yMax) {
    if (!x1 || !y1 || !x2 || !y2 || xMin > xMax || yMin > yMax) {
        return false;
    }
    auto codeOf = [&](i64 x, i64 y) {
        u32 code = 0;
        if (x < xMin) {
            code |= 4;
        } else if (x > xMax) {
            code |= 8;
        }
        if (y < yMin) {
            code |= 1;
        } else if (y > yMax) {
            code |= 2;
        }
        return code;
    };
    // Products of far-off ends need more than 64 bits.
    auto along = [](i64 base, i64 span, i64 part, i64 whole) {
        return static_cast<i64>(base + static_cast<__int128>(span) * part / whole);
    };
    i64 ax = *x1, ay = *y1, bx = *x2, by = *y2;
    u32 codeA = codeOf(ax, ay);
    u32 codeB = codeOf(bx, by);
    for (;;) {
        if ((codeA | codeB) == 0) {
            break;
        }
        if (codeA & codeB) {
            return false;
        }
        const bool first = codeA != 0;
        const u32 code = first ? codeA : codeB;
        i64 x, y;
        if (code & 1) {
            y = yMin;
            x = along(ax, bx - ax, yMin - ay, by - ay);
        } else if (code & 2) {
            y = yMax;
            x = along(ax, bx - ax, yMax - ay, by - ay);
        } else if (code & 8) {
            x = xMax;
            y = along(ay, by - ay, xMax - ax, bx - ax);
        } else {
            x = xMin;
            y = along(ay, by - ay, xMin - ax, bx - ax);
        }
        if (first) {
            ax = x;
            ay = y;
            codeA = codeOf(ax, ay);
        } else {
            bx = x;
            by = y;
            codeB = codeOf(bx, by);
        }
    }
    *x1 = static_cast<i32>(ax);
    *y1 = static_cast<i32>(ay);
    *x2 = static_cast<i32>(bx);
    *y2 = static_cast<i32>(by);
    return true;
}

// Lines --------------------------------------------------------------------------------------

bool cQNBuffer::DrawLine(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour, u32 thickness) {
    return DrawStroke(this, x1, y1, x2, y2, thickness, true, sWrite{static_cast<u16>(colour)});
}

bool cQNBuffer::DrawLineUnclipped(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour, u32 thickness) {
    return DrawStroke(this, x1, y1, x2, y2, thickness, false, sWrite{static_cast<u16>(colour)});
}

bool cQNBuffer::DrawLineBlended(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour, u32 thickness,
                                float alpha) {
    return DrawStroke(this, x1, y1, x2, y2, thickness, true, BlendOf(colour, alpha));
}

bool cQNBuffer::DrawLineBlendedUnclipped(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour, u32 thickness,
                                         float alpha) {
    return DrawStroke(this, x1, y1, x2, y2, thickness, false, BlendOf(colour, alpha));
}

bool cQNBuffer::DrawRectOutline(const sQNRect* rect, u32 colour, u32 thickness) {
    sCanvas c;
    if (!rect || !CanvasOf(this, &c)) {
        return false;
    }
    const i64 t = thickness;
    const i32 l = rect->left;
    const i32 tp = rect->top;
    const i32 r1 = Saturate(static_cast<i64>(rect->right) - 1);
    const i32 b1 = Saturate(static_cast<i64>(rect->bottom) - 1);
    DrawLine(l, tp, r1, tp, colour, thickness);
    DrawLine(l, Saturate(rect->bottom - t), r1, Saturate(rect->bottom - t), colour, thickness);
    DrawLine(Saturate(rect->right - t), tp, Saturate(rect->right - t), b1, colour, thickness);
    DrawLine(l, tp, l, b1, colour, thickness);
    return true;
}

bool cQNBuffer::DrawRectOutlineInclusive(const sQNRect* rect, u32 colour, u32 thickness) {
    sCanvas c;
    if (!rect || !CanvasOf(this, &c)) {
        return false;
    }
    const i64 t = thickness;
    const i32 l = rect->left;
    const i32 tp = rect->top;
    const i32 r = rect->right;
    const i32 b = rect->bottom;
    const i32 bottom = Saturate(b - t + 1);
    const i32 right = Saturate(r - t + 1);
    DrawLineUnclipped(l, tp, r, tp, colour, thickness);
    DrawLineUnclipped(l, bottom, r, bottom, colour, thickness);
    DrawLineUnclipped(right, tp, right, b, colour, thickness);
    DrawLineUnclipped(l, tp, l, b, colour, thickness);
    return true;
}

// Circles -----------------------------------------------------------------------------------

bool cQNBuffer::DrawCircle(i32 left, i32 top, i32 right, i32 bottom, u32 colour, u32 thickness) {
    sCanvas c;
    sCircleBox box;
    if (thickness == 0 || !CanvasOf(this, &c) || !CircleBoxOf(c, left, top, right, &box)) {
        return false;
    }
    if (box.r <= thickness) {
        FillCircle(left, top, right, bottom, colour);
        // The fill gives the memory up for a moment; it may come back elsewhere.
        if (!CanvasOf(this, &c)) {
            return true;
        }
    }
    CircleOutline(c, box, thickness, sWrite{static_cast<u16>(colour)});
    return true;
}

bool cQNBuffer::DrawCircleUnclipped(i32 left, i32 top, i32 right, i32 bottom, u32 colour,
                                    u32 thickness) {
    // Both forms test where the box lies and draw alike.
    return DrawCircle(left, top, right, bottom, colour, thickness);
}

bool cQNBuffer::FillCircle(i32 left, i32 top, i32 right, i32 /*bottom*/, u32 colour) {
    sCanvas c;
    sCircleBox box;
    if (!CanvasOf(this, &c) || !CircleBoxOf(c, left, top, right, &box)) {
        return false;
    }
    const i64 h = FilledCircleSpans(c, box, sWrite{static_cast<u16>(colour)});
    const sQNRect square{Saturate(box.cx - h), Saturate(box.cy - h), Saturate(box.cx + h + 1),
                         Saturate(box.cy + h + 1)};
    // The square goes to the surface fill, which needs the memory closed: the caller's
    // Lock(0x100) is given up for it and taken back only when it was given up.
    if (Unlock(0x100)) {
        if (Lock(1)) {
            if (box.inside) {
                FillRectUnclipped(colour, &square);
            } else {
                FillRect(colour, &square, nullptr);
            }
            Unlock(1);
        }
        Lock(0x100);
    }
    return true;
}

bool cQNBuffer::FillCircleUnclipped(i32 left, i32 top, i32 right, i32 bottom, u32 colour) {
    return FillCircle(left, top, right, bottom, colour);
}

// Bevels -------------------------------------------------------------------------------------

bool cQNBuffer::DrawBevel(const sQNRect* rect, u32 colour, bool raised, bool fill) {
    u8 r, g, b;
    if (GetBitsPerPixel() != 16 || !PixelToRGB(static_cast<u16>(colour), &r, &g, &b)) {
        return false;
    }
    return DrawBevelRGB(rect, r, g, b, raised, fill);
}

bool cQNBuffer::DrawBevelRGB(const sQNRect* rect, u8 r, u8 g, u8 b, bool raised, bool fill) {
    if (!rect || GetBitsPerPixel() != 16 || !QNIsLayout16(m_pixelFormat.code)) {
        return false;
    }
    const i32 delta = raised ? 56 : -56;
    auto shade = [&](i32 d) {
        auto channel = [d](u8 v) { return static_cast<u8>(std::clamp(v + d, 0, 255)); };
        return RGBToPixel(channel(r), channel(g), channel(b));
    };
    const u32 base = RGBToPixel(r, g, b);
    const u32 light = shade(delta);
    const u32 dark = shade(-delta);
    bool ok = true;
    if (fill) {
        // A fill that could not run (the memory held open by the caller) is a failure too.
        ok = Lock(1);
        if (ok) {
            ok = FillRect(base, rect, nullptr);
            Unlock(1);
        }
    }
    if (!Lock(4)) {
        return fill && ok;
    }
    const i32 l = rect->left;
    const i32 t = rect->top;
    const i32 r1 = Saturate(static_cast<i64>(rect->right) - 1);
    const i32 b1 = Saturate(static_cast<i64>(rect->bottom) - 1);
    ok = DrawLine(l, t, r1, t, light, 1) && ok;
    ok = DrawLine(l, t, l, b1, light, 1) && ok;
    ok = DrawLine(r1, t, r1, b1, dark, 1) && ok;
    ok = DrawLine(l, b1, r1, b1, dark, 1) && ok;
    Unlock(4);
    return ok;
}
