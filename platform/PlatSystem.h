// System information, the process command line, the program file and the fatal exit.
#pragma once

#include "PlatTypes.h"

#include <string>
#include <vector>

namespace plat {

// The layer always answers as the NT family (high bit clear), version 5.1.
u32 GetVersion();

struct OsVersionInfo {
    u32 majorVersion;
    u32 minorVersion;
    u32 buildNumber;
    u32 platformId; // 2: NT
};
bool GetVersionEx(OsVersionInfo* out);

// Opaque, non-null handle of the program's module.
InstanceHandle GetInstanceHandle();

// The entry hands over argv once; GetCommandLine builds the NT form from it
// (or from /proc/self/cmdline when nothing was handed over).
void SetProcessArguments(int argc, char** argv);

// The arguments after the program as they came, in UTF-8 (before any code-page change).
std::vector<std::string> GetProcessArguments();

// The whole line in NT form: the program's Windows-shaped path in double quotes,
// then every further argument after one blank, converted to the current code page and
// quoted when it holds a blank, tab or newline (an empty argument as ""). Every argument
// comes back whole from the framework's splitter, which has no escapes: one that cannot
// (a double quote that would end or open quoting, such as an odd number of them or one
// beside a blank) makes the call answer false with nothing in line, and refused tells
// which (0 for the program path, i for argv[i]). Never does part of an argument become
// an argument of its own.
bool GetCommandLine(std::string* line, size_t* refused = nullptr);

// Builds the NT-form line from a program path (Windows-shaped) and arguments in UTF-8, as
// above; refused i stands for args[i - 1].
bool BuildCommandLine(const std::string& programPath, const std::vector<std::string>& args,
                      std::string* line, size_t* refused = nullptr);

// The program file as a Windows-shaped path ("C:\...\Voxwright"), from /proc/self/exe.
std::string GetModuleFileName();

// Tests may replace the module file name; an empty text restores the real one.
void SetModuleFileNameForTesting(const std::string& windowsPath);

// Flushes the C and C++ streams and ends the process at once: no static destructors,
// no exit hooks.
[[noreturn]] void FatalExit(int code);

// Keeps SDL from installing its own SIGINT/SIGTERM handlers; call before any SDL start.
// The display, while it is open, lets SDL take them: they then end the run through the
// quit message with exit code 0 (PlatDisplay).
void KeepDefaultSignalHandlers();

// True when SDL_VIDEODRIVER names a driver without a screen ("offscreen" or "dummy").
bool IsHeadlessVideo();

} // namespace plat
