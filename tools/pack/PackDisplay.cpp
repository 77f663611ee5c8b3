/*
 * Keeps one framework and its display for the whole process, opened by the first EnsureDisplay and
 * released by CloseDisplay, which also resets the state so that a later call could open it again.
 */
#include "PackDisplay.h"

#include "framework/graphics/QNDisplayW95.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"

#include <cstdlib>

namespace pack {
namespace {

cQNFrameworkW95* g_framework = nullptr;
bool g_started = false;

} // namespace

bool EnsureDisplay(std::string* error) {
    if (!g_framework) {
        // The last argument 0 keeps a driver already chosen in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        g_framework = static_cast<cQNFrameworkW95*>(QNNewFramework());
        QNSetFramework(g_framework);
        cQNCommandLine line("\"C:\\Pack\\vox_pack\"");
        g_framework->SetCommandLine(&line);
        cQNDisplayW95& display = *g_framework->GetMemberDisplay();
        const sQNDisplayMode mode{64, 64, 16};
        display.SetRequestedMode(&mode);
        display.SetWindowed(true);
        g_started = display.Init();
    }
    // A failed Init is not tried again: g_framework stays set, so later calls report the same
    // error.
    if (!g_started) {
        *error = "the display for drawing buffers does not start";
    }
    return g_started;
}

void CloseDisplay() {
    if (!g_framework) {
        return;
    }
    cQNDisplayW95& display = *g_framework->GetMemberDisplay();
    if (cIQNMainWindow* window = display.GetMainWindowObject()) {
        window->SetClosing(true);
    }
    display.Shutdown();
    QNDeleteFramework(g_framework);
    QNSetFramework(nullptr);
    g_framework = nullptr;
    g_started = false;
}

} // namespace pack
