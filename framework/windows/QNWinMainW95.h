// The main window.
#pragma once

#include "framework/core/QNTypes.h"

class cQNWinMainW95 {
public:
    cQNWinMainW95() = default;
    cQNWinMainW95(const cQNWinMainW95&) = delete;
    cQNWinMainW95& operator=(const cQNWinMainW95&) = delete;
    virtual ~cQNWinMainW95() = default;

    // From the framework's stop on, every window message gets the default handling.
    void SetClosing(bool closing) { m_closing = closing; }
    bool IsClosing() const { return m_closing; }

private:
    bool m_closing = false;
};

// The handle of the system window; null before the main window is created.
void* QNGetMainWindowHandle();
