#include "EditorApp.h"

#include "EditorClassDirector.h"

#include "editor/model/BlendTables.h"
#include "editor/model/TextureLibrary.h"
#include "framework/core/QNCOM.h"
#include "framework/core/QNCPUInfo.h"
#include "framework/core/QNCommandLine.h"
#include "framework/core/QNDirectoriesW95.h"
#include "framework/core/QNFramework.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/windows/QNWin.h"

#include <algorithm>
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

// Ten a row; entries 61 to 70 are all the same grey.
const sEditorColor kEditorColorTextures[230] = {
    {232, 220, 244}, {162, 161, 201}, {96, 150, 92},   {210, 225, 192}, {225, 168, 192},
    {141, 153, 143}, {246, 247, 248}, {236, 236, 166}, {244, 242, 254}, {214, 253, 120},
    {156, 162, 194}, {112, 114, 150}, {65, 111, 58},   {156, 173, 136}, {191, 135, 164},
    {104, 117, 103}, {173, 173, 183}, {155, 157, 104}, {152, 160, 178}, {148, 175, 70},
    {87, 110, 148},  {67, 70, 103},   {28, 66, 19},    {98, 119, 76},   {110, 95, 128},
    {75, 88, 71},    {81, 82, 102},   {72, 75, 39},    {76, 91, 114},   {93, 107, 26},
    {252, 223, 217}, {243, 244, 248}, {253, 186, 197}, {133, 186, 226}, {148, 180, 107},
    {248, 204, 56},  {148, 176, 249}, {245, 188, 127}, {243, 222, 204}, {216, 161, 141},
    {210, 157, 147}, {176, 177, 178}, {183, 139, 163}, {97, 144, 185},  {96, 133, 74},
    {191, 125, 38},  {103, 122, 181}, {214, 162, 129}, {141, 131, 132}, {157, 121, 107},
    {167, 91, 75},   {100, 100, 98},  {114, 93, 130},  {61, 103, 147},  {38, 81, 38},
    {135, 47, 21},   {61, 69, 117},   {179, 135, 131}, {40, 41, 60},    {96, 82, 73},
    {65, 65, 65},    {65, 65, 65},    {65, 65, 65},    {65, 65, 65},    {65, 65, 65},
    {65, 65, 65},    {65, 65, 65},    {65, 65, 65},    {65, 65, 65},    {65, 65, 65},
    {0, 0, 0},       {153, 101, 101}, {204, 135, 135}, {255, 168, 168}, {153, 50, 50},
    {204, 67, 67},   {255, 84, 84},   {153, 0, 0},     {204, 0, 0},     {255, 0, 0},
    {17, 17, 17},    {153, 120, 101}, {204, 161, 135}, {255, 201, 168}, {153, 89, 50},
    {204, 119, 67},  {255, 151, 80},  {153, 57, 0},    {204, 76, 0},    {255, 96, 0},
    {34, 34, 34},    {153, 140, 101}, {204, 187, 135}, {255, 233, 168}, {153, 127, 50},
    {204, 170, 67},  {255, 212, 84},  {153, 115, 0},   {204, 153, 0},   {255, 191, 0},
    {51, 51, 51},    {146, 153, 101}, {195, 204, 135}, {244, 255, 168}, {140, 153, 50},
    {187, 204, 67},  {234, 255, 84},  {134, 153, 0},   {178, 204, 0},   {223, 255, 0},
    {68, 68, 68},    {127, 153, 101}, {169, 204, 135}, {212, 255, 168}, {102, 153, 50},
    {136, 204, 67},  {170, 255, 84},  {76, 153, 0},    {102, 204, 0},   {128, 255, 0},
    {85, 85, 85},    {107, 153, 101}, {143, 204, 135}, {179, 255, 168}, {63, 153, 50},
    {84, 204, 67},   {106, 255, 84},  {19, 153, 0},    {26, 204, 0},    {32, 255, 0},
    {102, 102, 102}, {101, 153, 114}, {135, 204, 152}, {168, 255, 190}, {50, 153, 76},
    {67, 204, 101},  {84, 255, 127},  {0, 153, 38},    {0, 204, 51},    {0, 255, 64},
    {119, 119, 119}, {101, 153, 133}, {135, 204, 178}, {168, 255, 222}, {50, 153, 115},
    {67, 204, 153},  {84, 255, 191},  {0, 153, 96},    {0, 204, 128},   {0, 255, 159},
    {136, 136, 136}, {101, 153, 153}, {135, 204, 204}, {168, 255, 255}, {50, 153, 153},
    {67, 204, 204},  {84, 255, 255},  {0, 153, 153},   {0, 204, 204},   {0, 255, 255},
    {153, 153, 153}, {101, 133, 153}, {135, 178, 204}, {168, 222, 255}, {50, 115, 153},
    {67, 153, 204},  {84, 191, 255},  {0, 96, 153},    {0, 128, 204},   {0, 159, 255},
    {170, 170, 170}, {101, 114, 153}, {135, 152, 204}, {168, 190, 255}, {50, 76, 153},
    {67, 101, 204},  {84, 127, 255},  {0, 38, 153},    {0, 51, 204},    {0, 64, 255},
    {187, 187, 187}, {107, 101, 153}, {143, 135, 204}, {179, 168, 255}, {63, 50, 153},
    {84, 67, 204},   {106, 84, 255},  {19, 0, 153},    {26, 0, 204},    {32, 0, 255},
    {204, 204, 204}, {127, 101, 153}, {169, 135, 204}, {212, 168, 255}, {102, 50, 153},
    {136, 67, 204},  {170, 84, 255},  {76, 0, 153},    {102, 0, 204},   {128, 0, 255},
    {221, 221, 221}, {146, 101, 153}, {195, 135, 204}, {244, 168, 255}, {140, 50, 153},
    {187, 67, 204},  {234, 84, 255},  {134, 0, 153},   {178, 0, 204},   {223, 0, 255},
    {238, 238, 238}, {153, 101, 140}, {204, 135, 187}, {255, 168, 233}, {153, 50, 127},
    {204, 67, 170},  {255, 84, 212},  {153, 0, 115},   {204, 0, 153},   {255, 0, 191},
    {255, 255, 255}, {153, 101, 120}, {204, 135, 161}, {255, 168, 201}, {153, 50, 89},
    {204, 67, 119},  {255, 84, 148},  {153, 0, 57},    {204, 0, 76},    {255, 0, 96},
};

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

cEditorApp::~cEditorApp() {
    delete m_textureLibrary;
}

bool cEditorApp::Init() {
    // The span images' translucent draws mix through the tables of the display's format,
    // built before anything is drawn.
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
    InitStage2();
    return true;
}

bool cEditorApp::InitStage2() {
    if (!m_textureLibrary) {
        m_textureLibrary = new (std::nothrow) cTextureLibrary();
        if (!m_textureLibrary) {
            return true;
        }
        cIQNFramework* framework = QNFramework();
        cIQNDirectories* directories = framework ? framework->GetDirectories() : nullptr;
        const std::string data = directories ? directories->GetDataDirectory() : "";
        const auto folder = [&](const char* relative) { return cQNString(data + relative); };
        m_textureLibrary->LoadTextureTable(folder("Sys\\DefaultTexture.ovb"),
                                           folder("Sys\\CustomTexture.ovb"));
        m_textureLibrary->LoadCategory(0, folder("Res\\Paints\\Ground\\"));
        m_textureLibrary->LoadCategory(1, folder("Res\\Paints\\Roofs\\"));
        m_textureLibrary->LoadCategory(2, folder("Res\\Paints\\Walls\\"));
        m_textureLibrary->LoadCategory(3, folder("Res\\Paints\\Colors\\"));
        CreateColorTextures(m_textureLibrary);
        m_textureLibrary->LoadCategory(4, folder("Res\\Details\\Contemporary\\"));
        m_textureLibrary->LoadCategory(5, folder("Res\\Details\\Traditional\\"));
        m_textureLibrary->LoadCategory(6, folder("Paints\\"));
        m_textureLibrary->LoadCategory(7, folder("Details\\"));
    }
    return true;
}

void cEditorApp::CreateColorTextures(cTextureLibrary* library) {
    cIQNFramework* framework = QNFramework();
    cIQNDisplay* display = framework ? framework->GetDisplay() : nullptr;
    if (!library || !display) {
        return;
    }
    const sQNRect rect{0, 0, 14, 14};
    for (const sEditorColor& entry : kEditorColorTextures) {
        if (entry.red == 0xFFFF) {
            break;
        }
        const u32 colour = 0xFF000000u | (entry.red & 0xFFu) << 16 | (entry.green & 0xFFu) << 8 |
                           (entry.blue & 0xFFu);
        cQNBuffer* buffer = nullptr;
        if (!display->CreateBuffer(&buffer) || !buffer) {
            continue;
        }
        if (buffer->Init(16, 16, sQNPixelFormat(10), nullptr, sQNZFormat{}, 1, false) &&
            buffer->Lock(0x40)) {
            if (u8* bits = buffer->GetBits()) {
                for (u32 y = 0; y < 16; ++y) {
                    u32* row = reinterpret_cast<u32*>(bits + y * buffer->GetPitch());
                    std::fill(row, row + 16, colour);
                }
            }
            buffer->Unlock(0x40);
            cQNString name;
            cQNString::Format(&name, "color %d,%d,%d", entry.red, entry.green, entry.blue);
            library->CreateEntry(library->MakeTextureId(3), kTextureOpaque | kTextureTranslucent,
                                 buffer, name, rect, rect);
        }
        buffer->Release();
    }
}

bool cEditorApp::Shutdown() {
    if (m_textureLibrary) {
        m_textureLibrary->DeleteAllEntries();
        delete m_textureLibrary;
        m_textureLibrary = nullptr;
    }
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
