// The program entry.
#include "EditorApp.h"

#include "framework/host/QNRunFramework.h"

#include "platform/PlatSystem.h"

namespace {
// Registered before the entry runs; this file is always linked, so the registration is too.
const bool g_registered = (QNRegisterApplication(CreateEditorApp, DestroyEditorApp), true);
} // namespace

int main(int argc, char** argv) {
    (void)g_registered;
    plat::KeepDefaultSignalHandlers();
    plat::SetProcessArguments(argc, argv);
    // The NT family hands the whole line, program path first.
    std::string line = plat::GetVersion() < 0x80000000u
                           ? plat::GetCommandLine()
                           : plat::BuildCommandLine(plat::GetModuleFileName(), {});
    cQNCommandLine* arguments = new cQNCommandLine(line.c_str());
    i32 code = QNRunApplication(arguments);
    delete arguments;
    return code;
}
