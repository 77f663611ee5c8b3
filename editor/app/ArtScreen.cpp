/*
 * Builds and closes a screen of pictures with captions, laid out in two columns. The create event
 * leads to OnCreate, which sets the background, the heading and then each row of kEntries through
 * AddEntry. AddEntry moves the column's y down by the height of the labels it made, so the
 * position of an entry depends on those above it. A key release or a left click leads to Close.
 */
#include "ArtScreen.h"

#include "EditorApp.h"
#include "EditorControls.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/host/QNRunFramework.h"
#include "framework/resources/QNImageRef.h"
#include "framework/windows/QNWinBitmap.h"
#include "framework/windows/QNWinLabel.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinResourceManager.h"

namespace {

struct sArtEntry {
    i32 x;
    u32 picture;
    u32 title;
    u32 text;
};

// Order matters within a column: entries stack downwards as listed, three at x 305 and four at
// 538.
constexpr sArtEntry kEntries[] = {
    {305, 0x100, 0x320, 0x334}, {305, 0x101, 0x323, 0x337}, {305, 0x102, 0x325, 0x339},
    {538, 0x103, 0x321, 0x335}, {538, 0x104, 0x322, 0x336}, {538, 0x105, 0x324, 0x338},
    {538, 0x106, 0x326, 0x33A},
};

// Returns a reference that the caller must release, or null if no bitmap could be made.
cIQNWinBitmap* AddPicture(cQNWin* window, cQNBuffer* image, i32 x, i32 y) {
    cQNWinResourceManager* resources = QNGetWinResourceManager();
    cIQNWinBitmap* bitmap = resources ? resources->CreateBitmap(0, image, true) : nullptr;
    if (bitmap) {
        bitmap->GetWindow()->MoveTo(x, y);
        window->AddChild(bitmap->GetWindow());
    }
    return bitmap;
}

} // namespace

bool cArtScreen::OnEvent(cQNWin* window, u32 type, QNWord, QNWord) {
    switch (type) {
    // A key press is consumed without effect; closing waits for the release.
    case kQNEventKeyDown:
        return true;
    case kQNEventKeyUp:
    case kQNEventLButtonDown:
        Close(window);
        return true;
    case kUIEventCreate:
        return OnCreate(window);
    case kUIEventDestroy:
        return OnDestroy();
    default:
        return false;
    }
}

// A modal window reports its result to the manager, another asks its parent to destroy it. With
// neither the flag nor a parent, nothing happens.
void cArtScreen::Close(cQNWin* window) {
    cQNWinManager* manager = QNGetWinManager();
    if (!manager || !window) {
        return;
    }
    if (window->TestFlags(QNWIN_MODAL)) {
        manager->PostWindowMessage(kQNEventModalResult, reinterpret_cast<QNWord>(window), 0);
    } else if (cQNWin* parent = window->GetParent()) {
        manager->PostEvent(parent, kQNEventDestroy, reinterpret_cast<QNWord>(window), 0, 0);
    }
}

bool cArtScreen::OnCreate(cQNWin* window) {
    // A repeated create event must not add the children twice.
    if (m_built) {
        return true;
    }
    if (cIUIFrameWin* frame = m_frame) {
        cQNImageRef background(1, kEditorMainGroup, 0, sQNPixelFormat(4));
        if (background.GetImage()) {
            frame->SetBackground(kUIBackgroundTile, static_cast<cQNBuffer*>(background.GetImage()));
        }
    }
    window->SetRect(0, 0, 800, 600);
    CenterInRoot(window);
    cQNImageRef titlePicture(7, kEditorMainGroup, 0, sQNPixelFormat(4));
    if (auto* image = static_cast<cQNBuffer*>(titlePicture.GetImage())) {
        // Magenta becomes the colour key, converted to the image's own pixel format first.
        image->SetColorKey(image->RGBToPixel(255, 0, 255));
        if (cIQNWinBitmap* bitmap = AddPicture(window, image, 20, 28)) {
            bitmap->Release();
            bool hasTitle = false;
            const cQNString title = EditorText(0x15, &hasTitle);
            if (hasTitle) {
                if (cIQNWinLabel* label =
                        AddShadowedLabel(window, 20, static_cast<i32>(image->GetHeight()) + 28, 285,
                                         0, title, 0, 16)) {
                    label->Release();
                }
            }
        }
    }
    i32 y[2] = {126, 126};
    for (const sArtEntry& entry : kEntries) {
        // A reference, so AddEntry's changes to y persist. From 126, labels of 16 and 30 plus the
        // gap of 35 put the next entry at 207.
        i32& column = y[entry.x == 305 ? 0 : 1];
        AddEntry(window, entry.x, column, 233, entry.picture, entry.title, entry.text);
        column += 35;
    }
    m_built = true;
    return true;
}

void cArtScreen::AddEntry(cQNWin* window, i32 x, i32& y, i32 width, u32 picture, u32 title,
                          u32 text) {
    cQNImageRef image(picture, kEditorMainGroup, 0, sQNPixelFormat(4));
    if (auto* buffer = static_cast<cQNBuffer*>(image.GetImage())) {
        // The picture ends 5 pixels left of the text: at x 305, one 40 wide starts at 260. It uses
        // y before the labels advance it.
        if (cIQNWinBitmap* bitmap =
                AddPicture(window, buffer, x - static_cast<i32>(buffer->GetWidth()) - 5, y)) {
            bitmap->Release();
        }
    }
    bool exists = false;
    const cQNString titleText = EditorText(title, &exists);
    if (exists) {
        if (cIQNWinLabel* label = AddShadowedLabel(window, x, y, width, 0, titleText, 0, 14)) {
            // Without a title y stays put, and the body moves up into its place.
            y += label->GetWindow()->GetHeight();
            label->Release();
        }
    }
    const cQNString body = EditorText(text, &exists);
    if (exists) {
        // Indented by 15 and narrowed by 15, so the body keeps the title's right edge.
        if (cIQNWinLabel* label = AddShadowedLabel(window, x + 15, y, width - 15, 0, body, 0, 15)) {
            y += label->GetWindow()->GetHeight();
            label->Release();
        }
    }
}
