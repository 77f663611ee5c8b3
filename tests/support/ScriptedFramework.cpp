/*
 * Builds one framework on first use and hands out the same pointer afterwards; the local static
 * makes the setup run once even when threads race for it.
 */
#include "tests/support/ScriptedFramework.h"

#include "framework/core/QNCOM.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "tests/support/ScriptedDisplay.h"

#include <cstdlib>

namespace voxtest {

cQNFrameworkW95* ScriptedFramework() {
    static cQNFrameworkW95* framework = [] {
        // Installed before the display's Init, so that Init meets the script. It is never deleted
        // and so lasts as long as the framework.
        auto* script = new cScriptedDisplay();
        script->drivers.push_back(cScriptedDisplay::Primary({{640, 480, 16}}));
        auto* made = static_cast<cQNFrameworkW95*>(QNNewFramework());
        QNSetFramework(made);
        cQNCommandLine line("\"C:\\Voxwright\\Voxwright\"");
        made->SetCommandLine(&line);
        cQNDisplayW95* display = made->GetMemberDisplay();
        const sQNDisplayMode mode{640, 480, 16};
        display->SetRequestedMode(&mode);
        display->SetWindowed(true);
        // Aborting keeps a half-started framework from reaching a caller.
        if (!display->Init() || !made->GetCOM()->Initialize()) {
            std::abort();
        }
        return made;
    }();
    return framework;
}

} // namespace voxtest
