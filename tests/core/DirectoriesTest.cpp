/*
 * Checks how the program's own folders and those of an installation medium are worked out. Most
 * cases run in a child process that sets a program file name, adds test drives and logs what the
 * getters return. The parent then compares the log, and the child's settings end with it. Order
 * matters within a case: settings and drives must be in place before the first getter that needs
 * them, because the settings file and the medium search are evaluated once and their results kept.
 */
#include "framework/core/QNApp.h"
#include "framework/core/QNDirectoriesW95.h"
#include "framework/core/QNFramework.h"
#include "framework/host/QNRunFramework.h"

#include "platform/PlatDrives.h"
#include "platform/PlatPaths.h"
#include "platform/PlatSystem.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using voxtest::ChildLog;
using voxtest::RunInChild;

// Callers append a file name directly to the result, so it has to end in a backslash.
std::string WinFolder(const std::string& host) {
    return plat::MapToWindowsPath(host, true);
}

void WriteFile(const std::string& host, const std::string& bytes) {
    // Truncating makes a second write replace the whole file, which the test that edits settings
    // between two reads depends on.
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs the body in a child whose program file is `program` (a Windows-shaped path).
voxtest::ChildResult WithProgram(const std::string& program,
                                 const std::function<void(cQNDirectoriesW95&)>& body) {
    return RunInChild([&] {
        // Set before the object is built, so the body sees this path whether it is read in the
        // constructor or on first use.
        plat::SetModuleFileNameForTesting(program);
        cQNDirectoriesW95 directories;
        body(directories);
        return 0;
    });
}

TEST(QNDirectories, ProgramPathComesFromTheModuleFileName) {
    auto result = WithProgram("C:\\Games\\Voxwright\\Voxwright.exe", [](cQNDirectoriesW95& d) {
        ChildLog(d.GetProgramDrive());
        ChildLog(d.GetProgramDirectory());
        ChildLog(d.GetProgramName());
        ChildLog(d.GetProgramExtension());
    });
    // Drive and directory keep their closing backslash and the extension keeps its dot, so
    // directory, name and extension join into the full path again.
    EXPECT_EQ(result.log, "C:\\\nC:\\Games\\Voxwright\\\nVoxwright\n.exe\n");

    // No fixed buffer: a long program path comes through whole.
    std::string deep = "C:";
    // Each round adds 19 characters, so the loop ends at 610.
    while (deep.size() < 600) {
        deep += "\\Folder With Blanks";
    }
    auto longPath = WithProgram(deep + "\\Voxwright.exe", [](cQNDirectoriesW95& d) {
        ChildLog(d.GetProgramDirectory());
        ChildLog(d.GetProgramName());
    });
    EXPECT_EQ(longPath.log, deep + "\\\nVoxwright\n");

    // This part uses the real program file in the test process itself, so it holds only while the
    // test program is called test_core, has no extension and maps to drive C.
    cQNDirectoriesW95 real;
    const std::string module = plat::GetModuleFileName();
    EXPECT_EQ(std::string(real.GetProgramDirectory()), module.substr(0, module.rfind('\\') + 1));
    EXPECT_EQ(std::string(real.GetProgramName()), "test_core");
    EXPECT_EQ(std::string(real.GetProgramExtension()), "");
    EXPECT_EQ(std::string(real.GetProgramDrive()), "C:\\");
    void* out = nullptr;
    ASSERT_TRUE(real.QueryInterface(kIID_IQNDirectories, &out));
    EXPECT_EQ(out, static_cast<cIQNDirectories*>(&real));
    EXPECT_TRUE(real.QueryInterface(kIID_IQNSystemService, &out));
    EXPECT_TRUE(real.Init());
    EXPECT_TRUE(real.Tick(0));
    EXPECT_TRUE(real.Shutdown());
}

TEST(QNDirectories, DataAndPlugInComeFromTheProgramsSettingsFile) {
    voxtest::TempFolder folder;
    // The settings file sits beside the program and shares its name, with .ini as the extension.
    const std::string program = WinFolder(folder.Path()) + "Voxwright";
    // No settings file: both are the program directory.
    auto result = WithProgram(program, [](cQNDirectoriesW95& d) {
        ChildLog(d.GetDataDirectory());
        ChildLog(d.GetPluginDirectory());
    });
    EXPECT_EQ(result.log, WinFolder(folder.Path()) + "\n" + WinFolder(folder.Path()) + "\n");

    // Values are used exactly as written, closing separator or not; edits after the first
    // read change nothing.
    WriteFile(folder.Path() + "/Voxwright.ini",
              "[Directories]\r\nData=D:\\Game Data\\\r\nPlugIn=plugins\r\n");
    const std::string ini = folder.Path() + "/Voxwright.ini";
    result = WithProgram(program, [&](cQNDirectoriesW95& d) {
        ChildLog(d.GetDataDirectory());
        ChildLog(d.GetPluginDirectory());
        // Rewrites the file between two reads, so the second pair of log lines shows whether the
        // first values were kept.
        WriteFile(ini, "[Directories]\r\nData=changed\r\nPlugIn=changed\r\n");
        ChildLog(d.GetDataDirectory());
        ChildLog(d.GetPluginDirectory());
    });
    // The relative plugins value is neither joined to the program folder nor given a separator.
    EXPECT_EQ(result.log, "D:\\Game Data\\\nplugins\nD:\\Game Data\\\nplugins\n");
}

class cNamedApp : public cQNApp {
public:
    // The name matters: it selects the [Voxwright] section of Orvek.ini on the medium.
    cNamedApp() : cQNApp("Voxwright") {}
    bool Init() override { return true; }
};

// A program on C: and test drives on temporary folders.
struct Drives {
    voxtest::TempFolder a, b, e;
    // Folder a stays empty, while b and e hold the program at different depths. Orvek.ini in e
    // names a data folder but no plug-in folder.
    Drives() {
        b.MakeFile("Setup/Voxwright", "program");
        e.MakeFile("Install/Bin/Voxwright", "program");
        e.MakeFile("Orvek.ini", "[Voxwright]\r\nData=Data\\\r\n");
    }
};

TEST(QNDirectories, TheMediumSearchSkipsFloppiesAndFixedDrives) {
    Drives drives;
    voxtest::TempFolder program;
    const std::string exe = WinFolder(program.Path()) + "Voxwright";
    auto onlyAandC = WithProgram(exe, [&](cQNDirectoriesW95& d) {
        // Drive A gets the folder that does hold Setup\Voxwright, so a result of none shows that
        // the drive was passed over and not just empty.
        plat::AddDriveForTesting('A', plat::kDriveRemovable, "", drives.b.Path());
        ChildLog(d.FindMedium() ? "found" : "none");
        ChildLog(d.GetMediumDrive());
        ChildLog(d.GetMediumAppDirectory());
        ChildLog(d.GetMediumDataDirectory());
        ChildLog(d.GetMediumPluginDirectory());
    });
    const std::string folder = WinFolder(program.Path());
    // When no medium is found, its getters fall back to the program's own drive and folder.
    EXPECT_EQ(onlyAandC.log, "none\nC:\\\n" + folder + "\n" + folder + "\n" + folder + "\n");

    auto withE = WithProgram(exe, [&](cQNDirectoriesW95& d) {
        plat::AddDriveForTesting('A', plat::kDriveRemovable, "", drives.a.Path());
        // Drive B carries a matching program as well, yet E is the one answered.
        plat::AddDriveForTesting('B', plat::kDriveRemovable, "", drives.b.Path());
        plat::AddDriveForTesting('E', plat::kDriveRemovable, "", drives.e.Path());
        // The first medium getter runs the search.
        ChildLog(d.GetMediumAppDirectory());
        ChildLog(d.GetMediumDrive());
        ChildLog(d.GetMediumDataDirectory());
        // Settings changed after the search change nothing.
        d.SetMediumMarkerFile(cQNString("Orvek.ini"));
        ChildLog(d.GetMediumAppDirectory());
    });
    // Drive letters found by the search come back in lower case. The data folder is still the
    // program's own, as nothing on the medium was asked to name one.
    EXPECT_EQ(withE.log, "e:\\Install\\Bin\\\ne:\\\n" + folder + "\ne:\\Install\\Bin\\\n");
}

TEST(QNDirectories, MarkerFilesAndVolumeLabelsIdentifyTheMedium) {
    Drives drives;
    voxtest::TempFolder program;
    const std::string exe = WinFolder(program.Path()) + "Voxwright";
    auto result = WithProgram(exe, [&](cQNDirectoriesW95& d) {
        // D is a CD drive that comes before E, so the search has to go past it on account of its
        // label.
        plat::AddDriveForTesting('D', plat::kDriveCdrom, "OTHER", drives.b.Path());
        plat::AddDriveForTesting('E', plat::kDriveCdrom, "VoxCD", drives.e.Path());
        // The label matches without regard to case, VOXCD against VoxCD.
        d.SetMediumVolumeName(cQNString("VOXCD"));
        d.SetMediumMarkerFile(cQNString("install\\bin\\voxwright"));
        ChildLog(d.FindMedium() ? "found" : "none");
        ChildLog(d.GetMediumDrive());
        ChildLog(d.GetMediumAppDirectory());
        ChildLog(d.GetMediumPluginDirectory());
    });
    // The folders come from the marker path as it was given, in its lower-case spelling and not
    // that of the disk.
    EXPECT_EQ(result.log, "found\ne:\\\ne:\\install\\bin\\\ne:\\install\\bin\\\n");

    auto wrongLabel = WithProgram(exe, [&](cQNDirectoriesW95& d) {
        // This drive holds the program too, so the label alone decides against it.
        plat::AddDriveForTesting('E', plat::kDriveCdrom, "Another", drives.e.Path());
        d.SetMediumVolumeName(cQNString("VoxCD"));
        ChildLog(d.FindMedium() ? "found" : "none");
    });
    EXPECT_EQ(wrongLabel.log, "none\n");
}

TEST(QNDirectories, OrvekIniGivesOnlyTheFoldersItNames) {
    Drives drives;
    voxtest::TempFolder program;
    const std::string exe = WinFolder(program.Path()) + "Voxwright";
    auto result = RunInChild([&] {
        plat::SetModuleFileNameForTesting(exe);
        plat::AddDriveForTesting('E', plat::kDriveCdrom, "", drives.e.Path());
        // The application's name is reached through the framework, so both must be set before the
        // search runs.
        cQNFramework* framework = QNNewFramework();
        QNSetFramework(framework);
        cNamedApp app;
        framework->SetApp(&app);
        cQNDirectoriesW95 d;
        d.SetUseIniFile(true);
        ChildLog(d.FindMedium() ? "found" : "none");
        ChildLog(d.GetMediumDrive());
        // The brackets make an empty folder visible in the log.
        ChildLog(std::string("[") + d.GetMediumAppDirectory() + "]");
        ChildLog(d.GetMediumDataDirectory());
        ChildLog(std::string("[") + d.GetMediumPluginDirectory() + "]");
        // The application is a local object, so it is detached before it is destroyed and the
        // framework keeps no dangling pointer.
        framework->SetApp(nullptr);
        return 0;
    });
    EXPECT_EQ(result.log, "found\ne:\\\n[]\ne:\\Data\\\n[]\n");

    // Without an application name the file does not identify the medium.
    auto noApp = WithProgram(exe, [&](cQNDirectoriesW95& d) {
        plat::AddDriveForTesting('E', plat::kDriveCdrom, "", drives.e.Path());
        d.SetUseIniFile(true);
        ChildLog(d.FindMedium() ? "found" : "none");
    });
    EXPECT_EQ(noApp.log, "none\n");
}

} // namespace
