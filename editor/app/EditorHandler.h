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
    virtual ~cEditorHandler() = default;

    // The root interface and the handler's own, with a reference.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;

private:
    u32 m_count = 0;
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
