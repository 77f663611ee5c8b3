// The WAVE and XA readers over files of our own generators, good and damaged.
#include "SoundHarness.h"

#include "framework/sound/QNWave.h"
#include "framework/sound/WaveXA.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

using voxtest::SoundHarness;

// ReadAll hands over an array that the caller must free with delete[], so the bytes are copied
// into a vector and the block is released here. When no block comes back, the result is an empty
// vector.
std::vector<u8> ReadAllOf(cIQNWaveReader& reader) {
    u8* block = nullptr;
    u32 count = 0;
    EXPECT_TRUE(reader.ReadAll(&block, &count));
    std::vector<u8> out;
    if (block) {
        out.assign(block, block + count);
        delete[] block;
    }
    return out;
}

// Reads in pieces of the given sizes, in turn, until a read of 8 bytes or more brings
// nothing (the XA reader gives whole frames only, so a smaller one may bring nothing).
std::vector<u8> ReadInPieces(cIQNWaveReader& reader, const std::vector<u32>& sizes) {
    std::vector<u8> out;
    // Each size must be at most 64, the length of this buffer, and the list needs at least one
    // size of 8 or more, because only such a read can end the loop.
    std::vector<u8> piece(64);
    for (size_t i = 0;; ++i) {
        const u32 n = sizes[i % sizes.size()];
        const u32 got = reader.Read(piece.data(), n);
        // The largest frame in these tests is 4 bytes (16-bit stereo), so a read of 8 has room for
        // a whole one and a zero then means the end. A zero from a smaller read just moves on to
        // the next size.
        if (got == 0 && n >= 8) {
            break;
        }
        EXPECT_LE(got, n);
        out.insert(out.end(), piece.begin(), piece.begin() + got);
    }
    return out;
}

// A row's shape edits a default recipe of 16-bit stereo at 22,050 Hz, so it sets only what differs
// from that.
struct WaveCase {
    const char* name;
    std::function<void(soundgen::WaveSpec&)> shape;
    u32 error; // 0: Init succeeds and the samples read back
};

// Error 3 marks a refused RIFF form or format and 5 a file without "data". The rows with 0
// channels, 0 bits and rate 0 put a non-zero align or average beside the zero, so that only the
// named field is zero. An align of 3 stands where 2 x 16 / 8 = 4 belongs, and an average of 1000
// where 22,050 x 4 = 88,200 does.
const WaveCase kWaveCases[] = {
    {"8-bit mono 11,025 Hz", [](auto& s) { s.bits = 8, s.channels = 1, s.rate = 11025; }, 0},
    {"8-bit stereo 22,050 Hz", [](auto& s) { s.bits = 8, s.channels = 2, s.rate = 22050; }, 0},
    {"16-bit mono 44,100 Hz", [](auto& s) { s.bits = 16, s.channels = 1, s.rate = 44100; }, 0},
    {"16-bit stereo 22,050 Hz", [](auto& s) { s.rate = 22050; }, 0},
    {"\"fmt \" of 18 bytes", [](auto& s) { s.fmtSize = 18; }, 0},
    {"\"fmt \" of 40 bytes", [](auto& s) { s.fmtSize = 40; }, 0},
    {"LIST before \"data\"", [](auto& s) { s.listBeforeData = true; }, 0},
    {"an odd chunk before \"data\"", [](auto& s) { s.oddBeforeData = true, s.frames = 7; }, 0},
    {"JUNK before \"fmt \"", [](auto& s) { s.junkBeforeFmt = true; }, 0},
    {"tag 2 (ADPCM)", [](auto& s) { s.tag = 2; }, 3},
    {"tag 0xFFFE (extensible)", [](auto& s) { s.tag = 0xFFFE; }, 3},
    {"another RIFF form", [](auto& s) { s.riffForm = soundgen::FourCC("AVI "); }, 3},
    {"\"fmt \" of 14 bytes", [](auto& s) { s.fmtSize = 14; }, 3},
    {"no \"data\"", [](auto& s) { s.noData = true; }, 5},
    {"3 channels", [](auto& s) { s.channels = 3; }, 3},
    {"0 channels", [](auto& s) { s.channels = 0, s.alignOverride = 2; }, 3},
    {"24 bits", [](auto& s) { s.bits = 24; }, 3},
    {"0 bits", [](auto& s) { s.bits = 0, s.alignOverride = 2; }, 3},
    {"a block align not channels x bits / 8", [](auto& s) { s.alignOverride = 3; }, 3},
    {"rate 0", [](auto& s) { s.rate = 0, s.averageOverride = 4; }, 3},
    {"rate 100,001", [](auto& s) { s.rate = 100001; }, 3},
    {"an average not rate x align", [](auto& s) { s.averageOverride = 1000; }, 3},
};

TEST(WaveReader, Table) {
    SoundHarness h(true, false);
    for (const WaveCase& row : kWaveCases) {
        SCOPED_TRACE(row.name);
        soundgen::WaveSpec recipe;
        // Set before the shape runs, so that a row can replace it, as the one with the odd chunk
        // does with 7 frames.
        recipe.frames = 1000;
        row.shape(recipe);
        const std::string path = h.WriteWave("t.wav", recipe);
        cQNWave reader;
        const bool ok = reader.Init(path.c_str());
        EXPECT_EQ(reader.GetLastError(), row.error);
        EXPECT_EQ(ok, row.error == 0);
        if (ok) {
            // The expected bytes are generated afresh from the shaped recipe and hold samples
            // only, so any byte of a LIST, JUNK or odd chunk that leaked into the data would show
            // up as a difference.
            const std::vector<u8> samples =
                soundgen::Pattern(recipe.bits, recipe.channels, recipe.frames, recipe.rate);
            EXPECT_EQ(reader.GetFormat()->channels, recipe.channels);
            EXPECT_EQ(reader.GetFormat()->samplesPerSec, recipe.rate);
            EXPECT_EQ(reader.GetFormat()->bitsPerSample, recipe.bits);
            // GetSize of the WAVE reader counts the bytes still to be read: 1000 frames of 16-bit
            // stereo give 4000 here, and 0 once the pieces have used them up.
            EXPECT_EQ(reader.GetSize(), samples.size());
            // The odd sizes split 16-bit samples between two reads, which the WAVE reader must
            // allow, as it counts in bytes and not in frames.
            EXPECT_EQ(ReadInPieces(reader, {1, 2, 3, 5, 7, 64}), samples);
            // Read to the end, then again from the start.
            EXPECT_EQ(reader.GetSize(), 0u);
            EXPECT_TRUE(reader.ReadPrepare());
            EXPECT_EQ(ReadAllOf(reader), samples);
        }
    }
    cQNWave missing;
    // The harness writes "x", but the path opened has a suffix added to it, so it names a file
    // that was not created. Failing to open gives error 4, apart from the format errors.
    EXPECT_FALSE(missing.Init(h.Write("x", {}).append("-gone").c_str()));
    EXPECT_EQ(missing.GetLastError(), 4u);
}

TEST(WaveReader, InitTwiceKeepsTheFirstFile) {
    SoundHarness h(true, false);
    soundgen::WaveSpec first;
    first.frames = 10;
    soundgen::WaveSpec second;
    second.frames = 20;
    cQNWave reader;
    ASSERT_TRUE(reader.Init(h.WriteWave("a.wav", first).c_str()));
    // The frame counts differ so that the size tells which file is open: 10 frames of 4 bytes are
    // 40, while the second file would give 80. The refused call leaves error 2 and does not
    // disturb the reader.
    EXPECT_FALSE(reader.Init(h.WriteWave("b.wav", second).c_str()));
    EXPECT_EQ(reader.GetLastError(), 2u);
    EXPECT_EQ(reader.GetSize(), 40u);
    EXPECT_TRUE(reader.Close());
    // Close reports whether there was a file to close, so a second call returns false.
    EXPECT_FALSE(reader.Close());
}

TEST(WaveReader, DamagedFilesNeverReadPastWhatTheyHold) {
    SoundHarness h(true, false);
    soundgen::WaveSpec recipe;
    recipe.frames = 50;
    recipe.listBeforeData = true;
    const std::vector<u8> whole = soundgen::MakeWave(recipe);
    const std::vector<u8> samples = soundgen::Pattern(16, 2, 50, 22050);
    // Cut at every byte: Init fails, or the data read is a prefix of the samples.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::string path =
            h.Write("cut.wav", std::vector<u8>(whole.begin(), whole.begin() + cut));
        cQNWave reader;
        if (reader.Init(path.c_str())) {
            const std::vector<u8> got = ReadInPieces(reader, {3, 64});
            // This has to be an ASSERT: std::equal below is given no end for the samples, so a
            // longer result would make it run past them.
            ASSERT_LE(got.size(), samples.size());
            EXPECT_TRUE(std::equal(got.begin(), got.end(), samples.begin()));
        } else {
            EXPECT_NE(reader.GetLastError(), 0u);
        }
    }
    {
        SCOPED_TRACE("a data size beyond the file becomes what the file holds");
        // The recipe keeps this claimed size for the next block too, so the file with the huge
        // LIST chunk also claims too much data. Here the 50 frames really present limit the size
        // to 200 bytes.
        recipe.claimedDataSize = 0xFFFFFFF0;
        cQNWave reader;
        ASSERT_TRUE(reader.Init(h.WriteWave("big.wav", recipe).c_str()));
        EXPECT_EQ(reader.GetSize(), samples.size());
        EXPECT_EQ(ReadAllOf(reader), samples);
    }
    {
        SCOPED_TRACE("a chunk of nearly 4 GiB before \"data\" hides it");
        std::vector<u8> bytes = soundgen::MakeWave(recipe);
        // The LIST chunk's size field follows "fmt " (12 + 8 + 16) and its id.
        const size_t listSize = 12 + 24 + 4;
        // The LIST body starts at byte 44. Adding this size in 32 bits would wrap to 39, or 40
        // with the pad byte of an odd chunk, which is back inside the chunk's own header. The
        // search must instead run off the end of the file and report that there is no "data".
        const u32 huge = 0xFFFFFFFB;
        std::memcpy(&bytes[listSize], &huge, 4);
        cQNWave reader;
        EXPECT_FALSE(reader.Init(h.Write("hidden.wav", bytes).c_str()));
        EXPECT_EQ(reader.GetLastError(), 5u);
    }
}

// ---- XA ----------------------------------------------------------------------------------

std::vector<u8> XAHeader(u16 channels, u32 decoded, const char magic[2] = "XA") {
    std::vector<u8> out = {static_cast<u8>(magic[0]), static_cast<u8>(magic[1]), 7, 9};
    auto put16 = [&](u32 v) {
        out.push_back(static_cast<u8>(v));
        out.push_back(static_cast<u8>(v >> 8));
    };
    auto put32 = [&](u32 v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put32(decoded);
    put16(1);
    put16(channels);
    put32(22050);
    put32(22050 * 2 * channels);
    put16(2 * channels);
    put16(16);
    return out;
}

// Uses a new reader on each call, so no predictor history is carried over from an earlier file.
// The buffer is first sized to what the reader offers, then cut to what Read delivered.
std::vector<i16> Decode(SoundHarness& h, const std::vector<u8>& file, u32 read = 1 << 20) {
    cWaveXA reader;
    EXPECT_TRUE(reader.Init(h.Write("t.xa", file).c_str()));
    std::vector<u8> out(std::min(read, reader.GetSize()));
    out.resize(reader.Read(out.data(), static_cast<u32>(out.size())));
    return voxtest::AsSamples(out);
}

TEST(XAReader, EdgeCases) {
    SoundHarness h(true, false);
    {
        SCOPED_TRACE("code 7, shift 0, filter 0 gives 28,672; code -8, shift 12 gives -8");
        // A block is one header byte and 14 bytes of 4-bit codes, high half first, which makes 28
        // samples or 56 decoded bytes. The header byte holds the filter in its high half and the
        // shift in its low half. A sample is code x 4096 >> shift plus the prediction, so 0x70
        // under shift 0 gives 7 x 4096 = 28,672.
        std::vector<u8> file = XAHeader(1, 56);
        std::vector<u8> block(15, 0);
        block[1] = 0x70;
        file.insert(file.end(), block.begin(), block.end());
        block[0] = 0x0C;
        block[1] = 0x80;
        file.insert(file.end(), block.begin(), block.end());
        // The header promises 56 bytes, so only the first of the two blocks is delivered. The
        // second one is therefore checked in a file of its own below.
        const std::vector<i16> samples = Decode(h, file);
        ASSERT_EQ(samples.size(), 28u);
        EXPECT_EQ(samples[0], 28672);
    }
    {
        std::vector<u8> file = XAHeader(1, 56);
        std::vector<u8> block(15, 0);
        block[0] = 0x0C;
        block[1] = 0x80;
        file.insert(file.end(), block.begin(), block.end());
        // Code 8 is negative in 4 bits: -8 x 4096 = -32,768, and shifting that right by 12 gives
        // -8.
        EXPECT_EQ(Decode(h, file)[0], -8);
    }
    {
        SCOPED_TRACE("filter 1 with p1 = 1000 and code 0 gives 938, the tie to even");
        // Two blocks of 56 decoded bytes. The first ends on 1024, and filter 1 carries 60/64 of
        // that, 960, across the block boundary.
        std::vector<u8> file = XAHeader(1, 112);
        std::vector<u8> block(15, 0x11);
        block[0] = 0x02; // filter 0, shift 2: every code 1 is 1024
        file.insert(file.end(), block.begin(), block.end());
        block.assign(15, 0);
        block[0] = 0x19; // filter 1, shift 9: 960 + 5 x 8 = 1000, then 937.5
        block[1] = 0x50;
        file.insert(file.end(), block.begin(), block.end());
        const std::vector<i16> samples = Decode(h, file);
        ASSERT_EQ(samples.size(), 56u);
        EXPECT_EQ(samples[27], 1024);
        EXPECT_EQ(samples[28], 1000);
        EXPECT_EQ(samples[29], 938);
    }
    {
        SCOPED_TRACE("\"XA\" and any two bytes; a second letter other than A fails with 3");
        std::vector<u8> file = XAHeader(1, 56, "XB");
        // One full block follows the header, so the second letter is the only thing wrong with
        // this file.
        file.resize(file.size() + 15, 0);
        cWaveXA reader;
        EXPECT_FALSE(reader.Init(h.Write("b.xa", file).c_str()));
        EXPECT_EQ(reader.GetLastError(), 3u);
    }
    soundgen::XASpec stereo;
    stereo.channels = 2;
    stereo.samples = soundgen::Pattern16(2, 280, 11);
    const std::vector<u8> stereoFile = soundgen::EncodeXA(stereo);
    const std::vector<i16> whole = Decode(h, stereoFile);
    {
        SCOPED_TRACE("stereo reads of 16 and 12 bytes give 4 and 3 frames; the next goes on");
        cWaveXA reader;
        ASSERT_TRUE(reader.Init(h.Write("s.xa", stereoFile).c_str()));
        i16 frames[64];
        // Samples are compared by their place in the interleaved whole: 16 bytes are 8 samples, so
        // the next read starts at 8, then at 14 and at 24. The four reads take 13 frames, fewer
        // than the 28 in a block, so each later one has to resume in the middle of a block.
        EXPECT_EQ(reader.Read(frames, 16), 16u);
        EXPECT_TRUE(std::equal(frames, frames + 8, whole.begin()));
        EXPECT_EQ(reader.Read(frames, 12), 12u);
        EXPECT_TRUE(std::equal(frames, frames + 6, whole.begin() + 8));
        EXPECT_EQ(reader.Read(frames, 20), 20u);
        EXPECT_TRUE(std::equal(frames, frames + 10, whole.begin() + 14));
        // Whole frames only: 7 bytes give one frame.
        EXPECT_EQ(reader.Read(frames, 7), 4u);
        EXPECT_TRUE(std::equal(frames, frames + 2, whole.begin() + 24));
    }
    {
        SCOPED_TRACE("odd-sized reads deliver the same samples as one read");
        cWaveXA reader;
        ASSERT_TRUE(reader.Init(h.Write("s.xa", stereoFile).c_str()));
        // With 4-byte stereo frames the reads of 1, 2 and 3 bytes bring nothing and 13 brings 12.
        // They must not lose samples either way. The mono file repeats this with 2-byte frames,
        // where 3 brings 2 and 9 brings 8.
        EXPECT_EQ(voxtest::AsSamples(ReadInPieces(reader, {1, 2, 3, 4, 5, 6, 7, 13, 60})), whole);
        soundgen::XASpec mono;
        mono.samples = soundgen::Pattern16(1, 300, 5);
        const std::vector<u8> monoFile = soundgen::EncodeXA(mono);
        const std::vector<i16> monoWhole = Decode(h, monoFile);
        cWaveXA monoReader;
        ASSERT_TRUE(monoReader.Init(h.Write("m.xa", monoFile).c_str()));
        EXPECT_EQ(voxtest::AsSamples(ReadInPieces(monoReader, {1, 2, 3, 6, 7, 9})), monoWhole);
    }
    {
        SCOPED_TRACE("rewinding keeps the predictor's history");
        cWaveXA reader;
        ASSERT_TRUE(reader.Init(h.Write("s.xa", stereoFile).c_str()));
        std::vector<u8> first(reader.GetSize());
        ASSERT_EQ(reader.Read(first.data(), reader.GetSize()), first.size());
        // ReadPrepare goes back to the first block but leaves the last decoded samples in the
        // predictor. An opening block whose filter uses earlier samples then decodes differently,
        // so the second pass has the same length and other values.
        ASSERT_TRUE(reader.ReadPrepare());
        std::vector<u8> again(reader.GetSize());
        ASSERT_EQ(reader.Read(again.data(), reader.GetSize()), again.size());
        EXPECT_NE(again, first);
    }
}

TEST(XAReader, DamagedFilesDeliverNoStaleData) {
    SoundHarness h(true, false);
    soundgen::XASpec recipe;
    recipe.samples = soundgen::Pattern16(1, 560, 2);
    const std::vector<u8> whole = soundgen::EncodeXA(recipe);
    const std::vector<i16> samples = Decode(h, whole);
    ASSERT_EQ(samples.size(), 560u);
    // Cut at every byte: Init fails (header) or the samples are a prefix.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        cWaveXA reader;
        const bool ok = reader.Init(
            h.Write("cut.xa", std::vector<u8>(whole.begin(), whole.begin() + cut)).c_str());
        // The 24 header bytes alone are enough for Init, even with no block behind them.
        EXPECT_EQ(ok, cut >= 24);
        if (ok) {
            EXPECT_LE(reader.GetSize(), 2 * samples.size());
            const std::vector<i16> got = voxtest::AsSamples(ReadInPieces(reader, {2, 5, 64}));
            // Asked after all the reads, GetSize still equals everything delivered. For the XA
            // reader it is thus the total, unlike the WAVE reader's count of what is left.
            EXPECT_EQ(got.size() * 2, reader.GetSize());
            EXPECT_TRUE(std::equal(got.begin(), got.end(), samples.begin()));
        } else {
            EXPECT_NE(reader.GetLastError(), 0u);
        }
    }
    {
        SCOPED_TRACE("a header size beyond the blocks is capped at what they give");
        soundgen::XASpec big = recipe;
        big.claimedSize = 0xFFFFFFF0;
        cWaveXA reader;
        ASSERT_TRUE(reader.Init(h.Write("big.xa", soundgen::EncodeXA(big)).c_str()));
        // All 560 samples come from 20 blocks, so the size is 1120 bytes whatever the header
        // claims.
        EXPECT_EQ(reader.GetSize(), 2 * samples.size());
    }
    // Each row breaks one rule and keeps the other fields in step with it. For 3 channels, align
    // is 6 and average is 22,050 x 6 = 132,300, so a mismatch there cannot be what makes Init
    // fail.
    const struct {
        const char* name;
        u16 channels;
        u16 bits;
        u16 align;
        u32 rate;
        u32 average;
    } bad[] = {{"3 channels", 3, 16, 6, 22050, 132300},
               {"8 bits", 1, 8, 1, 22050, 22050},
               {"a wrong align", 2, 16, 2, 22050, 44100},
               {"rate 0", 1, 16, 2, 0, 0},
               {"a wrong average", 1, 16, 2, 22050, 1}};
    for (const auto& row : bad) {
        SCOPED_TRACE(row.name);
        std::vector<u8> file = whole;
        auto put16 = [&](size_t at, u32 v) {
            file[at] = static_cast<u8>(v);
            file[at + 1] = static_cast<u8>(v >> 8);
        };
        // The offsets are those of the header built by XAHeader. Rate and average are 32-bit
        // fields, written as two halves with the low one first.
        put16(10, row.channels);
        put16(12, row.rate & 0xFFFF);
        put16(14, row.rate >> 16);
        put16(16, row.average & 0xFFFF);
        put16(18, row.average >> 16);
        put16(20, row.align);
        put16(22, row.bits);
        cWaveXA reader;
        EXPECT_FALSE(reader.Init(h.Write("bad.xa", file).c_str()));
        EXPECT_EQ(reader.GetLastError(), 3u);
    }
    {
        SCOPED_TRACE("filters above 3 predict nothing");
        std::vector<u8> file = XAHeader(1, 56);
        std::vector<u8> block(15, 0x11);
        // Filter 15, shift 2, and every code is 1, so each sample is 4096 >> 2 = 1024. If filter 1
        // were applied, the second sample would already be 1024 + 960 = 1984, so the last one
        // still being 1024 shows that nothing was predicted.
        block[0] = 0xF2;
        file.insert(file.end(), block.begin(), block.end());
        const std::vector<i16> got = Decode(h, file);
        ASSERT_EQ(got.size(), 28u);
        EXPECT_EQ(got[27], 1024);
    }
}

} // namespace
