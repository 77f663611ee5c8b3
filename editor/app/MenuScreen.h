// The menu screen: the editor's start screen, an 800 x 600 picture centred on the screen
// with five picture buttons (new building, open building, the browser, quit and the art
// screen), the title picture with the program's title under it and a footer. Every button
// posts a command of the main frame.
#pragma once

#include "EditorHandler.h"

class cIQNWinBtn;
class cQNBuffer;
class cQNString;

enum : u32 {
    kMenuScreenID = 0x63CC678E,
    kMenuOpenButton = 0xA3CCA1C1,
    kMenuNewButton = 0xA3CCA1C0,
    kMenuBrowserButton = 0xE2FBA4B4,
    kMenuQuitButton = 0xA2FBB0B3,
    kMenuArtButton = 0x63FA2883,
};

class cMenuScreen : public cScreenHandler {
public:
    bool OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) override;

    // The frame's name for the screen's window: the window, built.
    virtual bool GetWindow(cQNWin** out);
    bool OnCreate(cQNWin* window);

private:
    bool AddMenuButton(cQNWin* parent, cIQNWinBtn** out, u32 id, i32 x, i32 y,
                       const cQNString& caption, cQNBuffer* picture, u32 captionString);
};
