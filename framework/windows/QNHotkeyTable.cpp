/*
 * Reads hotkey bindings from text and hands them to a dispatcher. The factory makes an empty table
 * for its resource type, and DoRead has Load fill it line by line through QNParseHotkeyLine. Load
 * checks each parsed line and stores its message under a key code, which Enumerate later splits
 * into key and modifiers again.
 */
#include "QNHotkeyTable.h"

#include "QNHotkeyDispatcher.h"

#include "framework/resources/QNReadTextLine.h"

#include <new>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void SkipBlanks(const char*& p) {
    while (IsBlank(*p)) {
        ++p;
    }
}

enum class eScan { kNumber, kEnd, kMismatch };

// One unsigned conversion as the runtime's scanner makes it: blanks, an optional sign,
// decimal digits. A value past 32 bits, or a negative one, is read but does not fit.
eScan ScanNumber(const char*& p, u32* value, bool* fits) {
    SkipBlanks(p);
    if (*p == '\0') {
        return eScan::kEnd;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9') {
        return eScan::kMismatch;
    }
    u64 number = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Adding stops at the first value past 32 bits, so the 64-bit number cannot wrap however
        // many digits follow; those are still consumed. 4294967295 fits, 4294967296 does not.
        if (!overflow) {
            number = number * 10 + static_cast<u64>(*p - '0');
            overflow = number > 0xFFFFFFFFull;
        }
    }
    // The flag is only cleared here, never set again, so one bad number marks the whole line; -0
    // still fits.
    if (overflow || (negative && number != 0)) {
        *fits = false;
    }
    *value = static_cast<u32>(number);
    return eScan::kNumber;
}

} // namespace

sQNHotkeyLine QNParseHotkeyLine(const char* text) {
    sQNHotkeyLine line;
    if (!text) {
        return line;
    }
    const char* p = text;
    int read = 0;
    for (int i = 0; i < 8; ++i) {
        if (i == 4) {
            // " = ": blanks, the sign itself, then the next number's blanks.
            SkipBlanks(p);
            if (*p != '=') {
                line.read = (*p == '\0' && read == 0) ? -1 : read;
                return line;
            }
            ++p;
        }
        const eScan scan = ScanNumber(p, &line.values[i], &line.fits);
        if (scan != eScan::kNumber) {
            // A blank line gives -1 and so ends the table in Load, while a line that starts with
            // other text gives 0 and is merely skipped.
            line.read = (scan == eScan::kEnd && read == 0) ? -1 : read;
            return line;
        }
        ++read;
    }
    line.read = read;
    return line;
}

bool cQNHotkeyTable::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNHotkeyTable) {
        *out = static_cast<cIQNHotkeyTable*>(this);
        AddRef();
        return true;
    }
    return cQNPersistResource::QueryInterface(iid, out);
}

// Calls through either base reach the one counter in cQNPersistResource, so both interface
// pointers keep the same object alive.
u32 cQNHotkeyTable::AddRef() {
    return cQNPersistResource::AddRef();
}

u32 cQNHotkeyTable::Release() {
    return cQNPersistResource::Release();
}

bool cQNHotkeyTable::Enumerate(cIQNHotkeyDispatcher* callback) {
    if (callback) {
        for (const auto& [code, message] : m_bindings) {
            callback->Add(code & 0xFFFF, code >> 16, &message);
        }
    }
    return true;
}

bool cQNHotkeyTable::Load(cIQNDBSerialRecord* stream) {
    cQNString text;
    while (QNReadTextLine(stream, &text)) {
        const sQNHotkeyLine line = QNParseHotkeyLine(text.c_str());
        if (line.read < 0) {
            break; // a line without any number ends the table
        }
        const u32* v = line.values;
        // The line "1 0 0 65 = 7 1 2 3" passes and is stored under 0x410002 with the message {7,
        // 1, 2, 3}. Seven numbers, a flag of 2 or a key of 256 drop the line, and reading goes on.
        if (line.read != 8 || !line.fits || v[0] > 1 || v[1] > 1 || v[2] > 1 || v[3] >= 256) {
            continue;
        }
        const u32 modifiers = (v[0] ? 2u : 0u) | (v[1] ? 4u : 0u) | (v[2] ? 1u : 0u);
        // The first line for a key code wins, and a second Load adds to the table instead of
        // replacing it.
        m_bindings.try_emplace(QNHotkeyCode(v[3], modifiers), sQNMessage{v[4], v[5], v[6], v[7]});
    }
    return true;
}

bool cQNHotkeyTable::Save(cIQNDBSerialRecord*) {
    return false;
}

bool cQNHotkeyTableFactory::CreateResource(u32 type, u32 iid, void** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    if (type != kQNResTypeHotkeyTable) {
        return false;
    }
    auto* table = new (std::nothrow) cQNHotkeyTable();
    if (!table) {
        return false;
    }
    // The caller receives the reference taken here; when the id is refused nobody owns the table,
    // so it is deleted directly.
    if (table->QueryInterface(iid, out)) {
        return true;
    }
    delete table;
    return false;
}

namespace {

// The table comes back with a reference that DoRead and DoWrite must release after use.
cIQNHotkeyTable* TableOf(cIQNPersistResource* resource) {
    cIQNHotkeyTable* table = nullptr;
    if (!resource ||
        !resource->QueryInterface(kIID_IQNHotkeyTable, reinterpret_cast<void**>(&table))) {
        return nullptr;
    }
    return table;
}

} // namespace

bool cQNHotkeyTableFactory::DoRead(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) {
    cIQNHotkeyTable* table = TableOf(resource);
    if (!table) {
        return false;
    }
    const bool ok = table->Load(stream);
    table->Release();
    return ok;
}

bool cQNHotkeyTableFactory::DoWrite(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) {
    cIQNHotkeyTable* table = TableOf(resource);
    if (!table) {
        return false;
    }
    const bool ok = table->Save(stream);
    table->Release();
    return ok;
}

cIQNUnknown* QNCreateHotkeyTableFactory() {
    auto* factory = new (std::nothrow) cQNHotkeyTableFactory();
    return factory ? static_cast<cIQNPersistResourceFactory*>(factory) : nullptr;
}
