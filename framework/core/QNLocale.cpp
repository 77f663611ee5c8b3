/*
 * Keeps the program's current language, the set of languages that may be chosen, and one formatter
 * that is held on the same language. Codes 1 to 19 index a table of names, and a second table maps
 * Windows locale ids to those codes. A language has to be added as available before SetLanguage
 * can switch to it; the switch then updates the formatter, the platform's code page and the
 * runtime locale, in that order. Month and currency texts are passed on to the formatter, so they
 * follow the last switch.
 */
#include "QNLocale.h"

#include "platform/PlatLocale.h"
#include "platform/PlatText.h"

namespace {

struct sLanguage {
    const char* englishName;
    const char* nativeName;
    const char* setlocaleName;
};

// Indexed by language code; names in the language's code page.
const sLanguage kLanguages[kQNLanguageCount] = {
    {nullptr, nullptr, nullptr},
    {"English", "English", "english"},
    {"English-UK", "English", "english-uk"},
    {"French",
     "Fran\xE7"
     "ais",
     "french"},
    {"German", "Deutsch", "german"},
    {"Italian", "Italiano", "italian"},
    {"Spanish",
     "Espa\xF1"
     "ol",
     "spanish"},
    {"Dutch", "Nederlands", "dutch"},
    {"Danish", "Dansk", "danish"},
    {"Swedish", "Svensk", "swedish"},
    {"Norwegian", "Untranslated", "norwegian"},
    {"Finnish", "Suomi", "finnish"},
    {"Hebrew", "Untranslated", "english"},
    {"Russian", "Untranslated", "russian"},
    {"Portuguese", "Portugues", "portuguese"},
    {"Japanese", "\x93\xFA\x96\x7B\x8C\xEA", "japanese"},
    {"Polish", "Untranslated", "polish"},
    {"SimplifiedChinese", "Untranslated", "chinese-simplified"},
    {"TraditionalChinese", "Untranslated", "chinese-traditional"},
    {"Thai", "Thai", "thai"},
};

struct sLocaleId {
    u32 lcid;
    u32 language;
};

// Every id not listed answers English.
const sLocaleId kLocaleIds[] = {
    {0x1009, 1},  {0x0809, 2},  {0x0C09, 2},  {0x1409, 2},  {0x1809, 2},  {0x040C, 3},
    {0x080C, 3},  {0x0C0C, 3},  {0x100C, 3},  {0x0813, 3},  {0x0407, 4},  {0x0807, 4},
    {0x0C07, 4},  {0x0410, 5},  {0x0810, 5},  {0x040A, 6},  {0x080A, 6},  {0x0C0A, 6},
    {0x0413, 7},  {0x0406, 8},  {0x041D, 9},  {0x0414, 10}, {0x0814, 10}, {0x040B, 11},
    {0x0419, 13}, {0x0416, 14}, {0x0816, 14}, {0x0411, 15}, {0x0415, 16}, {0x0804, 17},
    {0x0404, 18}, {0x041E, 19},
};

const char kUntranslated[] = "Untranslated";

bool IsLanguage(u32 code) {
    return code >= 1 && code < kQNLanguageCount;
}

// The interface's texts are read without changing them.
cQNString Copy(const cIQNString& text) {
    return cQNString(const_cast<cIQNString*>(&text));
}

} // namespace

// Puts the formatter on the same language as the initial m_currentLanguage. The platform's code
// page and runtime locale are not touched until SetLanguage moves to a different language.
cQNLocale::cQNLocale() {
    m_formatter.SetLanguage(kQNLanguageEnglish);
}

cQNLocale::~cQNLocale() = default;

bool cQNLocale::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    if (iid != kIID_IQNLocale && iid != kIID_IQNUnknown) {
        *out = nullptr;
        return false;
    }
    *out = static_cast<cIQNLocale*>(this);
    AddRef();
    return true;
}

// The locale belongs to the framework object: its count never deletes it.
u32 cQNLocale::AddRef() {
    return QNCountedAddRef(m_count);
}

u32 cQNLocale::Release() {
    return QNCountedRelease(m_count);
}

bool cQNLocale::Reserved1() {
    return true;
}

bool cQNLocale::Reserved2() {
    return true;
}

// Codes from 20 up are dropped without notice, which keeps the codes SetLanguage accepts inside
// kLanguages. A repeated code changes nothing, since the store is a set.
void cQNLocale::AddAvailableLanguage(u32 code) {
    if (code < kQNLanguageCount) {
        m_availableLanguages.insert(code);
    }
}

// Removing the current language does not switch away from it; it only stops later switches back to
// it.
void cQNLocale::RemoveAvailableLanguage(u32 code) {
    m_availableLanguages.erase(code);
}

u32 cQNLocale::LanguageFromLCID(u32 lcid) {
    for (const sLocaleId& entry : kLocaleIds) {
        if (entry.lcid == lcid) {
            return entry.language;
        }
    }
    return kQNLanguageEnglish;
}

u32 cQNLocale::GetLanguage() {
    return m_currentLanguage;
}

bool cQNLocale::SetLanguage(u32 code) {
    if (code == 0) {
        code = kQNLanguageEnglish;
    }
    // The current language is accepted before the availability check, so this succeeds even if it
    // was never added, and the platform is not called again.
    if (code == m_currentLanguage) {
        return true;
    }
    if (!IsLanguageAvailable(code)) {
        return false;
    }
    m_currentLanguage = code;
    // The formatter has to switch first, because the code page handed to the platform next is read
    // from it; for code 13 that is 1251.
    m_formatter.SetLanguage(code);
    // File names and typed text cross the layer in the language's code page.
    plat::SetCodePage(m_formatter.GetCodePage());
    cQNString name;
    if (!GetSetlocaleName(name, code)) {
        return false;
    }
    plat::SetRuntimeLocale(name.c_str());
    return true;
}

bool cQNLocale::IsLanguageAvailable(u32 code) {
    return m_availableLanguages.count(code) != 0;
}

u32 cQNLocale::LanguageFromSystem() {
    // The low word of a Windows LCID is the language id and the bits above it hold the sort order,
    // so 0x00010407 is looked up as 0x0407 and gives 4, German.
    return LanguageFromLCID(plat::GetUserDefaultLCID() & 0xFFFF);
}

// When the answer is false, out is left as it was, whereas the English and native name getters
// write a text in that case too.
bool cQNLocale::GetSetlocaleName(cIQNString& out, u32 code) {
    if (code == 0) {
        code = m_currentLanguage;
    }
    if (!IsLanguage(code)) {
        return false;
    }
    out.Assign(kLanguages[code].setlocaleName);
    return true;
}

bool cQNLocale::GetNextLanguage(u32& code) {
    if (code >= kQNLanguageCount) {
        return false;
    }
    // With 1 and 4 available, a start at 4 walks 5 to 19, wraps to 1 and answers true. If 4 is the
    // only one available, the walk ends back at 4 and answers false with code unchanged.
    const u32 start = code;
    do {
        code = code + 1 >= kQNLanguageCount ? 1 : code + 1;
    } while (code != start && !IsLanguageAvailable(code));
    return code != start;
}

bool cQNLocale::GetLanguageName(cIQNString& out, u32 code) {
    return GetEnglishLanguageName(out, code);
}

bool cQNLocale::GetEnglishLanguageName(cIQNString& out, u32 code) {
    if (code == 0) {
        code = m_currentLanguage;
    }
    if (!IsLanguage(code)) {
        out.Assign("");
        return false;
    }
    out.Assign(kLanguages[code].englishName);
    return true;
}

// True means only that the code is a language: Russian, for one, has the placeholder stored as its
// native name and still answers true.
bool cQNLocale::GetNativeLanguageName(cIQNString& out, u32 code) {
    if (code == 0) {
        code = m_currentLanguage;
    }
    if (!IsLanguage(code)) {
        out.Assign(kUntranslated);
        return false;
    }
    out.Assign(kLanguages[code].nativeName);
    return true;
}

bool cQNLocale::FindLanguage(const cIQNString& name, u32& code, bool native) {
    cQNString wanted = Copy(name);
    m_formatter.ToLower(wanted);
    for (u32 candidate = 1; candidate <= kQNLanguageCount; ++candidate) {
        cQNString known;
        bool found = native ? GetNativeLanguageName(known, candidate)
                            : GetEnglishLanguageName(known, candidate);
        if (!found) {
            continue;
        }
        m_formatter.ToLower(known);
        // Both sides were lowered by the same formatter, so case does not matter. The lowest
        // matching code wins: the native name "English" gives 1, although code 2 has the same one.
        if (known.Text() == wanted.Text()) {
            code = candidate;
            return true;
        }
    }
    code = kQNLanguageEnglish;
    return false;
}

bool cQNLocale::FindLanguageByEnglishName(const cIQNString& name, u32& code) {
    return FindLanguage(name, code, false);
}

bool cQNLocale::FindLanguageByNativeName(const cIQNString& name, u32& code) {
    return FindLanguage(name, code, true);
}

// Nothing in the system converts language names.
bool cQNLocale::ConvertLanguageName(cIQNString&, u32) {
    return false;
}

bool cQNLocale::GetLanguageNameB(cIQNString& out, u32 code) {
    return GetEnglishLanguageName(out, code);
}

bool cQNLocale::GetNativeLanguageNameB(cIQNString& out, u32 code) {
    return GetNativeLanguageName(out, code);
}

u32 cQNLocale::BaseLanguage(u32 code) {
    if (code == 0) {
        code = m_currentLanguage;
    }
    return code == kQNLanguageEnglishUK ? kQNLanguageEnglish : code;
}

cQNLocaleFormatter* cQNLocale::GetFormatter() {
    return &m_formatter;
}

// The code is stored unchecked, and 0 is not replaced by the current language as it is in the name
// getters. Passing true makes the caller's last Release delete the object.
cQNLocaleFormatter* cQNLocale::CreateFormatter(u32 code) {
    cQNLocaleFormatter* formatter = new cQNLocaleFormatter(true);
    formatter->SetLanguage(code);
    formatter->AddRef();
    return formatter;
}

float cQNLocale::Reserved3(u32) {
    return 1.0f;
}

void cQNLocale::Reserved4(u32, u32) {}

bool cQNLocale::Reserved5(u32, u32, u32, u32) {
    return true;
}

bool cQNLocale::Reserved6(u32, u32, u32) {
    return true;
}

bool cQNLocale::Reserved7(u32, u32, u32, u32, u32) {
    return true;
}

bool cQNLocale::Reserved8(u32, u32, u32, u32) {
    return true;
}

// Without the test, 257 would be cut to 1 and name the first month; as 0 it matches no month, and
// the formatter leaves out unchanged.
bool cQNLocale::GetMonthAbbreviation(u32 month, cIQNString& out) {
    // A month past the formatter's range stays out of range rather than wrapping.
    return m_formatter.GetMonthAbbreviation(static_cast<u8>(month > 0xFF ? 0 : month), out);
}

bool cQNLocale::FormatCurrency(i64 amount, cIQNString& out) {
    return m_formatter.FormatCurrency(amount, out);
}
