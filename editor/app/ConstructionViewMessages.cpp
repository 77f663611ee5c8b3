// The view's messages, its key handlers and its key commands.
#include "ConstructionView.h"
#include "EditorApp.h"
#include "EditorFrame.h"

#include "editor/model/BlockRenderer.h"
#include "editor/model/Building.h"
#include "framework/windows/QNHotkeyDispatcher.h"
#include "framework/windows/QNHotkeyTable.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr u32 kKeyK = 0x4B;

// Collects a table's bindings as the table hands them out.
class cBindingList : public cIQNHotkeyDispatcher {
public:
    struct sBinding {
        u32 code;
        sQNMessage message;
    };
    bool QueryInterface(u32, void**) override { return false; }
    // The list lives on the stack of DropForeignHotkeys, so references are not counted and nothing
    // here deletes it.
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool HandleEvent(const sQNMessage*) override { return false; }
    bool LoadTable(cIQNHotkeyTable*) override { return false; }
    bool Reserved() override { return false; }
    // The message is copied, and its key is packed into the code that Remove takes later. A
    // binding without a message is left out but still reported as added.
    bool Add(u32 modifiers, u32 virtualKey, const sQNMessage* message) override {
        if (message) {
            bindings.push_back({QNHotkeyCode(virtualKey, modifiers), *message});
        }
        return true;
    }
    bool AddCommand(u32, u32, u32) override { return false; }
    bool Remove(u32) override { return false; }

    std::vector<sBinding> bindings;
};

} // namespace

// Lists what may stay bound to a key. DropForeignHotkeys drops the bindings of an id left out
// here, so a new message meant for hotkeys has to be added.
bool cConstructionView::IsViewHotkeyMessage(const sQNMessage& message) {
    switch (message.id) {
    case kQNMsgViewCommand:
    case kViewMsgZoomIn:
    case kViewMsgZoomOut:
    case kViewMsgRotateMinus:
    case kViewMsgRotatePlus:
    case kViewMsgSetMode:
    case kViewMsgSelectTool:
    case kViewMsgTexture:
    case kViewMsgBlockShape:
    case kViewMsgPlaceView:
    case kViewMsgBuildingReplaced:
    case kViewMsgModelChanged:
    case 0x63CC69A8:
    case 0x63CC69A9:
    case kViewMsgUndoneMinus:
    case kViewMsgUndonePlus:
    case kViewMsgZoomChanged:
    case kViewMsgPicked:
    case kViewMsgWrapped:
        return true;
    default:
        // The plane, view-box and view-rectangle notices carry addresses into a view.
        return false;
    }
}

void cConstructionView::DropForeignHotkeys(cIQNHotkeyDispatcher* dispatcher,
                                           cIQNHotkeyTable* table) {
    // The table is only read; the removals go to the dispatcher. Both pointers must be set.
    cBindingList list;
    table->Enumerate(&list);
    for (const cBindingList::sBinding& binding : list.bindings) {
        if (!IsViewHotkeyMessage(binding.message)) {
            dispatcher->Remove(binding.code);
        }
    }
}

// Most of the view's own messages return false even when acted on, so the result says nothing
// about them. Wrapped events and key commands hand back their handler's answer, and ids not listed
// go to cQNWin.
bool cConstructionView::DoMessage(const sQNMessage* m) {
    if (!m) {
        return false;
    }
    const u32 a = static_cast<u32>(m->a);
    const u32 b = static_cast<u32>(m->b);
    const u32 c = static_cast<u32>(m->c);
    switch (m->id) {
    case kViewMsgZoomIn:
    case kViewMsgZoomOut:
        if (m_model) {
            StepZoom(m->id == kViewMsgZoomIn ? 1 : -1);
            InvalidatePane(0);
        }
        return false;
    case kViewMsgRotateMinus:
    case kViewMsgRotatePlus:
    case kViewMsgUndoneMinus:
    case kViewMsgUndonePlus:
        if (m_model) {
            // Four ids fold into two arguments: the direction, and a flag that is true for the
            // plain rotations alone. kViewMsgUndonePlus becomes RotateView(1, false).
            const bool minus = m->id == kViewMsgRotateMinus || m->id == kViewMsgUndoneMinus;
            const bool model = m->id == kViewMsgRotateMinus || m->id == kViewMsgRotatePlus;
            RotateView(minus ? -1 : 1, model);
            InvalidatePane(0);
        }
        return false;
    case kViewMsgSelectTool:
        if (m_model) {
            SelectTool(static_cast<i32>(a));
        }
        return false;
    case kViewMsgTexture:
        if (m_model) {
            OnNotify(kViewMsgTexture, a);
        }
        return false;
    case kViewMsgBlockShape:
        if (m_model) {
            SetBlockShape(static_cast<i32>(a), static_cast<i32>(b));
        }
        return false;
    case kViewMsgPlaceView:
        if (m_model) {
            PlaceView(m->a, m->b);
        }
        return false;
    case kViewMsgBuildingReplaced:
    case kViewMsgModelChanged:
    case 0x63CC69A8:
    case 0x63CC69A9:
    case kViewMsgViewBoxChanged:
        return false;
    case kViewMsgWrapped:
        if (!m_model) {
            return false;
        }
        if (a == kQNEventNotify) {
            return OnNotify(b, c);
        }
        if (a == kQNEventKeyDown) {
            return OnKeyDown(b, c);
        }
        if (a == kQNEventKeyUp) {
            return OnKeyUp(b, c);
        }
        return false;
    case kQNMsgViewCommand:
        return HandleKeyCommand(a);
    default:
        return cQNWin::DoMessage(m);
    }
}

// Every code is answered with true, known or not. A texture goes to paint in mode 1 and to decals
// in mode 2, and is dropped in the other modes.
bool cConstructionView::OnNotify(u32 code, QNWord value) {
    const u32 v = static_cast<u32>(value);
    if (code == kViewMsgSetMode) {
        // Only the four modes exist; a stray number from a key binding changes nothing.
        if (v <= 3) {
            SetMode(static_cast<i32>(v));
        }
    } else if (code == kViewMsgSelectTool) {
        SelectTool(static_cast<i32>(v));
    } else if (code == kViewMsgTexture) {
        if (m_mode == 1) {
            SetPaintTexture(v);
        } else if (m_mode == 2) {
            SetDecalTexture(v);
        }
    }
    return true;
}

// m_model must be set, which DoMessage checks before calling. Mode 0 ignores the request.
void cConstructionView::PlaceView(QNWord aWord, QNWord bWord) {
    if (m_mode == 0) {
        return;
    }
    // Each word carries a signed fraction as an unsigned number: 1000000 stands for zero and
    // 100000 for one whole, so 1050000 gives 0.5 and 950000 gives -0.5.
    const float fx =
        static_cast<float>(static_cast<i64>(static_cast<u32>(aWord)) - 1000000) * 0.00001f;
    const float fy =
        static_cast<float>(static_cast<i64>(static_cast<u32>(bWord)) - 1000000) * 0.00001f;
    const auto truncated = [](float v) {
        // Clamped before the cast, because converting a float that i32 cannot hold is undefined.
        return static_cast<i32>(std::clamp(std::trunc(v), -1.0e9f, 1.0e9f));
    };
    i64 dx = truncated(static_cast<float>(m_drawnExtent.Width()) * fx);
    i64 dy = truncated(static_cast<float>(m_drawnExtent.Height()) * fy);
    const u32 lot = m_model->GetLotSize();
    // The zoom level at which the offsets apply unscaled depends on the lot size. With lot 2 at
    // zoom 6, e is 2 and an offset of 10 becomes 40; at zoom 3, e is -1 and -5 becomes -2.
    const i32 k = lot == 1 ? 5 : lot == 2 ? 4 : 3;
    const i32 e = m_zoom - k;
    if (e > 0) {
        dx *= i64{1} << std::min(e, 8);
        dy *= i64{1} << std::min(e, 8);
    } else if (e < 0) {
        // Below level k the scale halves once per level, towards zero.
        dx /= i64{1} << std::min(-e, 8);
        dy /= i64{1} << std::min(-e, 8);
    }
    const i64 width = GetWidth();
    const i64 height = GetHeight();
    i64 x = width / 2 - dx;
    i64 y = height / 2 - dy;
    x = std::max<i64>(0, std::min<i64>(x, width));
    // The minimum is taken first, so top wins if the extent is ever reversed.
    y = std::max<i64>(m_drawnExtent.top, std::min<i64>(y, m_drawnExtent.bottom));
    m_centre = {static_cast<i32>(x), static_cast<i32>(y)};
    UpdateModelPaneRect();
    // The message carries addresses of this view's own members, so whoever reads them needs the
    // view still alive.
    Post(kViewMsgViewRectChanged, reinterpret_cast<QNWord>(&m_centre),
         reinterpret_cast<QNWord>(&m_paneRects[0]));
    InvalidatePane(0);
}

// ---- Keys -----------------------------------------------------------------------------------

bool cConstructionView::OnKeyDown(u32 key, u32 modifiers) {
    if (!m_model) {
        return false;
    }
    // Repeats the last pick, so that the hover record shows what lies at that point now rather
    // than at the last move.
    Pick(-1, 0, m_hoverPick);
    // Without the repeat bit a held Ctrl+K still compares equal to Control alone. K with other
    // modifiers is consumed without effect.
    modifiers &= ~kQNModRepeat;
    m_model->CloseUndoGroup();
    if (key == kKeyK) {
        if (modifiers == kQNModControl) {
            m_model->ClearAllPaint();
            InvalidatePane(0);
        }
        return true;
    }
    return false;
}

bool cConstructionView::OnKeyUp(u32, u32) {
    return false;
}

bool cConstructionView::ScrollAndMove(i32 dx, i32 dy, i32 dz) {
    const i32 step[3] = {dx, dy, dz};
    // Saved first because Scroll may change the plane position. The plane then moves by the same
    // step as the box and keeps its place in it.
    const sBlockPos before = m_planePos;
    const bool moved = Scroll(step);
    if (moved && m_mode == 0) {
        SetPlanePosition({before.x + dx, before.y + dy, before.z + dz});
    }
    InvalidatePane(1);
    return moved;
}

// True means the command is known, even if the mode or a limit kept it from doing anything; false
// is left for unknown numbers and for a view without a building.
bool cConstructionView::HandleKeyCommand(u32 command) {
    if (!m_model) {
        return false;
    }
    // The result may still be null, so the commands that need the app test it first.
    cEditorApp* app = m_app ? m_app : GetEditorApp();
    const auto post = [this](u32 id) { Post(id, 0); };
    switch (command) {
    case 1:
    case 101:
    case 2:
    case 102:
        if (StepZoom(command == 1 || command == 101 ? 1 : -1)) {
            InvalidatePane(0);
        }
        return true;
    case 3:
    case 4:
    case 103:
    case 104:
    case 106:
        return true;
    case 5:
    case 6:
        RotateView(command == 5 ? 1 : -1, true);
        InvalidatePane(0);
        return true;
    case 23:
    case 25:
    case 27:
    case 29:
        // Works only if the last pick was on the bottom plane. 27 and 29 step by 8 cells where 23
        // and 25 step by 1.
        if (m_mode == 0 && m_hoverPick.hit == kHitBottomPlane) {
            const i32 dz = command == 23 ? -1 : command == 25 ? 1 : command == 27 ? -8 : 8;
            if (ScrollAndMove(0, 0, dz)) {
                InvalidatePane(4);
            }
        }
        return true;
    // 31 to 38 are the eight directions in x and y. By the projection PickCell uses, 32 lowers
    // both together and so steps straight up the screen, and 37 straight down.
    case 31:
        ScrollAndMove(-1, 0, 0);
        return true;
    case 32:
        ScrollAndMove(-1, -1, 0);
        return true;
    case 33:
        ScrollAndMove(0, -1, 0);
        return true;
    case 34:
        ScrollAndMove(-1, 1, 0);
        return true;
    case 35:
        ScrollAndMove(1, -1, 0);
        return true;
    case 36:
        ScrollAndMove(0, 1, 0);
        return true;
    case 37:
        ScrollAndMove(1, 1, 0);
        return true;
    case 38:
        ScrollAndMove(1, 0, 0);
        return true;
    case 39:
        ScrollAndMove(0, 0, 1);
        return true;
    case 40:
        ScrollAndMove(0, 0, -1);
        return true;
    case 42: {
        // In mode 0 the tools go 5, 6, 7 and back to 5, and any other tool leads to 5; mode 1
        // swaps 8 and 9; mode 3 keeps the 0 set here.
        i32 next = 0;
        if (m_mode == 0) {
            next = m_selectedTool == 5 ? 6 : m_selectedTool == 6 ? 7 : 5;
        } else if (m_mode == 1) {
            next = m_selectedTool == 8 ? 9 : 8;
        } else if (m_mode == 2) {
            next = 10;
        }
        SelectTool(next);
        return true;
    }
    case 48:
        SelectTool(3);
        return true;
    case 50:
        SelectTool(4);
        return true;
    case 52:
    case 53:
        if (m_model->Undo()) {
            InvalidatePane(0);
        }
        return true;
    case 54:
    case 55:
        if (m_model->Redo()) {
            InvalidatePane(0);
        }
        return true;
    case 61:
        if (m_mode == 0) {
            m_model->CopyLayer(m_viewBox);
        }
        return true;
    case 62:
        if (m_mode == 0) {
            m_model->CutLayer(m_viewBox);
            InvalidatePane(0);
        }
        return true;
    case 63:
        if (m_mode == 0) {
            m_model->PasteLayer(m_viewBox);
            InvalidatePane(0);
        }
        return true;
    case 72:
    case 87: {
        // The tests run in order, and the first to fail ends in the save-as command: no app, no
        // path yet, a file that is gone, or a save that did not succeed.
        bool saved = false;
        if (app) {
            cQNString path = app->GetCurrentBuildingPath();
            saved = !path.IsEmpty() && app->FileExists(path) &&
                    app->SaveBuilding(m_model, path.c_str());
        }
        if (!saved) {
            post(kFrameCmdSaveBuildingAs);
        }
        return true;
    }
    case 73:
    case 88:
        post(kFrameCmdSaveBuildingAs);
        return true;
    case 74:
    case 89:
        post(kFrameCmdOpenBuilding);
        return true;
    case 75:
    case 90:
        post(kFrameCmdNewBuilding);
        return true;
    case 76:
    case 91:
        if (app) {
            app->ConfirmQuit(0, 0);
        }
        return true;
    case 105:
    case 107:
        ChangeZoom();
        InvalidatePane(0);
        return true;
    case 114:
        if (m_renderer) {
            m_renderer->m_drawOutlines = !m_renderer->m_drawOutlines;
            InvalidatePane(0);
        }
        return true;
    case 115:
        m_showLotImage = !m_showLotImage;
        InvalidatePane(0);
        return true;
    default:
        return false;
    }
}
