/*
 * Checks the Windows-style file, find, path and drive calls of plat against a real host file
 * system. Most tests build a tree in a TempFolder, turn its host paths into Windows paths with Win
 * or WinFolder, act through plat, and then look at the outcome from the host side with Slurp,
 * HostExists or stat. Failures are judged by the return value and by the last error, which has to
 * be read before another plat call can change it. Cases that depend on the host, such as a second
 * file system or a user other than root, are skipped where it does not offer them.
 */
#include "platform/PlatDrives.h"
#include "platform/PlatFiles.h"
#include "platform/PlatFind.h"
#include "platform/PlatPaths.h"
#include "platform/PlatText.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using plat::u32;

// The result has no closing separator, so callers put a backslash before a further name.
std::string Win(const std::string& host) {
    return plat::MapToWindowsPath(host, false);
}

// The result ends in a backslash, so a pattern can be added directly, as in WinFolder(local) +
// "*".
std::string WinFolder(const std::string& host) {
    return plat::MapToWindowsPath(host, true);
}

// Reads the bytes through the host, past the layer under test. A file that cannot be opened gives
// an empty string, so an empty result alone does not prove that the file exists.
std::string Slurp(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Uses lstat, which does not follow links: a symbolic link counts as existing even when its target
// is gone.
bool HostExists(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0;
}

// Opens with the last error reset first, so a stale value cannot pass for a fresh one.
plat::FileHandle Open(const std::string& path, u32 access, u32 share, u32 disposition) {
    // A successful open must clear this value as well, since the table of dispositions expects 0
    // after a plain success.
    plat::SetLastError(0xDEAD);
    return plat::CreateFile(path, access, share, disposition);
}

constexpr u32 kReadWrite = plat::kGenericRead | plat::kGenericWrite;
constexpr u32 kShareAll = plat::kFileShareRead | plat::kFileShareWrite;

// Runs each row in a fresh folder, with or without an f.dat holding "old". The last error is
// checked after successes too: create-always and open-always on an existing file succeed and still
// answer kErrorAlreadyExists, which tells the caller that the file was there before. A missing
// file in an existing folder gives file-not-found, while a missing folder on the way gives
// path-not-found.
TEST(PlatFiles, DispositionsAnswerAsTheSystem) {
    struct Case {
        u32 disposition;
        bool existing;
        bool ok;
        u32 error;
        // Compared only when the open succeeded.
        std::string contentAfter; // of the existing file
    };
    const Case cases[] = {
        {plat::kCreateNew, true, false, plat::kErrorFileExists, "old"},
        {plat::kCreateNew, false, true, 0, ""},
        {plat::kCreateAlways, true, true, plat::kErrorAlreadyExists, ""},
        {plat::kCreateAlways, false, true, 0, ""},
        {plat::kOpenExisting, true, true, 0, "old"},
        {plat::kOpenExisting, false, false, plat::kErrorFileNotFound, ""},
        {plat::kOpenAlways, true, true, plat::kErrorAlreadyExists, "old"},
        {plat::kOpenAlways, false, true, 0, ""},
        {plat::kTruncateExisting, true, true, 0, ""},
        {plat::kTruncateExisting, false, false, plat::kErrorFileNotFound, ""},
    };
    for (const Case& c : cases) {
        voxtest::TempFolder tree;
        if (c.existing) {
            tree.MakeFile("f.dat", "old");
        }
        plat::FileHandle file = Open(Win(tree.Path() + "/f.dat"), kReadWrite, 0, c.disposition);
        SCOPED_TRACE(testing::Message()
                     << "disposition " << c.disposition << " existing " << c.existing);
        EXPECT_EQ(file != plat::kInvalidFileHandle, c.ok);
        EXPECT_EQ(plat::GetLastError(), c.error);
        if (file != plat::kInvalidFileHandle) {
            EXPECT_TRUE(plat::CloseHandle(file));
            EXPECT_EQ(Slurp(tree.Path() + "/f.dat"), c.contentAfter);
        }
    }
    voxtest::TempFolder tree;
    EXPECT_EQ(Open(Win(tree.Path() + "/no/f.dat"), kReadWrite, 0, plat::kCreateAlways),
              plat::kInvalidFileHandle);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);
    tree.MakeFolder("sub");
    EXPECT_EQ(Open(Win(tree.Path() + "/sub"), plat::kGenericRead, 0, plat::kOpenExisting),
              plat::kInvalidFileHandle);
    // A folder does exist under this name, so the answer is a refusal and not file-not-found.
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAccessDenied);
}

TEST(PlatFiles, TransfersSeeksAndSizes) {
    voxtest::TempFolder tree;
    std::string path = Win(tree.Path() + "/data.bin");
    plat::FileHandle file = Open(path, kReadWrite, 0, plat::kCreateNew);
    ASSERT_NE(file, plat::kInvalidFileHandle);
    u32 done = 0;
    ASSERT_TRUE(plat::WriteFile(file, "0123456789", 10, &done));
    EXPECT_EQ(done, 10u);
    u32 position = 0;
    // Four back from the end of 10 bytes is position 6, so the read of 16 that follows finds only
    // bytes 6 to 9.
    ASSERT_TRUE(plat::SetFilePointer(file, -4, plat::kFileEnd, &position));
    EXPECT_EQ(position, 6u);
    char buffer[16] = {};
    ASSERT_TRUE(plat::ReadFile(file, buffer, 16, &done));
    EXPECT_EQ(done, 4u); // a short read at the end succeeds
    EXPECT_EQ(std::string(buffer, 4), "6789");
    ASSERT_TRUE(plat::SetFilePointer(file, 2, plat::kFileBegin, &position));
    ASSERT_TRUE(plat::SetFilePointer(file, -1, plat::kFileCurrent, &position));
    EXPECT_EQ(position, 1u);
    // From position 1 this would land on -1, before the start of the file.
    EXPECT_FALSE(plat::SetFilePointer(file, -2, plat::kFileCurrent, &position));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorNegativeSeek);
    ASSERT_TRUE(plat::SetFilePointer(file, 0, plat::kFileCurrent, &position));
    EXPECT_EQ(position, 1u); // the failed seek moved nothing
    // Seeking past the end is allowed. SetEndOfFile then takes the current position as the size,
    // so the 10 bytes become 20 and the new half reads as zeros.
    ASSERT_TRUE(plat::SetFilePointer(file, 20, plat::kFileBegin, &position));
    ASSERT_TRUE(plat::SetEndOfFile(file)); // grows with zeros
    u32 size = 0;
    ASSERT_TRUE(plat::GetFileSize(file, &size));
    EXPECT_EQ(size, 20u);
    EXPECT_TRUE(plat::FlushFileBuffers(file));
    EXPECT_TRUE(plat::CloseHandle(file));
    EXPECT_EQ(Slurp(tree.Path() + "/data.bin"), std::string("0123456789") + std::string(10, '\0'));
    // A closed handle must be recognised as stale: closing it again and reading from it both fail.
    EXPECT_FALSE(plat::CloseHandle(file));
    EXPECT_FALSE(plat::ReadFile(file, buffer, 1, &done));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorInvalidHandle);

    // The handle's access is the one asked for, whatever the descriptor allows.
    plat::FileHandle reader = Open(path, plat::kGenericRead, kShareAll, plat::kOpenExisting);
    ASSERT_NE(reader, plat::kInvalidFileHandle);
    EXPECT_FALSE(plat::WriteFile(reader, "x", 1, &done));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAccessDenied);
    EXPECT_FALSE(plat::SetEndOfFile(reader));
    plat::CloseHandle(reader);
}

TEST(PlatFiles, FilesOfFourGigabytesAnswerTheFullSizeMark) {
    voxtest::TempFolder tree;
    tree.MakeFile("big.bin");
    std::string host = tree.Path() + "/big.bin";
    // Four gigabytes plus 5 bytes, made sparse so that it takes hardly any disk space. Cut to 32
    // bits the size would be 5, which a caller would take for a tiny file.
    if (truncate(host.c_str(), 0x100000005ll) != 0) {
        GTEST_SKIP() << "the file system cannot hold a sparse 4 GB file";
    }
    plat::FileHandle file = Open(Win(host), plat::kGenericRead, 0, plat::kOpenExisting);
    ASSERT_NE(file, plat::kInvalidFileHandle);
    u32 size = 0;
    ASSERT_TRUE(plat::GetFileSize(file, &size));
    // A size that does not fit in 32 bits is answered with the largest value instead of its low
    // half.
    EXPECT_EQ(size, 0xFFFFFFFFu);
    plat::CloseHandle(file);
}

// Sharing is checked both ways: the first handle's share bits must allow the second one's access,
// and the second's must allow the first's. In the fourth row a writer that shares everything meets
// a reader that shares only reading, so the reader is refused. In the last row the first handle
// asks for no access and so takes no part: its share value of 0 does not bar the reader.
TEST(PlatFiles, ShareModesHoldBetweenHandlesOfTheProcess) {
    voxtest::TempFolder tree;
    tree.MakeFile("f.txt", "abc");
    const std::string path = Win(tree.Path() + "/f.txt");
    struct Case {
        u32 firstAccess, firstShare, secondAccess, secondShare;
        bool fits;
    };
    const Case cases[] = {
        {plat::kGenericRead, 0, plat::kGenericRead, kShareAll, false},
        {plat::kGenericRead, plat::kFileShareRead, plat::kGenericRead, plat::kFileShareRead, true},
        {plat::kGenericRead, plat::kFileShareRead, plat::kGenericWrite, kShareAll, false},
        // the second handle's share bits must allow the first one's access
        {plat::kGenericWrite, kShareAll, plat::kGenericRead, plat::kFileShareRead, false},
        {plat::kGenericWrite, kShareAll, plat::kGenericRead, kShareAll, true},
        {0, 0, plat::kGenericRead, 0, true},
    };
    for (const Case& c : cases) {
        plat::FileHandle first = Open(path, c.firstAccess, c.firstShare, plat::kOpenExisting);
        ASSERT_NE(first, plat::kInvalidFileHandle);
        plat::FileHandle second = Open(path, c.secondAccess, c.secondShare, plat::kOpenExisting);
        EXPECT_EQ(second != plat::kInvalidFileHandle, c.fits)
            << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/"
            << c.secondShare;
        if (second != plat::kInvalidFileHandle) {
            plat::CloseHandle(second);
        } else {
            EXPECT_EQ(plat::GetLastError(), plat::kErrorSharingViolation);
        }
        plat::CloseHandle(first);
    }
    // A refused create-always does not empty the file.
    plat::FileHandle holder = Open(path, plat::kGenericRead, 0, plat::kOpenExisting);
    // The sharing check has to come before the truncation, or a failed open would already have
    // destroyed the content.
    EXPECT_EQ(Open(path, kReadWrite, kShareAll, plat::kCreateAlways), plat::kInvalidFileHandle);
    EXPECT_EQ(Slurp(tree.Path() + "/f.txt"), "abc");
    // Open files are neither deleted nor moved.
    EXPECT_FALSE(plat::DeleteFile(path));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorSharingViolation);
    EXPECT_FALSE(plat::MoveFile(path, Win(tree.Path() + "/g.txt")));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorSharingViolation);
    plat::CloseHandle(holder);
    // With the holder closed the same delete goes through, so the refusal came from the open
    // handle and not from the file.
    EXPECT_TRUE(plat::DeleteFile(path));
    EXPECT_FALSE(HostExists(tree.Path() + "/f.txt"));
}

// Asks for the flags of descriptors 0 to 1023; fcntl fails for those that are not open. The list
// is in ascending order, so two snapshots can be compared directly. Descriptors from 1024 up are
// not seen.
std::vector<int> OpenDescriptors() {
    std::vector<int> fds;
    for (int fd = 0; fd < 1024; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0) {
            fds.push_back(fd);
        }
    }
    return fds;
}

// Finds the descriptor behind the handle by comparing snapshots from before and after the open, as
// the handle itself does not reveal it. Close-on-exec keeps a program started later from
// inheriting the file. The last comparison shows that closing the handle gives the descriptor back
// and leaves no other one open.
TEST(PlatFiles, DescriptorsAreCloseOnExec) {
    voxtest::TempFolder tree;
    const std::vector<int> before = OpenDescriptors();
    plat::FileHandle file =
        Open(Win(tree.Path() + "/f.txt"), plat::kGenericWrite, 0, plat::kCreateNew);
    ASSERT_NE(file, plat::kInvalidFileHandle);
    std::vector<int> added;
    for (int fd : OpenDescriptors()) {
        if (std::find(before.begin(), before.end(), fd) == before.end()) {
            added.push_back(fd);
        }
    }
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(fcntl(added[0], F_GETFD) & FD_CLOEXEC);
    plat::CloseHandle(file);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(PlatFiles, MovesNeverReplace) {
    voxtest::TempFolder tree;
    tree.MakeFile("a.txt", "first");
    tree.MakeFile("b.txt", "second");
    const std::string a = Win(tree.Path() + "/a.txt");
    const std::string b = Win(tree.Path() + "/b.txt");
    EXPECT_FALSE(plat::MoveFile(a, b));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAlreadyExists);
    // On a case-sensitive host no B.TXT exists, but the name resolves to b.txt, so a plain host
    // rename would leave two files that differ only in case.
    EXPECT_FALSE(plat::MoveFile(a, Win(tree.Path() + "/B.TXT"))); // the same name to the system
    EXPECT_EQ(Slurp(tree.Path() + "/a.txt"), "first");
    EXPECT_EQ(Slurp(tree.Path() + "/b.txt"), "second");
    EXPECT_FALSE(plat::MoveFile(a, Win(tree.Path() + "/none/c.txt")));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);
    EXPECT_FALSE(plat::MoveFile(Win(tree.Path() + "/none.txt"), b));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileNotFound);
    // A change of case only is a move.
    ASSERT_TRUE(plat::MoveFile(a, Win(tree.Path() + "/A.TXT")));
    EXPECT_EQ(Slurp(tree.Path() + "/A.TXT"), "first");
    EXPECT_FALSE(HostExists(tree.Path() + "/a.txt"));
    tree.MakeFolder("dir/inner");
    // Folders move too, together with what they hold.
    ASSERT_TRUE(plat::MoveFile(Win(tree.Path() + "/dir"), Win(tree.Path() + "/moved")));
    EXPECT_TRUE(HostExists(tree.Path() + "/moved/inner"));
}

// A host rename cannot cross file systems, so such a move has to copy the file and then remove the
// source. The test therefore checks what a rename would give for free: the same bytes, the same
// mode and no source left behind.
TEST(PlatFiles, MovesAcrossFileSystemsArriveWhole) {
    // The build tree (the current folder) and /dev/shm.
    char pattern[] = "plat-move-XXXXXX";
    // mkdtemp replaces the X's in place, so the array must be writable and holds the real folder
    // name afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string local = pattern;
    // A destructor does the cleanup because a failed ASSERT and GTEST_SKIP both return from the
    // middle of the test.
    struct Cleanup {
        std::string path;
        ~Cleanup() { std::system(("rm -rf '" + path + "'").c_str()); }
    } cleanup{local};
    struct stat here;
    struct stat shm;
    if (stat(local.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 ||
        here.st_dev == shm.st_dev) {
        GTEST_SKIP() << "the build tree and /dev/shm are on one file system here";
    }
    voxtest::TempFolder none; // only for a unique name
    // Takes the part after the last slash: a folder ending in /abc gives /dev/shm/abc.
    const std::string target = "/dev/shm/" + none.Path().substr(none.Path().rfind('/') + 1);
    struct RemoveTarget {
        std::string path;
        ~RemoveTarget() { unlink(path.c_str()); }
    } removeTarget{target};
    // 3,145,745 bytes. The extra 17 make the size no multiple of a usual power-of-two buffer, so a
    // copy made in blocks has to get a short last block right.
    std::string payload(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < payload.size(); ++i) {
        // The cast keeps the low 8 bits: 3, 10, 17 and so on. As 7 is odd, the 256 values all
        // differ before the pattern repeats, so a shift by anything but a multiple of 256 shows
        // up.
        payload[i] = static_cast<char>(i * 7 + 3);
    }
    {
        // The enclosing braces close the stream, so its last buffered bytes are on disk before the
        // file is moved.
        std::ofstream out(local + "/payload.bin", std::ios::binary);
        out << payload;
    }
    // Set explicitly, so the mode checked after the move does not depend on the umask.
    chmod((local + "/payload.bin").c_str(), 0640);
    ASSERT_TRUE(plat::MoveFile(Win(local + "/payload.bin"), Win(target)));
    EXPECT_FALSE(HostExists(local + "/payload.bin"));
    EXPECT_EQ(Slurp(target), payload);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Back onto an existing name: refused, both files whole, no temporary left.
    {
        std::ofstream out(local + "/payload.bin", std::ios::binary);
        out << "kept";
    }
    EXPECT_FALSE(plat::MoveFile(Win(target), Win(local + "/payload.bin")));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAlreadyExists);
    EXPECT_EQ(Slurp(local + "/payload.bin"), "kept");
    EXPECT_EQ(Slurp(target), payload);
    plat::FindData data;
    plat::FindHandle find = plat::FindFirstFile(WinFolder(local) + "*", &data);
    ASSERT_NE(find, plat::kInvalidFindHandle);
    int names = 0;
    do {
        // Adds 1 for a real entry and 0 for the two dot entries. A total of 1 is payload.bin
        // alone, so the refused move left nothing beside it.
        names += data.name != "." && data.name != "..";
    } while (plat::FindNextFile(find, &data));
    plat::FindClose(find);
    EXPECT_EQ(names, 1);
}

TEST(PlatFiles, CopiesGoThroughATemporaryFile) {
    voxtest::TempFolder tree;
    tree.MakeFile("src.txt", "source");
    tree.MakeFile("dst.txt", "target");
    const std::string src = Win(tree.Path() + "/src.txt");
    const std::string dst = Win(tree.Path() + "/dst.txt");
    // With true as the last argument an existing target is refused. The error is kErrorFileExists
    // here, whereas MoveFile answers kErrorAlreadyExists for the same situation.
    EXPECT_FALSE(plat::CopyFile(src, dst, true));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileExists);
    EXPECT_EQ(Slurp(tree.Path() + "/dst.txt"), "target");
    ASSERT_TRUE(plat::CopyFile(src, dst, false));
    EXPECT_EQ(Slurp(tree.Path() + "/dst.txt"), "source");
    ASSERT_TRUE(plat::CopyFile(src, Win(tree.Path() + "/new.txt"), true));
    EXPECT_EQ(Slurp(tree.Path() + "/new.txt"), "source");
    // Onto itself, under another spelling too: refused and whole.
    EXPECT_FALSE(plat::CopyFile(src, src, false));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorSharingViolation);
    // SRC.TXT resolves to src.txt, so source and target must be compared as files and not as
    // strings.
    EXPECT_FALSE(plat::CopyFile(src, Win(tree.Path() + "/SRC.TXT"), false));
    EXPECT_EQ(Slurp(tree.Path() + "/src.txt"), "source");
    EXPECT_FALSE(plat::CopyFile(Win(tree.Path() + "/missing"), dst, false));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileNotFound);
    // No temporary file is left beside the targets.
    plat::FindData data;
    plat::FindHandle find = plat::FindFirstFile(WinFolder(tree.Path()) + "*", &data);
    std::vector<std::string> names;
    // FindFirstFile has already filled in the first entry, so it is taken before FindNextFile is
    // called.
    do {
        names.push_back(data.name);
    } while (plat::FindNextFile(find, &data));
    plat::FindClose(find);
    // Comparing the whole list also checks the order: dots first, then the names sorted.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "dst.txt", "new.txt", "src.txt"}));
}

TEST(PlatFiles, AttributesTellFoldersFilesAndLinks) {
    voxtest::TempFolder tree;
    tree.MakeFile("file.txt", "x");
    tree.MakeFolder("dir");
    ASSERT_EQ(symlink((tree.Path() + "/file.txt").c_str(), (tree.Path() + "/flink").c_str()), 0);
    ASSERT_EQ(symlink((tree.Path() + "/dir").c_str(), (tree.Path() + "/dlink").c_str()), 0);
    ASSERT_EQ(symlink((tree.Path() + "/nothing").c_str(), (tree.Path() + "/broken").c_str()), 0);
    // A plain file answers 0x80 and a folder 0x10. A link adds 0x400 to what its target would
    // give: 0x480 for a file and 0x410 for a folder. A broken link answers as a link to a file and
    // does not count as missing.
    EXPECT_EQ(plat::GetFileAttributes(Win(tree.Path() + "/file.txt")), 0x80u);
    EXPECT_EQ(plat::GetFileAttributes(Win(tree.Path() + "/dir")), 0x10u);
    EXPECT_EQ(plat::GetFileAttributes(Win(tree.Path() + "/flink")), 0x480u);
    EXPECT_EQ(plat::GetFileAttributes(Win(tree.Path() + "/dlink")), 0x410u);
    EXPECT_EQ(plat::GetFileAttributes(Win(tree.Path() + "/broken")), 0x480u);
    EXPECT_EQ(plat::GetFileAttributes(Win(tree.Path() + "/missing")), 0xFFFFFFFFu);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileNotFound);
    // The return value is the same for both kinds of missing path; only the last error tells a
    // missing name from a missing folder.
    EXPECT_EQ(plat::GetFileAttributes(Win(tree.Path() + "/no/missing")), 0xFFFFFFFFu);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);
    // Deleting a link leaves its file.
    EXPECT_TRUE(plat::DeleteFile(Win(tree.Path() + "/flink")));
    EXPECT_TRUE(HostExists(tree.Path() + "/file.txt"));
    EXPECT_FALSE(plat::DeleteFile(Win(tree.Path() + "/dir")));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAccessDenied);
}

TEST(PlatFiles, ReadOnlyFilesSayReadOnly) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root: every file is writable, no read-only case";
    }
    voxtest::TempFolder tree;
    tree.MakeFile("file.txt", "x");
    chmod((tree.Path() + "/file.txt").c_str(), 0444);
    // The read-only bit stands alone: the 0x80 of a plain file is not set with it.
    EXPECT_EQ(plat::GetFileAttributes(Win(tree.Path() + "/file.txt")), 0x01u);
    // The host's unlink asks for write permission on the folder, not on the file, and would
    // succeed here. The refusal has to come from the layer itself.
    EXPECT_FALSE(plat::DeleteFile(Win(tree.Path() + "/file.txt")));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorAccessDenied);
}

TEST(PlatFiles, PathsResolveWhateverTheirCaseAndShape) {
    voxtest::TempFolder tree;
    tree.MakeFile("Res/Text/English/VOXStringsMain.IXF", "strings");
    // Each part of this path differs in case from the name on disk, folders included.
    plat::FileHandle file = Open(Win(tree.Path()) + "\\res\\TEXT\\english\\voxstringsmain.ixf",
                                 plat::kGenericRead, 0, plat::kOpenExisting);
    ASSERT_NE(file, plat::kInvalidFileHandle);
    char buffer[16];
    u32 done = 0;
    ASSERT_TRUE(plat::ReadFile(file, buffer, sizeof buffer, &done));
    EXPECT_EQ(std::string(buffer, done), "strings");
    plat::CloseHandle(file);

    // Creation resolves the folders and keeps the new name's case.
    tree.MakeFolder("res/text");
    file =
        Open(Win(tree.Path()) + "\\Res\\Text\\New.TXT", plat::kGenericWrite, 0, plat::kCreateNew);
    ASSERT_NE(file, plat::kInvalidFileHandle);
    plat::CloseHandle(file);
    // "Res" exists exactly, so its "Text" is the one taken: exact spellings win.
    EXPECT_TRUE(HostExists(tree.Path() + "/Res/Text/New.TXT"));

    // Doubled separators, both separators and dots name one file.
    const std::string host = tree.Path() + "/one.txt";
    // Builds the path with each separator doubled: /a/one.txt becomes C:\\a\\one.txt.
    std::string doubled = "C:";
    for (char c : host) {
        doubled += c == '/' ? std::string("\\\\") : std::string(1, c);
    }
    file = Open(doubled, plat::kGenericWrite, kShareAll, plat::kCreateNew);
    ASSERT_NE(file, plat::kInvalidFileHandle);
    plat::CloseHandle(file);
    // The host path is passed as it is, with forward slashes and no drive letter, and must name
    // the same file.
    EXPECT_NE(plat::GetFileAttributes(host), plat::kInvalidFileAttributes);
    // Goes into Res, back out through "..", stays in place for "." and so arrives at one.txt.
    EXPECT_NE(plat::GetFileAttributes(Win(tree.Path()) + "\\Res\\..\\.\\one.txt"),
              plat::kInvalidFileAttributes);
}

// Names are in code page 1252 on the caller's side and in UTF-8 on disk. The single byte 0xE9
// becomes the pair 0xC3 0xA9 in the host name, and the listing turns it back, so a name that was
// found can be passed on to an open.
TEST(PlatFiles, CodePageNamesAreUtf8OnDisk) {
    voxtest::TempFolder tree;
    const std::string name = "Caf\xE9.bld"; // 1252
    plat::FileHandle file =
        Open(Win(tree.Path()) + "\\" + name, plat::kGenericWrite, 0, plat::kCreateNew);
    ASSERT_NE(file, plat::kInvalidFileHandle);
    plat::CloseHandle(file);
    EXPECT_TRUE(HostExists(tree.Path() + "/Caf\xC3\xA9.bld"));
    plat::FindData data;
    plat::FindHandle find = plat::FindFirstFile(Win(tree.Path()) + "\\*.bld", &data);
    ASSERT_NE(find, plat::kInvalidFindHandle);
    EXPECT_EQ(data.name, name);
    plat::FindClose(find);
    // A name the code page cannot hold, invalid UTF-8 on disk and a '\\' inside a name
    // are left out of listings.
    tree.MakeFile("\xE3\x81\x82.txt", "x");
    // The byte 0xFF occurs in no valid UTF-8, so this name cannot be decoded.
    tree.MakeFile("bad\xFF.txt", "x");
    // The host accepts a backslash in a name, but a Windows path would read it as a separator, so
    // the listed name would lead to a different path.
    tree.MakeFile("back\\slash.txt", "x");
    std::vector<std::string> names;
    find = plat::FindFirstFile(Win(tree.Path()) + "\\*", &data);
    ASSERT_NE(find, plat::kInvalidFindHandle);
    do {
        names.push_back(data.name);
    } while (plat::FindNextFile(find, &data));
    plat::FindClose(find);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", name}));
}

// The safe save's two steps on a path that is a symbolic link to the user's file: the
// file it names is replaced, the link stays, and a second save works as the first.
TEST(PlatFiles, SavesThroughALinkReplaceTheFileItNames) {
    voxtest::TempFolder tree;
    tree.MakeFile("real/house.bld", "v0");
    tree.MakeFolder("work");
    ASSERT_EQ(chmod((tree.Path() + "/real/house.bld").c_str(), 0640), 0);
    // A relative target counts from the link's own folder, so this leads from work to
    // real/house.bld.
    ASSERT_EQ(symlink("../real/house.bld", (tree.Path() + "/work/house.bld").c_str()), 0);
    const std::string target = Win(tree.Path() + "/work/house.bld");
    // The second round starts from what the first one left, so a save that had replaced the link
    // or changed the mode would show there as well.
    for (const std::string contents : {"v1 first save", "v2"}) {
        SCOPED_TRACE(contents);
        std::string temp;
        ASSERT_TRUE(plat::MakeTempFileBeside(target, "KX_", &temp));
        // Opened with open-existing because MakeTempFileBeside has already created the file.
        plat::FileHandle file = Open(temp, plat::kGenericWrite, 0, plat::kOpenExisting);
        ASSERT_NE(file, plat::kInvalidFileHandle);
        u32 done = 0;
        ASSERT_TRUE(
            plat::WriteFile(file, contents.data(), static_cast<u32>(contents.size()), &done));
        plat::CloseHandle(file);
        // A bare rename onto this path would replace the link with a regular file, so the link has
        // to be followed to its target first.
        ASSERT_TRUE(plat::ReplaceFileByRename(temp, target)) << plat::GetLastError();
        struct stat st;
        ASSERT_EQ(lstat((tree.Path() + "/work/house.bld").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(Slurp(tree.Path() + "/real/house.bld"), contents);
        ASSERT_EQ(stat((tree.Path() + "/real/house.bld").c_str(), &st), 0);
        // The new content comes in a separate file, so the old file's 0640 has to be carried over
        // to it.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    // Counts the folder's entries. One in each folder means that both temporary files were used
    // up: real holds the file and work holds the link.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.Path() + "/real"),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.Path() + "/work"),
                            std::filesystem::directory_iterator()),
              1);
    // A link to nothing is not replaced by the file.
    ASSERT_EQ(symlink("gone.bld", (tree.Path() + "/work/dangling.bld").c_str()), 0);
    std::string temp;
    ASSERT_TRUE(plat::MakeTempFile(WinFolder(tree.Path() + "/work"), "KX_", &temp));
    // The replace has no file to take the place of, so it fails, and the link must still be there
    // afterwards.
    EXPECT_FALSE(plat::ReplaceFileByRename(temp, Win(tree.Path() + "/work/dangling.bld")));
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileNotFound);
    struct stat st;
    ASSERT_EQ(lstat((tree.Path() + "/work/dangling.bld").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(PlatFiles, LongPathsFailCleanly) {
    std::string path = "C:\\tmp";
    // Each round adds 27 characters to the first 6, so the loop ends after 185 rounds at 5001.
    // That is beyond Linux's usual path limit of 4096.
    while (path.size() < 5000) {
        path += "\\abcdefghijklmnopqrstuvwxyz";
    }
    EXPECT_EQ(Open(path + "\\f.txt", kReadWrite, 0, plat::kCreateAlways), plat::kInvalidFileHandle);
    EXPECT_NE(plat::GetLastError(), 0u);
    EXPECT_EQ(plat::GetFileAttributes(path), plat::kInvalidFileAttributes);
    plat::FindData data;
    EXPECT_EQ(plat::FindFirstFile(path + "\\*.*", &data), plat::kInvalidFindHandle);
    EXPECT_FALSE(plat::MoveFile(path, path + "x"));
    EXPECT_FALSE(plat::DeleteFile(path));
    // Here the path is short but one name has 300 characters, more than the 255 bytes that common
    // Linux file systems allow for a name. This case has an error code of its own.
    std::string longName(300, 'n');
    EXPECT_EQ(Open("C:\\tmp\\" + longName, kReadWrite, 0, plat::kCreateAlways),
              plat::kInvalidFileHandle);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFilenameExcedRange);
}

TEST(PlatFiles, TemporaryFilesAreMadeInTheTemporaryFolder) {
    voxtest::TempFolder tree;
    const char* saved = std::getenv("TMPDIR");
    // Copied before setenv runs, since changing the variable can invalidate the pointer from
    // getenv. After that, saved serves only to tell whether the variable was set.
    const std::string kept = saved ? saved : "";
    setenv("TMPDIR", "/nonexistent-folder", 1);
    // A TMPDIR that names no existing folder is passed over in favour of /tmp.
    EXPECT_EQ(plat::GetTempPath(), "C:\\tmp\\");
    setenv("TMPDIR", tree.Path().c_str(), 1);
    EXPECT_EQ(plat::GetTempPath(), WinFolder(tree.Path()));
    if (saved) {
        setenv("TMPDIR", kept.c_str(), 1);
    } else {
        // A variable that was not set before is removed again; setting it to an empty string would
        // leave a different environment for later tests.
        unsetenv("TMPDIR");
    }
}

// The drive table: C: is the root; a test may add others on host folders.
struct TestDrive {
    TestDrive(char letter, u32 type, const std::string& label, const std::string& folder)
        : letter(letter) {
        plat::AddDriveForTesting(letter, type, label, folder);
    }
    // The drive table outlives a single test, so the drive is removed even when an ASSERT returns
    // early. Otherwise a later check that C: is the only drive would fail.
    ~TestDrive() { plat::RemoveDriveForTesting(letter); }
    char letter;
};

// The first half needs a table with nothing but C:, so E: must be asked for before the TestDrive
// is made. A root is accepted in either case and without its backslash, but a path below the root,
// such as C:\x, has no drive type.
TEST(PlatDrives, TheTableHoldsCAndWhatTestsAdd) {
    EXPECT_EQ(plat::GetLogicalDriveStrings(), std::vector<std::string>{"C:\\"});
    EXPECT_EQ(plat::GetDriveType("C:\\"), plat::kDriveFixed);
    EXPECT_EQ(plat::GetDriveType("c:"), plat::kDriveFixed);
    EXPECT_EQ(plat::GetDriveType("E:\\"), plat::kDriveNoRootDir);
    EXPECT_EQ(plat::GetDriveType("C:\\x"), plat::kDriveNoRootDir);
    std::string label = "unchanged";
    ASSERT_TRUE(plat::GetVolumeInformation("C:\\", &label));
    EXPECT_EQ(label, "");
    EXPECT_FALSE(plat::GetVolumeInformation("E:\\", &label));
    plat::FindData data;
    EXPECT_EQ(plat::FindFirstFile("E:\\*.*", &data), plat::kInvalidFindHandle);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);

    voxtest::TempFolder cd;
    cd.MakeFile("Setup/VOX.DAT", "cd");
    // Declared after cd, so it is destroyed first and the drive goes before the folder behind it.
    // The letter is given in lower case and still listed as E:\.
    TestDrive drive('e', plat::kDriveCdrom, "VOXCD", cd.Path());
    EXPECT_EQ(plat::GetLogicalDriveStrings(), (std::vector<std::string>{"C:\\", "E:\\"}));
    EXPECT_EQ(plat::GetDriveType("e:\\"), plat::kDriveCdrom);
    ASSERT_TRUE(plat::GetVolumeInformation("E:\\", &label));
    EXPECT_EQ(label, "VOXCD");
    EXPECT_EQ(plat::GetFileAttributes("e:\\setup\\vox.dat"), 0x80u);
    // ".." stops at the drive's root.
    EXPECT_EQ(plat::GetFileAttributes("E:\\..\\..\\Setup\\VOX.DAT"), 0x80u);
    // A drive's root lists no dots.
    plat::FindHandle find = plat::FindFirstFile("E:\\*.*", &data);
    ASSERT_NE(find, plat::kInvalidFindHandle);
    EXPECT_EQ(data.name, "Setup");
    EXPECT_FALSE(plat::FindNextFile(find, &data));
    // This error marks the normal end of a listing, so callers can tell it from a real failure.
    EXPECT_EQ(plat::GetLastError(), plat::kErrorNoMoreFiles);
    plat::FindClose(find);
}

// A pattern has to cover the whole name, without regard to case: *.txt does not match a.txt.bak. A
// question mark takes exactly one character, so a?c does not match ac. A closing ".*" also matches
// a name without a dot, which is why *.* matches README and x.* matches x, but x.* does not match
// xy.
TEST(PlatFind, PatternsMatchAsTheSystemDoes) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"*.DAT", "a.dat", true},
        {"*.DAT", "B.DAT", true},
        {"*.DAT", "a.data", false},
        {"*.DAT", "dat", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"VOX*.ixf", "voxS.IXF", true},
        {"*", ".", true},
        {"*.DAT", "..", false},
        {"x.*", "x", true},
        {"x.*", "xy", false},
        {"*a*b*", "zzazzbzz", true},
        {"exact.txt", "EXACT.TXT", true},
        {"*.txt", "a.txt.bak", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::MatchFilePattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    }
}

TEST(PlatFind, ListingsAreSortedSnapshotsWithDotsFirst) {
    voxtest::TempFolder tree;
    // Made in an order unlike the expected one, so a listing in order of creation would not pass.
    for (const char* name : {"b.DAT", "A.dat", "_under", "a.dat", "Zeta", "[x]"}) {
        tree.MakeFile(name, "x");
    }
    tree.MakeFolder("sub");
    // Lists a pattern and adds a slash to folders, told by attribute bit 0x10. It makes late.dat
    // after find-first has run, so a listing that read the folder step by step could pick it up.
    auto list = [&](const std::string& pattern) {
        std::vector<std::string> names;
        plat::FindData data;
        plat::FindHandle find = plat::FindFirstFile(Win(tree.Path()) + "\\" + pattern, &data);
        if (find == plat::kInvalidFindHandle) {
            // Returns before late.dat is made, so the last error is still the one from find-first,
            // which the check after list("*.none") relies on.
            return names;
        }
        // Taken at find-first: a file made now is not in it.
        tree.MakeFile("late.dat", "x");
        do {
            names.push_back(data.name + ((data.attributes & 0x10) ? "/" : ""));
        } while (plat::FindNextFile(find, &data));
        plat::FindClose(find);
        // Removed again, or the next call would find it at find-first and list it.
        unlink((tree.Path() + "/late.dat").c_str());
        return names;
    };
    // Letters count as lower case, so '[' (0x5B) and '_' (0x5F) sort before them.
    EXPECT_EQ(list("*.*"), (std::vector<std::string>{"./", "../", "[x]", "_under", "A.dat", "a.dat",
                                                     "b.DAT", "sub/", "Zeta"}));
    EXPECT_EQ(list("*.dat"), (std::vector<std::string>{"A.dat", "a.dat", "b.DAT"}));
    EXPECT_TRUE(list("*.none").empty());
    // The folder exists but nothing in it matches, which is file-not-found. A missing folder, or a
    // file such as A.dat in a folder's place, gives path-not-found.
    EXPECT_EQ(plat::GetLastError(), plat::kErrorFileNotFound);
    plat::FindData data;
    EXPECT_EQ(plat::FindFirstFile(Win(tree.Path()) + "\\missing\\*.*", &data),
              plat::kInvalidFindHandle);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);
    EXPECT_EQ(plat::FindFirstFile(Win(tree.Path()) + "\\A.dat\\*.*", &data),
              plat::kInvalidFindHandle);
    EXPECT_EQ(plat::GetLastError(), plat::kErrorPathNotFound);
    // C:\ is a drive root: no dots.
    plat::FindHandle root = plat::FindFirstFile("C:\\*.*", &data);
    ASSERT_NE(root, plat::kInvalidFindHandle);
    EXPECT_NE(data.name, ".");
    EXPECT_NE(data.name, "..");
    plat::FindClose(root);
    // Root can read a folder whatever its mode, so the refusal can be checked only as another
    // user.
    if (geteuid() != 0) {
        tree.MakeFolder("locked");
        chmod((tree.Path() + "/locked").c_str(), 0);
        EXPECT_EQ(plat::FindFirstFile(Win(tree.Path()) + "\\locked\\*.*", &data),
                  plat::kInvalidFindHandle);
        EXPECT_EQ(plat::GetLastError(), plat::kErrorAccessDenied);
        // Access is given back so that a recursive removal of the tree can enter the folder.
        chmod((tree.Path() + "/locked").c_str(), 0700);
    }
}

TEST(PlatFind, CompareNoCaseIsTheListingOrder) {
    EXPECT_LT(plat::CompareNoCase("apple", "Banana"), 0);
    // Equal once case is ignored, so the bytes decide: 0x42 comes before 0x62. Names that differ
    // only in case thus keep a fixed order, as A.dat and a.dat do in the listing above.
    EXPECT_LT(plat::CompareNoCase("B", "b"), 0); // ties byte-wise
    EXPECT_EQ(plat::CompareNoCase("same", "same"), 0);
    EXPECT_LT(plat::CompareNoCase("ab", "abc"), 0);
    EXPECT_LT(plat::CompareNoCase("_", "a"), 0);
    // Shows which way case is folded. The underscore is 0x5F, between A (0x41) and a (0x61); if
    // letters were folded to upper case, A would come first.
    EXPECT_LT(plat::CompareNoCase("_", "A"), 0);
    // Bytes must compare as unsigned: 0xE9 is 233, after z at 122. As a signed char it would be
    // -23 and sort before the letters.
    EXPECT_LT(plat::CompareNoCase("z", "\xE9"), 0);
}

} // namespace
