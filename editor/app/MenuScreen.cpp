/*
 * Builds a fixed 800 x 600 window of picture buttons from a table and turns their notifications
 * into posted messages. GetWindow makes the window and then sends the create event itself, which
 * leads to OnCreate and from there to AddMenuButton for each table row. The same table serves
 * again when a button is pressed, to find the command for its id. Pictures and texts that cannot
 * be had are left out and the rest of the screen is still built.
 */
#include "MenuScreen.h"

#include "EditorApp.h"
#include "EditorControls.h"

#include "framework/core/QNFramework.h"
#include "framework/core/QNMessageServer.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/host/QNRunFramework.h"
#include "framework/resources/QNImageRef.h"
#include "framework/windows/QNWinBitmap.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinLabel.h"
#include "framework/windows/QNWinResourceManager.h"

namespace {

struct sMenuButton {
    u32 id;
    i32 x;
    i32 y;
    // Instance of the picture within kEditorMainGroup.
    u32 picture;
    // Text id of the label laid over the button; 0 makes no label.
    u32 caption;
    u32 command;
};

constexpr sMenuButton kButtons[] = {
    {kMenuOpenButton, 289, 250, 5, 0x29, 0x63CC6993},
    {kMenuNewButton, 71, 217, 4, 0x28, 0x63CC6992},
    {kMenuBrowserButton, 509, 159, 3, 0x2A, 0x63CC6990},
    {kMenuQuitButton, 588, 397, 6, 0x2C, 0x63CC698E},
    {kMenuArtButton, 121, 434, 2, 0, 0x63CC6998},
};

// Without a message server the command is dropped silently.
void PostCommand(u32 id) {
    if (cQNMessageServer* server = EditorMessageServer()) {
        const sQNMessage message{id, 0, 0, 0};
        server->Post(&message);
    }
}

} // namespace

// Success means that a window exists: the result of the create event is not passed on. On failure
// the caller's pointer is null.
bool cMenuScreen::GetWindow(cQNWin** out) {
    if (!CreateWindow(out) || !*out) {
        *out = nullptr;
        return false;
    }
    OnEvent(*out, kUIEventCreate, 0, 0);
    return true;
}

bool cMenuScreen::OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) {
    switch (type) {
    case kQNEventNotify:
        if (a != 1) {
            return false;
        }
        // The frame's own button posts the same command as the kMenuQuitButton row.
        if (b == kUIFrameButtonA) {
            PostCommand(0x63CC698E);
            return true;
        }
        for (const sMenuButton& button : kButtons) {
            if (b == button.id) {
                PostCommand(button.command);
                return true;
            }
        }
        return false;
    case kQNEventKeyDown:
        // Answered with true although no command is posted.
        if (a == 0x1B) {
            return true;
        }
        return a == 0x73 && (b & 4);
    case kUIEventCreate:
        return OnCreate(window);
    case kUIEventDestroy:
        return OnDestroy();
    default:
        return false;
    }
}

bool cMenuScreen::OnCreate(cQNWin* window) {
    // A second create event must not add the buttons and labels again.
    if (m_built) {
        return true;
    }
    // Fails before m_built is set, so a later create event can still build the screen.
    if (!m_frame) {
        return false;
    }
    bool hasTitle = false;
    const cQNString title = EditorText(0x15, &hasTitle);
    window->SetID(kMenuScreenID);
    cQNString caption = title;
    window->SetCaption(&caption);
    {
        cQNImageRef background(1, kEditorMainGroup, 0, sQNPixelFormat(4));
        if (background.GetImage()) {
            m_frame->SetBackground(kUIBackgroundTile,
                                   static_cast<cQNBuffer*>(background.GetImage()));
        }
    }
    // Must come before the footer and title labels, which take their width and position from the
    // window's size.
    window->SetRect(0, 0, 800, 600);
    CenterInRoot(window);
    for (const sMenuButton& row : kButtons) {
        cQNImageRef picture(row.picture, kEditorMainGroup, 0, sQNPixelFormat(4));
        cIQNWinBtn* button = nullptr;
        if (AddMenuButton(window, &button, row.id, row.x, row.y, cQNString(),
                          static_cast<cQNBuffer*>(picture.GetImage()), row.caption)) {
            // AddMenuButton hands out a reference; the screen keeps no pointer to its buttons, so
            // it is given back at once.
            button->Release();
        }
    }
    cQNImageRef titlePicture(7, kEditorMainGroup, 0, sQNPixelFormat(4));
    auto* image = static_cast<cQNBuffer*>(titlePicture.GetImage());
    cQNWinResourceManager* resources = QNGetWinResourceManager();
    if (image && resources) {
        // Magenta becomes the picture's transparent colour, set before the bitmap window is made
        // from it.
        image->SetColorKey(image->RGBToPixel(255, 0, 255));
        if (cIQNWinBitmap* bitmap = resources->CreateBitmap(0, image, true)) {
            bitmap->GetWindow()->MoveTo(20, 28);
            window->AddChild(bitmap->GetWindow());
            bitmap->Release();
            if (hasTitle) {
                // The picture's top is at 28, so the label starts at its lower edge: a picture 100
                // high puts the title at 128. Without the picture there is no title label either.
                if (cIQNWinLabel* label =
                        AddShadowedLabel(window, 20, static_cast<i32>(image->GetHeight()) + 28,
                                         window->GetWidth() - 20, 0, title, 0, 16)) {
                    label->Release();
                }
            }
        }
    }
    bool hasFooter = false;
    const cQNString footer = EditorText(0x17, &hasFooter);
    if (hasFooter) {
        // With the height of 600 set above, the footer starts at 570.
        if (cIQNWinLabel* label = AddShadowedLabel(window, 0, window->GetHeight() - 30,
                                                   window->GetWidth(), 0, footer, 3, 14)) {
            label->Release();
        }
    }
    m_built = true;
    return true;
}

bool cMenuScreen::AddMenuButton(cQNWin* parent, cIQNWinBtn** out, u32 id, i32 x, i32 y,
                                const cQNString& caption, cQNBuffer* picture, u32 captionString) {
    *out = nullptr;
    cIQNWinBtn* button = MakeImageButton(id, caption, picture);
    if (!button) {
        return false;
    }
    // A button without a picture keeps the flags it was made with.
    if (picture) {
        // Its own buffer, cleared to the key colour before it draws.
        button->GetWindow()->SetFlags(
            QNWIN_OWNBUFFER | QNWIN_KEYED | QNWIN_CLEARBEFOREDRAW | QNWIN_PIXELHIT, true);
    }
    cQNWin* window = button->GetWindow();
    const i32 w = window->GetWidth();
    window->SetFlags(QNWIN_REORDERABLE, false);
    if (parent) {
        parent->AddChild(window);
    }
    bool exists = false;
    const cQNString label = captionString ? EditorText(captionString, &exists) : cQNString();
    if (captionString && exists) {
        // For a button 160 wide, lx is 20 and lw 120, which leaves an eighth free at either side.
        i32 lx = w / 8;
        i32 lw = 3 * w / 4;
        i32 offset = 70;
        // This caption may run wider than its button: at a width of 160, lx is -8 and lw 176. Its
        // offset follows the picture's height instead of the fixed 70.
        if (captionString == 0x2C) {
            lx = -(w / 20);
            lw = w + 2 * (w / 20);
            offset = picture ? static_cast<i32>(picture->GetHeight()) / 2 : 0;
        }
        if (cIQNWinLabel* made = AddShadowedLabel(window, lx, 0, lw, offset, label, 4, 16)) {
            made->Release();
        }
    }
    window->MoveTo(x, y);
    *out = button;
    // A label that could not be made does not count as failure; the caller now owns the button's
    // reference.
    return true;
}
