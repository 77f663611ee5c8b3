// Opens the framework's display at a mode, fills every frame with one colour and
// presents until the quit message (SIGTERM) arrives; prints "ready", the form and how the
// frames are shown after the first frame.
//   display_probe width height bits windowed red green blue
#include "framework/graphics/QNDisplayW95.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "framework/windows/QNWinMainW95.h"
#include "platform/PlatDisplay.h"
#include "platform/PlatQueue.h"
#include "platform/PlatSystem.h"
#include "platform/PlatTime.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s width height bits windowed red green blue\n", argv[0]);
        return 2;
    }
    plat::KeepDefaultSignalHandlers();
    plat::SetProcessArguments(argc, argv);
    auto* framework = static_cast<cQNFrameworkW95*>(QNNewFramework());
    QNSetFramework(framework);
    std::string text;
    if (!plat::GetCommandLine(&text)) {
        return 2;
    }
    cQNCommandLine line(text.c_str());
    framework->SetCommandLine(&line);
    cQNDisplayW95* display = framework->GetMemberDisplay();
    const sQNDisplayMode mode{static_cast<u32>(std::atoi(argv[1])),
                              static_cast<u32>(std::atoi(argv[2])),
                              static_cast<u32>(std::atoi(argv[3]))};
    display->SetRequestedMode(&mode);
    display->SetWindowed(std::atoi(argv[4]) != 0);
    if (!display->Init()) {
        std::fprintf(stderr, "the display did not start\n");
        return 3;
    }
    const u32 colour =
        display->MakeColor(static_cast<u8>(std::atoi(argv[5])), static_cast<u8>(std::atoi(argv[6])),
                           static_cast<u8>(std::atoi(argv[7])));
    cQNDisplayBuffer* buffer = display->GetMemberDisplayBuffer();
    i32 code = 0;
    bool first = true;
    for (;;) {
        plat::Message message;
        if (plat::PeekMessage(&message, nullptr, 0, 0, true)) {
            if (message.message == plat::kMsgQuit) {
                code = static_cast<i32>(static_cast<u32>(message.wParam));
                break;
            }
            plat::DispatchMessage(&message);
            continue;
        }
        if (buffer->Lock(1)) {
            buffer->FillAll(colour, nullptr);
            buffer->Unlock(1);
        }
        display->PresentFrame();
        if (first) {
            first = false;
            std::printf("ready %s: %s\n", display->IsFullScreen() ? "full screen" : "window",
                        plat::GetRendererName().c_str());
            std::fflush(stdout);
        }
        plat::Sleep(10);
    }
    display->GetMainWindowObject()->SetClosing(true);
    display->Shutdown();
    QNDeleteFramework(framework);
    QNSetFramework(nullptr);
    return code;
}
