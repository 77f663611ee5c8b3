// The art screen: an 800 x 600 picture centred on the screen, run modally from the menu
// screen, with the menu's title picture and title and seven entries in two columns, each a
// small picture with a title and a text beside it. A key's release or a left click closes
// it.
#pragma once

#include "framework/windows/IUIFrameWin.h"

class cIQNWinLabel;

class cArtScreen : public cIQNWinHandler {
public:
    cArtScreen();
    cArtScreen(const cArtScreen&) = delete;
    cArtScreen& operator=(const cArtScreen&) = delete;
    virtual ~cArtScreen();

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) override;

    // The screen's window, made once (no reference for the caller).
    bool CreateWindow(cQNWin** out);
    bool OnCreate(cQNWin* window);
    bool OnDestroy();
    void Close(cQNWin* window);
    bool IsBuilt() const { return m_built; }

private:
    void AddEntry(cQNWin* window, i32 x, i32& y, i32 width, u32 picture, u32 title, u32 text);

    u32 m_count = 0;
    cIUIFrameWin* m_frame = nullptr;
    bool m_built = false;
};
