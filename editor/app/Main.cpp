// The program entry.
#include "EditorApp.h"

#include "framework/host/QNRunFramework.h"

#include "platform/PlatSystem.h"

#include <cstdio>

namespace {
// Registered before the entry runs; this file is always linked, so the registration is too.
const bool g_registered = (QNRegisterApplication(CreateEditorApp, DestroyEditorApp), true);
} // namespace

int main(int argc, char** argv) {
    (void)g_registered;
    plat::KeepDefaultSignalHandlers();
    plat::SetProcessArguments(argc, argv);
    // The NT family hands the whole line, program path first.
    std::string line;
    size_t refused = 0;
    const bool whole = plat::GetVersion() < 0x80000000u
                           ? plat::GetCommandLine(&line, &refused)
                           : plat::BuildCommandLine(plat::GetModuleFileName(), {}, &line, &refused);
    if (!whole) {
        // Split differently, it could turn part of a name into a switch.
        std::fprintf(stderr,
                     "Voxwright: argument %zu [%s] cannot be passed on as one argument: its "
                     "double quotes would split it. Rename it or leave the quotes out.\n",
                     refused, refused < static_cast<size_t>(argc) ? argv[refused] : "");
        return 2;
    }
    cQNCommandLine* arguments = new cQNCommandLine(line.c_str());
    i32 code = QNRunApplication(arguments);
    delete arguments;
    return code;
}
