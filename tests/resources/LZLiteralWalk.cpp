/*
 * Packs a byte vector into the LZ stream by direct search. LiteralWalkPack builds one cWalk per
 * input, whose Pack goes through it once: at each position it follows the chain of earlier
 * positions with the same hash and takes the copy that saves the most bytes, or leaves the byte
 * pending as a literal. Pending literals go out in runs of four or more; up to three left over
 * travel with the next copy or the end code. A position is searched before it is entered, or it
 * would find itself.
 */
#include "LZLiteralWalk.h"

#include <algorithm>

namespace restest {

namespace {

constexpr int kWindow = 131072;

class cWalk {
public:
    // Keeps a reference to input, which must outlive the object. Heads start at -1, which ends a
    // walk because lowest is at least 0.
    cWalk(const std::vector<u8>& input, bool fast)
        : m_in(input), m_fast(fast), m_head(65536, -1),
          // A position q of a short input is its own slot q % kWindow.
          m_chain(std::max<size_t>(1, std::min<size_t>(input.size(), kWindow)), 0) {}

    std::vector<u8> Pack() {
        const int n = static_cast<int>(m_in.size());
        m_out = {0x10, 0xFB, static_cast<u8>(n >> 16), static_cast<u8>(n >> 8), static_cast<u8>(n)};
        int p = 0;
        int pending = 0;
        int remaining = n;
        while (remaining > 0) {
            // Length 2 at cost 2 stands for no match: it saves nothing, so a copy has to save at
            // least one byte to be taken.
            int bestLength = 2;
            int bestCost = 2;
            int bestDistance = 0;
            const int maxLength = std::min(1028, remaining);
            const int h = Hash(p);
            const int lowest = std::max(p - 131071, 0);
            for (int q = m_head[h]; q >= lowest; q = m_chain[q % kWindow]) {
                // A longer match must agree at this offset too, so one differing byte rules the
                // candidate out without counting its length.
                if (Byte(p + bestLength) != Byte(q + bestLength)) {
                    continue;
                }
                int length = 0;
                while (length < maxLength && Byte(p + length) == Byte(q + length)) {
                    ++length;
                }
                if (length <= bestLength) {
                    continue;
                }
                const int o = p - q - 1;
                const int cost = (o < 1024 && length <= 10)    ? 2
                                 : (o < 16384 && length <= 67) ? 3
                                                               : 4;
                // Strict, so the nearer candidate wins a tie: 10 bytes at cost 2 save 8, and 11
                // bytes at cost 3 from further back do not replace them.
                if (length - cost > bestLength - bestCost) {
                    bestLength = length;
                    bestCost = cost;
                    bestDistance = o + 1;
                    if (length >= 1028) {
                        break;
                    }
                }
            }
            if (bestCost < bestLength) {
                // Must come before Copy, whose codes have two bits for the literal count; this
                // leaves at most 3 pending.
                Literals(p, pending);
                Copy(bestLength, bestDistance, bestCost, p, pending);
                pending = 0;
                if (m_fast) {
                    Enter(p, h);
                    p += bestLength;
                } else {
                    for (int i = 0; i < bestLength; ++i, ++p) {
                        Enter(p, Hash(p));
                    }
                }
                remaining -= bestLength;
            } else {
                Enter(p, h);
                ++p;
                ++pending;
                --remaining;
            }
        }
        Literals(p, pending);
        m_out.push_back(static_cast<u8>(0xFC + pending));
        m_out.insert(m_out.end(), m_in.begin() + (p - pending), m_in.begin() + p);
        return m_out;
    }

private:
    // A byte beyond the input is any value; 0 serves.
    int Byte(int i) const { return i < static_cast<int>(m_in.size()) ? m_in[i] : 0; }
    // "abc" gives 0x6163 ^ 0x620 = 0x6743. Other triples can share a value, so candidates are
    // compared from their first byte.
    int Hash(int p) const { return ((Byte(p + 1) << 4) ^ ((Byte(p) << 8) | Byte(p + 2))) & 0xFFFF; }
    void Enter(int p, int h) {
        // The old head is saved before it is replaced. A slot is reused after kWindow positions,
        // when its former owner is already below lowest.
        m_chain[p % kWindow] = m_head[h];
        m_head[h] = p;
    }
    void Literals(int p, int& pending) {
        while (pending > 3) {
            // 10 pending give a run of 8, code E1, and leave 2. The longest run, 112, gives FB,
            // just below the end codes.
            const int run = std::min(pending / 4 * 4, 112);
            m_out.push_back(static_cast<u8>(0xE0 + run / 4 - 1));
            m_out.insert(m_out.end(), m_in.begin() + (p - pending),
                         m_in.begin() + (p - pending + run));
            pending -= run;
        }
    }
    void Copy(int length, int distance, int cost, int p, int literals) {
        const int o = distance - 1;
        if (cost == 2) {
            m_out.push_back(static_cast<u8>(((o >> 8) << 5) | ((length - 3) << 2) | literals));
            m_out.push_back(static_cast<u8>(o));
        } else if (cost == 3) {
            m_out.push_back(static_cast<u8>(0x80 | (length - 4)));
            m_out.push_back(static_cast<u8>((literals << 6) | (o >> 8)));
            m_out.push_back(static_cast<u8>(o));
        } else {
            const int m = length - 5;
            m_out.push_back(static_cast<u8>(0xC0 | ((o >> 16) << 4) | ((m >> 8) << 2) | literals));
            m_out.push_back(static_cast<u8>(o >> 8));
            m_out.push_back(static_cast<u8>(o));
            m_out.push_back(static_cast<u8>(m));
        }
        // The literals follow their code in the stream but are unpacked before the copied bytes.
        m_out.insert(m_out.end(), m_in.begin() + (p - literals), m_in.begin() + p);
    }

    const std::vector<u8>& m_in;
    bool m_fast;
    std::vector<int> m_head;
    std::vector<int> m_chain;
    std::vector<u8> m_out;
};

} // namespace

std::vector<u8> LiteralWalkPack(const std::vector<u8>& input, bool fast) {
    return cWalk(input, fast).Pack();
}

} // namespace restest
