/*
 * Checks the copying operations of buffers pixel by pixel: clipped, stretched, tiled, framed and
 * depth-converting blits, then whole copies, pixel counts and inversion. Most tests paint a source
 * whose colours tell where a pixel came from, clear the target to a background, run an operation
 * and compare the whole target with a picture computed from the rects, so that pixels drawn beside
 * the block show as well as missing ones. Key and mirror flags are set on the source beforehand,
 * because the copy takes them from there and not from its target.
 */
#include "tests/support/TestDisplay.h"

#include "framework/graphics/QNPalette.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using voxtest::GraphicsTest;
using voxtest::Paint;
using voxtest::PixelAt;
using voxtest::Pixels;

using BlitTest = GraphicsTest;

// In a source up to 64 pixels wide Pattern never gives this word, so an undrawn pixel can be told
// from a copied one.
constexpr u32 kBackground = 0x0841;

// The row goes into the high byte and the column plus one into the low byte: (7, 1) gives 0x108. A
// wrong source pixel can thus be read off a failure.
u32 Pattern(u32 x, u32 y) {
    return (0x100 * y + x + 1) & 0xFFFF;
}

// Expected contents of a w x h buffer: f(x, y), or the background where f says none.
std::vector<u32> Picture(u32 w, u32 h, const std::function<std::optional<u32>(u32, u32)>& f) {
    // Filled row by row, the order in which Pixels lists a buffer, so that the two vectors can be
    // compared directly.
    std::vector<u32> out;
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            out.push_back(f(x, y).value_or(kBackground));
        }
    }
    return out;
}

// Right and bottom are outside, as in the blits. The coordinates are made signed first, since an
// edge of -1 compared as unsigned would become a huge number.
bool In(u32 x, u32 y, sQNRect r) {
    return static_cast<i32>(x) >= r.left && static_cast<i32>(x) < r.right &&
           static_cast<i32>(y) >= r.top && static_cast<i32>(y) < r.bottom;
}

TEST_F(BlitTest, BlitClipsTheDestinationAndMovesTheSourceAlong) {
    cQNBuffer* src = Make(40, 40, 4);
    Paint(src, Pattern);
    struct Case {
        const char* name;
        sQNRect srcRect;
        sQNRect dstRect;
        const sQNRect* clip;
        bool answer;
        std::function<std::optional<u32>(u32, u32)> expect;
    };
    // Static, so that the lambdas without captures below can name it and the cases can hold its
    // address.
    static const sQNRect kClip{4, 2, 12, 20};
    // Where the destination is cut, the source moves by the same amount: a block from (3, 4)
    // placed at (-10, -5) shows source pixel (13, 9) at the origin. The source itself is never
    // cut; a source rect that leaves its buffer refuses the whole blit, and so does a destination
    // with nothing visible.
    const Case cases[] = {
        {"left and top cut",
         {3, 4, 33, 29},
         {-10, -5, 20, 20},
         nullptr,
         true,
         [](u32 x, u32 y) -> std::optional<u32> { return Pattern(x + 13, y + 9); }},
        {"inside",
         {0, 0, 4, 3},
         {5, 6, 9, 9},
         nullptr,
         true,
         [](u32 x, u32 y) -> std::optional<u32> {
             if (In(x, y, {5, 6, 9, 9})) {
                 return Pattern(x - 5, y - 6);
             }
             return std::nullopt;
         }},
        {"right and bottom cut, and a clip",
         {0, 0, 20, 20},
         {0, 0, 20, 20},
         &kClip,
         true,
         [](u32 x, u32 y) -> std::optional<u32> {
             if (In(x, y, kClip)) {
                 return Pattern(x, y);
             }
             return std::nullopt;
         }},
        {"wholly to the right",
         {0, 0, 4, 4},
         {16, 0, 20, 4},
         nullptr,
         false,
         [](u32, u32) -> std::optional<u32> { return std::nullopt; }},
        {"wholly above",
         {0, 0, 4, 4},
         {0, -4, 4, 0},
         nullptr,
         false,
         [](u32, u32) -> std::optional<u32> { return std::nullopt; }},
        {"source partly outside its buffer",
         {30, 30, 50, 50},
         {0, 0, 20, 20},
         nullptr,
         false,
         [](u32, u32) -> std::optional<u32> { return std::nullopt; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cQNBuffer* dst = Make(16, 16, 4);
        ASSERT_TRUE(dst->Clear(kBackground));
        const sQNRect s = c.srcRect;
        const sQNRect d = c.dstRect;
        EXPECT_EQ(dst->Blit(src, &s, &d, c.clip), c.answer);
        EXPECT_EQ(Pixels(dst), Picture(16, 16, c.expect));
        EXPECT_EQ(s.left, c.srcRect.left); // the caller's rects stay
        EXPECT_EQ(d.left, c.dstRect.left);
        // BlitTo clips against the destination in the same way.
        ASSERT_TRUE(dst->Clear(kBackground));
        EXPECT_EQ(src->BlitTo(dst, &s, &d, c.clip), c.answer);
        EXPECT_EQ(Pixels(dst), Picture(16, 16, c.expect));
    }
}

TEST_F(BlitTest, SurfaceBlitsApplyTheSourcesKeyAndMirrors) {
    cQNBuffer* src = Make(8, 4, 4);
    // The key colour lies on the diagonal, so the copy must leave exactly the background at x ==
    // y. Null rects stand for the whole buffers.
    Paint(src, [](u32 x, u32 y) { return x == y ? 0xF81F : Pattern(x, y); });
    cQNBuffer* dst = Make(8, 4, 4);
    dst->Clear(kBackground);
    src->SetColorKey(0xF81F);
    ASSERT_TRUE(dst->Blit(src, nullptr, nullptr, nullptr));
    EXPECT_EQ(Pixels(dst), Picture(8, 4, [](u32 x, u32 y) -> std::optional<u32> {
                  if (x == y) {
                      return std::nullopt;
                  }
                  return Pattern(x, y);
              }));
    src->ColorKeyOff();
    // The flags are the third word: 0x002 switches the colour key on, 0x004 mirrors left to right
    // and 0x008 top to bottom. With eight columns, column 0 then shows column 7.
    sQNBlitState mirrored{0, 0, 0x004};
    src->SetBlitState(&mirrored);
    ASSERT_TRUE(dst->BlitUnclipped(src, nullptr, nullptr));
    EXPECT_EQ(PixelAt(dst, 0, 1), Pattern(7, 1));

    // The WithState forms give the state to the destination; the copy uses the source's.
    cQNBuffer* plain = Make(8, 4, 4);
    Paint(plain, Pattern);
    // The key is the colour at (1, 0). It goes to dst, while plain, the source of this copy, has
    // no key; the pixel is therefore copied all the same.
    const sQNBlitState keyed{Pattern(1, 0), 0, 0x002};
    ASSERT_TRUE(dst->BlitWithState(plain, nullptr, nullptr, &keyed));
    EXPECT_EQ(PixelAt(dst, 1, 0), Pattern(1, 0));
    EXPECT_TRUE(dst->IsColorKeyOn());
    EXPECT_EQ(dst->GetBlitStatePtr()->keyLow, Pattern(1, 0));
    const sQNBlitState none{};
    ASSERT_TRUE(plain->BlitUnclippedWithState(dst, nullptr, nullptr, &none));
    EXPECT_FALSE(plain->IsColorKeyOn());
    cQNBuffer* grey = Make(8, 4, 4);
    grey->Clear(kBackground);
    // In this copy dst is the source, and the key it was given above now counts: (1, 0) is skipped
    // and (2, 0) is drawn.
    ASSERT_TRUE(grey->Blit(dst, nullptr, nullptr, nullptr)); // now dst's key applies
    EXPECT_EQ(PixelAt(grey, 1, 0), kBackground);
    EXPECT_EQ(PixelAt(grey, 2, 0), Pattern(2, 0));
    // Both rects are whole and equal in size, so the stretch is a plain copy. The pixel of the key
    // colour arrives too, because plain's own key is off.
    ASSERT_TRUE(grey->StretchBlitWithState(plain, nullptr, nullptr, &keyed));
    ASSERT_TRUE(grey->StretchBlitUnclippedWithState(plain, nullptr, nullptr, &keyed));
    EXPECT_EQ(Pixels(grey), Pixels(plain));
    EXPECT_EQ(grey->GetBlitStatePtr()->keyLow, Pattern(1, 0));

    // Different depths without a conversion are refused by the surfaces' blit.
    cQNBuffer* bytes = Make(8, 4, 3);
    EXPECT_FALSE(bytes->Blit(plain, nullptr, nullptr, nullptr));
    EXPECT_FALSE(bytes->StretchBlit(plain, nullptr, nullptr, nullptr));
}

// The rects are changed in place: the destination is cut to the buffer and the clip, and the
// source loses the matching share, scaled by source size over destination size. When the answer is
// false the rects are not compared.
TEST_F(BlitTest, ClipStretchRectsScalesTheSourceWithTheDestination) {
    cQNBuffer* target = Make(100, 100, 4);
    struct Case {
        const char* name;
        sQNRect src, dst;
        sQNRect clip;
        bool useClip;
        u32 mirror;
        bool answer;
        sQNRect srcAfter, dstAfter;
    };
    // At scale 40 / 20 = 2, three destination columns cut on the left take six source columns, so
    // left becomes 6. Mirrored, the same cut takes them from the right end and right becomes 34.
    // In the case that shrinks to nothing, 40 columns at 0.04 are 1.6 source pixels; rounded to 2
    // they would empty the rect 10..12, so one pixel, 11..12, is kept.
    const Case cases[] = {
        {"2x source cut by 3 on the left",
         {0, 0, 40, 20},
         {-3, 0, 17, 10},
         {},
         false,
         0,
         true,
         {6, 0, 40, 20},
         {0, 0, 17, 10}},
        {"nothing moves",
         {1, 2, 41, 22},
         {5, 5, 25, 15},
         {},
         false,
         0,
         true,
         {1, 2, 41, 22},
         {5, 5, 25, 15}},
        {"cut by a clip on the top",
         {0, 0, 20, 20},
         {0, 0, 40, 40},
         {0, 10, 100, 100},
         true,
         0,
         true,
         {0, 5, 20, 20},
         {0, 10, 40, 40}},
        {"1 pixel left at scale 0.5", {0, 0, 2, 4}, {-3, 0, 1, 8}, {}, false, 0, false, {}, {}},
        // Mirrored, the part kept lies at the other end of the source rect.
        {"mirrored left-right",
         {0, 0, 40, 20},
         {-3, 0, 17, 10},
         {},
         false,
         0x004,
         true,
         {0, 0, 34, 20},
         {0, 0, 17, 10}},
        {"mirrored up-down",
         {0, 0, 20, 40},
         {0, -3, 10, 17},
         {},
         false,
         0x008,
         true,
         {0, 0, 20, 34},
         {0, 0, 10, 17}},
        {"a source that shrinks to nothing keeps a pixel",
         {10, 10, 12, 12},
         {0, 0, 50, 50},
         {40, 0, 100, 100},
         true,
         0,
         true,
         {11, 10, 12, 12},
         {40, 0, 50, 50}},
        {"empty after clipping", {0, 0, 10, 10}, {100, 0, 110, 10}, {}, false, 0, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // target stands in as the source as well, so its own mirror flags steer which end is cut.
        sQNBlitState state{0, 0, c.mirror};
        target->SetBlitState(&state);
        sQNRect s = c.src;
        sQNRect d = c.dst;
        float sx = 0;
        float sy = 0;
        EXPECT_EQ(target->ClipStretchRects(target, &s, &d, c.useClip ? &c.clip : nullptr, &sx, &sy),
                  c.answer);
        if (c.answer) {
            EXPECT_EQ(s.left, c.srcAfter.left);
            EXPECT_EQ(s.top, c.srcAfter.top);
            EXPECT_EQ(s.right, c.srcAfter.right);
            EXPECT_EQ(s.bottom, c.srcAfter.bottom);
            EXPECT_EQ(d.left, c.dstAfter.left);
            EXPECT_EQ(d.top, c.dstAfter.top);
            EXPECT_EQ(d.right, c.dstAfter.right);
            EXPECT_EQ(d.bottom, c.dstAfter.bottom);
            // The scale comes from the rects before the cut. In the shrinking case it stays 2 /
            // 50, where the cut rects would give 1 / 10.
            EXPECT_FLOAT_EQ(sx, static_cast<float>(c.src.right - c.src.left) /
                                    static_cast<float>(c.dst.right - c.dst.left));
        }
    }
    // The free form truncates where the operation rounds: 1.5 source pixels per pixel.
    sQNBlitState plain{};
    target->SetBlitState(&plain);
    // One of twenty columns is cut at a scale of 30 / 20, which is 1.5 source pixels: the method
    // moves left to 2, the free function to 1. The clip and both scale outputs may be null.
    sQNRect rounded{0, 0, 30, 30};
    sQNRect d1{-1, 0, 19, 20};
    ASSERT_TRUE(target->ClipStretchRects(target, &rounded, &d1, nullptr, nullptr, nullptr));
    EXPECT_EQ(rounded.left, 2);
    sQNRect truncated{0, 0, 30, 30};
    sQNRect d2{-1, 0, 19, 20};
    ASSERT_TRUE(QNClipStretchRects(target, &truncated, &d2, nullptr));
    EXPECT_EQ(truncated.left, 1);
}

// Enlarging 4 to 16 repeats each source pixel in a 4 x 4 block; reducing 8 to 4 takes every second
// pixel, starting with the first. The unclipped forms do the same but refuse a source rect that
// leaves its buffer, here 4..12 of 8.
TEST_F(BlitTest, StretchBlitsRepeatAndSkipPixels) {
    cQNBuffer* src = Make(8, 8, 4);
    Paint(src, Pattern);
    cQNBuffer* dst = Make(16, 16, 4);
    const sQNRect half{0, 0, 4, 4};
    const sQNRect whole{0, 0, 16, 16};
    ASSERT_TRUE(dst->StretchBlit(src, &half, &whole, nullptr));
    EXPECT_EQ(Pixels(dst), Picture(16, 16, [](u32 x, u32 y) -> std::optional<u32> {
                  return Pattern(x / 4, y / 4);
              }));
    cQNBuffer* small = Make(4, 4, 4);
    const sQNRect all{0, 0, 8, 8};
    const sQNRect quarter{0, 0, 4, 4};
    ASSERT_TRUE(src->StretchBlitTo(small, &all, &quarter, nullptr));
    EXPECT_EQ(Pixels(small), Picture(4, 4, [](u32 x, u32 y) -> std::optional<u32> {
                  return Pattern(2 * x, 2 * y);
              }));
    ASSERT_TRUE(src->StretchBlitToUnclipped(small, &half, &quarter));
    ASSERT_TRUE(small->StretchBlitUnclipped(src, &half, &quarter));
    EXPECT_EQ(PixelAt(small, 3, 3), Pattern(3, 3));
    const sQNRect outside{4, 4, 12, 12};
    EXPECT_FALSE(small->StretchBlitUnclipped(src, &outside, &quarter));
    EXPECT_FALSE(src->BlitToUnclipped(small, &outside, &quarter));
}

// The four clipped copies of a source into a target: into the target from the source, and
// out of the source into the target.
enum class eCopy { Blit, StretchBlit, BlitTo, StretchBlitTo };
// Lets the tests run the same rects through each copy; the random test walks it with n % 4.
constexpr eCopy kCopies[] = {eCopy::Blit, eCopy::StretchBlit, eCopy::BlitTo, eCopy::StretchBlitTo};

const char* NameOf(eCopy copy) {
    switch (copy) {
    case eCopy::Blit:
        return "Blit";
    case eCopy::StretchBlit:
        return "StretchBlit";
    case eCopy::BlitTo:
        return "BlitTo";
    default:
        return "StretchBlitTo";
    }
}

// Blit and StretchBlit are called on the target, the To forms on the source, so a test can ask the
// same of each. The source is the same buffer either way, and so the key and mirror state that
// applies is too.
bool Copy(eCopy copy, cQNBuffer* src, cQNBuffer* target, const sQNRect& s, const sQNRect& d,
          const sQNRect* clip) {
    switch (copy) {
    case eCopy::Blit:
        return target->Blit(src, &s, &d, clip);
    case eCopy::StretchBlit:
        return target->StretchBlit(src, &s, &d, clip);
    case eCopy::BlitTo:
        return src->BlitTo(target, &s, &d, clip);
    default:
        return src->StretchBlitTo(target, &s, &d, clip);
    }
}

// What the unclipped blit of s onto d puts at (x, y): the nearest source pixel, mirrored
// within s; none outside d.
std::optional<u32> Unclipped(cQNBuffer* src, const sQNRect& s, const sQNRect& d, u32 flags, i32 x,
                             i32 y) {
    if (x < d.left || x >= d.right || y < d.top || y >= d.bottom) {
        return std::nullopt;
    }
    // Pixels outside d have been sent away above, so the products are not negative and the
    // division rounds down. With ten columns stretched over 60 from x -5, x 0 gives 5 * 10 / 60 =
    // 0 and x 1 gives 6 * 10 / 60 = 1.
    const i64 sw = s.right - s.left;
    const i64 sh = s.bottom - s.top;
    i64 i = (x - d.left) * sw / (d.right - d.left);
    i64 j = (y - d.top) * sh / (d.bottom - d.top);
    // The mirror turns the offset round within s, not within the visible part: an 8 wide sprite
    // placed at -2 has offset 2 at x 0, which becomes 8 - 1 - 2 = 5.
    if (flags & 0x004) {
        i = sw - 1 - i;
    }
    if (flags & 0x008) {
        j = sh - 1 - j;
    }
    return PixelAt(src, static_cast<u32>(s.left + i), static_cast<u32>(s.top + j));
}

// A sheet whose pixels name their column, mirrored, with a sprite blitted over an edge:
// the visible columns are those of the unclipped mirrored sprite, whichever copy runs.
TEST_F(BlitTest, AMirroredSpriteClippedAtAnEdgeShowsItsOwnColumns) {
    struct sCase {
        const char* name;
        u32 sheetW, sheetH;
        u32 flags;
        sQNRect sprite, at;
        u32 targetW, targetH;
    };
    // Each sheet is larger than its sprite, so a copy that reads wrong columns still finds pixels
    // there and shows them as wrong colours. At the right edge the sprite of columns 8 to 15
    // stands at x 12, and the four visible pixels must be 15, 14, 13 and 12.
    const sCase cases[] = {
        // Destination x 0 shows column 5 of the sprite.
        {"left-right at the left edge", 32, 4, 0x004, {0, 0, 8, 4}, {-2, 0, 6, 4}, 16, 4},
        {"left-right at the right edge", 32, 4, 0x004, {8, 0, 16, 4}, {12, 0, 20, 4}, 16, 4},
        {"up-down at the top edge", 4, 32, 0x008, {0, 0, 4, 8}, {0, -2, 4, 6}, 4, 16},
        {"up-down at the bottom edge", 4, 32, 0x008, {0, 16, 4, 24}, {0, 13, 4, 21}, 4, 16},
        {"both at a corner", 32, 32, 0x00C, {8, 8, 16, 16}, {-3, -1, 5, 7}, 16, 16},
    };
    for (const sCase& c : cases) {
        // The sheet is painted once per case and only read; target is new for each copy, so no
        // result can hide behind the one before.
        cQNBuffer* sheet = Make(c.sheetW, c.sheetH, 4);
        Paint(sheet, [](u32 x, u32 y) { return 0x100 * y + x + 1; });
        for (eCopy copy : kCopies) {
            SCOPED_TRACE(std::string(c.name) + ", " + NameOf(copy));
            const sQNBlitState mirrored{0, 0, c.flags};
            sheet->SetBlitState(&mirrored);
            cQNBuffer* target = Make(c.targetW, c.targetH, 4);
            ASSERT_TRUE(target->Clear(kBackground));
            ASSERT_TRUE(Copy(copy, sheet, target, c.sprite, c.at, nullptr));
            EXPECT_EQ(Pixels(target), Picture(c.targetW, c.targetH, [&](u32 x, u32 y) {
                          return Unclipped(sheet, c.sprite, c.at, c.flags, x, y);
                      }));
        }
    }
}

// A zoomed sprite sliding over an edge keeps its scale: the pixels left visible are those
// of the unclipped stretch.
TEST_F(BlitTest, AClippedStretchKeepsItsScale) {
    cQNBuffer* row = Make(10, 1, 4);
    // Each pixel holds its column, 0 to 9, so the row can be printed as digits.
    Paint(row, [](u32 x, u32) { return x; });
    cQNBuffer* target = Make(40, 1, 4);
    const sQNRect s{0, 0, 10, 1};
    // Ten columns over 60 pixels make six per column. Five are cut on the left, so digit 0 shows
    // once, then 1 to 6 show six times each, and three pixels of 7 end the 40. A source rect
    // rounded to whole columns and stretched anew would shift these steps.
    const sQNRect d{-5, 0, 55, 1};
    // Blit is among them because it stretches too when the two rects differ in size.
    for (eCopy copy : {eCopy::StretchBlit, eCopy::StretchBlitTo, eCopy::Blit}) {
        SCOPED_TRACE(NameOf(copy));
        ASSERT_TRUE(target->Clear(0));
        ASSERT_TRUE(Copy(copy, row, target, s, d, nullptr));
        std::string shown;
        for (u32 value : Pixels(target)) {
            shown += static_cast<char>('0' + value);
        }
        EXPECT_EQ(shown, "0111111222222333333444444555555666666777");
    }
}

// Random rects, clips, mirrors and keys against a per-pixel reference of the unclipped blit.
TEST_F(BlitTest, ClippedCopiesShowThePartOfTheUnclippedBlitThatIsVisible) {
    constexpr u32 kSrcW = 32, kSrcH = 24, kW = 40, kH = 30;
    constexpr u32 kKey = 0xF81F;
    cQNBuffer* src = Make(kSrcW, kSrcH, 4);
    // About one pixel in eleven has the key colour. Pattern stays far below 0xF81F in this small
    // source and adds none by chance.
    Paint(src, [](u32 x, u32 y) { return (x * 7 + y * 5) % 11 == 0 ? kKey : Pattern(x, y); });
    cQNBuffer* target = Make(kW, kH, 4);
    // The fixed seed makes a failing case come back on the next run.
    std::mt19937 random(33);
    auto pick = [&](i32 low, i32 high) {
        return std::uniform_int_distribution<i32>(low, high)(random);
    };
    u32 drawn = 0;
    for (u32 n = 0; n < 600; ++n) {
        const eCopy copy = kCopies[n % 4];
        const bool stretch = copy == eCopy::StretchBlit || copy == eCopy::StretchBlitTo;
        const i32 sl = pick(0, kSrcW - 1), st = pick(0, kSrcH - 1);
        // Both ends are drawn so that s has at least one pixel and stays inside the source; a
        // refusal can then come only from the destination, the clip or the stretch rule.
        const sQNRect s{sl, st, pick(sl + 1, kSrcW), pick(st + 1, kSrcH)};
        // Destinations may lie partly or wholly outside the 40 x 30 target and are 1 to 50 pixels
        // a side, so stretching, shrinking and misses all occur.
        const i32 dl = pick(-30, kW + 5), dt = pick(-30, kH + 5);
        const sQNRect d{dl, dt, dl + pick(1, 50), dt + pick(1, 50)};
        // The edges are drawn independently, so a clip may be empty or even turned round, with
        // left beyond right. The expected answer is then false.
        const sQNRect clipRect{pick(-5, kW), pick(-5, kH), pick(0, kW + 5), pick(0, kH + 5)};
        const sQNRect* clip = random() % 3 == 0 ? &clipRect : nullptr;
        // The first factor gives both, one or neither of the mirror bits, 0 to 0x00C; the key bit
        // is added in half of the cases.
        const u32 flags = (random() % 4) * 0x004 | (random() % 2 ? 0x002 : 0);
        const sQNBlitState state{kKey, 0, flags};
        src->SetBlitState(&state);
        SCOPED_TRACE(testing::Message()
                     << NameOf(copy) << " s {" << s.left << "," << s.top << "," << s.right << ","
                     << s.bottom << "} d {" << d.left << "," << d.top << "," << d.right << ","
                     << d.bottom << "} flags " << flags << (clip ? " clipped" : ""));
        ASSERT_TRUE(target->Clear(kBackground));
        const bool answer = Copy(copy, src, target, s, d, clip);
        // The part left visible, and whether the copy should say so.
        sQNRect v{std::max(d.left, 0), std::max(d.top, 0), std::min<i32>(d.right, kW),
                  std::min<i32>(d.bottom, kH)};
        if (clip) {
            v = {std::max(v.left, clip->left), std::max(v.top, clip->top),
                 std::min(v.right, clip->right), std::min(v.bottom, clip->bottom)};
        }
        const bool visible = v.left < v.right && v.top < v.bottom;
        // Tells whether the destination was cut at all. The refusal below applies only then: a
        // destination that starts out one pixel wide is drawn even at scale 0.5.
        const bool moved =
            v.left != d.left || v.top != d.top || v.right != d.right || v.bottom != d.bottom;
        // A ratio of exactly one half is exact in a float, so comparing it with 0.5f below is
        // sound.
        const float sx =
            static_cast<float>(s.right - s.left) / static_cast<float>(d.right - d.left);
        const float sy =
            static_cast<float>(s.bottom - s.top) / static_cast<float>(d.bottom - d.top);
        // The stretch clip refuses a single pixel left at the scale 0.5.
        const bool refused =
            stretch && moved &&
            ((sx == 0.5f && v.right - v.left == 1) || (sy == 0.5f && v.bottom - v.top == 1));
        EXPECT_EQ(answer, visible && !refused);
        EXPECT_EQ(Pixels(target), Picture(kW, kH, [&](u32 x, u32 y) -> std::optional<u32> {
                      if (!answer || !In(x, y, v)) {
                          return std::nullopt;
                      }
                      // Uses the uncut s and d and is then limited to v. This is the rule under
                      // test: clipping hides pixels but must not change which source pixel a
                      // visible one shows.
                      const std::optional<u32> pixel = Unclipped(src, s, d, flags, x, y);
                      // The key is tested on the source pixel that was picked, after scaling and
                      // mirroring; such a pixel keeps the background.
                      if ((flags & 0x002) && pixel == kKey) {
                          return std::nullopt;
                      }
                      return pixel;
                  }));
        drawn += answer;
    }
    // Without this the loop would also pass if nearly every case were refused on both sides. Of
    // 600 cases more than 200 must draw.
    EXPECT_GT(drawn, 200u);
}

TEST_F(BlitTest, TileBlitKeepsTheGridAndCutsTheTiles) {
    cQNBuffer* src = Make(20, 20, 4);
    Paint(src, Pattern);
    const sQNRect tile{2, 3, 18, 19}; // 16 x 16
    const sQNRect area{0, 0, 40, 40};
    // An offset of 4 with 16 pixel tiles puts a grid line at 4 and the one before it at -12. Pixel
    // 0 is therefore 12 pixels into a tile and shows source column 2 + 12 = 14.
    auto tiled = [](u32 x, u32 y) -> u32 {
        return Pattern(2 + (x + 12) % 16, 3 + (y + 12) % 16); // grid starts at -12
    };
    cQNBuffer* dst = Make(40, 40, 4);
    dst->Clear(kBackground);
    ASSERT_TRUE(dst->TileBlit(src, &tile, &area, 4, 4, nullptr));
    EXPECT_EQ(Pixels(dst),
              Picture(40, 40, [&](u32 x, u32 y) -> std::optional<u32> { return tiled(x, y); }));
    EXPECT_EQ(PixelAt(dst, 0, 0), Pattern(14, 15)); // source column 12 of the tile

    // The clip hides the first ten columns but does not move the grid, so the same formula holds
    // for the rest.
    const sQNRect clip{10, 0, 40, 40};
    dst->Clear(kBackground);
    ASSERT_TRUE(dst->TileBlit(src, &tile, &area, 4, 4, &clip));
    EXPECT_EQ(Pixels(dst), Picture(40, 40, [&](u32 x, u32 y) -> std::optional<u32> {
                  if (x < 10) {
                      return std::nullopt;
                  }
                  return tiled(x, y);
              }));

    // Mirrored, every tile shows its mirrored self, also those cut at the region's edge.
    const sQNBlitState mirrored{0, 0, 0x004};
    src->SetBlitState(&mirrored);
    dst->Clear(kBackground);
    ASSERT_TRUE(dst->TileBlit(src, &tile, &area, 4, 4, &clip));
    EXPECT_EQ(Pixels(dst), Picture(40, 40, [&](u32 x, u32 y) -> std::optional<u32> {
                  if (x < 10) {
                      return std::nullopt;
                  }
                  // The mirror works within the tile: at x 10 the offset is 22 % 16 = 6, mirrored
                  // 15 - 6 = 9, which is source column 11. A tile cut by the clip must therefore
                  // drop columns from its other end.
                  return Pattern(2 + 15 - (x + 12) % 16, 3 + (y + 12) % 16);
              }));
    const sQNBlitState plain{};
    src->SetBlitState(&plain);

    // Negative offsets keep their sign; the unclipped form is bounded by the area only.
    dst->Clear(kBackground);
    const sQNRect inner{5, 5, 30, 30};
    // The grid is counted from the corner of the area: 5 - 20 = -15, then 1 and 17. At x 5 the
    // tile is thus 4 pixels in, as the + 4 below says.
    ASSERT_TRUE(dst->TileBlitUnclipped(src, &tile, &inner, -20, 0));
    EXPECT_EQ(Pixels(dst), Picture(40, 40, [&](u32 x, u32 y) -> std::optional<u32> {
                  if (!In(x, y, inner)) {
                      return std::nullopt;
                  }
                  return Pattern(2 + (x - 5 + 4) % 16, 3 + (y - 5) % 16);
              }));

    // Over a huge area only the tiles that meet the buffer are walked; uncut by the buffer,
    // those that cross its edge are refused by the surface.
    dst->Clear(kBackground);
    // One thousand million divides by 16, so grid lines fall on 0, 16 and 32. The tiles at 32
    // would reach to 48, past the 40 pixel buffer, and are refused whole; columns and rows from 32
    // on keep the background. Walking the whole area tile by tile would take over 10^16 steps.
    const sQNRect huge{-1000000000, -1000000000, 1000000000, 1000000000};
    ASSERT_TRUE(dst->TileBlitUnclipped(src, &tile, &huge, 0, 0));
    EXPECT_EQ(Pixels(dst), Picture(40, 40, [&](u32 x, u32 y) -> std::optional<u32> {
                  if (x >= 32 || y >= 32) {
                      return std::nullopt;
                  }
                  return Pattern(2 + x % 16, 3 + y % 16);
              }));

    // A tile not inside its source is refused before anything is drawn.
    dst->Clear(kBackground);
    // Reaches to 26 in a source of 20. The rect after it has no width and is refused as well.
    const sQNRect beyond{10, 10, 26, 26};
    EXPECT_FALSE(dst->TileBlit(src, &beyond, &area, 0, 0, nullptr));
    EXPECT_FALSE(dst->TileBlitUnclipped(src, &beyond, &area, 0, 0));
    const sQNRect empty{2, 2, 2, 10};
    EXPECT_FALSE(dst->TileBlit(src, &empty, &area, 0, 0, nullptr));
    EXPECT_EQ(Pixels(dst), Picture(40, 40, [](u32, u32) { return std::nullopt; }));
}

TEST_F(BlitTest, FrameBlitDrawsCornersEdgesAndOptionallyTheCentre) {
    // Nine 2 x 2 cells, each of its own colour, at (1, 1).
    cQNBuffer* src = Make(8, 8, 4);
    // The ids are 0x10 * row + column + 1, so the centre cell is 0x12. The rim of 0xFFFF shows up
    // if a cell is read from the wrong place. Its u suffix matters: both returns need the same
    // type for the lambda to compile.
    Paint(src, [](u32 x, u32 y) {
        if (x < 1 || y < 1 || x >= 7 || y >= 7) {
            return 0xFFFFu;
        }
        return 0x10 * ((y - 1) / 2) + (x - 1) / 2 + 1;
    });
    // Names only the top left cell; the other eight follow in steps of its size to the right and
    // down.
    const sQNRect cell{1, 1, 3, 3};
    // Gives the id expected at a pixel of the area: the first two and the last two columns and
    // rows belong to the corners and edges, what lies between to the middle cells.
    auto cellOf = [](u32 x, u32 y, sQNRect a) -> u32 {
        const u32 w = static_cast<u32>(a.right - a.left);
        const u32 h = static_cast<u32>(a.bottom - a.top);
        const u32 rx = x - static_cast<u32>(a.left);
        const u32 ry = y - static_cast<u32>(a.top);
        const u32 col = rx < 2 ? 0 : rx >= w - 2 ? 2 : 1;
        const u32 row = ry < 2 ? 0 : ry >= h - 2 ? 2 : 1;
        return 0x10 * row + col + 1;
    };
    struct Case {
        const char* name;
        sQNRect area;
        bool centre;
    };
    // The first area is 4 wide, so the left and right cells meet and no middle column is left. The
    // other two are 8 x 7: the middle part is 3 high, which is no multiple of the 2 pixel cell, so
    // its last row of cells must be cut.
    for (const Case& c :
         {Case{"two cells wide", {2, 1, 6, 9}, false}, Case{"with a centre", {1, 2, 9, 9}, true},
          Case{"without a centre", {1, 2, 9, 9}, false}}) {
        SCOPED_TRACE(c.name);
        cQNBuffer* dst = Make(12, 12, 4);
        dst->Clear(kBackground);
        ASSERT_TRUE(dst->FrameBlit(src, &cell, &c.area, c.centre));
        EXPECT_EQ(Pixels(dst), Picture(12, 12, [&](u32 x, u32 y) -> std::optional<u32> {
                      if (!In(x, y, c.area)) {
                          return std::nullopt;
                      }
                      const u32 id = cellOf(x, y, c.area);
                      // Without a centre only the middle of the frame stays open; the edges are
                      // drawn in both cases.
                      if (id == 0x12 && !c.centre) {
                          return std::nullopt;
                      }
                      return id;
                  }));
    }
    // Cells beyond the source draw nothing, and the frame still answers true.
    cQNBuffer* dst = Make(12, 12, 4);
    dst->Clear(kBackground);
    const sQNRect far{7, 7, 9, 9};
    const sQNRect area{0, 0, 10, 10};
    EXPECT_TRUE(dst->FrameBlit(src, &far, &area, true));
    EXPECT_EQ(Pixels(dst), Picture(12, 12, [](u32, u32) { return std::nullopt; }));
}

TEST_F(BlitTest, ConvertBlitBetweenDepths) {
    cQNBuffer* bytes = Make(4, 2, 3);
    Paint(bytes, [](u32 x, u32 y) { return x + 4 * y; }); // indices 0 to 7
    // One entry for each value a byte can have, so no index can read past the end.
    u16 table[256];
    for (u32 i = 0; i < 256; ++i) {
        table[i] = static_cast<u16>(0x1000 + i);
    }
    cQNBuffer* dst = Make(6, 4, 4);
    dst->Clear(kBackground);
    const sQNRect s{0, 0, 4, 2};
    const sQNRect d{2, 2, 6, 4};
    ASSERT_TRUE(dst->ConvertBlit(bytes, &s, &d, table)); // key 0: index 0 stays out
    EXPECT_EQ(Pixels(dst), Picture(6, 4, [](u32 x, u32 y) -> std::optional<u32> {
                  if (x < 2 || y < 2 || (x == 2 && y == 2)) {
                      return std::nullopt;
                  }
                  return 0x1000 + (x - 2) + 4 * (y - 2);
              }));
    EXPECT_FALSE(dst->ConvertBlit(bytes, &s, &d, nullptr)); // no table, no palette yet
    // A blit between these depths needs a table just as much, and passes none, so it fails for the
    // same reason.
    EXPECT_FALSE(dst->Blit(bytes, &s, &d, nullptr));

    cQNBuffer* argb = Make(2, 1, 10);
    // PutPixel writes bytes outside 16 bits: the 32-bit pixels go in through the memory.
    ASSERT_TRUE(argb->Lock(0x40));
    // The two pixels are 0xRRGGBB with a top byte that plays no part: 0x80 in the second does not
    // show in the expected colour 0x10, 0x20, 0x30. The first has full red and blue and becomes
    // 0x7C1F or 0xF81F by layout.
    reinterpret_cast<u32*>(argb->GetBits())[0] = 0x00FF00FF;
    reinterpret_cast<u32*>(argb->GetBits())[1] = 0x80102030;
    // Given back before argb serves as the source of a blit.
    argb->Unlock(0x40);
    for (bool layout555 : {false, true}) {
        SCOPED_TRACE(layout555);
        cQNBuffer* target = Make(2, 1, 4);
        if (layout555) {
            ASSERT_TRUE(target->ConvertPixels(7, 5));
        }
        const sQNRect r{0, 0, 2, 1};
        ASSERT_TRUE(target->ConvertBlit(argb, &r, &r, nullptr));
        EXPECT_EQ(PixelAt(target, 0, 0), layout555 ? 0x7C1Fu : 0xF81Fu);
        EXPECT_EQ(PixelAt(target, 1, 0), target->RGBToPixel(0x10, 0x20, 0x30));
        ASSERT_TRUE(target->Blit(argb, &r, &r, nullptr)); // the blit takes this road too
    }

    // Other depth pairs, and blocks outside either buffer, are refused untouched.
    cQNBuffer* other = Make(6, 4, 3);
    // Depth 3 has 8 bits a pixel, 4 has 16 and 10 has 32. The pairs refused here are 8 to 8, 16 to
    // 32 and 16 to 8.
    cQNBuffer* wide = Make(4, 2, 10);
    const sQNRect r{0, 0, 2, 1};
    EXPECT_FALSE(other->ConvertBlit(bytes, &r, &r, table));
    EXPECT_FALSE(wide->ConvertBlit(dst, &r, &r, table));
    EXPECT_FALSE(other->ConvertBlit(dst, &r, &r, table));
    // Taken after the last successful blit, so the comparison below shows that none of the refused
    // blocks drew even a part.
    const std::vector<u32> before = Pixels(dst);
    const sQNRect beyondSource{2, 0, 6, 2};
    EXPECT_FALSE(dst->ConvertBlit(bytes, &beyondSource, &d, table));
    const sQNRect tooFar{3, 3, 7, 5};
    EXPECT_FALSE(dst->ConvertBlit(bytes, &s, &tooFar, table));
    const sQNRect negative{-1, 0, 3, 2};
    EXPECT_FALSE(dst->ConvertBlit(bytes, &s, &negative, table));
    EXPECT_EQ(Pixels(dst), before);
    EXPECT_FALSE(dst->IsLocked());
    EXPECT_FALSE(bytes->IsLocked());
    // Answers false for the very arguments that ConvertBlit accepted above.
    EXPECT_FALSE(dst->ConvertStretchBlit(bytes, &s, &d, table));
}

TEST_F(BlitTest, ConvertBlitTakesTheSourcesPaletteWithoutATable) {
    cQNBuffer* bytes = Make(4, 2, 3);
    Paint(bytes, [](u32 x, u32 y) { return x + 4 * y; }); // indices 0 to 7
    cQNPalette palette;
    // The palette lives on the stack, so the test holds a reference of its own, and the buffer,
    // which outlives the test body, is made to let go of it at the end.
    palette.AddRef();
    // Five entries of 16 bits for eight indices in use: 5, 6 and 7 have no colour and must be
    // skipped rather than read past the palette.
    ASSERT_TRUE(palette.Allocate(5, 16));
    for (i32 i = 0; i < 5; ++i) {
        const u32 v = 0x2000 + static_cast<u32>(i);
        palette.SetEntry(i, &v);
    }
    bytes->SetPalette(&palette);
    // Setting a key also switches it on, and ColorKeyOff leaves its value in place. Index 3 is
    // therefore skipped, while index 0 is now drawn.
    bytes->SetColorKey(3); // the key's low byte stays out, key on or off
    bytes->ColorKeyOff();
    cQNBuffer* dst = Make(4, 2, 4);
    dst->Clear(kBackground);
    const sQNRect r{0, 0, 4, 2};
    ASSERT_TRUE(dst->Blit(bytes, &r, &r, nullptr));
    // Indices at or beyond the palette's five entries leave the destination as it was.
    EXPECT_EQ(Pixels(dst), Picture(4, 2, [](u32 x, u32 y) -> std::optional<u32> {
                  const u32 index = x + 4 * y;
                  if (index == 3 || index >= 5) {
                      return std::nullopt;
                  }
                  return 0x2000 + index;
              }));
    // A palette of other entries than 16 bits gives no table.
    cQNPalette wide;
    wide.AddRef();
    ASSERT_TRUE(wide.Allocate(256, 24));
    bytes->SetPalette(&wide);
    dst->Clear(kBackground);
    EXPECT_FALSE(dst->ConvertBlit(bytes, &r, &r, nullptr));
    EXPECT_EQ(Pixels(dst), Picture(4, 2, [](u32, u32) { return std::nullopt; }));
    EXPECT_FALSE(dst->IsLocked());
    EXPECT_FALSE(bytes->IsLocked());
    bytes->SetPalette(nullptr);
}

// The sources are 100 x 50 and 80 x 60, so the common part is 80 x 50: the columns from 80 on are
// dropped and the rows from 50 on keep the background.
TEST_F(BlitTest, CopyFromCopiesTheCommonPart) {
    cQNBuffer* src = Make(100, 50, 4);
    Paint(src, Pattern);
    cQNBuffer* dst = Make(80, 60, 4);
    dst->Clear(kBackground);
    ASSERT_TRUE(dst->CopyFrom(src));
    EXPECT_EQ(Pixels(dst), Picture(80, 60, [](u32 x, u32 y) -> std::optional<u32> {
                  if (y >= 50) {
                      return std::nullopt;
                  }
                  return Pattern(x, y);
              }));
    EXPECT_FALSE(dst->IsLocked());

    // A refused lock answers false and leaves the caller's access lock held.
    ASSERT_TRUE(dst->Lock(0x40));
    EXPECT_FALSE(dst->CopyFrom(src));
    EXPECT_EQ(dst->GetLockCount(), 1);
    EXPECT_EQ(dst->GetLockFlags(), 0x40u);
    EXPECT_NE(dst->GetBits(), nullptr);
    ASSERT_TRUE(dst->Unlock(0x40));
    // A refused blit is no success either.
    ASSERT_TRUE(src->Lock(0x40));
    EXPECT_FALSE(dst->CopyFrom(src));
    EXPECT_FALSE(dst->IsLocked());
    src->Unlock(0x40);
}

TEST_F(BlitTest, CopyBetweenGoesBothWays) {
    cQNBuffer* a = Make(6, 6, 4);
    cQNBuffer* b = Make(6, 6, 4);
    Paint(a, Pattern);
    b->Clear(kBackground);
    // The flag gives the direction: true copies a into b, false copies b back into a.
    ASSERT_TRUE(a->CopyBetween(b, true));
    EXPECT_EQ(Pixels(b), Pixels(a));
    b->Clear(7);
    ASSERT_TRUE(a->CopyBetween(b, false));
    EXPECT_EQ(PixelAt(a, 5, 5), 7u);
    EXPECT_FALSE(a->CopyBetween(nullptr, true));
    cQNBuffer* small = Make(3, 3, 4);
    EXPECT_FALSE(a->CopyBetween(small, true)); // a's bounds do not fit into it
    EXPECT_FALSE(a->IsLocked());
    EXPECT_FALSE(small->IsLocked());
}

// Only the part common to both buffers is compared, here 5 x 3 of 5 x 4 and 7 x 3. Pixel (4, 2)
// lies in it and counts, (6, 2) does not.
TEST_F(BlitTest, CountDifferentPixelsAndInvert) {
    cQNBuffer* a = Make(5, 4, 4);
    cQNBuffer* b = Make(7, 3, 4);
    Paint(a, Pattern);
    Paint(b, Pattern);
    EXPECT_EQ(cQNBuffer::CountDifferentPixels(a, b), 0);
    ASSERT_TRUE(b->Lock(0x40));
    b->PutPixel(4, 2, 0);
    b->PutPixel(6, 2, 0); // outside the common part
    b->Unlock(0x40);
    EXPECT_EQ(cQNBuffer::CountDifferentPixels(a, b), 1);

    cQNBuffer* c = Make(5, 4, 3);
    cQNBuffer* d = Make(5, 4, 3);
    Paint(c, [](u32 x, u32) { return x; });
    // Row 3 holds 9 where c has 0 to 4, so all five of its pixels differ.
    Paint(d, [](u32 x, u32 y) { return y == 3 ? 9 : x; });
    EXPECT_EQ(cQNBuffer::CountDifferentPixels(c, d), 5);
    // -1 stands for buffers that cannot be compared: different depths, or 32-bit pixels even
    // against themselves. It is kept apart from 0, which means equal.
    EXPECT_EQ(cQNBuffer::CountDifferentPixels(a, c), -1);
    cQNBuffer* e = Make(5, 4, 10);
    EXPECT_EQ(cQNBuffer::CountDifferentPixels(e, e), -1);
    EXPECT_FALSE(e->IsLocked());
    const u16 x[3] = {1, 2, 3};
    const u16 y[3] = {1, 0, 3};
    // The 6 is the length of a row in bytes, three words of two bytes. One word differs, 2 against
    // 0; with 8 as the last argument nothing is counted.
    EXPECT_EQ(cQNBuffer::CountDifferent16(x, 6, y, 6, 3, 1, 16), 1u);
    EXPECT_EQ(cQNBuffer::CountDifferent16(x, 6, y, 6, 3, 1, 8), 0u);

    // Inversion touches only the part of the rect inside the buffer.
    const sQNRect over{3, -2, 9, 2};
    ASSERT_TRUE(cQNBuffer::InvertRect(a, &over));
    EXPECT_EQ(Pixels(a), Picture(5, 4, [](u32 px, u32 py) -> std::optional<u32> {
                  const u32 p = Pattern(px, py);
                  return px >= 3 && py < 2 ? (~p & 0xFFFF) : p;
              }));
    // Inverting twice restores the pattern, so the clipped form starts from known pixels. The clip
    // ends at x 4 and leaves only column 3 of the rect.
    ASSERT_TRUE(cQNBuffer::InvertRect(a, &over));
    const sQNRect clip{0, 0, 4, 4};
    ASSERT_TRUE(cQNBuffer::InvertRectClipped(a, &over, &clip));
    EXPECT_EQ(PixelAt(a, 3, 0), ~Pattern(3, 0) & 0xFFFF);
    EXPECT_EQ(PixelAt(a, 4, 0), Pattern(4, 0));
    const sQNRect away{10, 10, 12, 12};
    EXPECT_FALSE(cQNBuffer::InvertRectClipped(a, &away, nullptr));
    // Never given to Init, so it has no pixels; like a null buffer it is refused.
    cQNBuffer* none = Keep(new cQNBuffer());
    EXPECT_FALSE(cQNBuffer::InvertRect(none, &over));
    EXPECT_FALSE(cQNBuffer::InvertRect(nullptr, &over));
}

} // namespace
