// The layer's library loader, with the test libraries beside this program.
#include "platform/PlatLibrary.h"
#include "platform/PlatPaths.h"
#include "platform/PlatSystem.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// Searches the process's own memory map as text. The path must be the resolved host path, since
// that is how the kernel lists a mapped file.
bool IsMapped(const std::string& hostPath) {
    std::ifstream maps("/proc/self/maps");
    std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return all.find(hostPath) != std::string::npos;
}

// The program's folder as a host path.
std::string ProgramFolder() {
    std::string program;
    plat::u32 error = 0;
    EXPECT_TRUE(plat::ResolveExistingPath(plat::GetModuleFileName(), &program, &error));
    // Cuts before the last slash, so callers add their own "/".
    return program.substr(0, program.find_last_of('/'));
}

// Two loads under different spellings share one library. The first free must leave it mapped and
// the second must unmap it, which the memory map shows independently of the loader's own
// bookkeeping.
TEST(PlatLibrary, LoadsFromTheProgramsFolderAndUnloadsAtTheLastFree) {
    const std::string file = ProgramFolder() + "/TestModuleA.so";
    std::string resolved;
    // The .DLL name is turned into a .so name and matched without regard to case, and the answer
    // has the spelling found on disk.
    ASSERT_TRUE(plat::ResolveLibraryPath("TESTMODULEA.DLL", &resolved));
    EXPECT_EQ(resolved, file);

    plat::LibraryHandle first = plat::LoadLibrary("TestModuleA.dll");
    ASSERT_NE(first, nullptr) << plat::GetLastLibraryError();
    plat::LibraryHandle second = plat::LoadLibrary("testmodulea.DLL");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(IsMapped(file));
    for (const char* name : {"QNDllInitializeCOM", "QNDllGetClassObject", "QNDllCanUnloadNow",
                             "QNDllEnumClassObjects", "QNDllAppRegister"}) {
        EXPECT_NE(plat::GetLibraryEntry(first, name), nullptr) << name;
    }
    // A failed lookup answers null and also leaves an error text, checked next.
    EXPECT_EQ(plat::GetLibraryEntry(first, "QNCOMModule"), nullptr) << "not exported";
    EXPECT_NE(plat::GetLastLibraryError(), "");
    EXPECT_EQ(plat::GetLibraryEntry(nullptr, "QNDllCanUnloadNow"), nullptr);

    plat::FreeLibrary(second);
    EXPECT_TRUE(IsMapped(file));
    plat::FreeLibrary(first);
    // Holds only if no other handle to this library is open in the process, so other tests must
    // free what they load.
    EXPECT_FALSE(IsMapped(file));
}

// A folder, a drive, a wrong extension or a name made of dots alone before the extension is turned
// down before any search.
TEST(PlatLibrary, AcceptsOnlyABareDllName) {
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {
        {"TestModuleA.dll", true},
        {"TestModuleA.Dll", true},
        {"TestModuleA.so", false},
        {"TestModuleA", false},
        {"TestModuleA.dll.so", false},
        {".dll", false},
        {"..dll", false},
        {"...dll", false},
        {"..\\TestModuleA.dll", false},
        {"sub/TestModuleA.dll", false},
        {"/TestModuleA.dll", false},
        {"C:\\x\\TestModuleA.dll", false},
        {"C:TestModuleA.dll", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        plat::LibraryHandle handle = plat::LoadLibrary(c.name);
        EXPECT_EQ(handle != nullptr, c.accepted);
        if (handle) {
            // Frees every accepted load, so no count stays behind to keep the library mapped.
            plat::FreeLibrary(handle);
        } else {
            // Finding "refused" at position 0 means the text starts with it. This tells a name
            // that was turned down from one that was searched for and not found.
            EXPECT_EQ(plat::GetLastLibraryError().rfind("refused", 0), 0u)
                << plat::GetLastLibraryError();
        }
    }
}

TEST(PlatLibrary, MissingFilesFoldersAndNonLibrariesAnswerNull) {
    voxtest::TempFolder folder;
    folder.MakeFile("Junk.so", "not a library\n");
    folder.MakeFolder("Folder.so");
    // The loader looks in the program's folder, so moving the program's name into the temporary
    // folder moves the search there. No file called "program" has to exist.
    plat::SetModuleFileNameForTesting(plat::MapToWindowsPath(folder.Path() + "/program", false));
    EXPECT_EQ(plat::LoadLibrary("Missing.dll"), nullptr);
    EXPECT_NE(plat::GetLastLibraryError().find("no library file"), std::string::npos);
    // The folder does match the name Folder.so, but a match that is not a loadable file still
    // answers null.
    EXPECT_EQ(plat::LoadLibrary("Folder.dll"), nullptr);
    EXPECT_EQ(plat::LoadLibrary("junk.dll"), nullptr);
    EXPECT_NE(plat::GetLastLibraryError().find("Junk.so"), std::string::npos)
        << "the loader's own text: " << plat::GetLastLibraryError();
    // The test libraries are not in this folder, and nothing else is searched.
    EXPECT_EQ(plat::LoadLibrary("TestModuleA.dll"), nullptr);
    plat::SetModuleFileNameForTesting("");
}

// Lowering before comparing changes the order, not just equality: 'A' (0x41) sorts before '_'
// (0x5F), but as 'a' (0x61) it sorts after it.
TEST(PlatLibrary, NamesCompareLowerCasedAsInTheCLocale) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"VeldUI.dll", "veldui.DLL", 0},
        {"Graven.dll", "VeldUI.dll", -1},
        {"a", "B", -1},
        {"_", "a", -1}, // '_' sorts before letters once they are lowered
        {"A", "_", 1},
        {"ab", "a", 1},
        {"\xC4", "\xE4", -1}, // no letters beyond ASCII
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const int result = plat::CompareLibraryNames(c.a, c.b);
        // Reduces the result to -1, 0 or 1, because only its sign is promised; -5 becomes 0 - 1 =
        // -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
}

} // namespace
