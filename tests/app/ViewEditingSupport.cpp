/*
 * Drives a construction view from tests by calling its message handler directly with made-up
 * mouse, wheel and key messages. What the view posts in answer waits in the window message server
 * until a pump carries it to the recorder, so state can be checked at once but notices only after
 * Deliver or Pump. Set-up makes the view without a building; Show must follow before the
 * screen-point helpers and Cells have anything to work on. The point helpers turn plane cells or
 * block faces into pixels to send back as mouse positions.
 */
#include "ViewEditingSupport.h"

#include "editor/app/EditorColorSettings.h"
#include "editor/model/TextureEntry.h"
#include "framework/core/QNCOM.h"
#include "framework/core/QNFramework.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/windows/QNWin.h"

#include <cmath>

namespace viewtest {

namespace {

// Shared by the whole process and not put back by TearDown, so tests should rely on differences in
// time rather than on the value 5000.
u32 g_now = 5000;
u32 Clock() {
    return g_now;
}

} // namespace

void AdvanceClock(u32 ms) {
    g_now += ms;
}

// SetUp and TearDown both walk this list, which keeps registrations and removals paired. An id
// missing here can't turn up in the log.
const u32 cRecorder::kIds[] = {
    kViewMsgModelChanged, kViewMsgViewBoxChanged,   kViewMsgPlaneMoved, kViewMsgViewRectChanged,
    kViewMsgPicked,       kViewMsgZoomChanged,      0x63CC6992,         0x63CC6993,
    0x63CC6994,           kViewMsgBuildingReplaced,
};

// The box is copied here because the word is just an address, and its target may have changed by
// the time a test reads the log. For other ids, or a null word, box stays zeroed.
bool cRecorder::DoMessage(const sQNMessage* m) {
    sSeen seen{m->id, m->a, m->b, m->c, {}};
    if (m->id == kViewMsgViewBoxChanged && m->a) {
        seen.box = *reinterpret_cast<const sBlockBox*>(m->a);
    }
    log.push_back(seen);
    return true;
}

bool cRecorder::Saw(u32 id) const {
    return Last(id) != nullptr;
}

// Searches from the back, so the latest of several equal ids wins. The pointer goes into the log's
// storage and is invalid after the next Deliver or delivery.
const cRecorder::sSeen* cRecorder::Last(u32 id) const {
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
        if (it->id == id) {
            return &*it;
        }
    }
    return nullptr;
}

void ViewTest::SetUp() {
    RendererTest::SetUp();
    StartDisplay(0);
    // The object factory, as the run starts it: the view makes its hotkey dispatcher by class.
    ASSERT_TRUE(m_framework->GetCOM()->Initialize());
    SetEditorDisplayMode({1024, 768, 16});
    SetEditorMaxZoom(5);
    SetViewClock(&Clock);
    m_view = new cConstructionView(nullptr);
    m_view->AddRef();
    m_view->SetTextureLibrary(&m_library);
    m_view->SetRect(0, 0, 1024 - 187, 768);
    for (u32 id : cRecorder::kIds) {
        QNWinMessageServer()->AddNotification(&m_recorder, id);
    }
}

// Pumps while the recorder is still registered and the view and building still exist, since queued
// words may point into them. The view goes before the building because it was given a plain
// pointer to it.
void ViewTest::TearDown() {
    QNWinMessageServer()->Pump(0);
    for (u32 id : cRecorder::kIds) {
        QNWinMessageServer()->RemoveNotification(&m_recorder, id);
    }
    m_view->Shutdown();
    m_view->Release();
    m_building.reset();
    m_library.DeleteAllEntries();
    SetViewClock(nullptr);
    RendererTest::TearDown();
}

void ConstructViewTest::SetUp() {
    ViewTest::SetUp();
    Show(Lot(2));
    m_view->SetMode(0);
    m_view->SetPlanePosition({0, 0, 1});
    Deliver();
}

// Lot 2 gives a 16 x 16 base. The undo log is cleared last, so a test's Undo can't reach back into
// the ground fill.
BuildingRef ViewTest::Lot(u32 lot, u32 H, bool ground) {
    BuildingRef b = modeltest::MakeBuilding(8 * lot, H);
    if (ground) {
        b->FillGroundLayer();
    }
    b->ClearUndo();
    return b;
}

void ViewTest::Show(BuildingRef building) {
    m_building = std::move(building);
    ASSERT_TRUE(m_view->SetBuilding(m_building.get()));
    Deliver();
}

// Clears before pumping, so the log then holds just what this pump delivered. Tests that want to
// add to the log call Pump directly.
void ViewTest::Deliver() {
    m_recorder.log.clear();
    QNWinMessageServer()->Pump(0);
}

bool ViewTest::Send(u32 id, QNWord a, QNWord b, QNWord c) {
    const sQNMessage m{id, a, b, c};
    return m_view->DoMessage(&m);
}

namespace {
// Keeps the low 16 bits without sign: -1 arrives as 65535, and the receiver has to widen it again.
QNWord Word16(i32 v) {
    return static_cast<QNWord>(static_cast<u16>(v));
}
} // namespace

bool ViewTest::Press(bool left, sQNPoint at, u32 flags) {
    return Send(left ? kQNEventLButtonDown : kQNEventRButtonDown, Word16(at.x), Word16(at.y),
                flags | (left ? kQNButtonLeft : kQNButtonRight));
}

bool ViewTest::Release(bool left, sQNPoint at, u32 flags) {
    return Send(left ? kQNEventLButtonUp : kQNEventRButtonUp, Word16(at.x), Word16(at.y), flags);
}

bool ViewTest::Move(sQNPoint at, u32 flags) {
    return Send(kQNEventMouseMove, Word16(at.x), Word16(at.y), flags);
}

// The low half of the third word is the amount and the high half the flags: amount 300 with flags
// 1 gives 0x0001012C. Without Word16 a negative amount would overwrite the flags.
bool ViewTest::Wheel(sQNPoint at, i32 amount, u32 flags) {
    return Send(kQNEventMouseWheel, static_cast<QNWord>(at.x), static_cast<QNWord>(at.y),
                (static_cast<QNWord>(flags) << 16) | Word16(amount));
}

bool ViewTest::Key(u32 key, u32 modifiers) {
    return Send(kQNEventKeyDown, key, modifiers);
}

// A step in b goes 2^s right and 2^(s-1) down, a step in a the same to the left; the + 1 moves
// from the cell's top corner to its middle. At shift 3, cell (1, 2) lies 8 right and 16 below the
// corner. Needs a shift of at least 1.
sQNPoint ViewTest::Bottom(i32 a, i32 b) const {
    const i32 s = m_view->GetZoomShift();
    const sQNPoint c = m_view->GetBottomCorner();
    return {c.x + (b - a) * (1 << s), c.y + (a + b + 1) * (1 << (s - 1))};
}

// A step in a goes 2^s left and 2^(s-1) down, a step in c goes 2^s up. At shift 3, cell (1, 2)
// lies 12 left and 14 above the corner. Needs a shift of at least 2, as does Right, its mirror
// image.
sQNPoint ViewTest::Left(i32 a, i32 c) const {
    const i32 s = m_view->GetZoomShift();
    const sQNPoint k = m_view->GetLeftCorner();
    return {k.x - (2 * a + 1) * (1 << (s - 1)), k.y + (2 * a - 4 * c - 1) * (1 << (s - 2))};
}

sQNPoint ViewTest::Right(i32 b, i32 c) const {
    const i32 s = m_view->GetZoomShift();
    const sQNPoint k = m_view->GetRightCorner();
    return {k.x + (2 * b + 1) * (1 << (s - 1)), k.y + (2 * b - 4 * c - 1) * (1 << (s - 2))};
}

// Asks Pick about every pixel in a square around the cell, so parts hidden by other blocks don't
// count. At shift 3 the reach is 24 pixels each way, 2401 picks.
sQNPoint ViewTest::FaceCentre(const sBlockPos& p, u32 face) const {
    sQNPoint anchor;
    m_view->Project({p.x, p.y, 0}, anchor);
    const i32 s = m_view->GetZoomShift();
    anchor.y -= p.z * (1 << s);
    const i32 r = 3 << s;
    double sx = 0, sy = 0;
    std::vector<sQNPoint> hits;
    for (i32 y = anchor.y - r; y <= anchor.y + r; ++y) {
        for (i32 x = anchor.x - r; x <= anchor.x + r; ++x) {
            sViewPick pick;
            m_view->Pick(x, y, pick);
            if (pick.hit == kHitFace && pick.pos.x == p.x && pick.pos.y == p.y &&
                pick.pos.z == p.z && (pick.face == face || face == kAnyFace)) {
                hits.push_back({x, y});
                sx += x;
                sy += y;
            }
        }
    }
    if (hits.empty()) {
        ADD_FAILURE() << "no pixel shows face " << face << " of " << p.x << "," << p.y << ","
                      << p.z;
        return {-100, -100};
    }
    const double cx = sx / static_cast<double>(hits.size());
    const double cy = sy / static_cast<double>(hits.size());
    // The mean of the hits can fall on a pixel that shows something else when the face is partly
    // covered, so the nearest real hit is returned. On a tie the first in scan order stays.
    sQNPoint best = hits[0];
    double bestD = 1e18;
    for (const sQNPoint& h : hits) {
        const double d = (h.x - cx) * (h.x - cx) + (h.y - cy) * (h.y - cy);
        if (d < bestD) {
            bestD = d;
            best = h;
        }
    }
    return best;
}

u32 ViewTest::AddTexture(i32 w, i32 h, u32 argb, i32 rectW, i32 rectH) {
    // A zero size still gets a picture of one pixel, while the rectangle keeps the size as given.
    cQNBuffer* image = MakeImage(static_cast<u32>(std::max(1, w)), static_cast<u32>(std::max(1, h)),
                                 [argb](u32, u32) { return argb; });
    const u32 id = m_library.MakeTextureId(3);
    const sQNRect rect{0, 0, rectW < 0 ? w : rectW, rectH < 0 ? h : rectH};
    EXPECT_TRUE(m_library.CreateEntry(id, 0, image, cQNString("tex"), rect, rect));
    return id;
}

// Empty positions get an entry too, so an index stands for the same position in two snapshots of
// equal bounds: x * h * d + y * d + z.
std::vector<sBlockCell> ViewTest::Cells() const {
    std::vector<sBlockCell> out;
    const sBlockBox& b = m_building->GetBounds();
    for (i32 x = 0; x < b.w; ++x) {
        for (i32 y = 0; y < b.h; ++y) {
            for (i32 z = 0; z < b.d; ++z) {
                const u32 at = m_building->FindCell({x, y, z});
                sBlockCell cell;
                if (at) {
                    cell = m_building->GetCell(at);
                    // The link depends on how cells are chained in storage, not on what the cell
                    // shows, so it is cleared for comparisons.
                    cell.SetNext(0);
                } else {
                    cell.link = 0;
                    cell.visible = 0;
                }
                out.push_back(cell);
            }
        }
    }
    return out;
}

} // namespace viewtest
