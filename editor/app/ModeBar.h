// The mode bar: the strip across the top of the editor and browser screens with the two
// buttons that switch between them, and the full-screen container under which the frame
// places the browser, the construction view and the tool bar. Its window is a frame window
// of the user-interface library with the mode bar as its handler.
#pragma once

#include "EditorHandler.h"

class cBuildingBrowser;
class cIQNWinBtn;
class cQNBuffer;
class cQNString;
class cToolBar;

enum : u32 {
    kModeBarEditorButton = 0x241F41DF,
    kModeBarBrowserButton = 0x241F41E0,
};

class cModeBar : public cEditorHandler {
public:
    // Keeps the browser with a reference.
    explicit cModeBar(cToolBar* toolBar = nullptr, cBuildingBrowser* browser = nullptr);
    ~cModeBar() override;

    bool OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) override;

    // A new window each call, with one reference for the caller; false and nothing handed
    // out when none can be made.
    virtual bool CreateWindow(cQNWin** out);
    // 0 the editor screen, 1 the browser screen; any other mode does nothing.
    virtual void SetMode(cQNWin* window, i32 mode);
    bool OnCreate(cQNWin* window);
    bool OnDestroy();

    i32 GetMode() const { return m_mode; }
    cIQNWinBtn* GetEditorButton() const { return m_editorButton; }
    cIQNWinBtn* GetBrowserButton() const { return m_browserButton; }
    cQNWin* GetEditorScreenWindow(u32 i) const { return m_editorWindows[i % 4]; }

private:
    bool AddImageButton(cQNWin* parent, cIQNWinBtn** out, u32 id, i32 x, i32 y,
                        const cQNString& caption, cQNBuffer* picture, u32 tooltip);

    cIQNWinBtn* m_editorButton = nullptr;
    cIQNWinBtn* m_browserButton = nullptr;
    cQNWin* m_editorWindows[4] = {};       // one reference each
    cQNWin* m_browserWindows[4] = {};      // one reference each
    cToolBar* m_toolBar = nullptr;         // one reference
    cBuildingBrowser* m_browser = nullptr; // one reference
    i32 m_mode = -1;
};
