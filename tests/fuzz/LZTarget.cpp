/*
 * Unpacks the input as a raw stream and as a compressor block, then packs it and unpacks the
 * result. Arbitrary bytes only have to stay within the limits given, while data packed here must
 * come back exactly and match a second packer byte for byte. A broken rule aborts the run.
 */
#include "FuzzTargets.h"

#include "framework/resources/QNLZCompressor.h"
#include "tests/resources/LZLiteralWalk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace voxfuzz {

int LZTarget(const uint8_t* data, size_t size) {
    if (size >= kQNLZMaxLength) {
        return 0;
    }
    const u32 length = static_cast<u32>(size);
    // As a stream: the capacity bounds the output whatever the header claims.
    const u32 declared = QNUnpackedSize(data, length);
    // A header that claims 16 MiB still gets only 1 MiB of output. The extra byte in the vector
    // keeps its pointer valid when the capacity is 0.
    const u32 capacity = std::min<u32>(declared, 1u << 20);
    std::vector<u8> out(capacity + 1);
    u32 consumed = 0;
    const u32 unpacked = QNDecompress(data, length, &consumed, out.data(), capacity);
    if (consumed > length || unpacked > capacity || (unpacked != 0 && consumed == 0)) {
        std::abort();
    }
    // As a compressor block.
    cQNLZCompressor compressor;
    u32 blockCapacity = capacity;
    compressor.Decompress(data, length, out.data(), &blockCapacity);
    const u32 blockSize = QNBlockUnpackedSize(data, length);
    // The length test comes first because GetUncompressedSize is given no length and so must not
    // see fewer than four bytes.
    if (blockSize != 0 && (length < 4 || compressor.GetUncompressedSize(data) != blockSize)) {
        std::abort();
    }

    // Packed in both modes, the input comes back, in the bytes the plain walk writes.
    std::vector<u8> stream(compressor.MaxCompressedSize(length));
    std::vector<u8> back(size + 1);
    const std::vector<u8> input(data, data + size);
    for (u32 fast : {1u, 0u}) {
        const u32 packed = QNCompress(data, static_cast<i32>(length), stream.data(), &fast);
        // The lower limit of 6 holds for empty input too.
        if (packed < 6 || packed > stream.size()) {
            std::abort();
        }
        if (std::vector<u8>(stream.begin(), stream.begin() + packed) !=
            restest::LiteralWalkPack(input, fast != 0)) {
            std::abort();
        }
        u32 used = 0;
        const u32 restored = QNDecompress(stream.data(), packed, &used, back.data(), length);
        // The whole packed stream must be used up, not just enough of it to restore the data.
        // Empty input skips memcmp, as its pointer may be null.
        if (restored != length || used != packed ||
            (length > 0 && std::memcmp(back.data(), data, length) != 0)) {
            std::abort();
        }
    }
    return 0;
}

} // namespace voxfuzz
