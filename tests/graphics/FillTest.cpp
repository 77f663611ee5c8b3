/*
 * Checks a pixel buffer's rectangle fills and its four region fills against results worked out on
 * the test side. Rectangle cases compare the whole buffer with a rectangle written by hand, and
 * region fills on random images are compared with Expected, a plain breadth-first search. RunFill
 * gives the four region fills one signature, so the loops over kFills put them through the same
 * steps. The usual order is paint, lock, fill, unlock and read back, with a repaint between fills
 * because the last one changed the image.
 */
#include "tests/support/TestDisplay.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace {

using voxtest::GraphicsTest;
using voxtest::Paint;
using voxtest::PixelAt;
using voxtest::Pixels;

using FillTest = GraphicsTest;

TEST_F(FillTest, RectFillsClipToTheBufferAndNeedItsMemoryClosed) {
    cQNBuffer* buffer = Make(10, 8, 4);
    struct Case {
        const char* name;
        sQNRect rect;
        const sQNRect* clip;
        bool answer;
        sQNRect filled;
    };
    static const sQNRect kClip{0, 0, 5, 5};
    // Right and bottom edges are exclusive. With the clip, {2, 2, 9, 9} meets {0, 0, 5, 5} in {2,
    // 2, 5, 5}. The rectangle starting at x = 10 begins just past the last column, 9, so nothing
    // is left of it and the answer is false.
    const Case cases[] = {
        {"inside", {2, 2, 5, 4}, nullptr, true, {2, 2, 5, 4}},
        {"partly outside", {-3, 6, 4, 20}, nullptr, true, {0, 6, 4, 8}},
        {"with a clip", {2, 2, 9, 9}, &kClip, true, {2, 2, 5, 5}},
        {"wholly outside", {10, 0, 14, 4}, nullptr, false, {}},
        {"inverted", {5, 5, 2, 2}, nullptr, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(buffer->Clear(0));
        EXPECT_EQ(buffer->FillRect(0x1234, &c.rect, c.clip), c.answer);
        const std::vector<u32> pixels = Pixels(buffer);
        for (i32 y = 0; y < 8; ++y) {
            for (i32 x = 0; x < 10; ++x) {
                const bool in = x >= c.filled.left && x < c.filled.right && y >= c.filled.top &&
                                y < c.filled.bottom;
                EXPECT_EQ(pixels[y * 10 + x], in ? 0x1234u : 0u) << x << "," << y;
            }
        }
    }
    // With the buffer already locked by the caller, FillAll and Clear refuse; FillCoords below is
    // the form that works under a caller's lock.
    ASSERT_TRUE(buffer->Lock(0x40));
    EXPECT_FALSE(buffer->FillAll(5, nullptr));
    EXPECT_FALSE(buffer->Clear(5));
    buffer->Unlock(0x40);
    // The flag value doubles as the colour, so the pixel read back shows which round wrote it. The
    // second round leaves the whole buffer at 0x10, which the FillAll check below relies on.
    for (u32 flags : {0x1u, 0x10u}) {
        ASSERT_TRUE(buffer->Lock(flags));
        EXPECT_TRUE(buffer->FillCoords(flags, 0, 0, 10, 8, nullptr));
        buffer->Unlock(flags);
        EXPECT_EQ(PixelAt(buffer, 9, 7), flags);
    }
    EXPECT_TRUE(buffer->FillAll(7, &kClip));
    EXPECT_EQ(PixelAt(buffer, 4, 4), 7u);
    // x = 5 is the clip's exclusive right edge, so this pixel still has the 0x10 from the loop
    // above.
    EXPECT_EQ(PixelAt(buffer, 5, 4), 0x10u);
    // The colour comes first, then left, top, right and bottom: this fills the single pixel (9,
    // 7).
    EXPECT_TRUE(buffer->FillCoordsUnclipped(9, 9, 7, 10, 8));
    EXPECT_EQ(PixelAt(buffer, 9, 7), 9u);
    EXPECT_FALSE(buffer->FillCoordsUnclipped(9, 9, 7, 11, 8)); // the surface refuses it
    const sQNRect all{0, 0, 10, 8};
    EXPECT_TRUE(buffer->FillRectUnclipped(3, &all));
    EXPECT_FALSE(buffer->FillZRect(1, &all));
    EXPECT_FALSE(buffer->ClearZ(1));
}

// The reference: a breadth-first search over 4-neighbours.
std::vector<u32> Expected(const std::vector<u32>& pixels, u32 w, u32 h, u32 sx, u32 sy, u32 colour,
                          bool boundary, u32 border) {
    // Tests read the untouched input and writes go to the copy, so a pixel already filled can't
    // change what counts as fillable.
    std::vector<u32> out = pixels;
    const u32 target = pixels[sy * w + sx];
    // A boundary fill passes through every value except the border and the fill colour; a flood
    // fill passes only through the seed's original value.
    auto fillable = [&](u32 v) { return boundary ? v != border && v != colour : v == target; };
    std::vector<bool> seen(pixels.size());
    std::deque<std::pair<u32, u32>> queue;
    if (fillable(target)) {
        queue.push_back({sx, sy});
        // Pixels are marked when queued, not when taken out, so one reached from two neighbours is
        // queued only once.
        seen[sy * w + sx] = true;
    }
    while (!queue.empty()) {
        auto [x, y] = queue.front();
        queue.pop_front();
        out[y * w + x] = colour;
        // The coordinates are unsigned 32-bit, so x - 1 at x = 0 becomes 4294967295 rather than
        // -1. The upper bound test below then rejects it as a column past w.
        const std::pair<i64, i64> next[] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (auto [nx, ny] : next) {
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) {
                continue;
            }
            const size_t i = static_cast<size_t>(ny) * w + static_cast<size_t>(nx);
            if (!seen[i] && fillable(pixels[i])) {
                seen[i] = true;
                queue.push_back({static_cast<u32>(nx), static_cast<u32>(ny)});
            }
        }
    }
    return out;
}

enum Fill { kFlood, kFloodFast, kBoundary, kBoundaryFast };

// The border reaches only the two boundary fills; the flood fills ignore it.
bool RunFill(cQNBuffer* b, Fill f, i32 x, i32 y, u32 colour, u32 border) {
    switch (f) {
    case kFlood:
        return b->FloodFill(x, y, colour);
    case kFloodFast:
        return b->FloodFillFast(x, y, colour);
    case kBoundary:
        return b->BoundaryFill(x, y, colour, border);
    default:
        return b->BoundaryFillFast(x, y, colour, border);
    }
}

constexpr Fill kFills[] = {kFlood, kFloodFast, kBoundary, kBoundaryFast};

TEST_F(FillTest, FloodFillsMatchABreadthFirstSearchOnRandomMasks) {
    const u32 w = 37;
    const u32 h = 23;
    cQNBuffer* buffer = Make(w, h, 4);
    // The fixed seed repeats the same masks in each run, so a trial number in a failure message
    // can be reproduced.
    std::mt19937 random(20240611);
    const u32 values[] = {0x1111, 0x2222, 0x3333, 0x4444};
    const u32 colour = 0x4444;
    const u32 border = 0x1111;
    for (int trial = 0; trial < 40; ++trial) {
        // Wall density runs from 0.3 to 0.75 in steps of 0.05 and starts over every ten trials,
        // giving both wide open areas and small pockets.
        const double density = 0.3 + 0.05 * (trial % 10);
        std::bernoulli_distribution wall(density);
        std::uniform_int_distribution<u32> pick(1, 3);
        std::vector<u32> pixels(w * h);
        for (u32& p : pixels) {
            // Even trials use one open value, 0x2222. Odd trials mix three, among them 0x4444, the
            // fill colour itself, so seeds and obstacles of that colour occur too.
            p = wall(random) ? values[0] : values[trial % 2 ? pick(random) : 1];
        }
        const u32 sx = random() % w;
        const u32 sy = random() % h;
        for (Fill f : kFills) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << ", fill " << f);
            Paint(buffer, [&](u32 x, u32 y) { return pixels[y * w + x]; });
            const bool boundary = f == kBoundary || f == kBoundaryFast;
            ASSERT_TRUE(buffer->Lock(0x40));
            const bool answer =
                RunFill(buffer, f, static_cast<i32>(sx), static_cast<i32>(sy), colour, border);
            buffer->Unlock(0x40);
            // Colour and border differ here, so a boundary fill answers true wherever the seed
            // lies, while a flood fill answers false on a seed that already has the colour.
            EXPECT_EQ(answer, boundary || pixels[sy * w + sx] != colour);
            EXPECT_EQ(Pixels(buffer), Expected(pixels, w, h, sx, sy, colour, boundary, border));
        }
    }
}

TEST_F(FillTest, FloodFillsStopAtTheirEdgesAndRefuseWhatTheyCannotFill) {
    const u32 w = 13;
    const u32 h = 9;
    cQNBuffer* buffer = Make(w, h, 4);
    for (Fill f : kFills) {
        SCOPED_TRACE(f);
        // A whole-buffer region fills to the edge, and the row padding stays untouched.
        Paint(buffer, [](u32, u32) { return 0x0101u; });
        ASSERT_TRUE(buffer->Lock(0x40));
        u8* bits = buffer->GetBits();
        const u32 pitch = buffer->GetPitch();
        // A row holds 13 pixels of 2 bytes, 26 in all. Without a larger pitch there would be no
        // padding and the check below would test nothing.
        ASSERT_GT(pitch, w * 2);
        for (u32 y = 0; y < h; ++y) {
            std::fill(bits + y * pitch + w * 2, bits + (y + 1) * pitch, 0xEE);
        }
        EXPECT_TRUE(RunFill(buffer, f, 6, 4, 0x0202, 0x0303));
        for (u32 y = 0; y < h; ++y) {
            for (u32 i = w * 2; i < pitch; ++i) {
                EXPECT_EQ(bits[y * pitch + i], 0xEE);
            }
        }
        buffer->Unlock(0x40);
        EXPECT_EQ(Pixels(buffer), std::vector<u32>(w * h, 0x0202));

        // Areas that touch only at a corner stay apart.
        Paint(buffer, [](u32 x, u32 y) { return (x < 6) == (y < 4) ? 0x0101u : 0x0505u; });
        // The top left and bottom right blocks share 0x0101 and meet only diagonally, at (5, 3)
        // and (6, 4). A fill that also stepped diagonally would leak from one into the other.
        const std::vector<u32> corners = Pixels(buffer);
        ASSERT_TRUE(buffer->Lock(0x40));
        EXPECT_TRUE(RunFill(buffer, f, 0, 0, 0x0202, 0x0505));
        buffer->Unlock(0x40);
        const std::vector<u32> after = Pixels(buffer);
        for (u32 y = 0; y < h; ++y) {
            for (u32 x = 0; x < w; ++x) {
                const bool topLeft = x < 6 && y < 4;
                EXPECT_EQ(after[y * w + x], topLeft ? 0x0202u : corners[y * w + x]);
            }
        }

        // Seeds outside the buffer, an unlocked buffer: false, nothing changes.
        ASSERT_TRUE(buffer->Lock(0x40));
        // The first four seeds lie one step beyond each side; the last takes the extreme values,
        // where careless coordinate arithmetic would overflow.
        for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {13, 0}, {0, 9}, {INT32_MIN, INT32_MAX}}) {
            EXPECT_FALSE(RunFill(buffer, f, x, y, 0x0909, 0x0808));
        }
        buffer->Unlock(0x40);
        EXPECT_FALSE(RunFill(buffer, f, 1, 1, 0x0909, 0x0808));
        EXPECT_EQ(Pixels(buffer), after);
    }

    // A seed already of the fill colour, and a colour whose written bits equal it.
    Paint(buffer, [](u32, u32) { return 0x0707u; });
    ASSERT_TRUE(buffer->Lock(0x40));
    EXPECT_FALSE(buffer->FloodFill(3, 3, 0x0707));
    EXPECT_FALSE(buffer->FloodFillFast(3, 3, 0x0707));
    // The low 16 bits of 0x10707 are 0x0707, so the comparison has to use the value as a 16-bit
    // pixel stores it.
    EXPECT_FALSE(buffer->FloodFill(3, 3, 0x10707));
    EXPECT_FALSE(buffer->FloodFillFast(3, 3, 0x10707));
    // Boundary fills: colour = border refuses; a seed on the border or of the colour
    // answers true and changes nothing.
    EXPECT_FALSE(buffer->BoundaryFill(3, 3, 0x0707, 0x0707));
    EXPECT_FALSE(buffer->BoundaryFillFast(3, 3, 0x0707, 0x0707));
    EXPECT_TRUE(buffer->BoundaryFill(3, 3, 0x0101, 0x0707));
    EXPECT_TRUE(buffer->BoundaryFillFast(3, 3, 0x0101, 0x0707));
    EXPECT_TRUE(buffer->BoundaryFill(3, 3, 0x0707, 0x0101));
    buffer->Unlock(0x40);
    EXPECT_EQ(Pixels(buffer), std::vector<u32>(w * h, 0x0707));

    // Only 16-bit buffers are filled.
    cQNBuffer* bytes = Make(4, 4, 3);
    ASSERT_TRUE(bytes->Lock(0x40));
    for (Fill f : kFills) {
        // The seed is inside, the lock is held and colour and border differ, so the refusal comes
        // from the kind of buffer.
        EXPECT_FALSE(RunFill(bytes, f, 1, 1, 9, 8));
    }
    bytes->Unlock(0x40);
    EXPECT_EQ(Pixels(bytes), std::vector<u32>(16, 0));
}

TEST_F(FillTest, AWholeScreenRegionFillsWithoutDeepRecursion) {
    const u32 w = 1024;
    const u32 h = 768;
    cQNBuffer* buffer = Make(w, h, 4);
    for (Fill f : kFills) {
        SCOPED_TRACE(f);
        // A comb: one long winding region with every other column opened at one end.
        ASSERT_TRUE(buffer->Clear(0x0001));
        ASSERT_TRUE(buffer->Lock(0x40));
        for (u32 x = 1; x < w; x += 2) {
            // The openings alternate: x = 1 is open at the bottom row, 767, and x = 3 at the top
            // row, 0. The only way through runs down one even column and up the next.
            const u32 gap = (x / 2) % 2 ? 0 : h - 1;
            for (u32 y = 0; y < h; ++y) {
                if (y != gap) {
                    buffer->PutPixel(x, y, 0x0F0F);
                }
            }
        }
        EXPECT_TRUE(RunFill(buffer, f, 0, 0, 0x0202, 0x0F0F));
        buffer->Unlock(0x40);
        ASSERT_TRUE(buffer->Lock(0x80));
        // Column 1022 is the last even one, reached only after the fill has wound through all the
        // others.
        EXPECT_EQ(buffer->GetPixel(w - 2, h - 1), 0x0202u);
        EXPECT_EQ(buffer->GetPixel(w - 2, 0), 0x0202u);
        EXPECT_EQ(buffer->GetPixel(1, 5), 0x0F0Fu);
        buffer->Unlock(0x80);
        const std::vector<u32> pixels = Pixels(buffer);
        size_t filled = 0;
        for (u32 v : pixels) {
            filled += v == 0x0202;
        }
        // The 512 even columns of 768 pixels plus one opening in each of the 512 odd columns make
        // 393728.
        EXPECT_EQ(filled, (w / 2) * h + w / 2);
    }
}

} // namespace
