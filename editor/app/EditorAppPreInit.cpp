// Pre-initialisation: language, display options, the class director and the libraries.
#include "EditorApp.h"

#include "EditorClassDirector.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNCPUInfo.h"
#include "framework/core/QNCommandLine.h"
#include "framework/core/QNDirectoriesW95.h"
#include "framework/core/QNFile.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNLocale.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/resources/QNPersistResourceManager.h"

#include "platform/PlatRegistry.h"
#include "platform/PlatSystem.h"
#include "platform/PlatText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Settles the editor's language, display mode and folders before the framework's services start.
// PreInit stores the display and the data folder first, because the later steps read them back.
// Languages with a string table on disk are registered next, then the registry picks one and the
// command line may replace it. Requested sizes pass through SnapDisplayMode, which moves them to a
// mode of the table. Most failures here are skipped without a report, leaving the default or
// earlier setting in force.
constexpr struct {
    u32 width;
    u32 height;
} kModes[] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200}};

cIQNLocale* Locale() {
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetLocale() : nullptr;
}

// "%u": leading blanks, an optional '+', decimal digits; false (value unchanged) unless a
// digit follows. A number beyond 32 bits wraps as the runtime's conversion does.
bool ReadUnsigned(const char*& p, u32* value) {
    // The blanks and the sign are consumed even when no digit follows, so after a failure p may
    // have moved although the value has not.
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') {
        ++p;
    }
    bool negative = false;
    // A minus sign is accepted too and negates modulo 2^32, so "-1" yields 4294967295.
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9') {
        return false;
    }
    u32 number = 0;
    // Stops at the first character that is not a digit and leaves p there. For "1024x768" p then
    // points at the 'x', which the caller tests before it reads the height.
    for (; *p >= '0' && *p <= '9'; ++p) {
        number = number * 10u + static_cast<u32>(*p - '0');
    }
    *value = negative ? 0u - number : number;
    return true;
}

} // namespace

// Changes its arguments in place. A size that is already in the table returns at once, with depth
// untouched as well.
void SnapDisplayMode(u32& width, u32& height, u32& depth) {
    for (const auto& mode : kModes) {
        if (width == mode.width && height == mode.height) {
            return;
        }
    }
    // Each threshold is the area of the next mode.
    const u32 area = width * height;
    // The comparison is by area only and rounds up: 700 x 500 is 350000, at least 307200 but below
    // 480000, so it becomes 800 x 600. The shape of the request plays no part.
    if (area < 307200) {
        width = 640, height = 480;
    } else if (area < 480000) {
        width = 800, height = 600;
    } else if (area < 786432) {
        width = 1024, height = 768;
    } else if (area < 995328) {
        width = 1152, height = 864;
    } else if (area < 1310720) {
        width = 1280, height = 1024;
    } else if (area < 1920000) {
        width = 1600, height = 1200;
    } else {
        // An area of 1920000 or more that is not exactly 1600 x 1200 falls back to 800 x 600, not
        // to the largest mode: 1920 x 1080 is 2073600 and ends here.
        width = 800, height = 600;
    }
    if (depth < 16) {
        depth = 16;
    } else if (depth < 32) {
        depth = 32;
    } else {
        depth = 16;
    }
}

// The order matters: each step uses what an earlier one stored. The result is true on every path,
// so a missing framework, display or manager does not stop the start-up here.
bool cEditorApp::PreInit() {
    // 1 and 2.
    GetEditorApp();
    cIQNFramework* framework = QNFramework();
    // ReadCommandLineOptions gets the display back through GetEditorDisplay, so it has to be
    // stored before that call.
    SetEditorDisplay(framework ? framework->GetDisplay() : nullptr);
    // 3.
    if (cIQNDirectories* directories = framework ? framework->GetDirectories() : nullptr) {
        // Both folders keep their previous value when there is no directories object. The data
        // folder is the root of each resource path built later, beginning with the language check
        // below.
        m_programFolder = cQNString(directories->GetProgramDirectory());
        m_dataFolder = cQNString(directories->GetDataDirectory());
    }
    // 4 to 6.
    RegisterLanguageFolders();
    // The registry is read after the folders are registered, since it accepts only an available
    // language, and before the command line, which may override it.
    ReadRegistryLanguage();
    ReadCommandLineOptions();
    // 7.
    GetEditorClassDirector();
    // 8. The framework starts and stops the manager with the other services.
    cIQNPersistResourceManager* manager = GetPersistResourceManager();
    cIQNSystemService* service = nullptr;
    if (manager &&
        manager->QueryInterface(kIID_IQNSystemService, reinterpret_cast<void**>(&service)) &&
        service) {
        AddService(service);
        // Drops the reference that QueryInterface handed out; the pointer is not used after this.
        service->Release();
    }
    // Filled only while empty, so a repeated call does not overwrite a held reference. The
    // reference from this query stays with the member.
    if (!m_resourceManager && manager) {
        manager->QueryInterface(kIID_IQNPersistResourceManager,
                                reinterpret_cast<void**>(&m_resourceManager));
    }
    return true;
}

void cEditorApp::RegisterLanguageFolders() {
    cIQNLocale* locale = Locale();
    if (!locale) {
        return;
    }
    // Codes run from 1 to kQNLanguageCount - 1. A language counts as available when its string
    // table exists, for English at Res\Text\English\VOXStringsMain.IXF below the data folder.
    for (u32 language = 1; language < kQNLanguageCount; ++language) {
        cQNString name;
        if (!locale->GetEnglishLanguageName(name, language)) {
            continue;
        }
        cQNString table(m_dataFolder.Text() + "Res\\Text\\" + name.Text() + "\\" +
                        "VOXStringsMain.IXF");
        if (QNFileExists(&table)) {
            locale->AddAvailableLanguage(language);
        }
    }
}

// Any failure on the way leaves the language as it was.
void cEditorApp::ReadRegistryLanguage() {
    cIQNLocale* locale = Locale();
    plat::RegistryKey key = 0;
    // Once the key is open, each path below has to reach RegCloseKey, which is why the checks that
    // follow nest instead of returning.
    if (!locale || plat::RegOpenKeyEx(plat::kRegistryLocalMachine, "Software\\Orvek\\Veldspar VOX",
                                      0, plat::kRegistryQueryValue, &key) != plat::kRegistryOk) {
        return;
    }
    u32 type = 0;
    u8 data[4] = {};
    u32 size = sizeof data;
    // Type and size are both checked, so a text value or one of another length is ignored.
    if (plat::RegQueryValueEx(key, "Language", nullptr, &type, data, &size) == plat::kRegistryOk &&
        type == plat::kRegistryTypeDword && size == 4) {
        // Puts the value together from its lowest byte up, whatever the byte order of the machine:
        // 09 04 00 00 gives 0x0409, the identifier of US English.
        const u32 lcid = static_cast<u32>(data[0]) | static_cast<u32>(data[1]) << 8 |
                         static_cast<u32>(data[2]) << 16 | static_cast<u32>(data[3]) << 24;
        const u32 language = locale->LanguageFromLCID(lcid);
        if (locale->IsLanguageAvailable(language)) {
            locale->SetLanguage(language);
        }
    }
    plat::RegCloseKey(key);
}

void cEditorApp::ReadCommandLineOptions() {
    cIQNFramework* framework = QNFramework();
    cQNCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    cIQNDisplay* display = GetEditorDisplay();
    // 1.
    cQNCPUInfo cpu;
    u32 width = 800;
    u32 height = 600;
    // The larger default needs both conditions; a processor that meets only one of them stays at
    // 800 x 600.
    if (cpu.GetCPUClass() >= 7 && cpu.GetCPUSpeed() >= 350) {
        width = 1024;
        height = 768;
    }
    u32 depth = 16;
    cQNString value;
    // 2 and 3: a number that does not parse leaves its value as it was.
    if (line && line->GetOption('r', &value, true)) {
        const char* p = value.c_str();
        // The height is read only after a width and an 'x'. With "1024" alone the default height
        // stays: 1024 x 600 is 614400, which SnapDisplayMode turns into 1024 x 768.
        if (ReadUnsigned(p, &width) && *p == 'x') {
            ++p;
            ReadUnsigned(p, &height);
        }
        SnapDisplayMode(width, height, depth);
    }
    if (line && line->GetOption('t', &value, true)) {
        const char* p = value.c_str();
        ReadUnsigned(p, &depth);
        SnapDisplayMode(width, height, depth);
    }
    // Recorded even when there is no display, so the editor's mode is set on every path.
    SetEditorDisplayMode({width, height, depth});
    if (display) {
        // 4 to 6: with both f and w the window wins.
        const sQNDisplayMode mode{width, height, depth};
        display->SetRequestedMode(&mode);
        if (line && line->GetOption('d', &value, true)) {
            u8 device[32] = {};
            // At most 31 bytes are copied into the 32 zeroed ones, so the name keeps its
            // terminating zero; a longer name is cut.
            std::memcpy(device, value.c_str(), std::min<size_t>(value.Size(), 31));
            display->SetRequestedDriver(device);
        }
        display->SetWindowed(false);
        if (line && line->GetOption('f', &value, true)) {
            display->SetWindowed(false);
        }
        if (line && line->GetOption('w', &value, true)) {
            display->SetWindowed(true);
        }
    }
    // 7. The command line overrides the registry.
    cIQNLocale* locale = Locale();
    if (locale && line && line->GetOption('l', &value, true)) {
        u32 language = 0;
        // The tests run in this order and stop at the first match, so the raw arguments are
        // searched only when both locale lookups fail.
        const bool found = locale->FindLanguageByEnglishName(value, language) ||
                           locale->FindLanguageByNativeName(value, language) ||
                           MatchNativeLanguageName(&language);
        if (found && locale->IsLanguageAvailable(language)) {
            locale->SetLanguage(language);
        }
    }
}

// The line reaches the program in the start-up code page, where a native name of another
// code page cannot be written; the argument as typed is converted into each language's
// own code page and compared there.
bool cEditorApp::MatchNativeLanguageName(u32* language) {
    cIQNLocale* locale = Locale();
    if (!locale) {
        return false;
    }
    std::string typed;
    bool found = false;
    // Only the first matching argument counts. Its two-character prefix is removed, so "/lDeutsch"
    // leaves "Deutsch".
    for (const std::string& argument : plat::GetProcessArguments()) {
        if (argument.size() >= 2 &&
            (argument[0] == '/' || argument[0] == '-' || argument[0] == '\\') &&
            (argument[1] == 'l' || argument[1] == 'L')) {
            typed = argument.substr(2);
            found = true;
            break;
        }
    }
    if (!found) {
        return false;
    }
    // The length check keeps a single quotation mark from being taken for both the opening and the
    // closing one.
    if (typed.size() >= 2 && typed.front() == '"' && typed.back() == '"') {
        typed = typed.substr(1, typed.size() - 2);
    }
    for (u32 code = 1; code < kQNLanguageCount; ++code) {
        cQNString native;
        if (!locale->GetNativeLanguageName(native, code)) {
            continue;
        }
        cQNLocaleFormatter* formatter = locale->CreateFormatter(code);
        if (!formatter) {
            continue;
        }
        // Both names are lowered by the same language's formatter, which makes the comparison
        // ignore case under that language's rules.
        cQNString converted(plat::Utf8ToCodePage(typed, formatter->GetCodePage()));
        formatter->ToLower(converted);
        formatter->ToLower(native);
        formatter->Release();
        // The empty check keeps a name that converts to nothing from matching. The caller's value
        // is written only on a match.
        if (!converted.IsEmpty() && converted.Text() == native.Text()) {
            *language = code;
            return true;
        }
    }
    return false;
}

// A library that is missing is skipped; its classes then cannot be created.
void cEditorApp::RegisterLibraries() {
    if (cIQNCOM* com = QNCOM()) {
        com->AddLibrary("Graven.dll");
        com->AddLibrary("VeldUI.dll");
    }
    // The class director joins the module even when there is no COM object to take the two
    // libraries.
    QNCOMModule()->AddChild(GetEditorClassDirector());
}
