// The logic of a frame window of the user-interface library: the frame hands it its build
// and tear-down, asks it for size limits, tells it the client rect and passes it the window
// events first. The program names it when it creates registered frames.
#pragma once

#include "QNWin.h"

enum : u32 { kIID_IQNWinHandler = 0x22E85D8E };

// The frame's own events (OnEvent's type), beside the window event types.
enum : u32 {
    kUIEventCreate = 0xA2BF8ACE,     // build the panel; false fails the frame's Init
    kUIEventDestroy = 0xA2BF8ACF,    // tear it down
    kUIEventSizeLimits = 0xA2BF8AD0, // a: sUIFrameLimits*, b: the proposed client sQNRect*
    kUIEventClientRect = 0xA2BF8AD1, // a: the client sQNRect*
    kUIEventHitTest = 0xA2BF8AD2,    // a: x << 16 | y (16 bits each), b: bool* answer
};

struct sUIFrameLimits {
    i32 minWidth;
    i32 minHeight;
    i32 maxWidth;
    i32 maxHeight;
};

class cIQNWinHandler : public cIQNUnknown {
public:
    // window is the frame as a window.
    virtual bool OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) = 0;

protected:
    ~cIQNWinHandler() = default;
};
