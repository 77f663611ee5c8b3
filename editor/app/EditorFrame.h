// The editor's main frame: the window that fills the main window, owns the handlers of the
// panels and dialogs and the construction view, shows one of three screens (menu, editor,
// browser) and carries out the fourteen application commands.
#pragma once

#include "framework/windows/QNWin.h"

class cArtScreen;
class cBuildingBrowser;
class cEditorApp;
class cConstructionView;
class cFileDialog;
class cMenuScreen;
class cModeBar;
class cPromptDialog;
class cQNMessageServer;
class cToolBar;

enum : u32 {
    kFrameCmdQuit = 0x63CC698E,
    kFrameCmdEditorScreen = 0x63CC698F,
    kFrameCmdBrowserScreen = 0x63CC6990,
    kFrameCmdMenuScreen = 0x63CC6991,
    kFrameCmdNewBuilding = 0x63CC6992,
    kFrameCmdOpenBuilding = 0x63CC6993,
    kFrameCmdSaveBuildingAs = 0x63CC6994,
    kFrameCmdNewSet = 0x63CC6995,
    kFrameCmdOpenSet = 0x63CC6996,
    kFrameCmdSaveSetAs = 0x63CC6997,
    kFrameCmdArtScreen = 0x63CC6998,
    kFrameCmdReserved = 0x63CC6999,
    kFrameCmdExportSprites = 0x63CC699A,
    kFrameCmdShowEditor = 0x63CC699B,
    kFrameCreateEvent = 0xA2BF8ACE,
};

class cEditorFrame : public cQNWin {
public:
    cEditorFrame();
    ~cEditorFrame() override;

    bool DoMessage(const sQNMessage* message) override;
    bool Init() override;
    bool Shutdown() override;
    bool Draw() override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    bool OnLButtonDown(i32 x, i32 y, u32 buttons) override;

    bool PromptSaveBuilding();
    bool PromptSaveBuildingSet(bool forExport);
    // Runs the file dialog in the mode: its modal result, 1 when there is no dialog window
    // (noWindow then says so).
    u32 RunFileDialog(u32 mode, const cQNString* proposedName, bool* noWindow = nullptr);

    // The handlers, which a caller may set before Init (Init makes only the missing ones).
    void SetHandlers(cMenuScreen* menu, cPromptDialog* prompt, cBuildingBrowser* browser,
                     cFileDialog* files, cToolBar* toolBar, cModeBar* modeBar);
    cConstructionView* GetView() const { return m_view; }
    cQNWin* GetModeBarWindow() const { return m_modeBarWindow; }
    cQNWin* GetToolBarWindow() const { return m_toolBarWindow; }
    cQNWin* GetBrowserWindow() const { return m_browserWindow; }
    cQNWin* GetMenuWindow() const { return m_menuWindow; }
    cModeBar* GetModeBar() const { return m_modeBar; }
    cBuildingBrowser* GetBrowser() const { return m_browser; }
    cMenuScreen* GetMenu() const { return m_menu; }
    cToolBar* GetToolBar() const { return m_toolBar; }
    u8 GetScreen() const { return m_screen; }

protected:
    // What the frame reaches outside itself; tests put their own.
    virtual cEditorApp* App();
    // A message box of the editor's strings with the alert sound; its answer. Text 0 is
    // the version text.
    virtual u32 ShowBox(u32 textId, u32 captionId, u32 style);
    // Runs the window modally and destroys it; the modal result (0 without a manager).
    virtual u32 RunModal(cQNWin* window);
    // The art screen's handler, made for each art-screen command.
    virtual cArtScreen* MakeArtScreen();

private:
    void ShowEditorScreen(bool showToolBar);
    void ShowBrowserScreen();
    static void ShowWindow(cQNWin* window, bool show);

    cQNMessageServer* m_server = nullptr;
    cMenuScreen* m_menu = nullptr;
    cPromptDialog* m_prompt = nullptr;
    cBuildingBrowser* m_browser = nullptr;
    cFileDialog* m_files = nullptr;
    cConstructionView* m_view = nullptr; // one reference
    cQNWin* m_toolBarWindow = nullptr;   // one reference
    cToolBar* m_toolBar = nullptr;
    cQNWin* m_browserWindow = nullptr;
    cQNWin* m_modeBarWindow = nullptr; // one reference
    cModeBar* m_modeBar = nullptr;
    cQNWin* m_menuWindow = nullptr;
    u8 m_screen = 0;
};
