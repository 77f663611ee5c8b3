/*
 * Drives file objects and free file functions through Windows paths and checks what they leave on
 * disk with plain host calls that bypass the code under test. Tests that need known files put them
 * in a temporary folder of their own, map its path, run the operation, then compare the returned
 * result, the last error and the bytes on disk. Much of it pins down failure: which error is kept,
 * which path the object holds afterwards, and that existing content survives a refused operation.
 */
#include "framework/core/QNFile.h"

#include "platform/PlatPaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// No closing separator is asked for, since the path mostly names a file; tests that go deeper
// bring their own backslash.
std::string Win(const std::string& host) {
    return plat::MapToWindowsPath(host, false);
}

// Reads in binary so that zero bytes and line ends arrive unchanged. A file that cannot be opened
// gives an empty string, just like an empty file.
std::string Slurp(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Looks up the exact host name without following links, so even a link that leads nowhere would
// count as left behind.
bool HostExists(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0;
}

constexpr u8 kReadWrite = kQNFileRead | kQNFileWrite;

TEST(QNFile, OpenModesAnswerTheirResultAndLastError) {
    struct Case {
        u32 mode;
        bool existing;
        bool ok;
        u32 error;
    };
    // A success can still set an error: modes 1 and 3 open an existing file and report
    // kQNFileErrorExists beside it. Mode 5 is unknown and fails without setting one, so the return
    // value has to be asked first.
    const Case cases[] = {
        {0, true, false, 80},
        {0, false, true, kQNFileErrorNone},
        {1, true, true, kQNFileErrorExists},
        {1, false, true, 0},
        {2, true, true, kQNFileErrorNone},
        {2, false, false, 2},
        {3, true, true, kQNFileErrorExists},
        {3, false, true, 0},
        {4, true, true, kQNFileErrorNone},
        {4, false, false, 2},
        {5, true, false, kQNFileErrorNone},
        {5, false, false, kQNFileErrorNone},
    };
    for (const Case& c : cases) {
        // Every case needs a fresh folder, because several modes create the file or alter it.
        voxtest::TempFolder tree;
        if (c.existing) {
            tree.MakeFile("f.dat", "data");
        }
        cQNFile file(Win(tree.Path() + "/f.dat").c_str());
        EXPECT_EQ(file.Open(kReadWrite, c.mode, 0), c.ok)
            << "mode " << c.mode << " existing " << c.existing;
        EXPECT_EQ(file.GetLastError(), c.error) << "mode " << c.mode << " existing " << c.existing;
        EXPECT_EQ(file.IsOpen(), c.ok);
    }
}

TEST(QNFile, AReopenKeepsTheFirstAccess) {
    voxtest::TempFolder tree;
    tree.MakeFile("f.dat", "data");
    cQNFile file(Win(tree.Path() + "/f.dat").c_str());
    ASSERT_TRUE(file.Open(kQNFileRead, kQNFileOpenExisting, 0));
    // Opening an object that is already open answers true but changes nothing: the access stays
    // read-only, so the write below is refused, and the create mode does not empty the file.
    EXPECT_TRUE(file.Open(kReadWrite, kQNFileCreateAlways, kQNFileShareRead));
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_EQ(file.GetLastError(), kQNFileErrorAccessDenied);
    EXPECT_EQ(file.GetSize(), 4u); // not emptied by the second Open
    EXPECT_TRUE(file.Close());
    // Closing twice is harmless but answers false the second time.
    EXPECT_FALSE(file.Close());
}

TEST(QNFile, ShortReadsSeeksAndClosedFiles) {
    voxtest::TempFolder tree;
    tree.MakeFile("f.dat", std::string(100, 'a'));
    cQNFile file(Win(tree.Path() + "/f.dat").c_str());
    ASSERT_TRUE(file.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead));
    char buffer[100];
    EXPECT_EQ(file.SeekTo(60), 60u);
    // Only 40 of the 100 bytes are left behind position 60. Read wants the full count and answers
    // false, yet it has consumed those 40, so the position stands at the end.
    EXPECT_FALSE(file.Read(buffer, 100));
    EXPECT_EQ(file.GetPosition(), 100u);
    EXPECT_EQ(file.GetLastError(), kQNFileErrorNone); // the call itself succeeded
    file.SeekTo(60);
    // The count goes in as the room in the buffer and comes back as the bytes delivered. A short
    // read is a success for ReadSome.
    u32 count = 100;
    EXPECT_TRUE(file.ReadSome(buffer, &count));
    EXPECT_EQ(count, 40u);
    file.SeekTo(10);
    EXPECT_EQ(file.Seek(5, 7), 10u); // unknown origin: moves nothing
    EXPECT_EQ(file.GetPosition(), 10u);
    // 10 - 11 would lie before the start of the file, so the move is refused and the position
    // stays at 10.
    EXPECT_EQ(file.SeekRelative(-11), 0xFFFFFFFFu);
    EXPECT_EQ(file.GetLastError(), 131u);
    EXPECT_EQ(file.GetPosition(), 10u);
    EXPECT_EQ(file.SeekToEnd(), 100u);
    EXPECT_EQ(file.SeekToBegin(), 0u);
    file.Close();
    // An object that was never opened answers by kind: position and size give 0xFFFFFFFF, seeks
    // give 0, the rest give false. A seek result of 0 therefore does not prove that the file is
    // open. None of these calls sets the last error.
    cQNFile closed(Win(tree.Path() + "/f.dat").c_str());
    EXPECT_EQ(closed.GetPosition(), 0xFFFFFFFFu);
    EXPECT_EQ(closed.GetSize(), 0xFFFFFFFFu);
    EXPECT_EQ(closed.Seek(0, 0), 0u);
    EXPECT_EQ(closed.SeekToEnd(), 0u);
    EXPECT_FALSE(closed.Read(buffer, 1));
    EXPECT_FALSE(closed.ReadSome(buffer, &count));
    EXPECT_FALSE(closed.Write(buffer, 1));
    EXPECT_FALSE(closed.SetSize(1));
    EXPECT_FALSE(closed.Flush());
    EXPECT_EQ(closed.GetLastError(), kQNFileErrorNone);
}

TEST(QNFile, SetSizeShrinksAndGrowsWithZeros) {
    voxtest::TempFolder tree;
    tree.MakeFile("f.dat", "0123456789");
    cQNFile file(Win(tree.Path() + "/f.dat").c_str());
    ASSERT_TRUE(file.Open(kReadWrite, kQNFileOpenExisting, 0));
    ASSERT_TRUE(file.SetSize(4));
    EXPECT_EQ(file.GetSize(), 4u);
    // Growing again must not bring back the "4567" that was cut off; the new bytes read as zeros.
    ASSERT_TRUE(file.SetSize(8));
    ASSERT_TRUE(file.Flush());
    file.Close();
    // The explicit length keeps the zero bytes; without it the string would end after "0123".
    EXPECT_EQ(Slurp(tree.Path() + "/f.dat"), std::string("0123\0\0\0\0", 8));
}

TEST(QNFile, RenameAndMoveNeverReplace) {
    voxtest::TempFolder tree;
    tree.MakeFile("a.txt", "first");
    tree.MakeFile("b.txt", "second");
    cQNString a(Win(tree.Path() + "/a.txt"));
    cQNString b(Win(tree.Path() + "/b.txt"));
    cQNFile file(&a);
    ASSERT_TRUE(file.Open(kQNFileRead, kQNFileOpenExisting, 0));
    // Rename closes the file before it tries the move, and the object holds the new path even when
    // the move is refused.
    EXPECT_FALSE(file.Rename(&b));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetLastError(), kQNFileErrorExists);
    EXPECT_EQ(std::string(file.GetPathText()), b.Text()); // the new path in every case
    EXPECT_FALSE(QNMoveFile(&a, &b));
    EXPECT_EQ(Slurp(tree.Path() + "/a.txt"), "first");
    EXPECT_EQ(Slurp(tree.Path() + "/b.txt"), "second");

    // A new object is needed, because the first one now points at "b.txt".
    cQNFile mover(&a);
    cQNString nowhere(Win(tree.Path() + "/none/c.txt"));
    EXPECT_FALSE(mover.Rename(&nowhere));
    EXPECT_EQ(mover.GetLastError(), 3u);
    EXPECT_EQ(std::string(mover.GetPathText()), nowhere.Text());
    cQNString c(Win(tree.Path() + "/c.txt"));
    cQNFile again(&a);
    EXPECT_TRUE(again.Rename(&c));
    EXPECT_EQ(Slurp(tree.Path() + "/c.txt"), "first");
    // After a successful rename the same object stands for "c.txt", so Exists and Delete act on
    // that file.
    EXPECT_TRUE(again.Exists());
    EXPECT_TRUE(again.Delete());
    EXPECT_FALSE(again.Exists());
}

TEST(QNFile, SharingIsHonouredWithinTheProcess) {
    voxtest::TempFolder tree;
    tree.MakeFile("f.dat", "data");
    cQNString path(Win(tree.Path() + "/f.dat"));
    cQNFile holder(&path);
    // Opened with no sharing, so the second object is refused although it only wants to read, and
    // deleting by path fails as well.
    ASSERT_TRUE(holder.Open(kQNFileRead, kQNFileOpenExisting, 0));
    cQNFile second(&path);
    EXPECT_FALSE(second.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead));
    EXPECT_EQ(second.GetLastError(), 32u);
    EXPECT_FALSE(QNDeleteFile(&path));
    holder.Close();
    // Two readers can hold the file together once both of them allow shared reading.
    ASSERT_TRUE(holder.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead));
    EXPECT_TRUE(second.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead));
    second.Close();
    holder.Close();
    EXPECT_TRUE(QNDeleteFile(&path));
}

TEST(QNFile, CopiesHonourOverwrite) {
    voxtest::TempFolder tree;
    tree.MakeFile("src.txt", "source");
    tree.MakeFile("dst.txt", "target");
    cQNString src(Win(tree.Path() + "/src.txt"));
    cQNFile source(&src);
    cQNFile target(Win(tree.Path() + "/dst.txt").c_str());
    // With false an existing target is left alone and the copy fails.
    EXPECT_FALSE(target.CopyFromFile(&source, false));
    EXPECT_EQ(target.GetLastError(), 80u);
    EXPECT_EQ(Slurp(tree.Path() + "/dst.txt"), "target");
    EXPECT_TRUE(target.CopyFromPath(&src, true));
    EXPECT_EQ(Slurp(tree.Path() + "/dst.txt"), "source");
    // The check after this call matters: a copy that emptied its target first would destroy the
    // source here.
    EXPECT_FALSE(source.CopyFromPath(&src, true)); // onto itself
    EXPECT_EQ(Slurp(tree.Path() + "/src.txt"), "source");
}

TEST(QNFile, ReferenceCountIsTheObjectsOwn) {
    // A new object starts with no references. The two successful queries take one each, the
    // refused one none, and AddRef makes three. The third Release destroys the object, so it must
    // not be deleted or touched afterwards.
    auto* file = new cQNFile("x");
    void* out = nullptr;
    EXPECT_TRUE(file->QueryInterface(kIID_IQNFile, &out));
    // The cast compares against the interface part of the object, whose address need not equal
    // that of the object itself.
    EXPECT_EQ(out, static_cast<cIQNFile*>(file));
    EXPECT_TRUE(file->QueryInterface(kIID_IQNUnknown, &out));
    EXPECT_FALSE(file->QueryInterface(kIID_IQNString, &out));
    EXPECT_EQ(file->AddRef(), 3u);
    EXPECT_EQ(file->Release(), 2u);
    EXPECT_EQ(file->Release(), 1u);
    EXPECT_EQ(file->Release(), 0u); // destroyed
}

TEST(QNFile, TempFileNamesAreDistinctPrivateAndEmpty) {
    cQNString first;
    cQNString second;
    // The call creates the file and does not just invent a name, as the size and permission checks
    // below rely on.
    ASSERT_TRUE(QNMakeTempFileName(&first));
    ASSERT_TRUE(QNMakeTempFileName(&second));
    EXPECT_NE(first.Text(), second.Text());
    for (cQNString* made : {&first, &second}) {
        const std::string& name = made->Text();
        EXPECT_EQ(name.substr(name.rfind('\\') + 1, 3), "KX_");
        EXPECT_EQ(name.substr(0, name.rfind('\\') + 1), plat::GetTempPath());
        std::string host;
        ASSERT_TRUE(plat::ResolveExistingPath(name, &host, nullptr));
        struct stat st;
        ASSERT_EQ(stat(host.c_str(), &st), 0);
        // Only the owner may read and write; group and others get nothing.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        // These files lie in the shared temporary folder, not in one belonging to the test, so
        // they have to be removed one by one.
        EXPECT_TRUE(QNDeleteFile(made));
    }
}

TEST(QNFile, PathRootsAndDirectories) {
    struct Case {
        const char* path;
        bool hasRoot;
        const char* root;
        const char* directory;
    };
    // In "e:file.txt" the root gains a backslash that the path does not have, while the directory
    // is just "e:".
    const Case cases[] = {
        {"a\\b", false, "", "a\\"},
        {"C:\\x\\y", true, "C:\\", "C:\\x\\"},
        {"e:file.txt", true, "e:\\", "e:"},
        {"name", false, "", ""},
    };
    for (const Case& c : cases) {
        cQNString path(c.path);
        cQNString root("unchanged");
        EXPECT_EQ(QNGetPathRoot(&path, &root), c.hasRoot) << c.path;
        if (c.hasRoot) {
            EXPECT_EQ(root.Text(), c.root);
        }
        cQNString directory;
        // The result only says whether there is a directory part at all.
        EXPECT_EQ(QNGetPathDirectory(&path, &directory), *c.directory != '\0') << c.path;
        EXPECT_EQ(directory.Text(), c.directory);
    }
    cQNString label;
    // An empty label is still a success; false is kept for a drive that does not exist or a path
    // that names none.
    cQNString onC("C:\\tmp\\x");
    EXPECT_TRUE(QNGetVolumeLabel(&onC, &label));
    EXPECT_EQ(label.Text(), "");
    cQNString onQ("Q:\\x");
    EXPECT_FALSE(QNGetVolumeLabel(&onQ, &label));
    cQNString relative("x\\y");
    EXPECT_FALSE(QNGetVolumeLabel(&relative, &label));
}

TEST(QNFile, WritabilityProbeLeavesNothingBehind) {
    voxtest::TempFolder tree;
    cQNString missing(Win(tree.Path() + "/probe.txt"));
    // A missing file counts as writable when it could be created, and the probe must not leave it
    // behind.
    EXPECT_TRUE(QNIsFileWritable(&missing));
    EXPECT_FALSE(HostExists(tree.Path() + "/probe.txt"));
    cQNString inMissingFolder(Win(tree.Path() + "/none/probe.txt"));
    EXPECT_FALSE(QNIsFileWritable(&inMissingFolder));
    tree.MakeFile("there.txt", "kept");
    cQNString there(Win(tree.Path() + "/there.txt"));
    // Probing an existing file must not empty it.
    EXPECT_TRUE(QNIsFileWritable(&there));
    EXPECT_EQ(Slurp(tree.Path() + "/there.txt"), "kept");
    EXPECT_TRUE(QNFileExists(&there));
    cQNString folder(Win(tree.Path()));
    EXPECT_TRUE(QNFileExists(&folder)); // a folder counts as existing
}

TEST(QNFile, ReadOnlyFilesAreNotWritable) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root: a read-only file is writable to root";
    }
    voxtest::TempFolder tree;
    tree.MakeFile("there.txt", "kept");
    chmod((tree.Path() + "/there.txt").c_str(), 0444);
    cQNString there(Win(tree.Path() + "/there.txt"));
    EXPECT_FALSE(QNIsFileWritable(&there));
}

TEST(QNFile, PathsOpenWhateverTheirCase) {
    voxtest::TempFolder tree;
    tree.MakeFile("Res/Text/English/VOXStringsMain.IXF", "strings");
    // Folders and file name all differ in case from what is on disk.
    cQNFile file((Win(tree.Path()) + "\\res\\TEXT\\english\\voxstringsmain.ixf").c_str());
    ASSERT_TRUE(file.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead));
    EXPECT_EQ(file.GetSize(), 7u);
    file.Close();
    voxtest::TempFolder other;
    other.MakeFolder("res/text");
    // Existing folders are matched in their own spelling, "res/text", and no second "Res" appears
    // beside them. The new file keeps the case it was asked for.
    cQNFile created((Win(other.Path()) + "\\Res\\Text\\New.TXT").c_str());
    ASSERT_TRUE(created.Open(kQNFileWrite, kQNFileCreateNew, 0));
    created.Close();
    EXPECT_TRUE(HostExists(other.Path() + "/res/text/New.TXT"));
}

} // namespace
