/*
 * Tests the framework object on its own, outside the run routine: interface queries, service
 * lookup, folders, error boxes and the hard exit. A test body runs in a child process, where
 * NewFramework makes a framework and installs it as the global one before it is used. Results come
 * back through the child's exit status, where a distinct number names the check that failed, or as
 * lines written with ChildLog, and the parent compares them. Text from the error boxes and from
 * plain stdio arrives in separate fields of the result.
 */
#include "TestApp.h"

#include "framework/core/QNDirectoriesW95.h"
#include "framework/core/QNFramework.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "tests/support/ChildProcess.h"

#include "platform/PlatQueue.h"
#include "platform/PlatSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using voxtest::ChildLog;
using voxtest::RunInChild;

// A framework object that stands alone in the child, as after step 2 of the run routine.
cQNFrameworkW95* NewFramework() {
    // The downcast is unchecked, so it relies on QNNewFramework having made a cQNFrameworkW95.
    auto* framework = static_cast<cQNFrameworkW95*>(QNNewFramework());
    QNSetFramework(framework);
    return framework;
}

TEST(Framework, AnswersItsInterfacesAndNeverDeletesThroughItsCount) {
    auto result = RunInChild([] {
        cQNFrameworkW95* framework = NewFramework();
        void* out = nullptr;
        // The answer is compared with a cast pointer because a base class may lie at another
        // address than the object.
        if (!framework->QueryInterface(kIID_IQNFramework, &out) ||
            out != static_cast<cIQNFramework*>(framework)) {
            return 1;
        }
        void* unknown = nullptr;
        // The cast goes by way of cQNRefCounted to name which cIQNUnknown base the answer has to
        // be.
        if (!framework->QueryInterface(kIID_IQNUnknown, &unknown) ||
            unknown != static_cast<cIQNUnknown*>(static_cast<cQNRefCounted*>(framework))) {
            return 2;
        }
        if (framework->QueryInterface(kIID_IQNSystemService, &out)) {
            return 3;
        }
        // Two releases follow the two successful queries; the next two must both answer 0.
        framework->Release();
        framework->Release();
        if (framework->Release() != 0 || framework->Release() != 0) {
            return 4; // at 0 it stays 0 and the object lives
        }
        // Creating the framework class must hand back this same object, which is still usable
        // although its count was at 0.
        if (framework->GetCOM()->CreateInstance(kCLSID_QNFramework, kIID_IQNFramework, &out) !=
                true ||
            out != static_cast<cIQNFramework*>(framework)) {
            return 5;
        }
        framework->Release();
        return 0;
    });
    EXPECT_EQ(result.status, 0);
}

TEST(Framework, DebugThrowsAndExceptionsAreCaughtAsTheirInterfaces) {
    auto result = RunInChild([] {
        cQNFrameworkW95* framework = NewFramework();
        try {
            // Should Debug return without throwing, the first expected line would be missing from
            // the log.
            framework->Debug(1, 2);
        } catch (cIQNException& e) {
            ChildLog(e.GetMessage());
        }
        try {
            // The handler knows only the base interface, so the message has to be reached through
            // QueryInterface.
            throw cKXException(cQNString("as unknown"));
        } catch (cIQNUnknown& e) {
            void* out = nullptr;
            if (e.QueryInterface(kIID_IQNException, &out)) {
                ChildLog(static_cast<cIQNException*>(out)->GetMessage());
                // Released inside the handler, because the exception object is destroyed when the
                // handler ends.
                static_cast<cIQNException*>(out)->Release();
            }
        }
        return 0;
    });
    EXPECT_EQ(result.log, "No debugging in Release mode\nas unknown\n");
}

TEST(Framework, QueryServiceWeakFindsFromTheLowestPriorityAndBorrows) {
    auto result = RunInChild([] {
        cQNFrameworkW95* framework = NewFramework();
        voxtest::cRecordingService low("low", -5);
        voxtest::cRecordingService high("high", 50);
        // The higher priority goes in first, so finding low cannot come from the order of adding.
        framework->GetServiceList()->Add(&high);
        framework->GetServiceList()->Add(&low);
        // Counted after Add, so that a reference taken by the list does not blur the comparisons.
        u32 before = low.GetRefCount();
        void* out = nullptr;
        if (!framework->QueryServiceWeak(kIID_IQNSystemService, &out)) {
            return 1;
        }
        if (out != static_cast<cIQNSystemService*>(&low) || low.GetRefCount() != before) {
            return 2;
        }
        if (!framework->QueryService(kIID_IQNSystemService, &out) ||
            low.GetRefCount() != before + 1) {
            return 3;
        }
        low.Release();
        if (framework->QueryServiceWeak(0xBAD, &out)) {
            return 4;
        }
        // The services live on this lambda's stack and have to be shut down before it returns.
        framework->GetServiceList()->ShutdownAll();
        return 0;
    });
    EXPECT_EQ(result.status, 0);
}

TEST(Framework, SoundSystemIsGoneAfterStopServices) {
    auto result = RunInChild([] {
        cQNFrameworkW95* framework = NewFramework();
        // Without this check a framework that never had a sound system would pass the one below.
        if (!framework->GetSoundSystem()) {
            return 1;
        }
        framework->StopServices();
        return framework->GetSoundSystem() == nullptr ? 0 : 2;
    });
    EXPECT_EQ(result.status, 0);
}

TEST(Framework, ResourcePathIsTheProgramFolderAndRes) {
    auto result = RunInChild([] {
        NewFramework();
        cQNString path;
        QNGetResourcePath(&path);
        ChildLog(path.Text());
        return 0;
    });
    std::string module = plat::GetModuleFileName();
    std::string folder = module.substr(0, module.rfind('\\') + 1);
    EXPECT_EQ(result.log, folder + "Res\\\n");
}

TEST(Framework, DirectoriesComeFromTheModuleFileName) {
    auto result = RunInChild([] {
        // Set before the framework is made, so the name is in place whenever the directories are
        // worked out.
        plat::SetModuleFileNameForTesting("C:\\Games\\Voxwright\\Voxwright.exe");
        cIQNDirectories* dirs = NewFramework()->GetDirectories();
        ChildLog(dirs->GetProgramDrive());
        ChildLog(dirs->GetProgramDirectory());
        ChildLog(dirs->GetProgramName());
        ChildLog(dirs->GetProgramExtension());
        ChildLog(dirs->GetDataDirectory());
        return 0;
    });
    EXPECT_EQ(result.log,
              "C:\\\nC:\\Games\\Voxwright\\\nVoxwright\n.exe\nC:\\Games\\Voxwright\\\n");
}

struct BoxResult {
    std::string errorOut;
    bool quitWaits = false;
    i32 quitCode = 0;
};

// Runs one error box in a child and reports what it printed and posted.
voxtest::ChildResult RunBox(const std::function<void(cQNFrameworkW95*)>& box) {
    return RunInChild([&] {
        cQNFrameworkW95* framework = NewFramework();
        box(framework);
        // Logged only on failure: an extra line breaks the exact log that the caller expects.
        if (framework->GetMemberDisplay()->GetGDICount() != 0) {
            ChildLog("gdi count left");
        }
        plat::Message m;
        if (plat::PeekMessage(&m, nullptr, 0, 0, true) && m.message == plat::kMsgQuit) {
            // Going through 32 bits first turns 0xFFFFFFFF back into -1, even where wParam is
            // wider.
            ChildLog("quit " + std::to_string(static_cast<i32>(static_cast<u32>(m.wParam))));
        }
        return 0;
    });
}

TEST(Framework, ErrorBoxesShowTheirTextsAndQuitWithMinusOne) {
    struct Case {
        std::function<void(cQNFrameworkW95*)> box;
        std::string printed;
    } cases[] = {
        {[](cQNFrameworkW95* f) {
             cKXException e(cQNString("boom"), cQNString("x.cpp"), 12);
             f->ReportException(&e);
         },
         "Exception Encountered\nboom : File x.cpp, Line 12\n"},
        {[](cQNFrameworkW95* f) {
             cKXException e(cQNString("boom"));
             f->ReportException(&e);
         },
         "Exception Encountered\nboom : File , Line 0\n"},
        {[](cQNFrameworkW95* f) {
             cKXException e(cQNString("no memory left"));
             f->ReportMemoryException(&e);
         },
         "Memory Exception Encountered\nno memory left\n"},
        {[](cQNFrameworkW95* f) {
             cKXException e(cQNString("a == b"), cQNString("x.cpp"), 12);
             f->ReportAssertion(&e);
         },
         "Assertion Failed In Application test_host\nx.cpp(12):\n   KX_ASSERT( a == b )\n"
         "Click OK to abort the program,\nor Cancel to continue at your own risk\n\n"},
        {[](cQNFrameworkW95* f) { f->ReportUnknownException(); },
         "Exception Encountered\n??? Unknown Exception\n"},
    };
    for (const Case& c : cases) {
        // Each case gets a child of its own, so a quit message left by one box cannot be read as
        // another's.
        auto result = RunBox(c.box);
        EXPECT_EQ(result.errorOut, c.printed);
        EXPECT_EQ(result.log, "quit -1\n");
    }
}

TEST(Framework, FatalExitEndsAtOnceWithoutExitHooks) {
    auto result = RunInChild([] {
        cQNFrameworkW95* framework = NewFramework();
        // A static local is destroyed by the normal exit path, so its text in the output would
        // show that this path was taken.
        static struct Noisy {
            ~Noisy() { std::fputs("static destructor ran\n", stdout); }
        } noisy;
        std::atexit([] { std::fputs("exit hook ran\n", stdout); });
        // Without a flush this text is lost if the process just stops, so finding it in the output
        // shows that Exit writes out stdout although it skips the hooks.
        std::fputs("printed before", stdout); // still buffered
        framework->Exit(7);
        return 0;
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 7);
    EXPECT_EQ(result.output, "printed before");
}

} // namespace
