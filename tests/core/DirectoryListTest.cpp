/*
 * Runs directory scans, name listings, recursive file collection, drive enumeration and path
 * splitting against folders on the host disk. Tests that need files build a temporary tree, turn
 * its host path into a Windows path, hand that to the class under test and flatten the answer into
 * plain strings, so that one comparison checks content and order together. The drive test changes
 * a table that outlives it and therefore takes its own entries out again. The path-splitting test
 * works on text alone and never touches the disk.
 */
#include "framework/core/QNDirectoryList.h"
#include "framework/core/QNFile.h"
#include "framework/core/QNPathParts.h"

#include "platform/PlatDrives.h"
#include "platform/PlatPaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Names = std::vector<std::string>;

// The flag asks for a closing backslash. Callers count on it, because they append names directly,
// as in tree.Path() + "readme".
std::string WinFolder(const std::string& host) {
    return plat::MapToWindowsPath(host, true);
}

Names Texts(const std::vector<cQNString>& names) {
    Names out;
    for (const cQNString& name : names) {
        out.push_back(name.Text());
    }
    return out;
}

// A folder gets a "/" behind its name, so that one string carries name and kind: "res/" is a
// folder, "README" a file. The entry pointer is used unchecked because the index stays below the
// count.
Names Entries(const cQNDirectoryList& list) {
    Names out;
    for (u32 i = 0; i < list.GetEntryCount(); ++i) {
        const cQNDirectoryEntry* entry = list.GetEntry(i);
        out.push_back(entry->GetName().Text() + (entry->GetKind() == kQNEntryFolder ? "/" : ""));
    }
    return out;
}

// The files are made in an order that differs from the sorted one, so a scan that merely kept the
// order of creation would not match the expected lists.
struct Tree {
    voxtest::TempFolder folder;
    Tree() {
        folder.MakeFile("README", "r");
        folder.MakeFile("a.dat", "a");
        folder.MakeFile("B.DAT", "b");
        folder.MakeFolder("Sprites");
        folder.MakeFolder("res");
    }
    std::string Path() const { return WinFolder(folder.Path()); }
};

TEST(QNDirectoryList, ScansGiveDotsFirstThenSortedNames) {
    Tree tree;
    // The first flag scans at once; the other two ask for the "." and ".." entries, as the list
    // without dots further down shows.
    cQNDirectoryList list(cQNString(tree.Path()), true, true, true);
    // The order ignores case. Comparing bytes would put "B.DAT", "README" and "Sprites" before
    // "a.dat".
    EXPECT_EQ(Entries(list), (Names{"./", "../", "a.dat", "B.DAT", "README", "res/", "Sprites/"}));
    EXPECT_EQ(list.GetEntry(list.GetEntryCount()), nullptr);
    EXPECT_EQ(list.GetEntry(0)->GetList(), &list);
    EXPECT_TRUE(list.HasEntry(cQNString("README")));
    // Unlike the sort order, the lookup by name does respect case.
    EXPECT_FALSE(list.HasEntry(cQNString("readme")));

    cQNDirectoryList noDots(cQNString(tree.Path()), true, false, false);
    EXPECT_EQ(Entries(noDots), (Names{"a.dat", "B.DAT", "README", "res/", "Sprites/"}));
    // The pattern ignores case, so "*.DAT" also takes "a.dat". The dots asked for at construction
    // vanish too, since they do not match it.
    EXPECT_TRUE(list.SetPattern(cQNString("*.DAT"), true));
    EXPECT_EQ(Entries(list), (Names{"a.dat", "B.DAT"}));
    // An empty pattern is stored as "*.*" and matches everything again, which the true answer
    // confirms.
    EXPECT_TRUE(list.SetPattern(cQNString(""), true));
    EXPECT_EQ(list.GetPattern().Text(), "*.*");
    // When nothing matches, the answer is false and the entries of the scan before are gone, not
    // kept.
    EXPECT_FALSE(list.SetPattern(cQNString("*.none"), true));
    EXPECT_EQ(list.GetEntryCount(), 0u);

    // A drive's root has no dots of its own: they are put in front.
    cQNDirectoryList root(cQNString("C:\\"), true, true, true);
    // Three is the least that works here: the two dots and one real entry, which is looked at
    // below to show that the dots were not put in twice.
    ASSERT_GE(root.GetEntryCount(), 3u);
    EXPECT_EQ(root.GetEntry(0)->GetName().Text(), ".");
    EXPECT_EQ(root.GetEntry(1)->GetName().Text(), "..");
    EXPECT_NE(root.GetEntry(2)->GetName().Text(), ".");
    EXPECT_TRUE(root.HasEntry(cQNString("tmp")));
}

TEST(QNDirectoryList, PathsGetTheirClosingSeparator) {
    cQNDirectoryList list(cQNString("C:\\Data"));
    EXPECT_EQ(list.GetPath().Text(), "C:\\Data\\");
    // A forward slash counts as a closing separator as well, so no backslash is added behind it.
    EXPECT_TRUE(list.SetPath(cQNString("C:\\Data/"), false));
    EXPECT_EQ(list.GetPath().Text(), "C:\\Data/");
    // An empty path stays empty; a separator added here would turn it into a path to the root.
    EXPECT_TRUE(list.SetPath(cQNString(""), false));
    EXPECT_EQ(list.GetPath().Text(), "");
    // SetPath answers true even though the folder does not exist. Only the empty list shows it
    // here, whereas Scan itself answers false for a missing folder.
    EXPECT_TRUE(list.SetPath(cQNString("C:\\no\\such\\folder"), true));
    EXPECT_EQ(list.GetEntryCount(), 0u);
}

TEST(QNDirectoryList, NameListsFollowTheirFlags) {
    Tree tree;
    cQNDirectoryList list(cQNString(tree.Path()));
    // Pairs a set of flags with the names it must give. The last row, 15, yields what the dot,
    // folder and file flags yield together.
    struct Case {
        u32 flags;
        Names names;
    };
    const Case cases[] = {
        {kQNListFiles, {"a.dat", "B.DAT", "README"}},
        {kQNListFolders, {"res", "Sprites"}},
        {kQNListFolders | kQNListDot, {".", "res", "Sprites"}},
        {kQNListFolders | kQNListDotDot, {"..", "res", "Sprites"}},
        {kQNListFolders | kQNListDot | kQNListDotDot, {".", "..", "res", "Sprites"}},
        {kQNListFolders | kQNListFiles, {"a.dat", "B.DAT", "README", "res", "Sprites"}},
        {15, {".", "..", "a.dat", "B.DAT", "README", "res", "Sprites"}},
    };
    for (const Case& c : cases) {
        std::vector<cQNString> out;
        EXPECT_TRUE(list.ListNames(out, c.flags));
        EXPECT_EQ(Texts(out), c.names) << "flags " << c.flags;
    }
    // Listings append to the vector and leave what it already holds, so a caller that reuses one
    // has to clear it first.
    std::vector<cQNString> out{cQNString("kept")};
    EXPECT_TRUE(list.ListFiles(out));
    EXPECT_EQ(Texts(out), (Names{"kept", "a.dat", "B.DAT", "README"}));
    out.clear();
    // The value 1 adds "." but not "..".
    EXPECT_TRUE(list.ListDirectories(out, 1));
    EXPECT_EQ(Texts(out), (Names{".", "res", "Sprites"}));
    EXPECT_EQ(list.GetEntryCount(), 0u); // the listings leave the entries alone

    out = {cQNString("kept")};
    // The pattern is only stored here, without a scan, yet the next listing obeys it. A listing
    // without a match answers false and adds nothing, not even the dots that the flags ask for.
    list.SetPattern(cQNString("*.xyz"), false);
    EXPECT_FALSE(list.ListNames(out, 15));
    cQNDirectoryList missing(cQNString(tree.Path() + "missing"));
    EXPECT_FALSE(missing.ListNames(out, 15));
    EXPECT_FALSE(missing.Scan());
    EXPECT_EQ(Texts(out), (Names{"kept"}));
    EXPECT_TRUE(cQNDirectoryList::Exists(cQNString(tree.Path())));
    EXPECT_FALSE(cQNDirectoryList::Exists(cQNString(tree.Path() + "missing\\")));
}

TEST(QNDirectoryList, EntryNamesSplitAtTheirLastDot) {
    struct Case {
        const char* name;
        const char* extension;
        const char* base;
    };
    // The extension comes without its dot. A name whose only dot is the first character keeps its
    // whole text as base name: ".hidden" gives "hidden" and ".hidden". QNSplitPath cuts that name
    // differently, leaving its name part empty.
    const Case cases[] = {
        {"a.b.c", "c", "a.b"},
        {"noext", "", "noext"},
        {".hidden", "hidden", ".hidden"},
        {"trail.", "", "trail"},
        {"VOXNail.dat", "dat", "VOXNail"},
    };
    for (const Case& c : cases) {
        // Splitting a name needs no owning list, so the entry may be built with a null one.
        cQNDirectoryEntry entry(nullptr, cQNString(c.name), kQNEntryFile);
        // Starting from "stale" proves that the output is overwritten even when the result is
        // empty.
        cQNString out("stale");
        EXPECT_EQ(entry.GetExtension(out), std::string(c.extension).size()) << c.name;
        EXPECT_EQ(out.Text(), c.extension) << c.name;
        EXPECT_EQ(entry.GetBaseName(out), std::string(c.base).size()) << c.name;
        EXPECT_EQ(out.Text(), c.base) << c.name;
    }
    // SortNames orders by byte value, capitals first ("B" is 66, "a" is 97), unlike the order of a
    // scan.
    std::vector<cQNString> names{cQNString("b"), cQNString("B"), cQNString("a")};
    cQNDirectoryList::SortNames(names);
    EXPECT_EQ(Texts(names), (Names{"B", "a", "b"}));
}

TEST(QNDirectoryList, CollectFilesWalksDepthFirstAndOnlyRealFolders) {
    voxtest::TempFolder tree;
    tree.MakeFile("top.txt");
    tree.MakeFile("One/one.txt");
    tree.MakeFile("One/Two/two.txt");
    tree.MakeFile("One/Two/Three/three.txt");
    tree.MakeFile("Side/side.txt");
    // A link back to the top would loop forever if it were followed.
    ASSERT_EQ(symlink(tree.Path().c_str(), (tree.Path() + "/One/Two/up").c_str()), 0);
    const std::string top = WinFolder(tree.Path());
    cQNDirectoryList list;
    std::vector<cQNString> files;
    EXPECT_TRUE(list.CollectFiles(cQNString(top), files, true));
    // The files of a folder come before those of its sub-folders, and "One" is walked to its end
    // before "Side" begins.
    const Names all{top + "top.txt", top + "One\\one.txt", top + "One\\Two\\two.txt",
                    top + "One\\Two\\Three\\three.txt", top + "Side\\side.txt"};
    EXPECT_EQ(Texts(files), all);
    files.clear();
    EXPECT_TRUE(list.CollectFiles(cQNString(top), files, true));
    EXPECT_EQ(Texts(files), all); // the depth is back at 0 after each call
    files.clear();
    // With false only the files lying directly in the top folder are left out; the sub-folders are
    // still walked in full.
    EXPECT_TRUE(list.CollectFiles(cQNString(top), files, false));
    EXPECT_EQ(Texts(files), Names(all.begin() + 1, all.end()));
    files.clear();
    // The pattern picks files but does not steer the walk: "One" does not match "t*.txt", yet the
    // files below it are found.
    list.SetPattern(cQNString("t*.txt"), false);
    EXPECT_TRUE(list.CollectFiles(cQNString(top), files, true));
    EXPECT_EQ(Texts(files), (Names{top + "top.txt", top + "One\\Two\\two.txt",
                                   top + "One\\Two\\Three\\three.txt"}));
}

// On the host '\\' is a name character: "..\\precious.txt" in a folder and a sub-folder
// named "\\" must neither reach the parent nor lead the walk back into the folder.
TEST(QNDirectoryList, NamesHoldingABackslashStayInsideTheirFolder) {
    voxtest::TempFolder tree;
    tree.MakeFile("precious.txt", "keep me");
    // Joined to its folder's Windows path, this name would read as the "precious.txt" one level
    // up.
    tree.MakeFile("dir/..\\precious.txt");
    tree.MakeFile("dir/own.txt");
    tree.MakeFile("dir/\\/inner.txt");
    tree.MakeFile("dir/sub/deep.txt");
    const std::string dir = WinFolder(tree.Path() + "/dir");
    cQNDirectoryList list(cQNString(dir), true);
    EXPECT_EQ(Entries(list), (Names{"own.txt", "sub/"}));
    std::vector<cQNString> files;
    EXPECT_TRUE(list.CollectFiles(cQNString(dir), files, true));
    EXPECT_EQ(Texts(files), (Names{dir + "own.txt", dir + "sub\\deep.txt"}));
    // Deleting everything that was collected turns a wrong path into visible damage: the two
    // checks below would then miss a file.
    for (const cQNString& file : files) {
        cQNString path(file);
        EXPECT_TRUE(QNDeleteFile(&path)) << file.Text();
    }
    EXPECT_EQ(access((tree.Path() + "/precious.txt").c_str(), F_OK), 0);
    EXPECT_EQ(access((tree.Path() + "/dir/..\\precious.txt").c_str(), F_OK), 0);
}

TEST(QNDirectoryList, DrivesComeFromTheTable) {
    // The old contents must disappear: ListDrives replaces both vectors, where ListFiles appends.
    std::vector<cQNString> names{cQNString("stale")};
    std::vector<u32> kinds{9};
    ASSERT_TRUE(cQNDirectoryList::ListDrives(names, kinds));
    EXPECT_EQ(Texts(names), (Names{"c:\\"}));
    EXPECT_EQ(kinds, (std::vector<u32>{kQNDriveFixed}));
    voxtest::TempFolder cd;
    plat::AddDriveForTesting('E', plat::kDriveCdrom, "VOX", cd.Path());
    plat::AddDriveForTesting('F', plat::kDriveRemote, "", cd.Path());
    ASSERT_TRUE(cQNDirectoryList::ListDrives(names, kinds));
    // The table is shared with later tests, which expect "c:\\" alone. The names and kinds already
    // fetched do not depend on it any more.
    plat::RemoveDriveForTesting('E');
    plat::RemoveDriveForTesting('F');
    EXPECT_EQ(Texts(names), (Names{"c:\\", "e:\\", "f:\\"}));
    EXPECT_EQ(kinds, (std::vector<u32>{kQNDriveFixed, kQNDriveCdrom, kQNDriveRemote}));
}

TEST(QNPathParts, SplitsAndJoins) {
    cQNPathParts parts(cQNString("C:\\Games\\Voxwright\\Voxwright.exe"));
    EXPECT_EQ(parts.Drive().Text(), "C:");
    EXPECT_EQ(parts.Directory().Text(), "\\Games\\Voxwright\\");
    EXPECT_EQ(parts.GetName().Text(), "Voxwright");
    EXPECT_EQ(parts.GetExtension().Text(), ".exe");
    // Parts may be set without their punctuation. The join supplies the dot here, and the closing
    // backslash for "\\Data" below.
    parts.Extension() = cQNString("ini");
    EXPECT_EQ(parts.GetPath().Text(), "C:\\Games\\Voxwright\\Voxwright.ini");
    parts.Directory() = cQNString("\\Data");
    parts.Name() = cQNString("Orvek");
    EXPECT_EQ(parts.GetPath().Text(), "C:\\Data\\Orvek.ini");

    struct Case {
        const char* path;
        const char* drive;
        const char* directory;
        const char* name;
        const char* extension;
    };
    // A dot inside a folder name starts no extension, and a network path has no drive part, so its
    // server and share belong to the directory. Both kinds of slash end a directory.
    const Case cases[] = {
        {"a.b.c", "", "", "a.b", ".c"},
        {".hidden", "", "", "", ".hidden"},
        {"dir.d/file", "", "dir.d/", "file", ""},
        {"x:rel\\name.", "x:", "rel\\", "name", "."},
        {"\\\\server\\share\\f.txt", "", "\\\\server\\share\\", "f", ".txt"},
    };
    for (const Case& c : cases) {
        cQNString drive, directory, name, extension;
        QNSplitPath(cQNString(c.path), &drive, &directory, &name, &extension);
        EXPECT_EQ(drive.Text(), c.drive) << c.path;
        EXPECT_EQ(directory.Text(), c.directory) << c.path;
        EXPECT_EQ(name.Text(), c.name) << c.path;
        EXPECT_EQ(extension.Text(), c.extension) << c.path;
        // Joining the parts again must give back exactly the text that was split.
        EXPECT_EQ(QNMakePath(drive, directory, name, extension).Text(), c.path) << c.path;
    }
    // Missing punctuation is added between the parts, but no backslash goes in front of a relative
    // directory: "x" becomes "D:x\\", not "D:\\x\\".
    EXPECT_EQ(QNMakePath(cQNString("D"), cQNString("x"), cQNString("n"), cQNString("e")).Text(),
              "D:x\\n.e");

    // Builds a path far beyond the classic Windows limit of 260 characters. Each round adds 17, so
    // 35 rounds lead from 2 to 597, and the file name brings it to 611.
    std::string longPath = "C:";
    while (longPath.size() < 590) {
        longPath += "\\folder.with.dots";
    }
    longPath += "\\file.name.ext";
    ASSERT_GE(longPath.size(), 600u);
    cQNPathParts big{cQNString(longPath)};
    // The directory starts behind "C:" and includes the last backslash: with that at index 597 the
    // count is 596.
    EXPECT_EQ(big.Directory().Text(), longPath.substr(2, longPath.rfind('\\') - 1));
    EXPECT_EQ(big.GetPath().Text(), longPath);
    big.Name() = cQNString("other");
    EXPECT_EQ(big.GetPath().Text(), longPath.substr(0, longPath.rfind('\\') + 1) + "other.ext");
}

TEST(QNPathParts, ExistsAsksTheDisk) {
    Tree tree;
    EXPECT_TRUE(cQNPathParts(cQNString(tree.Path())).Exists());
    // Asking the disk ignores case, so "readme" finds "README", and a wildcard counts as existing
    // once something matches it.
    EXPECT_TRUE(cQNPathParts(cQNString(tree.Path() + "readme")).Exists());
    EXPECT_TRUE(cQNPathParts(cQNString(tree.Path() + "*.dat")).Exists());
    EXPECT_FALSE(cQNPathParts(cQNString(tree.Path() + "none.txt")).Exists());
    EXPECT_FALSE(cQNPathParts(cQNString(tree.Path() + "none\\")).Exists());
}

} // namespace
