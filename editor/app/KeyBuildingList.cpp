/*
 * Parses the lines of one INI section into four zone lists and a set of resource keys. Load hands
 * the lines one at a time to ParseKeyLine, which stores a line whole or not at all. The set both
 * refuses duplicates and answers FindByInstance. It survives ClearZones, so clearing the zones
 * alone does not let the same keys be added again; Clear does.
 */
#include "KeyBuildingList.h"

#include "framework/core/QNIniFile.h"

#include <cctype>

namespace {

// A decimal number as a scanner's "%d" reads it (blanks first, then a sign and digits),
// taken from -2^31 to 2^32 - 1 modulo 2^32; anything wider is refused rather than wrapped
// by chance.
bool ReadNumber(const char*& p, u32* out) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        return false;
    }
    constexpr u64 kLimit = 0xFFFFFFFFull;
    u64 magnitude = 0;
    bool tooWide = false;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        // Past the limit, digits are still skipped but no longer added, so a long run cannot
        // overflow the 64 bits: the largest value reached is 4294967295 * 10 + 9.
        if (!tooWide) {
            magnitude = magnitude * 10 + static_cast<u64>(*p - '0');
            tooWide = magnitude > kLimit;
        }
    }
    if (tooWide || (negative && magnitude > 0x80000000ull)) {
        return false;
    }
    // Unsigned subtraction wraps, so after the cast "-1" gives 0xFFFFFFFF and "-2147483648" gives
    // 0x80000000.
    const u64 value = negative ? (0ull - magnitude) : magnitude;
    *out = static_cast<u32>(value);
    return true;
}

} // namespace

void cKeyBuildingList::Load(const cQNString& path) {
    if (m_loaded) {
        return;
    }
    cQNIniFile file(path);
    file.EnumSection(
        cQNString("KeysToTheCity"),
        [](const cQNString* key, const cQNString* value, void* context) {
            static_cast<cKeyBuildingList*>(context)->ParseKeyLine(*key, *value);
            return true;
        },
        this);
    // Set even if the section yielded no line, so the file is not tried again until the flag is
    // cleared.
    m_loaded = true;
}

void cKeyBuildingList::ParseKeyLine(const cQNString& key, const cQNString& value) {
    u32 numbers[3] = {};
    const char* p = key.c_str();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // The comma must touch the number before it, while ReadNumber skips blanks after it:
            // "1, 2,3" passes and "1 ,2,3" is dropped.
            if (*p != ',') {
                return;
            }
            ++p;
        }
        if (!ReadNumber(p, &numbers[i])) {
            return;
        }
    }
    const char* text = value.c_str();
    const char* comma = text;
    while (*comma && *comma != ',') {
        ++comma;
    }
    if (*text == '\0' || comma == text || *comma != ',') {
        return;
    }
    const char* lot = comma + 1;
    u32 lotSize = 0;
    if (!ReadNumber(lot, &lotSize)) {
        return;
    }
    u32 zone = 0;
    // The first letter alone decides, so "Rxy,4" lands in list 0.
    switch (text[0]) {
    case 'R':
    case 'r':
        zone = 0;
        break;
    case 'C':
    case 'c':
        zone = 1;
        break;
    case 'I':
    case 'i':
        zone = 2;
        break;
    case 'O':
    case 'o':
        zone = 3;
        break;
    default:
        return;
    }
    const sQNResKey resKey{numbers[0], numbers[1], numbers[2]};
    if (m_keys.count(resKey)) {
        return;
    }
    m_zones[zone].push_back({resKey, static_cast<u8>(lotSize)});
    m_keys.insert(resKey);
}

const sQNResKey* cKeyBuildingList::FindByInstance(u32 instance) const {
    for (const sQNResKey& key : m_keys) {
        if (key.instance == instance) {
            return &key;
        }
    }
    return nullptr;
}

void cKeyBuildingList::ClearZones() {
    for (std::vector<sKeyBuilding>& zone : m_zones) {
        zone.clear();
    }
}

void cKeyBuildingList::Clear() {
    ClearZones();
    m_keys.clear();
    m_loaded = false;
}

cKeyBuildingList& KeyBuildings() {
    static cKeyBuildingList list;
    return list;
}
