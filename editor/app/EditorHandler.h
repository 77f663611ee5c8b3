// The base of the editor's window handlers: the reference count that moves the module's
// count of live references (the last Release deletes the handler), and the interfaces it
// answers. The menu and art screens also share their frame window: made once, released
// when the window goes.
#pragma once

#include "framework/windows/IUIFrameWin.h"

class cEditorHandler : public cIQNWinHandler {
public:
    cEditorHandler() = default;
    cEditorHandler(const cEditorHandler&) = delete;
    cEditorHandler& operator=(const cEditorHandler&) = delete;
    virtual ~cEditorHandler();

    // The root interface and the handler's own, with a reference.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;

protected:
    // At its window's destroy event a handler lets go of its reference on the window, but
    // only once the window has finished shutting down: a build that failed is undone
    // inside the parent's AddChild, where this reference may be the window's last and the
    // caller still holds the window without one. The window is released at the next
    // retirement or with the handler.
    void RetireFrame(cIUIFrameWin*& frame);

private:
    u32 m_count = 0;
    cIUIFrameWin* m_retired = nullptr;
};

class cScreenHandler : public cEditorHandler {
public:
    ~cScreenHandler() override;

    // The screen's window, made once, without a reference for the caller: no caption bar,
    // no border, not movable, no button, no left bar.
    bool CreateWindow(cQNWin** out);
    // The window's destroy event: the frame goes and the next create builds anew.
    bool OnDestroy();
    bool IsBuilt() const { return m_built; }

protected:
    cIUIFrameWin* m_frame = nullptr;
    bool m_built = false;
};
