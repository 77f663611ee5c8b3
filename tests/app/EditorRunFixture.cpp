/*
 * Builds a private program folder on disk and runs the editor on it in a child process, whose log
 * lines the parent reads back with LogValue and CountLines. RunEditor sets up the process-wide
 * state first: configuration folder, module file name, arguments, key building list, g_menu and
 * the start-up observer. That observer steers the run: one start-up point starts the timer that
 * sends SIGTERM, another subscribes g_menu to the menu command. When the command arrives, g_menu
 * calls the test's onMenu, quits, or leaves the ending to the timer.
 */
#include "EditorRunFixture.h"

#include "editor/app/KeyBuildingList.h"

#include "framework/core/QNCommandLine.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNMessageServer.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/host/QNRunFramework.h"
#include "platform/PlatPaths.h"
#include "platform/PlatSystem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace fs = std::filesystem;

namespace voxtest {

namespace {

// Hears the main frame's first command: it logs it and ends the run.
class cMenuTarget : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    // The target is a static object, so its counts are constant and Release deletes nothing.
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage* message) override {
        cEditorApp* app = GetEditorApp();
        ChildLog("menu frame " + std::to_string(app && app->GetMainFrame() ? 1 : 0));
        // A callback wins over quit. With onMenu set nothing here ends the run, so the callback
        // must quit or the timer's signal does it.
        if (onMenu) {
            onMenu();
        } else if (quit && message) {
            QNFramework()->Quit(0);
        }
        return true;
    }
    bool quit = true;
    std::function<void()> onMenu;
};

cMenuTarget g_menu;

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool MapsLibrary(const char* name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

// m_folder is declared before m_path, so its path is ready when this initialiser reads it.
cEditorFolder::cEditorFolder(bool withLibraries, const std::string& sub)
    : m_path(sub.empty() ? m_folder.Path() : m_folder.Path() + "/" + sub) {
    const fs::path build(VOX_BINARY_DIR);
    fs::create_directories(Path());
    for (const char* part : {"Res", "Sys"}) {
        if (fs::exists(build / part)) {
            fs::copy(build / part, fs::path(Path()) / part, fs::copy_options::recursive);
        }
    }
    if (withLibraries) {
        for (const char* library : {"Graven.so", "VeldUI.so"}) {
            if (fs::exists(build / library)) {
                // Remove deletes just the link, but writing through it would change the build's
                // own library.
                fs::create_symlink(build / library, fs::path(Path()) / library);
            }
        }
    }
}

void cEditorFolder::Write(const std::string& relative, const std::string& bytes) {
    const fs::path path = fs::path(Path()) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void cEditorFolder::Remove(const std::string& relative) {
    std::error_code ignored;
    fs::remove_all(fs::path(Path()) / relative, ignored);
}

void cEditorFolder::Cut(const std::string& relative, size_t n) {
    // A missing file reads as empty, so cutting one creates an empty file.
    const std::string bytes = ReadFile(fs::path(Path()) / relative);
    Write(relative, bytes.substr(0, std::min(n, bytes.size())));
}

void cEditorFolder::SetRegistry(const std::string& text) {
    // Written below the temporary folder itself, even when the program lies in a sub-folder,
    // because ConfigFolder points there.
    m_folder.MakeFile(".config/Voxwright/registry.ini", text);
}

std::string cEditorFolder::Snapshot() const {
    std::string all;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(m_folder.Path())) {
        // is_regular_file follows links, so the second test is what keeps the linked libraries
        // out.
        if (entry.is_regular_file() && !entry.is_symlink()) {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no fixed order; sorting makes equal trees give equal text.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        // The bytes enter as a std::hash value, which is comparable only within one run of the
        // test program.
        all +=
            file.string() + " " + std::to_string(std::hash<std::string>()(ReadFile(file))) + "\n";
    }
    return all;
}

ChildResult RunEditor(const cEditorFolder& folder, const sEditorRun& run) {
    return RunInChild([&] {
        setenv("XDG_CONFIG_HOME", folder.ConfigFolder().c_str(), 1);
        plat::KeepDefaultSignalHandlers();
        plat::SetModuleFileNameForTesting(plat::MapToWindowsPath(folder.At("Voxwright"), false));
        // argv points into these strings, so args must stay alive and unchanged while argv is in
        // use.
        std::vector<std::string> args = run.args;
        std::vector<char*> argv{const_cast<char*>("Voxwright")};
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        plat::SetProcessArguments(static_cast<int>(argv.size()), argv.data());
        std::string line;
        if (!plat::GetCommandLine(&line)) {
            return 3;
        }
        auto* commandLine = new cQNCommandLine(line.c_str());
        QNRegisterApplication(CreateEditorApp, DestroyEditorApp);
        // The child is a fresh program: what earlier cases of the parent read stays behind.
        KeyBuildings().Clear();
        g_menu.quit = run.quitOnMenu;
        g_menu.onMenu = run.onMenu;
        // A run that does not end on its own ends by the signal a user's system sends, counted
        // from the start of Init: the display is open by then, with the handlers that turn the
        // signal into a quit (before, the signal would kill the child however long it waited).
        const u32 after = run.quitOnMenu ? 20000 : run.sigtermAfter;
        cEditorApp::SetStartupObserver([&run, after](eEditorStartupPoint point, u32 count) {
            if (point == kStartupInitBegins) {
                // The thread is detached and outlives this callback, so it takes the delay by
                // value.
                std::thread([after] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(after));
                    kill(getpid(), SIGTERM);
                }).detach();
            }
            if (point == kStartupResourcesRegistered) {
                QNFramework()->GetMessageServer()->AddNotification(&g_menu, kEditorCmdShowMenu);
            }
            if (run.observer) {
                run.observer(point, count);
            }
        });
        const i32 code = QNRunApplication(commandLine);
        // Freed before the leak check below, which would otherwise still see the object allocated.
        delete commandLine;
        cEditorApp::SetStartupObserver(nullptr);
        plat::SetModuleFileNameForTesting("");
        ChildLog("exit " + std::to_string(code));
        ChildLog("mapped-after " +
                 std::to_string(MapsLibrary("/Graven.so") || MapsLibrary("/VeldUI.so")));
#ifdef __SANITIZE_ADDRESS__
        ChildLog("leaks " + std::to_string(__lsan_do_recoverable_leak_check()));
#endif
        // Expectations that fail inside the child are recorded there, so they are turned into a
        // return value.
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
}

void Log(const std::string& name, const std::string& value) {
    ChildLog(name + " " + value);
}

std::string Hex(u32 value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string FontFile(cIQNFont* font) {
    cQNString name;
    if (!font || !font->GetFileName(&name)) {
        return "none";
    }
    const std::string path = name.Text();
    // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    return path.substr(path.find_last_of('\\') + 1);
}

std::string LogValue(const std::string& log, const std::string& name) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // The added blank makes the name match whole: "zone-c" does not find the line "zone-c-now
        // 100". The first match wins.
        if (line.rfind(name + " ", 0) == 0) {
            return line.substr(name.size() + 1);
        }
    }
    return "";
}

size_t CountLines(const std::string& text, const std::string& begin) {
    std::istringstream lines(text);
    size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
        // Searching backwards from position 0 tests the start of the line alone; the bool adds 0
        // or 1.
        count += line.rfind(begin, 0) == 0;
    }
    return count;
}

} // namespace voxtest
