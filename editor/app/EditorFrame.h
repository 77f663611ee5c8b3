// The editor's main frame: the window that fills the main window and holds the editor's
// screens. In this form it is an empty window of the display mode's size; it draws nothing,
// so the last frame shown stays until something draws over it.
#pragma once

#include "framework/windows/QNWin.h"

class cEditorFrame : public cQNWin {
public:
    cEditorFrame();
    ~cEditorFrame() override;

    bool Init() override;
    bool Shutdown() override;
};
