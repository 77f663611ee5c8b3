// Host names that the system's paths cannot spell as they are: a '\' (an ordinary
// character on the host), characters the code page cannot hold, and double-byte names
// whose second byte looks like a separator or a letter.
#include "platform/PlatFiles.h"
#include "platform/PlatFind.h"
#include "platform/PlatLibrary.h"
#include "platform/PlatLocale.h"
#include "platform/PlatPaths.h"
#include "platform/PlatSystem.h"
#include "platform/PlatText.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using plat::u32;

// The code page for one test, and back to 1252 after it.
struct CodePage {
    explicit CodePage(u32 codePage) { plat::SetCodePage(codePage); }
    // Runs even when an assertion leaves the test early. It sets 1252 and not the value found
    // before, so 1252 is what the tests without this guard count on.
    ~CodePage() { plat::SetCodePage(1252); }
};

bool HostExists(const std::string& host) {
    // lstat looks at the entry itself, so a symbolic link counts as existing even when its target
    // is gone.
    struct stat st;
    return lstat(host.c_str(), &st) == 0;
}

// The pattern is appended directly, so the folder must end in a separator. A search that finds
// nothing gives an empty list and has no handle to close.
std::vector<std::string> List(const std::string& windowsFolder, const char* pattern = "*") {
    std::vector<std::string> names;
    plat::FindData data;
    plat::FindHandle find = plat::FindFirstFile(windowsFolder + pattern, &data);
    if (find == plat::kInvalidFindHandle) {
        return names;
    }
    // FindFirstFile has already filled in the first entry, so it is handled before the next one is
    // asked for.
    do {
        if (data.name != "." && data.name != "..") {
            names.push_back(data.name);
        }
    } while (plat::FindNextFile(find, &data));
    plat::FindClose(find);
    return names;
}

// What a user's "delete everything in this folder" does.
void DeleteEveryListedFile(const std::string& windowsFolder) {
    // The listing is complete before the first deletion, so no search is open while the folder
    // changes. Results are ignored, as the tests look at what is left on disk.
    for (const std::string& name : List(windowsFolder)) {
        plat::DeleteFile(windowsFolder + name);
    }
}

TEST(PlatHostNames, ANameHoldingABackslashNeverReachesOutsideItsFolder) {
    voxtest::TempFolder tree;
    tree.MakeFile("precious.txt", "keep me");
    // One host file whose name contains a backslash. Listed as it stands and joined to the folder,
    // it would read as "go up, then precious.txt" and deletion would hit the file outside.
    tree.MakeFile("dir/..\\precious.txt", "x");
    tree.MakeFile("dir/own.txt", "x");
    tree.MakeFolder("dir/\\");
    const std::string dir = plat::MapToWindowsPath(tree.Path() + "/dir", true);

    EXPECT_EQ(List(dir), std::vector<std::string>{"own.txt"});
    DeleteEveryListedFile(dir);
    EXPECT_TRUE(HostExists(tree.Path() + "/precious.txt"));
    EXPECT_FALSE(HostExists(tree.Path() + "/dir/own.txt"));
    // The oddly named file survives as well, because a name that is not listed is never passed to
    // DeleteFile.
    EXPECT_TRUE(HostExists(tree.Path() + "/dir/..\\precious.txt"));

    // Paths handed out spell such a name so that it maps back to it.
    const std::string hostile = tree.Path() + "/dir/..\\precious.txt";
    // The full path can still be handed out, unlike a listing entry, since the name is spelled in
    // an escaped form that resolves to the same host file.
    const std::string windows = plat::MapToWindowsPath(hostile, false);
    std::string host;
    u32 error = 0;
    ASSERT_TRUE(plat::ResolveExistingPath(windows, &host, &error)) << windows;
    EXPECT_EQ(host, hostile);
}

TEST(PlatHostNames, NamesTheCodePageCannotHoldAreLeftOutOfListings) {
    CodePage codePage(1252);
    voxtest::TempFolder tree;
    tree.MakeFile("\xD0\x94\xD0\xBE\xD0\xBC.txt", "keep me"); // Дом.txt
    // The Cyrillic name has three letters, so replacing each with '?' would spell exactly this
    // name, and deleting one file could remove the other.
    tree.MakeFile("???.txt", "x");
    tree.MakeFile("bad\xFF.txt", "x");     // not UTF-8
    tree.MakeFile("|44", "x");             // reads as the escape of "D"
    tree.MakeFile("|44.txt", "x");         // no escape: it maps to itself
    tree.MakeFile("Caf\xC3\xA9.txt", "x"); // Café, which 1252 holds
    const std::string folder = plat::MapToWindowsPath(tree.Path(), true);

    // The order is that of the names, not of their creation: '?' is 3F, 'C' is 43 and '|' is 7C.
    EXPECT_EQ(List(folder), (std::vector<std::string>{"???.txt", "Caf\xE9.txt", "|44.txt"}));
    DeleteEveryListedFile(folder);
    EXPECT_TRUE(HostExists(tree.Path() + "/\xD0\x94\xD0\xBE\xD0\xBC.txt"));
    EXPECT_TRUE(HostExists(tree.Path() + "/bad\xFF.txt"));
    // Listing this name would be wrong, because its spelling maps to a host file called "D".
    EXPECT_TRUE(HostExists(tree.Path() + "/|44"));
    EXPECT_FALSE(HostExists(tree.Path() + "/|44.txt"));
    EXPECT_FALSE(HostExists(tree.Path() + "/???.txt"));
    EXPECT_FALSE(HostExists(tree.Path() + "/Caf\xC3\xA9.txt"));
}

TEST(PlatHostNames, EveryHostPathHandedOutMapsBackToItself) {
    CodePage codePage(1252);
    voxtest::TempFolder tree;
    const char* names[] = {
        "plain",
        "\xD0\x94\xD0\xBE\xD0\xBC",
        "a\\b",
        "..\\up",
        "\\",
        "bad\xFF",
        "quote\"d",
        "|44",
        "|",
        "|4",
        "Caf\xC3\xA9",
        "\xE3\x81\x82",
        "x|4142",
        "a b",
        "\xC3\xA9\\\xD0\x94",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string hostFolder = tree.Path() + "/" + name;
        // Each name is used for a folder, so its mapping is tried in the middle of a path, with an
        // ordinary file name after it.
        tree.MakeFile(std::string(name) + "/inside.txt", "x");
        const std::string windows = plat::MapToWindowsPath(hostFolder, true);
        EXPECT_EQ(windows.find('"'), std::string::npos) << "it goes inside quotes";
        std::string host;
        u32 error = 0;
        ASSERT_TRUE(plat::ResolveExistingPath(windows + "inside.txt", &host, &error)) << windows;
        EXPECT_EQ(host, hostFolder + "/inside.txt");
        // new.txt does not exist, so the folder part has to resolve while the last part is taken
        // over as given.
        ASSERT_TRUE(plat::ResolveNewPath(windows + "new.txt", &host, &error));
        EXPECT_EQ(host, hostFolder + "/new.txt");
    }
    // An escape that stands for no usable name is an ordinary name.
    for (const char* text : {"|2F", "|2E2E", "|00", "|4", "|zz"}) {
        std::string host;
        ASSERT_TRUE(plat::MapToHostPath(std::string("C:\\tmp\\") + text, &host, nullptr));
        EXPECT_EQ(host, std::string("/tmp/") + text);
    }
}

TEST(PlatHostNames, TheProgramsAndTheTemporaryFolderWorkWhateverTheirNames) {
    CodePage codePage(1252);
    voxtest::TempFolder tree;
    const std::string dom = tree.Path() + "/\xD0\x94\xD0\xBE\xD0\xBC";
    tree.MakeFolder("\xD0\x94\xD0\xBE\xD0\xBC");

    // A library beside a program installed in that folder.
    std::string program;
    u32 error = 0;
    ASSERT_TRUE(plat::ResolveExistingPath(plat::GetModuleFileName(), &program, &error));
    // The library is taken from beside the running test program, so it has to have been built into
    // that folder.
    const std::string library = program.substr(0, program.find_last_of('/')) + "/TestModuleA.so";
    std::filesystem::copy_file(library, dom + "/TestModuleA.so");
    // The program itself need not exist at this path; the library search uses the folder it names.
    plat::SetModuleFileNameForTesting(plat::MapToWindowsPath(dom + "/Voxwright", false));
    std::string resolved;
    // The result is stored and the module name reset before the assertion, which would otherwise
    // leave the test with the false name still in force.
    const bool found = plat::ResolveLibraryPath("TestModuleA.dll", &resolved);
    plat::SetModuleFileNameForTesting("");
    ASSERT_TRUE(found);
    EXPECT_EQ(resolved, dom + "/TestModuleA.so");

    // The temporary folder.
    const char* old = std::getenv("TMPDIR");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string kept = old ? old : "";
    setenv("TMPDIR", dom.c_str(), 1);
    std::string temp;
    const bool made = plat::MakeTempFile(plat::GetTempPath(), "KX_", &temp);
    if (old) {
        setenv("TMPDIR", kept.c_str(), 1);
    } else {
        // A variable that was not set is removed again, since an empty TMPDIR is not the same as
        // none.
        unsetenv("TMPDIR");
    }
    ASSERT_TRUE(made);
    std::string host;
    ASSERT_TRUE(plat::ResolveExistingPath(temp, &host, &error)) << temp;
    // The separator is part of the comparison, so a sibling folder whose name merely starts the
    // same way does not pass.
    EXPECT_EQ(host.substr(0, dom.size() + 1), dom + "/");
}

// 表 (95 5C) and ソ (83 5C) end in the byte of '\'.
TEST(PlatHostNames, DoubleByteNamesAreSplitBetweenCharacters) {
    CodePage codePage(932);
    voxtest::TempFolder tree;
    const std::string folder = plat::MapToWindowsPath(tree.Path(), true);
    struct Case {
        std::string name; // code page 932
        std::string host; // UTF-8
    } cases[] = {
        {"\x95\x5C.txt", "\xE8\xA1\xA8.txt"},
        {"\x83\x5C.txt", "\xE3\x82\xBD.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // Creating through the 932 spelling must make a file with the UTF-8 name. Splitting at the
        // 5C byte would look for a folder named by a lone lead byte.
        plat::FileHandle file =
            plat::CreateFile(folder + c.name, plat::kGenericWrite, 0, plat::kCreateNew);
        ASSERT_NE(file, plat::kInvalidFileHandle) << plat::GetLastError();
        plat::CloseHandle(file);
        EXPECT_TRUE(HostExists(tree.Path() + "/" + c.host));
        file = plat::CreateFile(folder + c.name, plat::kGenericRead, 0, plat::kOpenExisting);
        ASSERT_NE(file, plat::kInvalidFileHandle);
        plat::CloseHandle(file);
        EXPECT_EQ(List(folder, "*.txt"), std::vector<std::string>{c.name});
        // The search text itself may end its folder in such a character.
        tree.MakeFile(c.host.substr(0, 3) + "/inner.txt", "x");
        // The text holds 5C twice in a row: the first ends the character and the second is the
        // real separator.
        EXPECT_EQ(List(folder + c.name.substr(0, 2) + "\\", "*.txt"),
                  std::vector<std::string>{"inner.txt"});
        std::filesystem::remove_all(tree.Path() + "/" + c.host.substr(0, 3));
        EXPECT_TRUE(plat::DeleteFile(folder + c.name));
        EXPECT_FALSE(HostExists(tree.Path() + "/" + c.host));
        // The separator of "C:\" is at index 2. The name's lead byte is at 3 and its 5C at 4,
        // which a plain search from the end would return.
        EXPECT_EQ(plat::FindLastSeparator("C:\\" + c.name), 2u);
    }
}

// Every lead byte of 932 with every second byte: folding, case mapping and listing order
// change ASCII letters only, never the second byte of a character.
TEST(PlatHostNames, FoldingNeverChangesTheSecondByteOfACharacter) {
    CodePage codePage(932);
    // StrUpr and StrLwr take no code page argument, so the locale is set along with the code page.
    ASSERT_TRUE(plat::SetRuntimeLocale("japanese"));
    size_t pairs = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!plat::IsLeadByte(932, static_cast<unsigned char>(lead))) {
            continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            // 7F lies inside the range but is not a second byte in 932.
            if (trail == 0x7F) {
                continue;
            }
            ++pairs;
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            // The letters on both sides must change while the pair stays. With the pair 83 41,
            // folding byte by byte would turn 41 into 61 and so name another character.
            std::string lower = "Ab" + pair + "Cd";
            plat::LowerAsciiLetters(&lower, 932);
            ASSERT_EQ(lower, "ab" + pair + "cd") << lead << " " << trail;
            std::string upper = "aB" + pair + "cD";
            plat::StrUpr(upper.data());
            ASSERT_EQ(upper, "AB" + pair + "CD") << lead << " " << trail;
            std::string down = upper;
            plat::StrLwr(down.data());
            ASSERT_EQ(down, "ab" + pair + "cd") << lead << " " << trail;
            // The '?' takes the x, the pair must match itself, and '*' takes the rest. In the next
            // pattern '*' has to stop exactly where the character begins.
            ASSERT_TRUE(plat::MatchFilePattern("?" + pair + "*", "x" + pair + "yz"));
            ASSERT_TRUE(plat::MatchFilePattern("*" + pair, "AB" + pair));
        }
    }
    plat::SetRuntimeLocale("C");
    // Lead bytes 81 to 9F and E0 to FC make 31 + 29 = 60, and second bytes 40 to FC without 7F
    // make 188. The count proves that the loop did not skip its work.
    EXPECT_EQ(pairs, 60u * 188u);
    // ヂ (83 61) and ア (83 41) are different names, in any pattern and in the listing order.
    EXPECT_FALSE(plat::MatchFilePattern("\x83\x41.txt", "\x83\x61.txt"));
    // Here the pattern's 'A' could match the second byte 61 only by ignoring case in the middle of
    // a character.
    EXPECT_FALSE(plat::MatchFilePattern("*\x41.txt", "\x83\x61.txt"));
    // Three bytes stand before the dot but they are two characters, so two question marks are
    // enough; the extension still matches without regard to case.
    EXPECT_TRUE(plat::MatchFilePattern("??.TXT", "\x83\x61"
                                                 "a.txt"));
    EXPECT_FALSE(plat::MatchFilePattern("???.txt", "\x83\x61.txt"));
    EXPECT_NE(plat::CompareNoCase("\x83\x41", "\x83\x61"), 0);
    EXPECT_LT(plat::CompareNoCase("\x83\x41", "\x83\x61"), 0);
    // The strings are equal once case is folded, so the raw bytes decide: 41 is below 61, which
    // gives -1.
    EXPECT_EQ(plat::CompareNoCase("A\x83\x41", "a\x83\x41"), -1); // ties byte-wise
}

} // namespace
