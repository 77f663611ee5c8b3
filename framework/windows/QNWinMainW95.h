// The main window: the program's one system window and the root of the window tree. Its
// procedure turns the system's mouse, key and activation messages into window events
// for the window manager; the display drives it through cIQNMainWindow.
#pragma once

#include "QNWin.h"

#include "framework/graphics/IQNMainWindow.h"
#include "platform/PlatTypes.h"

class cIQNDisplay;

// Style flags of the windowed form.
enum : u32 {
    kQNMainStyleCaption = 0x2,
    kQNMainStyleThinBorder = 0x4,
    kQNMainStyleSysMenu = 0x8,
    kQNMainStyleMinimizeBox = 0x10,
    kQNMainStyleMaximizeBox = 0x20,
    kQNMainStyleDefault = 0x1B,
    kQNMainWindowId = 0xA3460DEB,
};

class cQNWinMainW95 : public cIQNMainWindow, public cQNWin {
public:
    // Made with the framework object; the system window comes with Init.
    cQNWinMainW95(cQNWinManager* manager, cQNKeyboardState* keyboard);
    ~cQNWinMainW95() override;

    // The display it presents through (the framework's own).
    void SetDisplay(cIQNDisplay* display) { m_display = display; }
    cIQNDisplay* GetDisplay() const { return m_display; }

    // Both parts.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;

    // cIQNMainWindow
    bool ReservedA() override;
    bool ReservedB() override;
    cIQNWin* GetWindow() override;
    u32 GetStyleFlags() override;
    void OnMoveOrSize() override;
    void InvalidateAll() override;
    bool SetWindowedStyle() override;
    bool SetFullScreenStyle() override;
    void SetDisplayBuffer(cQNBuffer* buffer) override;
    void SuspendPainting() override;
    void ResumePainting() override;
    void SetClosing(bool closing) override;
    bool InitWindow() override;
    bool ShutdownWindow() override;
    void UpdateWindows() override;
    void GetMousePosition(i32* x, i32* y) override;

    // The window part.
    bool DoMessage(const sQNMessage* event) override;
    bool Init() override;
    bool Shutdown() override;
    u32 SetFlags(u32 mask, bool on) override;
    void SetCaption(cIQNString* caption) override;
    bool Paint() override;
    void Center(const sQNRect* rect) override;

    bool IsClosing() const { return m_closing; }
    bool IsPaintingSuspended() const { return m_paintingSuspended; }
    i32 GetMouseX() const { return m_mouseX; }
    i32 GetMouseY() const { return m_mouseY; }
    const cQNString& GetTitle() const { return m_title; }
    plat::WindowHandle GetHandle() const { return m_handle; }
    u32 GetWheelMessage() const { return m_wheelMessage; }

    // The system message as a window event; false (and type 0) for other messages.
    bool TranslateToEvent(sQNMessage* out, u32 message, plat::Word wParam, plat::Word lParam);

    // The procedure of the class "Quarn".
    static plat::Word WindowProc(plat::WindowHandle window, u32 message, plat::Word wParam,
                                 plat::Word lParam);

protected:
    virtual plat::Word OnMessage(plat::WindowHandle window, u32 message, plat::Word wParam,
                                 plat::Word lParam);

private:
    bool CreateSystemWindow();
    void DestroySystemWindow();
    u32 WindowStyle();

    cIQNDisplay* m_display = nullptr;
    u32 m_styleFlags = 0;
    cQNString m_title;
    i32 m_mouseX = 0;
    i32 m_mouseY = 0;
    bool m_paintingSuspended = false;
    bool m_closing = false;
    u32 m_wheelMessage = 0xFFFFFFFF;
    plat::WindowHandle m_handle = nullptr;
};

// The handle of the system window; null before the main window is created.
plat::WindowHandle QNGetMainWindowHandle();
// The one main window object, or null.
cQNWinMainW95* QNGetMainWindowObject();
