// The handlers the frame holds whose panels come with their own work: each makes no window
// and holds nothing yet, so the frame skips it.
#include "ToolBar.h"

bool cToolBar::CreateWindow(cQNWin** out) {
    *out = nullptr;
    return false;
}
