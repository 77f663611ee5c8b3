#include "EditorApp.h"

#include "EditorClassDirector.h"

#include "editor/model/BlendTables.h"
#include "framework/core/QNCOM.h"
#include "framework/core/QNCPUInfo.h"
#include "framework/core/QNCommandLine.h"
#include "framework/core/QNFramework.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/windows/QNWin.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

sEditorDisplayMode g_displayMode;
cIQNDisplay* g_display = nullptr;

struct sModeSize {
    u32 width;
    u32 height;
};

constexpr sModeSize kModes[] = {{640, 480},  {800, 600},   {1024, 768},
                                {1152, 864}, {1280, 1024}, {1600, 1200}};

} // namespace

const sEditorDisplayMode& GetEditorDisplayMode() {
    return g_displayMode;
}

cIQNDisplay* GetEditorDisplay() {
    return g_display;
}

void SnapDisplayMode(u32& width, u32& height, u32& depth) {
    for (const sModeSize& mode : kModes) {
        if (width == mode.width && height == mode.height) {
            return;
        }
    }
    // Each threshold is the area of the next mode.
    const u32 area = width * height;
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

cEditorApp::cEditorApp() : cQNApp("Voxwright.exe") {}

cEditorApp::~cEditorApp() = default;

bool cEditorApp::Init() {
    // The span images' translucent draws mix through the tables of the display's format.
    if (cIQNFramework* framework = QNFramework()) {
        if (cIQNDisplay* display = framework->GetDisplay()) {
            sQNPixelFormat format;
            BuildBlendTables(*display->GetPixelFormat(&format));
        }
    }
    // The main window is made hidden: it shows once the display runs.
    if (cIQNWin* window = g_display ? g_display->GetMainWindow() : nullptr) {
        window->Show();
    }
    return true;
}

bool cEditorApp::Shutdown() {
    return cQNApp::Shutdown();
}

bool cEditorApp::OnPreInit() {
    return PreInit();
}

void cEditorApp::OnRegisterClasses() {
    RegisterLibraries();
}

bool cEditorApp::PreInit() {
    cIQNFramework* framework = QNFramework();
    g_display = framework ? framework->GetDisplay() : nullptr;
    ReadCommandLineOptions();
    return true;
}

void cEditorApp::ReadCommandLineOptions() {
    cIQNFramework* framework = QNFramework();
    cQNCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    cQNCPUInfo cpu;
    u32 width = 800;
    u32 height = 600;
    if (cpu.GetCPUClass() >= 7 && cpu.GetCPUSpeed() >= 350) {
        width = 1024;
        height = 768;
    }
    u32 depth = 16;
    cQNString value;
    if (line && line->GetOption('r', &value, true)) {
        // A number that does not parse leaves its value as it was.
        std::sscanf(value.c_str(), "%ux%u", &width, &height);
        SnapDisplayMode(width, height, depth);
    }
    if (line && line->GetOption('t', &value, true)) {
        std::sscanf(value.c_str(), "%u", &depth);
        SnapDisplayMode(width, height, depth);
    }
    g_displayMode = {width, height, depth};
    if (!g_display) {
        return;
    }
    const sQNDisplayMode mode{width, height, depth};
    g_display->SetRequestedMode(&mode);
    if (line && line->GetOption('d', &value, true)) {
        u8 device[32] = {};
        std::memcpy(device, value.c_str(), std::min<size_t>(value.Size(), 31));
        g_display->SetRequestedDriver(device);
    }
    g_display->SetWindowed(false);
    if (line && line->GetOption('f', &value, true)) {
        g_display->SetWindowed(false);
    }
    if (line && line->GetOption('w', &value, true)) {
        g_display->SetWindowed(true);
    }
}

// A library that is missing is skipped; its classes then cannot be created.
void cEditorApp::RegisterLibraries() {
    if (cIQNCOM* com = QNCOM()) {
        com->AddLibrary("Graven.dll");
        com->AddLibrary("VeldUI.dll");
    }
    QNCOMModule()->AddChild(GetEditorClassDirector());
}

cQNApp* CreateEditorApp() {
    return new (std::nothrow) cEditorApp();
}

void DestroyEditorApp(cQNApp* app) {
    delete app;
}
