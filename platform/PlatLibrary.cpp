/*
 * Loads shared objects from the program's folder under their ".dll" names and looks up entries in
 * them. A name is first cut down to a bare stem, then resolved to an existing regular file, and
 * only then opened. LoadLibrary and GetLibraryEntry replace one shared error text on failure and
 * clear it on success. IsLibraryCopy tells, by the address of its own code, which module this copy
 * of the layer belongs to.
 */
#include "PlatLibrary.h"

#include "PlatPaths.h"
#include "PlatSystem.h"

#include <dlfcn.h>
#include <link.h>
#include <locale.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>

namespace plat {

namespace {

std::mutex g_errorLock;
// One text for all threads, read and written under g_errorLock.
std::string g_lastError;

void SetLastError(std::string text) {
    std::lock_guard<std::mutex> lock(g_errorLock);
    g_lastError = std::move(text);
}

// The stem of a bare "<stem>.dll", or false for any other name.
bool LibraryStem(const char* name, std::string* stem) {
    if (!name) {
        return false;
    }
    std::string text = name;
    constexpr size_t kSuffix = 4;
    // ".dll" alone is refused, as no stem would be left; "a.DLL" gives the stem "a".
    if (text.size() <= kSuffix ||
        CompareLibraryNames(text.c_str() + text.size() - kSuffix, ".dll") != 0) {
        return false;
    }
    std::string base = text.substr(0, text.size() - kSuffix);
    // A separator, a drive colon or a dot name could point outside the program's folder.
    if (base == "." || base == ".." || base.find_first_of("/\\:") != std::string::npos) {
        return false;
    }
    *stem = base;
    return true;
}

bool ResolveInProgramFolder(const std::string& stem, std::string* hostPath) {
    std::string program = GetModuleFileName();
    size_t slash = program.find_last_of('\\');
    if (slash == std::string::npos) {
        return false;
    }
    // The cut keeps the backslash: a program at C:\Games\Run.exe and the stem Sound give
    // C:\Games\Sound.so.
    std::string windowsPath = program.substr(0, slash + 1) + stem + ".so";
    u32 error = 0;
    std::string resolved;
    if (!ResolveExistingPath(windowsPath, &resolved, &error)) {
        return false;
    }
    struct stat st;
    // stat follows links, so a link to a regular file passes while a folder named like a library
    // does not.
    if (stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    *hostPath = resolved;
    return true;
}

// Whether the address lies in a loaded segment of the program itself, the first object
// the dynamic loader lists.
int InProgram(struct dl_phdr_info* info, size_t, void* data) {
    auto* probe = static_cast<std::pair<uintptr_t, bool>*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        // Segment addresses are relative to where the object was loaded. The end is exclusive: a
        // start of 0x1000 with size 0x200 covers up to 0x11FF.
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && probe->first >= start &&
            probe->first < start + segment.p_memsz) {
            probe->second = true;
        }
    }
    return 1; // the program only
}

} // namespace

bool IsLibraryCopy() {
    static const bool inLibrary = [] {
        // Each module has its own compiled InProgram, so its address shows where this copy lives.
        // The answer cannot change while the module is loaded and is worked out once.
        std::pair<uintptr_t, bool> probe{reinterpret_cast<uintptr_t>(&InProgram), false};
        dl_iterate_phdr(InProgram, &probe);
        return !probe.second;
    }();
    return inLibrary;
}

bool ResolveLibraryPath(const char* name, std::string* hostPath) {
    std::string stem;
    return LibraryStem(name, &stem) && ResolveInProgramFolder(stem, hostPath);
}

LibraryHandle LoadLibrary(const char* name) {
    std::string stem;
    if (!LibraryStem(name, &stem)) {
        SetLastError(std::string("refused library name \"") + (name ? name : "") + "\"");
        return nullptr;
    }
    std::string path;
    if (!ResolveInProgramFolder(stem, &path)) {
        SetLastError(std::string("no library file for \"") + name + "\" in the program's folder");
        return nullptr;
    }
    // Clears any older error, so that the text read after a failure belongs to this call.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later. Opening the same file again
    // returns the same handle with a higher count, so each load needs its own FreeLibrary.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        SetLastError(text ? text : "dlopen failed");
        return nullptr;
    }
    SetLastError(std::string());
    return handle;
}

LibraryEntry GetLibraryEntry(LibraryHandle library, const char* name) {
    if (!library || !name) {
        SetLastError("no library or no entry name");
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(library, name);
    // A symbol whose value is null also counts as a failure; dlerror has no text then, hence the
    // fallback.
    if (!symbol) {
        const char* text = dlerror();
        SetLastError(text ? text : std::string("no entry ") + name);
        return nullptr;
    }
    SetLastError(std::string());
    return reinterpret_cast<LibraryEntry>(symbol);
}

void FreeLibrary(LibraryHandle library) {
    // A null handle is ignored, and a successful close leaves the last error text as it was.
    if (library && dlclose(library) != 0) {
        const char* text = dlerror();
        SetLastError(text ? text : "dlclose failed");
    }
}

std::string GetLastLibraryError() {
    std::lock_guard<std::mutex> lock(g_errorLock);
    return g_lastError;
}

int CompareLibraryNames(const char* a, const char* b) {
    // A fixed C locale, so that the process's locale cannot change how letters compare; made once
    // and kept. If it cannot be made, plain strcasecmp stands in.
    static const locale_t c = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    a = a ? a : "";
    b = b ? b : "";
    return c ? strcasecmp_l(a, b, c) : strcasecmp(a, b);
}

} // namespace plat
