/*
 * Checks two separate things. SetRuntimeLocale picks a code page by an English language name, and
 * that choice steers how single bytes are classified and changed in case. The locale id functions
 * turn names such as "de_DE" into numbers, taking the name from an argument or from the
 * environment. The first is state of the whole process and is reset after each test; the
 * environment is changed only inside a child process.
 */
#include "platform/PlatLocale.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The runtime locale is process-wide: each test ends in "C".
class RuntimeLocale : public ::testing::Test {
protected:
    void TearDown() override { plat::SetRuntimeLocale("C"); }
};

// Takes a value from 0 to 255. Where char is signed, 0xC7 becomes -57, so the functions under test
// must cope with negative characters.
char B(int byte) {
    return static_cast<char>(byte);
}

// Checks the classes and both directions of the case map, so a pair entered in only one table
// fails.
void ExpectPair(int upper, int lower) {
    EXPECT_TRUE(plat::IsUpper(B(upper))) << std::hex << upper;
    EXPECT_TRUE(plat::IsLower(B(lower))) << std::hex << lower;
    EXPECT_EQ(plat::ToLower(B(upper)), B(lower)) << std::hex << upper;
    EXPECT_EQ(plat::ToUpper(B(lower)), B(upper)) << std::hex << lower;
}

TEST_F(RuntimeLocale, SelectedByName) {
    // Nothing has been selected yet in this test, so this is the "C" locale, whose code page is 0.
    EXPECT_EQ(plat::GetRuntimeLocaleCodePage(), 0u);
    const struct {
        const char* name;
        plat::u32 codePage;
    } names[] = {
        {"english", 1252},
        {"English-UK", 1252},
        {"portuguese", 1252},
        {"polish", 1250},
        {"russian", 1251},
        {"japanese", 932},
        {"chinese-simplified", 936},
        {"chinese-traditional", 950},
        {"THAI", 874},
        {"c", 0},
    };
    // Names are matched without regard to case, as "English-UK" and "THAI" show.
    for (const auto& n : names) {
        EXPECT_TRUE(plat::SetRuntimeLocale(n.name)) << n.name;
        EXPECT_EQ(plat::GetRuntimeLocaleCodePage(), n.codePage) << n.name;
    }
    // Set first so that the three refusals have something to spoil: a refused name, or null, must
    // leave the german code page in force.
    ASSERT_TRUE(plat::SetRuntimeLocale("german"));
    EXPECT_FALSE(plat::SetRuntimeLocale("hebrew"));
    EXPECT_FALSE(plat::SetRuntimeLocale("de_DE.UTF-8"));
    EXPECT_FALSE(plat::SetRuntimeLocale(nullptr));
    EXPECT_EQ(plat::GetRuntimeLocaleCodePage(), 1252u);
}

TEST_F(RuntimeLocale, CodePageTables) {
    // In "C" only ASCII has classes.
    EXPECT_FALSE(plat::IsAlpha(B(0xC7)));
    // Bytes above ASCII have no case in "C" and come back unchanged.
    EXPECT_EQ(plat::ToLower(B(0xC7)), B(0xC7));
    EXPECT_TRUE(plat::IsAlpha('q'));
    EXPECT_EQ(plat::ToUpper('q'), 'Q');

    ASSERT_TRUE(plat::SetRuntimeLocale("english"));
    // The distances differ (0x20, 0x10 and 0x60), so no single offset or bit can replace the
    // table.
    ExpectPair(0xC7, 0xE7);
    ExpectPair(0x8A, 0x9A);
    ExpectPair(0x9F, 0xFF);
    // Both are lower-case letters whose capital does not exist in this code page, so ToUpper must
    // give them back.
    for (int noUpper : {0xDF, 0xB5}) {
        EXPECT_TRUE(plat::IsLower(B(noUpper)));
        EXPECT_EQ(plat::ToUpper(B(noUpper)), B(noUpper));
    }
    // The multiplication sign stands in the middle of the capital letters, so a plain range test
    // would call it a letter.
    EXPECT_TRUE(plat::IsPunct(B(0xD7)));
    EXPECT_FALSE(plat::IsAlpha(B(0xD7)));
    EXPECT_FALSE(plat::IsDigit(B(0xB2))); // superscript two
    EXPECT_FALSE(plat::IsPrint(B(0x81))); // not in the code page
    EXPECT_FALSE(plat::IsPunct(B(0xA0))); // no-break space
    EXPECT_TRUE(plat::IsPrint(B(0xA0)));

    ASSERT_TRUE(plat::SetRuntimeLocale("polish"));
    ExpectPair(0xA5, 0xB9);
    ExpectPair(0x8C, 0x9C);
    ASSERT_TRUE(plat::SetRuntimeLocale("russian"));
    ExpectPair(0xC0, 0xE0);
    ExpectPair(0xA8, 0xB8);
    ASSERT_TRUE(plat::SetRuntimeLocale("thai"));
    // Thai letters have no case: they are letters but neither upper nor lower.
    EXPECT_TRUE(plat::IsAlpha(B(0xA1)));
    EXPECT_FALSE(plat::IsUpper(B(0xA1)));
    EXPECT_FALSE(plat::IsLower(B(0xA1)));
    EXPECT_EQ(plat::ToUpper(B(0xA1)), B(0xA1));

    for (const char* name : {"japanese", "chinese-simplified", "chinese-traditional"}) {
        ASSERT_TRUE(plat::SetRuntimeLocale(name));
        // In the double-byte code pages a high byte may be half of a character, so on its own it
        // has no class and no case.
        for (int c = 0x80; c < 0x100; ++c) {
            char b = B(c);
            EXPECT_FALSE(plat::IsAlpha(b) || plat::IsLower(b) || plat::IsUpper(b) ||
                         plat::IsDigit(b) || plat::IsAlnum(b) || plat::IsPrint(b) ||
                         plat::IsPunct(b))
                << name << " " << c;
            EXPECT_EQ(plat::ToLower(b), b);
            EXPECT_EQ(plat::ToUpper(b), b);
        }
    }
    ASSERT_TRUE(plat::SetRuntimeLocale("japanese"));
    // Both bytes are above 0x7F, so neither conversion may alter them; changing one would make
    // another character.
    char hiragana[] = "\x82\xA0";
    plat::StrLwr(hiragana);
    EXPECT_STREQ(hiragana, "\x82\xA0");
    plat::StrUpr(hiragana);
    EXPECT_STREQ(hiragana, "\x82\xA0");
}

TEST_F(RuntimeLocale, CaseMapsAreInversesAndTouchNothingElse) {
    for (const char* name : {"C", "english", "polish", "russian", "thai", "japanese",
                             "chinese-simplified", "chinese-traditional"}) {
        ASSERT_TRUE(plat::SetRuntimeLocale(name));
        for (int c = 0; c < 0x100; ++c) {
            char b = B(c);
            // Sorts each byte into one of three kinds: a small letter with a capital, a capital
            // with a small letter, or a byte both maps must leave alone. A small letter without a
            // capital, such as 0xDF in english, falls into the last.
            if (plat::IsLower(b) && plat::ToUpper(b) != b) {
                EXPECT_EQ(plat::ToLower(plat::ToUpper(b)), b) << name << " " << c;
                EXPECT_TRUE(plat::IsUpper(plat::ToUpper(b))) << name << " " << c;
            } else if (plat::IsUpper(b) && plat::ToLower(b) != b) {
                EXPECT_EQ(plat::ToUpper(plat::ToLower(b)), b) << name << " " << c;
            } else {
                EXPECT_EQ(plat::ToLower(b), b) << name << " " << c;
                EXPECT_EQ(plat::ToUpper(b), b) << name << " " << c;
            }
            // Only '0' to '9' count as digits in each locale, whatever else the code page offers.
            EXPECT_EQ(plat::IsDigit(b), c >= '0' && c <= '9') << name << " " << c;
            if (plat::IsPunct(b)) {
                EXPECT_TRUE(plat::IsPrint(b) && !plat::IsAlnum(b) && c != ' ');
            }
        }
        EXPECT_FALSE(plat::IsPrint('\t'));
        EXPECT_TRUE(plat::IsPrint(' '));
        EXPECT_FALSE(plat::IsPunct(' '));
        EXPECT_TRUE(plat::IsPunct('!'));
    }
    ASSERT_TRUE(plat::SetRuntimeLocale("english"));
    // The literal is split because a hex escape takes in all hex digits that follow: "\xC7a" would
    // read the 'a' as part of the number.
    char text[] = "Fran\xC7"
                  "ais \xDF";
    plat::StrLwr(text);
    EXPECT_STREQ(text, "fran\xE7"
                       "ais \xDF");
    plat::StrUpr(text);
    EXPECT_STREQ(text, "FRAN\xC7"
                       "AIS \xDF");
    // Null is accepted and the call simply returns.
    plat::StrLwr(nullptr);
}

TEST(UserLocaleId, FromTheLocaleName) {
    // Language and territory are both needed: "de" alone gives the default 0x0409, like unknown
    // names, "C" and "POSIX". What follows '.' or '@' is ignored. The low ten bits name the
    // language and the bits above them the variant, so fr_BE is 0x0C plus 2 << 10, or 0x080C.
    const struct {
        const char* name;
        plat::u32 id;
    } cases[] = {
        {"de_DE", 0x0407}, {"de_DE.UTF-8", 0x0407}, {"fr_BE.UTF-8@euro", 0x080C},
        {"nl_BE", 0x0813}, {"pt_BR", 0x0416},       {"en_GB.ISO-8859-1", 0x0809},
        {"zh_TW", 0x0404}, {"he_IL", 0x040D},       {"ja_JP.eucJP", 0x0411},
        {"C", 0x0409},     {"POSIX", 0x0409},       {"C.UTF-8", 0x0409},
        {"", 0x0409},      {"xx_YY", 0x0409},       {"de", 0x0409},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plat::LocaleIdFromName(c.name), c.id) << c.name;
    }
    // Runs in a child so that the parent's environment stays as it is. The failed checks are added
    // up and returned as the exit status, so 0 means that all held.
    voxtest::ChildResult result = voxtest::RunInChild([] {
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        unsetenv("LANG");
        int failures = plat::GetUserDefaultLCID() != 0x0409;
        // From here on each step sets a stronger variable while the weaker ones stay: LC_MESSAGES
        // beats LANG, and LC_ALL beats both. The answer has to follow at once, so it may not be
        // kept from an earlier call.
        setenv("LANG", "ru_RU.UTF-8", 1);
        failures += plat::GetUserDefaultLCID() != 0x0419;
        setenv("LC_MESSAGES", "", 1); // set but empty: skipped
        failures += plat::GetUserDefaultLCID() != 0x0419;
        setenv("LC_MESSAGES", "pl_PL", 1);
        failures += plat::GetUserDefaultLCID() != 0x0415;
        setenv("LC_ALL", "th_TH", 1);
        failures += plat::GetUserDefaultLCID() != 0x041E;
        return failures;
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
}

} // namespace
