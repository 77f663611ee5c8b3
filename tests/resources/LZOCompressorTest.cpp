// The LZO compressor object: its sizes and block fields, round trips through LZO1X-1,
// output that never passes the caller's room, and hostile blocks.
#include "ResourceTestSupport.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/resources/LZOCompressor.h"

#include <gtest/gtest.h>
#include <lzo/lzoconf.h>

#include <cstring>
#include <random>

namespace {

constexpr u8 kGuard = 0xA5;
constexpr u32 kGuardBytes = 64;

// Writes the lowest byte first whatever the host's byte order, as the block's two header fields
// are stored.
void PutU32(u8* at, u32 value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<u8>(value >> (8 * i));
    }
}

// Bytes without repeats hardly pack, which pushes the output towards the room MaxCompressedSize
// grants. The seed alone decides them, so a failing case can be repeated.
std::vector<u8> RandomBytes(size_t size, u32 seed) {
    std::mt19937 random(seed);
    std::vector<u8> bytes(size);
    for (auto& b : bytes) {
        b = static_cast<u8>(random());
    }
    return bytes;
}

// Short phrases repeated with small changes: packs well.
std::vector<u8> Repetitive(size_t size, u32 seed) {
    std::mt19937 random(seed);
    static const char* const kWords[] = {"roof ", "wall ", "door ", "window ", "brick "};
    std::vector<u8> bytes;
    while (bytes.size() < size) {
        const char* word = kWords[random() % 5];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
        // About one word in 32 gets a random byte behind it, which breaks up the repeats but
        // leaves them long enough to pack well.
        if (random() % 32 == 0) {
            bytes.push_back(static_cast<u8>(random()));
        }
    }
    bytes.resize(size);
    return bytes;
}

// Packs into exactly MaxCompressedSize bytes followed by guard bytes, which must survive.
bool Pack(cLZOCompressor& lzo, const std::vector<u8>& input, std::vector<u8>* block) {
    const u32 n = static_cast<u32>(input.size());
    const u32 room = lzo.MaxCompressedSize(n);
    std::vector<u8> out(room + kGuardBytes, kGuard);
    // A start value that a refusal has to overwrite with 0, as checked below.
    u32 length = 12345;
    const bool packed = lzo.Compress(input.data(), n, out.data(), &length);
    // Checked before the result is looked at, so a failed call is held to its room as well.
    for (u32 i = room; i < out.size(); ++i) {
        EXPECT_EQ(out[i], kGuard) << "byte " << i << " behind the room of " << n;
    }
    if (!packed) {
        EXPECT_EQ(length, 0u);
        return false;
    }
    EXPECT_LE(length, room);
    out.resize(length);
    *block = out;
    return true;
}

// Unpacks into capacity bytes followed by guard bytes, which must survive.
bool Unpack(cLZOCompressor& lzo, const std::vector<u8>& block, u32 capacity, std::vector<u8>* out,
            u32 srcLength = 0xFFFFFFFF) {
    std::vector<u8> room(capacity + kGuardBytes, kGuard);
    u32 length = capacity;
    // The default stands for the block's real size; a test passes another value to misstate how
    // much it hands over.
    const u32 given = srcLength == 0xFFFFFFFF ? static_cast<u32>(block.size()) : srcLength;
    const bool unpacked = lzo.Decompress(block.data(), given, room.data(), &length);
    for (u32 i = capacity; i < room.size(); ++i) {
        EXPECT_EQ(room[i], kGuard) << "byte " << i << " behind a capacity of " << capacity;
    }
    if (!unpacked) {
        EXPECT_EQ(length, 0u);
        return false;
    }
    // The reported length, not the capacity, sizes the result, so callers can compare it with the
    // size the block declares.
    room.resize(length);
    *out = room;
    return true;
}

TEST(LZOCompressor, SizesFieldsVersionAndCounting) {
    cLZOCompressor lzo;
    // The expected values follow n + n / 64 + 27: for 1000 that is 1000 + 15 + 27 = 1042.
    EXPECT_EQ(lzo.MaxCompressedSize(0), 27u);
    EXPECT_EQ(lzo.MaxCompressedSize(64), 92u);
    EXPECT_EQ(lzo.MaxCompressedSize(1000), 1042u);
    // Unsigned 32-bit arithmetic, kept as designed.
    EXPECT_EQ(lzo.MaxCompressedSize(0xFFFFFFFF), 0xFFFFFFFFu + 0x3FFFFFFu + 27u);

    u8 block[8];
    // Two different values, so that swapped fields would show: the unpacked size lies at offset 0
    // and the block's length at offset 4.
    PutU32(block, 100);
    PutU32(block + 4, 60);
    EXPECT_EQ(lzo.GetCompressedSize(block), 60u);
    EXPECT_EQ(lzo.GetUncompressedSize(block), 100u);

    cQNString version;
    lzo.GetVersionText(&version);
    EXPECT_EQ(version.Text(), std::string(lzo_version_string()) + " " + lzo_version_date());
    // With position 0, rfind matches at the very start of the text or not at all.
    EXPECT_EQ(version.Text().rfind("2.", 0), 0u) << version.Text();

    restest::EnsureFramework();
    cIQNCompressor* made = nullptr;
    ASSERT_TRUE(QNCOM()->CreateInstance(kCLSID_LZOCompressor, kIID_IQNCompressor,
                                        reinterpret_cast<void**>(&made)));
    const u32 moduleCount = QNCOMModule()->GetModuleRefCount();
    void* out = nullptr;
    EXPECT_TRUE(made->QueryInterface(kIID_IQNUnknown, &out));
    EXPECT_EQ(out, made);
    EXPECT_TRUE(made->QueryInterface(kIID_IQNCompressor, &out));
    EXPECT_EQ(out, made);
    EXPECT_FALSE(made->QueryInterface(kIID_IQNString, &out));
    EXPECT_FALSE(made->QueryInterface(0x8359908F, &out));
    EXPECT_EQ(QNCOMModule()->GetModuleRefCount(), moduleCount);
    // CreateInstance and two successful queries made three references; the refused queries added
    // none.
    EXPECT_EQ(made->Release(), 2u);
    EXPECT_EQ(made->Release(), 1u);
    // The last one frees the object with its work block (LeakSanitizer checks at exit).
    EXPECT_EQ(made->Release(), 0u);
}

TEST(LZOCompressor, RoundTripsStayInsideTheirRoom) {
    cLZOCompressor lzo;
    u32 seed = 1;
    for (size_t size : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{63}, size_t{64},
                        size_t{1000}, size_t{49151}, size_t{49152}, size_t{49153}, size_t{65536},
                        size_t{300000}, size_t{1} << 20}) {
        for (bool random : {true, false}) {
            // seed++ gives each size and kind its own data, the same on each run.
            const auto input = random ? RandomBytes(size, seed++) : Repetitive(size, seed++);
            std::vector<u8> block;
            ASSERT_TRUE(Pack(lzo, input, &block)) << size;
            // {u32 unpacked size, u32 the block's whole length, data}
            EXPECT_EQ(lzo.GetUncompressedSize(block.data()), size);
            EXPECT_EQ(lzo.GetCompressedSize(block.data()), block.size());
            // Short inputs are left out: the 8-byte header and the first words, which have nothing
            // earlier to refer to, weigh too much in them.
            if (!random && size >= 1000) {
                EXPECT_LT(block.size(), size / 2) << size;
            }
            std::vector<u8> back;
            // A capacity of exactly the size has to do. For size 0 this means success with no room
            // at all, where the QNLZ object's Decompress answers false.
            ASSERT_TRUE(Unpack(lzo, block, static_cast<u32>(size), &back)) << size;
            EXPECT_TRUE(back == input) << size;
            // A larger capacity is fine; the answer is the block's own size.
            ASSERT_TRUE(Unpack(lzo, block, static_cast<u32>(size) + 100, &back)) << size;
            EXPECT_EQ(back.size(), size);
        }
    }
}

TEST(LZOCompressor, RefusesWhatCannotBePackedOrHeld) {
    cLZOCompressor lzo;
    std::vector<u8> out(64, kGuard);
    u32 length = 7;
    // One argument is null at a time, so each of these refusals has a single cause.
    EXPECT_FALSE(lzo.Compress(nullptr, 10, out.data(), &length));
    EXPECT_EQ(length, 0u);
    const u8 byte = 1;
    EXPECT_FALSE(lzo.Compress(&byte, 1, nullptr, &length));
    EXPECT_FALSE(lzo.Compress(&byte, 1, out.data(), nullptr));
    // The room of such a length wraps in 32 bits: nothing is read or written.
    length = 7;
    // By the formula tested above, the room for this length wraps to 0x400000A, about 64 MiB for
    // an input of nearly 4 GiB.
    EXPECT_FALSE(lzo.Compress(&byte, 0xFFFFFFF0u, out.data(), &length));
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(out, std::vector<u8>(64, kGuard));
    EXPECT_FALSE(lzo.Decompress(out.data(), 64, out.data(), nullptr));
}

TEST(LZOCompressor, HostileBlocksFailWithoutWritingPastTheCapacity) {
    cLZOCompressor lzo;
    const auto input = Repetitive(5000, 42);
    std::vector<u8> good;
    ASSERT_TRUE(Pack(lzo, input, &good));
    const u32 n = static_cast<u32>(input.size());
    // Changes one header field, the size at offset 0 or the length at offset 4, and leaves the
    // packed data as it was.
    auto with = [&](u32 offset, u32 value) {
        auto block = good;
        PutU32(block.data() + offset, value);
        return block;
    };
    // Stores the new length as well, so the block agrees with the bytes handed over and the
    // missing data has to be noticed while unpacking.
    auto cut = [&](size_t keep) {
        auto block = std::vector<u8>(good.begin(), good.begin() + static_cast<long>(keep));
        PutU32(block.data() + 4, static_cast<u32>(keep));
        return block;
    };
    cQNLZCompressor lz;
    std::vector<u8> lzBlock(lz.MaxCompressedSize(n));
    u32 lzLength = 0;
    // Read as an LZO block, the second field of this one is the start of the LZ stream, 10 FB 00
    // 13 for 5000 bytes. That is 0x1300FB10, far more than the block holds.
    ASSERT_TRUE(lz.Compress(input.data(), n, lzBlock.data(), &lzLength));
    lzBlock.resize(lzLength);

    // The row with a size smaller than the data keeps a capacity of n, so the whole result would
    // fit. It has to fail because the data disagrees with the declared n - 1.
    struct Case {
        const char* name;
        std::vector<u8> block;
        u32 srcLength;
        u32 capacity;
    } cases[] = {
        {"srcLength below 8", good, 7, n},
        {"stored length past srcLength", good, static_cast<u32>(good.size() - 1), n},
        {"stored length below the header", with(4, 7), static_cast<u32>(good.size()), n},
        {"stored length far past the block", with(4, 0xFFFFFFF0u), static_cast<u32>(good.size()),
         n},
        {"size above the capacity", good, static_cast<u32>(good.size()), n - 1},
        {"size larger than the data", with(0, n + 1), static_cast<u32>(good.size()), n + 1},
        {"size smaller than the data", with(0, n - 1), static_cast<u32>(good.size()), n},
        {"huge size", with(0, 0xFFFFFFFFu), static_cast<u32>(good.size()), n},
        {"truncated data", cut(good.size() - 5), static_cast<u32>(good.size() - 5), n},
        {"data cut after the header", cut(9), 9, n},
        {"no data at all", cut(8), 8, n},
        {"a block of the LZ codec", lzBlock, static_cast<u32>(lzBlock.size()), n},
    };
    for (const Case& c : cases) {
        std::vector<u8> out;
        EXPECT_FALSE(Unpack(lzo, c.block, c.capacity, &out, c.srcLength)) << c.name;
    }

    // Flipped bytes: whatever a flip answers, nothing is written past the capacity, and a
    // true answer delivers the declared size.
    std::mt19937 random(9);
    int failed = 0;
    // Starts behind the two header fields, so the declared size stays n and the damage is in the
    // packed data alone.
    for (size_t at = 8; at < good.size(); ++at) {
        auto block = good;
        // XOR with 1 to 255 is sure to change the byte.
        block[at] ^= static_cast<u8>(1 + random() % 255);
        std::vector<u8> out;
        if (Unpack(lzo, block, n, &out)) {
            // A changed literal can unpack to the right number of wrong bytes, so the size is
            // compared and the content is not.
            EXPECT_EQ(out.size(), n);
        } else {
            ++failed;
        }
    }
    // At least one flip has to be noticed, or the loop would prove nothing about refusals.
    EXPECT_GT(failed, 0);
}

} // namespace
