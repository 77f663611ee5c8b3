// Small makers shared by the editor's panels and screens: plain panels, frame windows of the
// user-interface library with their handler, localised texts and the screens' shadowed
// label.
#pragma once

#include "framework/core/QNString.h"
#include "framework/windows/IUIFrameWin.h"

class cIQNDirectories;
class cIQNWinBtn;
class cIQNWinLabel;
class cQNMessageServer;
class cIQNWinPanel;
class cQNBuffer;

// A panel of the rect in the colour with the border colour and flags, window flag 0x800
// cleared, added to the parent; the panel's interface with the caller's one reference, or
// null (then nothing was added).
cIQNWinPanel* MakeEditorPanel(cQNWin* parent, const sQNRect& rect, u32 fill, u32 border,
                              u8 borderFlags);

// A frame window of the library with its own buffer, the styles set and cleared as given
// and the handler attached; null when it cannot be made. ok is the attach's answer.
cIUIFrameWin* MakeEditorFrame(cIQNWinHandler* handler, std::initializer_list<u32> on,
                              std::initializer_list<u32> off, bool* ok);

// The localised text of the editor's string group; empty when missing. Valid says whether
// it exists.
cQNString EditorText(u32 id, bool* valid = nullptr);

// The shadowed label of the screens: the text in (255, 215, 127) over a (0, 0, 0) shadow two
// pixels right and one down, ids y * 1000 + x and + 1, with the font of the window
// resources' font id. With alignment 4 both are centred on a line offset above the parent's
// bottom. Answers the text label with one reference for the caller (null when it could not
// be made).
cIQNWinLabel* AddShadowedLabel(cQNWin* parent, i32 x, i32 y, i32 width, i32 offset,
                               const cQNString& text, u32 alignment, u32 fontId);

// A button showing the picture's cells (keyed magenta), sized to it, or a plain button
// without a picture; the caller's one reference, or null.
cIQNWinBtn* MakeImageButton(u32 id, const cQNString& caption, cQNBuffer* picture);
// A button of the kind (0 a radio button, checked; 1 a toggle button; any other a push
// button) showing the picture's cells at the picture's size, or a captioned one without a
// picture; sized to its face, not reorderable, the string as its tooltip. The caller's one
// reference, or null.
cIQNWinBtn* MakeKindButton(u32 id, const cQNString& caption, cQNBuffer* picture, u32 kind,
                           u32 tooltip);
// The localised string as the button's tooltip, when it exists.
void SetEditorTooltip(cIQNWinBtn* button, u32 stringId);

// The running framework's message server and folders; null without a framework.
cQNMessageServer* EditorMessageServer();
cIQNDirectories* EditorDirectories();

// Moves the window so that it is centred in the window manager's root (halves toward 0).
void CenterInRoot(cQNWin* window);

// Releases a held reference and empties the field first: a release that ends a window
// may come back to the field through the window's destroy event.
template <class T> void Drop(T*& held) {
    if (T* going = held) {
        held = nullptr;
        going->Release();
    }
}
