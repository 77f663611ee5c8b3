/*
 * Builds the framework and its scripted 640 x 480 display at the first call and leaves them in
 * place for the process.
 */
#include "FuzzDisplay.h"

#include "framework/core/QNCOM.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "tests/support/ScriptedDisplay.h"

namespace voxfuzz {

void EnsureDisplay() {
    // The initialiser of a local static runs once, so later calls return at once.
    static bool ready = [] {
        // Kept for the whole run, like the program's own framework.
        auto* script = new voxtest::cScriptedDisplay();
        script->drivers.push_back(voxtest::cScriptedDisplay::Primary({{640, 480, 16}}));
        auto* framework = static_cast<cQNFrameworkW95*>(QNNewFramework());
        // Installed as the current framework before the display is set up and started.
        QNSetFramework(framework);
        cQNCommandLine line("\"C:\\Voxwright\\Voxwright\"");
        framework->SetCommandLine(&line);
        cQNDisplayW95* display = framework->GetMemberDisplay();
        const sQNDisplayMode mode{640, 480, 16};
        display->SetRequestedMode(&mode);
        display->SetWindowed(true);
        display->Init();
        framework->GetCOM()->Initialize();
        return true;
    }();
    (void)ready;
}

} // namespace voxfuzz
