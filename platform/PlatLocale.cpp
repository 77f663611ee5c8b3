/*
 * Keeps one process-wide pointer to a character table and answers the character tests and case
 * mappings by looking a byte up in that table. SetRuntimeLocale turns a language name into a code
 * page, finds the table for it and swaps the pointer, so later calls on any thread follow the new
 * choice. Until a call succeeds, the first table is in force. The locale id functions stand apart:
 * they read the environment and a fixed list, and neither use nor change the current table.
 */
#include "PlatLocale.h"

#include "PlatLocaleTables.h"
#include "PlatText.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace plat {

namespace {

using chartables::kCharTables;
using chartables::sCharTable;

// Several names share a code page, so "french" and "german" select the same table and the chosen
// name cannot be read back afterwards.
struct LocaleName {
    const char* name;
    u32 codePage;
};

const LocaleName kLocaleNames[] = {
    {"C", 0},
    {"english", 1252},
    {"english-uk", 1252},
    {"french", 1252},
    {"german", 1252},
    {"italian", 1252},
    {"spanish", 1252},
    {"dutch", 1252},
    {"danish", 1252},
    {"swedish", 1252},
    {"norwegian", 1252},
    {"finnish", 1252},
    {"portuguese", 1252},
    {"polish", 1250},
    {"russian", 1251},
    {"japanese", 932},
    {"chinese-simplified", 936},
    {"chinese-traditional", 950},
    {"thai", 874},
};

// Never null: it starts at a table and SetRuntimeLocale stores only a pointer it has checked,
// which lets Current() dereference it without a test.
std::atomic<const sCharTable*> g_table{&kCharTables[0]};

const sCharTable* TableFor(u32 codePage) {
    for (const sCharTable& table : kCharTables) {
        if (table.codePage == codePage) {
            return &table;
        }
    }
    return nullptr;
}

// Folds only A to Z by hand, so the match does not depend on the locale being replaced.
bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
        char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y) {
            return false;
        }
    }
    // Equal only if both texts ended together: "english" against "english-uk" stops at zero
    // against '-' and answers false.
    return *a == *b;
}

const sCharTable& Current() {
    return *g_table.load(std::memory_order_relaxed);
}

u8 Classes(char c) {
    // Where char is signed, byte 0xE9 would index at -23; the cast makes it 233.
    return Current().classes[static_cast<unsigned char>(c)];
}

struct LocaleId {
    const char* name; // language_COUNTRY
    u32 id;
};

// The locale ids of the system's languages.
const LocaleId kLocaleIds[] = {
    {"en_US", 0x0409}, {"en_CA", 0x1009}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_NZ", 0x1409},
    {"en_IE", 0x1809}, {"fr_FR", 0x040C}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C},
    {"nl_BE", 0x0813}, {"de_DE", 0x0407}, {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"it_IT", 0x0410},
    {"it_CH", 0x0810}, {"es_ES", 0x040A}, {"es_MX", 0x080A}, {"nl_NL", 0x0413}, {"da_DK", 0x0406},
    {"sv_SE", 0x041D}, {"nb_NO", 0x0414}, {"no_NO", 0x0414}, {"nn_NO", 0x0814}, {"fi_FI", 0x040B},
    {"he_IL", 0x040D}, {"ru_RU", 0x0419}, {"pt_BR", 0x0416}, {"pt_PT", 0x0816}, {"ja_JP", 0x0411},
    {"pl_PL", 0x0415}, {"zh_CN", 0x0804}, {"zh_TW", 0x0404}, {"th_TH", 0x041E},
};

constexpr u32 kDefaultLocaleId = 0x0409;

} // namespace

bool SetRuntimeLocale(const char* name) {
    if (!name) {
        return false;
    }
    for (const LocaleName& entry : kLocaleNames) {
        if (SameName(name, entry.name)) {
            if (const sCharTable* table = TableFor(entry.codePage)) {
                g_table.store(table, std::memory_order_relaxed);
                return true;
            }
            // A listed name whose code page has no table fails like an unknown one, leaving the
            // current table in place.
            return false;
        }
    }
    return false;
}

u32 GetRuntimeLocaleCodePage() {
    return Current().codePage;
}

char ToLower(char c) {
    return static_cast<char>(Current().lower[static_cast<unsigned char>(c)]);
}

char ToUpper(char c) {
    return static_cast<char>(Current().upper[static_cast<unsigned char>(c)]);
}

bool IsLower(char c) {
    return Classes(c) & chartables::kLower;
}

bool IsUpper(char c) {
    return Classes(c) & chartables::kUpper;
}

bool IsAlpha(char c) {
    return Classes(c) & chartables::kAlpha;
}

bool IsDigit(char c) {
    return Classes(c) & chartables::kDigit;
}

bool IsAlnum(char c) {
    return Classes(c) & (chartables::kAlpha | chartables::kDigit);
}

bool IsPrint(char c) {
    return Classes(c) & chartables::kPrint;
}

bool IsPunct(char c) {
    return Classes(c) & chartables::kPunct;
}

namespace {

// Maps every character up to the first zero; the second byte of a double-byte character
// is part of that character, not a letter of its own.
void MapCase(char* text, size_t size, const u8 (&map)[256]) {
    const u32 codePage = Current().codePage;
    const bool doubleByte = IsDoubleByteCodePage(codePage);
    for (size_t i = 0; i < size && text[i] != '\0'; ++i) {
        if (doubleByte && CharLength(codePage, text, size, i) == 2) {
            // Together with the loop's own step this passes both bytes. In code page 932 the pair
            // 0x83 0x41 ends in the value of 'A'; lowering it to 0x61 would make another
            // character.
            ++i;
        } else {
            text[i] = static_cast<char>(map[static_cast<unsigned char>(text[i])]);
        }
    }
}

} // namespace

void LowerText(char* text, size_t size) {
    if (text) {
        MapCase(text, size, Current().lower);
    }
}

void UpperText(char* text, size_t size) {
    if (text) {
        MapCase(text, size, Current().upper);
    }
}

void StrLwr(char* text) {
    if (text) {
        LowerText(text, std::strlen(text));
    }
}

void StrUpr(char* text) {
    if (text) {
        UpperText(text, std::strlen(text));
    }
}

u32 LocaleIdFromName(const char* name) {
    if (!name) {
        return kDefaultLocaleId;
    }
    // language_COUNTRY, without the code set (".UTF-8") and modifier ("@euro").
    std::string locale(name);
    // Cuts at whichever mark comes first: "de_DE.UTF-8" and "de_DE@euro" both leave "de_DE", which
    // gives 0x0407. The comparison below is case-sensitive, so "de_de" falls to the default.
    size_t end = locale.find_first_of(".@");
    if (end != std::string::npos) {
        locale.erase(end);
    }
    for (const LocaleId& entry : kLocaleIds) {
        if (locale == entry.name) {
            return entry.id;
        }
    }
    return kDefaultLocaleId;
}

u32 GetUserDefaultLCID() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset. The first non-empty one decides even if its name is
        // not listed: LC_ALL=C with LANG=de_DE answers 0x0409.
        if (value && *value) {
            return LocaleIdFromName(value);
        }
    }
    return kDefaultLocaleId;
}

} // namespace plat
