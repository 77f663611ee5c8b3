/*
 * Checks the platform clock and temporary files against the host system. Paths made in Windows
 * form are resolved back to host paths, so that stat can show what was really created.
 */
#include "platform/PlatFiles.h"
#include "platform/PlatPaths.h"
#include "platform/PlatTime.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(PlatTime, SleepLastsAtLeastItsTime) {
    plat::u32 start = plat::TimeGetTime();
    plat::Sleep(20);
    // Unsigned subtraction keeps the elapsed time right even if the counter wraps between the two
    // reads: 5 - 0xFFFFFFF6 is 15.
    EXPECT_GE(plat::TimeGetTime() - start, 20u);
    plat::LocalTime now = plat::GetLocalTime();
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
}

TEST(PlatTempFile, MadeExclusivelyPrivateAndDistinct) {
    voxtest::TempFolder folder;
    std::string windowsFolder = plat::MapToWindowsPath(folder.Path(), true);
    std::string first;
    std::string second;
    ASSERT_TRUE(plat::MakeTempFile(windowsFolder, "KX_", &first));
    ASSERT_TRUE(plat::MakeTempFile(windowsFolder, "KX_", &second));
    EXPECT_NE(first, second);
    for (const std::string& made : {first, second}) {
        std::string name = made.substr(made.rfind('\\') + 1);
        EXPECT_EQ(name.substr(0, 3), "KX_");
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
        std::string host;
        ASSERT_TRUE(plat::ResolveExistingPath(made, &host, nullptr));
        struct stat st;
        ASSERT_EQ(stat(host.c_str(), &st), 0);
        // The mask drops the file type bits, leaving read and write for the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
    }
    std::string none;
    // A missing folder makes the call fail; it is not created on the way.
    EXPECT_FALSE(plat::MakeTempFile(windowsFolder + "missing\\", "KX_", &none));
}

TEST(PlatTempFile, TempPathEndsWithASeparator) {
    std::string path = plat::GetTempPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), '\\');
    EXPECT_EQ(path.substr(0, 3), "C:\\");
}

} // namespace
