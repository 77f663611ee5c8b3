// The main window's visibility and place on SDL.
#include "PlatDisplay.h"

#include <SDL.h>

namespace plat {

void ShowSdlWindow(SDL_Window* window, bool show) {
    if (!window) {
        return;
    }
    if (show) {
        SDL_ShowWindow(window);
        // Raising also hands it the keyboard focus.
        SDL_RaiseWindow(window);
    } else {
        SDL_HideWindow(window);
    }
}

bool GetSdlWorkArea(SurfaceRect* out) {
    SDL_Rect bounds;
    if (!out || SDL_GetNumVideoDisplays() < 1 || SDL_GetDisplayUsableBounds(0, &bounds) != 0 ||
        bounds.w <= 0 || bounds.h <= 0) {
        return false;
    }
    *out = {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    return true;
}

void MoveSdlWindow(SDL_Window* window, i32 x, i32 y) {
    if (window) {
        SDL_SetWindowPosition(window, x, y);
    }
}

} // namespace plat
