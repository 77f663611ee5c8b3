// How the display drives the main window. The window toolkit implements it; the display
// is handed the main window when the framework makes both.
#pragma once

#include "framework/core/QNUnknown.h"

class cIQNWin;
class cQNBuffer;

enum : u32 {
    kIID_IQNMainWindow = 1445,
};

class cIQNMainWindow : public cIQNUnknown {
public:
    // Both answer true and do nothing.
    virtual bool ReservedA() = 0;
    virtual bool ReservedB() = 0;
    // The window part, the root of the window tree.
    virtual cIQNWin* GetWindow() = 0;
    virtual u32 GetStyleFlags() = 0;
    // Tells the display buffer where the client area lies.
    virtual void OnMoveOrSize() = 0;
    virtual void InvalidateAll() = 0;
    virtual bool SetWindowedStyle() = 0;
    virtual bool SetFullScreenStyle() = 0;
    // The display buffer becomes the root's buffer and draw target (null: none); the
    // display keeps it.
    virtual void SetDisplayBuffer(cQNBuffer* buffer) = 0;
    virtual void SuspendPainting() = 0;
    virtual void ResumePainting() = 0;
    // Once set, the window procedure gives every message the default handling.
    virtual void SetClosing(bool closing) = 0;

    // What else the display asks of the toolkit: the window part's Init (the system window)
    // and Shutdown, one frame of the window tree (queued events, then painting), and the
    // last mouse position in client coordinates.
    virtual bool InitWindow() = 0;
    virtual bool ShutdownWindow() = 0;
    virtual void UpdateWindows() = 0;
    virtual void GetMousePosition(i32* x, i32* y) = 0;

protected:
    ~cIQNMainWindow() = default;
};
