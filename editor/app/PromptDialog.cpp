/*
 * Runs a small dialog that offers four lot sizes and turns the chosen one into a new current
 * building. CreateWindow makes the frame once and keeps it in m_frame; the create event then leads
 * OnEvent to OnCreate, which adds the controls and sets m_built. A click on OK goes through OnOK,
 * which reads the button group, builds the cBuilding and hands it to MakeCurrent. OK, Cancel and
 * the closing keys end in EndDialog, which posts a command and then asks for the window to be
 * closed. The destroy event drops the frame, so a later CreateWindow starts afresh.
 */
#include "PromptDialog.h"

#include "EditorApp.h"
#include "EditorControls.h"

#include "editor/model/Building.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNMessageServer.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/host/QNRunFramework.h"
#include "framework/resources/QNImageRef.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinBtnGroup.h"
#include "framework/windows/QNWinLabel.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinPanel.h"
#include "framework/windows/QNWinResourceManager.h"

#include <new>

namespace {

constexpr u32 kHeightLimits[4] = {28, 64, 108, 144};

// Does nothing when there is no message server, so callers need not test for one.
void PostCommand(u32 id) {
    if (cQNMessageServer* server = EditorMessageServer()) {
        const sQNMessage message{id, 0, 0, 0};
        server->Post(&message);
    }
}

} // namespace

cPromptDialog::cPromptDialog() = default;

// Releases the frame only if no destroy event has done so already; OnDestroy leaves m_frame null.
cPromptDialog::~cPromptDialog() {
    if (m_frame) {
        m_frame->Release();
        m_frame = nullptr;
    }
}

void cPromptDialog::LotOf(u32 option, u32* N, u32* H) {
    // The subtraction is unsigned, so an option below kPromptLot1 wraps to a huge index and also
    // lands in the default. As an example, kPromptLot1 + 1 gives index 1, hence 16 cells and a
    // height limit of 64.
    const u32 index = option - kPromptLot1;
    if (index < 4) {
        *N = 8 * (index + 1);
        *H = kHeightLimits[index];
    } else {
        *N = 16;
        *H = 16;
    }
}

bool cPromptDialog::CreateWindow(cQNWin** out) {
    *out = nullptr;
    // The frame is kept even when the handler was not attached: this call then returns false, yet
    // the caller still gets a window with a reference to release. The reference in m_frame is
    // separate and belongs to the dialog.
    if (!m_frame) {
        bool attached = false;
        m_frame = MakeEditorFrame(this, {UIFRAME_MOVABLE, UIFRAME_BUTTONA, UIFRAME_LEFTBAR}, {},
                                  &attached);
        if (!m_frame) {
            return false;
        }
        *out = m_frame->GetWindow();
        (*out)->AddRef();
        return attached;
    }
    *out = m_frame->GetWindow();
    (*out)->AddRef();
    return true;
}

bool cPromptDialog::OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) {
    switch (type) {
    case kUIEventCreate:
        return OnCreate(window);
    case kUIEventDestroy:
        return OnDestroy();
    case kQNEventNotify:
        if (a != 1) {
            return false;
        }
        if (b == kPromptOKButton) {
            return OnOK(window);
        }
        // The frame's own button counts as Cancel, and so do the key presses handled below.
        if (b == kPromptCancelButton || b == kUIFrameButtonA) {
            return EndDialog(window, kPromptCancelButton);
        }
        return false;
    case kQNEventKeyDown:
        if (a == 0x1B || (a == 0x73 && (b & 4))) {
            return EndDialog(window, kPromptCancelButton);
        }
        return false;
    default:
        return false;
    }
}

bool cPromptDialog::OnDestroy() {
    if (m_frame) {
        m_frame->Release();
        m_frame = nullptr;
    }
    // Must be cleared along with the frame, or OnCreate would take the next window for one that
    // already has its controls.
    m_built = false;
    return true;
}

bool cPromptDialog::OnCreate(cQNWin* window) {
    // A repeated create event must not add the controls a second time.
    if (m_built) {
        return true;
    }
    if (!m_frame) {
        return false;
    }
    window->SetID(kPromptDialogID);
    cQNString caption = EditorText(0x1A8);
    window->SetCaption(&caption);
    window->SetRect(0, 0, 290, 230);
    CenterInRoot(window);
    cQNWinResourceManager* resources = QNGetWinResourceManager();
    cIQNWinPanel* panel = MakeEditorPanel(window, {11, 183, 286, 226},
                                          resources ? resources->GetColor(0x62E56A2C) : 0,
                                          resources ? resources->GetColor(0x62E56A2D) : 0, 0x0E);
    // The panel is the only control whose failure stops the build. The flag m_built then stays
    // false, so another create event would try again.
    if (!panel) {
        return false;
    }
    panel->Release();
    AddButton(window, kPromptCancelButton, 22, 187, EditorText(0x197));
    AddButton(window, kPromptOKButton, 215, 187, EditorText(0x196));
    if (resources) {
        cQNString empty;
        const sQNRect rect{14, 44, 60, 160};
        if (cIQNWinBtnGroup* group = resources->CreateButtonGroup(kPromptLotGroup, &empty, &rect)) {
            group->SetButtonFont(resources->GetFont(15));
            group->SetLabelFont(resources->GetFont(15));
            const u32 colour = resources->GetColor(0x62E56A2E);
            for (u32 index : {2u, 3u, 4u}) {
                group->SetColor(index, colour);
            }
            group->SetFlag(QNGROUP_LABEL, false);
            group->SetFlag(QNGROUP_BORDER, false);
            // Texts 0x190 to 0x193 go with options kPromptLot1 to kPromptLot1 + 3, in the order
            // LotOf expects.
            for (u32 i = 0; i < 4; ++i) {
                cQNString text = EditorText(0x190 + i);
                group->AddButton(kPromptLot1 + i, text, 0, nullptr, nullptr);
            }
            // Preselects the second option, so OK without another choice makes a lot of 16 cells
            // with height limit 64.
            group->Select(kPromptLot1 + 1);
            cQNWin* box = group->GetWindow();
            if (window->AddChild(box)) {
                box->MoveTo(116, 78);
                box->SetHeight(90);
                box->SetWidth(80);
            } else if (cQNWinManager* manager = QNGetWinManager()) {
                // A box that found no parent has to be destroyed through the manager; the group's
                // own reference is released below in both cases.
                manager->DestroyWindow(box);
            }
            group->Release();
        }
    }
    AddLabel(window, 19, 46, 260, 30, EditorText(0x1E0), 0);
    m_built = true;
    return true;
}

bool cPromptDialog::AddButton(cQNWin* window, u32 id, i32 x, i32 y, const cQNString& caption) {
    cQNWinResourceManager* resources = QNGetWinResourceManager();
    if (!resources) {
        return false;
    }
    cIQNWinBtn* button = nullptr;
    // The OK button takes its face from a picture, so the caption passed in is not used for it.
    // Without the picture, both the image and its source rectangle go in as null.
    if (id == kPromptOKButton) {
        cQNImageRef picture(0xA2DEFD9A, kEditorSysGroup, 0, sQNPixelFormat(4));
        auto* image = static_cast<cQNBuffer*>(picture.GetImage());
        cQNString empty;
        const sQNRect source{0, 0, image ? static_cast<i32>(image->GetWidth()) : 0,
                             image ? static_cast<i32>(image->GetHeight()) : 0};
        button = resources->CreateButton(id, &empty, image, image ? &source : nullptr, 0);
        if (button) {
            button->SetStyle(QNBTN_CAPTION, false);
        }
    } else {
        cQNString text = caption;
        button = resources->CreateButton(id, &text, nullptr, nullptr, 0);
        if (button) {
            u32 left = 0;
            u32 top = 0;
            // Reads the insets first so that only the horizontal one changes to 15; FitSize has to
            // follow, since the insets count towards the size.
            button->GetInsetsLT(&left, &top);
            button->SetInsetsHV(15, static_cast<u8>(top));
            button->FitSize();
        }
    }
    if (!button) {
        return false;
    }
    cQNWin* b = button->GetWindow();
    b->SetFlags(QNWIN_REORDERABLE, false);
    b->MoveTo(x, y);
    window->AddChild(b);
    button->Release();
    return true;
}

void cPromptDialog::AddLabel(cQNWin* window, i32 x, i32 y, i32 width, i32 height,
                             const cQNString& text, u32 alignment) {
    cQNWinResourceManager* resources = QNGetWinResourceManager();
    if (!resources) {
        return;
    }
    cQNString caption = text;
    // The id is made from the position, so labels at different places get different ids: x 19 and
    // y 46 give 46019.
    cIQNWinLabel* label = resources->CreateLabel(static_cast<u32>(y * 1000 + x), &caption);
    if (!label) {
        return;
    }
    cQNWin* l = label->GetWindow();
    l->SetFlags(QNWIN_REORDERABLE, false);
    label->SetFlag(QNLABEL_WRAP, true);
    label->SetAlignment(alignment);
    label->SetFont(resources->GetFont(15));
    l->SetRect(x, y, x + width, y + height);
    window->AddChild(l);
    label->Release();
}

bool cPromptDialog::OnOK(cQNWin* window) {
    cIQNWinBtnGroup* group = nullptr;
    if (!window->QueryChildByID(kPromptLotGroup, kIID_IQNWinBtnGroup,
                                reinterpret_cast<void**>(&group)) ||
        !group) {
        return false;
    }
    u32 N = 16;
    u32 H = 16;
    LotOf(group->GetSelected(), &N, &H);
    group->Release();
    auto* building = new (std::nothrow) cBuilding(N, H);
    if (building) {
        // This reference keeps the building alive through the steps below and is given back after
        // MakeCurrent, so a building nobody took over goes away there.
        building->AddRef();
        building->FillGroundLayer();
        // Has to come after FillGroundLayer, so that undo cannot take the ground away.
        building->ClearUndo();
        // The ground is the lot itself, no edit of the user's: leaving an untouched new
        // building asks nothing.
        building->ClearModified();
        MakeCurrent(building);
        building->Release();
    }
    // The dialog also closes as OK when no building could be allocated; the current building is
    // then left as it was.
    return EndDialog(window, kPromptOKButton);
}

bool cPromptDialog::MakeCurrent(cBuilding* building) {
    cEditorApp* app = GetEditorApp();
    return app && app->SetCurrentBuilding(building, true);
}

bool cPromptDialog::EndDialog(cQNWin* window, u32 result) {
    if (result == kPromptOKButton) {
        // The command is posted before the close request, and both are queued rather than carried
        // out here, so the dialog is not torn down inside its own event handler.
        PostCommand(0x63CC699B);
    } else if (result == kPromptCancelButton && GetEditorStartupState() == kEditorStateMainFrame) {
        PostCommand(0x63CC6991);
    }
    cQNWinManager* manager = QNGetWinManager();
    if (window && manager) {
        // A modal window is ended by a result message that names it; otherwise the parent is asked
        // to destroy it. A window with neither stays open, though the return value is still true.
        if (window->TestFlags(QNWIN_MODAL)) {
            manager->PostWindowMessage(kQNEventModalResult, reinterpret_cast<QNWord>(window), 0);
        } else if (cQNWin* parent = window->GetParent()) {
            manager->PostEvent(parent, kQNEventDestroy, reinterpret_cast<QNWord>(window), 0, 0);
        }
    }
    return true;
}
