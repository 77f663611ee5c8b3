/*
 * Turns lines and triangles into 16-bit pixels according to a Pipeline of target, depth, blend and
 * stage settings. DrawTriangle snaps the corners to a 1/256 grid, describes colour, depth and
 * texture coordinates as planes over the screen, picks the texture levels once, and lets three
 * integer edges bound the columns of each row for a ShadeSpan variant to fill. DrawLine walks
 * whole pixels and shares the stage, blend and depth helpers. The caller provides locked memory
 * and finite, range-checked vertices. Between calls nothing is kept but a per-thread table for
 * blending flat colours.
 */
#include "PlatDevice3DRaster.h"

#include "PlatDevice3D.h"

#include <algorithm>
#include <cmath>

namespace plat::raster {

namespace {

// Positions in 1/256 pixel.
constexpr i64 kSubPixel = 256;

// Signed and wider than a byte, so that sums and differences may leave 0 to 255 until they are
// clamped.
struct Colour {
    i32 r, g, b, a;
};

Colour Unpack(u32 argb) {
    return {static_cast<i32>((argb >> 16) & 0xFF), static_cast<i32>((argb >> 8) & 0xFF),
            static_cast<i32>(argb & 0xFF), static_cast<i32>(argb >> 24)};
}

// Division in C++ rounds toward zero, but the edge walk needs rounding down on both sides of it:
// -7 / 2 gives -3 with a remainder, which is lowered to -4.
i64 FloorDiv(i64 n, i64 d) {
    i64 q = n / d;
    if ((n % d) != 0 && ((n < 0) != (d < 0))) {
        --q;
    }
    return q;
}

// The product is taken in double, where a float times 256 is exact, so the rounding to the grid is
// the only loss: 10.3 becomes 2636.8 and then 2637.
i64 Snap(float v) {
    return static_cast<i64>(std::nearbyint(static_cast<double>(v) * kSubPixel));
}

// u - floor(u), without the library's floor where the value fits an integer.
double Wrap(double u) {
    if (u > -2147483648.0 && u < 2147483647.0) {
        i64 i = static_cast<i64>(u);
        // The cast rounds toward zero, so negative values need one step down: -0.25 gives 0, then
        // -1, and the result is 0.75. For a tiny negative u the subtraction can round to exactly
        // 1.0, which the samplers have to cope with.
        if (static_cast<double>(i) > u) {
            --i;
        }
        return u - static_cast<double>(i);
    }
    return u - std::floor(u);
}

// A value linear over the screen: v(px, py) = at + dx (px - x0) + dy (py - y0), in pixels.
struct Plane {
    double at = 0, dx = 0, dy = 0;
    double Eval(double px, double py, double x0, double y0) const {
        return at + dx * (px - x0) + dy * (py - y0);
    }
};

// Reads a texel of a level.
inline u32 Texel(const Level& level, u32 x, u32 y) {
    // The row offset is computed in 64 bits and with the signed pitch, before the column is added.
    const u8* row = level.bits + static_cast<i64>(y) * level.pitch;
    u32 v;
    __builtin_memcpy(&v, row + static_cast<size_t>(x) * 4, 4);
    return v;
}

// Expects wrapped coordinates. With a width of 4, u = 0.75 reads column 3; u = 1.0 would give
// column 4, which the minimum brings back to 3.
inline Colour SamplePoint(const Level& level, double u, double v) {
    u32 x = static_cast<u32>(u * level.width);
    u32 y = static_cast<u32>(v * level.height);
    x = std::min(x, level.width - 1);
    y = std::min(y, level.height - 1);
    return Unpack(Texel(level, x, y));
}

// Red and blue, and green and alpha, of a texel in two 32-bit lanes each, so that one
// 64-bit product weighs two channels: weights add up to 65,536, so no lane overflows.
inline u64 RedBlue(u32 t) {
    // Blue stays in bits 0 to 7 and red moves to bits 32 to 39, leaving 24 free bits above each
    // for the weights.
    return (t & 0xFFu) | static_cast<u64>(t & 0xFF0000u) << 16;
}
inline u64 GreenAlpha(u32 t) {
    return ((t >> 8) & 0xFFu) | static_cast<u64>(t >> 24) << 32;
}

// Mixes the four texels around the point, taking texel centres to lie at half coordinates, hence
// the 0.5. With a width of 4 and u = 0, s is -0.5, x0 is -1 and fx is 128: column 3 and column 0
// are mixed in equal parts, so the texture joins up across its border.
inline Colour SampleLinear(const Level& level, double u, double v) {
    const double s = u * level.width - 0.5;
    const double t = v * level.height - 0.5;
    // s and t lie in [-0.5, size - 0.5].
    i32 x0 = s < 0 ? -1 : static_cast<i32>(s);
    i32 y0 = t < 0 ? -1 : static_cast<i32>(t);
    // The fractions are taken before x0 and y0 are wrapped; afterwards the distance to s or t
    // would be wrong.
    const u64 fx = static_cast<u64>((s - x0) * 256.0);
    const u64 fy = static_cast<u64>((t - y0) * 256.0);
    const i32 w = static_cast<i32>(level.width);
    const i32 h = static_cast<i32>(level.height);
    i32 x1 = x0 + 1;
    i32 y1 = y0 + 1;
    if (x0 < 0) {
        x0 += w;
    }
    if (y0 < 0) {
        y0 += h;
    }
    // In a level one texel wide x1 wraps back to 0, so both columns are the same texel.
    if (x1 >= w) {
        x1 -= w;
    }
    if (y1 >= h) {
        y1 -= h;
    }
    x0 = std::min(x0, w - 1);
    y0 = std::min(y0, h - 1);
    const u8* row0 = level.bits + static_cast<i64>(y0) * level.pitch;
    const u8* row1 = level.bits + static_cast<i64>(y1) * level.pitch;
    u32 t00, t10, t01, t11;
    __builtin_memcpy(&t00, row0 + static_cast<size_t>(x0) * 4, 4);
    __builtin_memcpy(&t10, row0 + static_cast<size_t>(x1) * 4, 4);
    __builtin_memcpy(&t01, row1 + static_cast<size_t>(x0) * 4, 4);
    __builtin_memcpy(&t11, row1 + static_cast<size_t>(x1) * 4, 4);
    // The four weights add up to 256 * 256 = 65,536 for any fx and fy, which is why the sum is
    // shifted down by 16.
    const u64 w00 = (256 - fx) * (256 - fy);
    const u64 w10 = fx * (256 - fy);
    const u64 w01 = (256 - fx) * fy;
    const u64 w11 = fx * fy;
    // Half of the divisor in both lanes, so that each channel rounds to nearest.
    constexpr u64 kHalf = 32768u | static_cast<u64>(32768u) << 32;
    const u64 rb = (RedBlue(t00) * w00 + RedBlue(t10) * w10 + RedBlue(t01) * w01 +
                    RedBlue(t11) * w11 + kHalf) >>
                   16;
    const u64 ga = (GreenAlpha(t00) * w00 + GreenAlpha(t10) * w10 + GreenAlpha(t01) * w01 +
                    GreenAlpha(t11) * w11 + kHalf) >>
                   16;
    // The shift brings fraction bits of the upper lane down into bits 16 to 31; the masks keep
    // them out of the results.
    return {static_cast<i32>((rb >> 32) & 0xFF), static_cast<i32>(ga & 0xFF),
            static_cast<i32>(rb & 0xFF), static_cast<i32>((ga >> 32) & 0xFF)};
}

enum SampleMode : u32 { kSampleWhite, kSamplePoint, kSampleLinear };

// How one stage samples over one primitive.
struct StageSampling {
    bool reads = false; // the stage's texture is an argument
    u32 mode = kSampleWhite;
    const Level* level0 = nullptr;
    const Level* level1 = nullptr; // the second level of a trilinear mix, or null
    u32 mix = 0;                   // its weight in 1/256
    Plane u, v;                    // without a coordinate set: 0
};

inline Colour SampleOne(u32 mode, const Level& level, double u, double v) {
    return mode == kSamplePoint ? SamplePoint(level, u, v) : SampleLinear(level, u, v);
}

inline Colour Sample(const StageSampling& s, double u, double v) {
    if (s.mode == kSampleWhite) {
        return {255, 255, 255, 255};
    }
    // Both levels of a trilinear mix are read at the same wrapped coordinates, as these are
    // fractions of the texture and not texels.
    u = Wrap(u);
    v = Wrap(v);
    const Colour c0 = SampleOne(s.mode, *s.level0, u, v);
    if (!s.level1) {
        return c0;
    }
    const Colour c1 = SampleOne(s.mode, *s.level1, u, v);
    const i32 f = static_cast<i32>(s.mix);
    // Weighs the second level by f / 256 and rounds: values 100 and 200 with f = 64 give (19,200 +
    // 12,800 + 128) >> 8 = 125.
    return {(c0.r * (256 - f) + c1.r * f + 128) >> 8, (c0.g * (256 - f) + c1.g * f + 128) >> 8,
            (c0.b * (256 - f) + c1.b * f + 128) >> 8, (c0.a * (256 - f) + c1.a * f + 128) >> 8};
}

// Hands back a reference to one of its arguments, so these must outlive the result. Any value
// other than diffuse or texture means the current colour.
inline const Colour& Arg(u32 arg, const Colour& diffuse, const Colour& current,
                         const Colour& texel) {
    switch (arg) {
    case kArgDiffuse:
        return diffuse;
    case kArgTexture:
        return texel;
    default:
        return current;
    }
}

inline i32 Clamp8(i32 v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

inline i32 L8(i32 a, i32 b, i32 f) {
    return static_cast<i32>(Lerp8(static_cast<u32>(a), static_cast<u32>(b), static_cast<u32>(f)));
}

// Colour and alpha are worked out apart from each other, with their own operation and arguments.
// The result goes to a separate variable, because c1 and c2 may refer to current, which the caller
// overwrites afterwards.
inline Colour RunStage(const Stage& st, const Colour& diffuse, const Colour& current,
                       const Colour& texel) {
    const Colour& c1 = Arg(st.colorArg1, diffuse, current, texel);
    const Colour& c2 = Arg(st.colorArg2, diffuse, current, texel);
    Colour out;
    switch (st.colorOp) {
    case kOpAddSigned:
        // 127 acts as the neutral value: 200 + 100 gives 173, while 50 + 50 falls to -27 and 255 +
        // 255 rises to 383, which are clamped to 0 and 255.
        out.r = Clamp8(c1.r + c2.r - 127);
        out.g = Clamp8(c1.g + c2.g - 127);
        out.b = Clamp8(c1.b + c2.b - 127);
        break;
    case kOpBlendDiffuseAlpha:
        out.r = L8(c1.r, c2.r, diffuse.a);
        out.g = L8(c1.g, c2.g, diffuse.a);
        out.b = L8(c1.b, c2.b, diffuse.a);
        break;
    case kOpBlendTextureAlpha:
        out.r = L8(c1.r, c2.r, texel.a);
        out.g = L8(c1.g, c2.g, texel.a);
        out.b = L8(c1.b, c2.b, texel.a);
        break;
    default: // select arg 1
        out.r = c1.r;
        out.g = c1.g;
        out.b = c1.b;
        break;
    }
    switch (st.alphaOp) {
    case kOpSelectArg1:
        out.a = Arg(st.alphaArg1, diffuse, current, texel).a;
        break;
    case kOpBlendDiffuseAlpha:
        out.a = L8(Arg(st.alphaArg1, diffuse, current, texel).a,
                   Arg(st.alphaArg2, diffuse, current, texel).a, diffuse.a);
        break;
    default: // disable: the current alpha goes on
        out.a = current.a;
        break;
    }
    return out;
}

// The alpha is that of the source colour for both sides of the blend; the default case is the
// factor one.
inline i32 BlendTerm(i32 c, u32 factor, i32 alpha) {
    switch (factor) {
    case kBlendZero:
        return 0;
    case kBlendSourceAlpha:
        return static_cast<i32>(Mul8(static_cast<u32>(c), static_cast<u32>(alpha)));
    case kBlendInverseSourceAlpha:
        return static_cast<i32>(Mul8(static_cast<u32>(c), static_cast<u32>(255 - alpha)));
    default:
        return c;
    }
}

// Widens a channel by repeating its top bits below it, so that the full range is reached: 31
// becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. Padding with zeros would end at 248 and
// darken white.
inline Colour ReadPixel(u16 p, bool layout555) {
    const i32 r5 = layout555 ? (p >> 10) & 31 : p >> 11;
    const i32 b5 = p & 31;
    i32 g;
    if (layout555) {
        const i32 g5 = (p >> 5) & 31;
        g = (g5 << 3) | (g5 >> 2);
    } else {
        const i32 g6 = (p >> 5) & 63;
        g = (g6 << 2) | (g6 >> 4);
    }
    return {(r5 << 3) | (r5 >> 2), g, (b5 << 3) | (b5 >> 2), 255};
}

// Channels must lie in 0 to 255, as a larger one would spill into its neighbour's bits. The low
// bits are cut off, not rounded, so a value widened by ReadPixel comes back unchanged.
inline u16 WritePixel(const Colour& c, bool layout555) {
    if (layout555) {
        return static_cast<u16>(((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
    }
    return static_cast<u16>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

inline u16 Blend(const Pipeline& p, const Colour& c, u16 destination) {
    const Colour d = ReadPixel(destination, p.layout555);
    // The minimum is needed because the two factors need not add up to one: a source at full
    // weight plus a share of the destination can pass 255.
    const Colour out{
        std::min(255, BlendTerm(c.r, p.sourceBlend, c.a) + BlendTerm(d.r, p.destBlend, c.a)),
        std::min(255, BlendTerm(c.g, p.sourceBlend, c.a) + BlendTerm(d.g, p.destBlend, c.a)),
        std::min(255, BlendTerm(c.b, p.sourceBlend, c.a) + BlendTerm(d.b, p.destBlend, c.a)), 255};
    return WritePixel(out, p.layout555);
}

// The colour of one pixel: the stages over the diffuse colour, at texture coordinates
// uv[stage][0..1].
template <u32 kStages>
inline Colour Shade(const Pipeline& p, const StageSampling* sampling, const Colour& diffuse,
                    const double (*uv)[2]) {
    Colour current = diffuse;
    // A stage that does not read its texture gets white without sampling; none of its operations
    // then looks at the texel. Each result becomes the current colour of the next stage.
    for (u32 s = 0; s < kStages; ++s) {
        const Colour texel = sampling[s].reads ? Sample(sampling[s], uv[s][0], uv[s][1])
                                               : Colour{255, 255, 255, 255};
        current = RunStage(p.stages[s], diffuse, current, texel);
    }
    return current;
}

// Clamps first, since interpolated values can stray outside 0 to 1 and would not fit a u16; then
// rounds, so 0.5 is stored as 32,768.
inline u16 Depth(double z) {
    z = z < 0 ? 0 : (z > 1 ? 1 : z);
    return static_cast<u16>(z * 65535.0 + 0.5);
}

// May say yes too often but not too rarely: a second colour argument counts even if the operation
// ignores it, which costs a sample but leaves the picture as it is.
bool StageReadsTexture(const Stage& st) {
    return st.colorArg1 == kArgTexture || st.colorArg2 == kArgTexture ||
           st.colorOp == kOpBlendTextureAlpha ||
           (st.alphaOp != kOpDisable &&
            (st.alphaArg1 == kArgTexture ||
             (st.alphaOp == kOpBlendDiffuseAlpha && st.alphaArg2 == kArgTexture)));
}

u32 FilterMode(u32 filter) {
    return filter == kFilterLinear ? kSampleLinear : kSamplePoint;
}

// Chooses the levels and filter of a stage over a primitive whose coordinates change by
// (ux, vx) a pixel to the right and (uy, vy) a pixel down.
void ChooseLevels(const Stage& st, double ux, double vx, double uy, double vy, StageSampling* out) {
    const Texture& tex = *st.texture;
    out->level1 = nullptr;
    out->mix = 0;
    if (tex.levelCount == 0) {
        out->mode = kSampleWhite;
        return;
    }
    const Level& top = tex.levels[0];
    out->level0 = &top;
    const double w = top.width;
    const double h = top.height;
    // The lengths of one pixel's step to the right and down, in texels of the top level; the
    // longer one decides. A texture 256 wide whose u grows by 1/64 a pixel gives 4, and so a
    // lambda of 2.
    const double rx = std::sqrt((w * ux) * (w * ux) + (h * vx) * (h * vx));
    const double ry = std::sqrt((w * uy) * (w * uy) + (h * vy) * (h * vy));
    const double rho = std::max(rx, ry);
    // Written as a negation so that a NaN also ends here and never reaches the conversions to
    // integers below.
    if (!(rho > 1.0)) {
        out->mode = FilterMode(st.magFilter);
        return;
    }
    out->mode = FilterMode(st.minFilter);
    // The cap keeps an infinite rho from reaching the casts; no level chain is that long, so the
    // choice is not affected.
    const double lambda = std::min(std::log2(rho), 64.0);
    const i32 last = static_cast<i32>(tex.levelCount) - 1;
    if (st.mipFilter == kFilterPoint) {
        // Rounds to the nearest level with halves going to the finer one: 1.5 gives 1 and 1.6
        // gives 2. Past the end of the chain the last level is used.
        const i32 level = std::clamp(static_cast<i32>(std::ceil(lambda + 0.5)) - 1, 0, last);
        out->level0 = &tex.levels[level];
    } else if (st.mipFilter == kFilterLinear) {
        // A lambda of 2.25 mixes levels 2 and 3 with a weight of 64 for the second. Beyond the
        // last level both clamp to the same one and the mix is dropped, which saves a second
        // sample.
        const double whole = std::floor(lambda);
        const i32 l0 = std::clamp(static_cast<i32>(whole), 0, last);
        const i32 l1 = std::clamp(static_cast<i32>(whole) + 1, 0, last);
        out->level0 = &tex.levels[l0];
        if (l1 != l0) {
            out->level1 = &tex.levels[l1];
            out->mix = static_cast<u32>((lambda - whole) * 256.0);
        }
    }
}

// What a flat colour blended without stages makes of each stored value of a channel,
// shifted into place.
struct BlendTables {
    u32 colour, sourceBlend, destBlend;
    bool layout555;
    bool made;
    u16 r[32], g[64], b[32];
};

// Faces of one colour come in runs: the tables of the last colour are kept.
const BlendTables& BlendTablesFor(const Pipeline& p, u32 colour) {
    // Zero-initialised, so made is false and the first call builds the tables. The reference stays
    // good for a triangle's drawing, but the next call on the same thread with another key
    // overwrites what it points to.
    thread_local BlendTables t{};
    // The key holds everything the tables depend on; a new input to the blend must be added here,
    // or stale results are reused.
    if (t.made && t.colour == colour && t.sourceBlend == p.sourceBlend &&
        t.destBlend == p.destBlend && t.layout555 == p.layout555) {
        return t;
    }
    const Colour c = Unpack(colour);
    // The same sum as in Blend, for one channel. The result of a channel depends on its own stored
    // value alone, so 32 or 64 entries cover all cases and a pixel needs three lookups.
    const auto blend = [&](i32 source, i32 d) {
        return std::min(255,
                        BlendTerm(source, p.sourceBlend, c.a) + BlendTerm(d, p.destBlend, c.a));
    };
    for (i32 v = 0; v < 32; ++v) {
        const i32 five = v << 3 | v >> 2;
        t.r[v] = static_cast<u16>((blend(c.r, five) >> 3) << (p.layout555 ? 10 : 11));
        t.b[v] = static_cast<u16>(blend(c.b, five) >> 3);
        if (p.layout555) {
            t.g[v] = static_cast<u16>((blend(c.g, five) >> 3) << 5);
        }
    }
    // Green has six bits in this layout, so it needs 64 entries and its own widening; in 5-5-5 the
    // loop above has filled the 32 in use.
    if (!p.layout555) {
        for (i32 v = 0; v < 64; ++v) {
            t.g[v] = static_cast<u16>((blend(c.g, v << 2 | v >> 4) >> 2) << 5);
        }
    }
    t.colour = colour;
    t.sourceBlend = p.sourceBlend;
    t.destBlend = p.destBlend;
    t.layout555 = p.layout555;
    t.made = true;
    return t;
}

// What stays the same over all rows of a triangle. ShadeSpan reads the planes relative to x0, y0,
// so these must be the snapped corner the planes were made from.
struct Triangle {
    const Pipeline* p;
    bool gouraud;
    Colour flat;
    // A flat colour blended without stages: each channel's result by its stored value.
    const BlendTables* blendTables;
    Plane colour[4]; // r, g, b, a
    Plane z;
    StageSampling sampling[2];
    double x0, y0; // vertex A in pixels
};

// Fills columns xa to xb of row py, both included, which the caller has already clipped to the
// target. The choices are template parameters, so the tests for them cost nothing per pixel.
template <u32 kStages, bool kGouraud, bool kBlend, bool kZ>
void ShadeSpan(const Triangle& t, i32 py, i32 xa, i32 xb) {
    const Pipeline& p = *t.p;
    u16* row = reinterpret_cast<u16*>(p.bits + static_cast<i64>(py) * p.pitch);
    u16* zrow = kZ ? reinterpret_cast<u16*>(p.zBits + static_cast<i64>(py) * p.zPitch) : nullptr;
    const double fy = py;
    const double fx = xa;
    if constexpr (kStages == 0 && !kGouraud && !kBlend && !kZ) {
        FillPixels16(row + xa, xb - xa + 1, WritePixel(t.flat, p.layout555));
        return;
    }
    // DrawTriangle sets blendTables under the same conditions as this branch; changing one without
    // the other would dereference null.
    if constexpr (kStages == 0 && !kGouraud && kBlend && !kZ) {
        constexpr u32 greenShift = 5;
        const u32 redShift = p.layout555 ? 10 : 11;
        const u32 greenMask = p.layout555 ? 31 : 63;
        for (i32 x = xa; x <= xb; ++x) {
            const u32 d = row[x];
            const BlendTables& b = *t.blendTables;
            row[x] = static_cast<u16>(b.r[(d >> redShift) & 31] |
                                      b.g[(d >> greenShift) & greenMask] | b.b[d & 31]);
        }
        return;
    }
    double cStart[4] = {0, 0, 0, 0};
    if constexpr (kGouraud) {
        for (u32 i = 0; i < 4; ++i) {
            // The added 0.5 makes the truncating casts below round to nearest.
            cStart[i] = t.colour[i].Eval(fx, fy, t.x0, t.y0) + 0.5;
        }
    }
    double uvStart[2][2] = {{0, 0}, {0, 0}};
    for (u32 s = 0; s < kStages; ++s) {
        uvStart[s][0] = t.sampling[s].u.Eval(fx, fy, t.x0, t.y0);
        uvStart[s][1] = t.sampling[s].v.Eval(fx, fy, t.x0, t.y0);
    }
    const double zStart = kZ ? t.z.Eval(fx, fy, t.x0, t.y0) : 0.0;
    for (i32 x = xa; x <= xb; ++x) {
        // Values are computed from the start of the span instead of being added up, so rounding
        // errors do not grow along a wide row.
        const double i = x - xa;
        u16 depth = 0;
        if constexpr (kZ) {
            depth = Depth(zStart + t.z.dx * i);
            // Equal depth passes, so a later primitive at the same depth covers an earlier one.
            // Testing before shading spares hidden pixels the texture reads.
            if (depth > zrow[x]) {
                continue;
            }
        }
        Colour diffuse = t.flat;
        if constexpr (kGouraud) {
            // Clamped on both sides, because rounding can carry a plane slightly past the corner
            // colours.
            diffuse.r = Clamp8(static_cast<i32>(std::max(0.0, cStart[0] + t.colour[0].dx * i)));
            diffuse.g = Clamp8(static_cast<i32>(std::max(0.0, cStart[1] + t.colour[1].dx * i)));
            diffuse.b = Clamp8(static_cast<i32>(std::max(0.0, cStart[2] + t.colour[2].dx * i)));
            diffuse.a = Clamp8(static_cast<i32>(std::max(0.0, cStart[3] + t.colour[3].dx * i)));
        }
        double uv[2][2];
        for (u32 s = 0; s < kStages; ++s) {
            uv[s][0] = uvStart[s][0] + t.sampling[s].u.dx * i;
            uv[s][1] = uvStart[s][1] + t.sampling[s].v.dx * i;
        }
        const Colour c = Shade<kStages>(p, t.sampling, diffuse, uv);
        if constexpr (kBlend) {
            row[x] = Blend(p, c, row[x]);
        } else {
            row[x] = WritePixel(c, p.layout555);
        }
        if constexpr (kZ) {
            // Reached by pixels that passed the test, blended ones included, so a translucent
            // pixel hides what lies behind it in later draws.
            zrow[x] = depth;
        }
    }
}

using SpanFn = void (*)(const Triangle&, i32, i32, i32);

template <u32 kStages> SpanFn PickSpan(bool gouraud, bool blend, bool z) {
    // One bit per choice: gouraud with Z but no blending is 4 + 1 = 5.
    const u32 key = (gouraud ? 4u : 0u) | (blend ? 2u : 0u) | (z ? 1u : 0u);
    switch (key) {
    case 0:
        return ShadeSpan<kStages, false, false, false>;
    case 1:
        return ShadeSpan<kStages, false, false, true>;
    case 2:
        return ShadeSpan<kStages, false, true, false>;
    case 3:
        return ShadeSpan<kStages, false, true, true>;
    case 4:
        return ShadeSpan<kStages, true, false, false>;
    case 5:
        return ShadeSpan<kStages, true, false, true>;
    case 6:
        return ShadeSpan<kStages, true, true, false>;
    default:
        return ShadeSpan<kStages, true, true, true>;
    }
}

SpanFn PickSpan(u32 stages, bool gouraud, bool blend, bool z) {
    switch (stages) {
    case 0:
        return PickSpan<0>(gouraud, blend, z);
    case 1:
        return PickSpan<1>(gouraud, blend, z);
    default:
        return PickSpan<2>(gouraud, blend, z);
    }
}

// One edge from P to Q: E(X, Y) = dx (Y - Py) - dy (X - Px), inside where E > 0, or
// E = 0 on an owned edge (dy < 0, or dy = 0 and dx > 0). Per row it gives a bound on the
// columns: from the left (dy < 0), from the right (dy > 0), or all or none (dy = 0).
struct Edge {
    i64 dy = 0;
    i64 n = 0;          // E at the row's column 0, less 1 on an edge not owned
    i64 d = 0;          // |dy| * 256: the change of E per column
    i64 q = 0, r = 0;   // n = q d + r, 0 <= r < d
    i64 qi = 0, ri = 0; // the same for the change of n per row
    i64 rowStep = 0;    // dx * 256

    void Start(i64 px, i64 py, i64 qx, i64 qy, i64 firstRow) {
        const i64 dx = qx - px;
        dy = qy - py;
        // Two triangles that share an edge run along it in opposite directions, so exactly one of
        // them owns it and a pixel centre on it is drawn once, with no gap and no double blending.
        const bool owned = dy < 0 || (dy == 0 && dx > 0);
        // The edge function at column 0, where -dy (0 - px) becomes dy * px. All terms are
        // integers, so taking 1 off turns the strict test E > 0 into n >= 0, and one comparison
        // serves both kinds of edge.
        n = dx * (firstRow * kSubPixel - py) + dy * px - (owned ? 0 : 1);
        rowStep = dx * kSubPixel;
        d = (dy < 0 ? -dy : dy) * kSubPixel;
        if (d != 0) {
            // For a left edge n + d x >= 0 means x >= -q, and for a right edge n - d x >= 0 means
            // x <= q. With n = -100,000 and d = 65,536, q is -2 and r is 31,072: a left edge then
            // starts at column 2.
            q = FloorDiv(n, d);
            r = n - q * d;
            qi = FloorDiv(rowStep, d);
            ri = rowStep - qi * d;
        }
    }
    // Sloped edges only; without a branch, which no predictor would guess.
    void NextRow() {
        // Both remainders are below d, so their sum is below 2 d and a single carry restores the
        // range of r.
        r += ri;
        const i64 carry = r >= d ? 1 : 0;
        r -= carry * d;
        q += qi + carry;
    }
};

Plane MakePlane(double a0, double a1, double a2, double e1x, double e1y, double e2x, double e2y,
                double area) {
    // e1 = B - A, e2 = C - A, in pixels; area = e1 x e2.
    Plane pl;
    pl.at = a0;
    // Solves for the two slopes from the differences along e1 and e2; area must not be 0. With e1
    // = (10, 0), e2 = (0, 10) and values 0, 255, 0, dx is 2550 / 100 = 25.5 and dy is 0.
    pl.dx = ((a1 - a0) * e2y - (a2 - a0) * e1y) / area;
    pl.dy = ((a2 - a0) * e1x - (a1 - a0) * e2x) / area;
    return pl;
}

// Moves a coordinate by a whole number so that the vertices' values lie near 0: wrapping
// ignores whole numbers, and smaller values keep more precision.
double WholeOffset(double a, double b, double c) {
    const double lo = std::min({a, b, c});
    const double hi = std::max({a, b, c});
    // Takes the floor of the smallest value: 1000.25, 1000.75 and 1001.5 give 1000, leaving 0.25,
    // 0.75 and 1.5. One offset for all three corners keeps the slopes as they are.
    if (lo > -1e9 && hi < 1e9) {
        return std::floor(lo);
    }
    return 0.0;
}

} // namespace

void DrawTriangle(const Pipeline& p, const Vertex& a, const Vertex& b, const Vertex& c) {
    const i64 ax = Snap(a.x), ay = Snap(a.y);
    const i64 bx = Snap(b.x), by = Snap(b.y);
    const i64 cx = Snap(c.x), cy = Snap(c.y);
    // Twice the area, positive when the corners run clockwise with y down: (0, 0), (10, 0), (0,
    // 10) is drawn, its reverse is not. Refusing 0 also protects the divisions in MakePlane.
    const i64 area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (area <= 0) {
        return;
    }
    const i64 minY = std::min({ay, by, cy});
    const i64 maxY = std::max({ay, by, cy});
    // Rounds up to the first row whose centre is not above the triangle, as centres lie at whole
    // coordinates: a minY of 300 gives 2. The last row rounds down, so 1000 gives 3, and both are
    // clipped to the target.
    const i64 firstRow = std::max<i64>(0, -FloorDiv(-minY, kSubPixel));
    const i64 lastRow = std::min<i64>(p.height - 1, FloorDiv(maxY, kSubPixel));
    if (firstRow > lastRow || p.width <= 0) {
        return;
    }

    Triangle t{};
    t.p = &p;
    // The planes use the snapped corners, like the edges, so that shading and coverage describe
    // the same triangle.
    t.x0 = static_cast<double>(ax) / kSubPixel;
    t.y0 = static_cast<double>(ay) / kSubPixel;
    const double e1x = static_cast<double>(bx - ax) / kSubPixel;
    const double e1y = static_cast<double>(by - ay) / kSubPixel;
    const double e2x = static_cast<double>(cx - ax) / kSubPixel;
    const double e2y = static_cast<double>(cy - ay) / kSubPixel;
    const double areaPx = static_cast<double>(area) / (kSubPixel * kSubPixel);
    // Equal corner colours need no planes and allow the quicker flat spans.
    t.gouraud = a.diffuse != b.diffuse || a.diffuse != c.diffuse;
    t.flat = Unpack(a.diffuse);
    if (t.gouraud) {
        const Colour ca = Unpack(a.diffuse), cb = Unpack(b.diffuse), cc = Unpack(c.diffuse);
        const i32 va[4] = {ca.r, ca.g, ca.b, ca.a};
        const i32 vb[4] = {cb.r, cb.g, cb.b, cb.a};
        const i32 vc[4] = {cc.r, cc.g, cc.b, cc.a};
        for (u32 i = 0; i < 4; ++i) {
            t.colour[i] = MakePlane(va[i], vb[i], vc[i], e1x, e1y, e2x, e2y, areaPx);
        }
    }
    if (!t.gouraud && p.blend && p.activeStages == 0 && !p.zBits) {
        t.blendTables = &BlendTablesFor(p, a.diffuse);
    }
    const bool useZ = p.zBits != nullptr;
    if (useZ) {
        t.z = MakePlane(a.z, b.z, c.z, e1x, e1y, e2x, e2y, areaPx);
    }
    for (u32 s = 0; s < p.activeStages; ++s) {
        const Stage& st = p.stages[s];
        StageSampling& sm = t.sampling[s];
        sm.reads = StageReadsTexture(st);
        if (!sm.reads) {
            continue;
        }
        const u32 set = st.texCoordIndex;
        // If the format lacks the set, the planes stay 0 and the whole triangle samples one point
        // of the texture.
        if (set < p.coordSets) {
            for (u32 k = 0; k < 2; ++k) {
                const double va = a.uv[set][k], vb = b.uv[set][k], vc = c.uv[set][k];
                const double off = WholeOffset(va, vb, vc);
                (k == 0 ? sm.u : sm.v) =
                    MakePlane(va - off, vb - off, vc - off, e1x, e1y, e2x, e2y, areaPx);
            }
        }
        // The slopes are constant over the triangle, so one choice of levels serves all its
        // pixels. It has to follow the planes it reads.
        ChooseLevels(st, sm.u.dx, sm.v.dx, sm.u.dy, sm.v.dy, &sm);
    }
    const SpanFn span = PickSpan(p.activeStages, t.gouraud, p.blend, useZ);

    Edge edges[3];
    // Taken in the order A, B, C, so that the inside is on the positive side of all three; the
    // area test has assured the direction.
    edges[0].Start(ax, ay, bx, by, firstRow);
    edges[1].Start(bx, by, cx, cy, firstRow);
    edges[2].Start(cx, cy, ax, ay, firstRow);
    // Edges bounding from the left, from the right, and level ones that take a row or not.
    Edge* left[3];
    Edge* right[3];
    Edge* level[3];
    u32 lefts = 0, rights = 0, levels = 0;
    for (Edge& e : edges) {
        if (e.dy < 0) {
            left[lefts++] = &e;
        } else if (e.dy > 0) {
            right[rights++] = &e;
        } else {
            level[levels++] = &e;
        }
    }
    for (i64 py = firstRow; py <= lastRow; ++py) {
        // Starting from the full width of the target does the clipping at the sides; the edges can
        // only narrow the range.
        i64 lo = 0;
        i64 hi = p.width - 1;
        bool any = true;
        for (u32 i = 0; i < lefts; ++i) {
            // The bound is read before the edge moves on, and the edges advance on rows that draw
            // nothing too, so that they stay in step with py.
            lo = std::max(lo, -left[i]->q);
            left[i]->NextRow();
        }
        for (u32 i = 0; i < rights; ++i) {
            hi = std::min(hi, right[i]->q);
            right[i]->NextRow();
        }
        for (u32 i = 0; i < levels; ++i) {
            // A level edge takes or refuses whole rows. On the row it lies on, a top edge has n =
            // 0 and lets it in, while a bottom edge has n = -1 and shuts it out.
            any = any && level[i]->n >= 0;
            level[i]->n += level[i]->rowStep;
        }
        // A sliver can pass between two pixel centres and leave lo above hi; such a row is
        // skipped.
        if (any && lo <= hi) {
            span(t, static_cast<i32>(py), static_cast<i32>(lo), static_cast<i32>(hi));
        }
    }
}

void DrawLine(const Pipeline& p, const Vertex& a, const Vertex& b) {
    // Lines go by whole pixels, without the 1/256 grid of triangles.
    const i64 x1 = static_cast<i64>(std::nearbyint(a.x));
    const i64 y1 = static_cast<i64>(std::nearbyint(a.y));
    const i64 x2 = static_cast<i64>(std::nearbyint(b.x));
    const i64 y2 = static_cast<i64>(std::nearbyint(b.y));
    const i64 dx = x2 > x1 ? x2 - x1 : x1 - x2;
    const i64 dy = y2 > y1 ? y2 - y1 : y1 - y2;
    const bool yMajor = dx < dy;
    const i64 major = yMajor ? dy : dx;
    const i64 minor = yMajor ? dx : dy;
    const i64 sx = x2 > x1 ? 1 : (x2 < x1 ? -1 : 0);
    const i64 sy = y2 > y1 ? 1 : (y2 < y1 ? -1 : 0);

    const Colour ca = Unpack(a.diffuse);
    const Colour cb = Unpack(b.diffuse);
    StageSampling sampling[2];
    for (u32 s = 0; s < p.activeStages; ++s) {
        const Stage& st = p.stages[s];
        sampling[s].reads = StageReadsTexture(st);
        if (sampling[s].reads) {
            // A line passes no slopes, so its texture is read from the top level with the
            // magnifying filter.
            ChooseLevels(st, 0, 0, 0, 0, &sampling[s]);
        }
    }
    i64 x = x1;
    i64 y = y1;
    // An integer walk along the longer axis, where the sign tells whether to step sideways too.
    // From (0, 0) to (4, 1) it runs -2, 0, -6, -4, so y changes on the second step and the pixels
    // lie in rows 0, 0, 1, 1, 1.
    i64 decision = 2 * minor - major;
    // Both end points are drawn, and a line whose ends coincide gives one pixel.
    for (i64 i = 0; i <= major; ++i) {
        // Pixels outside are skipped but still walked over, so clipping does not shift the steps
        // of the visible part.
        if (x >= 0 && y >= 0 && x < p.width && y < p.height) {
            // Runs from 0 at the first end to 1 at the second; a single pixel would divide by zero
            // and takes 0, the values of the first end.
            const double t = major ? static_cast<double>(i) / static_cast<double>(major) : 0.0;
            u16* pixel = reinterpret_cast<u16*>(p.bits + y * p.pitch) + x;
            u16* zpixel = p.zBits ? reinterpret_cast<u16*>(p.zBits + y * p.zPitch) + x : nullptr;
            u16 depth = 0;
            bool pass = true;
            if (zpixel) {
                depth = Depth(a.z + (static_cast<double>(b.z) - a.z) * t);
                pass = depth <= *zpixel;
            }
            if (pass) {
                const auto along = [t](i32 from, i32 to) {
                    return Clamp8(static_cast<i32>(from + (to - from) * t + 0.5));
                };
                const Colour diffuse{along(ca.r, cb.r), along(ca.g, cb.g), along(ca.b, cb.b),
                                     along(ca.a, cb.a)};
                double uv[2][2] = {{0, 0}, {0, 0}};
                for (u32 s = 0; s < p.activeStages; ++s) {
                    const u32 set = p.stages[s].texCoordIndex;
                    if (set < p.coordSets) {
                        for (u32 k = 0; k < 2; ++k) {
                            uv[s][k] = a.uv[set][k] +
                                       (static_cast<double>(b.uv[set][k]) - a.uv[set][k]) * t;
                        }
                    }
                }
                Colour c;
                // The number of stages is a template parameter of Shade, so the run-time value is
                // mapped to one of its three variants here.
                switch (p.activeStages) {
                case 0:
                    c = Shade<0>(p, sampling, diffuse, uv);
                    break;
                case 1:
                    c = Shade<1>(p, sampling, diffuse, uv);
                    break;
                default:
                    c = Shade<2>(p, sampling, diffuse, uv);
                    break;
                }
                *pixel = p.blend ? Blend(p, c, *pixel) : WritePixel(c, p.layout555);
                if (zpixel) {
                    *zpixel = depth;
                }
            }
        }
        if (decision < 0) {
            decision += 2 * minor;
            if (yMajor) {
                y += sy;
            } else {
                x += sx;
            }
        } else {
            decision += 2 * (minor - major);
            x += sx;
            y += sy;
        }
    }
}

} // namespace plat::raster
