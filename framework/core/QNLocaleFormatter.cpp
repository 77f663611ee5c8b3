/*
 * Turns times, dates, numbers and amounts of money into text by the habits of one language, and
 * answers questions about characters and code pages. The language code set by SetLanguage selects
 * a row of settings and a set of day and month names, while a few languages have branches of their
 * own for dates and negative values. Number and currency formatting share one path: the magnitude
 * is grouped into thousands first and the sign is placed afterwards. Codes outside 1 to 19 are
 * stored too, so each table access is guarded and has a fallback. Texts are built in a std::string
 * and then assigned to the caller's string object.
 */
#include "QNLocaleFormatter.h"

#include "QNLocaleFormatterNames.h"

#include "platform/PlatLocale.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace {

// Five past one in the afternoon is " 1:05 pm", "13:05" or "1305" in these three styles.
enum eTimeStyle { kTwelveHour, kColon, kNoSeparator };

struct sLanguageSettings {
    u32 codePage;
    const char* thousands;
    // Together with spaced this places the currency symbol: true and false give "$1,234", while
    // false and true give "1.234 $".
    bool symbolFirst;
    bool spaced;
    eTimeStyle time;
    // Read only in the last branch of FormatDate; English, Hebrew, Japanese and the two Chinese
    // rows have their separators in the format strings instead.
    char dateSeparator; // of the numeric day-first dates
};

// Indexed by language code; entry 0 is unused.
const sLanguageSettings kSettings[20] = {
    {1252, ",", true, false, kTwelveHour, '/'},  // unused
    {1252, ",", true, false, kTwelveHour, '/'},  // English
    {1252, ",", true, false, kColon, '/'},       // English-UK
    {1252, ".", false, true, kColon, '.'},       // French
    {1252, ".", false, true, kColon, '.'},       // German
    {1252, ".", true, true, kNoSeparator, '/'},  // Italian
    {1252, ".", true, true, kColon, '/'},        // Spanish
    {1252, ".", true, true, kColon, '-'},        // Dutch
    {1252, ".", true, true, kNoSeparator, '-'},  // Danish
    {1252, ".", false, true, kNoSeparator, '.'}, // Swedish
    {1252, " ", true, false, kColon, '.'},       // Norwegian
    {1252, " ", false, true, kNoSeparator, '.'}, // Finnish
    {1255, ",", true, false, kColon, '/'},       // Hebrew
    {1251, ".", true, true, kColon, '/'},        // Russian
    {1252, ".", false, true, kColon, '-'},       // Portuguese
    {932, ",", true, false, kTwelveHour, '/'},   // Japanese
    {1250, " ", false, true, kColon, '.'},       // Polish
    {936, ",", true, false, kTwelveHour, '-'},   // SimplifiedChinese
    {950, ",", true, false, kTwelveHour, '-'},   // TraditionalChinese
    {874, ",", true, false, kTwelveHour, '/'},   // Thai
};

// The languages that the functions below treat specially. The numbers have to agree with the
// kQNLanguage codes in QNLocale.h.
enum : u32 {
    kEnglish = 1,
    kDanish = 8,
    kNorwegian = 10,
    kFinnish = 11,
    kHebrew = 12,
    kJapanese = 15,
    kSimplifiedChinese = 17,
    kTraditionalChinese = 18,
};

const char kUntranslated[] = "untranslated";

bool IsLanguage(u32 code) {
    return code >= 1 && code <= 19;
}

// Selects the name table in LookUpName; the first two hold seven entries, the month tables twelve.
enum : u32 { kDays, kDayAbbreviations, kMonths, kMonthAbbreviations };

void Assign(cIQNString& out, const std::string& text) {
    out.Assign(text.data(), static_cast<u32>(text.size()));
}

// The attribute lets the compiler check the arguments against the format string, as it does for
// printf.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Printf(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) {
        return std::string();
    }
    // vsnprintf returns the full length the text needed, not what was stored. A result of 256 or
    // more is therefore cut to the 255 characters that fit before the closing zero.
    return std::string(buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

// The magnitude of a signed value, taken in 64 unsigned bits so that the most negative
// value has one.
u64 Magnitude(i64 value) {
    // For -5 the cast gives 2^64 - 5, and subtracting that from 0 wraps round to 5. Negating the
    // signed value instead would overflow for the smallest i64.
    return value < 0 ? 0 - static_cast<u64>(value) : static_cast<u64>(value);
}

} // namespace

// Pass true only for an object made with new, since Release then ends in delete this. A formatter
// held as a member, like the one in cQNLocale, must not delete itself.
cQNLocaleFormatter::cQNLocaleFormatter(bool deleteAtLastRelease)
    : m_deleteAtLastRelease(deleteAtLastRelease) {}

cQNLocaleFormatter::~cQNLocaleFormatter() = default;

bool cQNLocaleFormatter::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    if (iid != kIID_IQNLocaleFormatter && iid != kIID_IQNUnknown) {
        *out = nullptr;
        return false;
    }
    *out = static_cast<cIQNLocaleFormatter*>(this);
    AddRef();
    return true;
}

u32 cQNLocaleFormatter::AddRef() {
    return QNCountedAddRef(m_count);
}

u32 cQNLocaleFormatter::Release() {
    u32 count = QNCountedRelease(m_count);
    if (count == 0 && m_deleteAtLastRelease) {
        delete this;
    }
    // The count was copied to a local because the object, and m_count with it, may already be gone
    // here.
    return count;
}

bool cQNLocaleFormatter::Reserved1() {
    return true;
}

bool cQNLocaleFormatter::Reserved2() {
    return true;
}

// Finds a name by an index that counts from 1. A language without names writes the placeholder and
// answers false, but an index out of range answers true and leaves out unchanged, so callers
// cannot detect a bad index from the result.
bool cQNLocaleFormatter::LookUpName(u32 table, u8 index, cIQNString& out) {
    const char* const* names = nullptr;
    if (IsLanguage(m_language)) {
        const qn_names::sLanguageNames& language = qn_names::kLanguageNames[m_language];
        switch (table) {
        case kDays:
            names = language.days;
            break;
        case kDayAbbreviations:
            names = language.dayAbbreviations;
            break;
        case kMonths:
            names = language.months;
            break;
        default:
            names = language.monthAbbreviations;
            break;
        }
    }
    if (!names) {
        out.Assign(kUntranslated);
        return false;
    }
    u8 last = table == kDays || table == kDayAbbreviations ? 7 : 12;
    if (index >= 1 && index <= last) {
        // Index 3 reads names[2]; the test above also keeps 0 from reading before the table.
        out.Assign(names[index - 1]);
    }
    return true;
}

bool cQNLocaleFormatter::GetDayName(u8 day, cIQNString& out) {
    return LookUpName(kDays, day, out);
}

bool cQNLocaleFormatter::GetDayAbbreviation(u8 day, cIQNString& out) {
    return LookUpName(kDayAbbreviations, day, out);
}

bool cQNLocaleFormatter::GetMonthName(u8 month, cIQNString& out) {
    return LookUpName(kMonths, month, out);
}

bool cQNLocaleFormatter::GetMonthAbbreviation(u8 month, cIQNString& out) {
    return LookUpName(kMonthAbbreviations, month, out);
}

bool cQNLocaleFormatter::FormatTime(u32 hour, u32 minute, u32, cIQNString& out) {
    eTimeStyle style = IsLanguage(m_language) ? kSettings[m_language].time : kColon;
    switch (style) {
    case kTwelveHour: {
        // Midnight and noon both show as 12: hour 0 gives "12:05 am", hour 12 gives "12:05 pm",
        // and hour 13 becomes 1.
        u32 shown = hour == 0 ? 12 : (hour >= 13 && hour <= 23 ? hour - 12 : hour);
        Assign(out, Printf("%2u:%.2u %s", shown, minute, hour < 12 ? "am" : "pm"));
        break;
    }
    case kNoSeparator:
        Assign(out, Printf("%2u%.2u", hour, minute));
        break;
    default:
        // Also the style for a code that is no language. The width of 2 pads the hour with a
        // blank, not a zero, so nine o'clock is " 9:00".
        Assign(out, Printf("%2u:%.2u", hour, minute));
        break;
    }
    return true;
}

// Even styles include the day and odd ones leave it out; 0 and 1 are numeric, 2 and 3 use the full
// month name, 4 and 5 the abbreviation. The values are not checked against a calendar, and a style
// above 5 answers false with out unchanged.
bool cQNLocaleFormatter::FormatDate(u32 month, u32 day, u32 year, cIQNString& out, u32 style) {
    cQNString name;
    cQNString abbreviation;
    GetMonthName(static_cast<u8>(month), name);
    GetMonthAbbreviation(static_cast<u8>(month), abbreviation);
    if (style > 5) {
        return false;
    }
    // These pointers refer to the buffers of the two local strings, which must stay unmodified
    // until the text is built.
    const char* n = name.c_str();
    const char* a = abbreviation.c_str();
    std::string text;
    if (m_language == kJapanese) {
        // The year comes first: 14 March 1999 in style 0 is "1999/3/14". Months and days get no
        // leading zero.
        switch (style) {
        case 0:
            text = Printf("%4u/%u/%u", year, month, day);
            break;
        case 1:
            text = Printf("%4u/%u", year, month);
            break;
        case 2:
            text = Printf("%4u.%s.%u", year, n, day);
            break;
        case 3:
            text = Printf("%4u.%s", year, n);
            break;
        case 4:
            text = Printf("%4u.%s.%u", year, a, day);
            break;
        default:
            text = Printf("%4u.%s", year, a);
            break;
        }
    } else if (m_language == kSimplifiedChinese || m_language == kTraditionalChinese) {
        // Also year first, but with hyphens or blanks: style 0 gives "1999-3-14".
        switch (style) {
        case 0:
            text = Printf("%4u-%u-%u", year, month, day);
            break;
        case 1:
            text = Printf("%4u-%u", year, month);
            break;
        case 2:
            text = Printf("%4u %s %u", year, n, day);
            break;
        case 3:
            text = Printf("%4u %s", year, n);
            break;
        case 4:
            text = Printf("%4u %s %u", year, a, day);
            break;
        default:
            text = Printf("%4u %s", year, a);
            break;
        }
    } else if (m_language == kEnglish || m_language == kHebrew || !IsLanguage(m_language)) {
        // Month first, as in "3/14/1999". Codes that are no language are caught here too, which
        // keeps the settings index in the next branch within range.
        switch (style) {
        case 0:
            text = Printf("%u/%u/%4u", month, day, year);
            break;
        case 1:
            text = Printf("%u/%4u", month, year);
            break;
        case 2:
            text = Printf("%s %u, %4u", n, day, year);
            break;
        case 3:
            text = Printf("%s %4u", n, year);
            break;
        case 4:
            text = Printf("%s. %u, %4u", a, day, year);
            break;
        default:
            text = Printf("%s. %4u", a, year);
            break;
        }
    } else {
        // Day first for the remaining languages, with the separator from the table: German gives
        // "14.3.1999" and Dutch "14-3-1999". Styles 2 to 5 use fixed punctuation instead.
        char s = kSettings[m_language].dateSeparator;
        switch (style) {
        case 0:
            text = Printf("%u%c%u%c%4u", day, s, month, s, year);
            break;
        case 1:
            text = Printf("%u%c%4u", month, s, year);
            break;
        case 2:
            text = Printf("%u %s, %4u", day, n, year);
            break;
        case 3:
            text = Printf("%s %4u", n, year);
            break;
        case 4:
            text = Printf("%u %s., %4u", day, a, year);
            break;
        default:
            text = Printf("%s. %4u", a, year);
            break;
        }
    }
    Assign(out, text);
    return true;
}

// The symbol is the same for each language; only its position, the blank beside it and the digit
// grouping vary.
bool cQNLocaleFormatter::GetCurrencySymbol(cIQNString& out) {
    out.Assign("$");
    return true;
}

bool cQNLocaleFormatter::IsCurrencySymbolFirst() {
    return IsLanguage(m_language) ? kSettings[m_language].symbolFirst : true;
}

bool cQNLocaleFormatter::IsCurrencySpaced() {
    return IsLanguage(m_language) ? kSettings[m_language].spaced : false;
}

bool cQNLocaleFormatter::GetThousandsSeparator(cIQNString& out) {
    if (!IsLanguage(m_language)) {
        out.Assign(kUntranslated);
        return false;
    }
    out.Assign(kSettings[m_language].thousands);
    return true;
}

// Takes an unsigned magnitude so that no sign can be counted as a digit; the callers add the sign
// where their language wants it.
std::string cQNLocaleFormatter::GroupedDigits(u64 magnitude) {
    std::string digits = Printf("%" PRIu64, magnitude);
    cQNString separator;
    GetThousandsSeparator(separator);
    size_t n = digits.size();
    if (n <= 3) {
        return digits;
    }
    // The leading group takes the digits left over by threes: 1234567 has 7, so it is "1", then
    // "234" and "567" follow. For 123456 the remainder is 0 and the group must be 3 long, or the
    // text would begin with a separator.
    size_t first = n % 3 == 0 ? 3 : n % 3;
    std::string text = digits.substr(0, first);
    for (size_t p = first; p < n; p += 3) {
        text += separator.Text();
        text += digits.substr(p, 3);
    }
    return text;
}

// The amount is written in whole units, without decimals. For -1234 the sign goes before
// everything in English, "-$1,234", and in French, "-1.234 $", while Danish gives "$ -1.234" and
// Norwegian "$-1 234".
bool cQNLocaleFormatter::FormatCurrency(i64 amount, cIQNString& out) {
    std::string digits = GroupedDigits(Magnitude(amount));
    cQNString symbol;
    GetCurrencySymbol(symbol);
    const std::string blank = IsCurrencySpaced() ? " " : "";
    std::string positive =
        IsCurrencySymbolFirst() ? symbol.Text() + blank + digits : digits + blank + symbol.Text();
    std::string text;
    if (amount >= 0) {
        text = positive;
    } else if (m_language == kDanish || m_language == kHebrew) {
        text = symbol.Text() + " -" + digits;
    } else if (m_language == kNorwegian) {
        text = symbol.Text() + "-" + digits;
    } else if (IsLanguage(m_language)) {
        text = "-" + positive;
    }
    Assign(out, text);
    return true;
}

// Widening to i64 loses nothing, so both overloads share the same rules; FormatNumber does
// likewise.
bool cQNLocaleFormatter::FormatCurrency(i32 amount, cIQNString& out) {
    return FormatCurrency(static_cast<i64>(amount), out);
}

bool cQNLocaleFormatter::FormatNumber(i64 value, cIQNString& out) {
    std::string digits = GroupedDigits(Magnitude(value));
    std::string text;
    if (value >= 0) {
        text = digits;
    } else if (m_language == kFinnish) {
        // Finnish puts the sign last, so -1234 becomes "1 234-".
        text = digits + "-";
    } else if (IsLanguage(m_language)) {
        text = "-" + digits;
    }
    Assign(out, text);
    return true;
}

bool cQNLocaleFormatter::FormatNumber(i32 value, cIQNString& out) {
    return FormatNumber(static_cast<i64>(value), out);
}

// The case and character functions from here on go straight to the platform layer and do not read
// m_language, so formatters set to different languages give the same answers.
void cQNLocaleFormatter::ToLower(char& c) {
    c = plat::ToLower(c);
}

void cQNLocaleFormatter::ToLower(cIQNString& text) {
    cQNString copy(&text);
    std::string chars = copy.Text();
    // Works in place on a local copy with its length given; the caller's text changes only in the
    // assignment that follows.
    plat::LowerText(chars.data(), chars.size());
    Assign(text, chars);
}

void cQNLocaleFormatter::ToUpper(char& c) {
    c = plat::ToUpper(c);
}

void cQNLocaleFormatter::ToUpper(cIQNString& text) {
    cQNString copy(&text);
    std::string chars = copy.Text();
    plat::UpperText(chars.data(), chars.size());
    Assign(text, chars);
}

bool cQNLocaleFormatter::IsLower(char c) {
    return plat::IsLower(c);
}

bool cQNLocaleFormatter::IsUpper(char c) {
    return plat::IsUpper(c);
}

bool cQNLocaleFormatter::IsAlpha(char c) {
    return plat::IsAlpha(c);
}

bool cQNLocaleFormatter::IsDigit(char c) {
    return plat::IsDigit(c);
}

bool cQNLocaleFormatter::IsAlnum(char c) {
    return plat::IsAlnum(c);
}

bool cQNLocaleFormatter::IsPrint(char c) {
    return plat::IsPrint(c);
}

bool cQNLocaleFormatter::CharTest1(char) {
    return true;
}

bool cQNLocaleFormatter::CharTest2(char) {
    return true;
}

bool cQNLocaleFormatter::IsPunct(char c) {
    return plat::IsPunct(c);
}

// cQNLocale::SetLanguage hands this to the platform, so it must be called after the formatter's
// own language was set. A code that is no language gives 1252.
u32 cQNLocaleFormatter::GetCodePage() {
    return IsLanguage(m_language) ? kSettings[m_language].codePage : 1252;
}

// These are exactly the languages whose row in kSettings has code page 1252; keep the two in step.
bool cQNLocaleFormatter::IsWesternLanguage() {
    return (m_language >= 1 && m_language <= 11) || m_language == 14;
}

// Covers Russian, with code page 1251, and Polish, with 1250.
bool cQNLocaleFormatter::IsCentralEuropeanLanguage() {
    return m_language == 13 || m_language == 16;
}

bool cQNLocaleFormatter::IsNotEnglishUKOrJapanese() {
    return m_language != 2 && m_language != kJapanese;
}

// English-UK has a code of its own and therefore counts as not English here.
bool cQNLocaleFormatter::IsNotEnglish() {
    return m_language != kEnglish;
}

// Stores the code unchecked and does not inform the platform layer. This is why the functions that
// index a table test the code first.
void cQNLocaleFormatter::SetLanguage(u32 code) {
    m_language = code;
}
