/*
 * Checks the edge cases of cQNString: cutting tokens and parts, comparing ends, trimming, case
 * mapping, reference counting and formatting. A string carries its own length, so zeros inside it
 * survive. Case mapping follows the runtime locale, which outlives a single test; a test that
 * switches it has to set "C" again for those that follow.
 */
#include "framework/core/QNString.h"

#include "platform/PlatLocale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(QNString, NextTokenTakesTheTextBeforeTheSeparator) {
    cQNString text("key=value");
    EXPECT_EQ(text.NextToken("=").Text(), "key");
    EXPECT_EQ(text.Text(), "value");

    cQNString unchanged("key=value");
    // A separator that is not found gives an empty token and consumes nothing. An empty or null
    // separator gives the whole text, also without consuming it, so a loop that waits for the text
    // to run out would not end.
    EXPECT_EQ(unchanged.NextToken(";").Text(), "");
    EXPECT_EQ(unchanged.Text(), "key=value");
    EXPECT_EQ(unchanged.NextToken("").Text(), "key=value");
    EXPECT_EQ(unchanged.NextToken(nullptr).Text(), "key=value");
    EXPECT_EQ(unchanged.Text(), "key=value");
}

TEST(QNString, PartsPastTheEnd) {
    const cQNString text("abcdef");
    EXPECT_EQ(text.Left(2).Text(), "ab");
    EXPECT_EQ(text.Left(99).Text(), "abcdef");
    EXPECT_EQ(text.Right(2).Text(), "ef");
    EXPECT_EQ(text.Right(99).Text(), "abcdef");
    EXPECT_EQ(text.Mid(2, 3).Text(), "cde");
    // Mid takes a start and a count: from 4 only two of the six characters are left, so 99 is cut
    // to "ef". A start at or past the length gives an empty string.
    EXPECT_EQ(text.Mid(4, 99).Text(), "ef");
    EXPECT_EQ(text.Mid(6, 1).Text(), "");
    EXPECT_EQ(text.Mid(60, 1).Text(), "");
    EXPECT_EQ(text.CharAt(5), 'f');
    EXPECT_EQ(text.CharAt(6), '\0');
}

TEST(QNString, StartsAndEndsWith) {
    const cQNString text("Voxwright");
    EXPECT_TRUE(text.StartsWith("Vox", 3));
    // The second argument is how many characters are compared, so only the "Vox" of "Voxel"
    // counts.
    EXPECT_TRUE(text.StartsWith("Voxel", 3));
    EXPECT_FALSE(text.StartsWith("vox", 3));
    EXPECT_TRUE(text.StartsWith("anything", 0));
    // Ten characters cannot match a text of nine.
    EXPECT_FALSE(text.StartsWith("Voxwright!", 10));
    EXPECT_TRUE(text.EndsWith("ight", 4));
    EXPECT_TRUE(text.EndsWith("", 0));
    EXPECT_FALSE(text.EndsWith("xVoxwright", 10));
    EXPECT_TRUE(cQNString().StartsWith("x", 0));
}

TEST(QNString, TrimRemovesBlanksOnly) {
    cQNString text("  \ta b\t  ");
    text.Trim();
    // Only spaces are trimmed: the tabs end the trimming on both sides.
    EXPECT_EQ(text.Text(), "\ta b\t");
    cQNString blanks("    ");
    blanks.Trim();
    EXPECT_EQ(blanks.Text(), "");
}

TEST(QNString, CaseMappingStopsAtAnEmbeddedZero) {
    // The length 7 has to be given, as a plain literal would end at the zero.
    cQNString text(std::string("abc\0def", 7));
    text.ToUpper();
    EXPECT_EQ(text.Text(), std::string("ABC\0def", 7));
    EXPECT_EQ(text.Length(), 7u);
    text.ToLower();
    EXPECT_EQ(text.Text(), std::string("abc\0def", 7));
}

TEST(QNString, CaseMappingFollowsTheRuntimeLocale) {
    // C7 and E7 are the upper and lower case c with cedilla in the Western code page. The literal
    // is split because the 'a' after it would otherwise be read as part of the hex escape.
    cQNString text("Fran\xC7"
                   "ais");
    text.ToLower();
    EXPECT_EQ(text.Text(), "fran\xC7"
                           "ais")
        << "the \"C\" locale maps ASCII only";
    ASSERT_TRUE(plat::SetRuntimeLocale("french"));
    text.ToLower();
    EXPECT_EQ(text.Text(), "fran\xE7"
                           "ais");
    text.ToUpper();
    EXPECT_EQ(text.Text(), "FRAN\xC7"
                           "AIS");
    plat::SetRuntimeLocale("C");
}

// In code page 932 the second byte of ヂ (83 61) is the byte of 'a': it stays.
TEST(QNString, CaseMappingKeepsDoubleByteCharacters) {
    ASSERT_TRUE(plat::SetRuntimeLocale("japanese"));
    cQNString dzi("\x83\x61");
    dzi.ToUpper();
    EXPECT_EQ(dzi.Text(), "\x83\x61");
    // The pair 83 41 covers the other direction: its second byte is the byte of 'A', which ToLower
    // must leave alone.
    cQNString mixed("ab\x83\x41\x83\x61"
                    "Cd");
    mixed.ToUpper();
    EXPECT_EQ(mixed.Text(), "AB\x83\x41\x83\x61"
                            "CD");
    mixed.ToLower();
    EXPECT_EQ(mixed.Text(), "ab\x83\x41\x83\x61"
                            "cd");
    // A lead byte at the very end has no second byte.
    cQNString cut("a\x83");
    cut.ToUpper();
    EXPECT_EQ(cut.Text(), "A\x83");
    plat::SetRuntimeLocale("C");
}

TEST(QNString, InterfaceOperations) {
    cQNString a;
    cQNString b("");
    EXPECT_TRUE(a.Equals(&b));
    EXPECT_STREQ(a.CStr(), "");
    // A string without text has null Data, while CStr still gives a readable empty string.
    EXPECT_EQ(a.Data(), nullptr);
    a.Assign("x\0y", 3);
    EXPECT_EQ(a.Length(), 3u);
    EXPECT_FALSE(a.Equals(&b));
    b.AssignFrom(&a);
    EXPECT_TRUE(a.Equals(&b));

    auto* handed = new cQNString("handed");
    void* out = nullptr;
    ASSERT_TRUE(handed->QueryInterface(kIID_IQNString, &out));
    EXPECT_EQ(out, static_cast<cIQNString*>(handed));
    EXPECT_FALSE(handed->QueryInterface(0xBAD, &out));
    // The successful QueryInterface handed out the reference returned here and the failed one
    // added none, so the count ends at zero.
    EXPECT_EQ(handed->Release(), 0u);
}

TEST(QNString, FormatKeepsExactly32768Characters) {
    cQNString out;
    std::string exact(32768, 'x');
    cQNString::Format(&out, "%s", exact.c_str());
    EXPECT_EQ(out.Length(), 32768u);
    EXPECT_EQ(out.Text(), exact);
}

TEST(QNString, FormatCutsLongerOutputInsideItsBuffer) {
    cQNString out;
    // Of the 40000 characters the last 7232 are dropped.
    std::string longer(40000, 'y');
    cQNString::Format(&out, "%s", longer.c_str());
    EXPECT_EQ(out.Length(), 32768u);
    EXPECT_EQ(out.Text(), longer.substr(0, 32768));
    // Format answers the string it was given and replaces the old text instead of appending to it.
    EXPECT_EQ(cQNString::Format(&out, "%d-%s", 42, "z"), &out);
    EXPECT_EQ(out.Text(), "42-z");
}

} // namespace
