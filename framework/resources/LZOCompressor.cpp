/*
 * Packs and unpacks single LZO1X blocks, each with its two sizes in an 8-byte little-endian header
 * in front. Compress builds the block in scratch memory and hands it over only when it keeps to
 * the limit MaxCompressedSize gives, while Decompress holds the header against the caller's
 * buffers before it reads the stream. Scratch and work memory belong to the object, so Compress
 * calls on one object must not overlap.
 */
#include "LZOCompressor.h"

#include "QNByteOrder.h"

#include <lzo/lzo1x.h>

#include <cstring>
#include <new>

namespace {

constexpr u32 kHeader = 8;
constexpr u32 kAlignment = 16;

// The library's documented worst case for LZO1X-1.
u64 LibraryBound(u64 length) {
    return length + length / 16 + 64 + 3;
}

} // namespace

cLZOCompressor::cLZOCompressor() {
    // Checks that the library was built for this program's type sizes; nothing depends on
    // its answer, since every call below checks its own result.
    (void)lzo_init();
    // The spare 16 bytes pay for rounding the pointer up: a block at an address ending in hex 8
    // loses 8 bytes in front and still holds LZO1X_1_MEM_COMPRESS behind them.
    const size_t size = LZO1X_1_MEM_COMPRESS + kAlignment;
    m_workBlock.reset(new (std::nothrow) u8[size]);
    if (m_workBlock) {
        m_workMemory = LZO_PTR_ALIGN_UP(m_workBlock.get(), kAlignment);
    }
}

cLZOCompressor::~cLZOCompressor() = default;

bool cLZOCompressor::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNCompressor && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = static_cast<cIQNCompressor*>(this);
    AddRef();
    return true;
}

u32 cLZOCompressor::AddRef() {
    return ++m_refCount;
}

u32 cLZOCompressor::Release() {
    // The count starts at 0, so a Release without an AddRef before it deletes the object too
    // instead of wrapping the count.
    if (m_refCount > 1) {
        return --m_refCount;
    }
    delete this;
    return 0;
}

bool cLZOCompressor::Compress(const u8* src, u32 srcLength, u8* dst, u32* dstLength) {
    if (dstLength) {
        *dstLength = 0;
    }
    if (!dst || !dstLength || (srcLength > 0 && !src) || !m_workMemory) {
        return false;
    }
    // A bound that wraps in 32 bits is smaller than any block of that input.
    const u64 room = u64{srcLength} + srcLength / 64 + 27;
    if (room > 0xFFFFFFFFu) {
        return false;
    }
    // For 6400 bytes room is 6527, but the library may write up to 6867 before its result is
    // known, so the scratch takes 6875.
    const u64 scratchSize = kHeader + LibraryBound(srcLength);
    if (m_scratchSize < scratchSize) {
        m_scratch.reset(new (std::nothrow) u8[scratchSize]);
        // A failed allocation has already freed the old scratch, so its size must drop to 0 as
        // well.
        m_scratchSize = m_scratch ? scratchSize : 0;
        if (!m_scratch) {
            return false;
        }
    }
    lzo_uint packed = 0;
    static const u8 kNothing = 0;
    if (lzo1x_1_compress(srcLength > 0 ? src : &kNothing, srcLength, m_scratch.get() + kHeader,
                         &packed, m_workMemory) != LZO_E_OK) {
        return false;
    }
    const u64 block = kHeader + u64{packed};
    if (block > room) {
        return false;
    }
    QNPutU32(m_scratch.get(), srcLength);
    QNPutU32(m_scratch.get() + 4, static_cast<u32>(block));
    std::memcpy(dst, m_scratch.get(), static_cast<size_t>(block));
    *dstLength = static_cast<u32>(block);
    return true;
}

bool cLZOCompressor::Decompress(const u8* src, u32 srcLength, u8* dst, u32* dstLength) {
    if (!dstLength) {
        return false;
    }
    const u32 capacity = *dstLength;
    *dstLength = 0;
    if (!src || srcLength < kHeader) {
        return false;
    }
    const u32 size = GetUncompressedSize(src);
    const u32 block = GetCompressedSize(src);
    // The lower limit keeps block - kHeader from wrapping below 0; bytes of src behind the block
    // are ignored.
    if (block < kHeader || block > srcLength || size > capacity || (size > 0 && !dst)) {
        return false;
    }
    // The safe decompressor checks every read against the stream and every write against
    // the declared size.
    u8 none = 0;
    // Goes in as the room at dst and comes back as the bytes produced, so a stream that ends short
    // of its declared size is refused.
    lzo_uint unpacked = size;
    const int result = lzo1x_decompress_safe(src + kHeader, block - kHeader, size > 0 ? dst : &none,
                                             &unpacked, nullptr);
    if (result != LZO_E_OK || unpacked != size) {
        return false;
    }
    *dstLength = size;
    return true;
}

u32 cLZOCompressor::MaxCompressedSize(u32 length) {
    return length + length / 64 + 27;
}

u32 cLZOCompressor::GetCompressedSize(const u8* block) {
    return block ? QNGetU32(block + 4) : 0;
}

u32 cLZOCompressor::GetUncompressedSize(const u8* block) {
    return block ? QNGetU32(block) : 0;
}

void cLZOCompressor::GetVersionText(cIQNString* out) {
    if (out) {
        const std::string text = std::string(lzo_version_string()) + " " + lzo_version_date();
        cQNString version(text);
        out->AssignFrom(&version);
    }
}
