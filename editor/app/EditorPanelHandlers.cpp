// The handlers the frame holds whose panels come with their own work: each makes no window
// and holds nothing yet, so the frame skips it.
#include "FileDialog.h"
#include "ToolBar.h"

bool cToolBar::CreateWindow(cQNWin** out) {
    *out = nullptr;
    return false;
}

bool cFileDialog::CreateWindow(cQNWin** out) {
    *out = nullptr;
    return false;
}

const cQNString& cFileDialog::GetPath() {
    static const cQNString none;
    return none;
}

void cFileDialog::SetFileName(const cQNString&) {}
