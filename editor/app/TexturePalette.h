// The chooser of block shapes, paints and decals: one handler for the tool bar's three
// palette windows, each built as a tabbed panel of item grids. A click posts the choice to
// the construction view; the eyedropper asks the palette to show a picked item.
#pragma once

#include "framework/windows/IQNWinHandler.h"

#include <vector>

class cItemGridPanel;
class cTabbedPanel;
class cTextureLibrary;

enum : u32 {
    kPaletteBlocks = 0xA429FBBA,
    kPalettePaints = 0xA429FBBB,
    kPaletteDecals = 0xA429FBBC,
    kPaletteBlockItem = 0xEAEA0000, // | rotation << 8 | shape
    kPaletteTextureItem = 0x230000, // | id & 0xFFFF
    kTextureLayoutFlag = 0x8,
    kViewCmdSelectShape = 0x63CC69A3,
    kViewCmdSelectTexture = 0x63CC69A2,
    kViewCmdSelectTool = 0x63CC69A1,
    kViewCmdSelectMode = 0x63CC69A0,
    kViewCmdWrapped = 0x63CC69B1,
    kViewToolLast = 20,
};

class cTexturePalette : public cIQNWinHandler {
public:
    cTexturePalette() = default;
    cTexturePalette(const cTexturePalette&) = delete;
    cTexturePalette& operator=(const cTexturePalette&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) override;
    virtual ~cTexturePalette();

    // A new frame window for the page set; its panel is built when it is added to a parent,
    // so each window is added before the next is made.
    virtual bool CreateWindow(cQNWin** out, u32 pageSet);
    virtual bool SelectItem(u32 id);

    bool Build(cQNWin* window);
    void Teardown();
    bool FillCategory(cItemGridPanel* grid, cTextureLibrary* library, u32 category);
    bool FillLayouts(cItemGridPanel* grid, cTextureLibrary* library, u32 category);
    bool FillBlocks(cItemGridPanel* grid);
    static bool AddTextureItem(cItemGridPanel* grid, u32 id, i32 x, i32 y, const cQNString& caption,
                               cQNBuffer* picture);
    // Four cells of the source rectangle side by side, cells 2 and 3 (and 1 when framed)
    // outlined; null for no source or an empty rectangle.
    static cQNBuffer* MakeButtonImage(cQNBuffer* source, const sQNRect& rect, bool framed);

    // The library the pages are filled from; none set: the application's.
    void SetTextureLibrary(cTextureLibrary* library) { m_library = library; }
    const std::vector<cTabbedPanel*>& GetPanels() const { return m_panels; }
    u32 GetPageSet() const { return m_pageSet; }

private:
    cTextureLibrary* Library() const;
    static void CollectName(u32 id, cTextureLibrary* library, void* context);

    std::vector<cQNString> m_names;
    u32 m_pageSet = 0;
    u32 m_count = 0;
    std::vector<cTabbedPanel*> m_panels; // one reference each
    cTextureLibrary* m_library = nullptr;
};

// The page index of a texture category within its page set (a category above 7 is its own).
u32 PalettePageOfCategory(u32 category);
