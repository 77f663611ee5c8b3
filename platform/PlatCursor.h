// Mouse cursors over the main window: pictures read from cursor files (".cur", ".ani"),
// or the system's own shapes by their stock codes. One cursor is current; an animated one
// changes frames as the event pump runs.
#pragma once

#include "PlatCursorFile.h"

#include <string>

namespace plat {

struct CursorObject;
using CursorHandle = CursorObject*;

// Stock codes of the system's shapes.
enum : u32 {
    kCursorArrow = 0x7F00,
    kCursorIBeam = 0x7F01,
    kCursorWait = 0x7F02,
    kCursorCross = 0x7F03,
    kCursorUpArrow = 0x7F04, // shown as the arrow
    kCursorSizeNWSE = 0x7F82,
    kCursorSizeNESW = 0x7F83,
    kCursorSizeWE = 0x7F84,
    kCursorSizeNS = 0x7F85,
    kCursorSizeAll = 0x7F86,
    kCursorNo = 0x7F88,
};

// Reads a cursor file (Windows-shaped path); null when it cannot be read or is malformed.
CursorHandle LoadCursorFromFile(const std::string& path);
// The one shared cursor of a stock code; null for a code without a shape.
CursorHandle LoadStockCursor(u32 code);
// Destroys a cursor read from a file (a current one gives way to the default arrow);
// stock cursors stay: false.
bool DestroyCursor(CursorHandle cursor);

// Makes the cursor current (null: the default arrow); answers the previous one.
CursorHandle SetCursor(CursorHandle cursor);
CursorHandle GetCursor();

// What a cursor holds: its frames and steps (null for a stock cursor), its stock code.
const CursorFile* GetCursorFile(CursorHandle cursor);
u32 GetCursorStockCode(CursorHandle cursor);
// The frame of the current cursor's step that shows now.
u32 GetCursorFrameShown();

// For the display: the event pump switches an animated cursor's frames when their
// jiffies have passed; the system's pictures are made when the display is open and are
// forgotten when it closes (the system frees them itself).
void AnimateCursor();
void ForgetCursorPictures();

} // namespace plat
