// The user's keys, text and buttons from SDL, the mouse capture and text input.
#include "PlatDisplay.h"
#include "PlatIme.h"
#include "PlatKeyboard.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace plat {

// Carries input between SDL's event queue and the platform layer's key, text and button handlers.
// TranslateSdlInput takes one event, turns it down when it belongs to another window or is of a
// kind it does not handle, and otherwise passes it on and answers true. PushSdlInput goes the
// other way: it builds events that TranslateSdlInput understands and queues them for a window. The
// remaining functions pass lock key state, mouse capture and text input settings between the layer
// and SDL.
bool TranslateSdlInput(const SDL_Event& event, Uint32 windowId) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (event.key.windowID != windowId) {
            return false;
        }
        TranslateKeyInput(static_cast<u32>(event.key.keysym.scancode),
                          static_cast<u32>(event.key.keysym.sym), event.type == SDL_KEYDOWN,
                          event.key.repeat != 0);
        return true;
    case SDL_TEXTEDITING:
        if (event.edit.windowID != windowId) {
            return false;
        }
        // strnlen stops at the end of the fixed array, so text that fills it without a terminator
        // is not read past its end.
        TranslateTextEditing(
            std::string(event.edit.text, strnlen(event.edit.text, sizeof event.edit.text)),
            event.edit.start, event.edit.length);
        return true;
    case SDL_TEXTEDITING_EXT: {
        // The text is ours to free, whoever the event was for.
        const std::string text = event.editExt.text ? event.editExt.text : "";
        SDL_free(event.editExt.text);
        if (event.editExt.windowID != windowId) {
            return false;
        }
        TranslateTextEditing(text, event.editExt.start, event.editExt.length);
        return true;
    }
    case SDL_TEXTINPUT:
        if (event.text.windowID != windowId) {
            return false;
        }
        // A finished composition: its window closes before the characters come.
        EndCompositionForText();
        TranslateTextInput(
            std::string(event.text.text, strnlen(event.text.text, sizeof event.text.text)));
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.windowID != windowId) {
            return false;
        }
        // Every press is a press: clicks counted by the system make no double clicks.
        TranslateButtonInput(event.button.button, event.type == SDL_MOUSEBUTTONDOWN, event.button.x,
                             event.button.y);
        return true;
    default:
        return false;
    }
}

// Answers true only when SDL queued the event; a null window, a filtered event and an error all
// answer false.
bool PushSdlInput(SDL_Window* window, const InputEvent& input) {
    if (!window) {
        return false;
    }
    const Uint32 id = SDL_GetWindowID(window);
    // The zeroed event leaves unset fields at zero and gives the text copied below its terminator.
    SDL_Event event = {};
    switch (input.kind) {
    case InputEvent::Kind::KeyDown:
    case InputEvent::Kind::KeyUp: {
        const bool down = input.kind == InputEvent::Kind::KeyDown;
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = id;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = input.repeat ? 1 : 0;
        event.key.keysym.scancode = static_cast<SDL_Scancode>(input.scancode);
        event.key.keysym.sym = static_cast<SDL_Keycode>(input.keycode);
        break;
    }
    case InputEvent::Kind::Text: {
        event.type = SDL_TEXTINPUT;
        event.text.windowID = id;
        // One byte is kept back for the terminator, so a longer text is cut to the array's size
        // less one.
        const size_t length = std::min(input.text.size(), sizeof event.text.text - 1);
        std::memcpy(event.text.text, input.text.data(), length);
        break;
    }
    case InputEvent::Kind::Editing:
        // Long compositions come as the extended event, as the system sends them.
        event.type = SDL_TEXTEDITING_EXT;
        event.editExt.windowID = id;
        // The copy is made with SDL's allocator because TranslateSdlInput releases it with
        // SDL_free; once queued, it belongs to the event's reader.
        event.editExt.text = SDL_strdup(input.text.c_str());
        event.editExt.start = input.start;
        event.editExt.length = input.length;
        break;
    case InputEvent::Kind::ButtonDown:
    case InputEvent::Kind::ButtonUp: {
        const bool down = input.kind == InputEvent::Kind::ButtonDown;
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = id;
        event.button.button = static_cast<Uint8>(input.button);
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = input.x;
        event.button.y = input.y;
        break;
    }
    }
    if (SDL_PushEvent(&event) == 1) {
        return true;
    }
    // An event that was not queued has no reader, so its text copy is still ours to release.
    if (event.type == SDL_TEXTEDITING_EXT) {
        SDL_free(event.editExt.text);
    }
    return false;
}

void SeedSdlLockKeys() {
    const SDL_Keymod mods = SDL_GetModState();
    SeedLockKeys((mods & KMOD_CAPS) != 0, (mods & KMOD_NUM) != 0, (mods & KMOD_SCROLL) != 0);
}

void SetSdlCapture(bool on) {
    // While capture is on, SDL reports the mouse outside the window too.
    SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void SetSdlTextInputRect(const SurfaceRect& rect) {
    // SDL wants a size instead of the far corner: left 10 and right 110 become x 10 and w 100.
    SDL_Rect area{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    SDL_SetTextInputRect(&area);
}

void SetSdlTextInput(bool on) {
    if (on) {
        SDL_StartTextInput();
    } else {
        SDL_StopTextInput();
    }
}

} // namespace plat
