/*
 * Pins down the observable behaviour of cQNLocale and cQNLocaleFormatter through their public
 * calls. The LocaleTest cases cover choosing among available languages, mapping locale ids and
 * environment variables to language codes, name lookup and reference counts. The FormatterTest
 * cases go through the small Formatter struct or the Name function, which set a language on a new
 * formatter and return the text it wrote. Expected texts are raw bytes in the language's code
 * page, not UTF-8. Selecting a language on a locale also changes the process-wide runtime locale
 * and code page, which is why the fixture resets both after each test.
 */
#include "framework/core/QNLocale.h"
#include "platform/PlatLocale.h"
#include "platform/PlatText.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The runtime locale and the layer's code page are process-wide: every test here
// leaves them as it found them.
class LocaleTest : public ::testing::Test {
protected:
    // gtest runs this even when an ASSERT has ended the test early, so a failing test can't pass
    // its locale on to the next one.
    void TearDown() override {
        plat::SetRuntimeLocale("C");
        plat::SetCodePage(1252);
    }

    std::string Text(cQNString& s) { return s.Text(); }
};

using FormatterTest = LocaleTest;

// One locale object is carried through all the steps, so each expectation depends on the languages
// added and selected before it.
TEST_F(LocaleTest, SettingTheLanguage) {
    cQNLocale locale;
    EXPECT_EQ(locale.GetLanguage(), 1u);
    // 0 stands for language 1, which is current, so the call succeeds although no language has
    // been made available yet.
    EXPECT_TRUE(locale.SetLanguage(0)); // current already
    EXPECT_TRUE(locale.SetLanguage(1));
    EXPECT_FALSE(locale.SetLanguage(3)); // not available
    EXPECT_EQ(locale.GetLanguage(), 1u);
    // Neither accepting the current language nor refusing 3 touches the runtime locale, so its
    // code page is still 0.
    EXPECT_EQ(plat::GetRuntimeLocaleCodePage(), 0u);

    // 20 is just past the last language code, 19. Adding it has no effect, which only the
    // availability query can show.
    locale.AddAvailableLanguage(3);
    locale.AddAvailableLanguage(20);
    EXPECT_FALSE(locale.IsLanguageAvailable(20));
    EXPECT_TRUE(locale.SetLanguage(3));
    // A successful change shows in three places that must agree: the locale, the formatter it owns
    // and the runtime locale.
    EXPECT_EQ(locale.GetLanguage(), 3u);
    EXPECT_EQ(locale.GetFormatter()->GetLanguage(), 3u);
    EXPECT_EQ(plat::GetRuntimeLocaleCodePage(), 1252u);
    // 1 is refused now that it is neither current nor available; 0 means 1.
    EXPECT_FALSE(locale.SetLanguage(0));
    EXPECT_FALSE(locale.SetLanguage(1));
    EXPECT_EQ(locale.GetLanguage(), 3u);
    // Once 1 is on the list it can be chosen again, here by way of 0.
    locale.AddAvailableLanguage(1);
    EXPECT_TRUE(locale.SetLanguage(0));
    EXPECT_EQ(locale.GetLanguage(), 1u);

    // The language's code page goes to the layer; Hebrew keeps the "english" tables.
    locale.AddAvailableLanguage(15);
    locale.AddAvailableLanguage(12);
    // For 15 the layer and the runtime locale both report 932. For 12 they part: the layer gets
    // 1255 while the runtime locale stays at 1252, so both need checking after each change.
    EXPECT_TRUE(locale.SetLanguage(15));
    EXPECT_EQ(plat::GetCodePage(), 932u);
    EXPECT_EQ(plat::GetRuntimeLocaleCodePage(), 932u);
    EXPECT_TRUE(locale.SetLanguage(12));
    EXPECT_EQ(plat::GetCodePage(), 1255u);
    EXPECT_EQ(plat::GetRuntimeLocaleCodePage(), 1252u);

    locale.AddAvailableLanguage(2);
    EXPECT_TRUE(locale.SetLanguage(2));
    // 0 maps to 1 even while 2 is the current language: it means the default, not the current one.
    // Other codes, such as 7, come back as they are.
    EXPECT_EQ(locale.BaseLanguage(0), 1u);
    EXPECT_EQ(locale.BaseLanguage(7), 7u);
    // A language can be taken off the list while it is the current one.
    locale.RemoveAvailableLanguage(2);
    EXPECT_FALSE(locale.IsLanguageAvailable(2));
}

// GetNextLanguage reads the starting code from its argument and overwrites it only on success.
// With 3 and 7 available, 7 wraps round to 3 and 3 leads to 7. The current language, 1, is passed
// over because it was never added.
TEST_F(LocaleTest, NextAvailableLanguage) {
    cQNLocale locale;
    locale.AddAvailableLanguage(3);
    locale.AddAvailableLanguage(7);
    u32 code = 7;
    EXPECT_TRUE(locale.GetNextLanguage(code));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(locale.GetNextLanguage(code));
    EXPECT_EQ(code, 7u);
    locale.RemoveAvailableLanguage(3);
    // With 7 alone on the list there is no other language to move to, so the answer is false and
    // the code stays.
    EXPECT_FALSE(locale.GetNextLanguage(code));
    EXPECT_EQ(code, 7u);
    // A start that is not a language is refused even though 7 is available; the search does not
    // fall back to the first entry.
    code = 20;
    EXPECT_FALSE(locale.GetNextLanguage(code));
    EXPECT_EQ(code, 20u);
}

TEST_F(LocaleTest, LocaleIds) {
    cQNLocale locale;
    // An LCID holds the primary language in its low 10 bits and the sublanguage above them. 0x0809
    // is primary 0x09 with sublanguage 2 and gives 2, while 0x0409 has sublanguage 1 and gives 1.
    // Some primaries ignore the sublanguage: 0x0816 and 0x0416 both give 14. For primary 0x04 only
    // 0x0804 and 0x0404 have their own languages; 0x0C04 and 0x1004 fall back to 1, as do 0x040D
    // and the unknown 0x9999.
    const u32 cases[][2] = {
        {0x0409, 1},  {0x1009, 1},  {0x040D, 1},  {0x0C04, 1},  {0x1004, 1},  {0x0809, 2},
        {0x0C09, 2},  {0x0813, 3},  {0x080C, 3},  {0x0807, 4},  {0x0810, 5},  {0x0C0A, 6},
        {0x0413, 7},  {0x0406, 8},  {0x041D, 9},  {0x0814, 10}, {0x040B, 11}, {0x0419, 13},
        {0x0816, 14}, {0x0416, 14}, {0x0411, 15}, {0x0415, 16}, {0x0804, 17}, {0x0404, 18},
        {0x041E, 19}, {0x9999, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(locale.LanguageFromLCID(c[0]), c[1]) << std::hex << c[0];
    }
}

// Runs in a child process because setenv and unsetenv change the whole process and would otherwise
// reach the tests that follow.
TEST_F(LocaleTest, LanguageFromTheEnvironment) {
    voxtest::ChildResult result = voxtest::RunInChild([] {
        // Both variables take precedence over LANG, so a value inherited from the caller's
        // environment would hide the cases below.
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        cQNLocale locale;
        const struct {
            const char* lang;
            u32 language;
        } cases[] = {
            {"de_DE.UTF-8", 4}, {"fr_BE", 3},  {"nl_BE", 3}, {"pt_BR", 14},
            {"en_GB", 2},       {"ja_JP", 15}, {"he_IL", 1}, {"C", 1},
        };
        // The child reports through its exit status: mismatches are counted and returned, and the
        // parent expects 0.
        int failures = 0;
        for (const auto& c : cases) {
            setenv("LANG", c.lang, 1);
            if (locale.LanguageFromSystem() != c.language) {
                voxtest::ChildLog(std::string("wrong language for ") + c.lang);
                ++failures;
            }
        }
        // LANG still holds "C" from the last case, so 9 can only come from LC_MESSAGES.
        setenv("LC_MESSAGES", "sv_SE.UTF-8", 1);
        failures += locale.LanguageFromSystem() != 9;
        // LC_MESSAGES is still set to Swedish here, so 11 shows that LC_ALL wins over it.
        setenv("LC_ALL", "fi_FI", 1);
        failures += locale.LanguageFromSystem() != 11;
        // Asking for the system's language must not select it: the locale stays at 1.
        failures += locale.GetLanguage() != 1;
        return failures;
    });
    // Checked apart from the status, since a child that was killed has no meaningful exit code.
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.log;
}

TEST_F(LocaleTest, Names) {
    cQNLocale locale;
    cQNString out("x");
    EXPECT_TRUE(locale.GetSetlocaleName(out, 12));
    EXPECT_EQ(Text(out), "english");
    EXPECT_TRUE(locale.GetSetlocaleName(out, 0));
    EXPECT_EQ(Text(out), "english");
    // A known text is put in first, so that the refused call for 20 can be seen to leave it alone.
    out.Assign("kept");
    EXPECT_FALSE(locale.GetSetlocaleName(out, 20));
    EXPECT_EQ(Text(out), "kept");

    EXPECT_TRUE(locale.GetEnglishLanguageName(out, 17));
    EXPECT_EQ(Text(out), "SimplifiedChinese");
    EXPECT_TRUE(locale.GetLanguageNameB(out, 2));
    EXPECT_EQ(Text(out), "English-UK");
    // Unlike GetSetlocaleName, a refused GetLanguageName clears the output: "English-UK" becomes
    // empty.
    EXPECT_FALSE(locale.GetLanguageName(out, 25));
    EXPECT_EQ(Text(out), "");
    // 17 succeeds with the text "Untranslated", and the same text is in the output after the
    // failure for 25. Only the return value tells the two apart.
    EXPECT_TRUE(locale.GetNativeLanguageName(out, 17));
    EXPECT_EQ(Text(out), "Untranslated");
    EXPECT_FALSE(locale.GetNativeLanguageNameB(out, 25));
    EXPECT_EQ(Text(out), "Untranslated");
    // Native names are bytes of the named language's own code page, whatever the current language;
    // no language has been selected in this test.
    EXPECT_TRUE(locale.GetNativeLanguageName(out, 15));
    EXPECT_EQ(Text(out), "\x93\xFA\x96\x7B\x8C\xEA");
    EXPECT_TRUE(locale.GetNativeLanguageName(out, 6));
    EXPECT_EQ(Text(out), "Espa\xF1ol");

    u32 code = 0;
    EXPECT_TRUE(locale.FindLanguageByEnglishName(cQNString("german"), code));
    EXPECT_EQ(code, 4u);
    // Reset so that the 4 found by the previous search can't pass for the result of this one.
    code = 0;
    EXPECT_TRUE(locale.FindLanguageByEnglishName(cQNString("GERMAN"), code));
    EXPECT_EQ(code, 4u);
    EXPECT_TRUE(locale.FindLanguageByEnglishName(cQNString("english-uk"), code));
    EXPECT_EQ(code, 2u);
    EXPECT_TRUE(locale.FindLanguageByNativeName(cQNString("deutsch"), code));
    EXPECT_EQ(code, 4u);
    // A failed search still writes the code: it goes from 4 to the default, 1.
    EXPECT_FALSE(locale.FindLanguageByEnglishName(cQNString("Klingon"), code));
    EXPECT_EQ(code, 1u);
    EXPECT_FALSE(locale.ConvertLanguageName(out, 3));
}

TEST_F(LocaleTest, NativeNamesLowerCaseByTheRuntimeLocale) {
    // The search folds case with the runtime locale's rules, so the same bytes can match or not
    // depending on which language was selected last.
    cQNLocale locale;
    u32 code = 0;
    // In "C" the capital C with cedilla has no lower case.
    EXPECT_FALSE(locale.FindLanguageByNativeName(cQNString("FRAN\xC7"
                                                           "AIS"),
                                                 code));
    EXPECT_EQ(code, 1u);
    locale.AddAvailableLanguage(3);
    // Selecting 3 switches the runtime locale to code page 1252, where 0xC7 has the lower case
    // 0xE7. Without it the second search would fail like the first.
    ASSERT_TRUE(locale.SetLanguage(3));
    // The literal is split because a hex escape takes every hex digit that follows: "\xC7AIS"
    // would read the A as part of the number.
    EXPECT_TRUE(locale.FindLanguageByNativeName(cQNString("FRAN\xC7"
                                                          "AIS"),
                                                code));
    EXPECT_EQ(code, 3u);
}

TEST_F(LocaleTest, ReferencesAndFormatters) {
    cQNLocale locale;
    // Starts out non-null so that the refused query can be seen to clear it.
    void* out = &locale;
    EXPECT_FALSE(locale.QueryInterface(0x1234, &out));
    EXPECT_EQ(out, nullptr);
    // A successful query takes a reference, bringing the count from 0 to 1. The pointer is
    // compared as the interface type, since that is the address a caller casts back from void*.
    EXPECT_TRUE(locale.QueryInterface(kIID_IQNLocale, &out));
    EXPECT_EQ(out, static_cast<cIQNLocale*>(&locale));
    EXPECT_EQ(locale.GetRefCount(), 1u);
    EXPECT_EQ(locale.Release(), 0u);
    EXPECT_EQ(locale.Release(), 0u); // never below 0, never deleted

    // The locale owns this formatter. Its count starts at 0, so AddRef and Release bring it back
    // to 0 without deleting it.
    cQNLocaleFormatter* own = locale.GetFormatter();
    ASSERT_NE(own, nullptr);
    own->AddRef();
    EXPECT_EQ(own->Release(), 0u);
    EXPECT_EQ(own->GetCodePage(), 1252u); // still alive

    // A created formatter belongs to the caller and starts with a count of 1, unlike the locale's
    // own.
    cQNLocaleFormatter* made = locale.CreateFormatter(5);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, own);
    EXPECT_EQ(made->GetRefCount(), 1u);
    EXPECT_EQ(made->GetLanguage(), 5u);
    // This query raises the count to 2 and the refused one below adds nothing, so two releases are
    // needed to reach 0.
    EXPECT_TRUE(made->QueryInterface(kIID_IQNLocaleFormatter, &out));
    EXPECT_FALSE(made->QueryInterface(kIID_IQNLocale, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(made->Release(), 1u);
    EXPECT_EQ(made->Release(), 0u); // deleted here: a leak would fail under LeakSanitizer

    // The locale's own format calls use its current language, here 1.
    cQNString text;
    EXPECT_TRUE(locale.FormatCurrency(-1234, text));
    EXPECT_EQ(text.Text(), "-$1,234");
    EXPECT_TRUE(locale.GetMonthAbbreviation(9, text));
    EXPECT_EQ(text.Text(), "Sep");
    EXPECT_EQ(locale.Reserved3(7), 1.0f);
}

// A formatter for one language.
struct Formatter {
    // A formatter takes any code without an availability check, so tests can also pass codes
    // outside the languages, such as 25 or 30.
    explicit Formatter(u32 language) { f.SetLanguage(language); }
    std::string Number(i64 v) {
        cQNString s;
        EXPECT_TRUE(f.FormatNumber(v, s));
        return s.Text();
    }
    // Keeps the value 32 bits wide up to the call. Number would widen INT32_MIN to 64 bits first,
    // where its magnitude fits, and the edge case would be lost.
    std::string Number32(i32 v) {
        cQNString s;
        EXPECT_TRUE(f.FormatNumber(v, s));
        return s.Text();
    }
    std::string Currency(i64 v) {
        cQNString s;
        EXPECT_TRUE(f.FormatCurrency(v, s));
        return s.Text();
    }
    // The seconds are fixed at 59: the expected texts neither show them nor round the minute up.
    std::string Time(u32 h, u32 m) {
        cQNString s;
        EXPECT_TRUE(f.FormatTime(h, m, 59, s));
        return s.Text();
    }
    // The answer is ignored here; "untouched" would come back if nothing were written.
    std::string Date(u32 style) {
        cQNString s("untouched");
        f.FormatDate(3, 14, 1999, s, style);
        return s.Text();
    }
    cQNLocaleFormatter f;
};

TEST_F(FormatterTest, NumbersAndAmounts) {
    // Digits are grouped in threes from the right, with a separator that depends on the language.
    // 999 gets none and 1000 is the first to need one. Language 11 puts the minus sign last.
    EXPECT_EQ(Formatter(1).Number(1234567), "1,234,567");
    EXPECT_EQ(Formatter(4).Number(1234567), "1.234.567");
    EXPECT_EQ(Formatter(16).Number(1234567), "1 234 567");
    EXPECT_EQ(Formatter(1).Number(123), "123");
    EXPECT_EQ(Formatter(1).Number(-1000), "-1,000");
    EXPECT_EQ(Formatter(11).Number(-1000), "1 000-");
    EXPECT_EQ(Formatter(14).Number(-5), "-5");
    EXPECT_EQ(Formatter(1).Number(0), "0");
    EXPECT_EQ(Formatter(1).Number(999), "999");
    EXPECT_EQ(Formatter(1).Number(1000), "1,000");
    EXPECT_EQ(Formatter(1).Number32(-999999), "-999,999");

    // The most negative values have a magnitude only in 64 unsigned bits.
    EXPECT_EQ(Formatter(1).Number(INT64_MIN), "-9,223,372,036,854,775,808");
    EXPECT_EQ(Formatter(11).Number(INT64_MIN), "9 223 372 036 854 775 808-");
    EXPECT_EQ(Formatter(1).Number32(INT32_MIN), "-2,147,483,648");
    EXPECT_EQ(Formatter(1).Currency(INT64_MIN), "-$9,223,372,036,854,775,808");
    EXPECT_EQ(Formatter(1).Number(INT64_MAX), "9,223,372,036,854,775,807");

    EXPECT_EQ(Formatter(1).Currency(1234), "$1,234");
    EXPECT_EQ(Formatter(4).Currency(1234), "1.234 $");
    EXPECT_EQ(Formatter(5).Currency(1234), "$ 1.234");
    // The minus sign's place depends on the language: before a leading symbol (1), between symbol
    // and number after a space (8, 12) or without one (10), or before the number when the symbol
    // trails (4).
    EXPECT_EQ(Formatter(1).Currency(-1234), "-$1,234");
    EXPECT_EQ(Formatter(8).Currency(-1234), "$ -1.234");
    EXPECT_EQ(Formatter(12).Currency(-1234), "$ -1,234");
    EXPECT_EQ(Formatter(10).Currency(-1234), "$-1 234");
    EXPECT_EQ(Formatter(4).Currency(-1234), "-1.234 $");

    // A code outside the languages: negative texts are empty.
    EXPECT_EQ(Formatter(25).Number(-5), "");
    EXPECT_EQ(Formatter(25).Currency(-5), "");
    // For the same unknown code the separator query does answer false and writes "untranslated",
    // whereas the number and amount calls answer true with an empty text.
    cQNString separator;
    EXPECT_FALSE(Formatter(25).f.GetThousandsSeparator(separator));
    EXPECT_EQ(separator.Text(), "untranslated");
}

TEST_F(FormatterTest, Times) {
    // On the 12-hour clock both hour 0 and hour 12 are written as 12, told apart by am and pm; 23
    // becomes 11.
    EXPECT_EQ(Formatter(1).Time(0, 5), "12:05 am");
    EXPECT_EQ(Formatter(1).Time(12, 0), "12:00 pm");
    EXPECT_EQ(Formatter(1).Time(23, 59), "11:59 pm");
    // A one-digit hour is padded with a space to two places. Language 5 has no separator, so 9 and
    // 5 give " 905"; language 19 turns 13 into 1 first and then pads it.
    EXPECT_EQ(Formatter(4).Time(9, 5), " 9:05");
    EXPECT_EQ(Formatter(5).Time(9, 5), " 905");
    EXPECT_EQ(Formatter(19).Time(13, 7), " 1:07 pm");
}

TEST_F(FormatterTest, DatesInEveryStyle) {
    // Styles come in pairs: 0 and 1 are numeric, 2 and 3 use the full month name, 4 and 5 the
    // abbreviation, and the odd one of each pair leaves out the day. For 15 and 17 the last two
    // pairs give the same text. Day 14 can't be taken for a month, so a swapped order would show.
    const struct {
        u32 language;
        const char* texts[6];
    } cases[] = {
        {1, {"3/14/1999", "3/1999", "March 14, 1999", "March 1999", "Mar. 14, 1999", "Mar. 1999"}},
        {4,
         {"14.3.1999", "3.1999", "14 M\xE4rz, 1999", "M\xE4rz 1999", "14 M\xE4r., 1999",
          "M\xE4r. 1999"}},
        {15,
         {"1999/3/14", "1999/3", "1999.3\x8C\x8E.14", "1999.3\x8C\x8E", "1999.3\x8C\x8E.14",
          "1999.3\x8C\x8E"}},
        {17,
         {"1999-3-14", "1999-3", "1999 3\xD4\xC2 14", "1999 3\xD4\xC2", "1999 3\xD4\xC2 14",
          "1999 3\xD4\xC2"}},
    };
    for (const auto& c : cases) {
        Formatter f(c.language);
        for (u32 style = 0; style < 6; ++style) {
            EXPECT_EQ(f.Date(style), c.texts[style]) << c.language << " " << style;
        }
        // 6 is the first style out of range: the call answers false and leaves the output alone.
        cQNString out("untouched");
        EXPECT_FALSE(f.f.FormatDate(3, 14, 1999, out, 6));
        EXPECT_EQ(out.Text(), "untouched");
    }
    EXPECT_EQ(Formatter(7).Date(0), "14-3-1999");
    EXPECT_EQ(Formatter(2).Date(0), "14/3/1999");
}

TEST_F(FormatterTest, Settings) {
    EXPECT_EQ(Formatter(13).f.GetCodePage(), 1251u);
    EXPECT_EQ(Formatter(17).f.GetCodePage(), 936u);
    EXPECT_EQ(Formatter(18).f.GetCodePage(), 950u);
    EXPECT_EQ(Formatter(12).f.GetCodePage(), 1255u);
    // A code outside the languages falls back to code page 1252 and to a leading currency symbol.
    EXPECT_EQ(Formatter(30).f.GetCodePage(), 1252u);
    EXPECT_TRUE(Formatter(30).f.IsCurrencySymbolFirst());
    cQNString symbol;
    EXPECT_TRUE(Formatter(9).f.GetCurrencySymbol(symbol));
    EXPECT_EQ(symbol.Text(), "$");
    EXPECT_TRUE(Formatter(14).f.IsWesternLanguage());
    EXPECT_FALSE(Formatter(12).f.IsWesternLanguage());
    EXPECT_TRUE(Formatter(16).f.IsCentralEuropeanLanguage());
    // The two predicates differ on 2: this one treats it as English, while IsNotEnglish excepts
    // only 1.
    EXPECT_FALSE(Formatter(2).f.IsNotEnglishUKOrJapanese());
    EXPECT_FALSE(Formatter(1).f.IsNotEnglish());
    EXPECT_TRUE(Formatter(2).f.IsNotEnglish());
}

// Day and month names, byte for byte.
std::string Name(u32 language, int table, u32 index, bool* answer = nullptr) {
    // The preset text separates three outcomes: a name was written, "untranslated" was written
    // because the table is missing, or nothing was written because the index is out of range.
    cQNLocaleFormatter f;
    f.SetLanguage(language);
    cQNString out("untouched");
    bool ok = false;
    switch (table) {
    case 0:
        // The index is narrowed to 8 bits, so a test value above 255 would wrap: 256 would arrive
        // as 0.
        ok = f.GetDayName(static_cast<u8>(index), out);
        break;
    case 1:
        ok = f.GetDayAbbreviation(static_cast<u8>(index), out);
        break;
    case 2:
        ok = f.GetMonthName(static_cast<u8>(index), out);
        break;
    default:
        ok = f.GetMonthAbbreviation(static_cast<u8>(index), out);
        break;
    }
    if (answer) {
        *answer = ok;
    }
    return out.Text();
}

// The values must match the case labels in Name, and the day tables must come first, because the
// code page test takes 7 entries for tables below 2 and 12 for the others.
enum { kDay, kDayAbbr, kMonth, kMonthAbbr };

TEST_F(FormatterTest, NamesByteForByte) {
    // Indices start at 1, and day 1 is Monday. Upper and lower case differ within one table
    // ("tamikuu" but "Helmikuu") and are compared exactly. One French literal is split so that the
    // letter c is not read as a hex digit.
    const struct {
        u32 language;
        int table;
        u32 index;
        const char* text;
    } cases[] = {
        {3, kMonthAbbr, 2, "f\xE9v"},
        {3, kMonthAbbr, 8, "ao\xFBt"},
        {3, kMonthAbbr, 12,
         "d\xE9"
         "c"},
        {3, kMonthAbbr, 4, "Avr"},
        {16, kDayAbbr, 3, "\x8Cr"},
        {10, kDay, 7, "s\xF8ntag"},
        {10, kDay, 1, "mandag"},
        {11, kMonth, 1, "tamikuu"},
        {11, kMonth, 2, "Helmikuu"},
        {11, kDayAbbr, 1, "ma"},
        {1, kDayAbbr, 4, "Thur"},
        {18, kDayAbbr, 4, "Thu"},
        {18, kMonth, 5, "May"},
        {15, kDay, 1, "\x8C\x8E\x97\x6A"},
        {15, kMonth, 12, "12\x8C\x8E"},
        {15, kMonthAbbr, 1, "1\x8C\x8E"},
        {17, kDay, 1, "\xD0\xC7\xC6\xDA\xD2\xBB"},
        {12, kMonth, 1, "\xE9\xEA\xF9\xFA"},
        {12, kMonth, 2, "untranslated"},
        {6, kDayAbbr, 3, "X"},
        {6, kMonthAbbr, 5, "Mayo"},
        {8, kMonth, 3, "marts"},
        {13, kMonth, 1, "\xDF\xED\xE2\xE0\xF0\xFC"}, // nominative
        {19, kDay, 2, "\xCD"},                       // no closing dot
        {4, kDayAbbr, 7, "So"},
        {7, kDayAbbr, 7, "Zo"},
    };
    for (const auto& c : cases) {
        bool answer = false;
        EXPECT_EQ(Name(c.language, c.table, c.index, &answer), c.text)
            << c.language << " " << c.table << " " << c.index;
        // The answer is true even for month 2 of language 12, whose entry is the text
        // "untranslated": it tells that the table exists, not that the name is a real one.
        EXPECT_TRUE(answer);
    }
}

TEST_F(FormatterTest, MissingTablesAndIndices) {
    const struct {
        u32 language;
        int table;
    } none[] = {
        {8, kDayAbbr},   {10, kDayAbbr},   {12, kDayAbbr},   {10, kMonth},
        {8, kMonthAbbr}, {10, kMonthAbbr}, {11, kMonthAbbr}, {12, kMonthAbbr},
    };
    // Index 1 is valid in each table, so the false answer can only mean that the language lacks
    // the table.
    for (const auto& c : none) {
        bool answer = true;
        EXPECT_EQ(Name(c.language, c.table, 1, &answer), "untranslated");
        EXPECT_FALSE(answer) << c.language << " " << c.table;
    }
    // Codes on both sides of 1 to 19. A formatter does not read 0 as 1, as the locale does.
    for (u32 language : {0u, 20u, 0xFFFFFFFFu}) {
        for (int table = 0; table < 4; ++table) {
            bool answer = true;
            EXPECT_EQ(Name(language, table, 1, &answer), "untranslated");
            EXPECT_FALSE(answer);
        }
    }
    // An index out of range in an existing table answers true but writes nothing, so a caller
    // can't rely on the answer alone to know the output was filled.
    for (const auto& c : {std::pair{kDay, 0u},
                          {kDay, 8u},
                          {kDayAbbr, 0u},
                          {kMonth, 13u},
                          {kMonthAbbr, 0u},
                          {kMonthAbbr, 255u}}) {
        bool answer = false;
        EXPECT_EQ(Name(1, c.first, c.second, &answer), "untouched");
        EXPECT_TRUE(answer);
    }
}

// Converts each name from its language's code page and looks for U+FFFD, the replacement
// character, which marks bytes that don't belong to that code page.
TEST_F(FormatterTest, EveryNameIsInItsCodePage) {
    for (u32 language = 1; language <= 19; ++language) {
        u32 codePage = Formatter(language).f.GetCodePage();
        for (int table = 0; table < 4; ++table) {
            u32 last = table < 2 ? 7 : 12;
            for (u32 index = 1; index <= last; ++index) {
                bool answer = false;
                std::string name = Name(language, table, index, &answer);
                if (!answer) {
                    continue; // no table
                }
                EXPECT_FALSE(name.empty()) << language << " " << table << " " << index;
                std::string unicode = plat::CodePageToUtf8(name, codePage);
                EXPECT_EQ(unicode.find("\xEF\xBF\xBD"), std::string::npos)
                    << language << " " << table << " " << index;
            }
        }
    }
}

TEST_F(FormatterTest, CharactersFollowTheRuntimeLocale) {
    // Setting the formatter's language does not change the runtime locale, so the character calls
    // keep following "C" until it is set separately.
    cQNLocaleFormatter german;
    german.SetLanguage(4);
    char c = '\xC4';
    german.ToLower(c);
    EXPECT_EQ(c, '\xC4'); // "C" until a language sets the locale
    EXPECT_FALSE(german.IsAlpha('\xC4'));
    // Has to succeed for the rest to make sense: from here 0xC4 and 0xE4 are a pair of upper and
    // lower case.
    ASSERT_TRUE(plat::SetRuntimeLocale("german"));
    german.ToLower(c);
    EXPECT_EQ(c, '\xE4');
    german.ToUpper(c);
    EXPECT_EQ(c, '\xC4');
    EXPECT_TRUE(german.IsUpper('\xC4'));
    EXPECT_TRUE(german.IsLower('\xFC'));
    EXPECT_TRUE(german.IsAlnum('7'));
    EXPECT_TRUE(german.IsDigit('7'));
    EXPECT_TRUE(german.IsPrint(' '));
    EXPECT_TRUE(german.IsPunct('\xD7'));
    EXPECT_TRUE(german.CharTest1('\x01'));
    // The string forms work in place. Letters outside ASCII change too, while the space and digits
    // stay, so raising the case again restores the original text.
    cQNString text("M\xC4RZ 1999");
    german.ToLower(text);
    EXPECT_EQ(text.Text(), "m\xE4rz 1999");
    german.ToUpper(text);
    EXPECT_EQ(text.Text(), "M\xC4RZ 1999");
}

} // namespace
