/*
 * Runs the private-profile calls, which read and write INI files, against real files on disk. Each
 * test builds a Profile, whose own streams put raw bytes into a file and take them out again,
 * while the plat calls reach the same file through its mapped Windows path. Tests therefore
 * compare either a call's answer or the file's exact bytes. The later ones write from two threads,
 * from two forked processes and from a child with fewer rights, and then read the file back in the
 * parent.
 */
#include "platform/PlatPaths.h"
#include "platform/PlatProfile.h"
#include "platform/PlatText.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <grp.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using plat::u32;

// The members are initialised in the order they stand: host is built from folder, and path from
// host, so they must not be reordered.
struct Profile {
    voxtest::TempFolder folder;
    std::string host = folder.Path() + "/settings.ini";
    std::string path = plat::MapToWindowsPath(host, false);

    // Binary mode keeps lone "\r", "\n" and zero bytes as given. The stream is closed when the
    // function returns, so the bytes are in the file before the next plat call opens it.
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
    // The text is built from the returned length and not up to the first zero, so a wrong length
    // shows up as a wrong string. The default "-" tells a missing key from a key whose value is
    // empty.
    std::string Get(const char* section, const char* key, const char* fallback = "-") {
        char buffer[256];
        u32 n = plat::GetPrivateProfileString(section, key, fallback, buffer, sizeof buffer, path);
        return std::string(buffer, n);
    }
    // The zero-separated list as one text with '|' for each zero.
    std::string List(const char* section, u32 size, u32* length) {
        // Filled with 'X' so that a byte the call did not write stays visible; a '|' in the result
        // is a zero that was really written.
        std::string buffer(size, 'X');
        *length =
            plat::GetPrivateProfileString(section, nullptr, "none", buffer.data(), size, path);
        for (char& c : buffer) {
            c = c == '\0' ? '|' : c;
        }
        return buffer;
    }
};

TEST(PlatProfile, ParsesEveryLineEndAndTheSystemsSpelling) {
    for (const char* end : {"\r\n", "\n", "\r"}) {
        Profile p;
        std::string e = end;
        // One file holds each oddity: a key before any section, blanks inside the brackets and
        // around '=', quotes in pairs and alone, a repeated key, a line with no '=' and a second
        // section that differs from the first only in case.
        p.Write("top=ignored" + e + "; comment=no" + e + "  [ Main Section ]  " + e +
                "  Key One \t= \t value one \t" + e + "quoted=\"  kept  \"" + e + "single='x'" + e +
                "half=\"x" + e + "empty=" + e + "key one=second wins not" + e + "noequals" + e +
                "   ;indented comment=1" + e + "[main section]" + e + "late=no" + e + "[Other]" +
                e + "a=1");
        SCOPED_TRACE(testing::Message() << "line end " << static_cast<int>(end[0]));
        // Section and key match without regard to case, and the first of two equal keys wins, so
        // "second wins not" is never answered.
        EXPECT_EQ(p.Get("MAIN SECTION", "key one"), "value one");
        EXPECT_EQ(p.Get("main section", "QUOTED"), "  kept  ");
        EXPECT_EQ(p.Get("Main Section", "single"), "x");
        // Quotes are taken off only as a pair, so a single leading quote stays part of the value.
        EXPECT_EQ(p.Get("Main Section", "half"), "\"x");
        EXPECT_EQ(p.Get("Main Section", "empty"), "");
        EXPECT_EQ(p.Get("Main Section", "late"), "-"); // only the first section of a name
        EXPECT_EQ(p.Get("Main Section", "comment"), "-");
        EXPECT_EQ(p.Get("Main Section", "indented comment"), "-");
        EXPECT_EQ(p.Get("Main Section", "noequals"), "-");
        EXPECT_EQ(p.Get("Other", "a"), "1");
        EXPECT_EQ(p.Get("Missing", "a"), "-");
        // A null default counts as an empty string.
        EXPECT_EQ(p.Get("Other", "b", nullptr), "");
        u32 length = 0;
        // The length counts each name with its zero but not the zero that closes the list: 28
        // letters and 5 zeros give 33, so length + 1 takes in the closing one. Names come in the
        // file's spelling, and the repeated key is listed once.
        EXPECT_EQ(p.List("main section", 64, &length).substr(0, length + 1),
                  "Key One|quoted|single|half|empty||");
    }
}

TEST(PlatProfile, CutValuesAndListsAsTheSystem) {
    Profile p;
    p.Write("[S]\r\nlong=0123456789\r\nk1=a\r\nk2=b\r\nk3=c\r\n[Empty]\r\n");
    char buffer[8];
    // A value that does not fit is cut to size - 1 characters and still ends in a zero: of ten
    // digits, 7 fit into 8 bytes.
    EXPECT_EQ(plat::GetPrivateProfileString("S", "long", "", buffer, 8, p.path), 7u);
    EXPECT_EQ(std::string(buffer), "0123456");
    // The default goes through the same buffer; "default" has 7 letters and just fits.
    EXPECT_EQ(plat::GetPrivateProfileString("S", "missing", "default", buffer, 8, p.path), 7u);
    EXPECT_EQ(std::string(buffer), "default");
    EXPECT_EQ(plat::GetPrivateProfileString("S", "long", "", buffer, 0, p.path), 0u);

    u32 length = 0;
    EXPECT_EQ(p.List("S", 32, &length).substr(0, length + 1), "long|k1|k2|k3||");
    // 5 for "long" with its zero, and 3 for each of k1, k2 and k3.
    EXPECT_EQ(length, 14u);
    // Cut: the last key cut and two zeros, answering size - 2.
    EXPECT_EQ(p.List("S", 9, &length), "long|k1||");
    // "long", zero, "k1" and two zeros fill all 9 bytes. The answer 7 leaves out both closing
    // zeros, although the uncut list counts the zero after its last name.
    EXPECT_EQ(length, 7u);
    // One byte less cuts inside a name: "k1" becomes "k", and the answer is 8 - 2 = 6.
    EXPECT_EQ(p.List("S", 8, &length), "long|k||");
    EXPECT_EQ(length, 6u);
    // A missing section gives the default as a plain string, while a section that exists without
    // keys gives an empty list and length 0. This is how a caller can tell the two apart.
    EXPECT_EQ(p.List("Missing", 16, &length).substr(0, length + 1), "none|");
    EXPECT_EQ(p.List("Empty", 16, &length).substr(0, 2), "||");
    EXPECT_EQ(length, 0u);

    char section[64];
    length = plat::GetPrivateProfileSection("s", section, sizeof section, p.path);
    // The explicit 31 keeps the zeros inside the literal: 16 bytes for the first entry with its
    // zero and 5 for each of the other three.
    EXPECT_EQ(std::string(section, length), std::string("long=0123456789\0k1=a\0k2=b\0k3=c\0", 31));
    // The section call cuts by the same rule as the key list, so 4 bytes answer 2.
    EXPECT_EQ(plat::GetPrivateProfileSection("s", section, 4, p.path), 2u);
    EXPECT_EQ(plat::GetPrivateProfileSection("Empty", section, 4, p.path), 0u);
    EXPECT_EQ(plat::GetPrivateProfileSection("Missing", section, 4, p.path), 0u);
}

TEST(PlatProfile, IntegersAreLeadingDecimals) {
    Profile p;
    p.Write("[N]\nplain=12\nneg=-5\nplus= +7\nword=abc\nmixed=12abc\nhex=0x10\nempty=\n");
    struct Case {
        const char* key;
        u32 value;
    };
    // Reading stops at the first character that is no digit, so "12abc" gives 12 and "0x10" gives
    // 0. Text without digits gives 0, but an empty value gives the default, like a missing key.
    // The answer is unsigned, so -5 comes back as 0xFFFFFFFB.
    const Case cases[] = {{"plain", 12}, {"neg", 0xFFFFFFFB}, {"plus", 7},   {"word", 0},
                          {"mixed", 12}, {"hex", 0},          {"empty", 99}, {"missing", 99}};
    for (const Case& c : cases) {
        EXPECT_EQ(plat::GetPrivateProfileInt("N", c.key, 99, p.path), c.value) << c.key;
    }
    EXPECT_EQ(plat::GetPrivateProfileInt("N", "plain", 99, p.path + ".none"), 99u);
}

TEST(PlatProfile, WritesChangeOnlyTheirLine) {
    Profile p;
    // The three line ends are mixed and the last line has none, so a writer that normalised the
    // file or rebuilt it from parsed entries would fail the byte comparisons below.
    const std::string original = "; head\r\n[A]\r\nx = 1\r\ny=2\n\n; tail of A\n[B]\rz=3";
    p.Write(original);
    // Only the value changes: the key keeps its spelling "y" and the line keeps its "\n", though
    // the call says "Y".
    ASSERT_TRUE(plat::WritePrivateProfileString("a", "Y", "5", p.path));
    EXPECT_EQ(p.Bytes(), "; head\r\n[A]\r\nx = 1\r\ny=5\n\n; tail of A\n[B]\rz=3");
    // A new key goes behind the section's last entry and before the blank line and the comment
    // that follow it. Its own line ends in "\r\n" whatever its neighbours use.
    ASSERT_TRUE(plat::WritePrivateProfileString("A", "w", "9", p.path));
    EXPECT_EQ(p.Bytes(), "; head\r\n[A]\r\nx = 1\r\ny=5\nw=9\r\n\n; tail of A\n[B]\rz=3");
    // "z=3" had no line end, so it gets one first; otherwise the new key would run into the value.
    ASSERT_TRUE(plat::WritePrivateProfileString("B", "k", "v", p.path));
    EXPECT_EQ(p.Bytes(),
              "; head\r\n[A]\r\nx = 1\r\ny=5\nw=9\r\n\n; tail of A\n[B]\rz=3\r\nk=v\r\n");
    ASSERT_TRUE(plat::WritePrivateProfileString("C", "n", "1", p.path));
    // A null value deletes the key's whole line with its line end, leaving no blank line behind.
    ASSERT_TRUE(plat::WritePrivateProfileString("A", "x", nullptr, p.path));
    EXPECT_EQ(p.Bytes(),
              "; head\r\n[A]\r\ny=5\nw=9\r\n\n; tail of A\n[B]\rz=3\r\nk=v\r\n[C]\r\nn=1\r\n");
    // Deleting what is not there changes nothing.
    ASSERT_TRUE(plat::WritePrivateProfileString("A", "none", nullptr, p.path));
    // Nor does deleting from a missing section create that section.
    ASSERT_TRUE(plat::WritePrivateProfileString("None", "none", nullptr, p.path));
    EXPECT_EQ(p.Get("A", "y"), "5");
    EXPECT_EQ(p.Get("C", "n"), "1");
    EXPECT_EQ(p.Get("A", "x"), "-");
}

TEST(PlatProfile, NewFilesAreMadeAndMissingFoldersRefused) {
    Profile p;
    // The fixture has made only the folder, so this write has to create the file, its section
    // header and the entry.
    ASSERT_TRUE(plat::WritePrivateProfileString("Directories", "Data", "C:\\Data\\", p.path));
    EXPECT_EQ(p.Bytes(), "[Directories]\r\nData=C:\\Data\\\r\n");
    // Deleting from a file that does not exist counts as done and answers true.
    EXPECT_TRUE(plat::WritePrivateProfileString("X", "gone", nullptr, p.path + ".none"));
    // A missing file is created but a missing folder is not: the write fails and leaves the path
    // error for GetLastError, which is read before any other plat call.
    EXPECT_FALSE(plat::WritePrivateProfileString(
        "X", "k", "v", plat::MapToWindowsPath(p.folder.Path(), true) + "missing\\a.ini"));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);
}

TEST(PlatProfile, ReadsNeverAnswerStaleDataAfterAWrite) {
    Profile p;
    p.Write("[S]\r\nk=old\r\n");
    // Reading first gives the layer the chance to keep the old content, which the next two reads
    // must not answer.
    EXPECT_EQ(p.Get("S", "k"), "old");
    ASSERT_TRUE(plat::WritePrivateProfileString("S", "k", "new", p.path));
    EXPECT_EQ(p.Get("S", "k"), "new");
    // Replaced behind the layer's back by a file of another size.
    p.Write("[S]\r\nk=outside\r\n");
    EXPECT_EQ(p.Get("S", "k"), "outside");
}

TEST(PlatProfile, BadFilesFailCleanly) {
    Profile p;
    // The seed is fixed and the generator's sequence is set by the C++ standard, so each run gets
    // the same 64 KiB.
    std::string noise(64 * 1024, '\0');
    std::mt19937 random(7);
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    // The explicit length keeps the zeros inside the first text; built from the bare literal, the
    // string would end at "k=a".
    const std::string files[] = {
        std::string("[S]\r\nk=a\0b\r\n\0[T]\0=\0\r\n", 20),
        "[S]\r\nhuge=" + std::string(1024 * 1024, 'v') + "\r\nafter=1\r\n",
        "[",
        "[S",
        "=",
        "[]\r\n=\r\n",
        noise,
    };
    for (const std::string& bytes : files) {
        p.Write(bytes);
        // Four bytes force the cut paths on nearly every answer. The results of the four reads are
        // not compared, as the point is that they return; after them, a write and its read back
        // must work on whatever the file holds.
        char small[4];
        plat::GetPrivateProfileString("S", "k", "", small, sizeof small, p.path);
        plat::GetPrivateProfileString("S", nullptr, "", small, sizeof small, p.path);
        plat::GetPrivateProfileSection("S", small, sizeof small, p.path);
        plat::GetPrivateProfileInt("S", "k", 0, p.path);
        EXPECT_TRUE(plat::WritePrivateProfileString("S", "k", "v", p.path));
        EXPECT_EQ(p.Get("S", "k"), "v");
    }
    p.Write(files[1]);
    EXPECT_EQ(p.Get("S", "after"), "1");
    // One byte more than the value, for the closing zero, so the full 1048576 characters are
    // answered uncut.
    std::string big(1024 * 1024 + 1, '\0');
    EXPECT_EQ(plat::GetPrivateProfileString("S", "huge", "", big.data(), big.size(), p.path),
              1024u * 1024u);
}

// In code page 932 the second byte of ヂ (83 61) and ア (83 41) is a letter's byte: the
// two are still different sections.
TEST(PlatProfile, DoubleByteNamesAreNotFoldedIntoEachOther) {
    // The code page holds for the whole process, so the test ends by setting 1252 for those after
    // it.
    plat::SetCodePage(932);
    Profile p;
    const std::string dzi = "\x83\x61";
    const std::string a = "\x83\x41";
    // The file has one section, dzi, with two keys: "name" and a second one that starts with the
    // other character. No section is called a yet.
    p.Write("[" + dzi + "]\r\nname=old\r\n" + a + "key=1\r\n");
    EXPECT_EQ(p.Get(a.c_str(), "name"), "-");
    // Single-byte letters still fold, so "NAME" finds "name". In the two lookups below, only the
    // one whose double-byte character matches exactly finds its key.
    EXPECT_EQ(p.Get(dzi.c_str(), "NAME"), "old");
    EXPECT_EQ(p.Get(dzi.c_str(), (dzi + "KEY").c_str()), "-");
    EXPECT_EQ(p.Get(dzi.c_str(), (a + "KEY").c_str()), "1");
    u32 length = 0;
    EXPECT_EQ(p.List(a.c_str(), 8, &length).substr(0, 5), "none|");
    // Were the two names taken for one, this would overwrite "old"; instead a new section is added
    // at the end.
    ASSERT_TRUE(plat::WritePrivateProfileString(a.c_str(), "name", "new", p.path));
    EXPECT_EQ(p.Bytes(),
              "[" + dzi + "]\r\nname=old\r\n" + a + "key=1\r\n[" + a + "]\r\nname=new\r\n");
    EXPECT_EQ(p.Get(dzi.c_str(), "name"), "old");
    EXPECT_EQ(p.Get(a.c_str(), "name"), "new");
    plat::SetCodePage(1252);
}

// Gives the names instead of a count, so a failed comparison prints which keys were lost. A key
// with the wrong value counts as missing too.
std::vector<std::string> KeysMissing(const Profile& p, const std::string& prefix, int count) {
    std::vector<std::string> missing;
    for (int i = 0; i < count; ++i) {
        const std::string key = prefix + std::to_string(i);
        char buffer[64];
        plat::GetPrivateProfileString("S", key.c_str(), "", buffer, sizeof buffer, p.path);
        if (std::string(buffer) != "v" + std::to_string(i)) {
            missing.push_back(key);
        }
    }
    return missing;
}

bool WriteKeys(const std::string& path, const std::string& prefix, int count) {
    bool all = true;
    for (int i = 0; i < count; ++i) {
        const std::string key = prefix + std::to_string(i);
        const std::string value = "v" + std::to_string(i);
        // The call stands before "&& all" so that one failed write does not skip the ones after
        // it.
        all = plat::WritePrivateProfileString("S", key.c_str(), value.c_str(), path) && all;
    }
    return all;
}

// Every write that answered true is in the file, whoever wrote beside it.
TEST(PlatProfile, ConcurrentWritersLoseNothing) {
    constexpr int kKeys = 200;
    {
        Profile p;
        p.Write("[S]\r\n");
        bool first = false;
        bool second = false;
        // Each thread writes its own flag, and both are read only after the joins, so the flags
        // need no lock.
        std::thread a([&] { first = WriteKeys(p.path, "a", kKeys); });
        std::thread b([&] { second = WriteKeys(p.path, "b", kKeys); });
        a.join();
        b.join();
        EXPECT_TRUE(first && second);
        EXPECT_EQ(KeysMissing(p, "a", kKeys), std::vector<std::string>{});
        EXPECT_EQ(KeysMissing(p, "b", kKeys), std::vector<std::string>{});
    }
    // Two processes, forked before any thread starts; the file is made by one of them.
    Profile p;
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            // _exit runs no destructors or exit handlers, so a child leaves the temporary folder
            // and the test framework's state to the parent.
            _exit(WriteKeys(p.path, i == 0 ? "a" : "b", kKeys) ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        // Both children must have ended before the file is checked, or keys still to be written
        // would count as lost.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(KeysMissing(p, "a", kKeys), std::vector<std::string>{});
    EXPECT_EQ(KeysMissing(p, "b", kKeys), std::vector<std::string>{});
}

// A settings file the user may write, in a folder where the user cannot make a file: it
// is rewritten in place. Root can write any folder, so there the child becomes "nobody".
TEST(PlatProfile, AWritableFileInAFolderThatIsNotIsRewrittenInPlace) {
    Profile p;
    p.Write("[S]\r\nkeep=1\r\nlong=" + std::string(100, 'x') + "\r\n");
    const bool root = geteuid() == 0;
    // Root's file is opened to all, since the child will be another user, and the folder's 0755
    // keeps that user from making files. An ordinary user stays the owner, so 0555 has to take the
    // folder's write right from the owner as well.
    ASSERT_EQ(chmod(p.host.c_str(), root ? 0666 : 0644), 0);
    ASSERT_EQ(chmod(p.folder.Path().c_str(), root ? 0755 : 0555), 0);
    // Giving up root cannot be undone, so it happens in a child and the parent keeps its rights
    // for the clean-up.
    voxtest::ChildResult result = voxtest::RunInChild([&] {
        // Groups go first and the user last: after setuid the process may no longer change its
        // groups.
        if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            return 2;
        }
        if (access(p.host.c_str(), W_OK) != 0) {
            return 77; // the folder's parents are closed to the user
        }
        // If the folder can still be written, the case under test does not exist, and status 3
        // tells this apart from a failed write (1) or a failed change of user (2).
        if (access(p.folder.Path().c_str(), W_OK) == 0) {
            return 3;
        }
        // The file shrinks from 120 bytes to 21 and then grows to 327. Shrinking in place must
        // also cut the old tail, or rows of 'x' would remain behind the new text.
        const bool shorter = plat::WritePrivateProfileString("S", "long", "y", p.path);
        const bool longer =
            plat::WritePrivateProfileString("S", "new", std::string(300, 'z').c_str(), p.path);
        return shorter && longer ? 0 : 1;
    });
    // Done before the skip and the assertions, which may leave the test early, so that the folder
    // is writable again in each case.
    chmod(p.folder.Path().c_str(), 0755);
    if (result.exited && result.status == 77) {
        GTEST_SKIP() << "the user \"nobody\" cannot reach the temporary folder";
    }
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.errorOut;
    EXPECT_EQ(p.Bytes(), "[S]\r\nkeep=1\r\nlong=y\r\nnew=" + std::string(300, 'z') + "\r\n");
    // No file was left beside it.
    std::vector<std::string> leftovers;
    for (const auto& entry : std::filesystem::directory_iterator(p.folder.Path())) {
        leftovers.push_back(entry.path().filename());
    }
    EXPECT_EQ(leftovers, std::vector<std::string>{"settings.ini"});
}

} // namespace
