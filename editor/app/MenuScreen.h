// The menu screen's handler. The screen itself comes with its own work; until then it makes
// no window.
#pragma once

class cQNWin;

class cMenuScreen {
public:
    virtual ~cMenuScreen() = default;
    // Hands out the screen's window; false when there is none.
    virtual bool GetWindow(cQNWin** out);
};
