/*
 * Builds the panels, frames, labels and buttons of the editor's screens and gives them their
 * common look. Panels and frames come from the COM object, labels and buttons from the window
 * resource manager; when that source is not there the maker answers null. AddShadowedLabel runs
 * MakeLabelHalf twice, and MakeKindButton ends in SetEditorTooltip, which takes its text from
 * EditorText. The pointers the makers answer carry a reference that the caller has to release.
 */
#include "EditorControls.h"

#include "EditorApp.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNFramework.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/host/QNRunFramework.h"
#include "framework/resources/QNLocalizedString.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinLabel.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinPanel.h"
#include "framework/windows/QNWinResourceManager.h"

cIQNWinPanel* MakeEditorPanel(cQNWin* parent, const sQNRect& rect, u32 fill, u32 border,
                              u8 borderFlags) {
    cIQNCOM* com = QNCOM();
    void* made = nullptr;
    // The parent is tested before anything is created, so a missing parent leaves no panel to
    // clean up.
    if (!parent || !com || !com->CreateInstance(kCLSID_QNWinPanel, kIID_IQNWinPanel, &made) ||
        !made) {
        return nullptr;
    }
    auto* panel = static_cast<cIQNWinPanel*>(made);
    cQNWin* window = panel->GetWindow();
    window->SetFlags(QNWIN_REORDERABLE, false);
    window->SetRect(rect);
    panel->SetColor(fill);
    panel->SetBorderColor(border);
    panel->SetStyle(borderFlags);
    // The panel is complete before it joins the parent. When the parent refuses it, the creation
    // reference is given back here, as the caller gets null and could not release it.
    if (!parent->AddChild(window)) {
        panel->Release();
        return nullptr;
    }
    return panel;
}

cIUIFrameWin* MakeEditorFrame(cIQNWinHandler* handler, std::initializer_list<u32> on,
                              std::initializer_list<u32> off, bool* ok) {
    *ok = false;
    cIQNCOM* com = QNCOM();
    void* made = nullptr;
    if (!com || !com->CreateInstance(kCLSID_UIFrameWin, kIID_IUIFrameWin, &made) || !made) {
        return nullptr;
    }
    auto* frame = static_cast<cIUIFrameWin*>(made);
    frame->GetWindow()->SetOwnBuffer(true);
    // The on list is applied before the off list, so a style named in both ends up cleared.
    for (u32 style : on) {
        frame->SetStyle(style, true);
    }
    for (u32 style : off) {
        frame->SetStyle(style, false);
    }
    *ok = frame->AttachHandler(handler);
    // The frame is answered even when the handler could not be attached. The caller must look at
    // ok as well as at null, and still owns the frame's reference when ok is false.
    return frame;
}

cQNString EditorText(u32 id, bool* valid) {
    cQNLocalizedString text(id, kEditorStringGroup);
    if (valid) {
        *valid = text.IsValid();
    }
    return text.GetText();
}

namespace {

cIQNWinLabel* MakeLabelHalf(cQNWin* parent, u32 id, i32 x, i32 y, i32 width, i32 offset,
                            const cQNString& text, u32 alignment, u32 fontId, u32 colour0,
                            u32 colour1, i32 dx, i32 dy) {
    cQNWinResourceManager* resources = QNGetWinResourceManager();
    if (!resources) {
        return nullptr;
    }
    // CreateLabel takes a pointer to a string that is not const, hence the local copy.
    cQNString caption = text;
    cIQNWinLabel* label = resources->CreateLabel(id, &caption);
    if (!label) {
        return nullptr;
    }
    cQNWin* window = label->GetWindow();
    window->SetFlags(QNWIN_REORDERABLE, false);
    label->SetFlag(2, true);
    label->SetFlag(1, true);
    label->SetAlignment(alignment);
    label->SetFont(resources->GetFont(fontId));
    window->SetWidth(width);
    // Has to come before the placing below, which uses the fitted height.
    label->FitToText();
    label->SetColor(0, colour0);
    label->SetColor(1, colour1);
    if (parent) {
        if (alignment == 4) {
            // With y 0, offset 40, a label 20 high and a parent 600 high, the top is 0 - 10 - 40 +
            // 600 = 550. The middle is then at 560, which is 40 above the bottom; y shifts that
            // line.
            window->MoveTo(x + dx, y - window->GetHeight() / 2 - offset + dy + parent->GetHeight());
        } else {
            window->MoveTo(x + dx, y + dy);
        }
        parent->AddChild(window);
    }
    return label;
}

} // namespace

cIQNWinLabel* AddShadowedLabel(cQNWin* parent, i32 x, i32 y, i32 width, i32 offset,
                               const cQNString& text, u32 alignment, u32 fontId) {
    cIQNDisplay* display = QNGetDisplay();
    auto colour = [&](u8 r, u8 g, u8 b) -> u32 {
        return display ? display->MakeColor(r, g, b) : 0;
    };
    // Position (10, 20) gives the ids 20010 and 20011. A second label one pixel to the right in
    // the same row would share an id with this one.
    const u32 id = static_cast<u32>(y * 1000 + x);
    // The shadow joins the parent first and the text after it. Its reference is dropped at once,
    // since only the text label is answered.
    if (cIQNWinLabel* shadow = MakeLabelHalf(parent, id, x, y, width, offset, text, alignment,
                                             fontId, colour(0, 0, 0), colour(31, 31, 31), 2, 1)) {
        shadow->Release();
    }
    return MakeLabelHalf(parent, id + 1, x, y, width, offset, text, alignment, fontId,
                         colour(255, 215, 127), colour(61, 61, 61), 0, 0);
}

void CenterInRoot(cQNWin* window) {
    cQNWinManager* manager = QNGetWinManager();
    cQNWin* root = manager ? manager->GetRoot() : nullptr;
    if (!window || !root) {
        return;
    }
    const i32 w = window->GetWidth();
    const i32 h = window->GetHeight();
    // A root 800 wide and a window 301 wide give 499 / 2 = 249. A window wider than the root gets
    // a negative x: 1024 in 800 starts at -112.
    const i32 x = (root->GetWidth() - w) / 2;
    const i32 y = (root->GetHeight() - h) / 2;
    window->SetRect(x, y, x + w, y + h);
}

cQNMessageServer* EditorMessageServer() {
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetMessageServer() : nullptr;
}

cIQNDirectories* EditorDirectories() {
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetDirectories() : nullptr;
}

cIQNWinBtn* MakeImageButton(u32 id, const cQNString& caption, cQNBuffer* picture) {
    cQNWinResourceManager* resources = QNGetWinResourceManager();
    if (!resources) {
        return nullptr;
    }
    cQNString text = caption;
    cIQNWinBtn* button = nullptr;
    if (picture) {
        // The key is set on the caller's own buffer and stays there after the call. It goes
        // through RGBToPixel because it must be in the buffer's pixel format.
        picture->SetColorKey(picture->RGBToPixel(255, 0, 255));
        const sQNRect source{0, 0, static_cast<i32>(picture->GetWidth()),
                             static_cast<i32>(picture->GetHeight())};
        button = resources->CreateFixedButton(id, &text, picture, &source, 0);
    } else {
        button = resources->CreateButton(id, &text, nullptr, nullptr, 0);
    }
    if (button) {
        button->FitSize();
    }
    return button;
}

cIQNWinBtn* MakeKindButton(u32 id, const cQNString& caption, cQNBuffer* picture, u32 kind,
                           u32 tooltip) {
    cQNWinResourceManager* resources = QNWinResources();
    if (!resources) {
        return nullptr;
    }
    cQNString text(caption);
    // The empty rect is a mere filler: the calls made without a picture do not pass it on. Unlike
    // MakeImageButton, this function sets no colour key on the picture.
    const sQNRect source = picture ? sQNRect{0, 0, static_cast<i32>(picture->GetWidth()),
                                             static_cast<i32>(picture->GetHeight())}
                                   : sQNRect{0, 0, 0, 0};
    cIQNWinBtn* button = nullptr;
    // The radio button comes back already checked, so a caller that wants another state has to
    // change it afterwards.
    if (kind == 0) {
        button = resources->CreateRadioButton(id, &text, picture, nullptr, 0);
        if (button) {
            button->Check();
        }
    } else if (kind == 1) {
        button = picture ? resources->CreateFixedToggleButton(id, &text, picture, &source, 0)
                         : resources->CreateToggleButton(id, &text, nullptr, nullptr, 0);
    } else {
        button = picture ? resources->CreateFixedButton(id, &text, picture, &source, 0)
                         : resources->CreateButton(id, &text, nullptr, nullptr, 0);
    }
    if (!button) {
        return nullptr;
    }
    button->FitSize();
    button->GetWindow()->SetFlags(QNWIN_REORDERABLE, false);
    SetEditorTooltip(button, tooltip);
    return button;
}

void SetEditorTooltip(cIQNWinBtn* button, u32 stringId) {
    bool exists = false;
    // Id 0 skips the lookup and leaves exists false, so the button keeps its styles. A string that
    // exists also turns the caption style off, even on a button without a picture.
    cQNString tip = stringId ? EditorText(stringId, &exists) : cQNString();
    if (button && exists) {
        button->SetTooltip(tip);
        button->SetStyle(QNBTN_CAPTION, false);
        button->SetStyle(QNBTN_TOOLTIP, true);
        button->SetTooltipFlags(0x1000000);
    }
}
