/*
 * Builds the palettes of blocks, paints and decals as tabbed panels of picture buttons, and turns
 * choices in them into posted view commands. CreateWindow stores the page set and makes the frame;
 * on the create event, Build makes one cTabbedPanel, fills a grid for each matching row of kPages
 * and adds it as a page. The fill methods get their pictures from MakeButtonImage and place them
 * with AddTextureItem. Choices come back through OnEvent as kTabMsgChoice, while SelectItem goes
 * the other way and brings a given texture into view. The panels are held in m_panels until
 * Teardown.
 */
#include "TexturePalette.h"

#include "EditorApp.h"
#include "ItemGridPanel.h"
#include "PanelFrame.h"
#include "TabbedPanel.h"

#include "editor/model/BlockCell.h"
#include "editor/model/BlockRenderer.h"
#include "editor/model/ImageResample.h"
#include "editor/model/TextureLibrary.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/windows/IUIFrameWin.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinResourceManager.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace {

enum ePageContents : u8 { kBlocks, kCategory, kLayouts, kLayoutsThenCategory };

// Describes one page: the set it belongs to, its grid's id, its name text, how and from which
// texture category it is filled, and the grid's background and scroll step.
struct sPageRow {
    u32 pageSet;
    u32 gridId;
    u32 nameId;
    ePageContents contents;
    u32 category;
    u32 gridBackground;
    i32 scrollStep;
};

// The order of rows within a set is the order of its pages, and kCategoryPage depends on it:
// moving a row means changing that table as well.
constexpr sPageRow kPages[] = {
    {kPaletteBlocks, 0x644BB2B1, 0x2C2, kBlocks, 0, 0x5F5F7F, 35},
    {kPalettePaints, 0x644BB2B2, 0x17C, kCategory, 2, 0x414141, 35},
    {kPalettePaints, 0x644BB2B4, 0x17D, kCategory, 1, 0x414141, 35},
    {kPalettePaints, 0x644BB2B3, 0x17E, kCategory, 0, 0x414141, 35},
    {kPalettePaints, 0x644BB2B5, 0x17F, kCategory, 3, 0x414141, 35},
    {kPalettePaints, 0x644BB2B6, 0x180, kCategory, 6, 0x414141, 35},
    {kPaletteDecals, 0x644BB2B7, 0x186, kLayouts, 5, 0x414141, 16},
    {kPaletteDecals, 0x644BB2B8, 0x187, kLayouts, 4, 0x414141, 16},
    {kPaletteDecals, 0x644BB2B9, 0x189, kLayoutsThenCategory, 7, 0x414141, 16},
};

struct sSetColours {
    u32 pageSet;
    u32 pageArea;
};
// A page set without a row here gets a window with no panel in it.
constexpr sSetColours kSetColours[] = {
    {kPaletteBlocks, 0xBC9E7D},
    {kPalettePaints, 0xBCA291},
    {kPaletteDecals, 0xB9A5A6},
};

// Indexed by texture category, gives the page within its set. The paint rows hold categories 2, 1,
// 0, 3 and 6, so category 6 is on page 4; the decal rows hold 5, 4 and 7, so category 7 is on page
// 2.
constexpr u32 kCategoryPage[8] = {2, 1, 0, 3, 1, 0, 4, 2};
constexpr i32 kGridWidth = 162;
constexpr u32 kColourCategory = 3;

// The order of a case-insensitive compare of the C library: both sides lowered.
bool LessIgnoringCase(const cQNString& a, const cQNString& b) {
    const char* x = a.c_str();
    const char* y = b.c_str();
    // The closing 0 sorts below every other character, so a name comes before a longer one that
    // begins with it. Equal names give false, as the sort requires. The casts matter because
    // tolower must not be given a negative char.
    for (;; ++x, ++y) {
        const int cx = std::tolower(static_cast<unsigned char>(*x));
        const int cy = std::tolower(static_cast<unsigned char>(*y));
        if (cx != cy || cx == 0) {
            return cx < cy;
        }
    }
}

cQNBuffer* NewDisplayBuffer(i32 width, i32 height, bool* initialised) {
    *initialised = false;
    cIQNDisplay* display = QNWinDisplay();
    cQNBuffer* buffer = nullptr;
    if (!display || !display->CreateBuffer(&buffer) || !buffer) {
        return nullptr;
    }
    sQNPixelFormat format;
    // A size below 1 is never passed to Init. The buffer is still returned, so a caller must check
    // the flag as well as the pointer, and must release the buffer in either case.
    if (width >= 1 && height >= 1) {
        *initialised =
            buffer->Init(static_cast<u32>(width), static_cast<u32>(height),
                         *display->GetPixelFormat(&format), nullptr, sQNZFormat{}, 0, false);
    }
    return buffer;
}

void Post(const sQNMessage& message) {
    if (cQNMessageServer* server = QNWinMessageServer()) {
        server->Post(&message);
    }
}

} // namespace

u32 PalettePageOfCategory(u32 category) {
    // Categories from 8 up pass through unchanged instead of reading past the table.
    return category < 8 ? kCategoryPage[category] : category;
}

cTexturePalette::~cTexturePalette() {
    // Harmless after a destroy event, as the list of panels is then already empty.
    Teardown();
}

bool cTexturePalette::QueryInterface(u32 iid, void** out) {
    // On refusal, out is left untouched; on success the caller owns the reference added below.
    if (!out || (iid != kIID_IQNUnknown && iid != kIID_IQNWinHandler)) {
        return false;
    }
    *out = static_cast<cIQNWinHandler*>(this);
    AddRef();
    return true;
}

u32 cTexturePalette::AddRef() {
    return QNCountedAddRef(m_count);
}

u32 cTexturePalette::Release() {
    return ReleaseHandler(this, m_count);
}

cTextureLibrary* cTexturePalette::Library() const {
    // A library set on the palette itself takes precedence over the application's.
    if (m_library) {
        return m_library;
    }
    cEditorApp* app = GetEditorApp();
    return app ? app->GetTextureLibrary() : nullptr;
}

bool cTexturePalette::CreateWindow(cQNWin** out, u32 pageSet) {
    *out = nullptr;
    // Has to be stored before the frame is made, because Build reads it when the create event
    // arrives.
    m_pageSet = pageSet;
    cIUIFrameWin* frame = CreateHandlerFrame(this, UIFRAME_NOCAPTION | UIFRAME_NODRAW,
                                             UIFRAME_MOVABLE | UIFRAME_BUTTONA | UIFRAME_LEFTBAR);
    if (!frame) {
        return false;
    }
    cQNWin* window = frame->GetWindow();
    SetPanelBufferFlags(window);
    *out = window;
    return true;
}

bool cTexturePalette::OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) {
    switch (type) {
    case kUIEventCreate:
        return Build(window);
    case kUIEventDestroy:
        Teardown();
        return true;
    case kTabMsgChoice: {
        const u32 set = static_cast<u32>(a);
        const u32 item = static_cast<u32>(b);
        if (set == kPaletteBlocks) {
            // Undoes the packing from FillBlocks: item 0x0203 is rotation 2, shape 3.
            const auto shape = static_cast<i8>(item & 0xFF);
            const auto rotation = static_cast<i8>((item >> 8) & 0xFF);
            Post({kViewCmdSelectShape, QNWinWord(shape), QNWinWord(rotation), 0});
            Post({kViewCmdSelectTool, kViewToolLast, 0, 0});
        } else if (set == kPalettePaints || set == kPaletteDecals) {
            Post({kViewCmdSelectTexture, item, 0, 0});
            Post({kViewCmdSelectTool, kViewToolLast, 0, 0});
        }
        return true;
    }
    case kQNEventNotify:
        // Clicks and plain grid notifications are only marked as handled; the action is taken on
        // kTabMsgChoice, which also names the page set.
        return static_cast<u32>(a) == kQNBtnClicked || static_cast<u32>(a) == kGridNotifyChosen;
    default:
        return false;
    }
}

bool cTexturePalette::Build(cQNWin* window) {
    if (!window) {
        return false;
    }
    window->SetFlags(QNWIN_MOVABLE | 0x200, false);
    window->SetID(m_pageSet | 0xFF000000);
    const sSetColours* colours = nullptr;
    for (const sSetColours& row : kSetColours) {
        if (row.pageSet == m_pageSet) {
            colours = &row;
        }
    }
    if (!colours) {
        return true;
    }
    auto* panel = new (std::nothrow) cTabbedPanel();
    if (!panel) {
        return true;
    }
    panel->AddRef();
    panel->SetRect(0, 0, window->GetWidth(), window->GetHeight());
    panel->Show();
    panel->SetFlags(QNWIN_MOVABLE | 0x200, false);
    // The panel sends this id back with kTabMsgChoice, and OnEvent compares it with the page sets,
    // so it must be the bare value without the window's top byte.
    panel->SetID(m_pageSet);
    // The same magenta that cTabbedPanel::Init sets as the window colour; the page colour is then
    // painted over it for the page area only.
    const sQNMessage background{kTabMsgBackground, 0xFF00FF, 0, 0};
    panel->DoMessage(&background);
    const sQNMessage pageColour{kTabMsgPageColor, colours->pageArea, 0, 0};
    panel->DoMessage(&pageColour);
    cTextureLibrary* library = Library();
    for (const sPageRow& row : kPages) {
        if (row.pageSet != m_pageSet) {
            continue;
        }
        auto* grid = new (std::nothrow) cItemGridPanel();
        if (!grid) {
            continue;
        }
        grid->AddRef();
        grid->Show();
        // The width must be set before filling, since the fill methods wrap their rows by it. The
        // height is provisional, as AddPage gives the grid its final rectangle.
        grid->SetRect(0, 0, kGridWidth, 100);
        grid->SetID(row.gridId);
        const sQNMessage gridColour{kGridMsgBackground, row.gridBackground, 0, 0};
        grid->DoMessage(&gridColour);
        switch (row.contents) {
        case kBlocks:
            FillBlocks(grid);
            break;
        case kCategory:
            if (library) {
                FillCategory(grid, library, row.category);
            }
            break;
        case kLayouts:
            if (library) {
                FillLayouts(grid, library, row.category);
            }
            break;
        case kLayoutsThenCategory:
            if (library) {
                // Must run before FillCategory: it flags the textures it places, which
                // FillCategory then skips, and leaves the height it used in the grid's user value,
                // below which the rest are put.
                FillLayouts(grid, library, row.category);
                FillCategory(grid, library, row.category);
            }
            break;
        }
        cQNString name;
        PanelText(row.nameId, name);
        panel->AddPage(grid, name);
        grid->SetScrollStep(row.scrollStep);
        // AddPage has taken its own reference, so the panel now keeps the grid alive.
        grid->Release();
    }
    const bool added = window->AddChild(panel);
    if (added) {
        // The reference taken after creation moves into m_panels, and Teardown gives it back.
        m_panels.push_back(panel);
    } else {
        panel->Release();
    }
    return added;
}

void cTexturePalette::Teardown() {
    for (cTabbedPanel* panel : m_panels) {
        panel->Release();
    }
    m_panels.clear();
}

void cTexturePalette::CollectName(u32 id, cTextureLibrary* library, void* context) {
    // The enumeration hands back the palette as its context. Names are gathered first because they
    // have to be sorted before anything is placed.
    auto* self = static_cast<cTexturePalette*>(context);
    if (cTextureEntry* entry = library->FindById(id)) {
        self->m_names.push_back(entry->GetName());
    }
}

bool cTexturePalette::FillCategory(cItemGridPanel* grid, cTextureLibrary* library, u32 category) {
    m_names.clear();
    const u32 count = library->EnumCategory(category, &cTexturePalette::CollectName, this);
    // Starts below whatever FillLayouts has recorded in the grid's user value.
    i32 y = grid->GetUserValue() + 5;
    i32 x = 5;
    i32 rowHeight = 0;
    // The colour category keeps the library's order and is laid out without gaps; the others are
    // sorted by name and set 5 pixels apart.
    if (category != kColourCategory) {
        std::stable_sort(m_names.begin(), m_names.end(), LessIgnoringCase);
    }
    const i32 gap = category == kColourCategory ? 0 : 5;
    const u32 limit = static_cast<u32>(grid->GetWidth() - 29);
    for (const cQNString& name : m_names) {
        cTextureEntry* entry = library->FindByName(name);
        // The flag sits on the library entry, so a texture already placed by FillLayouts does not
        // appear twice.
        if (!entry || (entry->GetFlags() & kTextureLayoutFlag)) {
            continue;
        }
        const sQNRect& r = entry->GetSourceRect();
        if (cQNBuffer* picture = MakeButtonImage(entry->GetImage(), r, true)) {
            AddTextureItem(grid, (entry->GetId() & 0xFFFF) | kPaletteTextureItem, x, y, cQNString(),
                           picture);
            picture->Release();
        }
        // Position and row height advance even when no picture could be made, which leaves that
        // place empty.
        rowHeight = std::max(rowHeight, r.bottom - r.top);
        x += r.right - r.left + gap;
        // With a grid width of 162 the limit is 133. Pictures 32 wide move x from 5 to 42, 79, 116
        // and 153, so a row wraps after four. A width below 29 would make the unsigned limit huge,
        // and rows would never wrap.
        if (static_cast<u32>(x) > limit) {
            x = 5;
            y += rowHeight + gap;
            rowHeight = 0;
        }
    }
    m_names.clear();
    // Tells whether the library listed anything in the category, not whether a button was added.
    return count != 0;
}

bool cTexturePalette::FillLayouts(cItemGridPanel* grid, cTextureLibrary* library, u32 category) {
    i32 y = 5;
    // Cells count in steps of 16 pixels: column 2, row 1 of the first group lands at x 37, y 21. A
    // group of height 64 puts the next one at y 77, and a FillCategory that follows starts at 82.
    for (const sPaletteLayout& group : library->GetCategory(category).pages) {
        for (const sPaletteCell& cell : group.cells) {
            cTextureEntry* entry = library->FindByName(cell.name);
            if (!entry) {
                continue;
            }
            // Set even if the picture then fails, so FillCategory skips the entry either way.
            entry->SetFlags(entry->GetFlags() | kTextureLayoutFlag);
            if (cQNBuffer* picture =
                    MakeButtonImage(entry->GetImage(), entry->GetSourceRect(), false)) {
                AddTextureItem(grid, (entry->GetId() & 0xFFFF) | kPaletteTextureItem,
                               cell.column * 16 + 5, cell.row * 16 + y, cQNString(), picture);
                picture->Release();
            }
        }
        y += 8 + static_cast<i32>(group.height);
        grid->SetUserValue(y);
    }
    return true;
}

bool cTexturePalette::FillBlocks(cItemGridPanel* grid) {
    const u32 limit = static_cast<u32>(grid->GetWidth() - 29);
    bool renderReady = false;
    bool cellReady = false;
    cQNBuffer* render = NewDisplayBuffer(104, 104, &renderReady);
    cQNBuffer* cellBuffer = NewDisplayBuffer(32, 32, &cellReady);
    // Either buffer may exist without being initialised, so each way out has to go through here.
    const auto release = [&]() {
        if (render) {
            render->Release();
        }
        if (cellBuffer) {
            cellBuffer->Release();
        }
    };
    if (!renderReady) {
        release();
        return false;
    }
    auto* renderer = new (std::nothrow) cBlockRenderer();
    if (!cellReady || !renderer) {
        delete renderer;
        release();
        return true;
    }
    // The same colour as the block grid's 0x5F5F7F, so the pictures blend into the page.
    const u32 background = render->RGBToPixel(95, 95, 127);
    render->FillAll(background, nullptr);
    cellBuffer->FillAll(background, nullptr);
    renderer->SetOrigin({51, 51});
    renderer->SetTarget(render);
    renderer->SetScale(52.0f);
    renderer->ComputeLighting(0, 0);
    sBlockCell cell;
    i32 x = 5;
    const sQNRect cellRect{0, 0, 32, 32};
    const sQNRect inset{3, 3, 29, 29};
    // Runs from rotation 3 down to 0, testing before the decrement because the counter is
    // unsigned. Each rotation makes a column, at x 5, 42, 79 and 116, with the eight shapes below
    // one another.
    for (u32 rotation = 4; rotation-- > 0;) {
        i32 y = 5;
        for (u32 shape = 0; shape < 8; ++shape) {
            cell.SetRotation(rotation);
            cell.SetShape(shape);
            render->FillAll(background, nullptr);
            renderer->BeginScene();
            renderer->DrawCellSolid({51, 51}, cell);
            renderer->EndScene();
            if (cQNBuffer* reduced = ResampleImage16(0.25f, render, nullptr)) {
                if (cellBuffer->Lock(0x10)) {
                    // The 104 pixel rendering reduced to a quarter is 26 by 26, which fills the
                    // inset and leaves a margin of 3 in the 32 pixel cell.
                    const sQNRect source{0, 0, 26, 26};
                    cellBuffer->Blit(reduced, &source, &inset, nullptr);
                    cellBuffer->Unlock(0x10);
                }
                reduced->Release();
            }
            // Copies the pixels out of cellBuffer, so the next block can reuse both buffers.
            if (cQNBuffer* picture = MakeButtonImage(cellBuffer, cellRect, false)) {
                AddTextureItem(grid, kPaletteBlockItem | rotation << 8 | shape, x, y, cQNString(),
                               picture);
                picture->Release();
            }
            y += 5 + 32;
        }
        x += 5 + 32;
        if (static_cast<u32>(x) > limit) {
            x = 5;
        }
    }
    // Detaches the renderer from the buffer before both go away.
    renderer->SetTarget(nullptr);
    delete renderer;
    release();
    return true;
}

bool cTexturePalette::AddTextureItem(cItemGridPanel* grid, u32 id, i32 x, i32 y,
                                     const cQNString& caption, cQNBuffer* picture) {
    cQNWinResourceManager* resources = QNWinResources();
    if (!resources) {
        return false;
    }
    cQNString text(caption);
    cIQNWinBtn* button = resources->CreateFixedToggleButton(id, &text, picture, nullptr, 0);
    if (!button) {
        return false;
    }
    // Sizes the button to its picture before it is placed; the local reference is given up once
    // the grid has been handed the button.
    button->FitSize();
    button->GetWindow()->SetFlags(QNWIN_REORDERABLE, false);
    grid->AddItemAt(button, x, y);
    button->Release();
    return true;
}

cQNBuffer* cTexturePalette::MakeButtonImage(cQNBuffer* source, const sQNRect& rect, bool framed) {
    if (!source) {
        return nullptr;
    }
    const i32 w = rect.right - rect.left;
    const i32 h = rect.bottom - rect.top;
    bool initialised = false;
    // Makes a strip of four copies side by side, so a 32 by 32 texture gives 128 by 32. Copy 0
    // stays plain, and the outlines below tell the others apart. The caller owns the returned
    // reference.
    cQNBuffer* picture = NewDisplayBuffer(4 * w, h, &initialised);
    if (!picture) {
        return nullptr;
    }
    // A buffer that could not take the size would be handed out with nothing in it.
    if (!initialised) {
        picture->Release();
        return nullptr;
    }
    picture->ColorKeyOff();
    if (picture->Lock(0x10)) {
        for (i32 i = 0; i < 4; ++i) {
            const sQNRect to{i * w, 0, (i + 1) * w, h};
            picture->Blit(source, &rect, &to, nullptr);
        }
        picture->Unlock(0x10);
    }
    // Without this lock the strip is still returned, just without outlines.
    if (!picture->Lock(0x40)) {
        return picture;
    }
    struct sOutline {
        i32 cell;
        u8 outer[3];
        u8 inner[3];
    };
    const sOutline outlines[] = {
        {1, {63, 63, 63}, {95, 95, 95}},
        {2, {191, 191, 0}, {223, 223, 0}},
        {3, {127, 127, 0}, {191, 191, 0}},
    };
    for (const sOutline& o : outlines) {
        // Leaves out only the grey outline of copy 1; the two yellow ones are drawn regardless.
        if (o.cell == 1 && !framed) {
            continue;
        }
        const i32 l = o.cell * w;
        const u32 outer = picture->RGBToPixel(o.outer[0], o.outer[1], o.outer[2]);
        const u32 inner = picture->RGBToPixel(o.inner[0], o.inner[1], o.inner[2]);
        const sQNRect a{l, 0, l + w, h};
        const sQNRect b{l + 1, 1, l + w, h};
        // Stops one pixel short at the right and bottom and is drawn last, so the inner colour
        // covers the left and top edges that the first outline shares with it.
        const sQNRect c{l, 0, l + w - 1, h - 1};
        picture->DrawRectOutline(&a, outer, 1);
        picture->DrawRectOutline(&b, outer, 1);
        picture->DrawRectOutline(&c, inner, 1);
    }
    picture->Unlock(0x40);
    return picture;
}

bool cTexturePalette::SelectItem(u32 id) {
    u32 key = id;
    if (((id >> 16) & 0xFF) != 0xEA) {
        // Replaces the category in the top byte by its page: 0x06001234 becomes 0x04001234, which
        // the panel reads as page hint 4.
        key = PalettePageOfCategory(id >> 24) << 24 | (id & 0xFFFF);
    }
    for (cTabbedPanel* panel : m_panels) {
        // A panel also answers false when the item's page is already showing, so false from this
        // method does not prove that the texture is absent.
        if (panel->SelectItem(key)) {
            return true;
        }
    }
    return false;
}
