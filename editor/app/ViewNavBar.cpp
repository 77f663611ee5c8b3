/*
 * Puts the iso overview and four picture buttons into one frame window and stands between them and
 * the message server. CreateWindow makes the frame with this object as its handler; the create
 * event then leads to OnCreate, which fills the window and registers for the view's notifications.
 * Button clicks go out as posted commands, and the notifications come back through DoMessage,
 * which updates the overview. OnDestroy ends the registration and gives up frame and overview,
 * after which the bar can be built again.
 */
#include "ViewNavBar.h"

#include "ConstructionView.h"
#include "EditorApp.h"
#include "IsoOverview.h"
#include "PanelFrame.h"
#include "TexturePalette.h"
#include "ToolBar.h"

#include "framework/windows/IUIFrameWin.h"
#include "framework/windows/QNWinBtn.h"

#include <new>

namespace {

// One list serves both registration and removal, so the two stay paired. DoMessage has a case for
// each id here; a new id needs one too.
constexpr u32 kNavNotifications[7] = {
    kViewMsgBuildingReplaced, kViewMsgModelChanged, kViewMsgViewBoxChanged, kViewMsgViewRectChanged,
    kViewMsgWrapped,          kViewMsgPlaneMoved,   kViewMsgZoomChanged,
};

// The text number is used twice: PanelText turns it into the caption, and AddButton also gets it
// as the tooltip.
struct sNavButton {
    u32 id;
    i32 x;
    i32 y;
    u32 picture;
    u32 text;
    u32 command;
};

// Clicks are matched by id, so the order of rows is free. OnCreate counts to a literal 4 and has
// four caption strings, which must grow with this table.
constexpr sNavButton kNavButtons[4] = {
    {kNavZoomIn, 3, 128, 0xB3, 0xB4, 0x63CC699C},
    {kNavTurnLeft, 29, 142, 0xB1, 0xB6, 0x63CC699E},
    {kNavTurnRight, 112, 142, 0xB2, 0xB7, 0x63CC699F},
    {kNavZoomOut, 139, 128, 0xB4, 0xB5, 0x63CC699D},
};

constexpr u32 kKeyEscape = 0x1B;
constexpr u32 kKeyF4 = 0x73;

} // namespace

// Releases what is still held if no destroy event came first; OnDestroy leaves both pointers null,
// so nothing is released twice.
cViewNavBar::~cViewNavBar() {
    if (m_frame) {
        m_frame->Release();
        m_frame = nullptr;
    }
    if (m_overview) {
        m_overview->Release();
        m_overview = nullptr;
    }
}

// On refusal out is left untouched. The class has two interface bases, so the cast picks which one
// the caller's void pointer means.
bool cViewNavBar::QueryInterface(u32 iid, void** out) {
    if (!out || iid != kIID_IQNUnknown) {
        return false;
    }
    *out = static_cast<cIQNWinHandler*>(this);
    AddRef();
    return true;
}

u32 cViewNavBar::AddRef() {
    return QNCountedAddRef(m_count);
}

u32 cViewNavBar::Release() {
    return ReleaseHandler(this, m_count);
}

bool cViewNavBar::AddButton(cQNWin* parent, cIQNWinBtn** out, u32 id, i32 x, i32 y,
                            const cQNString& caption, u32 picture, u32 kind, u32 tooltip) {
    return cToolBar::AddButton(parent, out, id, x, y, caption, picture, kind, tooltip, true);
}

// The out pointer must not be null. It is cleared first, so a failed creation leaves it null.
bool cViewNavBar::CreateWindow(cQNWin** out) {
    *out = nullptr;
    if (m_frame) {
        *out = m_frame->GetWindow();
        return true;
    }
    m_frame = CreateHandlerFrame(this, UIFRAME_NOCAPTION | UIFRAME_NOBORDER | UIFRAME_NOBACKGROUND,
                                 UIFRAME_MOVABLE | UIFRAME_BUTTONA | UIFRAME_LEFTBAR);
    if (!m_frame) {
        return false;
    }
    *out = m_frame->GetWindow();
    return true;
}

bool cViewNavBar::OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) {
    switch (type) {
    case kQNEventNotify:
        // For a notification, a holds the kind of event and b the id of the button.
        if (static_cast<u32>(a) != kQNBtnClicked) {
            return false;
        }
        for (const sNavButton& button : kNavButtons) {
            if (button.id == static_cast<u32>(b)) {
                // A known button counts as handled even when there is no message server to take
                // its command. A click on kNavTurnLeft posts 0x63CC699E with three zero words.
                if (cQNMessageServer* server = QNWinMessageServer()) {
                    const sQNMessage message{button.command, 0, 0, 0};
                    server->Post(&message);
                }
                return true;
            }
        }
        return false;
    case kQNEventKeyDown: {
        const u32 key = static_cast<u32>(a);
        // Escape and Alt+F4 are reported as handled with no further action; F4 without Alt is not.
        return key == kKeyEscape || (key == kKeyF4 && (static_cast<u32>(b) & kQNModAlt));
    }
    case kUIEventCreate:
        return OnCreate(window);
    case kUIEventDestroy:
        return OnDestroy();
    default:
        return false;
    }
}

bool cViewNavBar::OnCreate(cQNWin* window) {
    // A repeated create event must not add a second overview or register twice.
    if (m_built) {
        return true;
    }
    // Nothing is built until CreateWindow has stored the frame.
    if (!m_frame || !window) {
        return false;
    }
    window->SetID(kNavBarWindowId);
    window->SetRect(0, 0, 171, 171);
    cQNString texts[4];
    for (u32 i = 0; i < 4; ++i) {
        PanelText(kNavButtons[i].text, texts[i]);
    }
    // If memory runs out the bar is still built with its buttons; DoMessage then answers false
    // because there is no overview.
    if (auto* overview = new (std::nothrow) cIsoOverview()) {
        // This reference belongs to m_overview and is given back in OnDestroy, in the destructor,
        // or below when the window refuses the child.
        overview->AddRef();
        m_overview = overview;
        overview->SetRect(0, 0, 171, 171);
        if (cEditorApp* app = GetEditorApp()) {
            overview->SetBuilding(app->GetCurrentBuilding());
        }
        overview->SetFlags(QNWIN_REORDERABLE, false);
        if (!window->AddChild(overview)) {
            m_overview = nullptr;
            overview->Release();
        } else {
            overview->MoveTo(0, 0);
        }
    }
    for (u32 i = 0; i < 4; ++i) {
        const sNavButton& row = kNavButtons[i];
        cIQNWinBtn* button = nullptr;
        if (AddButton(window, &button, row.id, row.x, row.y, texts[i], row.picture, 2, row.text) &&
            button) {
            // The bar keeps no button pointers, so the reference handed out is dropped at once.
            button->Release();
        }
    }
    if (cQNMessageServer* server = QNWinMessageServer()) {
        for (u32 id : kNavNotifications) {
            // Removal uses the same cast, so the server is given the same pointer both times.
            server->AddNotification(static_cast<cIQNMessageTarget*>(this), id);
        }
    }
    m_built = true;
    return true;
}

bool cViewNavBar::OnDestroy() {
    if (cQNMessageServer* server = QNWinMessageServer()) {
        for (u32 id : kNavNotifications) {
            server->RemoveNotification(static_cast<cIQNMessageTarget*>(this), id);
        }
    }
    // The members are cleared before the releases, so a call that comes back into the bar
    // meanwhile finds it already empty.
    cIUIFrameWin* frame = m_frame;
    cIsoOverview* overview = m_overview;
    m_frame = nullptr;
    m_overview = nullptr;
    m_built = false;
    if (overview) {
        overview->Release();
    }
    if (frame) {
        frame->Release();
    }
    return true;
}

// A view given to SetView wins; otherwise the application is asked anew on each call, and the
// result may be null.
cConstructionView* cViewNavBar::View() const {
    if (m_view) {
        return m_view;
    }
    cEditorApp* app = GetEditorApp();
    return app ? app->GetConstructionView() : nullptr;
}

bool cViewNavBar::DoMessage(const sQNMessage* message) {
    if (!message || !m_overview) {
        return false;
    }
    cConstructionView* view = View();
    // Compares a payload word with the address of a known field and never dereferences it; a zero
    // word matches nothing.
    const auto points = [](QNWord word, const void* field) {
        return word != 0 && word == reinterpret_cast<QNWord>(field);
    };
    switch (message->id) {
    case kViewMsgBuildingReplaced:
        // The application's building goes first and the view's serves when there is no
        // application. With neither, the overview keeps the building it has, yet the message
        // counts as handled.
        if (cEditorApp* app = GetEditorApp()) {
            m_overview->SetBuilding(app->GetCurrentBuilding());
        } else if (view) {
            m_overview->SetBuilding(view->GetBuilding());
        }
        return true;
    case kViewMsgModelChanged:
        m_overview->MarkDirty(kOverviewRender);
        return true;
    case kViewMsgZoomChanged:
        // Just the low byte is passed on: 0x103 arrives as 3.
        m_overview->SetZoom(static_cast<u8>(message->a & 0xFF));
        return true;
    // The payload words are addresses: only the view's own fields are read.
    case kViewMsgPlaneMoved:
        if (view && points(message->a, &view->PlanePosition())) {
            m_overview->SetPlanePosition(view->PlanePosition());
        }
        return true;
    case kViewMsgViewBoxChanged:
        // A box that belongs to another view is ignored, though the message still counts as
        // handled.
        if (view && points(message->a, &view->ViewBox())) {
            m_overview->SetViewBox(view->ViewBox());
            m_overview->MarkDirty(kOverviewOverlay);
        }
        return true;
    case kViewMsgViewRectChanged:
        // Both words must match, the centre and the first pane's rectangle, before either is read.
        if (view && points(message->a, &view->GetCentre()) &&
            points(message->b, &view->PaneRects()[0])) {
            m_overview->SetViewRect(view->PaneRects()[0], view->GetCentre());
            m_overview->MarkDirty(kOverviewOverlay);
        }
        return true;
    case kViewMsgWrapped:
        // Here b names the wrapped command and the low byte of c is the new mode; other commands
        // are accepted without effect.
        if (static_cast<u32>(message->b) == kViewCmdSelectMode) {
            m_overview->SetMode(static_cast<u8>(message->c & 0xFF));
        }
        return true;
    default:
        return false;
    }
}
