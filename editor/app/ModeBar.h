// The mode bar: the container of the editor screen and the browser screen (the view, the
// tool bar and the browser lie in its window). In this form it is a plain window with its
// background panel; its buttons and lines come with the browser's work.
#pragma once

#include "framework/core/QNTypes.h"

class cQNWin;

class cModeBar {
public:
    virtual ~cModeBar() = default;
    // A new window each call; false and nothing handed out when none can be made.
    virtual bool CreateWindow(cQNWin** out);
    // 0 the editor screen, 1 the browser screen; any other mode does nothing.
    virtual void SetMode(cQNWin* window, i32 mode);
    virtual void OnCreate(cQNWin* window);

    i32 GetMode() const { return m_mode; }

private:
    i32 m_mode = -1;
};
