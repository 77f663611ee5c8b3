/*
 * Builds cursor files in memory, damages some of them, and checks what ReadCursorFile makes of
 * their pixels, hotspots, steps and rates. Read passes the bytes on, while Patched and Le32
 * overwrite single fields of a valid file so that each bad case differs from a good one in one
 * place. The PlatCursor tests write such files to a temporary folder and load them through the
 * platform functions. Those tests change the current cursor, which is shared state, and destroy
 * the loaded cursor at their end.
 */
#include "platform/PlatCursor.h"
#include "platform/PlatPaths.h"
#include "tests/support/CursorFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include "platform/PlatTime.h"

#include <cstring>
#include <functional>

namespace {

using namespace plat;
using voxtest::MakeAniFile;
using voxtest::MakeCurFile;
using voxtest::Pattern;
using voxtest::sAniParts;
using voxtest::sCurImage;

bool Read(const std::vector<u8>& bytes, CursorFile* out) {
    // A copy of exactly the file's bytes, so that ASan sees any read past them.
    std::vector<u8> exact(bytes);
    // An empty file is passed as a null pointer with size 0; the test of shortened copies reaches
    // this at length 0 and expects a failure.
    return ReadCursorFile(exact.empty() ? nullptr : exact.data(), exact.size(), out);
}

TEST(CursorFile, EveryDepthReadsBackAsDrawnWithItsHotspot) {
    for (u32 bits : {1u, 4u, 8u, 24u, 32u}) {
        SCOPED_TRACE(bits);
        const sCurImage image = Pattern(32, 32, bits, 7, 19);
        CursorFile file;
        ASSERT_TRUE(Read(MakeCurFile({image}), &file));
        ASSERT_EQ(file.frames.size(), 1u);
        EXPECT_FALSE(file.animated);
        const CursorImage& got = file.frames[0];
        EXPECT_EQ(got.width, 32u);
        EXPECT_EQ(got.height, 32u);
        EXPECT_EQ(got.hotX, 7u);
        EXPECT_EQ(got.hotY, 19u);
        EXPECT_EQ(got.argb, image.argb);
    }
    // Widths that leave padding in the rows.
    const sCurImage odd = Pattern(13, 5, 4, 12, 4);
    CursorFile file;
    // A row of 13 pixels at 4 bits needs 52 bits but takes 8 bytes, because bitmap rows are padded
    // to 32 bits. A reader that ignored the padding would shift each following row.
    ASSERT_TRUE(Read(MakeCurFile({odd}), &file));
    EXPECT_EQ(file.frames[0].argb, odd.argb);
}

TEST(CursorFile, TheImageNearest32x32IsTaken) {
    // Sides are listed in the file's order, which matters for ties. For {24, 64} the distances
    // from 32 are 8 and 32, so 24 wins; for {48, 16} both are 16.
    struct Case {
        std::vector<u32> sides;
        u32 expected;
    } cases[] = {
        {{16, 32, 48}, 32},
        {{48, 16}, 48}, // equally far: the first
        {{24, 64}, 24},
        {{64}, 64},
    };
    for (const Case& c : cases) {
        std::vector<sCurImage> images;
        for (u32 side : c.sides) {
            images.push_back(Pattern(side, side, 8));
        }
        CursorFile file;
        ASSERT_TRUE(Read(MakeCurFile(images), &file));
        EXPECT_EQ(file.frames[0].width, c.expected);
    }
}

TEST(CursorFile, AnimatedCursorsKeepTheirStepsAndRates) {
    const std::vector<u8> a = MakeCurFile({Pattern(32, 32, 32, 1, 2)});
    const std::vector<u8> b = MakeCurFile({Pattern(32, 32, 8, 3, 4)});
    // Frames shown in the file's order at the header's rate.
    sAniParts plain;
    plain.frames = {a, b};
    plain.defaultRate = 10;
    CursorFile file;
    ASSERT_TRUE(Read(MakeAniFile(plain), &file));
    EXPECT_TRUE(file.animated);
    ASSERT_EQ(file.frames.size(), 2u);
    EXPECT_EQ(file.frames[1].hotX, 3u);
    // Without a sequence the steps are simply the frame indices, and without rates the header's 10
    // is repeated for each step.
    EXPECT_EQ(file.steps, (std::vector<u32>{0, 1}));
    EXPECT_EQ(file.jiffies, (std::vector<u32>{10, 10}));

    // A sequence and rates of its own, icon frames (hotspot at the corner) accepted.
    sAniParts ordered;
    ordered.frames = {a, MakeCurFile({Pattern(32, 32, 4, 9, 9)}, 1)};
    ordered.steps = 3;
    ordered.sequence = {1, 0, 1};
    ordered.rates = {5, 0, 7};
    // The same CursorFile is read into again, so the reader has to replace the earlier frames,
    // steps and rates, not append to them.
    ASSERT_TRUE(Read(MakeAniFile(ordered), &file));
    EXPECT_EQ(file.steps, (std::vector<u32>{1, 0, 1}));
    EXPECT_EQ(file.jiffies, (std::vector<u32>{5, 1, 7})) << "a step lasts at least a jiffy";
    EXPECT_EQ(file.frames[1].hotX, 0u);
}

// Changes the copy of a valid file at an offset.
std::vector<u8> Patched(std::vector<u8> bytes, size_t at, std::vector<u8> with) {
    // Overwrites in place and never grows the vector: at plus the length of the new bytes must
    // stay within the file. The parameter is a copy, so the valid original can be patched again
    // for the next case.
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<long>(at));
    return bytes;
}

// Least significant byte first, as the file formats store numbers: 257 becomes 01 01 00 00.
std::vector<u8> Le32(u32 v) {
    return {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16),
            static_cast<u8>(v >> 24)};
}

TEST(CursorFile, HostileFilesFailCleanly) {
    const std::vector<u8> cur = MakeCurFile({Pattern(32, 32, 8, 2, 2)});
    // The directory takes 6 bytes and its one entry 16. Counted from here, the header has its
    // width at 4, height at 8, bit depth at 14, compression at 16 and number of colours used at
    // 32.
    const u32 dib = 22; // the image's header in a one-image file
    sAniParts parts;
    parts.frames = {cur, cur};
    const std::vector<u8> ani = MakeAniFile(parts);

    // Every shortened copy fails: nothing is read past what is there.
    for (const std::vector<u8>* file : {&cur, &ani}) {
        // The loop stops one short of the full size, since the complete file is valid and would be
        // accepted.
        for (size_t length = 0; length < file->size(); ++length) {
            CursorFile out;
            EXPECT_FALSE(Read(std::vector<u8>(file->begin(), file->begin() + length), &out))
                << length;
        }
    }

    sAniParts pastFrames = parts;
    // Only frames 0 and 1 exist, so index 2 is the first that is out of range.
    pastFrames.sequence = {0, 2};
    sAniParts shortRates = parts;
    shortRates.steps = 3;
    shortRates.sequence = {0, 1, 0};
    // Two rates for three steps would leave the last step without a duration.
    shortRates.rates = {1, 2};
    sAniParts rawFrames = parts;
    rawFrames.flags = 0;
    sAniParts missingFrames = parts;
    missingFrames.declaredFrames = 3;
    sAniParts noFrames = parts;
    noFrames.frames.clear();
    noFrames.declaredFrames = 0;
    sAniParts hugeSteps = parts;
    hugeSteps.steps = 0x7FFFFFFF;
    // In the one-image file the entry's image size is at 14 and its offset at 18. An offset of
    // 0xFFFFFFFA plus a size n wraps in 32 bits to n - 6, which would look like a position inside
    // the file. The stored height counts the colour rows and the mask rows together, so an odd 63
    // cannot be halved.
    struct Case {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {
        {"an icon directory as a cursor file", Patched(cur, 2, {1, 0})},
        {"no images", Patched(cur, 4, {0, 0})},
        {"many images claimed", Patched(cur, 4, {0xFF, 0xFF})},
        {"an image past the end", Patched(cur, 18, Le32(static_cast<u32>(cur.size())))},
        {"an image size past the end", Patched(cur, 14, Le32(0xFFFFFFF0))},
        {"an offset that wraps", Patched(cur, 18, Le32(0xFFFFFFFA))},
        {"width 0", Patched(cur, dib + 4, Le32(0))},
        {"a huge width", Patched(cur, dib + 4, Le32(257))},
        {"a negative width", Patched(cur, dib + 4, Le32(0xFFFFFFFF))},
        {"height 0", Patched(cur, dib + 8, Le32(0))},
        {"an odd height", Patched(cur, dib + 8, Le32(63))},
        {"a huge height", Patched(cur, dib + 8, Le32(0x40000000))},
        {"7 bits", Patched(cur, dib + 14, {7, 0})},
        {"compressed", Patched(cur, dib + 16, Le32(1))},
        {"more colours than the depth holds", Patched(cur, dib + 32, Le32(257))},
        {"a header larger than its image", Patched(cur, dib, Le32(0x10000))},
        {"a sequence past the frames", MakeAniFile(pastFrames)},
        {"fewer rates than steps", MakeAniFile(shortRates)},
        {"raw frames", MakeAniFile(rawFrames)},
        {"fewer frames than declared", MakeAniFile(missingFrames)},
        {"no frames", MakeAniFile(noFrames)},
        {"a huge step count", MakeAniFile(hugeSteps)},
        {"a chunk past the end", Patched(ani, 16, Le32(0x7FFFFFF0))},
        // The first frame's directory starts after RIFF, anih, LIST and icon headers.
        {"a frame that is no cursor", Patched(ani, 76, {1, 0})},
    };
    for (const Case& c : cases) {
        CursorFile out;
        EXPECT_FALSE(Read(c.bytes, &out)) << c.what;
    }
    CursorFile out;
    // The size says 10 bytes but there is no data, so the pointer must be checked as well as the
    // size.
    EXPECT_FALSE(ReadCursorFile(nullptr, 10, &out));
    EXPECT_FALSE(ReadCursorFile(cur.data(), cur.size(), nullptr));
}

TEST(PlatCursor, FilesAndStockShapesMakeCursorsThatCanBeCurrent) {
    voxtest::TempFolder folder;
    voxtest::WriteBytes(folder.Path() + "/Pointer.cur", MakeCurFile({Pattern(32, 32, 32, 4, 5)}));
    // These four bytes begin a cursor directory but end before its image count.
    voxtest::WriteBytes(folder.Path() + "/broken.cur", {0, 0, 2, 0});
    const std::string windows = MapToWindowsPath(folder.Path(), true);
    EXPECT_EQ(LoadCursorFromFile(windows + "missing.cur"), nullptr);
    EXPECT_EQ(LoadCursorFromFile(windows + "broken.cur"), nullptr);
    // Opening ignores the case of a name.
    CursorHandle cursor = LoadCursorFromFile(windows + "POINTER.CUR");
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(GetCursorFile(cursor), nullptr);
    EXPECT_EQ(GetCursorFile(cursor)->frames[0].hotY, 5u);

    CursorHandle arrow = LoadStockCursor(kCursorArrow);
    EXPECT_EQ(LoadStockCursor(kCursorArrow), arrow) << "one shared cursor per code";
    EXPECT_EQ(GetCursorStockCode(arrow), kCursorArrow);
    EXPECT_EQ(GetCursorFile(arrow), nullptr);
    EXPECT_EQ(LoadStockCursor(0x7F05), nullptr);
    EXPECT_FALSE(DestroyCursor(arrow)) << "stock cursors stay";

    SetCursor(arrow);
    // SetCursor returns the cursor that was current before, here the arrow set on the line above.
    EXPECT_EQ(SetCursor(cursor), arrow);
    EXPECT_EQ(GetCursor(), cursor);
    // Destroying the current cursor is allowed and also takes it out of use, so no destroyed
    // handle stays current. The second attempt below must recognise the handle as gone.
    EXPECT_TRUE(DestroyCursor(cursor));
    EXPECT_EQ(GetCursor(), nullptr) << "the default arrow takes its place";
    EXPECT_FALSE(DestroyCursor(cursor));
}

TEST(PlatCursor, AnAnimatedCursorStepsOnAsThePumpRuns) {
    voxtest::TempFolder folder;
    sAniParts parts;
    parts.frames = {MakeCurFile({Pattern(32, 32, 32)}), MakeCurFile({Pattern(16, 16, 8)})};
    parts.rates = {1, 600}; // a sixtieth of a second, then ten seconds
    voxtest::WriteBytes(folder.Path() + "/busy.ani", MakeAniFile(parts));
    CursorHandle busy = LoadCursorFromFile(MapToWindowsPath(folder.Path(), true) + "busy.ani");
    ASSERT_NE(busy, nullptr);
    ASSERT_TRUE(GetCursorFile(busy)->animated);
    SetCursor(busy);
    EXPECT_EQ(GetCursorFrameShown(), 0u);
    // 40 ms is well past the first step's sixtieth of a second, about 17 ms, and far from the end
    // of the second step. The long second step keeps a slow machine from running on to frame 0
    // again.
    Sleep(40);
    // The frame is advanced by this call, which compares the time passed with the step's duration;
    // the second call comes too early to move on.
    AnimateCursor();
    EXPECT_EQ(GetCursorFrameShown(), 1u);
    AnimateCursor();
    EXPECT_EQ(GetCursorFrameShown(), 1u) << "the second step lasts";
    DestroyCursor(busy);
}

} // namespace
