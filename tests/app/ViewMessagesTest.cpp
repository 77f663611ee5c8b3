// The view's messages, key handlers, key commands and hot keys.
#include "ViewEditingSupport.h"

#include "editor/model/BlockRenderer.h"
#include "framework/core/QNFramework.h"
#include "framework/windows/QNHotkeyDispatcher.h"
#include "framework/windows/QNHotkeyTable.h"
#include "tests/support/MemoryRecord.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace viewtest {
namespace {

using modeltest::Cube;

// Starts with a filled lot-2 building but, unlike ConstructViewTest, leaves the mode and the
// planes as Show set them. Tests that depend on a mode choose it themselves.
class ViewMessageTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        Show(Lot(2));
    }
    // One undo group: a cube at the position.
    void PlaceCube(const sBlockPos& at) {
        sBlockCell cube = Cube(at.z);
        ASSERT_TRUE(Model().SetCell(at, cube));
        // Without this, cubes placed one after the other would share a group and a single Undo
        // would take them all.
        Model().CloseUndoGroup();
    }
};

// One long walk in which each step starts from the state the last one left. Send reaches the view
// directly, so the effects can be checked without a pump.
TEST_F(ViewMessageTest, EveryIdOfTheTable) {
    // Zoom, also at both limits (lot 2: 3 to 5).
    EXPECT_EQ(m_view->GetZoomLevel(), 3u);
    // The view opens at the lower limit, so this first step out must change nothing; the third
    // step in then meets the upper limit.
    Send(kViewMsgZoomOut);
    EXPECT_EQ(m_view->GetZoomLevel(), 3u);
    Send(kViewMsgZoomIn);
    Send(kViewMsgZoomIn);
    EXPECT_EQ(m_view->GetZoomLevel(), 5u);
    Send(kViewMsgZoomIn);
    EXPECT_EQ(m_view->GetZoomLevel(), 5u);
    Send(kViewMsgZoomOut);
    EXPECT_EQ(m_view->GetZoomLevel(), 4u);

    // Turns: the model turns with one recorded step; the undo notices turn only the view.
    Send(kViewMsgRotatePlus);
    EXPECT_EQ(Model().GetRotation(), 1);
    // Rotation wraps within 0 to 3: from 1 the two turns back give 0 and then 3. The Undo below
    // takes back just the last of them, hence 0 and not 1.
    Send(kViewMsgRotateMinus);
    Send(kViewMsgRotateMinus);
    EXPECT_EQ(Model().GetRotation(), 3);
    EXPECT_TRUE(Model().Undo());
    EXPECT_EQ(Model().GetRotation(), 0);
    // The earlier turns are still in the undo log. With it empty, the failing Undo calls below
    // show that the undo notices recorded nothing of their own.
    Model().ClearUndo();
    Deliver();
    const sBlockPos plane = m_view->PlanePosition();
    // The plus notice maps (x, y) to (w - 1 - y, x), so (3, 1) becomes (w - 2, 3), which is (14,
    // 3) in a box 16 wide. Unequal x and y make a swapped or mirrored axis show up; the minus
    // notice must lead back to (3, 1).
    m_view->PlanePosition() = {3, 1, 0};
    Send(kViewMsgUndonePlus);
    EXPECT_EQ(Model().GetRotation(), 0);
    EXPECT_FALSE(Model().Undo());
    EXPECT_EQ(m_view->PlanePosition().x, m_view->ViewBox().w - 1 - 1);
    EXPECT_EQ(m_view->PlanePosition().y, 3);
    Send(kViewMsgUndoneMinus);
    EXPECT_EQ(m_view->PlanePosition().x, 3);
    EXPECT_EQ(m_view->PlanePosition().y, 1);
    EXPECT_FALSE(Model().Undo());
    m_view->PlanePosition() = plane;

    // Wrapped events: a mode, a key, and a type that is dropped.
    EXPECT_TRUE(Send(kViewMsgWrapped, kQNEventNotify, kViewMsgSetMode, 1));
    EXPECT_EQ(m_view->GetMode(), 1);
    // An out-of-range mode is still answered with true: the result says that the message was
    // taken, not that the mode changed.
    EXPECT_TRUE(Send(kViewMsgWrapped, kQNEventNotify, kViewMsgSetMode, 9));
    EXPECT_EQ(m_view->GetMode(), 1);
    const u32 texture = AddTexture(16, 16, 0xFF0000FF);
    sBlockCell painted = Cube(3);
    Model().SetFaceTexture(painted, 0, m_library.FindById(texture));
    ASSERT_TRUE(Model().SetCell({4, 4, 3}, painted));
    // Wrapping moves the words along by one: the event type comes first, then the key, then the
    // modifiers. 0x4B is K, so this is Ctrl+K, which clears the cell's paint.
    EXPECT_TRUE(Send(kViewMsgWrapped, kQNEventKeyDown, 0x4B, kQNModControl));
    EXPECT_EQ(Model().GetCell(Model().FindCell({4, 4, 3})).paint[0].texture, 0);
    EXPECT_FALSE(Send(kViewMsgWrapped, kQNEventChar, 'a', 0));
    EXPECT_FALSE(Send(kViewMsgWrapped, 7, 0, 0));

    // Tools, directly and wrapped; textures by mode; block shapes.
    Send(kViewMsgSelectTool, 9);
    EXPECT_EQ(m_view->GetSelectedTool(), 9);
    Send(kViewMsgWrapped, kQNEventNotify, kViewMsgSelectTool, 8);
    EXPECT_EQ(m_view->GetSelectedTool(), 8);
    // Both textures are reset to 7 on each pass, so a 42 can come only from this pass. Mode 1
    // sends it to the paint texture, mode 2 to the decal texture, and modes 0 and 3 to neither.
    for (i32 mode = 0; mode < 4; ++mode) {
        m_view->SetMode(mode);
        m_view->SetPaintTexture(7);
        m_view->SetDecalTexture(7);
        Send(kViewMsgTexture, 42);
        EXPECT_EQ(m_view->GetPaintTexture(), mode == 1 ? 42u : 7u) << mode;
        EXPECT_EQ(m_view->GetDecalTexture(), mode == 2 ? 42u : 7u) << mode;
    }
    Send(kViewMsgBlockShape, 6, 3);
    EXPECT_EQ(m_view->GetBlockShape(), 6);
    EXPECT_EQ(m_view->GetBlockRotation(), 3);

    // The key command answers what the command does; unknown ids go to the window.
    EXPECT_TRUE(Send(kQNMsgViewCommand, 3));
    EXPECT_FALSE(Send(kQNMsgViewCommand, 7));
    EXPECT_FALSE(Send(0x12345678, 1, 2, 3));
    EXPECT_TRUE(Send(kQNEventKeyDown, 0x4B, 0));
}

TEST_F(ViewMessageTest, PlacingTheViewCentresAndScalesByZoom) {
    // A small building, so that the drawn extent is smaller than the view.
    Show(Lot(2, 64, false));
    // Two cubes near the middle of the lot, at different heights, give a drawn extent with some
    // width and height.
    for (const sBlockPos& p : {sBlockPos{7, 7, 0}, sBlockPos{9, 8, 2}}) {
        sBlockCell cube = Cube(p.z);
        ASSERT_TRUE(Model().SetCell(p, cube));
    }
    const i32 W = m_view->GetWidth();
    const i32 H = m_view->GetHeight();
    // Construct mode: nothing.
    m_view->SetMode(0);
    // The offsets sent next are both zero, yet outside construct mode the message would still
    // recentre the picture, so an unchanged centre shows that mode 0 ignores it.
    const sQNPoint before = m_view->GetCentre();
    Send(kViewMsgPlaceView, 1000000, 1000000);
    EXPECT_EQ(m_view->GetCentre().x, before.x);
    EXPECT_EQ(m_view->GetCentre().y, before.y);

    m_view->SetMode(1);
    struct sRow {
        i32 zoom;
        u32 a;
        // dx from the extent's width: times 2^(zoom - 4) for lot 2, halved at zoom 3.
        i32 num, den;
    };
    // The word 1000000 means no offset, and each 1000 above or below it is a hundredth of the
    // drawn width. So 1050000 is +0.5 and 950000 is -0.5. The last row checks that a negative
    // offset moves the centre to the right.
    for (const sRow row : {sRow{4, 1000000, 1, 1}, sRow{4, 1050000, 1, 1}, sRow{5, 1050000, 2, 1},
                           sRow{3, 1050000, 1, 2}, sRow{3, 950000, 1, 2}}) {
        // At most one of the two loops runs for a row. They end because the rows stay within the
        // zoom limits of lot 2, 3 to 5.
        while (static_cast<i32>(m_view->GetZoomLevel()) < row.zoom) {
            m_view->StepZoom(1);
        }
        while (static_cast<i32>(m_view->GetZoomLevel()) > row.zoom) {
            m_view->StepZoom(-1);
        }
        // The extent depends on the zoom, so the building is drawn again before it is read.
        m_view->DrawBuildingTextured();
        const sQNRect e = m_view->GetDrawnExtent();
        ASSERT_LT(e.Width(), W / 2);
        // Empties the log, so that the notice looked for at the end of the pass comes from this
        // message and not from the zoom steps.
        Deliver();
        Send(kViewMsgPlaceView, row.a, 1000000);
        const float f = (static_cast<float>(row.a) - 1000000.0f) * 0.00001f;
        // The product is cut to a whole number before the zoom factor applies, so the order
        // matters: width 33 at +0.5 and zoom 5 gives 16 * 2 = 32, not 33. For width 100 the centre
        // moves left by 50 at zoom 4, 100 at zoom 5 and 25 at zoom 3.
        const i32 dx = static_cast<i32>(static_cast<float>(e.Width()) * f) * row.num / row.den;
        SCOPED_TRACE(testing::Message() << "zoom " << row.zoom << " a " << row.a);
        EXPECT_EQ(m_view->GetCentre().x, W / 2 - dx);
        // The second word asks for no vertical offset, so half the height is used, held within the
        // drawn extent: with a half height of 384 and an extent from 400 to 500, the centre is
        // 400.
        EXPECT_EQ(m_view->GetCentre().y, std::clamp(H / 2, e.top, e.bottom));
        QNWinMessageServer()->Pump(0);
        EXPECT_TRUE(m_recorder.Saw(kViewMsgViewRectChanged));
    }
}

// ---- Key commands ---------------------------------------------------------------------------

TEST_F(ViewMessageTest, KeyCommandsByModeAndHover) {
    // Runs a table of key commands through HandleKeyCommand. Each row prepares the view, gives the
    // command, and checks the view's state, the answer and which frame command was posted.
    cWatchedApp app;
    cConstructionView* view = m_view;
    // The watched application answers the save and quit commands.
    view->Shutdown();
    // TearDown shuts down and releases only what m_view points to, so the first view has to be
    // given up here before the pointer is replaced.
    view->Release();
    m_view = new cConstructionView(&app);
    m_view->AddRef();
    m_view->SetTextureLibrary(&m_library);
    m_view->SetRect(0, 0, 837, 768);
    Show(Lot(2));

    // The function before runs ahead of the command and check after it. The hover value is written
    // into the view's hover pick, because some plane commands depend on what the mouse is over.
    // The field post names the one frame message expected.
    struct sRow {
        const char* what;
        u32 command;
        i32 mode;
        u16 hover;
        std::function<void()> before;
        std::function<void()> check;
        u32 post; // 0: nothing of the frame's
        bool answer = true;
    };
    const auto zoom = [this] { return static_cast<i32>(m_view->GetZoomLevel()); };
    // Returns a copy, although ViewBox gives a reference. Otherwise a snapshot kept in b0 would
    // depend on how the caller stored it.
    const auto box = [this] { return m_view->ViewBox(); };
    const auto centre = [this] { return m_view->GetCentre(); };
    sBlockBox b0{};
    sQNPoint c0{};
    sBlockPos p0{};
    const auto keep = [&] {
        b0 = box();
        c0 = centre();
        p0 = m_view->PlanePosition();
    };
    // Compares with the last keep, so a row that uses it must call keep in its own preparation. Of
    // the plane position only z is compared.
    const auto unchanged = [&] {
        EXPECT_EQ(box().x, b0.x);
        EXPECT_EQ(box().y, b0.y);
        EXPECT_EQ(box().z, b0.z);
        EXPECT_EQ(m_view->PlanePosition().z, p0.z);
        EXPECT_EQ(centre().x, c0.x);
        EXPECT_EQ(centre().y, c0.y);
    };
    // Expects a scroll of 8 cells along each given axis, with the centre moving against it. At
    // shift 3, west (-1, 0, 0) changes the centre by -64 in x and +32 in y, and up changes y by
    // -64. The steps are captured by value because the check runs after this function has
    // returned.
    const auto centreMoved = [&](i32 dx, i32 dy, i32 dz) {
        return [&, dx, dy, dz] {
            const i32 s = m_view->GetZoomShift();
            EXPECT_EQ(centre().x, c0.x - ((8 * dy - 8 * dx) << s));
            EXPECT_EQ(centre().y, c0.y - ((16 * dz + 8 * dx + 8 * dy) << (s - 1)));
        };
    };
    // The box and the plane must rise or sink by the same amount, so that the plane keeps its
    // place within the box.
    const auto boxUp = [&](i32 dz) {
        return [&, dz] {
            EXPECT_EQ(box().z, b0.z + dz);
            EXPECT_EQ(m_view->PlanePosition().z, p0.z + dz);
        };
    };
    // Starts well away from the ends, so that a step of 8 isn't cut short: down leads to box z 2
    // and plane z 4, up to 18 and 20. The snapshot is taken last, to include these values.
    const auto raise = [&] {
        m_view->ViewBox().z = 10;
        m_view->PlanePosition().z = 12;
        keep();
    };
    // Builds a row for command 42 in construct mode. The tools go round 5, 6, 7 and back to 5, and
    // a tool outside that ring, such as 4, leads to 5.
    const auto tool = [&](i32 from, i32 to) {
        return sRow{"next tool",
                    42,
                    0,
                    0,
                    [&, from] { m_view->SelectTool(from); },
                    [&, to] { EXPECT_EQ(m_view->GetSelectedTool(), to); },
                    0};
    };
    // The order of the rows matters, since the view and the building carry over from one to the
    // next: the zoom rows climb from 3 to 5 and return, and the turn is taken back by the row
    // after it. Some commands have two numbers with the same effect, such as 1 and 101, 2 and 102,
    // 52 and 53, 54 and 55. In construct mode the scroll commands move the view box; in mode 1
    // they move the centre.
    const std::vector<sRow> rows = {
        {"zoom in", 1, 1, 0, keep, [&] { EXPECT_EQ(zoom(), 4); }, 0},
        {"zoom in", 101, 1, 0, keep, [&] { EXPECT_EQ(zoom(), 5); }, 0},
        {"zoom in at the top", 1, 1, 0, keep, [&] { EXPECT_EQ(zoom(), 5); }, 0},
        {"zoom out", 2, 1, 0, keep, [&] { EXPECT_EQ(zoom(), 4); }, 0},
        {"zoom out", 102, 1, 0, keep, [&] { EXPECT_EQ(zoom(), 3); }, 0},
        {"zoom out at the bottom", 2, 1, 0, keep, [&] { EXPECT_EQ(zoom(), 3); }, 0},
        {"turn", 5, 1, 0, keep, [&] { EXPECT_EQ(Model().GetRotation(), 1); }, 0},
        {"turn back", 6, 1, 0, keep, [&] { EXPECT_EQ(Model().GetRotation(), 0); }, 0},
        {"plane down", 23, 0, kHitBottomPlane, raise, boxUp(-1), 0},
        {"plane up", 25, 0, kHitBottomPlane, raise, boxUp(1), 0},
        {"plane down 8", 27, 0, kHitBottomPlane, raise, boxUp(-8), 0},
        {"plane up 8", 29, 0, kHitBottomPlane, raise, boxUp(8), 0},
        {"plane down over a face", 23, 0, kHitFace, raise, unchanged, 0},
        {"plane up over the left plane", 25, 0, kHitLeftPlane, raise, unchanged, 0},
        {"plane up in paint mode", 25, 1, kHitBottomPlane, keep, unchanged, 0},
        {"scroll up", 39, 0, 0, raise, boxUp(1), 0},
        {"scroll down", 40, 0, 0, raise, boxUp(-1), 0},
        {"west at the edge", 31, 0, 0,
         [&] {
             // With the box already at 0 there is no room to the west. The snapshot follows the
             // assignment, so that it holds the 0.
             m_view->ViewBox().x = 0;
             keep();
         },
         unchanged, 0},
        {"west", 31, 1, 0, keep, centreMoved(-1, 0, 0), 0},
        {"north-west", 32, 1, 0, keep, centreMoved(-1, -1, 0), 0},
        {"north", 33, 1, 0, keep, centreMoved(0, -1, 0), 0},
        {"south-west", 34, 1, 0, keep, centreMoved(-1, 1, 0), 0},
        {"north-east", 35, 1, 0, keep, centreMoved(1, -1, 0), 0},
        {"south", 36, 1, 0, keep, centreMoved(0, 1, 0), 0},
        {"south-east", 37, 1, 0, keep, centreMoved(1, 1, 0), 0},
        {"east", 38, 1, 0, keep, centreMoved(1, 0, 0), 0},
        {"up", 39, 1, 0, keep, centreMoved(0, 0, 1), 0},
        {"down", 40, 1, 0, keep, centreMoved(0, 0, -1), 0},
        tool(5, 6),
        tool(6, 7),
        tool(7, 5),
        tool(4, 5),
        {"next paint tool", 42, 1, 0, [&] { m_view->SelectTool(8); },
         [&] { EXPECT_EQ(m_view->GetSelectedTool(), 9); }, 0},
        {"next paint tool", 42, 1, 0, [&] { m_view->SelectTool(9); },
         [&] { EXPECT_EQ(m_view->GetSelectedTool(), 8); }, 0},
        {"next decal tool", 42, 2, 0, [&] { m_view->SelectTool(3); },
         [&] { EXPECT_EQ(m_view->GetSelectedTool(), 10); }, 0},
        {"no tool in preview", 42, 3, 0, [&] {}, [&] { EXPECT_EQ(m_view->GetSelectedTool(), 0); },
         0},
        {"eraser", 48, 1, 0, [&] {}, [&] { EXPECT_EQ(m_view->GetSelectedTool(), 3); }, 0},
        {"eyedropper", 50, 1, 0, [&] {}, [&] { EXPECT_EQ(m_view->GetSelectedTool(), 4); }, 0},
        {"undo", 52, 1, 0,
         [&] {
             // This cube serves the next three rows as well, which redo, undo and redo it through
             // both pairs of command numbers.
             PlaceCube({2, 2, 3});
         },
         [&] {
             EXPECT_EQ(Model().FindCell({2, 2, 3}), 0u);
         },
         0},
        {"redo", 54, 1, 0, [&] {},
         [&] {
             EXPECT_NE(Model().FindCell({2, 2, 3}), 0u);
         },
         0},
        {"undo", 53, 1, 0, [&] {},
         [&] {
             EXPECT_EQ(Model().FindCell({2, 2, 3}), 0u);
         },
         0},
        {"redo", 55, 1, 0, [&] {},
         [&] {
             EXPECT_NE(Model().FindCell({2, 2, 3}), 0u);
         },
         0},
        {"undo with an empty log", 52, 1, 0, [&] { Model().ClearUndo(); }, [&] {}, 0},
        {"redo with nothing to redo", 54, 1, 0, [&] {}, [&] {}, 0},
        {"cut the layer", 62, 0, 0,
         [&] {
             // The model takes the layer's cells from its plane cache.
             m_view->ViewBox().z = 0;
             // The snapshot that follows sets b0.z to 0, so this row and the paste row look at the
             // same ground cell. The paste row takes no snapshot of its own and relies on this
             // one.
             m_view->SetPlanePosition({b0.x, b0.y, 0});
             keep();
         },
         [&] {
             EXPECT_EQ(Model().FindCell({b0.x, b0.y, b0.z}), 0u);
         },
         0},
        {"paste it back", 63, 0, 0, [&] {},
         [&] {
             EXPECT_NE(Model().FindCell({b0.x, b0.y, b0.z}), 0u);
         },
         0},
        {"copy the layer", 61, 0, 0,
         [&] {
             // The plane position is set again so that the copy, like the cut, works on the ground
             // layer, which the paste has just filled.
             m_view->SetPlanePosition({b0.x, b0.y, 0});
         },
         [&] { EXPECT_GT(Model().GetLayerCellCount(), 0u); }, 0},
        {"no cut in paint mode", 62, 1, 0, [&] {},
         [&] {
             // The ground corner was put back by the paste row, so its presence here shows that
             // mode 1 ignored the cut.
             EXPECT_NE(Model().FindCell({0, 0, 0}), 0u);
         },
         0},
        {"save without a file", 72, 1, 0, [&] {}, [&] { EXPECT_EQ(app.existsAsked, 0u); },
         0x63CC6994},
        {"save as", 73, 1, 0, [&] {}, [&] {}, 0x63CC6994},
        {"open", 74, 1, 0, [&] {}, [&] {}, 0x63CC6993},
        {"new", 75, 1, 0, [&] {}, [&] {}, 0x63CC6992},
        {"quit", 76, 1, 0, [&] {}, [&] { EXPECT_EQ(app.quitAsked, 1u); }, 0},
        {"fit", 105, 1, 0, [&] { m_view->StepZoom(1); },
         [&] {
             // The preparation zooms in one step from 3, so coming back to 3 is the work of the
             // command.
             EXPECT_EQ(zoom(), 3);
             EXPECT_EQ(m_view->PlanePosition().z, 0);
         },
         0},
        {"outlines", 114, 1, 0, [&] { m_view->GetRenderer()->m_drawOutlines = false; },
         [&] { EXPECT_TRUE(m_view->GetRenderer()->m_drawOutlines); }, 0},
        {"lot picture", 115, 1, 0, [&] { m_view->ShowLotImage() = true; },
         [&] { EXPECT_FALSE(m_view->ShowLotImage()); }, 0},
        {"nothing", 3, 1, 0, keep, unchanged, 0},
        {"nothing", 4, 1, 0, keep, unchanged, 0},
        {"nothing", 103, 1, 0, keep, unchanged, 0},
        {"nothing", 104, 1, 0, keep, unchanged, 0},
        {"nothing", 106, 1, 0, keep, unchanged, 0},
        {"unknown", 7, 1, 0, keep, unchanged, 0, false},
        {"unknown", 200, 1, 0, keep, unchanged, 0, false},
    };
    for (const sRow& row : rows) {
        SCOPED_TRACE(testing::Message() << row.what << " (" << row.command << ")");
        // The mode is set only when it differs, so rows in the same mode go on from the state of
        // the row before.
        if (row.mode >= 0 && m_view->GetMode() != row.mode) {
            m_view->SetMode(row.mode);
        }
        row.before();
        // Written after the preparation and the mode change, so that neither can replace the value
        // the row asks for.
        m_view->HoverPick().hit = row.hover;
        Deliver();
        EXPECT_EQ(m_view->HandleKeyCommand(row.command), row.answer);
        row.check();
        // Pumps directly because Deliver would clear the log first. Each of the three frame ids
        // must then be present exactly when the row names it; a post of 0 matches none of them, so
        // nothing may have been posted.
        QNWinMessageServer()->Pump(0);
        for (u32 id : {0x63CC6992u, 0x63CC6993u, 0x63CC6994u}) {
            EXPECT_EQ(m_recorder.Saw(id), row.post == id) << std::hex << id;
        }
    }
    (void)view;
}

TEST_F(ViewMessageTest, CtrlKClearsPaintUnrecordedAndRepeatsCloseTheGroup) {
    const u32 texture = AddTexture(16, 16, 0xFFFF0000);
    sBlockCell painted = Cube(2);
    // Face 0 carries a texture with a parameter and face 3 a decal, so that all three values can
    // be seen to go back to 0.
    Model().SetFaceTextureParam(painted, 0, m_library.FindById(texture), 0x21);
    Model().SetFaceDecal(painted, 3, m_library.FindById(texture));
    ASSERT_TRUE(Model().SetCell({5, 5, 2}, painted));
    Model().CloseUndoGroup();
    for (i32 mode = 0; mode < 4; ++mode) {
        m_view->SetMode(mode);
        // The pass before cleared the paint, so the cell is painted again for each mode.
        ASSERT_TRUE(Model().SetCell({5, 5, 2}, painted));
        Model().CloseUndoGroup();
        // Taken after the painting has been recorded, so that any difference later would come from
        // Ctrl+K itself.
        const bool modified = Model().IsModified();
        const i32 ops = Model().GetUndoOpCount();
        // K alone is taken and does nothing.
        EXPECT_TRUE(Key(0x4B, 0));
        EXPECT_NE(Model().GetCell(Model().FindCell({5, 5, 2})).paint[0].texture, 0);
        EXPECT_TRUE(Key(0x4B, kQNModControl));
        const sBlockCell& now = Model().GetCell(Model().FindCell({5, 5, 2}));
        EXPECT_EQ(now.paint[0].texture, 0) << mode;
        EXPECT_EQ(now.paint[0].textureParam, 0) << mode;
        EXPECT_EQ(now.paint[3].decal, 0) << mode;
        EXPECT_EQ(Model().IsModified(), modified);
        EXPECT_EQ(Model().GetUndoOpCount(), ops);
    }

    // A repeated key-down closes the group like a fresh press.
    Model().ClearUndo();
    // This cube's group is left open on purpose. The repeated key below is answered with false,
    // yet it must still close the group; otherwise the single Undo would remove both cubes.
    sBlockCell cube = Cube(4);
    ASSERT_TRUE(Model().SetCell({1, 1, 4}, cube));
    EXPECT_FALSE(Key(0x41, kQNModRepeat));
    cube = Cube(4);
    ASSERT_TRUE(Model().SetCell({2, 1, 4}, cube));
    ASSERT_TRUE(Model().Undo());
    EXPECT_EQ(Model().FindCell({2, 1, 4}), 0u);
    EXPECT_NE(Model().FindCell({1, 1, 4}), 0u);
}

// Uses the plain fixture, whose set-up shows no building. The same commands are answered with true
// in the table of key commands, so the refusals here come from the missing building.
TEST_F(ViewTest, BeforeABuildingNothingAnswersOrChanges) {
    EXPECT_FALSE(Key(0x4B, kQNModControl));
    EXPECT_FALSE(Send(kQNEventKeyUp, 0x4B, kQNModControl));
    for (u32 command : {1u, 5u, 31u, 42u, 52u, 72u, 76u, 105u, 114u, 115u}) {
        EXPECT_FALSE(m_view->HandleKeyCommand(command)) << command;
    }
    EXPECT_FALSE(Send(kQNMsgViewCommand, 1));
    EXPECT_FALSE(Send(kViewMsgWrapped, kQNEventNotify, kViewMsgSetMode, 0));
    EXPECT_EQ(m_view->GetMode(), 3);
    // Every pointer event, at points that would shift by -1 at zoom 0.
    for (sQNPoint at : {sQNPoint{100, 100}, sQNPoint{-32768, 32767}, sQNPoint{0, 0}}) {
        EXPECT_FALSE(Press(true, at));
        EXPECT_FALSE(Move(at, kQNButtonLeft));
        EXPECT_FALSE(Release(true, at));
        EXPECT_FALSE(Press(false, at, kQNModControl));
        EXPECT_FALSE(Release(false, at));
        EXPECT_FALSE(Wheel(at, 300));
        EXPECT_FALSE(Wheel(at, -32768, kQNModControl));
    }
    // The value 0x55 is a marker: Pick must return without writing to the result, not even to say
    // that nothing was hit.
    sViewPick pick;
    pick.hit = 0x55;
    m_view->Pick(10, 10, pick);
    EXPECT_EQ(pick.hit, 0x55);
    // The presses above were refused, so they must not leave a button marked as held.
    EXPECT_FALSE(m_view->LeftDown());
    EXPECT_FALSE(m_view->RightDown());
    EXPECT_EQ(m_view->GetZoomShift(), 0);
}

// ---- Hot keys -------------------------------------------------------------------------------

cQNHotkeyTable* TableOf(const std::string& text) {
    // The caller receives the one reference taken here and has to release it. A failed load is
    // reported but the table is still returned, so callers check its contents.
    auto* table = new cQNHotkeyTable();
    table->AddRef();
    voxtest::cMemoryRecord record(std::vector<u8>(text.begin(), text.end()));
    EXPECT_TRUE(table->Load(&record));
    return table;
}

std::string PackHotkeys() {
    // Binary mode keeps the line ends as stored. If the file can't be opened the result is an
    // empty string, which the caller checks for.
    std::ifstream in(std::string(VOX_BINARY_DIR) + "/Res/Hotkeys/English/00000001.key",
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ViewMessageTest, UndoAndRedoThroughThePacksHotkeys) {
    const std::string text = PackHotkeys();
    ASSERT_FALSE(text.empty());
    cQNHotkeyTable* table = TableOf(text);
    ASSERT_TRUE(m_view->InstallHotkeys(table));
    // The keys bound to undo (52) and redo (54).
    u32 undoCode = 0, redoCode = 0;
    // A command may be bound to several keys; the test on zero keeps the first one met for each.
    for (const auto& [code, message] : table->GetBindings()) {
        if (message.id == kQNMsgViewCommand && message.a == 52 && !undoCode) {
            undoCode = code;
        }
        if (message.id == kQNMsgViewCommand && message.a == 54 && !redoCode) {
            redoCode = code;
        }
    }
    // Released before any key is sent, so the view has to work from what it took over during the
    // installation.
    table->Release();
    ASSERT_NE(undoCode, 0u);
    ASSERT_NE(redoCode, 0u);
    EXPECT_EQ(undoCode, QNHotkeyCode('Z', kQNModControl));
    EXPECT_EQ(redoCode, QNHotkeyCode('Y', kQNModControl));
    PlaceCube({3, 3, 5});
    PlaceCube({4, 3, 5});
    // A code holds the key in its upper 16 bits and the modifiers in the lower 16, and is split
    // here into the two words of a key event. PlaceCube closed a group per cube, so one undo
    // removes only the second.
    EXPECT_TRUE(Key(undoCode >> 16, undoCode & 0xFFFF));
    EXPECT_EQ(Model().FindCell({4, 3, 5}), 0u);
    EXPECT_NE(Model().FindCell({3, 3, 5}), 0u);
    EXPECT_TRUE(Key(redoCode >> 16, redoCode & 0xFFFF));
    EXPECT_NE(Model().FindCell({4, 3, 5}), 0u);
    // A repeated key matches no binding.
    EXPECT_FALSE(Key(undoCode >> 16, (undoCode & 0xFFFF) | kQNModRepeat));
    // The redone cube is still there, so the repeated key started no second undo.
    EXPECT_NE(Model().FindCell({4, 3, 5}), 0u);
}

TEST_F(ViewMessageTest, BindingsThatCarryAddressesOrForeignIdsAreDropped) {
    // The number before the equals sign is the key, and after it come a message id and its three
    // words. The view box message carries a pointer in its first word, as the recorder shows, so a
    // plain number from a key table must not reach its receivers. The rows for E and Ctrl+Z share
    // one id and differ in the command number, 115 and 52.
    const std::string text = "0 0 0 65 = 1674340782 1 0 0\r\n"    // A: view box, an address
                             "0 0 0 66 = 1674340781 4096 0 0\r\n" // B: plane position
                             "0 0 0 67 = 1674340783 8 8 0\r\n"    // C: view rectangle
                             "0 0 0 68 = 305419896 1 2 3\r\n"     // D: no id of the view
                             "0 0 0 69 = 583838163 115 0 0\r\n"   // E: lot picture
                             "0 0 0 70 = 1674340764 1 0 0\r\n"    // F: zoom in
                             "1 0 0 90 = 583838163 52 0 0\r\n";   // Ctrl+Z: undo
    cQNHotkeyTable* table = TableOf(text);
    // Loading keeps all seven rows; the selection happens when the view installs them.
    ASSERT_EQ(table->GetBindings().size(), 7u);
    ASSERT_TRUE(m_view->InstallHotkeys(table));
    table->Release();
    auto* dispatcher = static_cast<cQNHotkeyDispatcher*>(m_view->GetEventHandler());
    ASSERT_NE(dispatcher, nullptr);
    const auto& kept = dispatcher->GetBindings();
    // A dropped binding must be missing from the dispatcher and its key must go unanswered, since
    // either check alone could miss the other.
    for (u32 key : {65u, 66u, 67u, 68u}) {
        EXPECT_EQ(kept.count(QNHotkeyCode(key, 0)), 0u) << key;
        EXPECT_FALSE(Key(key)) << key;
    }
    // Seven rows less the four dropped leave E, F and Ctrl+Z, and each of them is tried below to
    // show that it still works.
    EXPECT_EQ(kept.size(), 3u);
    const bool lot = m_view->ShowLotImage();
    EXPECT_TRUE(Key(69));
    EXPECT_NE(m_view->ShowLotImage(), lot);
    // The building opens at zoom 3 of at most 5, so there is room for the one step expected here.
    const u32 zoom = m_view->GetZoomLevel();
    EXPECT_TRUE(Key(70));
    EXPECT_EQ(m_view->GetZoomLevel(), zoom + 1);
    PlaceCube({6, 6, 6});
    EXPECT_TRUE(Key('Z', kQNModControl));
    EXPECT_EQ(Model().FindCell({6, 6, 6}), 0u);
}

} // namespace
} // namespace viewtest
