// The art screen's handler. The screen comes with its own work; until then it makes no
// window, and the frame's art-screen command does nothing.
#pragma once

class cQNWin;

class cArtScreen {
public:
    virtual ~cArtScreen() = default;
    virtual bool CreateWindow(cQNWin** out);
};
