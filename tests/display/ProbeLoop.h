// The probes' message loop: each message is translated and dispatched; whenever none
// waits a frame is made and presented, and after the first one the ready line is printed.
// Ends on the quit message (SIGTERM) and answers its code.
#pragma once

#include "framework/graphics/QNDisplayW95.h"

#include <functional>
#include <string>

int RunProbeLoop(cQNDisplayW95* display, const std::function<void()>& frame,
                 const std::function<std::string()>& ready);
