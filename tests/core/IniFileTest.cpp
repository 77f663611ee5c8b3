/*
 * Covers reading, writing and enumerating settings in INI files of many shapes, plus the number
 * and hex helpers beside them. The small fixture writes raw bytes to disk behind the object's back
 * and reads them back the same way, so expected files can be given byte for byte. Two ways of
 * reading are compared throughout: the lookups of single values and key lists, and the class's own
 * parse behind EnumSection, which follows different rules for blanks and for where a section ends.
 * A callback gathers the enumerated pairs into a vector.
 */
#include "framework/core/QNIniFile.h"

#include "platform/PlatLocale.h"
#include "platform/PlatPaths.h"
#include "platform/PlatText.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The context must be the Entries vector handed to the enumeration; the cast is not checked. Both
// texts are copied, so the result does not depend on the pointers after the call.
bool Collect(const cQNString* key, const cQNString* value, void* context) {
    static_cast<Entries*>(context)->emplace_back(key->Text(), value->Text());
    return true;
}

// The order of the members matters: the host path is built from the folder, and the ini object
// from the host path.
struct Settings {
    voxtest::TempFolder folder;
    std::string host = folder.Path() + "/Voxwright.ini";
    cQNIniFile ini{cQNString(plat::MapToWindowsPath(host, false))};

    // Binary mode keeps the line ends exactly as given, which many of these tests depend on.
    void Write(const std::string& bytes) {
        std::ofstream out(host, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string Bytes() const {
        std::ifstream in(host, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // The value starts as "stale", so a failed read that left its output alone would show up as
    // that text and not as an empty string.
    std::string Read(const char* section, const char* key, bool* found = nullptr) {
        cQNString value("stale");
        bool ok = ini.ReadString(cQNString(section), cQNString(key), value);
        if (found) {
            *found = ok;
        }
        return value.Text();
    }
    Entries Enum(const char* section, bool* ok = nullptr) {
        Entries entries;
        bool result = ini.EnumSection(cQNString(section), Collect, &entries);
        if (ok) {
            *ok = result;
        }
        return entries;
    }
};

TEST(QNIniFile, ReadsValuesWhateverTheFileLooksLike) {
    // The lone carriage return is tried as a line end as well.
    for (const char* end : {"\r\n", "\n", "\r"}) {
        Settings s;
        const std::string e = end;
        const std::string longValue(1500, 'v');
        // Around "Data" stand blanks and a pair of quotes, all of which the read must drop. The
        // long value shows that nothing is cut at a fixed size.
        s.Write("[Directories]" + e + "  Data = \"C:\\Data\\\"  " + e + "Long=" + longValue + e +
                "Sentinel=NOT FOUND" + e + "[Colors]" + e + "Sky=1" + e);
        SCOPED_TRACE(testing::Message() << "line end " << static_cast<int>(end[0]));
        bool found = false;
        EXPECT_EQ(s.Read("DIRECTORIES", "data", &found), "C:\\Data\\");
        EXPECT_TRUE(found);
        EXPECT_EQ(s.Read("Directories", "Long"), longValue);
        // The text "NOT FOUND" is really in the file, yet the read reports the key as missing.
        // That one value can be written but not read back.
        EXPECT_EQ(s.Read("Directories", "Sentinel", &found), "");
        EXPECT_FALSE(found);
        EXPECT_EQ(s.Read("Directories", "PlugIn", &found), "");
        EXPECT_FALSE(found);
        EXPECT_EQ(s.Read("None", "Data", &found), "");
        EXPECT_FALSE(found);
    }
    // With no file at all every read fails, and the string output is still emptied.
    cQNIniFile missing(cQNString("C:\\no\\such\\file.ini"));
    cQNString value("stale");
    EXPECT_FALSE(missing.ReadString(cQNString("Directories"), cQNString("Data"), value));
    EXPECT_EQ(value.Text(), "");
    Entries entries;
    EXPECT_FALSE(missing.EnumSection(cQNString("Directories"), Collect, &entries));
    EXPECT_FALSE(missing.EnumSectionKeys(cQNString("Directories"), Collect, &entries));
    EXPECT_FALSE(missing.HasSection(cQNString("Directories")));
    u32 out = 7;
    EXPECT_FALSE(missing.ReadInt(cQNString("Directories"), cQNString("Data"), &out));
}

// In code page 932 ヂ (83 61) and ア (83 41) differ only in a second byte that looks like
// a letter: they are two sections, for the system's reads and for the own parse.
TEST(QNIniFile, DoubleByteSectionNamesStayApart) {
    // Code page and locale apply to the whole process, so both are set before the first access and
    // put back at the end.
    plat::SetCodePage(932);
    ASSERT_TRUE(plat::SetRuntimeLocale("japanese"));
    Settings s;
    const char* dzi = "\x83\x61";
    const char* a = "\x83\x41";
    s.Write(std::string("[") + dzi + "]\r\nname=old\r\n");
    bool found = true;
    // Folding the second byte as if it were a plain letter turns 61 into 41 and would find the
    // wrong section here.
    EXPECT_EQ(s.Read(a, "name", &found), "");
    EXPECT_FALSE(found);
    bool ok = true;
    EXPECT_EQ(s.Enum(a, &ok), Entries{});
    EXPECT_FALSE(ok);
    EXPECT_EQ(s.Enum(dzi), (Entries{{"name", "old"}}));
    // The write has to open a second section; the old value read just below proves that it did not
    // land in the first.
    ASSERT_TRUE(s.ini.WriteString(cQNString(a), cQNString("name"), cQNString("new")));
    EXPECT_EQ(s.Read(dzi, "name"), "old");
    EXPECT_EQ(s.Read(a, "name"), "new");
    EXPECT_EQ(s.Enum(a), (Entries{{"name", "new"}}));
    plat::SetRuntimeLocale("C");
    plat::SetCodePage(1252);
}

TEST(QNIniFile, IntegersAndBinaryValues) {
    Settings s;
    s.Write("[N]\r\ntwelve=12\r\nneg=-5\r\nword=abc\r\nodd=01A\r\nbad=0G\r\nempty=\r\n");
    struct Case {
        const char* key;
        bool found;
        u32 value;
    };
    // Negative numbers wrap to 32 bits, so -5 becomes 0xFFFFFFFB. Text that is no number is found
    // and gives 0, while a missing key leaves the output at 777. Only the return value tells the
    // two apart.
    const Case cases[] = {{"twelve", true, 12},
                          {"neg", true, 0xFFFFFFFB},
                          {"word", true, 0},
                          {"missing", false, 777}};
    for (const Case& c : cases) {
        u32 out = 777;
        EXPECT_EQ(s.ini.ReadInt(cQNString("N"), cQNString(c.key), &out), c.found) << c.key;
        EXPECT_EQ(out, c.value) << c.key;
    }
    ASSERT_TRUE(s.ini.WriteInt(cQNString("N"), cQNString("written"), -2));
    u32 out = 0;
    ASSERT_TRUE(s.ini.ReadInt(cQNString("N"), cQNString("written"), &out));
    EXPECT_EQ(out, 0xFFFFFFFEu);

    const u8 bytes[] = {0x01, 0xAB};
    ASSERT_TRUE(s.ini.WriteBinary(cQNString("B"), cQNString("pair"), bytes, 2));
    // Each byte becomes two capital hex digits, and the new line ends with carriage return and
    // line feed.
    EXPECT_NE(s.Bytes().find("pair=01AB\r\n"), std::string::npos);
    EXPECT_FALSE(s.ini.WriteBinary(cQNString("B"), cQNString("none"), bytes, 0));
    u8 one[1] = {0};
    // A buffer that is too small gets as many bytes as fit, and the result counts those, not the
    // length of the stored value.
    EXPECT_EQ(s.ini.ReadBinary(cQNString("B"), cQNString("pair"), one, 1), 1u);
    EXPECT_EQ(one[0], 0x01);
    u8 two[4] = {0};
    EXPECT_EQ(s.ini.ReadBinary(cQNString("B"), cQNString("pair"), two, 4), 2u);
    EXPECT_EQ(two[1], 0xAB);
    void* block = nullptr;
    // The block belongs to the caller and has to be released with std::free.
    ASSERT_EQ(s.ini.ReadBinaryAlloc(cQNString("B"), cQNString("pair"), &block), 2u);
    EXPECT_EQ(static_cast<u8*>(block)[1], 0xAB);
    std::free(block);
    // Odd lengths, bad digits, empty and missing values hand out nothing.
    for (const char* key : {"odd", "bad", "empty", "missing"}) {
        u8 buffer[8] = {0};
        EXPECT_EQ(s.ini.ReadBinary(cQNString("N"), cQNString(key), buffer, 8), 0u) << key;
        // Starts as a non-null pointer to prove that a failure resets it, so that a caller never
        // frees a leftover address.
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(s.ini.ReadBinaryAlloc(cQNString("N"), cQNString(key), &none), 0u) << key;
        EXPECT_EQ(none, nullptr) << key;
    }
}

TEST(QNIniFile, WritesTouchOnlyTheirLine) {
    Settings s;
    // The line ends are mixed and one line has extra blanks on purpose: every byte outside the
    // changed line must survive.
    const std::string before = "; settings\r\n[A]\r\nkeep = 1 \r\nchange=old\r\n\r\n[B]\nx=y\n";
    s.Write(before);
    // Section and key are found whatever their case, and the key keeps the spelling it has in the
    // file.
    ASSERT_TRUE(s.ini.WriteString(cQNString("a"), cQNString("CHANGE"), cQNString("new")));
    EXPECT_EQ(s.Bytes(), "; settings\r\n[A]\r\nkeep = 1 \r\nchange=new\r\n\r\n[B]\nx=y\n");
    // Writing a default-constructed value removes the whole line, including its line end.
    ASSERT_TRUE(s.ini.WriteString(cQNString("A"), cQNString("keep"), cQNString()));
    EXPECT_EQ(s.Bytes(), "; settings\r\n[A]\r\nchange=new\r\n\r\n[B]\nx=y\n");
    EXPECT_FALSE(s.ini.WriteString(cQNString(), cQNString("k"), cQNString("v")));
    EXPECT_FALSE(s.ini.WriteString(cQNString("A"), cQNString(), cQNString("v")));
    EXPECT_FALSE(s.ini.WriteInt(cQNString(), cQNString("k"), 1));
    // A write does not create missing folders; it fails.
    cQNIniFile nowhere(cQNString(plat::MapToWindowsPath(s.folder.Path(), true) + "no\\x.ini"));
    EXPECT_FALSE(nowhere.WriteString(cQNString("A"), cQNString("k"), cQNString("v")));
}

TEST(QNIniFile, SectionsAndKeys) {
    Settings s;
    std::string file = "[Empty]\r\n; only a comment\r\n[Keys]\r\n";
    // The keys alone add up to 3000 characters, so a list cut off at a small fixed buffer would
    // come out short. Each key has 10 characters and fits its 16 bytes.
    for (int i = 0; i < 300; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "key%07d", i);
        file += std::string(key) + "=" + std::to_string(i) + "\r\n";
    }
    s.Write(file);
    Entries entries;
    ASSERT_TRUE(s.ini.EnumSectionKeys(cQNString("keys"), Collect, &entries));
    ASSERT_EQ(entries.size(), 300u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"key0000000", "0"}));
    EXPECT_EQ(entries[299], (std::pair<std::string, std::string>{"key0000299", "299"}));
    entries.clear();
    // A section that holds nothing but a comment is treated like one that does not exist, here and
    // in HasSection.
    EXPECT_FALSE(s.ini.EnumSectionKeys(cQNString("Empty"), Collect, &entries));
    EXPECT_FALSE(s.ini.EnumSectionKeys(cQNString("None"), Collect, &entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(s.ini.HasSection(cQNString("Keys")));
    EXPECT_FALSE(s.ini.HasSection(cQNString("Empty")));
    EXPECT_FALSE(s.ini.HasSection(cQNString("None")));
    EXPECT_EQ(std::string(s.ini.GetFileName()->CStr()), plat::MapToWindowsPath(s.host, false));
}

TEST(QNIniFile, TheOwnParseStopsWhereTheDesignSays) {
    Settings s;
    // Blank lines and comments are skipped, but an empty value ("stop=") or a line without an
    // equals sign ends the section early: "c" and "y" are never reported. A second section of the
    // same name is ignored, so "late" is missing too. The last line counts even without a line
    // end.
    s.Write("[first]\r\n"
            "a = 1 \r\n"
            "\r\n"
            "; comment=skipped\r\n"
            "b=2\r\n"
            "stop=\r\n"
            "c=3\r\n"
            "[Second]\r\n"
            "x=1\r\n"
            "no equals here\r\n"
            "y=2\r\n"
            "[Third]\r\n"
            "p=1\r\n"
            "[FIRST]\r\n"
            "late=1\r\n"
            "[Last]\r\n"
            "q=end");
    bool ok = false;
    // The key loses its trailing blanks, the value keeps its leading one.
    EXPECT_EQ(s.Enum("FIRST", &ok), (Entries{{"a", " 1"}, {"b", "2"}}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(s.Enum("second"), (Entries{{"x", "1"}}));
    EXPECT_EQ(s.Enum("Third"), (Entries{{"p", "1"}}));
    EXPECT_EQ(s.Enum("Last"), (Entries{{"q", "end"}}));
    EXPECT_TRUE(s.Enum("Missing", &ok).empty());
    EXPECT_FALSE(ok);

    // After a write the index is built again from the new file.
    ASSERT_TRUE(s.ini.WriteString(cQNString("Added"), cQNString("k"), cQNString("v")));
    // The write came from the object itself, so the new section is visible without naming the file
    // again.
    EXPECT_EQ(s.Enum("Added"), (Entries{{"k", "v"}}));
    EXPECT_EQ(s.Enum("first"), (Entries{{"a", " 1"}, {"b", "2"}}));
}

TEST(QNIniFile, TheOwnParseReadsLinesInPieces) {
    Settings s;
    // "k=" and 37 more bytes: the carriage return is the 40th byte of its piece.
    const std::string at40 = std::string("k=") + std::string(37, 'v');
    // These 102 bytes take at least three pieces of 40, which have to be joined before the line
    // counts as complete.
    const std::string longer = std::string("m=") + std::string(100, 'w');
    // The long line ends in a carriage return alone and the last one in nothing, so both ends are
    // met right after a line in pieces.
    s.Write("[S]\r\n" + at40 + "\r\n" + longer + "\rafter=1\r\nlast=x");
    EXPECT_EQ(
        s.Enum("S"),
        (Entries{{"k", at40.substr(2)}, {"m", longer.substr(2)}, {"after", "1"}, {"last", "x"}}));
}

TEST(QNIniFile, TheOwnParseEndsLinesAtLineFeedsAndCarriageReturns) {
    const std::string at40 = std::string("k=") + std::string(37, 'v');
    const std::string longer = std::string("m=") + std::string(100, 'w');
    // Most of the files below must give this same pair, whether they use line feeds, carriage
    // returns, both, or blank lines in between.
    const Entries both{{"k", "1"}, {"m", "2"}};
    const struct {
        std::string file;
        Entries expected;
    } cases[] = {
        {"[S]\nk=1\nm=2\n", both},
        {"[S]\nk=1\nm=2", both},
        {"[S]\r\nk=1\nm=2\r\n", both},
        {"[S]\rk=1\rm=2\r", both},
        {"[S]\n\r\nk=1\n\nm=2\n[T]\nx=1\n", both},
        // The line feed is the 40th byte of its piece, and a line runs over several pieces.
        {"[S]\n" + at40 + "\n" + longer + "\nafter=1\n",
         {{"k", at40.substr(2)}, {"m", longer.substr(2)}, {"after", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.substr(0, 40));
        Settings s;
        s.Write(c.file);
        EXPECT_EQ(s.Enum("S"), c.expected);
        // Only one file has a second section; it shows that a section header after a bare line
        // feed is found as well.
        if (c.file.find("[T]") != std::string::npos) {
            EXPECT_EQ(s.Enum("T"), (Entries{{"x", "1"}}));
        }
    }
}

// The file shrinks while the own parse reads it: only bytes actually read are used.
struct Shrinker {
    std::string host;
    Entries seen;
};

// Collects like the plain callback, but cuts the file short from inside the enumeration, while the
// parse is still under way.
bool ShrinkOnFirst(const cQNString* key, const cQNString* value, void* context) {
    auto* shrinker = static_cast<Shrinker*>(context);
    shrinker->seen.emplace_back(key->Text(), value->Text());
    if (shrinker->seen.size() == 1) {
        // The first 30 bytes are the header line (5), "key0=" (5) and 20 characters of its value.
        // The cut thus falls inside the entry that was just delivered, and everything behind it is
        // gone.
        EXPECT_EQ(truncate(shrinker->host.c_str(), 30), 0);
    }
    return true;
}

TEST(QNIniFile, AFileShortenedDuringAnEnumerationEndsIt) {
    Settings s;
    std::string file = "[S]\r\n";
    for (int i = 0; i < 50; ++i) {
        file += "key" + std::to_string(i) + "=" + std::string(30, 'a' + i % 26) + "\r\n";
    }
    s.Write(file);
    Shrinker shrinker{s.host, {}};
    // Running out of file is an ordinary end, not a failure, so the answer stays true.
    EXPECT_TRUE(s.ini.EnumSection(cQNString("S"), ShrinkOnFirst, &shrinker));
    ASSERT_GE(shrinker.seen.size(), 1u);
    // One more entry is allowed after the cut, but no more than that.
    EXPECT_LE(shrinker.seen.size(), 2u);
    for (const auto& [key, value] : shrinker.seen) {
        // A shortened value is accepted as long as it is the start of the real one: then key and
        // value are found at the same place as the key alone. The "=" keeps "key1" from matching
        // "key10".
        EXPECT_EQ(file.find(key + "=" + value), file.find(key + "=")) << key;
    }
}

TEST(QNIniFile, BadFilesFailCleanly) {
    Settings s;
    std::string noise;
    for (int i = 0; i < 20000; ++i) {
        // Since 131 is odd, each run of 256 steps yields all byte values once. The noise is the
        // same in every run, so a failure can be repeated.
        noise += static_cast<char>((i * 131 + 7) % 256);
    }
    // The first text gives its length because it contains zero bytes, which would otherwise end it
    // early. Others break off inside a section header.
    const std::string files[] = {
        std::string("[S]\r\nk=a\0b\r\n\0\r\n[\0]\r\n", 19),
        "[S]\r\nhuge=" + std::string(1024 * 1024, 'v') + "\r\nnext=1\r\n",
        "[",
        "[S]\r\n[",
        noise,
        "[S]" + noise,
    };
    for (const std::string& bytes : files) {
        s.Write(bytes);
        // The file was just replaced from outside, so the name is set again to have the object
        // begin with the new bytes.
        s.ini.SetFileName(cQNString(plat::MapToWindowsPath(s.host, false)));
        Entries entries;
        // The results of these calls are ignored; the point is that each of them returns, whatever
        // the bytes are.
        s.ini.EnumSection(cQNString("S"), Collect, &entries);
        s.ini.EnumSectionKeys(cQNString("S"), Collect, &entries);
        s.ini.HasSection(cQNString("S"));
        s.Read("S", "k");
        u8 buffer[4];
        s.ini.ReadBinary(cQNString("S"), cQNString("k"), buffer, 4);
    }
    // The huge value is still an ordinary one: both ways of reading must return the full megabyte,
    // and the parse must go on to the key behind it.
    s.Write(files[1]);
    s.ini.SetFileName(cQNString(plat::MapToWindowsPath(s.host, false)));
    Entries entries = s.Enum("S");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].second.size(), 1024u * 1024u);
    EXPECT_EQ(s.Read("S", "huge").size(), 1024u * 1024u);
}

TEST(QNIniFile, StringToIntegerReadsDecimalOrHexadecimal) {
    struct Case {
        const char* text;
        u32 value;
    };
    // Digits alone are decimal, so "10" is 10, but a hex letter or a "0x" in front makes the whole
    // text hexadecimal: "1A" is 26 and "12abc" is 0x12ABC. Numbers beyond 32 bits give 0xFFFFFFFF
    // whatever their sign, and text that is no number gives 0.
    const Case cases[] = {
        {"1A", 26},
        {"10", 10},
        {"0x10", 16},
        {"ff", 255},
        {"12abc", 0x12ABC},
        {"-1", 0xFFFFFFFF},
        {"99999999999", 0xFFFFFFFF},
        {"-99999999999", 0xFFFFFFFF},
        {"  42", 42},
        {"", 0},
        {"xyz", 0},
        {"0X1f", 31},
        {"4294967295", 0xFFFFFFFF},
        {"ffffffff", 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QNStringToInteger(c.text), c.value) << c.text;
    }
    EXPECT_EQ(QNStringToInteger(nullptr), 0u);
    // Three bytes fill the six characters exactly, with no room for a closing zero. The comparison
    // therefore passes the length itself.
    char hex[6] = {};
    const u8 bytes[] = {0x00, 0x9F, 0xE3};
    QNBytesToHex(bytes, 3, hex);
    EXPECT_EQ(std::string(hex, 6), "009FE3");
    u8 back[3] = {};
    // The length counts digits, not bytes, and small letters are accepted beside capitals.
    EXPECT_TRUE(QNHexToBytes("009fE3", 6, back));
    EXPECT_EQ(back[2], 0xE3);
    EXPECT_FALSE(QNHexToBytes("0Z", 2, back));
    // An odd number of digits leaves half a byte over and is refused.
    EXPECT_FALSE(QNHexToBytes("012", 3, back));
}

} // namespace
