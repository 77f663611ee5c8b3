/*
 * Checks the pixel operations of surfaces made by a SurfaceDevice: blits, fills, palettes,
 * attachments, loss and creation itself. Most tests follow one path: fill in a descriptor, create
 * the surface, write known pixels under a lock, run the operation, then read the pixels back under
 * another lock and compare them with values computed by a formula. The pixel helpers lock and
 * unlock for themselves, so a surface must be unlocked when one of them is called. Tables of cases
 * drive the larger tests, and each case gets fresh surfaces so that no pixels carry over.
 */
#include "platform/PlatSurface.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

using namespace plat;

// The source formula yields 0x0001 to 0x0708 on an 8x8 surface, so neither this value nor the
// background can be mistaken for an ordinary source pixel.
constexpr u16 kKey = 0xF81F;
// A destination pixel that still holds this value was not written, which is how skipped key pixels
// and refused blits are recognised.
constexpr u16 kBackground = 0xAAAA;

// A surface with its own device, released at the end.
struct Made {
    // CreateSurface stores its result here directly. Declare a Made after its device: locals are
    // destroyed in reverse order, so the surface is then released while the device still exists.
    Surface* surface = nullptr;
    Made() = default;
    // A copy would hold the same pointer and release the surface a second time.
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    ~Made() {
        // Null when creation never succeeded, or when a test released the surface itself and
        // cleared the pointer.
        if (surface) {
            surface->Release();
        }
    }
};

// At 16 bits no pixel format is given, so the surface takes the device's current 16-bit layout;
// other depths are requested explicitly. CreateSurface writes the pitch back into the descriptor,
// so the tests use one descriptor per surface.
SurfaceDesc ColourDesc(u32 w, u32 h, u32 bits) {
    SurfaceDesc desc;
    desc.width = w;
    desc.height = h;
    desc.caps = kSurfaceOffscreen | kSurface3DDevice | kSurfaceSystemMemory;
    if (bits != 16) {
        desc.hasPixelFormat = true;
        desc.pixelFormat.flags = kPixelRgb;
        desc.pixelFormat.bitCount = bits;
    }
    return desc;
}

// The depth of a Z-buffer is requested through zBufferBits, not through a pixel format as for
// colour surfaces.
SurfaceDesc ZDesc(u32 w, u32 h) {
    SurfaceDesc desc;
    desc.width = w;
    desc.height = h;
    desc.caps = kSurfaceZBuffer | kSurfaceSystemMemory;
    desc.zBufferBits = 16;
    return desc;
}

// Reads one pixel under a lock of its own. T must have the size of the surface's pixel, since x is
// scaled by T while rows are stepped in bytes.
template <class T> T Get(Surface* s, i32 x, i32 y) {
    u8* bits = nullptr;
    i32 pitch = 0;
    // EXPECT rather than ASSERT, because the fatal form returns without a value and so compiles
    // only in void functions.
    EXPECT_EQ(s->Lock(&bits, &pitch), kSurfaceOk);
    T v = reinterpret_cast<T*>(bits + static_cast<i64>(y) * pitch)[x];
    s->Unlock();
    return v;
}

// Writes f(x, y) to every pixel, taking the size from the surface itself. T has to match the
// depth. A failed lock ends only this helper; the calling test carries on.
template <class T> void Paint(Surface* s, const std::function<T(i32, i32)>& f) {
    u8* bits = nullptr;
    i32 pitch = 0;
    ASSERT_EQ(s->Lock(&bits, &pitch), kSurfaceOk);
    SurfaceDesc desc;
    s->GetSurfaceDesc(&desc);
    for (u32 y = 0; y < desc.height; ++y) {
        for (u32 x = 0; x < desc.width; ++x) {
            // The pitch counts bytes and can exceed the row's width, so the row is found on the
            // byte pointer before the cast to T. The 64-bit product keeps a large y times pitch
            // from overflowing.
            reinterpret_cast<T*>(bits + static_cast<i64>(y) * pitch)[x] =
                f(static_cast<i32>(x), static_cast<i32>(y));
        }
    }
    s->Unlock();
}

// Copies the pixels row by row without the padding at the end of each pitch, so pixel (x, y) sits
// at index y * width + x and two surfaces of equal size compare directly.
template <class T> std::vector<T> Snapshot(Surface* s) {
    SurfaceDesc desc;
    s->GetSurfaceDesc(&desc);
    std::vector<T> out;
    u8* bits = nullptr;
    i32 pitch = 0;
    EXPECT_EQ(s->Lock(&bits, &pitch), kSurfaceOk);
    for (u32 y = 0; y < desc.height; ++y) {
        for (u32 x = 0; x < desc.width; ++x) {
            out.push_back(reinterpret_cast<T*>(bits + static_cast<i64>(y) * pitch)[x]);
        }
    }
    s->Unlock();
    return out;
}

u16 Source(i32 x, i32 y) {
    // Gives each pixel of the small test surfaces its own value, so a wrong coordinate shows up:
    // (2, 3) is 0x303. The added 1 keeps (0, 0) from being zero, which is what a new surface
    // holds.
    return static_cast<u16>(0x100 * y + x + 1);
}

// Every third pixel of the source is key-coloured.
u16 KeyedSource(i32 x, i32 y) {
    // The key falls on diagonals: (0, 0), (3, 0) and (1, 2) carry it while (1, 0) keeps its plain
    // value 0x002.
    return (x + y) % 3 == 0 ? kKey : Source(x, y);
}

// One blit between two 8x8 surfaces. An absent rectangle is passed as a null pointer and means the
// whole surface; keyedSource picks which formula paints the source.
struct BltCase {
    const char* name;
    bool keyedSource;
    u32 flags;
    BltFx fx;
    std::optional<SurfaceRect> src;
    std::optional<SurfaceRect> dst;
    i32 result;
    // The destination pixel expected at (x, y); nullopt: unchanged.
    std::function<std::optional<u16>(i32, i32)> expect;
};

// Low and high are equal because a key is a single colour here; a real range is refused, as the
// last case of the blit table shows.
BltFx Key(u32 key) {
    BltFx fx;
    fx.keyLow = key;
    fx.keyHigh = key;
    return fx;
}

BltFx Mirror(u32 effects) {
    BltFx fx;
    fx.effects = effects;
    return fx;
}

// Right and bottom are exclusive: {2, 2, 6, 6} holds columns and rows 2 to 5, sixteen pixels.
bool In(i32 x, i32 y, SurfaceRect r) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The expectation for refused blits: every destination pixel must still be background.
std::optional<u16> Unchanged(i32, i32) {
    return std::nullopt;
}

// Each case states a result code and a rule for every destination pixel, so writes outside the
// requested rectangle are caught as well as wrong pixels inside it.
TEST(PlatSurface, BlitsCopyKeyMirrorAndStretchOrRefuseWithoutTouching) {
    const std::vector<BltCase> cases = {
        {"plain",
         false,
         0,
         {},
         SurfaceRect{0, 0, 4, 4},
         SurfaceRect{2, 2, 6, 6},
         kSurfaceOk,
         [](i32 x, i32 y) -> std::optional<u16> {
             if (In(x, y, {2, 2, 6, 6})) {
                 // The offset between the rectangles is undone: destination (5, 5) shows source
                 // (3, 3), which is 0x304.
                 return Source(x - 2, y - 2);
             }
             return std::nullopt;
         }},
        {"whole surfaces",
         false,
         0,
         {},
         std::nullopt,
         std::nullopt,
         kSurfaceOk,
         [](i32 x, i32 y) -> std::optional<u16> { return Source(x, y); }},
        {"override key", true, kBltKeySourceOverride, Key(kKey), std::nullopt, std::nullopt,
         kSurfaceOk,
         [](i32 x, i32 y) -> std::optional<u16> {
             // A key-coloured source pixel is skipped, so the background shows through.
             if (KeyedSource(x, y) == kKey) {
                 return std::nullopt;
             }
             return KeyedSource(x, y);
         }},
        {"the source's own key",
         true,
         kBltKeySource,
         {},
         std::nullopt,
         std::nullopt,
         kSurfaceOk,
         [](i32 x, i32 y) -> std::optional<u16> {
             // Same picture as with the override, but the key comes from SetColorKey on the
             // source, and the fx carries none.
             if (KeyedSource(x, y) == kKey) {
                 return std::nullopt;
             }
             return KeyedSource(x, y);
         }},
        {"mirror left-right", false, kBltEffects, Mirror(kBltMirrorLeftRight),
         SurfaceRect{1, 1, 5, 3}, SurfaceRect{0, 0, 4, 2}, kSurfaceOk,
         [](i32 x, i32 y) -> std::optional<u16> {
             if (In(x, y, {0, 0, 4, 2})) {
                 // The source rectangle spans columns 1 to 4, and mirroring reverses them within
                 // it: x = 0 reads column 4 and x = 3 reads column 1. Rows keep their order.
                 return Source(1 + 3 - x, 1 + y);
             }
             return std::nullopt;
         }},
        {"mirror up-down", false, kBltEffects, Mirror(kBltMirrorUpDown), SurfaceRect{1, 1, 5, 3},
         SurfaceRect{0, 0, 4, 2}, kSurfaceOk,
         [](i32 x, i32 y) -> std::optional<u16> {
             if (In(x, y, {0, 0, 4, 2})) {
                 // Only the two rows swap: y = 0 reads row 2 and y = 1 reads row 1.
                 return Source(1 + x, 1 + 1 - y);
             }
             return std::nullopt;
         }},
        {"both mirrors", false, kBltEffects, Mirror(kBltMirrorLeftRight | kBltMirrorUpDown),
         SurfaceRect{1, 1, 5, 3}, SurfaceRect{0, 0, 4, 2}, kSurfaceOk,
         [](i32 x, i32 y) -> std::optional<u16> {
             if (In(x, y, {0, 0, 4, 2})) {
                 // The two reversals are independent, so (0, 0) reads the opposite corner (4, 2),
                 // which is 0x205.
                 return Source(1 + 3 - x, 1 + 1 - y);
             }
             return std::nullopt;
         }},
        {"stretch x2",
         false,
         0,
         {},
         SurfaceRect{2, 2, 5, 4},
         SurfaceRect{0, 0, 6, 4},
         kSurfaceOk,
         [](i32 x, i32 y) -> std::optional<u16> {
             if (In(x, y, {0, 0, 6, 4})) {
                 // Three columns become six, each repeated: x = 0 and 1 read column 2, x = 4 and 5
                 // read column 4. Integer division picks a pixel; nothing is blended.
                 return Source(2 + x / 2, 2 + y / 2);
             }
             return std::nullopt;
         }},
        {"shrink by half",
         false,
         0,
         {},
         SurfaceRect{0, 0, 8, 8},
         SurfaceRect{1, 1, 5, 5},
         kSurfaceOk,
         [](i32 x, i32 y) -> std::optional<u16> {
             if (In(x, y, {1, 1, 5, 5})) {
                 // Every second pixel is dropped rather than averaged: x = 1 reads column 0, x = 2
                 // reads column 2 and x = 4 reads column 6.
                 return Source(2 * (x - 1), 2 * (y - 1));
             }
             return std::nullopt;
         }},
        {"destination beyond the surface",
         false,
         0,
         {},
         SurfaceRect{0, 0, 4, 4},
         SurfaceRect{6, 6, 10, 10},
         kSurfaceInvalidRect,
         Unchanged},
        {"source beyond the surface",
         false,
         0,
         {},
         SurfaceRect{6, 6, 10, 10},
         SurfaceRect{0, 0, 4, 4},
         kSurfaceInvalidRect,
         Unchanged},
        {"source left of the surface",
         false,
         0,
         {},
         SurfaceRect{-1, 0, 3, 4},
         SurfaceRect{0, 0, 4, 4},
         kSurfaceInvalidRect,
         Unchanged},
        {"inverted rect",
         false,
         0,
         {},
         SurfaceRect{4, 4, 2, 2},
         SurfaceRect{0, 0, 2, 2},
         kSurfaceInvalidRect,
         Unchanged},
        {"empty rect",
         false,
         0,
         {},
         SurfaceRect{0, 0, 4, 4},
         SurfaceRect{2, 2, 2, 6},
         kSurfaceInvalidRect,
         Unchanged},
        {"Z-buffered",
         false,
         kBltZBuffer,
         {},
         std::nullopt,
         std::nullopt,
         kSurfaceUnsupported,
         Unchanged},
        {"key range", true, kBltKeySourceOverride,
         [] {
             // A key from kKey to kKey + 1 spans two colours and must be refused without drawing.
             // The lambda is called on the spot, since the table entry needs a finished BltFx.
             BltFx fx = Key(kKey);
             fx.keyHigh = kKey + 1;
             return fx;
         }(),
         std::nullopt, std::nullopt, kSurfaceUnsupported, Unchanged},
    };
    for (const BltCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device and surface pair per case keeps the result of one blit out of the next.
        SurfaceDevice device;
        Made src;
        Made dst;
        SurfaceDesc sd = ColourDesc(8, 8, 16);
        SurfaceDesc dd = ColourDesc(8, 8, 16);
        ASSERT_EQ(device.CreateSurface(&sd, &src.surface), kSurfaceOk);
        ASSERT_EQ(device.CreateSurface(&dd, &dst.surface), kSurfaceOk);
        Paint<u16>(src.surface, c.keyedSource ? KeyedSource : Source);
        Paint<u16>(dst.surface, [](i32, i32) { return kBackground; });
        // Set for every case, although only the one with kBltKeySource depends on it.
        ASSERT_EQ(src.surface->SetColorKey(kKey, kKey), kSurfaceOk);
        const std::vector<u16> before = Snapshot<u16>(src.surface);
        // An absent rectangle turns into a null pointer here. The fx is passed even when flags is
        // 0 and nothing in it is asked for.
        EXPECT_EQ(dst.surface->Blt(c.dst ? &*c.dst : nullptr, src.surface,
                                   c.src ? &*c.src : nullptr, c.flags, &c.fx),
                  c.result);
        const std::vector<u16> after = Snapshot<u16>(dst.surface);
        for (i32 y = 0; y < 8; ++y) {
            for (i32 x = 0; x < 8; ++x) {
                // No expected value means the pixel was to be left alone, so it falls back to the
                // background.
                EXPECT_EQ(after[y * 8 + x], c.expect(x, y).value_or(kBackground))
                    << "at " << x << "," << y;
            }
        }
        // Whether it succeeded or was refused, the blit must leave its source as it was.
        EXPECT_EQ(Snapshot<u16>(src.surface), before);
    }
}

// The key is given as 32 bits but compared at the depth of the surface, so bits above the pixel's
// size do not count.
TEST(PlatSurface, KeysCompareTheLowBitsOfTheDepth) {
    SurfaceDevice device;
    Made src;
    Made dst;
    SurfaceDesc sd = ColourDesc(4, 1, 8);
    SurfaceDesc dd = ColourDesc(4, 1, 8);
    ASSERT_EQ(device.CreateSurface(&sd, &src.surface), kSurfaceOk);
    ASSERT_EQ(device.CreateSurface(&dd, &dst.surface), kSurfaceOk);
    // Only pixel 1 is 0x1F; the row reads 0x40, 0x1F, 0x42, 0x43.
    Paint<u8>(src.surface, [](i32 x, i32) { return static_cast<u8>(x == 1 ? 0x1F : 0x40 + x); });
    Paint<u8>(dst.surface, [](i32, i32) { return static_cast<u8>(0xEE); });
    BltFx fx = Key(0x551F); // an 8-bit surface keys on 0x1F
    ASSERT_EQ(dst.surface->Blt(nullptr, src.surface, nullptr, kBltKeySourceOverride, &fx),
              kSurfaceOk);
    // Pixel 1 matched the low byte of 0x551F and keeps 0xEE. Comparing all of 0x551F would have
    // matched nothing and copied 0x1F.
    EXPECT_EQ(Snapshot<u8>(dst.surface), (std::vector<u8>{0x40, 0xEE, 0x42, 0x43}));
}

// When source and destination overlap on one surface, pixels may be overwritten before they are
// read. The result must equal a blit from a separate copy, whatever the direction of the move.
TEST(PlatSurface, SelfBlitsReadThePixelsAsTheyWereBefore) {
    struct Move {
        const char* name;
        SurfaceRect src, dst;
        u32 flags;
        BltFx fx;
    };
    // The four plain moves overlap in each direction, so no single copying order suits them all.
    // Keying, mirroring and stretching are added because they read pixels in other patterns than a
    // straight copy.
    const std::vector<Move> moves = {
        {"up", {0, 2, 8, 8}, {0, 0, 8, 6}, 0, {}},
        {"down", {0, 0, 8, 6}, {0, 2, 8, 8}, 0, {}},
        {"left", {3, 0, 8, 8}, {0, 0, 5, 8}, 0, {}},
        {"right", {0, 0, 5, 8}, {3, 0, 8, 8}, 0, {}},
        {"keyed, down and right", {0, 0, 6, 6}, {1, 2, 7, 8}, kBltKeySourceOverride, Key(kKey)},
        {"mirrored in place", {0, 0, 8, 8}, {0, 0, 8, 8}, kBltEffects, Mirror(kBltMirrorLeftRight)},
        {"stretched over itself", {0, 0, 4, 4}, {0, 0, 8, 8}, 0, {}},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        SurfaceDevice device;
        Made s;
        SurfaceDesc desc = ColourDesc(8, 8, 16);
        ASSERT_EQ(device.CreateSurface(&desc, &s.surface), kSurfaceOk);
        Paint<u16>(s.surface, KeyedSource);
        const std::vector<u16> before = Snapshot<u16>(s.surface);
        // The expectation: the same blit from an untouched copy.
        Made copy;
        Made expected;
        SurfaceDesc d2 = ColourDesc(8, 8, 16);
        SurfaceDesc d3 = ColourDesc(8, 8, 16);
        ASSERT_EQ(device.CreateSurface(&d2, &copy.surface), kSurfaceOk);
        ASSERT_EQ(device.CreateSurface(&d3, &expected.surface), kSurfaceOk);
        // All three surfaces start with the same pixels, so the two blits below differ only in
        // whether source and destination share memory.
        Paint<u16>(copy.surface, KeyedSource);
        Paint<u16>(expected.surface, KeyedSource);
        // This blit has no overlap and defines the right answer; the next one is the blit under
        // test.
        ASSERT_EQ(expected.surface->Blt(&m.dst, copy.surface, &m.src, m.flags, &m.fx), kSurfaceOk);
        ASSERT_EQ(s.surface->Blt(&m.dst, s.surface, &m.src, m.flags, &m.fx), kSurfaceOk);
        EXPECT_EQ(Snapshot<u16>(s.surface), Snapshot<u16>(expected.surface));
        // Makes sure the move changes the picture at all; otherwise a blit that did nothing could
        // pass the comparison above.
        EXPECT_NE(Snapshot<u16>(s.surface), before);
    }
    // The plain move up, written out.
    SurfaceDevice device;
    Made s;
    SurfaceDesc desc = ColourDesc(2, 4, 16);
    ASSERT_EQ(device.CreateSurface(&desc, &s.surface), kSurfaceOk);
    Paint<u16>(s.surface, Source);
    // Rows 1 to 3 move to rows 0 to 2, so two of the three rows are both read and written.
    SurfaceRect from{0, 1, 2, 4};
    SurfaceRect to{0, 0, 2, 3};
    ASSERT_EQ(s.surface->Blt(&to, s.surface, &from, 0, nullptr), kSurfaceOk);
    // Row 3 lies outside the destination and keeps 0x301, 0x302, which therefore appear twice.
    // Copying the bottom row first would have spread those values over the rows above.
    EXPECT_EQ(Snapshot<u16>(s.surface),
              (std::vector<u16>{0x101, 0x102, 0x201, 0x202, 0x301, 0x302, 0x301, 0x302}));
}

// A part of a blit draws what the whole blit draws there; the whole destination may reach
// past the surface, and only the source pixels read must lie inside the source.
TEST(PlatSurface, APartOfABlitDrawsWhatTheWholeBlitDrawsThere) {
    // dst is the whole destination and fixes the scale; visible is the part to draw, in
    // coordinates of the target surface. self makes the source surface its own target.
    struct sPart {
        const char* name;
        SurfaceRect src, dst, visible;
        u32 flags;
        BltFx fx;
        bool self;
        i32 result;
    };
    // The first case maps 5 source columns onto 15, starting at -4. In the third, drawing columns
    // 0 to 3 reads source columns 4 to 7, which exist; a later case draws column 4 as well, which
    // would read column 8, and is refused.
    const std::vector<sPart> parts = {
        {"a 3x stretch cut on the left",
         {0, 0, 5, 8},
         {-4, 0, 11, 8},
         {0, 0, 8, 8},
         0,
         {},
         false,
         kSurfaceOk},
        {"mirrored, cut at both ends",
         {1, 1, 7, 7},
         {-3, -2, 9, 10},
         {0, 0, 8, 8},
         kBltEffects,
         Mirror(kBltMirrorLeftRight | kBltMirrorUpDown),
         false,
         kSurfaceOk},
        {"a source reaching past its surface where nothing is read",
         {4, 0, 12, 8},
         {0, 0, 8, 8},
         {0, 0, 4, 8},
         0,
         {},
         false,
         kSurfaceOk},
        {"shrunk and keyed",
         {0, 0, 8, 8},
         {-2, 2, 4, 6},
         {0, 2, 4, 6},
         kBltKeySourceOverride,
         Key(kKey),
         false,
         kSurfaceOk},
        {"over itself", {0, 0, 4, 4}, {-2, -2, 10, 10}, {0, 0, 8, 8}, 0, {}, true, kSurfaceOk},
        {"the part outside the surface",
         {0, 0, 8, 8},
         {0, 0, 16, 8},
         {4, 0, 12, 8},
         0,
         {},
         false,
         kSurfaceInvalidRect},
        {"the part outside the whole",
         {0, 0, 4, 4},
         {0, 0, 4, 4},
         {0, 0, 5, 4},
         0,
         {},
         false,
         kSurfaceInvalidRect},
        {"source pixels read outside the source",
         {4, 0, 12, 8},
         {0, 0, 8, 8},
         {0, 0, 8, 8},
         0,
         {},
         false,
         kSurfaceInvalidRect},
        {"an empty source",
         {2, 2, 2, 4},
         {0, 0, 8, 8},
         {0, 0, 8, 8},
         0,
         {},
         false,
         kSurfaceInvalidRect},
    };
    for (const sPart& p : parts) {
        SCOPED_TRACE(p.name);
        SurfaceDevice device;
        Made src;
        Made dst;
        SurfaceDesc a = ColourDesc(8, 8, 16);
        SurfaceDesc b = ColourDesc(8, 8, 16);
        ASSERT_EQ(device.CreateSurface(&a, &src.surface), kSurfaceOk);
        ASSERT_EQ(device.CreateSurface(&b, &dst.surface), kSurfaceOk);
        Paint<u16>(src.surface, KeyedSource);
        Paint<u16>(dst.surface, [](i32, i32) { return kBackground; });
        // In the self case the dst surface is still created but stays unused.
        Surface* target = p.self ? src.surface : dst.surface;
        // Taken from the target, so it holds the background normally and the keyed pattern in the
        // self case. Pixels that are not drawn are compared with it.
        const std::vector<u16> before = Snapshot<u16>(target);
        EXPECT_EQ(target->BltPart(p.dst, src.surface, p.src, p.visible, p.flags, &p.fx), p.result);
        const std::vector<u16> after = Snapshot<u16>(target);
        for (i32 y = 0; y < 8; ++y) {
            for (i32 x = 0; x < 8; ++x) {
                u16 expected = before[static_cast<size_t>(y * 8 + x)];
                // A refused part must draw nothing, not even the pixels that would have been
                // valid.
                if (p.result == kSurfaceOk && In(x, y, p.visible)) {
                    const i64 sw = p.src.right - p.src.left;
                    const i64 sh = p.src.bottom - p.src.top;
                    // The scale comes from the whole destination, not from the visible part. In
                    // the 3x case x = 0 gives 4 * 5 / 15 = 1 and x = 7 gives 11 * 5 / 15 = 3.
                    // Visible pixels lie inside dst in the accepted cases, so the division never
                    // sees a negative number.
                    i64 i = (x - p.dst.left) * sw / (p.dst.right - p.dst.left);
                    i64 j = (y - p.dst.top) * sh / (p.dst.bottom - p.dst.top);
                    if (p.fx.effects & kBltMirrorLeftRight) {
                        // Mirroring turns the whole source width around, including columns that
                        // are cut off. In the mirrored case x = 0 gives i = 3 * 6 / 12 = 1, then 6
                        // - 1 - 1 = 4, hence source column 5.
                        i = sw - 1 - i;
                    }
                    if (p.fx.effects & kBltMirrorUpDown) {
                        j = sh - 1 - j;
                    }
                    // Uses the painting formula instead of the surface, so in the self case it
                    // still gives the pixel from before the blit.
                    const u16 read = KeyedSource(static_cast<i32>(p.src.left + i),
                                                 static_cast<i32>(p.src.top + j));
                    // Without the key flag a key-coloured pixel is copied like any other; with it,
                    // the earlier pixel stays.
                    if (!(p.flags & kBltKeySourceOverride) || read != kKey) {
                        expected = read;
                    }
                }
                EXPECT_EQ(after[static_cast<size_t>(y * 8 + x)], expected) << x << ", " << y;
            }
        }
    }
}

// Covers two kinds of refusal: a surface taking part is locked, or the two surfaces have different
// depths. In both the destination must stay as it was.
TEST(PlatSurface, LockedSurfacesAnswerBusyAndDepthsMustMatch) {
    SurfaceDevice device;
    Made a;
    Made b;
    Made bytes;
    SurfaceDesc da = ColourDesc(4, 4, 16);
    SurfaceDesc db = ColourDesc(4, 4, 16);
    SurfaceDesc d8 = ColourDesc(4, 4, 8);
    ASSERT_EQ(device.CreateSurface(&da, &a.surface), kSurfaceOk);
    ASSERT_EQ(device.CreateSurface(&db, &b.surface), kSurfaceOk);
    ASSERT_EQ(device.CreateSurface(&d8, &bytes.surface), kSurfaceOk);
    Paint<u16>(b.surface, Source);
    u8* bits = nullptr;
    // Locks first the destination and then the source, since either one alone is enough to make
    // the blit busy.
    for (Surface* locked : {a.surface, b.surface}) {
        // The pitch is optional, so null is accepted for it.
        ASSERT_EQ(locked->Lock(&bits, nullptr), kSurfaceOk);
        EXPECT_EQ(a.surface->Blt(nullptr, b.surface, nullptr, 0, nullptr), kSurfaceBusy);
        EXPECT_EQ(locked->Fill(nullptr, kFillColor, 1), kSurfaceBusy);
        locked->Unlock();
    }
    // New surfaces read as zero, and Source(1, 1) would be 0x102, so this shows that no refused
    // blit got through.
    EXPECT_EQ(Get<u16>(a.surface, 1, 1), 0);
    // Tried in both directions, as no conversion between 8 and 16 bits takes place either way.
    EXPECT_EQ(a.surface->Blt(nullptr, bytes.surface, nullptr, 0, nullptr), kSurfaceInvalidParams);
    EXPECT_EQ(bytes.surface->Blt(nullptr, a.surface, nullptr, 0, nullptr), kSurfaceInvalidParams);
    EXPECT_EQ(Get<u16>(a.surface, 1, 1), 0);
    EXPECT_EQ(a.surface->Unlock(), kSurfaceInvalidParams); // not locked
}

TEST(PlatSurface, FillsWriteTheLowBitsOfTheValue) {
    // value is the 32-bit argument of Fill, and expected is what one pixel of the given depth
    // should then hold.
    struct FillCase {
        u32 bits;
        bool zBuffer;
        u32 kind;
        u32 value;
        u32 expected;
    };
    const std::vector<FillCase> cases = {
        {8, false, kFillColor, 0x12345678, 0x78},
        {16, false, kFillColor, 0x12345678, 0x5678},
        {16, false, kFillColor, 0x00004242, 0x4242}, // equal bytes
        {32, false, kFillColor, 0x12345678, 0x12345678},
        {16, true, kFillDepth, 0xABCDEF01, 0xEF01},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.bits);
        SurfaceDevice device;
        Made s;
        // The bits field only names the pixel size for the Z-buffer case, whose descriptor is
        // fixed at 16.
        SurfaceDesc desc = c.zBuffer ? ZDesc(5, 3) : ColourDesc(5, 3, c.bits);
        ASSERT_EQ(device.CreateSurface(&desc, &s.surface), kSurfaceOk);
        // Columns 1 to 3 and rows 1 and 2 of a 5x3 surface, so there is an untouched border on the
        // left, right and top.
        const SurfaceRect rect{1, 1, 4, 3};
        ASSERT_EQ(s.surface->Fill(&rect, c.kind, c.value), kSurfaceOk);
        u8* bits = nullptr;
        i32 pitch = 0;
        ASSERT_EQ(s.surface->Lock(&bits, &pitch), kSurfaceOk);
        for (i32 y = 0; y < 3; ++y) {
            for (i32 x = 0; x < 5; ++x) {
                // Works in bytes, because the pixel size varies between cases: at 32 bits, x = 2
                // lies 8 bytes into the row.
                const u8* at = bits + y * pitch + x * (c.bits / 8);
                u32 v = c.bits == 8    ? *at
                        : c.bits == 16 ? *reinterpret_cast<const u16*>(at)
                                       : *reinterpret_cast<const u32*>(at);
                // Outside the rectangle the zero of a new surface must remain, which catches fills
                // that run past a row's end.
                EXPECT_EQ(v, In(x, y, rect) ? c.expected : 0u) << x << "," << y;
            }
        }
        // Has to come before the fills below, which would answer busy on a locked surface.
        s.surface->Unlock();
        // The other kind of fill, and rects outside, are refused.
        EXPECT_EQ(s.surface->Fill(nullptr, c.kind == kFillColor ? kFillDepth : kFillColor, 7),
                  kSurfaceInvalidParams);
        // The right edge of 6 exceeds the width of 5; the fill is refused rather than clipped.
        const SurfaceRect outside{3, 0, 6, 3};
        EXPECT_EQ(s.surface->Fill(&outside, c.kind, 7), kSurfaceInvalidRect);
    }
}

TEST(PlatSurface, FormatsPitchesAndSizes) {
    SurfaceDevice device;
    // The layout can be chosen only before the device has made a surface.
    EXPECT_TRUE(device.SetLayout16(kLayout555));
    SurfaceCaps caps;
    // The low sixteen bits start out set, so GetCaps has to write the field, not just add to it,
    // for one of them to read as clear.
    caps.flags = 0xFFFF;
    device.GetCaps(&caps);
    EXPECT_EQ(caps.flags & kSurfaceCapsZBlits, 0u);

    Made c16;
    Made z16;
    Made c32;
    Made c8;
    Made c4;
    SurfaceDesc d16 = ColourDesc(13, 2, 16);
    SurfaceDesc dz = ZDesc(13, 2);
    SurfaceDesc d32 = ColourDesc(13, 2, 32);
    SurfaceDesc d8 = ColourDesc(13, 2, 8);
    SurfaceDesc d4 = ColourDesc(13, 2, 4);
    // This first surface settles the 16-bit layout for the device, so the change tried next is
    // refused.
    ASSERT_EQ(device.CreateSurface(&d16, &c16.surface), kSurfaceOk);
    EXPECT_FALSE(device.SetLayout16(kLayout565)); // too late
    ASSERT_EQ(device.CreateSurface(&dz, &z16.surface), kSurfaceOk);
    ASSERT_EQ(device.CreateSurface(&d32, &c32.surface), kSurfaceOk);
    ASSERT_EQ(device.CreateSurface(&d8, &c8.surface), kSurfaceOk);
    ASSERT_EQ(device.CreateSurface(&d4, &c4.surface), kSurfaceOk);

    SurfacePixelFormat pf;
    // The descriptor asked for no format, so these masks, five bits per channel, come from the
    // layout set on the device.
    c16.surface->GetPixelFormat(&pf);
    EXPECT_EQ(pf.bitCount, 16u);
    EXPECT_EQ(pf.redMask, 0x7C00u);
    EXPECT_EQ(pf.greenMask, 0x03E0u);
    EXPECT_EQ(pf.blueMask, 0x001Fu);
    c32.surface->GetPixelFormat(&pf);
    EXPECT_EQ(pf.alphaMask, 0xFF000000u);
    EXPECT_EQ(pf.redMask, 0x00FF0000u);
    c8.surface->GetPixelFormat(&pf);
    EXPECT_TRUE(pf.flags & kPixelPaletteIndexed);
    EXPECT_EQ(pf.bitCount, 8u);

    // Pitches: even, aligned, the same for a Z-buffer and a colour surface of 16 bits, and
    // at least the width in bytes for 4 bits.
    EXPECT_EQ(d16.pitch, dz.pitch);
    for (const SurfaceDesc* d : {&d16, &d32, &d8, &d4}) {
        EXPECT_EQ(d->pitch % 16, 0);
    }
    // 13 pixels need 26 bytes at 16 bits and 52 at 32; rounded up to a multiple of 16, the pitch
    // is at least 32 and 64.
    EXPECT_GE(d16.pitch, 26);
    EXPECT_GE(d32.pitch, 52);
    // Packed 4-bit pixels would need only 7 bytes, yet the pitch must leave room for one byte per
    // pixel.
    EXPECT_GE(d4.pitch, 13);
    SurfaceDesc again = ColourDesc(13, 40, 16);
    Made other;
    ASSERT_EQ(device.CreateSurface(&again, &other.surface), kSurfaceOk);
    // The pitch follows from width and depth alone: 40 rows get the same one as 2.
    EXPECT_EQ(again.pitch, d16.pitch);
    u8* bits = nullptr;
    ASSERT_EQ(other.surface->Lock(&bits, nullptr), kSurfaceOk);
    // The first pixel's address is aligned more strictly than the pitch, so later rows may start
    // on a 16-byte boundary only.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bits) % 32, 0u);
    other.surface->Unlock();

    // Refusals: video memory, unknown depths, sizes beyond memory.
    Surface* none = nullptr;
    SurfaceDesc video = ColourDesc(4, 4, 16);
    video.caps |= kSurfaceVideoMemory;
    EXPECT_EQ(device.CreateSurface(&video, &none), kSurfaceNoVideoMemory);
    SurfaceDesc nonLocal = ColourDesc(4, 4, 16);
    nonLocal.caps |= kSurfaceNonLocalVideoMemory;
    EXPECT_EQ(device.CreateSurface(&nonLocal, &none), kSurfaceNoVideoMemory);
    SurfaceDesc d24 = ColourDesc(4, 4, 24);
    EXPECT_EQ(device.CreateSurface(&d24, &none), kSurfaceUnsupported);
    SurfaceDesc z32 = ZDesc(4, 4);
    z32.zBufferBits = 32;
    EXPECT_EQ(device.CreateSurface(&z32, &none), kSurfaceUnsupported);
    // Nearly 2^66 bytes, too many even for a 64-bit count, so the size check must not rely on a
    // product that has wrapped.
    SurfaceDesc huge = ColourDesc(0xFFFFFFFFu, 0xFFFFFFFFu, 32);
    EXPECT_EQ(device.CreateSurface(&huge, &none), kSurfaceOutOfMemory);
    // 65536 * 65536 * 2 is 2^33 bytes. In 32 bits that product would wrap to 0 and look like a
    // tiny request.
    SurfaceDesc tall = ColourDesc(65536, 65536, 16);
    EXPECT_EQ(device.CreateSurface(&tall, &none), kSurfaceOutOfMemory);
    // A zero dimension counts as a bad argument, not as a lack of memory.
    SurfaceDesc empty = ColourDesc(0, 4, 16);
    EXPECT_EQ(device.CreateSurface(&empty, &none), kSurfaceInvalidParams);
    // None of the refusals above may leave a surface behind in the output.
    EXPECT_EQ(none, nullptr);
}

// The calls build on one another: each expectation depends on what the ones before it attached or
// detached.
TEST(PlatSurface, OneZBufferAttachesAndDetaches) {
    SurfaceDevice device;
    Made colour;
    Made z;
    Made z2;
    Made small;
    SurfaceDesc dc = ColourDesc(8, 8, 16);
    SurfaceDesc dz = ZDesc(8, 8);
    SurfaceDesc dz2 = ZDesc(8, 8);
    SurfaceDesc ds = ZDesc(4, 8);
    ASSERT_EQ(device.CreateSurface(&dc, &colour.surface), kSurfaceOk);
    ASSERT_EQ(device.CreateSurface(&dz, &z.surface), kSurfaceOk);
    ASSERT_EQ(device.CreateSurface(&dz2, &z2.surface), kSurfaceOk);
    ASSERT_EQ(device.CreateSurface(&ds, &small.surface), kSurfaceOk);

    // Nothing is attached yet, so there is nothing to detach.
    EXPECT_EQ(colour.surface->DeleteAttachedSurface(z.surface), kSurfaceInvalidParams);
    // A 4x8 Z-buffer does not fit an 8x8 colour surface; the sizes have to agree.
    EXPECT_EQ(colour.surface->AddAttachedSurface(small.surface), kSurfaceInvalidParams);
    // A Z-buffer cannot itself carry a Z-buffer, even one of equal size.
    EXPECT_EQ(z.surface->AddAttachedSurface(z2.surface), kSurfaceInvalidParams);
    EXPECT_EQ(colour.surface->AddAttachedSurface(z.surface), kSurfaceOk);
    EXPECT_EQ(colour.surface->GetAttachedZBuffer(), z.surface);
    // A second one is refused while the first is attached; it does not replace it.
    EXPECT_EQ(colour.surface->AddAttachedSurface(z2.surface), kSurfaceInvalidParams);
    // Detaching needs the surface that is actually attached, so naming z2 fails and leaves z in
    // place for the next call.
    EXPECT_EQ(colour.surface->DeleteAttachedSurface(z2.surface), kSurfaceInvalidParams);
    EXPECT_EQ(colour.surface->DeleteAttachedSurface(z.surface), kSurfaceOk);
    EXPECT_EQ(colour.surface->GetAttachedZBuffer(), nullptr);

    // A released Z-buffer leaves its colour surface without one.
    EXPECT_EQ(colour.surface->AddAttachedSurface(z2.surface), kSurfaceOk);
    z2.surface->Release();
    // Without this, Made would release the surface again at the end of the test.
    z2.surface = nullptr;
    EXPECT_EQ(colour.surface->GetAttachedZBuffer(), nullptr);
    // Attaching works again after the release. The test ends with z attached, and z is destroyed
    // before colour, so the same release of an attached Z-buffer happens once more.
    EXPECT_EQ(colour.surface->AddAttachedSurface(z.surface), kSurfaceOk);
}

// Depths of 8 bits and below take a palette. Deeper surfaces refuse to set or clear one and report
// an empty one.
TEST(PlatSurface, IndexedSurfacesKeepThePaletteTheyAreGiven) {
    SurfaceDevice device;
    // Fewer entries than 4 or 8 bits can index, so the palette must come back with the length
    // given and no padding.
    const u16 entries[3] = {0xF81F, 0x07E0, 0x001F};
    for (u32 bits : {4u, 8u, 16u, 32u}) {
        SCOPED_TRACE(bits);
        Made made;
        SurfaceDesc desc = ColourDesc(4, 4, bits);
        ASSERT_EQ(device.CreateSurface(&desc, &made.surface), kSurfaceOk);
        const bool indexed = bits <= 8;
        EXPECT_EQ(made.surface->SetPalette(entries, 3),
                  indexed ? kSurfaceOk : kSurfaceInvalidParams);
        EXPECT_EQ(made.surface->GetPalette(),
                  indexed ? std::vector<u16>(entries, entries + 3) : std::vector<u16>());
        EXPECT_EQ(made.surface->ClearPalette(), indexed ? kSurfaceOk : kSurfaceInvalidParams);
        // Holds for all four depths: cleared on the indexed ones, never set on the others.
        EXPECT_TRUE(made.surface->GetPalette().empty());
    }
}

// A lost surface refuses locks, fills and blits until Restore, which brings back the memory but
// not the picture.
TEST(PlatSurface, LostSurfacesRefuseUntilRestoredClearedToZero) {
    SurfaceDevice device;
    Made a;
    Made b;
    SurfaceDesc da = ColourDesc(4, 4, 16);
    SurfaceDesc db = ColourDesc(4, 4, 16);
    ASSERT_EQ(device.CreateSurface(&da, &a.surface), kSurfaceOk);
    ASSERT_EQ(device.CreateSurface(&db, &b.surface), kSurfaceOk);
    Paint<u16>(a.surface, Source);
    // Puts the surface into the lost state directly, after pixels were written that Restore must
    // not bring back.
    a.surface->MarkLostForTesting();
    u8* bits = nullptr;
    EXPECT_EQ(a.surface->Lock(&bits, nullptr), kSurfaceLost);
    EXPECT_EQ(a.surface->Fill(nullptr, kFillColor, 1), kSurfaceLost);
    // One lost surface is enough to refuse a blit, whether it is the source, as here, or the
    // destination, as in the next call.
    EXPECT_EQ(b.surface->Blt(nullptr, a.surface, nullptr, 0, nullptr), kSurfaceLost);
    EXPECT_EQ(a.surface->Blt(nullptr, b.surface, nullptr, 0, nullptr), kSurfaceLost);
    EXPECT_TRUE(a.surface->IsLost());
    EXPECT_EQ(a.surface->Restore(), kSurfaceOk);
    EXPECT_FALSE(a.surface->IsLost());
    // All sixteen pixels are zero, although Source had filled them with other values before the
    // loss.
    EXPECT_EQ(Snapshot<u16>(a.surface), std::vector<u16>(16, 0));
}

} // namespace
