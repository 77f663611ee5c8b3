// The new-building prompt's handler. The prompt comes with its own work; until then it makes no
// window.
#pragma once

class cQNWin;

class cPromptDialog {
public:
    virtual ~cPromptDialog() = default;
    virtual bool CreateWindow(cQNWin** out);
};
