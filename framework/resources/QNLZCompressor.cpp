#include "QNLZCompressor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr i32 kHashSize = 65536;
constexpr i32 kWindow = 131072;
constexpr i32 kWindowMask = kWindow - 1;
constexpr i32 kMaxMatch = 1028;
constexpr u32 kMaxLiteralRun = 112;

// The number of equal bytes at a and b, at most limit; both ranges lie in the input.
inline i32 MatchLength(const u8* a, const u8* b, i32 limit) {
    i32 length = 0;
    while (length + 8 <= limit) {
        u64 x;
        u64 y;
        std::memcpy(&x, a + length, 8);
        std::memcpy(&y, b + length, 8);
        if (x != y) {
            return length + std::countr_zero(x ^ y) / 8;
        }
        length += 8;
    }
    while (length < limit && a[length] == b[length]) {
        ++length;
    }
    return length;
}

class cEncoder {
public:
    cEncoder(const u8* src, i32 length, i32* head, i32* chain)
        : m_src(src), m_length(length), m_head(head), m_chain(chain) {}

    // The hash of the three bytes at i; a byte beyond the input counts as 0.
    u32 Hash(i32 i) const {
        u32 b0 = m_src[i];
        u32 b1 = i + 1 < m_length ? m_src[i + 1] : 0;
        u32 b2 = i + 2 < m_length ? m_src[i + 2] : 0;
        return ((b1 << 4) ^ ((b0 << 8) | b2)) & 0xFFFF;
    }

    void Enter(i32 position, u32 hash) {
        m_chain[position & kWindowMask] = m_head[hash];
        m_head[hash] = position;
    }

    u8* Run(u8* out, bool fast) {
        const u8* src = m_src;
        const i32 n = m_length;
        i32 p = 0;
        u32 pending = 0;
        while (p < n) {
            i32 bestLength = 2;
            i32 bestCost = 2;
            i32 bestDistance = 0;
            const i32 maxLength = std::min(kMaxMatch, n - p);
            const u32 hash = Hash(p);
            const i32 lowest = std::max(p - (kWindow - 1), 0);
            for (i32 q = m_head[hash]; q >= lowest; q = m_chain[q & kWindowMask]) {
                // Once the best match is as long as allowed nothing can be longer (this also
                // keeps the next read inside the input).
                if (bestLength >= maxLength) {
                    break;
                }
                if (src[p + bestLength] != src[q + bestLength]) {
                    continue;
                }
                const i32 length = MatchLength(src + p, src + q, maxLength);
                if (length <= bestLength) {
                    continue;
                }
                const i32 o = p - q - 1;
                const i32 cost = (o < 1024 && length <= 10)    ? 2
                                 : (o < 16384 && length <= 67) ? 3
                                                               : 4;
                if (length - cost > bestLength - bestCost) {
                    bestLength = length;
                    bestCost = cost;
                    bestDistance = o + 1;
                    if (length >= kMaxMatch) {
                        break;
                    }
                }
            }
            if (bestCost < bestLength) {
                out = Literals(out, p, pending);
                out = Copy(out, bestLength, bestDistance, bestCost, p, pending);
                pending = 0;
                if (fast) {
                    Enter(p, hash);
                    p += bestLength;
                } else {
                    const i32 end = p + bestLength;
                    Enter(p, hash);
                    for (++p; p < end; ++p) {
                        Enter(p, Hash(p));
                    }
                }
            } else {
                Enter(p, hash);
                ++p;
                ++pending;
            }
        }
        out = Literals(out, p, pending);
        *out++ = static_cast<u8>(0xFC + pending);
        if (pending > 0) {
            std::memcpy(out, src + p - pending, pending);
        }
        return out + pending;
    }

private:
    // Emits literal runs while more than three bytes are pending; pending keeps the rest.
    u8* Literals(u8* out, i32 p, u32& pending) const {
        while (pending > 3) {
            const u32 run = std::min(pending & ~3u, kMaxLiteralRun);
            *out++ = static_cast<u8>(0xE0 + run / 4 - 1);
            std::memcpy(out, m_src + p - pending, run);
            out += run;
            pending -= run;
        }
        return out;
    }

    // The copy code with the 0 to 3 pending literals riding on it, then those literals.
    u8* Copy(u8* out, i32 length, i32 distance, i32 cost, i32 p, u32 literals) const {
        const u32 o = static_cast<u32>(distance - 1);
        if (cost == 2) {
            const u32 m = static_cast<u32>(length - 3);
            *out++ = static_cast<u8>(((o >> 8) << 5) | (m << 2) | literals);
            *out++ = static_cast<u8>(o);
        } else if (cost == 3) {
            const u32 m = static_cast<u32>(length - 4);
            *out++ = static_cast<u8>(0x80 | m);
            *out++ = static_cast<u8>((literals << 6) | (o >> 8));
            *out++ = static_cast<u8>(o);
        } else {
            const u32 m = static_cast<u32>(length - 5);
            *out++ = static_cast<u8>(0xC0 | ((o >> 16) << 4) | ((m >> 8) << 2) | literals);
            *out++ = static_cast<u8>(o >> 8);
            *out++ = static_cast<u8>(o);
            *out++ = static_cast<u8>(m);
        }
        if (literals > 0) {
            std::memcpy(out, m_src + p - literals, literals);
        }
        return out + literals;
    }

    const u8* m_src;
    i32 m_length;
    i32* m_head;
    i32* m_chain;
};

u32 BigEndian24(const u8* at) {
    return (u32{at[0]} << 16) | (u32{at[1]} << 8) | at[2];
}

} // namespace

u32 QNCompress(const u8* src, i32 length, u8* dst, const u32* fast) {
    if (length < 0 || static_cast<u32>(length) >= kQNLZMaxLength || !dst || (length > 0 && !src)) {
        return 0;
    }
    std::unique_ptr<i32[]> head(new (std::nothrow) i32[kHashSize]);
    // Not cleared: an entry is read only after it has been written.
    std::unique_ptr<i32[]> chain(new (std::nothrow) i32[kWindow]);
    if (!head || !chain) {
        return 0;
    }
    std::fill(head.get(), head.get() + kHashSize, -1);
    const u32 size = static_cast<u32>(length);
    u8* out = dst;
    *out++ = 0x10;
    *out++ = 0xFB;
    *out++ = static_cast<u8>(size >> 16);
    *out++ = static_cast<u8>(size >> 8);
    *out++ = static_cast<u8>(size);
    cEncoder encoder(src, length, head.get(), chain.get());
    out = encoder.Run(out, fast && *fast != 0);
    return static_cast<u32>(out - dst);
}

// Every code is checked once against the input left, the declared size and the bytes
// produced; the byte copies inside a code run unchecked.
u32 QNDecompress(const u8* stream, u32 streamLength, u32* consumed, u8* dst, u32 capacity) {
    if (consumed) {
        *consumed = 0;
    }
    if (!stream || streamLength < 2) {
        return 0;
    }
    // The low bit of the first byte tells the forms apart; QNUnpackedSize reads the size at
    // offset 2 only for 10 FB. An even first byte with another tag would be read at two
    // places: refuse it.
    const bool longForm = stream[0] & 1;
    if (!longForm && !(stream[0] == 0x10 && stream[1] == 0xFB)) {
        return 0;
    }
    const u32 header = longForm ? 8 : 5;
    if (streamLength < header) {
        return 0;
    }
    const u32 size = BigEndian24(stream + header - 3);
    if (size > capacity || (size > 0 && !dst)) {
        return 0;
    }
    const u8* in = stream + header;
    const u8* const inEnd = stream + streamLength;
    u8* out = dst;
    u8* const outEnd = dst + size;
    for (;;) {
        if (in >= inEnd) {
            return 0;
        }
        const u32 b = *in++;
        u32 literals = 0;
        u32 length = 0;
        u32 distance = 0;
        const size_t inLeft = static_cast<size_t>(inEnd - in);
        if (b < 0x80) {
            if (inLeft < 1) {
                return 0;
            }
            const u32 c = in[0];
            in += 1;
            literals = b & 3;
            length = ((b >> 2) & 7) + 3;
            distance = ((b & 0x60) << 3) + c + 1;
        } else if (b < 0xC0) {
            if (inLeft < 2) {
                return 0;
            }
            const u32 c = in[0];
            const u32 d = in[1];
            in += 2;
            literals = c >> 6;
            length = (b & 0x3F) + 4;
            distance = ((c & 0x3F) << 8) + d + 1;
        } else if (b < 0xE0) {
            if (inLeft < 3) {
                return 0;
            }
            const u32 c = in[0];
            const u32 d = in[1];
            const u32 e = in[2];
            in += 3;
            literals = b & 3;
            length = ((b & 0x0C) << 6) + e + 5;
            distance = ((b & 0x10) << 12) + (c << 8) + d + 1;
        } else if (b < 0xFC) {
            literals = ((b & 0x1F) + 1) * 4;
        } else {
            literals = b & 3;
        }
        if (static_cast<size_t>(inEnd - in) < literals ||
            static_cast<size_t>(outEnd - out) < literals) {
            return 0;
        }
        if (literals > 0) {
            std::memcpy(out, in, literals);
        }
        in += literals;
        out += literals;
        if (b >= 0xFC) {
            break;
        }
        if (length == 0) {
            continue;
        }
        if (distance > static_cast<size_t>(out - dst) ||
            static_cast<size_t>(outEnd - out) < length) {
            return 0;
        }
        const u8* from = out - distance;
        if (distance >= length) {
            std::memcpy(out, from, length);
        } else if (distance >= 8) {
            // Each 8-byte step reads bytes written before it.
            u32 done = 0;
            for (; done + 8 <= length; done += 8) {
                std::memcpy(out + done, from + done, 8);
            }
            for (; done < length; ++done) {
                out[done] = from[done];
            }
        } else {
            for (u32 i = 0; i < length; ++i) {
                out[i] = from[i];
            }
        }
        out += length;
    }
    if (out != outEnd) {
        return 0;
    }
    if (consumed) {
        *consumed = static_cast<u32>(in - stream);
    }
    return size;
}

u32 QNUnpackedSize(const u8* stream, u32 streamLength) {
    if (!stream || streamLength < 2) {
        return 0;
    }
    if (stream[0] == 0x10 && stream[1] == 0xFB) {
        return streamLength < 5 ? 0 : BigEndian24(stream + 2);
    }
    return streamLength < 8 ? 0 : BigEndian24(stream + 5);
}

u32 QNBlockUnpackedSize(const u8* block, u32 blockLength) {
    if (!block || blockLength < 4) {
        return 0;
    }
    const u32 claimed =
        u32{block[0]} | (u32{block[1]} << 8) | (u32{block[2]} << 16) | (u32{block[3]} << 24);
    return claimed < 4 || claimed > blockLength ? 0 : QNUnpackedSize(block + 4, claimed - 4);
}

// ---- cQNLZCompressor --------------------------------------------------------------------

cQNLZCompressor::~cQNLZCompressor() = default;

bool cQNLZCompressor::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNCompressor && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = static_cast<cIQNCompressor*>(this);
    AddRef();
    return true;
}

u32 cQNLZCompressor::AddRef() {
    return ++m_refCount;
}

u32 cQNLZCompressor::Release() {
    if (m_refCount > 1) {
        return --m_refCount;
    }
    delete this;
    return 0;
}

bool cQNLZCompressor::Compress(const u8* src, u32 srcLength, u8* dst, u32* dstLength) {
    if (dstLength) {
        *dstLength = 0;
    }
    if (!dst || !dstLength || srcLength >= kQNLZMaxLength) {
        return false;
    }
    const u32 fast = 1;
    const u32 streamLength = QNCompress(src, static_cast<i32>(srcLength), dst + 4, &fast);
    if (streamLength == 0) {
        return false;
    }
    const u32 block = streamLength + 4;
    dst[0] = static_cast<u8>(block);
    dst[1] = static_cast<u8>(block >> 8);
    dst[2] = static_cast<u8>(block >> 16);
    dst[3] = static_cast<u8>(block >> 24);
    *dstLength = block;
    return true;
}

bool cQNLZCompressor::Decompress(const u8* src, u32 srcLength, u8* dst, u32* dstLength) {
    if (!dstLength) {
        return false;
    }
    const u32 capacity = *dstLength;
    *dstLength = 0;
    if (!src || srcLength < 4) {
        return false;
    }
    const u32 block = GetCompressedSize(src);
    if (block < 4 || block > srcLength) {
        return false;
    }
    const u32 size = QNDecompress(src + 4, block - 4, nullptr, dst, capacity);
    *dstLength = size;
    return size != 0;
}

u32 cQNLZCompressor::MaxCompressedSize(u32 length) {
    return length * 10u / 9u + 1000u;
}

u32 cQNLZCompressor::GetCompressedSize(const u8* block) {
    if (!block) {
        return 0;
    }
    return u32{block[0]} | (u32{block[1]} << 8) | (u32{block[2]} << 16) | (u32{block[3]} << 24);
}

u32 cQNLZCompressor::GetUncompressedSize(const u8* block) {
    return QNBlockUnpackedSize(block, GetCompressedSize(block));
}

void cQNLZCompressor::GetVersionText(cIQNString* out) {
    if (out) {
        cQNString version("0.90");
        out->AssignFrom(&version);
    }
}
