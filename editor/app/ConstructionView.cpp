/*
 * Manages a window onto one building: the model, the renderer that draws it into an off-screen
 * buffer, the slice arrays sized to the model, the overlay pictures, and the current mode and
 * tool. Init loads pictures and hotkeys; SetBuilding then takes a model, makes the buffer,
 * connects the renderer and registers for messages, while SetBuildingAndTarget draws into a buffer
 * supplied by the caller. SetMode restores the centre and tool that belong to a mode and ends in
 * SelectTool. Shutdown takes all of this apart again and is also run by the destructor.
 */
#include "ConstructionView.h"

#include <algorithm>

#include "EditorApp.h"
#include "EditorColorSettings.h"

#include "editor/model/BlockRenderer.h"
#include "editor/model/Building.h"
#include "editor/model/ModelServices.h"
#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/resources/QNImageRef.h"
#include "framework/resources/QNPersistResourceManager.h"
#include "framework/windows/QNCursor.h"
#include "framework/windows/QNCursorManager.h"
#include "framework/windows/QNHotkeyDispatcher.h"
#include "framework/windows/QNHotkeyTable.h"

// The first entry has to stay first: RegisterNotifications(false) registers that one alone.
const u32 kViewNotifications[17] = {
    0x63CC69B1, 0x63CC69A6, 0x63CC69A7, 0x63CC69AE, 0x63CC69AA,        0x63CC69AB,
    0x63CC69A8, 0x63CC69A9, 0x63CC699C, 0x63CC699D, 0x63CC699E,        0x63CC699F,
    0x63CC69A3, 0x63CC69A2, 0x63CC69A5, 0x63CC69A1, kQNMsgViewCommand,
};

namespace {

constexpr u32 kRedRule = 0xFFF7574D;
constexpr u32 kOverlayGroup = 0xC41602B3;
constexpr u32 kHandCursor = 0x637A8564;

// The next window ID for each of the two ways to give a view its model. SetBuilding and
// SetBuildingAndTarget each advance their own counter.
u32 g_buildingIds = kViewFirstBuildingId;
u32 g_targetIds = kViewFirstBuildingId;

// Links a tool number to its cursor and to the rule for the highlight colour. A tool without a row
// gets no cursor and leaves the highlight as it is.
struct sToolRow {
    i32 tool;
    u32 cursor;
    // 0 unchanged, 1 the selected-block colour, 2 the red rule, 3 always red.
    u8 highlight;
};
constexpr sToolRow kTools[] = {
    {3, 0x237A84E9, 3}, {4, 0xA37A855B, 1},  {5, 0x237A8577, 2},
    {6, 0x237A8578, 2}, {7, 0x237A8579, 2},  {8, 0x237A856B, 2},
    {9, 0xC37A856F, 1}, {10, 0x237A857A, 2}, {18, kHandCursor, 0},
};

} // namespace

cConstructionView::cConstructionView(cEditorApp* app) : m_app(app) {
    m_highlightColour = GetEditorColor(kColorConstructSelectedBlock);
    m_gridColour = GetEditorColor(kColorConstructIsoGrid);
    ResetPanes();
}

// The mark is set first, so that a Release reaching zero during Shutdown does not delete the
// object a second time.
cConstructionView::~cConstructionView() {
    m_destroying = true;
    cConstructionView::Shutdown();
}

u32 cConstructionView::AddRef() {
    return ++m_viewRefs;
}

// A count that is already 0 stays 0 instead of wrapping round. The last release deletes the view,
// unless it is already being taken apart.
u32 cConstructionView::Release() {
    if (m_viewRefs == 0) {
        return 0;
    }
    const u32 count = --m_viewRefs;
    if (count == 0 && !m_destroying) {
        delete this;
    }
    return count;
}

void cConstructionView::Post(u32 id, QNWord a, QNWord b, QNWord c) {
    if (cQNMessageServer* server = QNWinMessageServer()) {
        const sQNMessage message{id, a, b, c};
        server->Post(&message);
    }
}

// With all false only the first message is registered, as for a view drawing into an outside
// target.
void cConstructionView::RegisterNotifications(bool all) {
    cQNMessageServer* server = QNWinMessageServer();
    if (!server) {
        return;
    }
    for (u32 id : kViewNotifications) {
        server->AddNotification(this, id);
        if (!all) {
            break;
        }
    }
}

// Goes through the whole table, whichever way the view was registered.
void cConstructionView::RemoveNotifications() {
    if (cQNMessageServer* server = QNWinMessageServer()) {
        for (u32 id : kViewNotifications) {
            server->RemoveNotification(this, id);
        }
    }
}

// ---- Lifecycle ------------------------------------------------------------------------------

bool cConstructionView::Init() {
    // A repeated call returns at once, so pictures and hotkeys are not loaded twice.
    if (IsInitialized()) {
        return true;
    }
    SetID(kViewWindowId);
    if (m_app && !m_library) {
        m_library = m_app->GetTextureLibrary();
    }
    LoadOverlayImages();
    SetFlags(QNWIN_REORDERABLE, false);
    ResetPanes();
    cIQNPersistResourceManager* resources = GetEditorResourceManager();
    const sQNResKey key{kEditorHotkeyType, kEditorHotkeyGroup, 1};
    cIQNHotkeyTable* table = nullptr;
    // The hotkey table is optional: without it the view still initialises, only without a
    // dispatcher.
    if (resources &&
        resources->GetResource(&key, kIID_IQNHotkeyTable, reinterpret_cast<void**>(&table)) &&
        table) {
        InstallHotkeys(table);
        table->Release();
    }
    return cQNWin::Init();
}

// The handler is set only after the table was loaded and DropForeignHotkeys has gone over it. The
// local reference to the dispatcher is given up in either case.
bool cConstructionView::InstallHotkeys(cIQNHotkeyTable* table) {
    cIQNHotkeyDispatcher* dispatcher = nullptr;
    cIQNCOM* com = QNCOM();
    if (!table || !com ||
        !com->CreateInstance(kCLSID_QNHotkeyDispatcher, kIID_IQNHotkeyDispatcher,
                             reinterpret_cast<void**>(&dispatcher)) ||
        !dispatcher) {
        return false;
    }
    const bool loaded = dispatcher->LoadTable(table);
    if (loaded) {
        DropForeignHotkeys(dispatcher, table);
        SetEventHandler(dispatcher);
    }
    dispatcher->Release();
    return loaded;
}

void cConstructionView::LoadOverlayImages() {
    ReleaseImages();
    const auto load = [](u32 instance) -> cQNBuffer* {
        cQNImageRef image(instance, kOverlayGroup, 0, sQNPixelFormat(4));
        if (!image.IsValid()) {
            return nullptr;
        }
        auto* buffer = static_cast<cQNBuffer*>(image.GetImage());
        // The image reference ends with this function, so the buffer needs a reference of its own
        // to outlive it. ReleaseImages gives it back.
        buffer->AddRef();
        buffer->SetColorKey(buffer->RGBToPixel(255, 0, 255));
        return buffer;
    };
    const u32 handles[4] = {0xC5, 0xC4, 0xC6, 0xC7};
    for (u32 i = 0; i < 4; ++i) {
        m_handleImages[i] = load(handles[i]);
    }
    // Lots count from 1, so entry 0 is not filled here. Lots 1 to 3 use pictures 0xC1 to 0xC3, and
    // lot 4 uses 0xC3 again with its own reference.
    for (u32 lot = 1; lot <= 4; ++lot) {
        m_lotImages[lot] = load(lot < 4 ? 0xC0 + lot : 0xC3);
    }
}

namespace {

void ReplaceImage(cQNBuffer*& slot, cQNBuffer* image) {
    // The new image is referenced before the old one is released; otherwise setting the same image
    // again could destroy it in between.
    if (image) {
        image->AddRef();
    }
    if (slot) {
        slot->Release();
    }
    slot = image;
}

} // namespace

void cConstructionView::SetHandleImage(u32 i, cQNBuffer* image) {
    if (i < 4) {
        ReplaceImage(m_handleImages[i], image);
        UpdateModelPaneRect();
    }
}

void cConstructionView::SetLotImage(u32 lot, cQNBuffer* image) {
    if (lot >= 1 && lot <= 4) {
        ReplaceImage(m_lotImages[lot], image);
    }
}

void cConstructionView::ReleaseImages() {
    for (cQNBuffer*& image : m_handleImages) {
        if (image) {
            image->Release();
            image = nullptr;
        }
    }
    for (cQNBuffer*& image : m_lotImages) {
        if (image) {
            image->Release();
            image = nullptr;
        }
    }
}

// Can be called more than once, since what is released is also set to null. The renderer goes
// first, cut off from the model's texture slots and the work buffer before either of them is
// released.
bool cConstructionView::Shutdown() {
    if (IsInitialized()) {
        SetInitialized(false);
        cQNWin::Shutdown();
    }
    if (m_renderer) {
        m_renderer->SetTextureSlots(nullptr);
        m_renderer->SetTarget(nullptr);
        delete m_renderer;
        m_renderer = nullptr;
    }
    if (m_toolPanel) {
        m_toolPanel->Release();
        m_toolPanel = nullptr;
    }
    if (m_workBuffer) {
        m_workBuffer->Release();
        m_workBuffer = nullptr;
    }
    m_bufferReady = false;
    // The slices go by the dimensions they were made for, before the model.
    FreeSlices();
    if (m_model) {
        m_model->Release();
        m_model = nullptr;
    }
    ReleaseImages();
    // A view being destroyed keeps itself alive while the registrations let go of it.
    const bool destroying = m_destroying;
    // Removing registrations may release references to this view. With the mark set, a count
    // reaching 0 does not delete it in the middle of this method; the earlier value is then put
    // back.
    m_destroying = true;
    RemoveNotifications();
    if (cQNMessageServer* server = QNWinMessageServer()) {
        server->CancelPostsTo(this);
    }
    m_destroying = destroying;
    return true;
}

// Clearing alone would keep the memory, hence the shrinking. Zero dimensions tell SetBuilding that
// nothing fits and new slices are needed.
void cConstructionView::FreeSlices() {
    m_leftSlice.clear();
    m_rightSlice.clear();
    m_bottomSlice.clear();
    m_leftRows.clear();
    m_rightRows.clear();
    m_bottomRows.clear();
    m_leftSlice.shrink_to_fit();
    m_rightSlice.shrink_to_fit();
    m_bottomSlice.shrink_to_fit();
    m_sliceN = m_sliceH = 0;
}

// Does nothing while slices exist, so callers must run FreeSlices first when the dimensions
// change.
void cConstructionView::MakeSlices(u32 N, u32 H) {
    if (!m_leftSlice.empty()) {
        return;
    }
    m_leftSlice.assign(static_cast<size_t>(N) * H, 0);
    m_rightSlice.assign(static_cast<size_t>(N) * H, 0);
    m_bottomSlice.assign(static_cast<size_t>(N) * N, 0);
    m_leftRows.resize(N);
    m_rightRows.resize(N);
    m_bottomRows.resize(N);
    // The row tables point into the slice arrays and hold only as long as those are not resized.
    // With H = 32, row 2 of the left slice starts at element 64.
    for (u32 row = 0; row < N; ++row) {
        m_leftRows[row] = m_leftSlice.data() + static_cast<size_t>(row) * H;
        m_rightRows[row] = m_rightSlice.data() + static_cast<size_t>(row) * H;
        m_bottomRows[row] = m_bottomSlice.data() + static_cast<size_t>(row) * N;
    }
    m_sliceN = N;
    m_sliceH = H;
}

// The view takes ownership and deletes the renderer it had. Passing the current one again must do
// nothing, or it would be deleted while still in use.
void cConstructionView::SetRenderer(cBlockRenderer* renderer) {
    if (renderer == m_renderer) {
        return;
    }
    if (m_renderer) {
        m_renderer->SetTextureSlots(nullptr);
        m_renderer->SetTarget(nullptr);
        delete m_renderer;
    }
    m_renderer = renderer;
    // Without a finished buffer the renderer is only stored; SetBuilding connects it later.
    if (m_renderer && m_workBuffer && m_bufferReady) {
        m_renderer->SetTarget(m_workBuffer);
        m_renderer->SetTextureLibrary(m_library);
        m_renderer->SetTextureSlots(m_model ? m_model->GetTextureSlots() : nullptr);
    }
}

bool cConstructionView::SetToolPanel(cQNWin* panel) {
    if (panel) {
        panel->AddRef();
    }
    if (m_toolPanel) {
        m_toolPanel->Release();
    }
    m_toolPanel = panel;
    return true;
}

cBuilding* cConstructionView::GetBuilding() {
    return m_model;
}

// False has two meanings. A null or too large model is refused and nothing changes; if the buffer
// cannot be made, the new model has already been adopted, but the renderer is not connected and no
// message is posted.
bool cConstructionView::SetBuilding(cBuilding* model) {
    // The columns cursor holds 32 x 32 columns.
    if (!model || model->GetN() > kMaxColumns) {
        return false;
    }
    // The old model's dimensions are the slices' own, kept with them.
    model->AddRef();
    if (m_model) {
        m_model->Release();
    }
    m_model = model;
    if (m_sliceN != model->GetN() || m_sliceH != model->GetHeightLimit()) {
        FreeSlices();
    }
    MakeSlices(model->GetN(), model->GetHeightLimit());
    SetID(g_buildingIds++);
    SetFlags(QNWIN_REORDERABLE, false);
    model->BuildShapeMasks();
    // Slices of matching size are reused, so the contents left by the previous model have to be
    // cleared.
    std::fill(m_leftSlice.begin(), m_leftSlice.end(), 0);
    std::fill(m_rightSlice.begin(), m_rightSlice.end(), 0);
    std::fill(m_bottomSlice.begin(), m_bottomSlice.end(), 0);
    if (!m_renderer) {
        m_renderer = new cBlockRenderer();
    }
    if (!m_library && m_app) {
        m_library = m_app->GetTextureLibrary();
    }

    if (m_workBuffer) {
        // The renderer lets go of the buffer before the buffer is released.
        m_renderer->SetTarget(nullptr);
        m_workBuffer->Release();
        m_workBuffer = nullptr;
    }
    m_bufferReady = false;
    cIQNDisplay* display = ModelDisplay();
    if (display && display->CreateBuffer(&m_workBuffer) && m_workBuffer) {
        m_paneRects[0] = GetAbsRectRef();
        sQNPixelFormat format;
        // Width and height are held at 0 or above, because a negative value would turn into a huge
        // unsigned one.
        if (m_workBuffer->Init(static_cast<u32>(std::max(0, m_paneRects[0].Width())),
                               static_cast<u32>(std::max(0, m_paneRects[0].Height())),
                               *display->GetPixelFormat(&format), nullptr, sQNZFormat{}, 0,
                               false)) {
            m_workBuffer->ColorKeyOff();
            m_bufferReady = true;
        }
    } else {
        m_workBuffer = nullptr;
    }
    m_backgroundColour = GetEditorBackgroundPixel();
    if (m_bufferReady && m_workBuffer->Lock(1)) {
        m_workBuffer->FillAll(m_backgroundColour, nullptr);
        m_workBuffer->Unlock(1);
    }
    if (!m_bufferReady) {
        // The old box must not reach into the new model's slices.
        ClampBoxIntoBounds();
        ClampToBlockBox(m_planePos, m_model->GetBounds());
        return false;
    }

    const i32 w = static_cast<i32>(m_workBuffer->GetWidth());
    const i32 h = static_cast<i32>(m_workBuffer->GetHeight());
    // With a tool panel the origin is the middle of the buffer, otherwise three quarters of the
    // way down. For 800 x 600 that is (399, 299) or (399, 449).
    m_renderer->SetOrigin(m_toolPanel ? sQNPoint{w / 2 - 1, h / 2 - 1}
                                      : sQNPoint{w / 2 - 1, h * 3 / 4 - 1});
    m_renderer->SetTarget(m_workBuffer);
    m_renderer->SetTextureLibrary(m_library);
    m_renderer->SetTextureSlots(model->GetTextureSlots());
    ChangeZoom();
    m_hoverPick.hit = 0;
    m_pressPick.hit = 0;
    m_spinAngle = 0;
    RegisterNotifications(true);
    // Entering the present mode again applies its centre, filtering and tool to the new model.
    SetMode(m_mode);
    InvalidatePane(0);
    Post(kViewMsgBuildingReplaced, 0);
    return true;
}

// Unlike SetBuilding, this makes no buffer and accepts a null model, which just lets go of the old
// one. The pane covers the whole target, and without a target it is empty.
bool cConstructionView::SetBuildingAndTarget(cBuilding* model, cQNBuffer* target) {
    if (model && model->GetN() > kMaxColumns) {
        return false;
    }
    if (model) {
        model->AddRef();
    }
    if (m_model) {
        m_model->Release();
    }
    m_model = model;
    if (!m_renderer) {
        m_renderer = new cBlockRenderer();
    }
    m_outsideTarget = true;
    m_renderer->SetTarget(target);
    m_renderer->SetTextureLibrary(m_library);
    m_renderer->SetTextureSlots(model ? model->GetTextureSlots() : nullptr);
    if (!model) {
        return true;
    }
    if (m_sliceN != model->GetN() || m_sliceH != model->GetHeightLimit()) {
        FreeSlices();
    }
    MakeSlices(model->GetN(), model->GetHeightLimit());
    SetID(g_targetIds++);
    // The view starts with shape and rotation 0, tool 5 and no chosen textures, whatever was
    // selected before.
    m_blockShape = m_blockRotation = 0;
    SelectTool(5);
    m_decalTexture = m_paintTexture = 0;
    const i32 w = target ? static_cast<i32>(target->GetWidth()) : 0;
    const i32 h = target ? static_cast<i32>(target->GetHeight()) : 0;
    m_paneRects[0] = {0, 0, w, h};
    m_renderer->SetOrigin({w / 2, h * 3 / 4});
    RegisterNotifications(false);
    SetCentre(w / 2, h * 3 / 4);
    UpdateLayout();
    InvalidatePane(0);
    Post(kViewMsgBuildingReplaced, 0);
    return true;
}

// ---- Modes and tools ------------------------------------------------------------------------

void cConstructionView::SetMode(i32 mode) {
    // The centre is saved under the old mode, so this has to happen before m_mode changes. Mode 0
    // has a centre of its own; the other modes share one.
    if (m_mode == 0) {
        m_constructCentre = m_centre;
    } else {
        m_otherCentre = m_centre;
    }
    m_mode = mode;
    if (mode == 0) {
        SetCentre(m_constructCentre.x, m_constructCentre.y);
    } else {
        m_centre = m_otherCentre;
    }
    UpdateLayout();
    if (m_renderer) {
        m_renderer->SetFiltering(mode == 3);
    }
    // Modes 0 to 2 return to the tool last used in them, and other modes select tool 0, which has
    // no row in kTools.
    SelectTool(mode >= 0 && mode <= 2 ? m_lastTool[mode] : 0);
    InvalidatePane(0);
    // The message carries addresses of members, not copies, so a receiver sees the values as they
    // are on delivery and needs the view to exist until then.
    Post(mode == 0 ? kViewMsgViewBoxChanged : kViewMsgViewRectChanged,
         mode == 0 ? reinterpret_cast<QNWord>(&m_viewBox) : reinterpret_cast<QNWord>(&m_centre),
         mode == 0 ? 0 : reinterpret_cast<QNWord>(&m_paneRects[0]));
}

void cConstructionView::ApplyHighlight(i32 tool) {
    for (const sToolRow& row : kTools) {
        if (row.tool != tool) {
            continue;
        }
        if (row.highlight == 1) {
            m_highlightColour = GetEditorColor(kColorConstructSelectedBlock);
        } else if (row.highlight == 2) {
            // For these tools the colour depends on the right button at the moment of the call, so
            // it has to be applied again when the button changes.
            m_highlightColour =
                m_rightDown ? kRedRule : GetEditorColor(kColorConstructSelectedBlock);
        } else if (row.highlight == 3) {
            m_highlightColour = kRedRule;
        }
    }
}

// Tool 20 stands for the last tool of the mode, or 5, 8 or 10 when none was used yet: in mode 1
// with nothing remembered it becomes 8. Tools 1 and 2 act once on the model and leave the selected
// tool alone.
void cConstructionView::SelectTool(i32 tool) {
    if (tool == 20 && m_mode >= 0 && m_mode <= 2) {
        static const i32 kDefaults[3] = {5, 8, 10};
        tool = m_lastTool[m_mode] ? m_lastTool[m_mode] : kDefaults[m_mode];
    }
    if (tool == 1 || tool == 2) {
        if (m_model) {
            if (tool == 1) {
                m_model->Undo();
            } else {
                m_model->Redo();
            }
            InvalidatePane(0);
            Post(kViewMsgModelChanged, 0);
        }
        return;
    }
    m_selectedTool = m_activeTool = tool;
    u32 cursorId = 0;
    for (const sToolRow& row : kTools) {
        if (row.tool == tool) {
            cursorId = row.cursor;
        }
    }
    ApplyHighlight(tool);
    // Over a handle the hand replaces the tool's own cursor, while the tool stays selected.
    if (m_overHandle) {
        cursorId = kHandCursor;
    }
    // A tool is remembered only in the mode it belongs to: choosing 18 in mode 0 leaves
    // m_lastTool[0] as it was, so tool 20 leads back to the earlier one.
    if (m_mode == 0 && tool >= 5 && tool <= 7) {
        m_lastTool[0] = tool;
    } else if (m_mode == 1 && (tool == 8 || tool == 9)) {
        m_lastTool[1] = tool;
    } else if (m_mode == 2 && tool == 10) {
        m_lastTool[2] = tool;
    }
    cQNCursorManager* cursors = GetCursorManager();
    cQNCursor* cursor = cursors && cursorId ? cursors->GetCursor(cursorId) : nullptr;
    // A hidden view must not change the pointer, though the tool is selected all the same.
    if (cursor && IsVisible()) {
        SetCursor(cursor, true);
    }
}
