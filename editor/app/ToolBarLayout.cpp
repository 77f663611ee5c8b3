// The tool bar's panel as its create event builds it: bands and lines, the four button
// groups in a form panel, the lower block with the strip and the navigation bar, and the
// three palette windows.
#include "EditorApp.h"
#include "EditorControls.h"
#include "FormPanel.h"
#include "PanelFrame.h"
#include "TexturePalette.h"
#include "ToolBar.h"
#include "ViewNavBar.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/windows/QNWinBitmap.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinPanel.h"
#include "framework/windows/QNWinResourceManager.h"

#include <new>

namespace {

// Returns an object with one reference for the caller, or null when the framework is absent or
// creation fails. The cast from void* is unchecked, so iid must name the interface T.
template <class T> T* Create(u32 clsid, u32 iid) {
    cIQNCOM* com = QNCOM();
    void* made = nullptr;
    if (!com || !com->CreateInstance(clsid, iid, &made) || !made) {
        return nullptr;
    }
    return static_cast<T*>(made);
}

// Without a display the result is 0, so callers need no check of their own.
u32 DisplayColor(u8 r, u8 g, u8 b) {
    cIQNDisplay* display = QNWinDisplay();
    return display ? display->MakeColor(r, g, b) : 0;
}

// A band or line: no border, added to the window. With keep, the caller gets the window
// with the panel's reference; otherwise the window alone holds it.
cQNWin* AddPanel(cQNWin* window, const sQNRect& rect, u32 colour, bool keep = false) {
    auto* panel = Create<cIQNWinPanel>(kCLSID_QNWinPanel, kIID_IQNWinPanel);
    if (!panel) {
        return nullptr;
    }
    cQNWin* child = panel->GetWindow();
    child->SetFlags(QNWIN_REORDERABLE, false);
    child->SetRect(rect);
    panel->SetColor(colour);
    panel->SetStyle(0);
    window->AddChild(child);
    if (keep) {
        return child;
    }
    // The creation reference may go only after AddChild, when the window holds the panel. The
    // pointer returned here is then borrowed, unlike the kept one, which the caller must release.
    panel->Release();
    return child;
}

// A picture window at (x, y), with one reference for the caller; null when none is made.
cQNWin* AddPicture(cQNWin* window, u32 instance, i32 x, i32 y, i32* width = nullptr) {
    auto* bitmap = Create<cIQNWinBitmap>(kCLSID_QNWinBitmap, kIID_IQNWinBitmap);
    if (!bitmap) {
        return nullptr;
    }
    cQNWin* child = bitmap->GetWindow();
    // When the picture can't be loaded, the child still goes back to the caller with its
    // reference, but it is not sized, placed or added to the window.
    if (cQNBuffer* picture = LoadPanelImage(instance)) {
        picture->SetColorKey(DisplayColor(255, 0, 255));
        child->SetSize(static_cast<i32>(picture->GetWidth()),
                       static_cast<i32>(picture->GetHeight()));
        // The bitmap gets the buffer while the local reference still keeps it alive; that
        // reference is dropped just below.
        bitmap->SetBuffer(picture);
        if (width) {
            *width = static_cast<i32>(picture->GetWidth());
        }
        picture->Release();
        child->MoveTo(x, y);
        window->AddChild(child);
        child->SetFlags(QNWIN_REORDERABLE, false);
    }
    return child;
}

// Loads the picture only to measure it. A missing one counts as 0, so sums of heights simply leave
// it out.
i32 PictureHeight(u32 instance) {
    cQNBuffer* picture = LoadPanelImage(instance);
    if (!picture) {
        return 0;
    }
    const i32 h = static_cast<i32>(picture->GetHeight());
    picture->Release();
    return h;
}

struct sGroupItem {
    u32 id;
    u32 picture;
    u32 tooltip;
};

// Groups with fewer than seven items leave the rest zero-filled, and BuildToolGroups skips an
// entry whose id is 0.
struct sGroup {
    u32 header;
    u32 picture;
    u32 tooltip;
    sGroupItem items[7];
};

// A group's position is its mode: entry g fills m_modeButtons[g], and OnClick takes the mode from
// the header id, so 0xE4161B05 must stay at index 2. The literal ids repeat values from ToolBar.h,
// such as 0xE4161B07 for kToolBarBlock, and both places have to change together.
constexpr sGroup kGroups[4] = {
    {0xE4161B03,
     1,
     0x78,
     {{kToolBarSeparator, 0x11, 0},
      {0xE4161B07, 6, 0x8C},
      {0xE4161B08, 7, 0x8D},
      {0xE4161B09, 8, 0x8E},
      {kToolBarSeparator, 0x15, 0}}},
    {0xE4161B04,
     2,
     0x79,
     {{kToolBarSeparator, 0x12, 0},
      {0xE4161B0A, 9, 0x8F},
      {0xE4161B0B, 10, 0x90},
      {kToolBarSeparator, 0x16, 0}}},
    {0xE4161B05,
     3,
     0x7A,
     {{kToolBarSeparator, 0x13, 0}, {0xE4161B0C, 11, 0x91}, {kToolBarSeparator, 0x17, 0}}},
    {0xE4161B06,
     4,
     0x7B,
     {{kToolBarSeparator, 0x14, 0},
      {0xE4161B0D, 12, 0x92},
      {0xE4161B0E, 13, 0x93},
      {0xE4161B0F, 14, 0x94},
      {0xE4161B10, 15, 0x95},
      {0xE4161B11, 16, 0x96}}},
};

// Makes the button without a parent, since the container takes it, then drops the creation
// reference. Separators are built the same way as push buttons; a click on one matches no id in
// OnClick and is reported as unhandled.
void AddItem(cItemContainer* container, u32 id, u32 picture, u32 tooltip) {
    cIQNWinBtn* button = nullptr;
    if (cToolBar::AddButton(nullptr, &button, id, 0, 3, cQNString(), picture, 2, tooltip) &&
        button) {
        container->AddItem(button);
        button->Release();
    }
}

} // namespace

bool cToolBar::AddButton(cQNWin* parent, cIQNWinBtn** out, u32 id, i32 x, i32 y,
                         const cQNString& caption, u32 picture, u32 kind, u32 tooltip,
                         bool keyByPicture) {
    *out = nullptr;
    // Picture 0 means none. A picture that fails to load is treated the same way, so the button is
    // still made, without an image.
    cQNBuffer* image = picture ? LoadPanelImage(picture) : nullptr;
    if (image) {
        image->SetColorKey(keyByPicture ? image->RGBToPixel(255, 0, 255)
                                        : DisplayColor(255, 0, 255));
    }
    cIQNWinBtn* button = MakeKindButton(id, caption, image, kind, tooltip);
    if (image) {
        image->Release();
    }
    if (!button) {
        return false;
    }
    cQNWin* window = button->GetWindow();
    // A button meant for a container has no parent yet. In both cases the caller receives the
    // creation reference through out and has to release it.
    if (parent) {
        parent->AddChild(window);
    }
    window->MoveTo(x, y);
    *out = button;
    return true;
}

// The order of the steps matters: the button groups come before the palette windows, which are
// placed by the form's height, and ShowModeControls runs after the strip exists, since it can hide
// only windows already stored in the fields.
bool cToolBar::OnCreate(cQNWin* window) {
    if (cQNMessageServer* server = QNWinMessageServer()) {
        server->AddNotification(static_cast<cIQNMessageTarget*>(this), kViewMsgEyedropperPick);
    }
    const i32 W = window->GetWidth();
    const i32 H = window->GetHeight();
    const u32 blue = window->MakeColor(144, 152, 240);
    const u32 lavender = window->MakeColor(193, 194, 250);
    const u32 line = window->MakeColor(111, 114, 163);
    const u32 darkLine = window->MakeColor(49, 54, 124);
    // Columns are measured from the right edge, so they stay there at any width. With W = 1024
    // this band runs from 923 to 936, between lavender bands from 837 to 923 and from 936 to 1024.
    // All three stop 55 pixels above the bottom.
    AddPanel(window, {W - 101, 0, W - 88, H - 55}, blue);
    // Filled with the same magenta that the pictures use as their colour key, over the full
    // height.
    AddPanel(window, {W - 224, 0, W - 189, H}, DisplayColor(255, 0, 255));
    AddPanel(window, {W - 187, 0, W - 101, H - 55}, lavender);
    AddPanel(window, {W - 88, 0, W, H - 55}, lavender);
    cIFormPanel* form = nullptr;
    BuildToolGroups(window, &form);
    BuildLowerBlock(window);
    CreatePaletteWindows(window, form);
    if (form) {
        form->Release();
    }
    // Two lines one pixel wide lie side by side at the right edge, the darker one outermost. The
    // bottom edge gets the same pair further down.
    AddPanel(window, {W - 2, 0, W - 1, H}, line);
    AddPanel(window, {W - 1, 0, W, H}, darkLine);
    if (cQNBuffer* title = LoadPanelImage(0xA3)) {
        // Keyed by the picture's own pixel format, where AddPicture uses the display's.
        title->SetColorKey(title->RGBToPixel(255, 0, 255));
        if (auto* bitmap = Create<cIQNWinBitmap>(kCLSID_QNWinBitmap, kIID_IQNWinBitmap)) {
            bitmap->SetBuffer(title);
            cQNWin* child = bitmap->GetWindow();
            child->SetRect(W - 182, 8, W - 182 + static_cast<i32>(title->GetWidth()),
                           8 + static_cast<i32>(title->GetHeight()));
            child->SetFlags(QNWIN_REORDERABLE, false);
            window->AddChild(child);
            bitmap->Release();
        }
        title->Release();
    }
    AddPanel(window, {W - 224, H - 2, W - 1, H - 1}, line);
    AddPanel(window, {W - 224, H - 1, W, H}, darkLine);
    AddPanel(window, {W - 85, 1, W, 2}, darkLine);
    AddPanel(window, {W - 85, 0, W, 1}, line);
    ShowModeControls(-1);
    return true;
}

void cToolBar::BuildToolGroups(cQNWin* window, cIFormPanel** out) {
    *out = nullptr;
    if (!window) {
        return;
    }
    auto* form = new (std::nothrow) cFormPanel();
    if (!form) {
        return;
    }
    // This reference is the one handed out through out; OnCreate releases it once the palettes are
    // placed.
    form->AddRef();
    const i32 H = window->GetHeight();
    for (u32 g = 0; g < 4; ++g) {
        const sGroup& group = kGroups[g];
        auto* container = new (std::nothrow) cItemContainer();
        if (!container) {
            // One failed group does not stop the others. Its mode button stays null, which OnClick
            // accepts.
            continue;
        }
        container->AddRef();
        // The field keeps the creation reference until OnDestroy, because OnClick later asks the
        // header whether it is checked.
        if (AddButton(nullptr, &m_modeButtons[g], group.header, 0, 3, cQNString(), group.picture, 1,
                      group.tooltip) &&
            m_modeButtons[g]) {
            container->SetHeader(m_modeButtons[g]);
        }
        for (const sGroupItem& item : group.items) {
            if (item.id != 0) {
                AddItem(container, item.id, item.picture, item.tooltip);
            }
        }
        if (g == 3) {
            // Adds up the pictures that share the column's height, to find how many fillers go
            // below the file buttons.
            i32 s = PictureHeight(1) + PictureHeight(2) + PictureHeight(3) + PictureHeight(0x14);
            for (u32 p = 12; p <= 16; ++p) {
                s += PictureHeight(p);
            }
            // A filler picture that is missing or has no height would never fill the column.
            cQNBuffer* filler = LoadPanelImage(0x18);
            const i32 f = filler ? static_cast<i32>(filler->GetHeight()) : 0;
            if (filler) {
                filler->Release();
            }
            if (f > 0) {
                // Counting one filler before the loop keeps the height really added below H - 20.
                // With a sum of 300, fillers of 40 and H = 600, s starts at 340 and six are added
                // before it reaches 580; the true total is then 540.
                s += f;
                while (s < H - 20) {
                    AddItem(container, kToolBarSeparator, 0x18, 0);
                    s += f;
                }
            }
        }
        form->AddContainer(container);
        container->Release();
    }
    cQNWin* panel = form->GetWindow();
    window->AddChild(panel);
    panel->SetFlags(QNWIN_REORDERABLE, false);
    // Clicks on buttons inside the form have to reach the tool bar's window, and through it
    // OnEvent.
    panel->SetNotifyTarget(window);
    cIFormPanel* face = form;
    // Placed only after the containers are in, as the form's width is needed to keep its right
    // edge at W - 75: a form 100 wide in a window of 1024 starts at 849.
    panel->MoveTo(window->GetWidth() - 75 - face->GetWidth(), 3);
    *out = face;
}

void cToolBar::BuildLowerBlock(cQNWin* window) {
    const i32 W = window->GetWidth();
    const i32 H = window->GetHeight();
    i32 x = W - 183;
    i32 y = H - 190;
    if (cQNBuffer* idle = LoadPanelImage(5)) {
        // The strip stands to the left of the navigation bar, so x moves back by the width of the
        // idle picture. With W = 1024 and a picture 40 wide, x becomes 801. Without the picture it
        // stays at W - 183.
        x -= static_cast<i32>(idle->GetWidth());
        idle->Release();
    }
    // Shares its corner with the strip's top cap; ShowModeControls shows one or the other.
    m_idlePicture = AddPicture(window, 5, x, y);
    AddPanel(window, {W - 183, H - 190, W - 2, H - 2}, window->MakeColor(181, 165, 185));
    const u8 backgrounds[3][3] = {{188, 158, 125}, {188, 162, 145}, {188, 165, 166}};
    for (u32 i = 0; i < 3; ++i) {
        // Kept with a reference, unlike the plain panel above, because ShowModeControls switches
        // these backgrounds by mode and OnDestroy releases them.
        m_strip[6][i] = AddPanel(
            window, {W - 185, H - 190, W - 2, H - 2},
            window->MakeColor(backgrounds[i][0], backgrounds[i][1], backgrounds[i][2]), true);
    }
    if (auto* frame = Create<cIQNWinPanel>(kCLSID_QNWinPanel, kIID_IQNWinPanel)) {
        cQNWin* child = frame->GetWindow();
        child->SetRect(0, 0, 173, 173);
        frame->SetStyle(0x60);
        frame->SetBorderColors(DisplayColor(190, 190, 190), DisplayColor(190, 190, 190),
                               DisplayColor(250, 250, 250), DisplayColor(250, 250, 250));
        window->AddChild(child);
        // The frame covers W - 182 to W - 9 and the navigation bar W - 181 to W - 10, which leaves
        // a border of one pixel on each side. The two sizes and positions must change together.
        child->MoveTo(W - 182, H - 180);
        frame->Release();
    }
    // An existing navigation bar is used again; a new one gets the reference that OnDestroy gives
    // back.
    if (!m_navBar) {
        m_navBar = new (std::nothrow) cViewNavBar();
        if (m_navBar) {
            m_navBar->AddRef();
        }
    }
    cQNWin* nav = nullptr;
    if (m_navBar && m_navBar->CreateWindow(&nav) && nav) {
        nav->SetFlags(QNWIN_REORDERABLE, false);
        nav->SetRect(0, 0, 171, 171);
        nav->Show();
        // The create event is sent by hand, after the size is set, so the handler finds a window
        // of 171 by 171 when it lays out its contents.
        m_navBar->OnEvent(nav, kUIEventCreate, 0, 0);
        window->AddChild(nav);
        nav->MoveTo(W - 181, H - 179);
    }
    struct sStripButton {
        u32 id;
        u32 picture;
        u32 tooltip;
    };
    constexpr sStripButton kButtons[4] = {
        {kToolBarEraser0, 0x19, 0xA0},
        {kToolBarEyedropper0, 0x1C, 0xA1},
        {kToolBarUndo0, 0x1F, 0xA2},
        {kToolBarRedo0, 0x22, 0xA3},
    };
    for (u32 i = 0; i < 3; ++i) {
        m_strip[0][i] = AddPicture(window, 0x25 + i, x, y);
    }
    // From here y runs down the strip by the height of the mode 0 window in each row. The windows
    // of the other modes share that y, so pictures in a row need equal heights to join up. A
    // missing window adds nothing.
    if (m_strip[0][0]) {
        y += m_strip[0][0]->GetHeight();
    }
    for (u32 row = 0; row < 4; ++row) {
        for (u32 i = 0; i < 3; ++i) {
            cIQNWinBtn* button = nullptr;
            // Id and picture both advance with the mode: undo in mode 2 is 0xE4161B1D with picture
            // 0x21. The result goes to row + 1, as row 0 holds the top cap.
            if (AddButton(window, &button, kButtons[row].id + i, x, y, cQNString(),
                          kButtons[row].picture + i, 2, kButtons[row].tooltip) &&
                button) {
                // The window keeps the button; the field holds the creation reference.
                m_strip[row + 1][i] = button->GetWindow();
            }
        }
        if (m_strip[row + 1][0]) {
            y += m_strip[row + 1][0]->GetHeight();
        }
    }
    for (u32 i = 0; i < 3; ++i) {
        m_strip[5][i] = AddPicture(window, 0x28 + i, x, y);
    }
}

void cToolBar::CreatePaletteWindows(cQNWin* window, cIFormPanel* form) {
    const i32 W = window->GetWidth();
    const i32 H = window->GetHeight();
    const i32 fh = form ? form->GetHeight() : 0;
    const i32 room = H - 192 - fh;
    // In a window too low for a usable grid no palettes are made. With fh = 250 that happens below
    // H = 538. The fields stay null, and OnClick and DoMessage test for that.
    if (room < 96) {
        return;
    }
    // The terms in fh cancel at the lower edge, which is always H - 186; only the upper edge
    // follows the form. With H = 600 and fh = 250 the palettes run from 213 to 414.
    const sQNRect rect{W - 191, fh - 37, W - 2, fh + 6 + room};
    // A handler given through SetPalette is kept; otherwise one is made here and shared by all
    // three windows.
    if (!m_palette) {
        m_palette = new (std::nothrow) cTexturePalette();
        if (!m_palette) {
            return;
        }
        m_palette->AddRef();
    }
    constexpr u32 kSets[3] = {kPaletteBlocks, kPalettePaints, kPaletteDecals};
    for (u32 i = 0; i < 3; ++i) {
        cQNWin* palette = nullptr;
        if (!m_palette->CreateWindow(&palette, kSets[i]) || !palette) {
            continue;
        }
        // Size and id are set before AddChild, because adding the window is what builds its panel.
        // Each window is also added before the next is created, as the handler works on one page
        // set at a time.
        palette->SetRect(rect);
        palette->SetID(kToolBarPalette0 + i);
        // Stays hidden until a header click shows the palette of its mode.
        palette->Hide();
        window->AddChild(palette);
        // Holds the window for OnClick until OnDestroy releases it. A window that could not be
        // made leaves null, and its mode then works without a palette.
        m_palettes[i] = palette;
    }
}
