/*
 * Counts references for the editor's window handlers and holds a destroyed window's frame a little
 * longer. The last Release deletes the handler; RetireFrame parks one frame, which the next
 * retirement or the destructor releases. A screen's CreateWindow and OnDestroy use this to make a
 * frame and give it up.
 */
#include "EditorHandler.h"

#include "EditorControls.h"

cEditorHandler::~cEditorHandler() {
    if (cIUIFrameWin* retired = m_retired) {
        m_retired = nullptr;
        retired->Release();
    }
}

void cEditorHandler::RetireFrame(cIUIFrameWin*& frame) {
    if (!frame) {
        return;
    }
    cIUIFrameWin* earlier = m_retired;
    // Both pointers are updated before the earlier frame is released, so code that runs inside
    // that Release finds neither of them pointing to it.
    m_retired = frame;
    frame = nullptr;
    if (earlier) {
        earlier->Release();
    }
}

bool cEditorHandler::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNUnknown && iid != kIID_IQNWinHandler)) {
        return false;
    }
    *out = static_cast<cIQNWinHandler*>(this);
    AddRef();
    return true;
}

u32 cEditorHandler::AddRef() {
    return QNCountedAddRef(m_count);
}

u32 cEditorHandler::Release() {
    const u32 count = QNCountedRelease(m_count);
    if (count == 0) {
        delete this;
    }
    return count;
}

cScreenHandler::~cScreenHandler() {
    if (m_frame) {
        m_frame->Release();
        m_frame = nullptr;
    }
}

bool cScreenHandler::CreateWindow(cQNWin** out) {
    if (m_frame) {
        *out = m_frame->GetWindow();
        return true;
    }
    *out = nullptr;
    bool attached = false;
    m_frame = MakeEditorFrame(this, {UIFRAME_NOCAPTION, UIFRAME_NOBORDER},
                              {UIFRAME_MOVABLE, UIFRAME_BUTTONA, UIFRAME_LEFTBAR}, &attached);
    if (!m_frame) {
        return false;
    }
    *out = m_frame->GetWindow();
    return attached;
}

bool cScreenHandler::OnDestroy() {
    RetireFrame(m_frame);
    m_built = false;
    return true;
}
