/*
 * Turns button clicks into posted selection and file commands, and keeps the visible palette, tool
 * strip and idle picture in step with the chosen mode. The create event builds the child windows
 * and fills the fields. Later clicks come in through OnEvent and are sorted by id in OnClick,
 * where most end in Post or PostSelection. An eyedropper pick takes the same road, replayed as a
 * header click before the palette is told which item to show. References held in the fields are
 * given back in OnDestroy, which both the destroy event and the destructor run.
 */
#include "ToolBar.h"

#include "EditorApp.h"
#include "EditorFrame.h"
#include "PanelFrame.h"
#include "TexturePalette.h"
#include "ViewNavBar.h"

#include "framework/windows/IUIFrameWin.h"
#include "framework/windows/QNWinBtn.h"

namespace {

void Post(u32 id, QNWord a = 0, QNWord b = 0, QNWord c = 0) {
    if (cQNMessageServer* server = QNWinMessageServer()) {
        const sQNMessage message{id, a, b, c};
        server->Post(&message);
    }
}

// The wrapped form carries the notify event first, then the selection and its value: choosing mode
// 1 posts kViewCmdWrapped with kQNEventNotify, kViewCmdSelectMode and 1.
void PostSelection(u32 selection, u32 value) {
    Post(kViewCmdWrapped, kQNEventNotify, selection, value);
}

// Clearing the field lets OnDestroy run for the event and again from the destructor without giving
// a reference back twice.
template <class T> void ReleaseField(T*& field) {
    if (field) {
        field->Release();
        field = nullptr;
    }
}

struct sToolButton {
    u32 id;
    i32 mode; // remembered for this mode; -1 for none
    u32 tool;
};

// OnClick indexes m_lastTool with the mode unchecked, so a row here needs a mode from 0 to 2.
constexpr sToolButton kToolButtons[] = {
    {kToolBarBlock, 0, 5},  {kToolBarLine, 0, 6},  {kToolBarPlane, 0, 7},
    {kToolBarBucket, 1, 9}, {kToolBarBrush, 1, 8}, {kToolBarDecal, 2, 10},
};

} // namespace

// Gives modes 0 to 2 a tool for their first opening, before a click has been remembered.
cToolBar::cToolBar() : m_lastTool{kToolBarBlock, kToolBarBrush, kToolBarDecal} {}

cToolBar::~cToolBar() {
    OnDestroy();
}

bool cToolBar::QueryInterface(u32 iid, void** out) {
    if (!out || iid != kIID_IQNUnknown) {
        return false;
    }
    *out = static_cast<cIQNWinHandler*>(this);
    AddRef();
    return true;
}

u32 cToolBar::AddRef() {
    return QNCountedAddRef(m_count);
}

u32 cToolBar::Release() {
    return ReleaseHandler(this, m_count);
}

void cToolBar::SetPalette(cTexturePalette* palette) {
    QNHoldReference(m_palette, palette);
}

bool cToolBar::CreateWindow(cQNWin** out) {
    *out = nullptr;
    cIUIFrameWin* frame = CreateHandlerFrame(this, UIFRAME_NOCAPTION | UIFRAME_NODRAW,
                                             UIFRAME_MOVABLE | UIFRAME_BUTTONA | UIFRAME_LEFTBAR);
    if (!frame) {
        return false;
    }
    cQNWin* window = frame->GetWindow();
    SetPanelBufferFlags(window);
    window->SetFlags(QNWIN_REORDERABLE, false);
    *out = window;
    return true;
}

bool cToolBar::OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) {
    if (type == kUIEventCreate) {
        OnCreate(window);
        return true;
    }
    if (type == kUIEventDestroy) {
        OnDestroy();
        return true;
    }
    if (type != kQNEventNotify || static_cast<u32>(a) != kQNBtnClicked) {
        return false;
    }
    return OnClick(window, static_cast<u32>(b));
}

bool cToolBar::OnClick(cQNWin* window, u32 id) {
    if (id >= kToolBarHeader0 && id < kToolBarHeader0 + 3) {
        const u32 mode = id - kToolBarHeader0;
        if (m_shownPalette) {
            m_shownPalette->Hide();
        }
        // Headers are toggle buttons, so this click may be the one that unchecks. That leaves no
        // palette, brings back the idle picture and posts nothing. A header that could not be made
        // counts as unchecked.
        cIQNWinBtn* header = m_modeButtons[mode];
        if (!header || !header->IsChecked()) {
            m_shownPalette = nullptr;
            ShowModeControls(-1);
            return false;
        }
        m_shownPalette = m_palettes[mode];
        if (m_shownPalette) {
            m_shownPalette->Show();
        }
        PostSelection(kViewCmdSelectMode, mode);
        // Replays the remembered tool as a click, after the mode has been posted, so the mode goes
        // out first. On the first opening of mode 1 this is kToolBarBrush, which posts tool 8.
        OnEvent(window, kQNEventNotify, kQNBtnClicked, m_lastTool[mode]);
        ShowModeControls(static_cast<i32>(mode));
        return false;
    }
    if (id == kToolBarHeader0 + 3) {
        if (m_shownPalette) {
            m_shownPalette->Hide();
        }
        if (m_modeButtons[3] && m_modeButtons[3]->IsChecked()) {
            PostSelection(kViewCmdSelectMode, 3);
            PostSelection(kViewCmdSelectTool, 0);
        }
        m_shownPalette = nullptr;
        ShowModeControls(-1);
        return false;
    }
    for (const sToolButton& button : kToolButtons) {
        if (button.id == id) {
            m_lastTool[button.mode] = id;
            PostSelection(kViewCmdSelectTool, button.tool);
            return true;
        }
    }
    struct sStripRow {
        u32 first;
        u32 tool;
    };
    constexpr sStripRow kStrip[] = {
        {kToolBarEraser0, 3}, {kToolBarEyedropper0, 4}, {kToolBarUndo0, 1}, {kToolBarRedo0, 2}};
    for (const sStripRow& row : kStrip) {
        // Ids run in threes, one per mode, and share a tool: 0xE4161B19 falls in the run from
        // 0xE4161B18 and posts tool 4. m_lastTool is left alone, so reopening a mode returns to a
        // tool from kToolButtons.
        if (id >= row.first && id < row.first + 3) {
            PostSelection(kViewCmdSelectTool, row.tool);
            return true;
        }
    }
    switch (id) {
    case kToolBarSave:
        Save();
        return true;
    case kToolBarSaveAs:
        Post(kFrameCmdSaveBuildingAs);
        return true;
    case kToolBarOpen:
        Post(kFrameCmdOpenBuilding);
        return true;
    case kToolBarNew:
        Post(kFrameCmdNewBuilding);
        return true;
    case kToolBarQuit:
        Post(kFrameCmdQuit);
        return true;
    default:
        return false;
    }
}

void cToolBar::Save() {
    cEditorApp* app = GetEditorApp();
    cQNString path;
    bool saved = false;
    if (app && app->FileExists(path)) {
        saved = app->SaveBuilding(app->GetCurrentBuilding(), path.c_str());
    }
    if (!saved) {
        Post(kFrameCmdSaveBuildingAs);
    }
}

bool cToolBar::DoMessage(const sQNMessage* message) {
    if (!message || message->id != kViewMsgEyedropperPick) {
        return false;
    }
    const u32 mode = static_cast<u32>(message->a);
    const u32 b = static_cast<u32>(message->b);
    const u32 c = static_cast<u32>(message->c);
    if (mode > 2) {
        return true;
    }
    // A null window will do because the click path only hands it on. OnClick still reads the
    // header's checked state, which this call does not change.
    OnEvent(nullptr, kQNEventNotify, kQNBtnClicked, kToolBarHeader0 + mode);
    if (m_palette) {
        // In mode 0 the item id is packed from both values: b = 5 and c = 2 give 0xEAEA0205.
        // Otherwise b is already the id.
        m_palette->SelectItem(mode == 0 ? kPaletteBlockItem | (c & 0xFF) << 8 | (b & 0xFF) : b);
    }
    return true;
}

void cToolBar::ShowModeControls(i32 mode) {
    if (m_idlePicture) {
        m_idlePicture->SetFlags(QNWIN_VISIBLE, mode == -1);
    }
    for (i32 i = 0; i < 3; ++i) {
        for (u32 row = 0; row < 7; ++row) {
            if (cQNWin* window = m_strip[row][i]) {
                window->SetFlags(QNWIN_VISIBLE, i == mode);
            }
        }
    }
}

bool cToolBar::OnDestroy() {
    if (cQNMessageServer* server = QNWinMessageServer()) {
        server->RemoveNotification(static_cast<cIQNMessageTarget*>(this), kViewMsgEyedropperPick);
    }
    for (cQNWin*& palette : m_palettes) {
        ReleaseField(palette);
    }
    // Borrowed from m_palettes, so it is cleared without a release.
    m_shownPalette = nullptr;
    ReleaseField(m_navBar);
    for (cIQNWinBtn*& button : m_modeButtons) {
        ReleaseField(button);
    }
    ReleaseField(m_palette);
    ReleaseField(m_idlePicture);
    // Background, top cap, eyedropper, eraser, undo, redo, bottom cap.
    constexpr u32 kOrder[7] = {6, 0, 2, 1, 3, 4, 5};
    for (u32 mode = 0; mode < 3; ++mode) {
        for (u32 row : kOrder) {
            ReleaseField(m_strip[row][mode]);
        }
    }
    return true;
}
