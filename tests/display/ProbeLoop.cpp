/*
 * Drains the message queue before each frame, so input is handled first and a steady stream of
 * messages holds back drawing.
 */
#include "ProbeLoop.h"

#include "platform/PlatQueue.h"
#include "platform/PlatTime.h"

#include <cstdio>

int RunProbeLoop(cQNDisplayW95* display, const std::function<void()>& frame,
                 const std::function<std::string()>& ready) {
    bool first = true;
    for (;;) {
        plat::Message message;
        if (plat::PeekMessage(&message, nullptr, 0, 0, true)) {
            if (message.message == plat::kMsgQuit) {
                return static_cast<i32>(static_cast<u32>(message.wParam));
            }
            plat::TranslateMessage(&message);
            plat::DispatchMessage(&message);
            continue;
        }
        // An empty frame is allowed, since calling it would throw; ready has no such check.
        if (frame) {
            frame();
        }
        display->PresentFrame();
        if (first) {
            first = false;
            std::printf("%s\n", ready().c_str());
            // Piped output is block-buffered, so a waiting reader would otherwise not see the
            // line.
            std::fflush(stdout);
        }
        plat::Sleep(10);
    }
}
