/*
 * Keeps one extension for each resource type and answers look-ups both ways: a type leads to its
 * extension by a map search, an extension to its type by a scan in ascending type order. AddItems
 * fills the table from a text list and, like CopyFrom, goes through AddType, so the entry made
 * first for a type stays until Clear.
 */
#include "QNDBExtensionTable.h"

#include "platform/PlatLocale.h"

#include <cstring>

namespace {

// The type of an item: every character a digit of its base, at least one of them.
bool ReadType(const std::string& text, u32* out) {
    std::string digits = text;
    bool hex = false;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        hex = true;
    }
    for (char c : digits) {
        // A single letter makes the whole text hexadecimal: "1a" is 26, "10" is 10 and "0x10" is
        // 16.
        hex = hex || std::strchr("abcdefABCDEF", c) != nullptr;
    }
    // Ten characters are the length of 4294967295, the largest type in decimal; the value test in
    // the loop refuses what is still too large.
    if (digits.empty() || digits.size() > 10) {
        return false;
    }
    u64 value = 0;
    for (char c : digits) {
        const char lower = plat::ToLower(c);
        u32 digit = 0;
        if (lower >= '0' && lower <= '9') {
            digit = static_cast<u32>(lower - '0');
        } else if (hex && lower >= 'a' && lower <= 'f') {
            digit = static_cast<u32>(lower - 'a' + 10);
        } else {
            return false;
        }
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0xFFFFFFFFu) {
            return false;
        }
    }
    *out = static_cast<u32>(value);
    return true;
}

} // namespace

bool QNEqualNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (plat::ToLower(a[i]) != plat::ToLower(b[i])) {
            return false;
        }
        if (a[i] == 0) {
            return true;
        }
    }
    return true;
}

bool cQNDBExtensionTable::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNUnknown && iid != kIID_QNDBExtensionTable)) {
        return false;
    }
    *out = this;
    AddRef();
    return true;
}

u32 cQNDBExtensionTable::AddRef() {
    return cQNRefCounted::AddRef();
}

u32 cQNDBExtensionTable::Release() {
    return cQNRefCounted::Release();
}

bool cQNDBExtensionTable::AddType(u32 type, cQNString* extension) {
    if (!extension) {
        return false;
    }
    return m_types.emplace(type, *extension).second;
}

bool cQNDBExtensionTable::TypeForExtension(cIQNString* extension, u32* out) {
    if (!extension || !out) {
        return false;
    }
    const std::string given(extension->Data(), extension->Length());
    for (const auto& [type, text] : m_types) {
        // Compared over the given length only, so "tx" finds "txt" and an empty text finds the
        // lowest type; a stored extension shorter than the given one fails at its ending zero.
        if (QNEqualNoCase(text.c_str(), given.c_str(), given.size())) {
            *out = type;
            return true;
        }
    }
    return false;
}

bool cQNDBExtensionTable::ExtensionForType(const sQNResKey* key, cIQNString* out) {
    if (!key || !out) {
        return false;
    }
    auto it = m_types.find(key->type);
    if (it == m_types.end()) {
        return false;
    }
    out->Assign(it->second.c_str(), it->second.Size());
    return true;
}

void cQNDBExtensionTable::Clear() {
    m_types.clear();
}

void cQNDBExtensionTable::CopyFrom(cQNDBExtensionTable* other) {
    // Clearing comes before the null test, so a null other leaves the table empty.
    Clear();
    if (!other) {
        return;
    }
    for (auto& [type, text] : other->m_types) {
        AddType(type, &text);
    }
}

void cQNDBExtensionTable::AddItems(const std::string& items) {
    size_t start = 0;
    while (start <= items.size()) {
        // In "0x1:bmp,2:wav" the comma is at 7, the second item runs from 8 to the end at 13, and
        // start becomes 14, which ends the loop.
        size_t end = items.find(',', start);
        if (end == std::string::npos) {
            end = items.size();
        }
        const std::string item = items.substr(start, end - start);
        const size_t colon = item.find(':');
        u32 type = 0;
        // The first colon splits the item, so an extension may hold more of them, but it may not
        // be empty.
        if (colon != std::string::npos && colon + 1 < item.size() &&
            ReadType(item.substr(0, colon), &type)) {
            cQNString extension(item.substr(colon + 1));
            AddType(type, &extension);
        }
        start = end + 1;
    }
}
