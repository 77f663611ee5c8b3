// The file dialog's handler. The dialog comes with its own work; until then it makes no window.
#pragma once

#include "framework/core/QNString.h"

class cQNWin;

class cFileDialog {
public:
    virtual ~cFileDialog() = default;
    virtual bool CreateWindow(cQNWin** out);
    // The path the user chose, after a confirmed dialog.
    virtual const cQNString& GetPath();
    virtual void SetFileName(const cQNString& name);
};
