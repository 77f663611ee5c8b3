// The tool bar: the column at the right of the editor screen that picks the view's mode and
// tool, holds the file buttons in four button groups, shows the mode's texture palette and,
// at its bottom, the tool strip beside the navigation bar. Every selection goes to the view
// as a posted message; the eyedropper's pick comes back the same way.
#pragma once

#include "framework/windows/IQNWinHandler.h"

class cIFormPanel;
class cIQNWinBtn;
class cTexturePalette;
class cViewNavBar;

enum : u32 {
    kToolBarHeader0 = 0xE4161B03, // to 0xE4161B06, modes 0 to 3
    kToolBarBlock = 0xE4161B07,
    kToolBarLine = 0xE4161B08,
    kToolBarPlane = 0xE4161B09,
    kToolBarBucket = 0xE4161B0A,
    kToolBarBrush = 0xE4161B0B,
    kToolBarDecal = 0xE4161B0C,
    kToolBarSave = 0xE4161B0D,
    kToolBarSaveAs = 0xE4161B0E,
    kToolBarOpen = 0xE4161B0F,
    kToolBarNew = 0xE4161B10,
    kToolBarQuit = 0xE4161B11,
    kToolBarPalette0 = 0xE4161B12, // to 0xE4161B14
    kToolBarEraser0 = 0xE4161B15,  // three each: eraser, eyedropper, undo, redo
    kToolBarEyedropper0 = 0xE4161B18,
    kToolBarUndo0 = 0xE4161B1B,
    kToolBarRedo0 = 0xE4161B1E,
    kToolBarSeparator = 0xC40F6C3F,
    kViewMsgEyedropperPick = 0x63CC69B0,
};

class cToolBar : public cIQNWinHandler, public cIQNMessageTarget {
public:
    cToolBar();
    cToolBar(const cToolBar&) = delete;
    cToolBar& operator=(const cToolBar&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    // Both move the module's live count; the last Release deletes the handler.
    u32 AddRef() override;
    u32 Release() override;
    bool OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) override;
    bool DoMessage(const sQNMessage* message) override;
    virtual ~cToolBar();

    // A new frame window each call; false and nothing handed out when none can be made.
    virtual bool CreateWindow(cQNWin** out);
    // -1: no edit mode (the idle picture).
    void ShowModeControls(i32 mode);

    bool OnCreate(cQNWin* window);
    bool OnDestroy();
    void BuildToolGroups(cQNWin* window, cIFormPanel** out);
    void BuildLowerBlock(cQNWin* window);
    void CreatePaletteWindows(cQNWin* window, cIFormPanel* form);
    // Kind 0 a radio button (checked), 1 a toggle button, else a push button; an image
    // button when the picture exists. The navigation bar keys its pictures by their own
    // pixel format (keyByPicture), the tool bar by the display's.
    static bool AddButton(cQNWin* parent, cIQNWinBtn** out, u32 id, i32 x, i32 y,
                          const cQNString& caption, u32 picture, u32 kind, u32 tooltip,
                          bool keyByPicture = false);

    cIQNWinBtn* GetModeButton(u32 mode) const { return mode < 4 ? m_modeButtons[mode] : nullptr; }
    cQNWin* GetPaletteWindow(u32 mode) const { return mode < 3 ? m_palettes[mode] : nullptr; }
    cQNWin* GetShownPalette() const { return m_shownPalette; }
    cQNWin* GetIdlePicture() const { return m_idlePicture; }
    // Row 0 top cap, 1 eraser, 2 eyedropper, 3 undo, 4 redo, 5 bottom cap, 6 background.
    cQNWin* GetStripWindow(u32 row, u32 mode) const {
        return row < 7 && mode < 3 ? m_strip[row][mode] : nullptr;
    }
    u32 GetLastTool(u32 mode) const { return mode < 3 ? m_lastTool[mode] : 0; }
    cViewNavBar* GetNavBar() const { return m_navBar; }
    cTexturePalette* GetPalette() const { return m_palette; }
    // A palette handler given before the create event is used instead of a new one.
    void SetPalette(cTexturePalette* palette);

private:
    bool OnClick(cQNWin* window, u32 id);
    void Save();

    u32 m_count = 0;
    cIQNWinBtn* m_modeButtons[4] = {};
    cQNWin* m_shownPalette = nullptr;
    cQNWin* m_palettes[3] = {};
    cQNWin* m_idlePicture = nullptr;
    cQNWin* m_strip[7][3] = {};
    u32 m_lastTool[3];
    cViewNavBar* m_navBar = nullptr;
    cTexturePalette* m_palette = nullptr;
};
