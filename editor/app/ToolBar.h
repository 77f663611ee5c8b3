// The tool bar's handler. The tool bar comes with its own work; until then it makes no window.
#pragma once

class cQNWin;

class cToolBar {
public:
    virtual ~cToolBar() = default;
    virtual bool CreateWindow(cQNWin** out);
};
