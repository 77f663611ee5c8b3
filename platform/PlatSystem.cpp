#include "PlatSystem.h"

#include "PlatPaths.h"
#include "PlatText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <unistd.h>

namespace plat {

namespace {

std::mutex g_argsLock;
std::vector<std::string> g_args; // argv[1..] in UTF-8
bool g_argsSet = false;
std::string g_moduleFileNameOverride;

int g_instanceMarker;

std::vector<std::string> ReadProcCmdline() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    if (!args.empty()) {
        args.erase(args.begin());
    }
    return args;
}

bool IsLineSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Writes an argument so that the framework's splitter gives exactly it back. The splitter
// has no escapes: every double quote flips between inside and outside, a blank, tab or
// newline outside ends the argument, and one pair of quotes around the whole argument is
// removed. So an argument comes back as it is when it has an even number of quotes and
// no separator outside them (and is not itself wrapped in quotes), or inside added quotes
// when no separator stands inside a pair of its own; anything else is refused.
bool QuoteArgument(const std::string& arg, bool quoted, std::string* out) {
    size_t quotes = 0;
    bool separatorOutside = false; // after an even number of the argument's quotes
    bool separatorInside = false;  // after an odd number
    for (char c : arg) {
        if (c == '"') {
            ++quotes;
        } else if (IsLineSeparator(c)) {
            (quotes % 2 == 0 ? separatorOutside : separatorInside) = true;
        }
    }
    if (quotes % 2 != 0) {
        return false;
    }
    const bool wrapped = arg.size() >= 2 && arg.front() == '"' && arg.back() == '"';
    const bool bareKeepsIt = !arg.empty() && !separatorOutside && !wrapped;
    if (!quoted && bareKeepsIt && !separatorInside) {
        *out += arg;
    } else if (!separatorInside) {
        *out += '"' + arg + '"';
    } else if (!quoted && bareKeepsIt) {
        *out += arg;
    } else {
        return false;
    }
    return true;
}

} // namespace

u32 GetVersion() {
    // Major 5, minor 1, build 2600 in the high word; high bit clear: the NT family.
    return (2600u << 16) | (1u << 8) | 5u;
}

bool GetVersionEx(OsVersionInfo* out) {
    if (!out) {
        return false;
    }
    out->majorVersion = 5;
    out->minorVersion = 1;
    out->buildNumber = 2600;
    out->platformId = 2;
    return true;
}

InstanceHandle GetInstanceHandle() {
    return &g_instanceMarker;
}

void SetProcessArguments(int argc, char** argv) {
    std::lock_guard<std::mutex> lock(g_argsLock);
    g_args.clear();
    for (int i = 1; i < argc; ++i) {
        g_args.push_back(argv[i] ? argv[i] : "");
    }
    g_argsSet = true;
}

bool BuildCommandLine(const std::string& programPath, const std::vector<std::string>& args,
                      std::string* line, size_t* refused) {
    std::string built;
    if (!QuoteArgument(programPath, true, &built)) {
        if (refused) {
            *refused = 0;
        }
        return false;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        built += ' ';
        if (!QuoteArgument(Utf8ToCodePage(args[i]), false, &built)) {
            if (refused) {
                *refused = i + 1;
            }
            return false;
        }
    }
    *line = std::move(built);
    return true;
}

std::vector<std::string> GetProcessArguments() {
    std::lock_guard<std::mutex> lock(g_argsLock);
    return g_argsSet ? g_args : ReadProcCmdline();
}

bool GetCommandLine(std::string* line, size_t* refused) {
    std::vector<std::string> args;
    {
        std::lock_guard<std::mutex> lock(g_argsLock);
        args = g_argsSet ? g_args : ReadProcCmdline();
    }
    return BuildCommandLine(GetModuleFileName(), args, line, refused);
}

std::string GetModuleFileName() {
    {
        std::lock_guard<std::mutex> lock(g_argsLock);
        if (!g_moduleFileNameOverride.empty()) {
            return g_moduleFileNameOverride;
        }
    }
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return std::string();
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            return MapToWindowsPath(std::string(buffer.data(), n), false);
        }
        buffer.resize(buffer.size() * 2);
    }
}

void SetModuleFileNameForTesting(const std::string& windowsPath) {
    std::lock_guard<std::mutex> lock(g_argsLock);
    g_moduleFileNameOverride = windowsPath;
}

void FatalExit(int code) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(code);
}

bool IsHeadlessVideo() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

} // namespace plat
