// The window manager: one static object of the window toolkit.
#pragma once

#include "framework/core/QNTypes.h"

class cQNWinManager {
public:
    static cQNWinManager* GetInstance();

    cQNWinManager(const cQNWinManager&) = delete;
    cQNWinManager& operator=(const cQNWinManager&) = delete;

    // Called by the framework before any service starts, in every mode.
    bool Startup();
    // Delivers the queued window events and paints the window tree.
    void Update();

private:
    cQNWinManager() = default;
};
