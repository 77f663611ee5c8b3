// The second start-up stage: tooltips, tool cursors, the texture library with its colour
// textures, and the colour and light settings.
#include "EditorApp.h"

#include "EditorColorSettings.h"

#include "editor/model/TextureLibrary.h"
#include "framework/core/QNFramework.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/windows/QNCursorManager.h"
#include "framework/windows/QNToolTipManager.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinResourceManager.h"

#include <algorithm>
#include <new>
#include <string>

// Completes the start-up with what the editor's tools and palettes show. InitStage2 runs the steps
// in a fixed order and calls NotifyStartup after each, whether or not the step could do its work.
// The texture library is filled from folders and from the colour table here, and layouts are
// checked only once all categories are in. The colour settings are read last, and the background
// pixel is derived from them. Each cursor of the table below is loaded from the shared cursor
// folder and stored under the id beside its name.
const sEditorToolCursor kEditorToolCursors[11] = {
    {0x237A84E9, "Eraser.cur"},      {0xA37A855B, "Eyedrop.cur"}, {0x637A8564, "Hand.cur"},
    {0x037A8568, "Magnifier.cur"},   {0x837A8573, "Reducer.cur"}, {0x237A856B, "PaintBrush.cur"},
    {0xC37A856F, "PaintBucket.cur"}, {0x237A8577, "Block.cur"},   {0x237A8578, "Line.cur"},
    {0x237A8579, "Plane.cur"},       {0x237A857A, "Decal.cur"},
};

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

// The tooltips' font is window-resource font 0, also registered under its own id.
void cEditorApp::StartToolTips() {
    // A second call does nothing while a manager exists; StopToolTips clears the pointer and so
    // allows a new start.
    if (m_toolTips) {
        return;
    }
    cIQNFramework* framework = QNFramework();
    cQNWinResourceManager* resources = framework ? framework->GetWinResourceManager() : nullptr;
    if (resources) {
        // Font 0 has to be registered already, which RegisterWindowResources does with the
        // system9.fbf row. The copy under a second id lets the tooltips' font be replaced without
        // touching font 0.
        resources->SetFont(0xA2CAE9DF, resources->GetFont(0));
    }
    // When memory runs out this gives null instead of throwing, and the editor goes on without
    // tooltips.
    m_toolTips = new (std::nothrow) cQNToolTipManager();
    if (m_toolTips) {
        // This reference belongs to m_toolTips and is returned by the Release in StopToolTips.
        m_toolTips->AddRef();
        m_toolTips->Init(resources ? resources->GetFont(0xA2CAE9DF) : nullptr, 3, 1);
    }
}

void cEditorApp::StopToolTips() {
    if (m_toolTips) {
        // The manager is shut down while the reference is still held, since Release may destroy
        // it. Clearing the pointer makes a second stop harmless.
        m_toolTips->Shutdown();
        m_toolTips->Release();
        m_toolTips = nullptr;
    }
}

// The result is true on every path; what could not be loaded shows only in the reports and in the
// members left null.
bool cEditorApp::InitStage2() {
    cIQNFramework* framework = QNFramework();
    cQNWinManager* windows = framework ? framework->GetWinManager() : nullptr;
    // 1.
    StartToolTips();
    NotifyStartup(kStartupToolTipsStarted);
    // 2.
    if (cQNCursorManager* cursors = windows ? windows->GetCursorManager() : nullptr) {
        // A cursor that fails is reported with its full path, and the loop goes on to the
        // remaining tools.
        for (const sEditorToolCursor& tool : kEditorToolCursors) {
            cQNString path(m_dataFolder.Text() + "Res\\UI\\Shared\\Cursors\\" + tool.file);
            if (!cursors->LoadCursor(&path, tool.id)) {
                ReportMissing("cursor", path.Text());
            }
        }
    }
    NotifyStartup(kStartupToolCursorsLoaded);
    // 3.
    if (!m_textureLibrary) {
        m_textureLibrary = new (std::nothrow) cTextureLibrary();
        if (m_textureLibrary) {
            // Paths are given relative to the data folder, which PreInit stored; the lambda puts
            // it in front.
            const auto folder = [&](const char* relative) {
                return cQNString(m_dataFolder.Text() + relative);
            };
            // The texture tables are loaded before any category, so the order of these calls
            // should be kept.
            m_textureLibrary->LoadTextureTable(folder("Sys\\DefaultTexture.ovb"),
                                               folder("Sys\\CustomTexture.ovb"));
            m_textureLibrary->LoadCategory(0, folder("Res\\Paints\\Ground\\"));
            m_textureLibrary->LoadCategory(1, folder("Res\\Paints\\Roofs\\"));
            m_textureLibrary->LoadCategory(2, folder("Res\\Paints\\Walls\\"));
            m_textureLibrary->LoadCategory(3, folder("Res\\Paints\\Colors\\"));
            NotifyStartup(kStartupFolderTexturesLoaded);
            // The made colours take their ids from category 3, the one just loaded from the Colors
            // folder, so they follow the textures read from disk.
            CreateColorTextures(m_textureLibrary);
            NotifyStartup(kStartupColorTexturesMade);
            m_textureLibrary->LoadCategory(4, folder("Res\\Details\\Contemporary\\"));
            m_textureLibrary->LoadCategory(5, folder("Res\\Details\\Traditional\\"));
            m_textureLibrary->LoadCategory(6, folder("Paints\\"));
            m_textureLibrary->LoadCategory(7, folder("Details\\"));
            // Has to come after the last category: FindByName is given no category, and a cell may
            // name a texture that one of the later folders supplies.
            ReportMissingLayoutTextures();
        }
    }
    NotifyStartup(kStartupTexturesLoaded);
    // 4 and 5.
    ReadColorConfig();
    MakeKeyColors();
    NotifyStartup(kStartupColorsRead);
    return true;
}

// A layout cell whose texture is not in the library is laid out as 16 x 16 and shows
// nothing: the name is reported once, with the page that holds it.
void cEditorApp::ReportMissingLayoutTextures() {
    // Walks each category, its pages and their cells. The lookup is by name over the library, so a
    // cell is not reported when its texture was loaded under another category.
    for (u32 category = 0; category < kTextureCategoryCount; ++category) {
        for (const sPaletteLayout& page : m_textureLibrary->GetCategory(category).pages) {
            for (const sPaletteCell& cell : page.cells) {
                if (!m_textureLibrary->FindByName(cell.name)) {
                    // A report has the form "Brick" of layout "Walls" (category 2), which leads
                    // straight to the page to correct.
                    ReportMissing("texture", "\"" + cell.name.Text() + "\" of layout \"" +
                                                 page.name.Text() + "\" (category " +
                                                 std::to_string(category) + ")");
                }
            }
        }
    }
}

// Every entry of the table: the table has no closing entry.
void cEditorApp::CreateColorTextures(cTextureLibrary* library) {
    cIQNFramework* framework = QNFramework();
    cIQNDisplay* display = framework ? framework->GetDisplay() : nullptr;
    // Colours need a display to create their buffers; without one the library keeps only what came
    // from the folders.
    if (!library || !display) {
        return;
    }
    // The same rectangle is passed twice to CreateEntry and covers 14 x 14 of the 16 x 16 pixels
    // that are filled.
    const sQNRect rect{0, 0, 14, 14};
    for (const sEditorColor& entry : kEditorColorTextures) {
        // Packs the entry as alpha, red, green, blue with full alpha: 232, 220, 244 becomes
        // 0xFFE8DCF4. The masks keep a component from spilling into its neighbour.
        const u32 colour = 0xFF000000u | (entry.red & 0xFFu) << 16 | (entry.green & 0xFFu) << 8 |
                           (entry.blue & 0xFFu);
        cQNBuffer* buffer = nullptr;
        // A colour whose buffer cannot be made is left out, and the loop goes on with the next
        // one.
        if (!display->CreateBuffer(&buffer) || !buffer) {
            continue;
        }
        // Lock is tried only after Init has succeeded, and Unlock below is reached only after a
        // successful Lock, so the two stay paired.
        if (buffer->Init(16, 16, sQNPixelFormat(10), nullptr, sQNZFormat{}, 1, false) &&
            buffer->Lock(0x40)) {
            if (u8* bits = buffer->GetBits()) {
                for (u32 y = 0; y < 16; ++y) {
                    // Rows are found through the pitch, counted in bytes, because a row in memory
                    // may be longer than the 16 x 4 = 64 bytes of its pixels.
                    u32* row = reinterpret_cast<u32*>(bits + y * buffer->GetPitch());
                    std::fill(row, row + 16, colour);
                }
            }
            // The lock ends before the library receives the buffer, and uses the same flag that
            // took it.
            buffer->Unlock(0x40);
            cQNString name;
            // The name carries the components in decimal, as in "color 232,220,244". Anything that
            // looks up a colour by name has to use exactly this form.
            cQNString::Format(&name, "color %d,%d,%d", entry.red, entry.green, entry.blue);
            library->CreateEntry(library->MakeTextureId(3), kTextureOpaque | kTextureTranslucent,
                                 buffer, name, rect, rect);
        }
        // Reached after a failed Init or Lock as well, so the reference from CreateBuffer is given
        // back in each case.
        buffer->Release();
    }
}

void cEditorApp::ReadColorConfig() {
    ReadEditorColorSettings(cQNString(m_dataFolder.Text() + "\\Sys\\VOXConfig.INI"));
}

void cEditorApp::MakeKeyColors() {
    // The fill holds red in bits 16 to 23, green in bits 8 to 15 and blue in the lowest eight. The
    // casts below cut each shifted value to one byte, so 0x00E8DCF4 gives 232, 220 and 244.
    const u32 fill = GetEditorColor(kColorBackgroundFill);
    cIQNDisplay* display = GetEditorDisplay();
    const u32 displayColor =
        display ? display->MakeColor(static_cast<u8>(fill >> 16), static_cast<u8>(fill >> 8),
                                     static_cast<u8>(fill))
                : 0;
    // The pixel is made from the format code, the plain fill and the display's version of it, so
    // it has to be made again when any of them changes. Without a display the last one is 0.
    SetEditorBackgroundPixel(MakeBackgroundPixel(GetEditorPixelFormat().code, fill, displayColor));
}
