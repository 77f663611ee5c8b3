/*
 * A reference-counted table of colour entries in one block of bytes, with the entry size chosen by
 * Allocate. GetEntry and SetEntry convert between a 32-bit number and the stored bytes, and
 * HasEntry guards both. A new palette has a count of 0 and no table, so its creator takes a
 * reference and calls Allocate before use.
 */
#include "QNPalette.h"

#include <new>

bool cQNPalette::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNUnknown && iid != kIID_QNPalette)) {
        return false;
    }
    *out = this;
    AddRef();
    return true;
}

u32 cQNPalette::AddRef() {
    return static_cast<u32>(++m_refCount);
}

u32 cQNPalette::Release() {
    if (--m_refCount > 0) {
        return static_cast<u32>(m_refCount);
    }
    // A palette released at 0 is destroyed as at 1, so it is never left behind.
    delete this;
    return 0;
}

bool cQNPalette::Reserved4() {
    return true;
}

bool cQNPalette::Reserved5() {
    return true;
}

i32 cQNPalette::GetCount() {
    return m_count;
}

i32 cQNPalette::GetBits() {
    return m_bits;
}

// Only these three sizes have a byte layout below; a table of another size can be allocated, but
// its entries are not reachable by index.
bool cQNPalette::HasEntry(i32 index) const {
    return m_entries && index >= 0 && index < m_count &&
           (m_bits == 16 || m_bits == 24 || m_bits == 32);
}

bool cQNPalette::GetEntry(i32 index, u32* out) {
    if (!out || !HasEntry(index)) {
        return false;
    }
    const u8* p = m_entries + static_cast<size_t>(index) * static_cast<size_t>(m_bits / 8);
    // Entries of 16 and 32 bits have their lowest byte first, those of 24 bits their highest: 34
    // 12 reads as 0x1234, but 12 34 56 as 0x123456.
    switch (m_bits) {
    case 16:
        *out = static_cast<u32>(p[0] | (p[1] << 8));
        break;
    case 24:
        *out = (static_cast<u32>(p[0]) << 16) | (static_cast<u32>(p[1]) << 8) | p[2];
        break;
    default:
        *out = static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) |
               (static_cast<u32>(p[2]) << 16) | (static_cast<u32>(p[3]) << 24);
        break;
    }
    return true;
}

bool cQNPalette::SetEntry(i32 index, const u32* value) {
    if (!value || !HasEntry(index)) {
        return false;
    }
    u8* p = m_entries + static_cast<size_t>(index) * static_cast<size_t>(m_bits / 8);
    // Mirrors GetEntry's byte order. Bits above the entry size are dropped: 0x12345 in a 16-bit
    // entry becomes 0x2345.
    const u32 v = *value;
    switch (m_bits) {
    case 16:
        p[0] = static_cast<u8>(v);
        p[1] = static_cast<u8>(v >> 8);
        break;
    case 24:
        p[0] = static_cast<u8>(v >> 16);
        p[1] = static_cast<u8>(v >> 8);
        p[2] = static_cast<u8>(v);
        break;
    default:
        p[0] = static_cast<u8>(v);
        p[1] = static_cast<u8>(v >> 8);
        p[2] = static_cast<u8>(v >> 16);
        p[3] = static_cast<u8>(v >> 24);
        break;
    }
    return true;
}

i32 cQNPalette::WalkEntries() {
    u32 entry = 0;
    for (i32 i = 0; i < m_count; ++i) {
        GetEntry(i, &entry);
    }
    // The last index, not the count: 255 for 256 entries, and 0 for both one entry and none.
    return m_count > 0 ? m_count - 1 : 0;
}

// The old table goes first, so a failed call leaves an empty palette. Pointers from GetEntries end
// with it.
bool cQNPalette::Allocate(i32 count, i32 bits) {
    delete[] m_entries;
    m_entries = nullptr;
    m_count = 0;
    m_bits = bits;
    if (count < 0 || bits < 0) {
        return false;
    }
    // Room for an even number of entries; the new entries are not cleared.
    const size_t even = (static_cast<size_t>(count) + 1) & ~static_cast<size_t>(1);
    // Five entries of 24 bits are rounded up to six and take 18 bytes.
    const size_t bytes = even * static_cast<size_t>(bits) / 8;
    if (bytes > 0) {
        m_entries = new (std::nothrow) u8[bytes];
        if (!m_entries) {
            return false;
        }
    }
    m_count = count;
    return true;
}

u8* cQNPalette::GetEntries() {
    return m_entries;
}

bool cQNPalette::Reserved13() {
    return false;
}

bool cQNPalette::Reserved14(u32) {
    return false;
}

cQNPalette::~cQNPalette() {
    delete[] m_entries;
}
