// The pointer's pictures on SDL: colour cursors from cursor files and the system's shapes.
#include "PlatCursor.h"

#include <SDL.h>

namespace plat {

void* CreateSdlPointer(const CursorImage& image) {
    // Sizes are counted in pixels, so a 32 by 32 picture needs 1024 entries; an empty or short one
    // gives null.
    if (image.width == 0 || image.height == 0 || image.argb.size() < image.width * image.height) {
        return nullptr;
    }
    // The surface borrows the image's pixels, hence the const_cast, and the pitch is in bytes: 128
    // for a width of 32.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<u32*>(image.argb.data()), static_cast<int>(image.width),
        static_cast<int>(image.height), 32, static_cast<int>(image.width * 4),
        SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        return nullptr;
    }
    SDL_Cursor* cursor =
        SDL_CreateColorCursor(surface, static_cast<int>(image.hotX), static_cast<int>(image.hotY));
    // Freed whether or not the cursor was made; a failure passes on as null.
    SDL_FreeSurface(surface);
    return cursor;
}

// Each call makes a new cursor, which the caller gives back through FreeSdlPointer. Codes without
// a case get the arrow.
void* CreateSdlStockPointer(u32 code) {
    SDL_SystemCursor shape = SDL_SYSTEM_CURSOR_ARROW;
    switch (code) {
    case kCursorIBeam:
        shape = SDL_SYSTEM_CURSOR_IBEAM;
        break;
    case kCursorWait:
        shape = SDL_SYSTEM_CURSOR_WAIT;
        break;
    case kCursorCross:
        shape = SDL_SYSTEM_CURSOR_CROSSHAIR;
        break;
    case kCursorSizeNWSE:
        shape = SDL_SYSTEM_CURSOR_SIZENWSE;
        break;
    case kCursorSizeNESW:
        shape = SDL_SYSTEM_CURSOR_SIZENESW;
        break;
    case kCursorSizeWE:
        shape = SDL_SYSTEM_CURSOR_SIZEWE;
        break;
    case kCursorSizeNS:
        shape = SDL_SYSTEM_CURSOR_SIZENS;
        break;
    case kCursorSizeAll:
        shape = SDL_SYSTEM_CURSOR_SIZEALL;
        break;
    case kCursorNo:
        shape = SDL_SYSTEM_CURSOR_NO;
        break;
    default: // the arrow and the up arrow
        break;
    }
    return SDL_CreateSystemCursor(shape);
}

void ShowSdlPointer(void* pointer) {
    // SDL_SetCursor with null only redraws the current cursor, so null is replaced by the default
    // one.
    SDL_SetCursor(pointer ? static_cast<SDL_Cursor*>(pointer) : SDL_GetDefaultCursor());
}

void FreeSdlPointer(void* pointer) {
    // SDL ignores null here, and goes back to its default cursor when the one being freed is
    // showing.
    SDL_FreeCursor(static_cast<SDL_Cursor*>(pointer));
}

} // namespace plat
