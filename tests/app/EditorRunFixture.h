// Runs the real editor through the framework's run routine in a child process, on a
// program folder of the test's own: a copy of the build tree's default pack, links to the
// program's libraries and a configuration folder for the registry file.
#pragma once

#include "editor/app/EditorApp.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <functional>
#include <string>
#include <vector>

class cIQNFont;

namespace voxtest {

class cEditorFolder {
public:
    // The pack is copied; the libraries are linked unless left out. The program folder may
    // lie in a sub-folder of the temporary one.
    explicit cEditorFolder(bool withLibraries = true, const std::string& sub = "");

    const std::string& Path() const { return m_path; }
    // A path inside the program folder.
    std::string At(const std::string& relative) const { return Path() + "/" + relative; }
    void Write(const std::string& relative, const std::string& bytes);
    void Remove(const std::string& relative);
    // Keeps the first n bytes of a file.
    void Cut(const std::string& relative, size_t n);
    // The registry file's text; without a call there is no registry file.
    void SetRegistry(const std::string& text);
    std::string ConfigFolder() const { return m_folder.Path() + "/.config"; }
    // Every file's path and bytes, to tell whether a run changed any.
    std::string Snapshot() const;

private:
    TempFolder m_folder;
    std::string m_path;
};

struct sEditorRun {
    std::vector<std::string> args = {"-w", "-r800x600"};
    // Runs in the child at each point of the start-up.
    std::function<void(eEditorStartupPoint point, u32 count)> observer;
    // Ends the loop when the main frame's first command is delivered.
    bool quitOnMenu = true;
    // Runs instead, when given, at that delivery.
    std::function<void()> onMenu;
    // Otherwise the run ends by SIGTERM this many milliseconds after the application's Init begins.
    u32 sigtermAfter = 1500;
};

// The child logs "exit <code>" after the run, and "leaks <n>" under the leak checker.
ChildResult RunEditor(const cEditorFolder& folder, const sEditorRun& run);

// Logs "<name> <value>" (child side).
void Log(const std::string& name, const std::string& value);
// Eight upper-case hexadecimal digits.
std::string Hex(u32 value);

// The value logged as "<name> <value>", or "" when the log has no such line.
std::string LogValue(const std::string& log, const std::string& name);
// The file name (without its folder) a font was loaded from, or "none".
std::string FontFile(cIQNFont* font);
// The number of log lines that begin with the text.
size_t CountLines(const std::string& text, const std::string& begin);

} // namespace voxtest
