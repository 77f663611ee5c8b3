/*
 * Checks the translation between Windows-shaped paths and host paths, in both directions. Mapping
 * works on the text alone, while the Resolve functions also search the disk, matching names
 * without regard to case. Names cross between the code page and UTF-8 on the way. The disk tests
 * build small trees in a temporary folder, and those with several spellings of one name need a
 * case-sensitive file system.
 */
#include "platform/PlatPaths.h"
#include "platform/PlatSystem.h"
#include "platform/PlatText.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace {

// Answers an empty string if the folder cannot be read.
std::string Cwd() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// The fixture's root as a Windows-shaped prefix ("C:\tmp\voxtest-xyz").
std::string WinPrefix(const voxtest::TempFolder& folder) {
    // Works because the folder's path is absolute: its leading slash becomes the backslash after
    // "C:".
    std::string out = "C:";
    for (char c : folder.Path()) {
        out += c == '/' ? '\\' : c;
    }
    return out;
}

// The host path is compared for rows that succeed, the error code for rows that fail.
struct MapCase {
    const char* windows;
    bool ok;
    std::string host; // "@" stands for the current folder
    plat::u32 error;
};

// Repeated separators collapse, and ".." at the root stays there: C:\a\.\b\..\..\..\c goes /a,
// /a/b, /a, /, / and ends at /c. Drives other than C: and network shares have no host path.
TEST(PlatPaths, MapsWindowsShapedPathsToHostPaths) {
    const std::string longName(300, 'a');
    const MapCase cases[] = {
        {"C:\\a\\b", true, "/a/b", 0},
        {"c:/a/b", true, "/a/b", 0},
        {"C:\\\\tmp\\\\\\\\x", true, "/tmp/x", 0},
        {"/tmp/x", true, "/tmp/x", 0},
        {"\\a\\b", true, "/a/b", 0},
        {"C:\\", true, "/", 0},
        {"a\\b", true, "@/a/b", 0},
        {".\\a\\..\\b", true, "@/b", 0},
        {"C:\\a\\.\\b\\..\\..\\..\\c", true, "/c", 0},
        {"D:\\x", false, "", plat::kErrorPathNotFound},
        {"\\\\server\\share\\x", false, "", plat::kErrorPathNotFound},
        {"C:", false, "", plat::kErrorPathNotFound},
        {"", false, "", plat::kErrorPathNotFound},
    };
    for (const MapCase& c : cases) {
        std::string host;
        plat::u32 error = 0;
        bool ok = plat::MapToHostPath(c.windows, &host, &error);
        EXPECT_EQ(ok, c.ok) << c.windows;
        if (c.ok) {
            std::string expected = c.host;
            if (expected[0] == '@') {
                // Drops the "@" and keeps the slash, so "@/a/b" becomes the current folder
                // followed by /a/b.
                expected = Cwd() + expected.substr(1);
            }
            EXPECT_EQ(host, expected) << c.windows;
        } else {
            EXPECT_EQ(error, c.error) << c.windows;
        }
    }
    std::string host;
    plat::u32 error = 0;
    // A single name of 300 characters is refused with its own error code, not with "path not
    // found".
    EXPECT_FALSE(plat::MapToHostPath("C:\\" + longName + "\\x", &host, &error));
    EXPECT_EQ(error, plat::kErrorFilenameExcedRange);
}

// The flag asks for a trailing backslash and never doubles one. The root has its backslash either
// way, since a bare "C:" would not name it.
TEST(PlatPaths, ShapesHostPathsForHandingOut) {
    EXPECT_EQ(plat::MapToWindowsPath("/a/b", false), "C:\\a\\b");
    EXPECT_EQ(plat::MapToWindowsPath("/a/b", true), "C:\\a\\b\\");
    EXPECT_EQ(plat::MapToWindowsPath("/a//b/", true), "C:\\a\\b\\");
    EXPECT_EQ(plat::MapToWindowsPath("/", true), "C:\\");
    EXPECT_EQ(plat::MapToWindowsPath("/", false), "C:\\");
}

TEST(PlatPaths, NamesCrossInTheCodePage) {
    // 0xE7 is 'ç' in code page 1252.
    std::string host;
    ASSERT_TRUE(plat::MapToHostPath("C:\\tmp\\Fran\xE7"
                                    "ais",
                                    &host, nullptr));
    EXPECT_EQ(host, "/tmp/Fran\xC3\xA7"
                    "ais");
    EXPECT_EQ(plat::MapToWindowsPath("/tmp/Fran\xC3\xA7"
                                     "ais",
                                     false),
              "C:\\tmp\\Fran\xE7"
              "ais");
    // A name the code page cannot hold is handed out escaped, and maps back.
    EXPECT_EQ(plat::MapToWindowsPath("/tmp/\xE3\x81\x82", false), "C:\\tmp\\|E38182");
    // The escape is "|" and the hex digits of the name's UTF-8 bytes, E3 81 82. Windows forbids
    // "|" in file names, so it does not clash with an ordinary name.
    ASSERT_TRUE(plat::MapToHostPath("C:\\tmp\\|E38182", &host, nullptr));
    EXPECT_EQ(host, "/tmp/\xE3\x81\x82");
}

// The two failures differ: a missing last name gives "file not found", a missing folder on the way
// gives "path not found".
TEST(PlatPaths, OpensExistingFilesWhateverTheirCase) {
    voxtest::TempFolder tree;
    tree.MakeFile("Res/Text/English/VOXStringsMain.IXF", "x");
    std::string host;
    plat::u32 error = 0;
    ASSERT_TRUE(plat::ResolveExistingPath(
        WinPrefix(tree) + "\\res\\TEXT\\english\\voxstringsmain.ixf", &host, &error));
    EXPECT_EQ(host, tree.Path() + "/Res/Text/English/VOXStringsMain.IXF");

    EXPECT_FALSE(
        plat::ResolveExistingPath(WinPrefix(tree) + "\\res\\text\\missing.ixf", &host, &error));
    EXPECT_EQ(error, plat::kErrorFileNotFound);
    EXPECT_FALSE(
        plat::ResolveExistingPath(WinPrefix(tree) + "\\nofolder\\english\\x.ixf", &host, &error));
    EXPECT_EQ(error, plat::kErrorPathNotFound);
}

TEST(PlatPaths, ExactCaseBeatsAVariant) {
    voxtest::TempFolder tree;
    tree.MakeFile("Name.txt", "1");
    tree.MakeFile("name.TXT", "2");
    tree.MakeFile("NAME.TXT", "3");
    std::string host;
    ASSERT_TRUE(plat::ResolveExistingPath(WinPrefix(tree) + "\\name.TXT", &host, nullptr));
    EXPECT_EQ(host, tree.Path() + "/name.TXT");
    // No exact spelling: the first candidate in byte order.
    ASSERT_TRUE(plat::ResolveExistingPath(WinPrefix(tree) + "\\nAmE.txt", &host, nullptr));
    // Capitals come before small letters in byte order, so NAME.TXT is ahead of Name.txt and
    // name.TXT.
    EXPECT_EQ(host, tree.Path() + "/NAME.TXT");
}

// With an empty DATA beside data holding the file, "Data" finds the file in data; among
// spellings that all hold it, the exact one and then byte order decide, as for one name.
TEST(PlatPaths, EverySpellingOfAFolderIsTriedInTurn) {
    voxtest::TempFolder tree;
    tree.MakeFolder("DATA");
    tree.MakeFile("data/strings.ixf", "x");
    tree.MakeFile("Res/dATa/Deep/One.txt", "x");
    tree.MakeFile("res/Data/deep/two.txt", "x");
    tree.MakeFile("RES/Data/Deep/two.txt", "x");
    std::string host;
    plat::u32 error = 0;
    ASSERT_TRUE(plat::ResolveExistingPath(WinPrefix(tree) + "\\Data\\strings.ixf", &host, &error));
    EXPECT_EQ(host, tree.Path() + "/data/strings.ixf");
    // The file already exists under another spelling, so the new path is that file and not a
    // second one beside it.
    ASSERT_TRUE(plat::ResolveNewPath(WinPrefix(tree) + "\\Data\\Strings.IXF", &host, &error));
    EXPECT_EQ(host, tree.Path() + "/data/strings.ixf");
    ASSERT_TRUE(
        plat::ResolveExistingPath(WinPrefix(tree) + "\\res\\data\\deep\\one.txt", &host, &error));
    // The exact folder "res" is tried first but holds no one.txt at the end of its branch. The
    // search has to back out of the whole branch and go on with the other spellings of the first
    // folder.
    EXPECT_EQ(host, tree.Path() + "/Res/dATa/Deep/One.txt");
    ASSERT_TRUE(
        plat::ResolveExistingPath(WinPrefix(tree) + "\\res\\DATA\\DEEP\\TWO.TXT", &host, &error));
    // Both res and RES lead to a two.txt; the exact spelling of the first folder wins.
    EXPECT_EQ(host, tree.Path() + "/res/Data/deep/two.txt");
    ASSERT_TRUE(
        plat::ResolveExistingPath(WinPrefix(tree) + "\\rEs\\DATA\\DEEP\\TWO.TXT", &host, &error));
    // No folder is spelled "rEs", so byte order decides and RES comes first.
    EXPECT_EQ(host, tree.Path() + "/RES/Data/Deep/two.txt");
    // A new file goes into the first spelling of the folders.
    ASSERT_TRUE(plat::ResolveNewPath(WinPrefix(tree) + "\\Data\\new.txt", &host, &error));
    // There is no exact "Data", and DATA sorts before data.
    EXPECT_EQ(host, tree.Path() + "/DATA/new.txt");
    EXPECT_FALSE(plat::ResolveExistingPath(WinPrefix(tree) + "\\Data\\none.txt", &host, &error));
    EXPECT_EQ(error, plat::kErrorFileNotFound);
    EXPECT_FALSE(
        plat::ResolveExistingPath(WinPrefix(tree) + "\\Data\\no\\none.txt", &host, &error));
    EXPECT_EQ(error, plat::kErrorPathNotFound);
}

// An existing folder gives its own spelling, x becoming X, while the new file's name is kept as
// asked. Missing folders are not created.
TEST(PlatPaths, NewFilesKeepTheirCaseInsideExistingFolders) {
    voxtest::TempFolder tree;
    tree.MakeFolder("X");
    std::string host;
    ASSERT_TRUE(plat::ResolveNewPath(WinPrefix(tree) + "\\x\\NewFile.TXT", &host, nullptr));
    EXPECT_EQ(host, tree.Path() + "/X/NewFile.TXT");
    plat::u32 error = 0;
    EXPECT_FALSE(plat::ResolveNewPath(WinPrefix(tree) + "\\missing\\NewFile.TXT", &host, &error));
    EXPECT_EQ(error, plat::kErrorPathNotFound);
}

TEST(PlatPaths, CodePageBytesNameFilesOnDisk) {
    voxtest::TempFolder tree;
    tree.MakeFile("Caf\xC3\xA9.bld", "x");
    std::string host;
    // The byte 0xE9 has to become the UTF-8 pair C3 A9 before names are compared; the rest differs
    // only in ASCII case.
    ASSERT_TRUE(plat::ResolveExistingPath(WinPrefix(tree) + "\\caf\xE9.BLD", &host, nullptr));
    EXPECT_EQ(host, tree.Path() + "/Caf\xC3\xA9.bld");
}

TEST(PlatSystem, ModuleFileNameIsTheProgramInWindowsShape) {
    std::string name = plat::GetModuleFileName();
    ASSERT_GE(name.size(), 3u);
    EXPECT_EQ(name.substr(0, 3), "C:\\");
    // Tied to the name of the test program, so renaming that program breaks this check.
    EXPECT_EQ(name.substr(name.rfind('\\') + 1), "test_platform");
    std::string host;
    ASSERT_TRUE(plat::MapToHostPath(name, &host, nullptr));
    char real[PATH_MAX];
    // Follows the link to the running program, so the name handed out must map back to the real
    // path, with links resolved.
    ASSERT_NE(realpath("/proc/self/exe", real), nullptr);
    EXPECT_EQ(host, real);
}

TEST(PlatSystem, AnswersAsTheNTFamily) {
    // In the Windows version number a clear top bit marks the NT family, and the low byte is the
    // major version. Platform id 2 below says the same.
    EXPECT_LT(plat::GetVersion(), 0x80000000u);
    EXPECT_GE(plat::GetVersion() & 0xFF, 5u);
    plat::OsVersionInfo info{};
    ASSERT_TRUE(plat::GetVersionEx(&info));
    EXPECT_EQ(info.platformId, 2u);
    EXPECT_NE(plat::GetInstanceHandle(), nullptr);
}

} // namespace
