// The LZ codec: the byte-exact encoder in both modes against its vectors and an
// independent reference encoder, the bounded decoder against hostile streams, and the
// compressor object.
#include "LZLiteralWalk.h"
#include "ResourceTestSupport.h"
#include "bench/CodecInputs.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/resources/QNLZCompressor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

using restest::Bytes;
using restest::Cat;
using restest::ReadHostFile;
using restest::Text;

// QNCompress takes the mode by pointer, so these need addresses. A null pointer is a third way to
// call it, and the bbbbabab vectors expect it to give the thorough bytes.
const u32 kFast = 1;
const u32 kThorough = 0;

// The room is the input size times 10/9 plus 1000, the formula MaxCompressedSize is held to
// further down. A refused input returns 0 and comes back as an empty vector, which cannot equal a
// real stream.
std::vector<u8> Pack(const std::vector<u8>& input, const u32* mode) {
    std::vector<u8> out(input.size() * 10 / 9 + 1000);
    const u32 n = QNCompress(input.data(), static_cast<i32>(input.size()), out.data(), mode);
    out.resize(n);
    return out;
}

// Unpacks into a buffer of exactly the declared size, guarded on both sides.
bool Unpack(const std::vector<u8>& stream, std::vector<u8>* out, u32* consumed = nullptr) {
    // The size is the stream's own claim, so the guards stand directly around what the header
    // promises.
    const u32 size = QNUnpackedSize(stream.data(), static_cast<u32>(stream.size()));
    std::vector<u8> guarded(size + 64, 0xA5);
    u32 used = 0;
    const u32 answer = QNDecompress(stream.data(), static_cast<u32>(stream.size()), &used,
                                    guarded.data() + 32, size);
    for (u32 i = 0; i < 32; ++i) {
        EXPECT_EQ(guarded[i], 0xA5);
        EXPECT_EQ(guarded[32 + size + i], 0xA5);
    }
    if (consumed) {
        *consumed = used;
    }
    out->assign(guarded.begin() + 32, guarded.begin() + 32 + size);
    // The consumed count matters most for an empty block: its answer of 0 equals the size and
    // looks like a failure, but a failed decode reports 0 bytes consumed.
    return answer == size && used == stream.size();
}

// Half open: Range(0, 112) ends with 111, so Range(112, 200) continues it without a repeat.
std::vector<u8> Range(int from, int to) {
    std::vector<u8> bytes;
    for (int i = from; i < to; ++i) {
        bytes.push_back(static_cast<u8>(i));
    }
    return bytes;
}

// xorshift32, as the reference script uses it.
class cRandom {
public:
    // The seed must not be zero: shifting and XORing zero gives zero again, and the sequence would
    // never leave it.
    explicit cRandom(u32 seed) : m_state(seed) {}
    // The shifts and their order fix the whole sequence, and with it the inputs behind the
    // fixtures. Seed 1 becomes 0x2001, is unchanged by the right shift and ends as 0x42021, so the
    // first byte of random_4k is 0x21.
    u32 Next() {
        u32 x = m_state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return m_state = x;
    }
    // Each call moves the state on by one step, so adding, dropping or reordering a draw changes
    // the draws after it. n must not be zero.
    u32 Below(u32 n) { return Next() % n; }

private:
    u32 m_state;
};

// The reference script's inputs.
std::vector<u8> ReferenceInput(const std::string& name) {
    std::vector<u8> out;
    if (name == "random_4k") {
        cRandom r(1);
        while (out.size() < 4096) {
            out.push_back(static_cast<u8>(r.Below(256)));
        }
    } else if (name == "text_64k") {
        // Words are picked by index modulo the 37 entries, so both their order and their number
        // are part of the input.
        static const char* const kWords[] = {
            "the",    "of",     "and",    "to",    "in",    "is",     "was",    "for",
            "that",   "with",   "as",     "on",    "by",    "at",     "from",   "house",
            "roof",   "wall",   "street", "block", "tower", "brick",  "window", "door",
            "stone",  "garden", "city",   "park",  "river", "bridge", "market", "square",
            "corner", "north",  "south",  "east",  "west"};
        cRandom r(2);
        while (out.size() < 65536) {
            const std::string word = kWords[r.Below(std::size(kWords))];
            out.insert(out.end(), word.begin(), word.end());
            out.push_back(r.Below(12) == 0 ? '\n' : ' ');
        }
        // The last word may run past 65536 bytes; the cut makes the length exact.
        out.resize(65536);
    } else if (name == "mixed_256k") {
        cRandom r(3);
        while (out.size() < 262144) {
            const u32 kind = r.Below(4);
            // The kind is drawn before this test, so the draw is spent even while the output is
            // under 16 bytes and random bytes are forced. Checking the size first would shift the
            // sequence.
            if (kind == 0 || out.size() < 16) {
                const u32 n = 1 + r.Below(400);
                for (u32 i = 0; i < n; ++i) {
                    out.push_back(static_cast<u8>(r.Below(256)));
                }
            } else if (kind == 1) {
                const u8 value = static_cast<u8>(r.Below(256));
                out.insert(out.end(), 1 + r.Below(300), value);
            } else {
                // Distances reach 140000, a little past the 131072-byte window, so a repeat can
                // lie out of the encoder's reach.
                const u32 distance =
                    1 + r.Below(static_cast<u32>(std::min<size_t>(out.size(), 140000)));
                const u32 length = 3 + r.Below(1200);
                const size_t start = out.size() - distance;
                // Going byte by byte lets the copy read what it has just written: at distance 2
                // and length 6, "ab" grows into "abababab".
                for (u32 i = 0; i < length; ++i) {
                    out.push_back(out[start + i]);
                }
            }
        }
        out.resize(262144);
    } else if (name == "letters_16k") {
        cRandom r(4);
        while (out.size() < 16384) {
            out.push_back("ab"[r.Below(2)]);
        }
    }
    return out;
}

// Bytes whose three-byte sequences never repeat.
std::vector<u8> UniqueTriples(size_t count) {
    // Three bytes is the shortest copy the format can code, so this data leaves the encoder
    // nothing but literals, and a repeat appended by a test is the one thing to find.
    std::vector<u8> out;
    std::vector<bool> seen(1 << 24);
    cRandom r(99);
    while (out.size() < count) {
        const u8 next = static_cast<u8>(r.Below(256));
        if (out.size() >= 2) {
            const u32 triple = (u32{out[out.size() - 2]} << 16) | (u32{out.back()} << 8) | next;
            // A repeated triple drops the drawn byte and draws again. The loop ends as long as the
            // last two bytes still have an unused follower; the 70000 bytes asked for at most use
            // a small part of the 2^24 triples.
            if (seen[triple]) {
                continue;
            }
            seen[triple] = true;
        }
        out.push_back(next);
    }
    return out;
}

// In the row of 200 bytes nothing repeats and a run carries at most 112 literals, so FB (0xE0 +
// 112 / 4 - 1) takes the first 112 and F5 the other 88.
TEST(QNLZCodec, VectorsEncodeExactlyAndDecodeBack) {
    // The bbbbabab rows show where the modes part. Both begin with a literal b and a copy of three
    // from distance 1. Fast mode enters just the first position of that copy, so it cannot find
    // the "bab" at position 3 and writes abab as literals. Thorough mode has entered position 3
    // and writes a literal a with a copy of three from distance 2.
    struct Case {
        const char* name;
        std::vector<u8> input;
        const u32* mode;
        std::vector<u8> stream;
    } cases[] = {
        {"empty fast", {}, &kFast, Bytes({0x10, 0xFB, 0, 0, 0, 0xFC})},
        {"empty thorough", {}, &kThorough, Bytes({0x10, 0xFB, 0, 0, 0, 0xFC})},
        {"abc", Text("abc"), &kFast, Bytes({0x10, 0xFB, 0, 0, 3, 0xFF, 0x61, 0x62, 0x63})},
        {"abcabcabcabc", Text("abcabcabcabc"), &kFast,
         Bytes({0x10, 0xFB, 0, 0, 0x0C, 0x1B, 0x02, 0x61, 0x62, 0x63, 0xFC})},
        {"abcabcabcabc thorough", Text("abcabcabcabc"), &kThorough,
         Bytes({0x10, 0xFB, 0, 0, 0x0C, 0x1B, 0x02, 0x61, 0x62, 0x63, 0xFC})},
        {"20 x a", std::vector<u8>(20, 'a'), &kFast,
         Bytes({0x10, 0xFB, 0, 0, 0x14, 0x8F, 0x40, 0x00, 0x61, 0xFC})},
        {"bytes 0..199", Range(0, 200), &kFast,
         Cat({Bytes({0x10, 0xFB, 0, 0, 0xC8, 0xFB}), Range(0, 112), Bytes({0xF5}), Range(112, 200),
              Bytes({0xFC})})},
        {"bbbbabab fast", Text("bbbbabab"), &kFast,
         Bytes({0x10, 0xFB, 0, 0, 8, 0x01, 0x00, 0x62, 0xE0, 0x61, 0x62, 0x61, 0x62, 0xFC})},
        {"bbbbabab thorough", Text("bbbbabab"), &kThorough,
         Bytes({0x10, 0xFB, 0, 0, 8, 0x01, 0x00, 0x62, 0x01, 0x01, 0x61, 0xFC})},
        {"bbbbabab without flag", Text("bbbbabab"), nullptr,
         Bytes({0x10, 0xFB, 0, 0, 8, 0x01, 0x00, 0x62, 0x01, 0x01, 0x61, 0xFC})},
    };
    for (const Case& c : cases) {
        // The decoder is given the expected stream, not the encoder's output, so a mistake made
        // alike on both sides cannot cancel out.
        EXPECT_EQ(Pack(c.input, c.mode), c.stream) << c.name;
        std::vector<u8> back;
        EXPECT_TRUE(Unpack(c.stream, &back)) << c.name;
        EXPECT_EQ(back, c.input) << c.name;
    }

    // A 40-byte repeat at distance 1030 or 1020 rides a three-byte code with L literals.
    const std::vector<u8> unique = UniqueTriples(1100);
    // Less one, the distances are 0x405 and 0x3FB, on either side of the 1024 where the two-byte
    // code stops. A length of 40 is too long for that code anyway, so both take three bytes, the
    // first being 0x80 + 36 = 0xA4.
    for (u32 distance : {1030u, 1020u}) {
        for (u32 literals = 0; literals < 4; ++literals) {
            // The literals before the copy: all of them, modulo the runs of four.
            const u32 prefix = distance + ((literals + 4 - distance % 4) % 4);
            std::vector<u8> input(unique.begin(), unique.begin() + prefix);
            const u32 start = prefix - distance;
            input.insert(input.end(), unique.begin() + start, unique.begin() + start + 40);
            for (const u32* mode : {&kFast, &kThorough}) {
                const auto stream = Pack(input, mode);
                // Without this, a stream that is too short would put the iterators below in front
                // of its beginning.
                ASSERT_GE(stream.size(), 4u + literals);
                // Read from the back, the stream has the end code, the copy's literals and then
                // the three code bytes. With two literals the code begins six bytes before the
                // end.
                const std::vector<u8> code(stream.end() - 4 - literals,
                                           stream.end() - 1 - literals);
                const std::vector<u8> expected =
                    distance == 1030 ? Bytes({0xA4, static_cast<int>(literals * 64 + 0x04), 0x05})
                                     : Bytes({0xA4, static_cast<int>(literals * 64 + 0x03), 0xFB});
                EXPECT_EQ(code, expected) << distance << " " << literals;
                EXPECT_EQ(stream.back(), 0xFC);
                std::vector<u8> back;
                EXPECT_TRUE(Unpack(stream, &back));
                EXPECT_EQ(back, input);
            }
        }
    }
}

TEST(QNLZCodec, DecoderReadsEveryForm) {
    // The 11 FB form: three more bytes, the size at offset 5.
    const auto longForm =
        Bytes({0x11, 0xFB, 0xAA, 0xBB, 0xCC, 0, 0, 0x0C, 0x1B, 0x02, 0x61, 0x62, 0x63, 0xFC});
    std::vector<u8> back;
    EXPECT_TRUE(Unpack(longForm, &back));
    EXPECT_EQ(back, Text("abcabcabcabc"));
    // Eight bytes are exactly the long header, so the size has to be readable without any packed
    // data behind it.
    EXPECT_EQ(QNUnpackedSize(longForm.data(), 8), 12u);

    // 1B 02: three literals, then nine bytes from distance 3, overlapping what it writes.
    EXPECT_TRUE(Unpack(Bytes({0x10, 0xFB, 0, 0, 0x0C, 0x1B, 0x02, 'x', 'y', 'z', 0xFC}), &back));
    EXPECT_EQ(back, Text("xyzxyzxyzxyz"));
    // 8F 40 00: one literal and nineteen from distance 1.
    EXPECT_TRUE(Unpack(Bytes({0x10, 0xFB, 0, 0, 0x14, 0x8F, 0x40, 0x00, 'q', 0xFC}), &back));
    EXPECT_EQ(back, std::vector<u8>(20, 'q'));
    // A four-byte code with a distance above 65536 (bit 16 in the first byte).
    std::vector<u8> far = UniqueTriples(70000);
    far.insert(far.end(), far.begin() + 10, far.begin() + 30);
    // The twenty bytes from index 10 come again at index 70000, a distance of 69990. Less one,
    // that is 0x11165: its top bit goes into the first byte and the rest follows, giving D0 11 65
    // 0F, where 0F is the length less 5.
    const auto farStream = Pack(far, &kFast);
    EXPECT_TRUE(Unpack(farStream, &back));
    EXPECT_EQ(back, far);

    // A 1028-byte match ends the walk; a longer repeat takes several codes.
    const std::vector<u8> run(3000, 'x');
    // After one literal 2999 bytes remain: two copies of 1028 and one of 943. 1028 less 5 is
    // 0x3FF; its upper two bits sit in CD beside the literal count of 1, and its low eight are the
    // FF.
    const auto stream = Pack(run, &kFast);
    EXPECT_EQ(std::vector<u8>(stream.begin() + 5, stream.begin() + 10),
              Bytes({0xCD, 0x00, 0x00, 0xFF, 'x'}));
    EXPECT_TRUE(Unpack(stream, &back));
    EXPECT_EQ(back, run);
    u32 consumed = 0;
    // Five header bytes and the end code: the end code counts as consumed even when there is
    // nothing to write.
    EXPECT_TRUE(Unpack(Bytes({0x10, 0xFB, 0, 0, 0, 0xFC}), &back, &consumed));
    EXPECT_EQ(consumed, 6u);
}

// Stored streams are bound by these bytes: they come from the reference encoder in
// fixtures/lz_reference.py, written from the format apart from this one.
TEST(QNLZCodec, EncoderMatchesTheReferenceEncoder) {
    // The fixtures are found through the path the compiler was given for this source file, so the
    // source tree has to be there when the test runs.
    const std::filesystem::path fixtures =
        std::filesystem::path(__FILE__).parent_path() / "fixtures";
    for (const char* name : {"random_4k", "text_64k", "mixed_256k", "letters_16k"}) {
        const auto input = ReferenceInput(name);
        for (auto [mode, label] : {std::pair{&kFast, "fast"}, {&kThorough, "thorough"}}) {
            const auto file = fixtures / (std::string("lz_") + name + "_" + label + ".bin");
            const auto expected = ReadHostFile(file.string());
            // An empty fixture stops the test here, before the comparison could put the blame on
            // the encoder.
            ASSERT_FALSE(expected.empty()) << file;
            const auto stream = Pack(input, mode);
            // Comparing inside EXPECT_TRUE makes a mismatch report the two sizes instead of
            // printing up to 256 KiB of bytes.
            EXPECT_TRUE(stream == expected) << name << " " << label << ": " << stream.size()
                                            << " bytes, expected " << expected.size();
            std::vector<u8> back;
            // Unpacking the fixture also checks ReferenceInput: if its draws drift from those
            // behind the fixture, this fails too, which tells a wrong input from a wrong encoder.
            EXPECT_TRUE(Unpack(expected, &back));
            EXPECT_TRUE(back == input) << name;
        }
    }
}

// The codec's finder answers what the plain walk over every candidate answers, on inputs of
// every kind: long chains of real matches, runs, far copies across the window, the end.
TEST(QNLZCodec, EncoderWritesWhatThePlainWalkWrites) {
    // The standard fixes this generator's sequence, so the inputs are the same on each run. The
    // lambdas and the near twins draw from it in turn, so a new case that draws changes the random
    // data after it.
    std::mt19937 random(11);
    auto bytes = [&](size_t size, u32 alphabet) {
        std::vector<u8> out(size);
        for (auto& b : out) {
            // An alphabet of 256 wraps in the cast and still covers each byte value once.
            b = static_cast<u8>('a' + random() % alphabet);
        }
        return out;
    };
    // Runs of a two-byte pixel with short tails, as sprites are.
    auto pixels = [&](size_t size) {
        std::vector<u8> out;
        while (out.size() < size) {
            const u8 a = static_cast<u8>(random() % 4), b = static_cast<u8>(0xF0 + random() % 3);
            // Up to 899 pairs make 1798 bytes, more than one copy can carry.
            for (u32 n = random() % 900; n > 0; --n) {
                out.push_back(a);
                out.push_back(b);
            }
            for (u32 n = random() % 12; n > 0; --n) {
                out.push_back(static_cast<u8>(random()));
            }
        }
        out.resize(size);
        return out;
    };
    struct Case {
        std::string name;
        std::vector<u8> input;
    };
    // The mixed input is twice as long as the window, so candidates that have become too old must
    // be left out.
    std::vector<Case> cases = {
        {"random", bytes(30000, 256)},
        {"two letters", bytes(12000, 2)},
        {"three letters", bytes(12000, 3)},
        {"text", ReferenceInput("text_64k")},
        {"mixed past the window", ReferenceInput("mixed_256k")},
        {"pixel runs", pixels(60000)},
        {"one byte", std::vector<u8>(5000, 'z')},
        {"bench random, shortened", codecinputs::RandomBytes(20000)},
        {"bench words, shortened", codecinputs::Words(60000)},
        {"bench picture, 40 rows", codecinputs::Picture(380, 420)},
        {"bench two letters, shortened", codecinputs::TwoLetters(12000)},
        {"abc repeated", {}},
    };
    // Fills the case declared empty above through cases.back(), so "abc repeated" has to stay last
    // in that list.
    for (int i = 0; i < 3000; ++i) {
        cases.back().input.push_back(static_cast<u8>("abc"[i % 3]));
    }
    // Copies of one block that differ only around the longest match's end, each behind a
    // few bytes of its own: a search starts at each copy, and its comparisons near the end.
    const auto block = bytes(1100, 256);
    cases.push_back({"near twins", {}});
    for (u32 k = 0; k < 200; ++k) {
        const auto separator = bytes(6, 256);
        cases.back().input.insert(cases.back().input.end(), separator.begin(), separator.end());
        auto copy = block;
        // XOR with 1 to 255 is sure to change the byte. Copies altered at 1020 and 1035 agree for
        // 1020 bytes, just short of the 1028 limit; if both are altered at 1028 or later, the
        // limit decides.
        copy[1016 + random() % 24] ^= static_cast<u8>(1 + random() % 255);
        cases.back().input.insert(cases.back().input.end(), copy.begin(), copy.end());
    }
    // The ends of the input meet every limit: lengths 1 to 9 of each kind.
    for (size_t size = 1; size < 10; ++size) {
        cases.push_back({"short " + std::to_string(size), bytes(size, 2)});
    }
    for (const Case& c : cases) {
        for (bool fast : {true, false}) {
            const u32 mode = fast ? 1 : 0;
            const auto stream = Pack(c.input, &mode);
            EXPECT_TRUE(stream == restest::LiteralWalkPack(c.input, fast))
                << c.name << (fast ? " fast" : " thorough") << ", " << stream.size() << " bytes";
        }
    }
}

TEST(QNLZCodec, RoundTripsInBothModes) {
    cRandom r(7);
    // All sizes share r, so each input depends on those made before it. The inner loops stop at
    // size, which gives the exact length without a cut.
    auto make = [&](size_t size) {
        std::vector<u8> data;
        while (data.size() < size) {
            if (data.size() > 8 && r.Below(2) == 0) {
                const size_t distance =
                    1 + r.Below(static_cast<u32>(std::min<size_t>(data.size(), 131072)));
                const size_t length = 3 + r.Below(2000);
                const size_t start = data.size() - distance;
                for (size_t i = 0; i < length && data.size() < size; ++i) {
                    data.push_back(data[start + i]);
                }
            } else {
                for (u32 n = 1 + r.Below(50); n > 0 && data.size() < size; --n) {
                    data.push_back(static_cast<u8>(r.Below(16)));
                }
            }
        }
        return data;
    };
    // Besides the smallest inputs, the sizes lie just below, at and just above the longest copy,
    // 1028, and the window, 131072.
    for (size_t size :
         {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{1027}, size_t{1028},
          size_t{1029}, size_t{131071}, size_t{131072}, size_t{131073}, size_t{1} << 20}) {
        const auto input = make(size);
        for (const u32* mode : {&kFast, &kThorough}) {
            const auto stream = Pack(input, mode);
            ASSERT_GE(stream.size(), 6u);
            // Pack allocates this much, so a longer stream would mean that the encoder wrote past
            // its buffer.
            EXPECT_LE(stream.size(), input.size() * 10 / 9 + 1000);
            std::vector<u8> back;
            EXPECT_TRUE(Unpack(stream, &back)) << size;
            EXPECT_TRUE(back == input) << size;
        }
    }
}

TEST(QNLZCodec, HostileStreamsFailWithoutWritingOutside) {
    // A capacity of 16 would hold the result of the copy past the declared size: one literal and
    // three copied bytes make 4 where 3 are declared. That row has to fail on the declared size,
    // not for lack of room.
    struct Case {
        const char* name;
        std::vector<u8> stream;
        u32 capacity;
    } cases[] = {
        {"short header", Bytes({0x10, 0xFB, 0x00}), 16},
        {"short long header", Bytes({0x11, 0xFB, 0, 0, 0, 0, 0}), 16},
        {"size above the capacity", Bytes({0x10, 0xFB, 0, 0, 0x20, 0xFF, 'a', 'b', 'c'}), 16},
        {"copy from before the start",
         Bytes({0x10, 0xFB, 0, 0, 5, 0x01, 0x05, 'a', 0xFE, 'b', 'c'}), 16},
        {"literals past the input", Bytes({0x10, 0xFB, 0, 0, 8, 0xE1, 'a', 'b'}), 16},
        {"code bytes past the input", Bytes({0x10, 0xFB, 0, 0, 8, 'a', 0xC0, 0x00}), 16},
        {"copy past the declared size", Bytes({0x10, 0xFB, 0, 0, 3, 0x01, 0x00, 'a', 0xFC}), 16},
        {"literals past the declared size", Bytes({0x10, 0xFB, 0, 0, 2, 0xFF, 'a', 'b', 'c'}), 16},
        {"no end code", Bytes({0x10, 0xFB, 0, 0, 4, 0xE0, 'a', 'b', 'c', 'd'}), 16},
        {"end code before the declared size", Bytes({0x10, 0xFB, 0, 0, 5, 0xFF, 'a', 'b', 'c'}),
         16},
        {"even first byte, not 10 FB", Bytes({0x12, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'}), 16},
        {"10 FA", Bytes({0x10, 0xFA, 0, 0, 3, 0xFF, 'a', 'b', 'c'}), 16},
    };
    for (const Case& c : cases) {
        std::vector<u8> out(c.capacity + 64, 0x5A);
        // Starts away from 0, so a 0 afterwards must have been written by the failing call.
        u32 consumed = 77;
        EXPECT_EQ(QNDecompress(c.stream.data(), static_cast<u32>(c.stream.size()), &consumed,
                               out.data() + 32, c.capacity),
                  0u)
            << c.name;
        EXPECT_EQ(consumed, 0u) << c.name;
        for (u32 i = 0; i < 32; ++i) {
            // Bytes inside the capacity may have been written before the failure showed, so just
            // the 32 on either side are compared.
            ASSERT_EQ(out[i], 0x5A) << c.name;
            ASSERT_EQ(out[32 + c.capacity + i], 0x5A) << c.name;
        }
    }
    EXPECT_EQ(QNDecompress(nullptr, 10, nullptr, nullptr, 0), 0u);
    // One byte short of the short header. The next check has all five and reads the size highest
    // byte first.
    EXPECT_EQ(QNUnpackedSize(Bytes({0x10, 0xFB, 0, 0}).data(), 4), 0u);
    EXPECT_EQ(QNUnpackedSize(Bytes({0x10, 0xFB, 1, 2, 3}).data(), 5), 0x010203u);
}

TEST(QNLZCodec, LengthsBeyondTheHeaderAreRefused) {
    std::vector<u8> small(16, 1);
    std::vector<u8> out(2048);
    // The length is checked before any byte is read.
    EXPECT_EQ(QNCompress(small.data(), -1, out.data(), &kFast), 0u);
    // The header has three bytes for the size, so 0xFFFFFF is the largest length and this is the
    // first that does not fit.
    EXPECT_EQ(QNCompress(small.data(), 1 << 24, out.data(), &kFast), 0u);
    EXPECT_EQ(QNCompress(small.data(), 0x7FFFFFFF, out.data(), nullptr), 0u);
    cQNLZCompressor compressor;
    u32 length = 123;
    EXPECT_FALSE(compressor.Compress(small.data(), 1u << 24, out.data(), &length));
    EXPECT_EQ(length, 0u);
    // The object takes an unsigned length and QNCompress a signed one, where this value would be
    // -1.
    EXPECT_FALSE(compressor.Compress(small.data(), 0xFFFFFFFF, out.data(), &length));
    EXPECT_EQ(length, 0u);
    // The allocation size keeps its 32-bit arithmetic; the refusal covers its wrap.
    EXPECT_EQ(compressor.MaxCompressedSize(900), 2000u);
    // 0x20000000 * 10 is 0x140000000, which 32 bits cut to 0x40000000. The result is 119305647,
    // far less than the input itself.
    EXPECT_EQ(compressor.MaxCompressedSize(0x20000000), 0x40000000u / 9 + 1000);
}

TEST(QNLZCompressor, BlocksAndTheObject) {
    cQNLZCompressor compressor;
    const auto input = Text("abcabcabcabc and more abcabc text");
    std::vector<u8> block(compressor.MaxCompressedSize(static_cast<u32>(input.size())));
    u32 length = 0;
    ASSERT_TRUE(
        compressor.Compress(input.data(), static_cast<u32>(input.size()), block.data(), &length));
    // The object is held to the fast mode's bytes behind a four-byte length, and that length
    // counts its own four bytes.
    const auto stream = Pack(input, &kFast);
    EXPECT_EQ(length, stream.size() + 4);
    EXPECT_EQ(std::vector<u8>(block.begin() + 4, block.begin() + length), stream);
    EXPECT_EQ(compressor.GetCompressedSize(block.data()), length);
    EXPECT_EQ(compressor.GetUncompressedSize(block.data()), input.size());
    // A caller that knows how many bytes it has never reads past them, whatever the block
    // claims: each short block lies alone on the heap, so reading on would stop ASan.
    EXPECT_EQ(QNBlockUnpackedSize(block.data(), length), input.size());
    // 0 and 3 cannot hold the block's length, 4 holds nothing else, 6 and 8 cut the stream's
    // header, which ends after byte 9, and the last is one byte short of the block.
    for (u32 have : {0u, 3u, 4u, 6u, 8u, length - 1}) {
        std::vector<u8> shortBlock(block.begin(), block.begin() + have);
        EXPECT_EQ(QNBlockUnpackedSize(shortBlock.data(), have), 0u) << have;
    }
    // A length of 3 is less than the four bytes that store it, and 16 claims more than the 6 bytes
    // given.
    for (const auto& claims : {Bytes({3, 0, 0, 0}), Bytes({16, 0, 0, 0, 0x10, 0xFB})}) {
        EXPECT_EQ(QNBlockUnpackedSize(claims.data(), static_cast<u32>(claims.size())), 0u);
    }

    std::vector<u8> back(input.size());
    // Goes in as the room in back and comes out as the size written, so it has to be set again
    // before a call that relies on it.
    u32 capacity = static_cast<u32>(back.size());
    ASSERT_TRUE(compressor.Decompress(block.data(), length, back.data(), &capacity));
    EXPECT_EQ(capacity, input.size());
    EXPECT_EQ(back, input);
    // The block's length must fit what was given, and the output what it declares.
    capacity = static_cast<u32>(back.size());
    EXPECT_FALSE(compressor.Decompress(block.data(), length - 1, back.data(), &capacity));
    capacity = static_cast<u32>(back.size() - 1);
    EXPECT_FALSE(compressor.Decompress(block.data(), length, back.data(), &capacity));
    EXPECT_FALSE(compressor.Decompress(block.data(), 3, back.data(), &capacity));

    // The empty block packs and unpacks to nothing, which answers false.
    ASSERT_TRUE(compressor.Compress(nullptr, 0, block.data(), &length));
    // Four bytes of length, five of header and the end code.
    EXPECT_EQ(length, 10u);
    capacity = 16;
    EXPECT_FALSE(compressor.Decompress(block.data(), length, back.data(), &capacity));
    EXPECT_EQ(capacity, 0u);

    cQNString version;
    compressor.GetVersionText(&version);
    EXPECT_EQ(version.Text(), "0.90");

    // Only 1 and 0x8359908E; its count is its own.
    restest::EnsureFramework();
    cIQNCompressor* made = nullptr;
    ASSERT_TRUE(QNCOM()->CreateInstance(kCLSID_QNLZCompressor, kIID_IQNCompressor,
                                        reinterpret_cast<void**>(&made)));
    // Taken while the object lives and compared again after its last release: neither its
    // references nor its end may move the module's count.
    const u32 moduleCount = QNCOMModule()->GetModuleRefCount();
    void* out = nullptr;
    EXPECT_TRUE(made->QueryInterface(kIID_IQNUnknown, &out));
    EXPECT_EQ(out, made);
    EXPECT_FALSE(made->QueryInterface(kIID_IQNString, &out));
    EXPECT_FALSE(made->QueryInterface(0x8359908F, &out));
    // CreateInstance gave the first reference and the successful query the second. The refused
    // queries added none, so this is the third.
    EXPECT_EQ(made->AddRef(), 3u);
    EXPECT_EQ(QNCOMModule()->GetModuleRefCount(), moduleCount);
    EXPECT_EQ(made->Release(), 2u);
    EXPECT_EQ(made->Release(), 1u);
    EXPECT_EQ(made->Release(), 0u);
    EXPECT_EQ(QNCOMModule()->GetModuleRefCount(), moduleCount);
}

} // namespace
