// What the tool bar, the texture palette and the navigation bar share: their frame windows,
// made through the class factory with a handler attached, and their pictures and texts.
#pragma once

#include "framework/core/QNString.h"
#include "framework/core/QNTypes.h"
#include "framework/core/QNUnknown.h"

class cIQNWinHandler;
class cIUIFrameWin;
class cQNBuffer;
class cQNWin;
struct sQNRect;

enum : u32 {
    kPanelImageGroup = 0xC41602B3,
    kPanelTextGroup = 0x63DE4715,
};

// A handler's Release: while its count is above 0 it takes one from the count and the
// module's live count; the last deletes the handler.
template <class T> u32 ReleaseHandler(T* handler, u32& count) {
    if (count == 0) {
        return 0;
    }
    const u32 left = QNCountedRelease(count);
    if (left == 0) {
        delete handler;
    }
    return left;
}

// A frame window with its own buffer and the given styles set and cleared, the handler
// attached; null when the class factory makes none. The frame comes with one reference.
cIUIFrameWin* CreateHandlerFrame(cIQNWinHandler* handler, u32 setStyles, u32 clearStyles);
// Own buffer, keyed, cleared before drawing and hit by pixel: set one flag at a time, as
// the window acts on each.
void SetPanelBufferFlags(cQNWin* window);
// True when a fill of rect sets every pixel of the buffer (false without one).
bool RectCoversBuffer(const sQNRect& rect, cQNBuffer* buffer);
// Picture instance of the panels' group in pixel format 4 with one reference, or null (a
// missing one is reported once).
cQNBuffer* LoadPanelImage(u32 instance);
// The localised text of the id, empty when missing; false when it is missing.
bool PanelText(u32 id, cQNString& out);
