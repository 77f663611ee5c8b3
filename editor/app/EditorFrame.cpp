#include "EditorFrame.h"

#include "EditorApp.h"

cEditorFrame::cEditorFrame() = default;

cEditorFrame::~cEditorFrame() = default;

bool cEditorFrame::Init() {
    const sEditorDisplayMode& mode = GetEditorDisplayMode();
    SetRect(0, 0, static_cast<i32>(mode.width), static_cast<i32>(mode.height));
    // Siblings added later keep their places.
    SetFlags(QNWIN_REORDERABLE, false);
    return cQNWin::Init();
}

bool cEditorFrame::Shutdown() {
    return cQNWin::Shutdown();
}
