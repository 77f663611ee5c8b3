// The parts of the layer that talk to SDL.
#include "PlatMessageBox.h"
#include "PlatSystem.h"
#include "PlatText.h"

#include <SDL.h>
#include <cstdio>
#include <string>

namespace plat {

SDL_Window* SdlMainWindow(); // PlatSdlDisplay.cpp

void KeepDefaultSignalHandlers() {
    // SDL reads this hint when its events start, so it has to be set earlier. The display's Open
    // sets it to 0 for its own start and then puts this value back.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

i32 MessageBox(const char* caption, const char* text, u32 style) {
    // The explicit strings select the other overload; passing the pointers on would call this one
    // again without end.
    return MessageBox(std::string(caption ? caption : ""), std::string(text ? text : ""), style);
}

i32 MessageBox(const std::string& caption, const std::string& text, u32 style) {
    const bool okCancel = (style & 0xF) == kMbOkCancel;
    // The second-button flag counts only when there is a second button.
    const i32 defaultAnswer = (okCancel && (style & kMbDefButton2)) ? kIdCancel : kIdOk;
    std::string captionUtf8 = CodePageToUtf8(caption);
    std::string textUtf8 = CodePageToUtf8(text);

    if (!IsHeadlessVideo()) {
        SDL_MessageBoxButtonData buttons[2];
        int count = 0;
        const Uint32 returnKey = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        const Uint32 escapeKey = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons[count++] = {defaultAnswer == kIdOk ? returnKey : 0u, kIdOk, "OK"};
        if (okCancel) {
            // Cancel takes Escape, and Return too when it is the default; OK then carries no key.
            buttons[count++] = {escapeKey | (defaultAnswer == kIdCancel ? returnKey : 0u),
                                kIdCancel, "Cancel"};
        } else {
            // A lone OK button answers both Return and Escape.
            buttons[0].flags |= escapeKey;
        }
        SDL_MessageBoxData data = {};
        data.flags = SDL_MESSAGEBOX_WARNING;
        // Above the main window, also when it covers the screen.
        data.window = SdlMainWindow();
        data.title = captionUtf8.c_str();
        data.message = textUtf8.c_str();
        data.numbuttons = count;
        data.buttons = buttons;
        int answer = 0;
        if (SDL_ShowMessageBox(&data, &answer) == 0) {
            if (answer == kIdOk || answer == kIdCancel) {
                return answer;
            }
            // Closed without a button: an OK box answers OK, an OK/Cancel box Cancel.
            return okCancel ? kIdCancel : kIdOk;
        }
    }
    // Reached without a screen or when SDL could not show the box: the text goes to stderr and the
    // default answer is returned without waiting.
    std::fprintf(stderr, "%s\n%s\n", captionUtf8.c_str(), textUtf8.c_str());
    std::fflush(stderr);
    return defaultAnswer;
}

} // namespace plat
