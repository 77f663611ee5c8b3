// The start-up notice: a picture with two lines of text in the middle of the main window,
// run modally; it ends its own modal loop once it has been drawn a second time, so the last
// frame shown keeps it on the screen while the textures load.
#pragma once

#include "framework/windows/QNWinDialog.h"

class cStartupNotice : public cQNWinDialog {
public:
    cStartupNotice();
    ~cStartupNotice() override;

    // Draws as the dialog, then counts.
    bool Draw() override;

    u32 GetDrawCount() const { return m_drawCount; }

private:
    u32 m_drawCount = 0;
};
