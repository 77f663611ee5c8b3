// The main window: the program's one system window, which the display creates and
// presents into. The window tree and its events come with the window toolkit.
#pragma once

#include "framework/core/QNString.h"
#include "framework/core/QNTypes.h"
#include "framework/graphics/QNRect.h"
#include "platform/PlatTypes.h"

class cIQNDisplay;
class cQNBuffer;
class cQNWinManager;

class cQNWinMainW95 {
public:
    // Made by the display in its own constructor; the system window comes with Init.
    cQNWinMainW95(cQNWinManager* manager, cIQNDisplay* display);
    cQNWinMainW95(const cQNWinMainW95&) = delete;
    cQNWinMainW95& operator=(const cQNWinMainW95&) = delete;
    virtual ~cQNWinMainW95();

    // Creates the system window at the display's window rect, in its full-screen or
    // windowed form; false when it cannot be made (nothing is left then).
    virtual bool Init();
    // Destroys the system window when there is one; true.
    virtual bool Shutdown();

    // The buffer that the window tree paints into: the display buffer. No reference.
    void SetDisplayBuffer(cQNBuffer* buffer) { m_displayBuffer = buffer; }
    cQNBuffer* GetDisplayBuffer() const { return m_displayBuffer; }

    // Tells the display buffer where the client area lies on the screen.
    void OnMoveOrSize();
    bool SetFullScreenStyle();
    bool SetWindowedStyle();
    // Asks the window tree to redraw everything (there is none yet).
    void InvalidateAll();

    // From the framework's stop on, every window message gets the default handling.
    void SetClosing(bool closing) { m_closing = closing; }
    bool IsClosing() const { return m_closing; }

    // The title, in the language's code page.
    void SetCaption(const char* text, u32 length);
    const cQNString& GetCaption() const { return m_title; }

    // The client position of the last mouse-move or wheel message.
    i32 GetMouseX() const { return m_mouseX; }
    i32 GetMouseY() const { return m_mouseY; }
    const sQNRect& GetRect() const { return m_rect; }
    plat::WindowHandle GetHandle() const { return m_handle; }
    cQNWinManager* GetManager() const { return m_manager; }

    // The procedure of the system window.
    static plat::Word WindowProc(plat::WindowHandle window, u32 message, plat::Word wParam,
                                 plat::Word lParam);

protected:
    virtual plat::Word OnMessage(plat::WindowHandle window, u32 message, plat::Word wParam,
                                 plat::Word lParam);

private:
    cQNWinManager* m_manager;
    cIQNDisplay* m_display;
    cQNBuffer* m_displayBuffer = nullptr;
    plat::WindowHandle m_handle = nullptr;
    sQNRect m_rect{0, 0, 0, 0};
    cQNString m_title;
    i32 m_mouseX = 0;
    i32 m_mouseY = 0;
    bool m_closing = false;
};

// The handle of the system window; null before the main window is created.
plat::WindowHandle QNGetMainWindowHandle();
// The one main window object, or null.
cQNWinMainW95* QNGetMainWindowObject();
