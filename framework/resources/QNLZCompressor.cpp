#include "QNLZCompressor.h"

#include "QNByteOrder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr i32 kWindow = 131072;
constexpr i32 kWindowMask = kWindow - 1;
constexpr i32 kMaxMatch = 1028;
constexpr u32 kMaxLiteralRun = 112;
constexpr i32 kNone = -1;

// The first position at or after from where a and b differ, at most limit; the bytes below
// limit lie in the input on both sides.
inline i32 ExtendMatch(const u8* a, const u8* b, i32 from, i32 limit) {
    i32 length = from;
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

// The byte length of the code that carries a match of length bytes whose distance minus 1
// is o.
inline i32 CopyCost(i32 o, i32 length) {
    return 4 - ((o < 16384) & (length <= 67)) - ((o < 1024) & (length <= 10));
}

// The encoder's candidates are the entered positions of the window that share the three
// bytes at p; the walk answers the nearest whose length (up to maxLength) minus the cost of
// its code is greatest and above 0. The cost never falls as the distance grows, and length
// minus cost never falls as the length grows, so a farther candidate wins only by being
// longer: the winner is the nearest position of its own match length.
//
// The finder keeps the entered positions of each hash in a binary tree ordered by the bytes
// that follow them, with every position above the older ones (each entry becomes the root,
// splitting the tree around itself). Then the nearest position that shares at least k bytes
// with p lies on the path that the entry of p walks, for every k, and the path meets
// positions from the newest to the oldest: scoring the path in that order with the walk's
// own rule gives the walk's answer. A position that shares all of maxLength bytes with p
// takes its place in the tree: no later search can tell the two apart, and the newer one is
// nearer.
class cEncoder {
public:
    // head has 2^hashBits entries, all kNone; tree two slots for each position of a window
    // (or of the input, when it is shorter).
    cEncoder(const u8* src, i32 length, i32* head, u32 hashBits, i32* tree)
        : m_src(src), m_length(length), m_head(head), m_hashShift(32 - hashBits), m_tree(tree) {}

    // Which tree the three bytes at i go into; a byte beyond the input counts as 0. Any
    // function of the three bytes serves: this one spreads them well.
    u32 Hash(i32 i) const {
        u32 b0 = m_src[i];
        u32 b1 = i + 1 < m_length ? m_src[i + 1] : 0;
        u32 b2 = i + 2 < m_length ? m_src[i + 2] : 0;
        return ((b0 | (b1 << 8) | (b2 << 16)) * 2654435761u) >> m_hashShift;
    }

    struct sMatch {
        i32 length = 2;
        i32 cost = 2;
        i32 distance = 0;
    };

    // Enters p into its tree. With best, every position the entry meets is scored as the
    // candidate walk scores it.
    void Enter(i32 p, u32 hash, i32 maxLength, sMatch* best) {
        // At the last two positions no match exists, now or later.
        if (maxLength < 3) {
            return;
        }
        // Far enough from the end, eight bytes can be read at any length below the limit.
        if (m_length - p >= kMaxMatch + 8) {
            if (best) {
                Enter<true, true>(p, hash, kMaxMatch, best);
            } else {
                Enter<false, true>(p, hash, kMaxMatch, best);
            }
        } else if (best) {
            Enter<true, false>(p, hash, maxLength, best);
        } else {
            Enter<false, false>(p, hash, maxLength, best);
        }
    }

    template <bool kScore, bool kRoomy> void Enter(i32 p, u32 hash, i32 maxLength, sMatch* best) {
        const u8* const cp = m_src + p;
        const i32 lowest = std::max(p - (kWindow - 1), 0);
        i32 current = m_head[hash];
        m_head[hash] = p;
        // Where the next position smaller (larger) than p goes, and what p shares with the
        // position last put on that side.
        i32* toSmaller = m_tree + 2 * (p & kWindowMask);
        i32* toLarger = toSmaller + 1;
        i32 sharedSmaller = 0;
        i32 sharedLarger = 0;
        while (current >= lowest) {
            i32* const node = m_tree + 2 * (current & kWindowMask);
            const u8* const q = m_src + current;
            // The next step goes to one of the two below: fetch both while this one compares.
            __builtin_prefetch(m_tree + 2 * (std::max(node[0], 0) & kWindowMask));
            __builtin_prefetch(m_tree + 2 * (std::max(node[1], 0) & kWindowMask));
            // Every position between the two sides shares at least the lesser of them.
            i32 length = std::min(sharedSmaller, sharedLarger);
            if constexpr (kRoomy) {
                u64 x;
                u64 y;
                std::memcpy(&x, q + length, 8);
                std::memcpy(&y, cp + length, 8);
                // The eight bytes lie in the input; the length stops at maxLength.
                if (x == y) {
                    length = ExtendMatch(q, cp, std::min(length + 8, maxLength), maxLength);
                } else {
                    length = std::min(length + std::countr_zero(x ^ y) / 8, maxLength);
                }
            } else if (q[length] == cp[length]) {
                length = ExtendMatch(q, cp, length + 1, maxLength);
            }
            if (kScore && length > best->length) {
                const i32 o = p - current - 1;
                const i32 cost = CopyCost(o, length);
                if (length - cost > best->length - best->cost) {
                    best->length = length;
                    best->cost = cost;
                    best->distance = o + 1;
                }
            }
            if (length == maxLength) {
                // p takes the place of a position it cannot be told apart from.
                *toSmaller = node[0];
                *toLarger = node[1];
                return;
            }
            // A smaller position goes below p, and the search goes on among the larger ones
            // under it (its slot 1); a larger one the other way round.
            const bool smaller = q[length] < cp[length];
            *(smaller ? toSmaller : toLarger) = current;
            toSmaller = smaller ? node + 1 : toSmaller;
            toLarger = smaller ? toLarger : node;
            sharedSmaller = smaller ? length : sharedSmaller;
            sharedLarger = smaller ? sharedLarger : length;
            current = node[smaller];
        }
        *toSmaller = kNone;
        *toLarger = kNone;
    }

    u8* Run(u8* out, bool fast) {
        const u8* src = m_src;
        const i32 n = m_length;
        i32 p = 0;
        u32 pending = 0;
        while (p < n) {
            sMatch best;
            const i32 maxLength = std::min(kMaxMatch, n - p);
            // A literal goes on at the next position: fetch what the coming entries read.
            if (p + 4 < n) {
                const i32 next = m_head[Hash(p + 2)];
                if (next >= 0) {
                    __builtin_prefetch(m_tree + 2 * (next & kWindowMask));
                    __builtin_prefetch(src + next);
                }
                __builtin_prefetch(m_head + Hash(p + 4));
            }
            Enter(p, Hash(p), maxLength, &best);
            if (best.cost < best.length) {
                if (fast && p + best.length + 2 < n) {
                    __builtin_prefetch(m_head + Hash(p + best.length));
                }
                out = Literals(out, p, pending);
                out = Copy(out, best.length, best.distance, best.cost, p, pending);
                pending = 0;
                if (fast) {
                    p += best.length;
                } else {
                    for (const i32 end = p + best.length; ++p < end;) {
                        Enter(p, Hash(p), std::min(kMaxMatch, n - p), nullptr);
                    }
                }
            } else {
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
    u32 m_hashShift;
    i32* m_tree;
};

u32 BigEndian24(const u8* at) {
    return (u32{at[0]} << 16) | (u32{at[1]} << 8) | at[2];
}

} // namespace

u32 QNCompress(const u8* src, i32 length, u8* dst, const u32* fast) {
    if (length < 0 || static_cast<u32>(length) >= kQNLZMaxLength || !dst || (length > 0 && !src)) {
        return 0;
    }
    // About two trees for each position of the window (fewer for a short input), so that
    // few positions of other bytes share a tree.
    const u32 hashBits = std::clamp<u32>(std::bit_width(static_cast<u32>(length)) + 1, 10, 18);
    const size_t heads = size_t{1} << hashBits;
    std::unique_ptr<i32[]> head(new (std::nothrow) i32[heads]);
    // Not cleared: a slot is read only after its position was entered.
    const size_t slots = static_cast<size_t>(std::min(length, kWindow));
    std::unique_ptr<i32[]> tree(new (std::nothrow) i32[2 * std::max<size_t>(slots, 1)]);
    if (!head || !tree) {
        return 0;
    }
    std::fill(head.get(), head.get() + heads, kNone);
    const u32 size = static_cast<u32>(length);
    u8* out = dst;
    *out++ = 0x10;
    *out++ = 0xFB;
    *out++ = static_cast<u8>(size >> 16);
    *out++ = static_cast<u8>(size >> 8);
    *out++ = static_cast<u8>(size);
    cEncoder encoder(src, length, head.get(), hashBits, tree.get());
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
    const u32 claimed = QNGetU32(block);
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
    QNPutU32(dst, block);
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
    return QNGetU32(block);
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
