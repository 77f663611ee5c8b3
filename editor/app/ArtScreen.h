// The art screen: an 800 x 600 picture centred on the screen, run modally from the menu
// screen, with the menu's title picture and title and seven entries in two columns, each a
// small picture with a title and a text beside it. A key's release or a left click closes
// it.
#pragma once

#include "EditorHandler.h"

class cIQNWinLabel;

class cArtScreen : public cScreenHandler {
public:
    bool OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) override;

    bool OnCreate(cQNWin* window);
    void Close(cQNWin* window);

private:
    void AddEntry(cQNWin* window, i32 x, i32& y, i32 width, u32 picture, u32 title, u32 text);
};
