/*
 * Draws pictures in memory as 32-bit pixels with alpha in the top byte, then red, green and blue,
 * and encodes them as bitmaps. Rectangles exclude their right and bottom edges, and most shapes
 * come down to FillRect, which clips. Text is decoded to code points, rendered by the font as
 * coverage and laid over the picture through Blend and Mix. Pixel maps are parsed from text into
 * colours and drawn as scaled blocks. EncodeBmp24 ends the path by turning transparent pixels into
 * the key colour.
 */
#include "PackPicture.h"

#include "platform/PlatFont.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace pack {

namespace {

int Channel(uint32_t c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

// Clamping keeps a value outside 0 to 255 from spilling into the next channel. The result is
// always opaque.
uint32_t FromChannels(int r, int g, int b) {
    auto clamp = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return 0xFF000000u | (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
}

// A rectangle wholly outside the picture comes out inverted, with right below left or bottom below
// top; FillRect treats that as empty.
sRect Clip(const sPicture& p, const sRect& r) {
    return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, static_cast<int>(p.width)),
            std::min(r.bottom, static_cast<int>(p.height))};
}

} // namespace

// The length and digit checks come first, so stoul can neither throw nor overflow. FF8000 gives
// 0xFFFF8000.
bool ParseRgb(const std::string& text, uint32_t* out) {
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return false;
    }
    *out = 0xFF000000u | static_cast<uint32_t>(std::stoul(text, nullptr, 16));
    return true;
}

// Weight 0 gives a and 256 gives b, apart from their alpha, which is replaced by full opacity.
// Going from 100 to 200 at weight 64 gives 100 + 100 * 64 / 256 = 125.
uint32_t Mix(uint32_t a, uint32_t b, int weight256) {
    auto mix = [&](int shift) {
        return Channel(a, shift) + ((Channel(b, shift) - Channel(a, shift)) * weight256) / 256;
    };
    return FromChannels(mix(16), mix(8), mix(0));
}

// The amount is a weight out of 256 towards white, or towards black when negative: a channel of
// 100 becomes 142 at 70 and 81 at -50.
uint32_t Shade(uint32_t colour, int amount) {
    return amount >= 0 ? Mix(colour, 0xFFFFFFFFu, amount) : Mix(colour, 0xFF000000u, -amount);
}

// The three weights add up to 256, so the shift by 8 keeps white at exactly 255.
uint32_t Grey(uint32_t colour) {
    const int y =
        (Channel(colour, 16) * 77 + Channel(colour, 8) * 150 + Channel(colour, 0) * 29) >> 8;
    return FromChannels(y, y, y);
}

void sPicture::Blend(int x, int y, uint32_t c, int alpha) {
    if (!Inside(x, y) || alpha <= 0) {
        return;
    }
    uint32_t& d = pixels[static_cast<size_t>(y) * width + x];
    // Adding alpha >> 7 stretches the 0 to 255 scale towards the 256 of Mix, so 200 becomes 201.
    // Full alpha stores c as it is, while a partial one leaves the pixel opaque even if it was
    // transparent before.
    d = alpha >= 255 ? c : Mix(d, c, alpha + (alpha >> 7));
}

void FillRect(sPicture& p, const sRect& r, uint32_t c) {
    const sRect k = Clip(p, r);
    for (int y = k.top; y < k.bottom; ++y) {
        std::fill_n(p.pixels.begin() + static_cast<ptrdiff_t>(y) * p.width + k.left,
                    std::max(0, k.right - k.left), c);
    }
}

void FrameRect(sPicture& p, const sRect& r, uint32_t c, int width) {
    for (int i = 0; i < width; ++i) {
        const sRect e = r.Inset(i);
        if (e.Width() <= 0 || e.Height() <= 0) {
            break;
        }
        FillRect(p, {e.left, e.top, e.right, e.top + 1}, c);
        FillRect(p, {e.left, e.bottom - 1, e.right, e.bottom}, c);
        FillRect(p, {e.left, e.top, e.left + 1, e.bottom}, c);
        FillRect(p, {e.right - 1, e.top, e.right, e.bottom}, c);
    }
}

// The dark edges are drawn last, so they own the top right and bottom left corner pixels of each
// ring.
void BevelRect(sPicture& p, const sRect& r, uint32_t light, uint32_t dark, int width) {
    for (int i = 0; i < width; ++i) {
        const sRect e = r.Inset(i);
        if (e.Width() <= 0 || e.Height() <= 0) {
            break;
        }
        FillRect(p, {e.left, e.top, e.right, e.top + 1}, light);
        FillRect(p, {e.left, e.top, e.left + 1, e.bottom}, light);
        FillRect(p, {e.left, e.bottom - 1, e.right, e.bottom}, dark);
        FillRect(p, {e.right - 1, e.top, e.right, e.bottom}, dark);
    }
}

// Dividing by the row count less one makes the last row exactly the bottom colour: five rows get
// weights 0, 64, 128, 192 and 256. The floor of 1 avoids dividing by zero for a single row, which
// takes the top colour.
void GradientV(sPicture& p, const sRect& r, uint32_t top, uint32_t bottom) {
    const int h = std::max(1, r.Height() - 1);
    for (int y = r.top; y < r.bottom; ++y) {
        FillRect(p, {r.left, y, r.right, y + 1}, Mix(top, bottom, ((y - r.top) * 256) / h));
    }
}

// Bresenham's algorithm with one error term for all directions, which is why dy is kept negative.
// Both end points are drawn: (0,0) to (4,2) puts (0,0), (1,1), (2,1), (3,2) and (4,2).
void Line(sPicture& p, int x0, int y0, int x1, int y1, uint32_t c) {
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        p.Put(x0, y0, c);
        if (x0 == x1 && y0 == y1) {
            break;
        }
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

// Scanline fill by the even-odd rule: each row is sampled at its centre, the edge crossings are
// sorted, and the spans between pairs of them are filled. The last point joins the first by
// itself.
void FillPolygon(sPicture& p, const std::vector<sPoint>& points, uint32_t c) {
    const size_t n = points.size();
    if (n < 3) {
        return;
    }
    for (int y = 0; y < static_cast<int>(p.height); ++y) {
        const double cy = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < n; ++i) {
            const sPoint& a = points[i];
            const sPoint& b = points[(i + 1) % n];
            // Counting one end of an edge and not the other makes a corner that lies exactly on
            // the sample line count once where the outline passes through it. It also leaves out
            // horizontal edges, which would divide by zero below.
            if ((a.y <= cy && b.y > cy) || (b.y <= cy && a.y > cy)) {
                xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
            }
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            // A pixel belongs to the span when its centre does: crossings at 2.3 and 5.6 give from
            // 2 and to 6, so pixels 2 to 5 are filled. Shapes that share a crossing therefore meet
            // without overlap.
            const int from = static_cast<int>(std::ceil(xs[i] - 0.5));
            const int to = static_cast<int>(std::ceil(xs[i + 1] - 0.5));
            FillRect(p, {from, y, to, y + 1}, c);
        }
    }
}

// Tests pixel centres against the ellipse that touches the rectangle's sides; a 4 by 4 rectangle
// loses just its four corners, where the sum is 1.125. An empty rectangle never reaches the
// divisions.
void FillEllipse(sPicture& p, const sRect& r, uint32_t c) {
    const double cx = (r.left + r.right) / 2.0;
    const double cy = (r.top + r.bottom) / 2.0;
    const double rx = r.Width() / 2.0;
    const double ry = r.Height() / 2.0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            const double u = (x + 0.5 - cx) / rx;
            const double v = (y + 0.5 - cy) / ry;
            if (u * u + v * v <= 1.0) {
                p.Put(x, y, c);
            }
        }
    }
}

void FillRoundRect(sPicture& p, const sRect& r, int radius, uint32_t c) {
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            // The distances count from the corner zones inwards and are 0 outside them, so only
            // corners are cut. With radius 4 the outermost pixel has dx = dy = 3, and 18 > 16
            // drops it; its neighbour with 3 and 2 gives 13 and stays.
            const int dx = std::max({r.left + radius - x - 1, x - (r.right - radius), 0});
            const int dy = std::max({r.top + radius - y - 1, y - (r.bottom - radius), 0});
            if (dx * dx + dy * dy <= radius * radius) {
                p.Put(x, y, c);
            }
        }
    }
}

// (x, y) is the bottom end of the left vertical edge. The block spans 2 * w across and, with q as
// half of w, from y - h - q down to y + q. The top is lightened, the left face keeps the colour
// and the right one is darkened.
void IsoBlock(sPicture& p, double x, double y, double w, double h, uint32_t colour) {
    const double q = w / 2;
    FillPolygon(p, {{x, y - h}, {x + w, y - h - q}, {x + 2 * w, y - h}, {x + w, y - h + q}},
                Shade(colour, 70));
    FillPolygon(p, {{x, y - h}, {x + w, y - h + q}, {x + w, y + q}, {x, y}}, colour);
    FillPolygon(p, {{x + w, y - h + q}, {x + 2 * w, y - h}, {x + 2 * w, y}, {x + w, y + q}},
                Shade(colour, -50));
}

void Paste(sPicture& p, const sPicture& src, int x, int y) {
    for (uint32_t sy = 0; sy < src.height; ++sy) {
        for (uint32_t sx = 0; sx < src.width; ++sx) {
            const uint32_t c = src.At(static_cast<int>(sx), static_cast<int>(sy));
            if (c != kKeyColour && (c >> 24) != 0) {
                p.Put(x + static_cast<int>(sx), y + static_cast<int>(sy), c);
            }
        }
    }
}

// The rectangle may reach beyond the picture; the part outside keeps the pixels that the new
// sPicture starts with.
sPicture Crop(const sPicture& p, const sRect& r) {
    sPicture out(static_cast<uint32_t>(std::max(0, r.Width())),
                 static_cast<uint32_t>(std::max(0, r.Height())));
    for (int y = 0; y < r.Height(); ++y) {
        for (int x = 0; x < r.Width(); ++x) {
            if (p.Inside(r.left + x, r.top + y)) {
                out.Put(x, y, p.At(r.left + x, r.top + y));
            }
        }
    }
    return out;
}

// A quarter turn anticlockwise: the top right pixel lands at the top left, and width and height
// change places.
sPicture RotateLeft(const sPicture& p) {
    sPicture out(p.height, p.width);
    for (uint32_t y = 0; y < p.height; ++y) {
        for (uint32_t x = 0; x < p.width; ++x) {
            out.Put(static_cast<int>(y), static_cast<int>(p.width - 1 - x),
                    p.At(static_cast<int>(x), static_cast<int>(y)));
        }
    }
    return out;
}

// ---- Text --------------------------------------------------------------------------------

std::vector<uint32_t> DecodeUtf8(const std::string& utf8) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length, and the mask below keeps its payload bits. C3 A9 has n =
        // 2, so 3 is shifted by 6 and joined with 0x29 to give 0xE9. The bound on i + k stops a
        // sequence cut short at the end from reading past the string.
        const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n && i + k < utf8.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

// Six payload bits go into each following byte: 0x20AC becomes E2 82 AC.
std::string EncodeUtf8(uint32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

cTextFace::cTextFace(std::unique_ptr<plat::CoverageFont> font) : m_font(std::move(font)) {}
cTextFace::~cTextFace() = default;

std::unique_ptr<cTextFace> cTextFace::Open(const std::string& family, bool bold, int pixelSize,
                                           const std::string& package, std::string* error) {
    std::unique_ptr<plat::CoverageFont> font = plat::CoverageFont::Open(family, bold, pixelSize);
    // Comparing the family name refuses a font that was opened under another name, so text is not
    // silently drawn in a substitute.
    if (!font || font->GetFamily() != family) {
        *error =
            "the font family \"" + family + "\" is not installed (Debian package " + package + ")";
        return nullptr;
    }
    return std::unique_ptr<cTextFace>(new cTextFace(std::move(font)));
}

int cTextFace::Ascent() const {
    return m_font->GetAscent();
}

int cTextFace::Descent() const {
    return m_font->GetDescent();
}

// Characters that do not render add nothing, just as in Draw, so the measured width matches how
// far the pen moves there.
int cTextFace::Width(const std::string& utf8) const {
    int width = 0;
    plat::GlyphCoverage g;
    for (uint32_t cp : DecodeUtf8(utf8)) {
        if (m_font->Render(cp, &g)) {
            width += g.advance;
        }
    }
    return width;
}

// The box is relative to a pen starting at 0 on the baseline, with y growing downwards, hence the
// negated g.top. It starts inverted so that the first glyph with ink sets all four sides; text
// without ink, such as spaces, gives an empty sRect.
sRect cTextFace::InkBox(const std::string& utf8) const {
    sRect box{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
    int pen = 0;
    plat::GlyphCoverage g;
    for (uint32_t cp : DecodeUtf8(utf8)) {
        if (!m_font->Render(cp, &g)) {
            continue;
        }
        if (g.width > 0 && g.rows > 0) {
            box.left = std::min(box.left, pen + g.left);
            box.right = std::max(box.right, pen + g.left + g.width);
            box.top = std::min(box.top, -g.top);
            box.bottom = std::max(box.bottom, -g.top + g.rows);
        }
        pen += g.advance;
    }
    return box.left > box.right ? sRect{} : box;
}

// x is the pen position and y the baseline, not the top of the text; the glyph's coverage serves
// as the alpha.
void cTextFace::Draw(sPicture& p, int x, int y, const std::string& utf8, uint32_t c) const {
    plat::GlyphCoverage g;
    for (uint32_t cp : DecodeUtf8(utf8)) {
        if (!m_font->Render(cp, &g)) {
            continue;
        }
        for (int gy = 0; gy < g.rows; ++gy) {
            for (int gx = 0; gx < g.width; ++gx) {
                p.Blend(x + g.left + gx, y - g.top + gy, c,
                        g.grey[static_cast<size_t>(gy) * g.width + gx]);
            }
        }
        x += g.advance;
    }
}

// Centres the visible ink rather than the advance widths. In a width of 40, ink from 2 to 12 gives
// x = 15 - 2 = 13, which puts the ink at 15 to 25.
void cTextFace::DrawCentred(sPicture& p, const sRect& r, const std::string& utf8,
                            uint32_t c) const {
    const sRect ink = InkBox(utf8);
    const int x = r.left + (r.Width() - ink.Width()) / 2 - ink.left;
    const int y = r.top + (r.Height() - ink.Height()) / 2 - ink.top;
    Draw(p, x, y, utf8, c);
}

// ---- Pixel maps --------------------------------------------------------------------------

bool ParsePixelMap(const std::string& text, sPixelMap* out, std::string* error) {
    std::istringstream in(text);
    std::string line;
    std::map<char, uint32_t> colours;
    std::vector<std::string> rows;
    bool picture = false;
    bool hotspot = false;
    *out = sPixelMap{};
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // After the picture line everything is pixel data, so blank lines count as rows and # may
        // stand for a colour. This test must stay ahead of the comment check.
        if (picture) {
            rows.push_back(line);
            continue;
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "size") {
            words >> out->width >> out->height;
        } else if (word == "hotspot") {
            words >> out->hotX >> out->hotY;
            hotspot = true;
        } else if (word == "colour") {
            std::string name;
            std::string value;
            words >> name >> value;
            uint32_t c = 0;
            if (name.size() != 1 || (value != "transparent" && !ParseRgb(value, &c))) {
                *error = "bad colour line: " + line;
                return false;
            }
            colours[name[0]] = value == "transparent" ? 0 : c;
        } else if (word == "picture") {
            picture = true;
        } else {
            *error = "unknown line: " + line;
            return false;
        }
    }
    // Also catches a text with no size line, as both sizes are then still zero.
    if (out->width == 0 || out->height == 0 || out->width > 256 || out->height > 256 ||
        (hotspot && (out->hotX >= out->width || out->hotY >= out->height))) {
        *error = "the size must be 1 to 256 and the hotspot inside it";
        return false;
    }
    if (rows.size() > out->height) {
        *error = "more rows than the height";
        return false;
    }
    // Starts fully transparent, so short rows and absent rows at the bottom need no padding in the
    // text.
    out->argb.assign(static_cast<size_t>(out->width) * out->height, 0);
    for (size_t y = 0; y < rows.size(); ++y) {
        if (rows[y].size() > out->width) {
            *error = "row " + std::to_string(y) + " is wider than the picture";
            return false;
        }
        for (size_t x = 0; x < rows[y].size(); ++x) {
            auto it = colours.find(rows[y][x]);
            if (it == colours.end()) {
                *error = std::string("no colour for '") + rows[y][x] + "'";
                return false;
            }
            out->argb[y * out->width + x] = it->second;
        }
    }
    return true;
}

// Each map pixel becomes a square of scale by scale: at x = 10 and scale 2, column 3 covers 16 to
// 18. Transparent pixels leave the picture as it was.
void DrawPixelMap(sPicture& p, const sPixelMap& map, int x, int y, int scale) {
    for (uint32_t my = 0; my < map.height; ++my) {
        for (uint32_t mx = 0; mx < map.width; ++mx) {
            const uint32_t c = map.argb[my * map.width + mx];
            if ((c >> 24) != 0) {
                FillRect(p,
                         {x + static_cast<int>(mx) * scale, y + static_cast<int>(my) * scale,
                          x + static_cast<int>(mx + 1) * scale,
                          y + static_cast<int>(my + 1) * scale},
                         c);
            }
        }
    }
}

// ---- The bitmap --------------------------------------------------------------------------

std::vector<uint8_t> EncodeBmp24(const sPicture& p) {
    // Works on a copy so that the caller's picture keeps its transparency. A 24-bit bitmap has no
    // alpha channel, so the key colour has to mark those pixels.
    imagewrite::sImage keyed = p;
    for (uint32_t& c : keyed.pixels) {
        if ((c >> 24) == 0) {
            c = kKeyColour;
        }
    }
    std::vector<uint8_t> out;
    imagewrite::WriteBmp(keyed, imagewrite::sBmpOptions{24, false}, &out);
    return out;
}

} // namespace pack
