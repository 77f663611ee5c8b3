// The COM object with real libraries: TestModuleA.so, TestModuleB.so and their variants
// lie beside this program (tests/modules).
#include "framework/core/QNApp.h"
#include "framework/core/QNCOMW95.h"
#include "framework/core/QNFramework.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "tests/modules/TestModuleProbe.h"
#include "tests/support/TempFolder.h"

#include "platform/PlatLibrary.h"
#include "platform/PlatPaths.h"
#include "platform/PlatSystem.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// MappedModules answers in this order and the tests compare its result as a whole, so the order
// here decides the expected vectors. ModuleFile finds only modules that are listed here.
const char* const kModules[] = {"TestModuleA", "TestModuleB", "TestModuleInitFails",
                                "TestModuleNoEnum", "TestModuleRegisterFails"};

// The file that the loader opens for "<stem>.dll" beside this program (found once, before
// any test moves the program's folder).
std::string ModuleFile(const std::string& stem) {
    // Filled on the first call. SetUp makes that call through MappedModules, so AddLibraryCases
    // can later change the program's path without changing these answers.
    static const std::map<std::string, std::string> files = [] {
        std::map<std::string, std::string> found;
        for (const char* name : kModules) {
            std::string path;
            if (plat::ResolveLibraryPath((std::string(name) + ".dll").c_str(), &path)) {
                found[name] = path;
            }
        }
        return found;
    }();
    auto it = files.find(stem);
    // A stem that was not found fails the test here but does not stop it; the empty string then
    // makes IsMapped answer false.
    EXPECT_NE(it, files.end()) << stem << ".so is not beside the test program";
    return it == files.end() ? std::string() : it->second;
}

// Searches the kernel's list of this process's mappings for the path as a plain substring. The
// empty path is ruled out first because find would report it at position 0, which would count as
// mapped.
bool IsMapped(const std::string& hostPath) {
    std::ifstream maps("/proc/self/maps");
    std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return !hostPath.empty() && all.find(hostPath) != std::string::npos;
}

// Gives stems, not paths, so an expectation needs no folder. An empty result speaks only for the
// modules in kModules; other libraries are not looked at.
std::vector<std::string> MappedModules() {
    std::vector<std::string> mapped;
    for (const char* stem : kModules) {
        if (IsMapped(ModuleFile(stem))) {
            mapped.push_back(stem);
        }
    }
    return mapped;
}

// Answers null if the creation fails. Otherwise the caller owns one reference and has to Release
// it, or the library counts as in use and TearDown finds it still mapped.
cITestModuleProbe* Make(cIQNCOM* com, u32 clsid) {
    void* out = nullptr;
    if (!com->CreateInstance(clsid, kIID_TestModuleProbe, &out)) {
        return nullptr;
    }
    return static_cast<cITestModuleProbe*>(out);
}

std::string PathOf(cITestModuleProbe* probe) {
    cQNString path;
    probe->GetModulePath(&path);
    return path.Text();
}

// The hosts of the locator entries of one scheme, in order.
std::vector<std::string> Hosts(cQNLocatorTable* table, const char* scheme) {
    std::vector<std::string> hosts;
    table->ForEach(
        scheme,
        [](const cQNString* host, const cQNString*, void* context) {
            static_cast<std::vector<std::string>*>(context)->push_back(host->Text());
            return true;
        },
        &hosts);
    return hosts;
}

// Asks the library through its own export, not through the COM object. A missing entry answers
// false, the same as a library in use. The library must be loaded, as the record's handle is used.
bool CanUnloadNow(sQNLibraryRecord* library) {
    auto entry =
        reinterpret_cast<bool (*)()>(plat::GetLibraryEntry(library->handle, "QNDllCanUnloadNow"));
    return entry && entry();
}

// A framework object of its own for each test; every library has left the process at
// the end.
class COMTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A library left over from an earlier test would spoil the init counts and mapping checks,
        // so the test body does not run in that case.
        ASSERT_EQ(MappedModules(), std::vector<std::string>{});
        // Taken before the framework exists, so that TearDown can bring the program's count back
        // down to this value.
        programCount = QNCOMModule()->GetModuleRefCount();
        framework = static_cast<cQNFrameworkW95*>(QNNewFramework());
        QNSetFramework(framework);
        com = framework->GetCOM();
    }
    void TearDown() override {
        // Checked before the framework is deleted, so the test itself must have had its libraries
        // unloaded, by Shutdown or UnloadUnusedLibraries.
        EXPECT_EQ(MappedModules(), std::vector<std::string>{});
        QNDeleteFramework(framework);
        QNSetFramework(nullptr);
        // A library never gives back the reference it took on the framework; that
        // framework is gone now, and the program's count drops what was held on it.
        while (QNCOMModule()->GetModuleRefCount() > programCount) {
            QNCOMModule()->ReleaseModule();
        }
    }

    cQNFrameworkW95* framework = nullptr;
    cQNCOM* com = nullptr;
    u32 programCount = 0;
};

TEST_F(COMTest, EachModuleHasItsOwnRegistryAndLiveCount) {
    ASSERT_TRUE(com->Initialize());
    ASSERT_TRUE(com->AddLibrary("TestModuleA.dll"));
    ASSERT_TRUE(com->AddLibrary("TestModuleB.dll"));
    sQNLibraryRecord* recordA = com->FindLibrary("TestModuleA.dll");
    sQNLibraryRecord* recordB = com->FindLibrary("TestModuleB.dll");
    ASSERT_TRUE(recordA && recordB);
    // The entries stand in the order of the AddLibrary calls.
    EXPECT_EQ(Hosts(framework->GetLocatorTable(), "testmod"),
              (std::vector<std::string>{"0x0000A001", "0x0000B001"}));
    cQNString host("0x0000B001");
    cQNString rest;
    EXPECT_TRUE(framework->GetLocatorTable()->Find("testmod", &host, &rest));
    EXPECT_EQ(rest.Text(), "1");

    cITestModuleProbe* a = Make(com, TestModuleClass(kTestModuleA));
    cITestModuleProbe* b = Make(com, TestModuleClass(kTestModuleB));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetTag(), kTestModuleA);
    EXPECT_EQ(b->GetTag(), kTestModuleB);
    cQNCOMModule* registryA = a->GetRegistry();
    cQNCOMModule* registryB = b->GetRegistry();
    cQNCOMModule* program = QNCOMModule();
    EXPECT_NE(registryA, registryB);
    EXPECT_NE(registryA, program);
    EXPECT_NE(registryB, program);
    // Each library obtained the framework through the COM object it was handed.
    EXPECT_EQ(a->GetFramework(), static_cast<cIQNFramework*>(framework));
    EXPECT_EQ(registryA->GetCOM(), static_cast<cIQNCOM*>(com));
    EXPECT_EQ(PathOf(a), "TestModuleA.dll");

    // Read after the libraries were loaded, and hides the fixture's member of the same name. It is
    // a baseline: objects made in a library must not move it.
    const u32 programCount = program->GetModuleRefCount();
    EXPECT_EQ(registryA->GetModuleRefCount(), 1u);
    EXPECT_EQ(registryB->GetModuleRefCount(), 1u);
    cITestModuleProbe* another = Make(com, TestModuleClass(kTestModuleA));
    ASSERT_TRUE(another);
    another->AddRef();
    // The count follows references, not objects: one for a, one for another and one from the extra
    // AddRef make 3.
    EXPECT_EQ(registryA->GetModuleRefCount(), 3u);
    EXPECT_EQ(registryB->GetModuleRefCount(), 1u);
    EXPECT_EQ(program->GetModuleRefCount(), programCount);
    EXPECT_FALSE(CanUnloadNow(recordA));

    // One Release answers Make and one the AddRef; a's Release then takes the count from 1 to 0.
    another->Release();
    another->Release();
    a->Release();
    // A is still mapped (nothing unloaded it), so its registry can still be asked.
    EXPECT_EQ(registryA->GetModuleRefCount(), 0u);
    EXPECT_TRUE(CanUnloadNow(recordA));
    EXPECT_FALSE(CanUnloadNow(recordB));
    EXPECT_EQ(registryB->GetModuleRefCount(), 1u);
    EXPECT_EQ(program->GetModuleRefCount(), programCount);

    b->Release();
    EXPECT_TRUE(CanUnloadNow(recordB));
    // The registries belong to the libraries that this call unloads, so registryA and registryB
    // must not be used after it.
    EXPECT_TRUE(com->GetInterface()->Shutdown());
}

TEST_F(COMTest, AnUnusedLibraryIsUnloadedAndLoadedAgainFresh) {
    ASSERT_TRUE(com->Initialize());
    ASSERT_TRUE(com->AddLibrary("TestModuleA.dll"));
    sQNLibraryRecord* record = com->FindLibrary("TestModuleA.dll");
    const std::string file = ModuleFile("TestModuleA");
    cITestModuleProbe* held = Make(com, TestModuleClass(kTestModuleA));
    ASSERT_TRUE(held);
    // Makes and drops a second object. The library is already loaded, so its init count must stay
    // at 1.
    Make(com, TestModuleClass(kTestModuleA))->Release();
    EXPECT_EQ(held->GetInitCount(), 1u);
    EXPECT_EQ(held->GetAppRegisterCount(), 1u);

    com->UnloadUnusedLibraries();
    EXPECT_TRUE(record->loaded);
    EXPECT_TRUE(IsMapped(file));
    held->Release();
    com->UnloadUnusedLibraries();
    // The record outlives the unloading and is reused: the same pointer shows loaded as false here
    // and as true after the next Make.
    EXPECT_FALSE(record->loaded);
    EXPECT_FALSE(IsMapped(file));

    // No new AddLibrary is needed: the class is still known, and creating an instance loads the
    // library on demand.
    cITestModuleProbe* again = Make(com, TestModuleClass(kTestModuleA));
    ASSERT_TRUE(again);
    EXPECT_TRUE(record->loaded);
    EXPECT_TRUE(IsMapped(file));
    // The counters live in the library, so the new mapping starts from zero and one initialisation
    // gives 1. Loading on demand does not repeat the application registration, hence 0 where
    // AddLibrary gave 1.
    EXPECT_EQ(again->GetInitCount(), 1u);
    EXPECT_EQ(again->GetAppRegisterCount(), 0u);
    EXPECT_EQ(again->GetLiveCount(), 1u);
    EXPECT_EQ(PathOf(again), "TestModuleA.dll");
    // The entry from the first load is still there once, neither removed by the unloading nor
    // doubled by the reload.
    EXPECT_EQ(Hosts(framework->GetLocatorTable(), "testmod"),
              std::vector<std::string>{"0x0000A001"});
    again->Release();
    EXPECT_TRUE(com->GetInterface()->Shutdown());
    EXPECT_FALSE(IsMapped(file));
}

TEST_F(COMTest, ShutdownKeepsALibraryWhoseObjectsAreStillAlive) {
    ASSERT_TRUE(com->Initialize());
    ASSERT_TRUE(com->AddLibrary("TestModuleA.dll"));
    ASSERT_TRUE(com->AddLibrary("TestModuleB.dll"));
    cITestModuleProbe* survivor = Make(com, TestModuleClass(kTestModuleA));
    ASSERT_TRUE(survivor);

    EXPECT_TRUE(com->GetInterface()->Shutdown());
    EXPECT_FALSE(com->IsInitialized());
    // B had no live objects and was unloaded; A stays because of survivor.
    EXPECT_EQ(MappedModules(), std::vector<std::string>{"TestModuleA"});
    EXPECT_TRUE(com->FindLibrary("TestModuleA.dll")->loaded);
    EXPECT_FALSE(com->FindLibrary("TestModuleB.dll")->loaded);
    std::string log;
    cQNDebugStreamW95* stream = framework->GetMemberDebugStream();
    // Joins the debug stream into one text, to show that the shutdown named the library it kept
    // and not the one it freed.
    for (u32 i = 0; i < stream->GetLineCount(); ++i) {
        log += stream->GetLine(i).Text() + "\n";
    }
    EXPECT_NE(log.find("TestModuleA.dll"), std::string::npos) << log;
    EXPECT_EQ(log.find("TestModuleB.dll"), std::string::npos) << log;

    // Its code is still there for the last Release.
    EXPECT_EQ(survivor->Release(), 0u);
    // The sweep also works after Shutdown. Without it A would stay mapped and TearDown would
    // report it.
    com->UnloadUnusedLibraries();
    EXPECT_EQ(MappedModules(), std::vector<std::string>{});
}

struct AddCase {
    const char* label;
    std::vector<const char*> names; // added in this order
    std::vector<bool> answers;
    // Failed and refused names leave a record too: four refused names give 4, while one name added
    // twice gives 1.
    u32 records;
    std::vector<std::string> mapped; // after the adds
    std::vector<u32> knownClasses;   // exactly these classes are known after the adds
    // Extra checks, run before Shutdown while the added libraries are still loaded; may be null.
    std::function<void(cQNCOM*)> more;
    const char* failure = nullptr; // found in the loader's reason after each failed add
};

TEST_F(COMTest, AddLibraryCases) {
    voxtest::TempFolder folder;
    // No file is created at this path; it serves to place the program in the folder that holds
    // Junk.so.
    const std::string junkProgram = folder.Path() + "/program/test_core";
    folder.MakeFile("program/Junk.so", "This is a text file, not a library.\n");
    folder.MakeFolder("cwd");
    // A working library, so a failure to load it comes from where it lies and not from its
    // contents.
    std::filesystem::copy_file(ModuleFile("TestModuleA"), folder.Path() + "/cwd/CwdOnly.so");
    const std::string cwdCopy = folder.Path() + "/cwd/CwdOnly.so";
    // The classes known once TestModuleA is added alone. The class count is compared with the size
    // of this list, so it has to be complete.
    const std::vector<u32> ownA = {TestModuleClass(kTestModuleA), kCLSID_TestVersioned,
                                   kCLSID_TestEqualVersions, kCLSID_TestAlsoInProgram};

    const AddCase cases[] = {
        {"one library under two letter cases",
         {"TestModuleA.dll", "testmodulea.dll"},
         {true, true},
         1,
         {"TestModuleA"},
         ownA,
         [](cQNCOM* com) {
             cITestModuleProbe* probe = Make(com, TestModuleClass(kTestModuleA));
             ASSERT_TRUE(probe);
             // Both spellings share one record, and the second add does not initialise the library
             // again.
             EXPECT_EQ(probe->GetInitCount(), 1u);
             EXPECT_EQ(PathOf(probe), "TestModuleA.dll");
             probe->Release();
         }},
        {"the file is matched without case; the library gets the name as given",
         {"testmodulea.dll"},
         {true},
         1,
         {"TestModuleA"},
         ownA,
         [](cQNCOM* com) {
             cITestModuleProbe* probe = Make(com, TestModuleClass(kTestModuleA));
             ASSERT_TRUE(probe);
             EXPECT_EQ(PathOf(probe), "testmodulea.dll");
             probe->Release();
         }},
        {"a missing library is skipped and added once",
         {"Missing.dll", "Missing.dll"},
         {false, true},
         1,
         {},
         {},
         nullptr,
         "no library file"},
        {"a text file is skipped like a missing library",
         {"Junk.dll"},
         {false},
         1,
         {},
         {},
         nullptr,
         "Junk.so"},
        {"names with a folder part or without .dll are refused",
         {"..\\TestModuleA.dll", "sub/TestModuleA.dll", "C:\\x\\TestModuleA.dll", "TestModuleA.so"},
         {false, false, false, false},
         4,
         {},
         {},
         nullptr,
         "refused library name"},
        {"a library only in the current folder is not found",
         {"CwdOnly.dll"},
         {false},
         1,
         {},
         {},
         [&](cQNCOM*) { EXPECT_FALSE(IsMapped(cwdCopy)); }},
        {"a library whose initialisation fails is freed",
         {"TestModuleInitFails.dll"},
         {false},
         1,
         {},
         {},
         nullptr},
        {"a library without its class enumeration is freed",
         {"TestModuleNoEnum.dll"},
         {false},
         1,
         {},
         {},
         nullptr},
        {"a library whose registration fails is freed but its classes stay known",
         {"TestModuleRegisterFails.dll"},
         {false},
         1,
         {},
         {TestModuleClass(kTestModuleRegisterFails)},
         [](cQNCOM* com) {
             EXPECT_EQ(MappedModules(), std::vector<std::string>{});
             // Nothing is mapped after the failed registration, but the class still leads to the
             // library, so Make loads it again. This path does not register, which leaves the
             // register count at 0.
             cITestModuleProbe* probe = Make(com, TestModuleClass(kTestModuleRegisterFails));
             ASSERT_TRUE(probe);
             EXPECT_EQ(MappedModules(), std::vector<std::string>{"TestModuleRegisterFails"});
             EXPECT_EQ(probe->GetInitCount(), 1u);
             EXPECT_EQ(probe->GetAppRegisterCount(), 0u);
             probe->Release();
         }},
    };

    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    for (const AddCase& row : cases) {
        SCOPED_TRACE(row.label);
        const std::string first = row.names.front();
        // The first name selects a row's setup, so another row starting with Junk.dll or
        // CwdOnly.dll would get the same one.
        if (first == "Junk.dll") {
            plat::SetModuleFileNameForTesting(plat::MapToWindowsPath(junkProgram, false));
        }
        if (first == "CwdOnly.dll") {
            ASSERT_EQ(chdir((folder.Path() + "/cwd").c_str()), 0);
        }
        // A new COM object starts without records or classes, so the counts below belong to this
        // row alone.
        cQNCOMW95 fresh;
        ASSERT_TRUE(fresh.Initialize());
        for (size_t i = 0; i < row.names.size(); ++i) {
            // The second Missing.dll answers true although nothing was loaded: the name already
            // has its record.
            EXPECT_EQ(fresh.AddLibrary(row.names[i]), row.answers[i]) << row.names[i];
            if (row.failure && !row.answers[i]) {
                EXPECT_NE(plat::GetLastLibraryError().find(row.failure), std::string::npos)
                    << row.names[i] << ": " << plat::GetLastLibraryError();
            }
        }
        EXPECT_EQ(fresh.GetLibraryCount(), row.records);
        EXPECT_EQ(MappedModules(), row.mapped);
        // The equal count and the lookups together show that the known classes are exactly the
        // listed ones.
        EXPECT_EQ(fresh.GetClassCount(), row.knownClasses.size());
        for (u32 clsid : row.knownClasses) {
            EXPECT_NE(fresh.FindClassLibrary(clsid, nullptr), nullptr) << std::hex << clsid;
        }
        if (row.more) {
            row.more(&fresh);
        }
        EXPECT_TRUE(fresh.GetInterface()->Shutdown());
        EXPECT_EQ(MappedModules(), std::vector<std::string>{});
        plat::SetModuleFileNameForTesting("");
        ASSERT_EQ(chdir(cwd), 0);
    }
}

TEST_F(COMTest, TheHighestVersionOwnsAClassAndTheFirstLibraryKeepsATie) {
    struct Order {
        std::vector<const char*> names;
        u32 versionedFrom;
        u32 equalFrom;
    };
    // B has the higher version of the versioned class and wins from either position. The other
    // class has equal versions, so its owner follows the order: A in the first row, B in the
    // second.
    const Order orders[] = {
        {{"TestModuleA.dll", "TestModuleB.dll"}, kTestModuleB, kTestModuleA},
        {{"TestModuleB.dll", "TestModuleA.dll"}, kTestModuleB, kTestModuleB},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.names.front());
        cQNCOMW95 fresh;
        ASSERT_TRUE(fresh.Initialize());
        for (const char* name : order.names) {
            ASSERT_TRUE(fresh.AddLibrary(name));
        }
        u32 version = 0;
        ASSERT_TRUE(fresh.FindClassLibrary(kCLSID_TestVersioned, &version));
        EXPECT_EQ(version, 2u);
        cITestModuleProbe* versioned = Make(&fresh, kCLSID_TestVersioned);
        cITestModuleProbe* equal = Make(&fresh, kCLSID_TestEqualVersions);
        ASSERT_TRUE(versioned && equal);
        EXPECT_EQ(versioned->GetTag(), order.versionedFrom);
        EXPECT_EQ(equal->GetTag(), order.equalFrom);
        versioned->Release();
        equal->Release();
        EXPECT_TRUE(fresh.GetInterface()->Shutdown());
    }
}

// A plain reference-counted object. It answers the unknown interface but not the probe's, which
// tells it apart from the library's object of the same class id.
cIQNUnknown* MakeProgramObject() {
    return new cQNRefCounted;
}

TEST_F(COMTest, ALibraryClassWinsOverTheProgramsClassOfTheSameId) {
    // The program's registry lasts as long as the process, so the class is entered once even if
    // the test is repeated in one run.
    static bool entered = false;
    if (!entered) {
        QNCOMModule()->AddClass(kCLSID_TestAlsoInProgram, MakeProgramObject, 0);
        entered = true;
    }
    ASSERT_TRUE(com->Initialize());
    void* out = nullptr;
    ASSERT_TRUE(com->CreateInstance(kCLSID_TestAlsoInProgram, kIID_IQNUnknown, &out));
    EXPECT_FALSE(com->CreateInstance(kCLSID_TestAlsoInProgram, kIID_TestModuleProbe, &out));
    // out still holds the object from the first call, since the failed CreateInstance does not
    // write to it.
    static_cast<cIQNUnknown*>(out)->Release();

    ASSERT_TRUE(com->AddLibrary("TestModuleA.dll"));
    cITestModuleProbe* probe = Make(com, kCLSID_TestAlsoInProgram);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->GetTag(), kTestModuleA);
    probe->Release();
    EXPECT_TRUE(com->GetInterface()->Shutdown());
}

TEST_F(COMTest, ClassThousandIsTheFrameworkAndUnknownClassesLeaveOutAlone) {
    void* out = nullptr;
    // Initialize was not called: the framework's class is answered without it.
    ASSERT_TRUE(com->CreateInstance(kCLSID_QNFramework, kIID_IQNFramework, &out));
    EXPECT_EQ(out, static_cast<cIQNFramework*>(framework));
    ASSERT_TRUE(com->CreateInstance(kCLSID_QNFramework, kIID_IQNUnknown, &out));
    // The pointers are compared by address, so the cast has to go through the cQNRefCounted base
    // by name.
    EXPECT_EQ(out, static_cast<cIQNUnknown*>(static_cast<cQNRefCounted*>(framework)));
    // One Release for each of the two successful CreateInstance calls.
    framework->Release();
    framework->Release();

    // A made-up address that is compared but never followed. It shows that neither an unknown
    // class nor an unknown interface writes to out, not even null.
    void* const sentinel = reinterpret_cast<void*>(0x5EE);
    out = sentinel;
    EXPECT_FALSE(com->CreateInstance(0x7E5E7E5E, kIID_IQNUnknown, &out));
    EXPECT_FALSE(com->CreateInstance(kCLSID_QNFramework, 0xBAD, &out));
    EXPECT_EQ(out, sentinel);
}

// Counts how often the COM object calls the class hook.
class cCountingApp : public cQNApp {
public:
    cCountingApp() : cQNApp("Counting.exe") {}
    bool Init() override { return true; }
    void OnRegisterClasses() override { ++registered; }
    int registered = 0;
};

TEST_F(COMTest, InitializeRunsTheClassHookOnceAndNeedsTheProgramsRegistry) {
    cCountingApp app;
    framework->SetApp(&app);
    EXPECT_TRUE(com->Initialize());
    // The second call also answers true but must not run the hook again.
    EXPECT_TRUE(com->Initialize());
    EXPECT_EQ(app.registered, 1);
    EXPECT_TRUE(com->IsInitialized());
    EXPECT_TRUE(com->GetInterface()->Shutdown());
    // app is a local object, so the framework has to let go of it before the test returns.
    framework->SetApp(nullptr);

    // Without a framework the program's registry refuses its initialisation.
    QNSetFramework(nullptr);
    cQNCOMW95 alone;
    EXPECT_FALSE(alone.Initialize());
    EXPECT_FALSE(alone.IsInitialized());
    QNSetFramework(framework);
}

TEST_F(COMTest, ShutdownFreesEveryLibraryAndTheTablesKeepTheirEntries) {
    ASSERT_TRUE(com->Initialize());
    ASSERT_TRUE(com->AddLibrary("TestModuleA.dll"));
    ASSERT_TRUE(com->AddLibrary("TestModuleB.dll"));
    EXPECT_FALSE(com->AddLibrary("Missing.dll"));
    Make(com, kCLSID_TestVersioned)->Release();
    const u32 classes = com->GetClassCount();
    EXPECT_EQ(MappedModules(), (std::vector<std::string>{"TestModuleA", "TestModuleB"}));

    EXPECT_TRUE(com->GetInterface()->Shutdown());
    EXPECT_FALSE(com->IsInitialized());
    EXPECT_EQ(MappedModules(), std::vector<std::string>{});
    // Three records: the two libraries and the missing one. Shutdown unloads code but removes
    // neither records nor classes.
    EXPECT_EQ(com->GetLibraryCount(), 3u);
    EXPECT_EQ(com->GetClassCount(), classes);
    EXPECT_TRUE(com->GetInterface()->Shutdown()) << "a second shutdown has nothing to do";
}

} // namespace
