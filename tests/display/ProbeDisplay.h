// What the probe programs share: the framework with its display open at a mode, and the
// frame loop that draws and presents until the quit message (SIGTERM) arrives.
#pragma once

#include "framework/graphics/QNDisplayW95.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "framework/windows/QNWinMainW95.h"
#include "platform/PlatQueue.h"
#include "platform/PlatSystem.h"
#include "platform/PlatTime.h"

#include <functional>
#include <string>

class cProbeDisplay {
public:
    cProbeDisplay(int argc, char** argv, const sQNDisplayMode& mode, bool windowed) {
        plat::KeepDefaultSignalHandlers();
        plat::SetProcessArguments(argc, argv);
        m_framework = static_cast<cQNFrameworkW95*>(QNNewFramework());
        QNSetFramework(m_framework);
        std::string text;
        if (!plat::GetCommandLine(&text)) {
            return; // not started
        }
        cQNCommandLine line(text.c_str());
        m_framework->SetCommandLine(&line);
        Display()->SetRequestedMode(&mode);
        Display()->SetWindowed(windowed);
        m_started = Display()->Init();
        // The main window is made hidden; the application shows it once the display runs.
        if (m_started) {
            m_framework->GetMainWindowObject()->Show();
        }
    }
    ~cProbeDisplay() {
        if (cIQNMainWindow* window = Display()->GetMainWindowObject()) {
            window->SetClosing(true);
        }
        Display()->Shutdown();
        QNDeleteFramework(m_framework);
        QNSetFramework(nullptr);
    }
    cProbeDisplay(const cProbeDisplay&) = delete;
    cProbeDisplay& operator=(const cProbeDisplay&) = delete;

    bool Started() const { return m_started; }
    cQNFrameworkW95* Framework() { return m_framework; }
    cQNDisplayW95* Display() { return m_framework->GetMemberDisplay(); }
    cQNDisplayBuffer* Buffer() { return Display()->GetMemberDisplayBuffer(); }

    // Draws and presents a frame whenever no message waits; after the first, firstShown
    // (false ends the loop with -1). Answers the quit message's code.
    i32 Run(const std::function<void()>& draw, const std::function<bool()>& firstShown) {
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
            draw();
            Display()->PresentFrame();
            if (first) {
                first = false;
                if (!firstShown()) {
                    return -1;
                }
            }
            plat::Sleep(10);
        }
    }

private:
    cQNFrameworkW95* m_framework = nullptr;
    bool m_started = false;
};
