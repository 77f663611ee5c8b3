// The tool bar in real frame windows of the user-interface library: its layout on an
// 800 x 600 screen, its clicks and picks as posted messages, and the texture palette it
// builds from a library of known textures.
#include "PanelTestSupport.h"

#include "editor/app/EditorFrame.h"
#include "editor/app/ItemGridPanel.h"
#include "editor/app/TabbedPanel.h"
#include "editor/app/TexturePalette.h"
#include "editor/app/ToolBar.h"
#include "editor/app/ViewNavBar.h"
#include "editor/model/TextureLibrary.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinComboBox.h"
#include "platform/PlatPaths.h"
#include "tests/support/TempFolder.h"

#include <set>

namespace voxtest {
namespace {

// The id under which mode and tool choices are posted. The message holds the event in a, the
// command in b and the chosen mode or tool in c, unlike the palette's own messages, whose id is
// the command itself.
constexpr u32 kWrapped = 0x63CC69B1;

sQNMessage Tool(u32 tool) {
    return {kWrapped, kQNEventNotify, kViewCmdSelectTool, tool};
}
sQNMessage Mode(u32 mode) {
    return {kWrapped, kQNEventNotify, kViewCmdSelectMode, mode};
}

class ToolBarTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        cTextureLibrary::ResetSerialsForTesting();
        // Paints of category 2 in mixed case, colours of category 3, a texture of category 0.
        AddTexture(0x02000001, "b", 32, 0xF800);
        AddTexture(0x02000002, "A", 32, 0x07E0);
        AddTexture(0x02000003, "c", 32, 0x001F);
        // Twelve colours are two more than a row of the palette holds, so the placing test sees
        // them wrap. The factor i + 1 gives each its own pixel value, and the largest, 0x0841 * 12
        // = 0x630C, still fits 16 bits.
        for (u32 i = 0; i < 12; ++i) {
            AddTexture(0x03000010 + i, "colour" + std::to_string(i), 14,
                       static_cast<u16>(0x0841 * (i + 1)));
        }
        AddTexture(0x00000020, "ground", 32, 0x8410);
        // Posted answers messages of these ids and no others, so an expectation that nothing was
        // posted holds for this list alone. A test of a further command has to add its id here.
        Record({kWrapped, kViewCmdSelectShape, kViewCmdSelectTexture, kViewCmdSelectTool,
                kFrameCmdSaveBuildingAs, kFrameCmdOpenBuilding, kFrameCmdNewBuilding, kFrameCmdQuit,
                0x63CC699C, 0x63CC699D, 0x63CC699E, 0x63CC699F});
    }
    void TearDown() override {
        // The window goes before the bar, and both go before the library entries that their
        // palettes were built from. The null checks serve the tests that never call Build and the
        // one that takes the bar down itself.
        if (m_window) {
            Root().DestroyChild(m_window);
            m_window->Release();
            m_window = nullptr;
        }
        if (m_bar) {
            m_bar->Release();
            m_bar = nullptr;
        }
        m_library.DeleteAllEntries();
        PanelTest::TearDown();
    }
    void AddTexture(u32 id, const std::string& name, i32 side, u16 colour) {
        // The top byte of the id is the category and the low part comes back in the item's id:
        // 0x02000002 is in category 2 and becomes item 0x230002. Both rectangles cover the whole
        // picture.
        cQNBuffer* image = MakeBuffer(side, side, colour);
        const sQNRect rect{0, 0, side, side};
        ASSERT_TRUE(m_library.CreateEntry(id, 0, image, cQNString(name.c_str()), rect, rect));
    }
    // The tool bar of an 800 x 600 screen, or of the given height.
    void Build(i32 height = 566) {
        m_bar = new cToolBar();
        m_bar->AddRef();
        auto* palette = new cTexturePalette();
        palette->SetTextureLibrary(&m_library);
        // The palette must have its library and the bar its palette before CreateWindow, which
        // fills the pages from them.
        m_bar->SetPalette(palette);
        ASSERT_TRUE(m_bar->CreateWindow(&m_window));
        m_window->SetRect(0, 0, 224, height);
        ASSERT_TRUE(Root().AddChild(m_window));
        // Throws away what was posted while the bar was built, so a test starts with an empty
        // record.
        Posted();
    }
    // A click as the button delivers it: a header toggles and goes through the form panel,
    // which opens or closes its group first; the answer is the tool bar's.
    bool Click(u32 id) {
        const sQNMessage click{kQNEventNotify, kQNBtnClicked, id, 0};
        // A header click goes to the header's parent, the form panel, since the group must open or
        // close before the bar hears of it. For a header the answer here is a fixed false; for
        // other ids it is what the window answered.
        for (u32 mode = 0; mode < 4; ++mode) {
            if (id == kToolBarHeader0 + mode) {
                cIQNWinBtn* header = m_bar->GetModeButton(mode);
                header->SetChecked(!header->IsChecked());
                header->GetWindow()->GetParent()->DoMessage(&click);
                return false;
            }
        }
        return m_window->DoMessage(&click);
    }
    cTabbedPanel* Panel(u32 mode) {
        // Needs a palette window for the mode, so neither this nor Page may be called after a
        // Build too low for palettes. The tabbed panel is found by its id, kPaletteBlocks plus the
        // mode.
        return dynamic_cast<cTabbedPanel*>(
            m_bar->GetPaletteWindow(mode)->GetChildByID(kPaletteBlocks + mode));
    }
    cItemGridPanel* Page(u32 mode, u32 page) {
        return dynamic_cast<cItemGridPanel*>(Panel(mode)->GetPages()[page].window);
    }

    cTextureLibrary m_library;
    cToolBar* m_bar = nullptr;
    cQNWin* m_window = nullptr;
};

TEST_F(ToolBarTest, LaysOutTheColumnOfAnEightHundredBySixHundredScreen) {
    Build();
    // The bands end at H - 55, the lower block starts at H - 190.
    EXPECT_NE(m_window->ChildFromPoint(130, 510), nullptr);
    // With H = 566 the bands end at 511, so the point at y 510 above still hits one, and the lower
    // block starts at 566 - 190 = 376.
    cQNWin* background = m_bar->GetStripWindow(6, 0);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->GetRectRef(), (sQNRect{39, 376, 222, 564}));
    ASSERT_NE(m_bar->GetNavBar(), nullptr);
    cQNWin* nav = m_window->GetChildByID(kNavBarWindowId);
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->GetLeft(), 43);
    EXPECT_EQ(nav->GetTop(), 387);
    // The palettes stand in the same place, 33 to 222 across and ending at 380, and stay hidden
    // until their mode is chosen.
    for (u32 mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        cQNWin* palette = m_bar->GetPaletteWindow(mode);
        ASSERT_NE(palette, nullptr);
        EXPECT_EQ(palette->GetID(), 0xFF29FBBA + mode);
        EXPECT_EQ(palette->GetLeft(), 33);
        EXPECT_EQ(palette->GetRight(), 222);
        EXPECT_EQ(palette->GetBottom(), 380);
        EXPECT_FALSE(palette->IsVisible());
        ASSERT_NE(Panel(mode), nullptr);
    }
    // The paints combo box switches among its five pages, inside the frame lines.
    cTabbedPanel* paints = Panel(1);
    ASSERT_EQ(paints->GetPages().size(), 5u);
    const sQNRect& lines = paints->GetFrameLineRect();
    const sQNRect& combo = paints->GetComboBox()->GetRectRef();
    EXPECT_TRUE(paints->GetComboBox()->IsVisible());
    EXPECT_GT(combo.top, 45);
    for (i32 page = 0; page < 5; ++page) {
        paints->GetComboBox()->SetSelection(page, true);
        for (i32 other = 0; other < 5; ++other) {
            cQNWin* grid = paints->GetPages()[static_cast<size_t>(other)].window;
            EXPECT_EQ(grid->IsVisible(), other == page);
            // A page must begin right of the left line and below the top one. Its bottom may equal
            // the line's coordinate, since a rectangle's bottom lies just past its last row.
            EXPECT_GT(grid->GetLeft(), lines.left);
            EXPECT_GT(grid->GetTop(), lines.top);
            EXPECT_LE(grid->GetBottom(), lines.bottom);
        }
    }
}

TEST_F(ToolBarTest, TooLowForPalettesItStillTakesPicks) {
    // At this height the lower block would start at 200 - 190 = 10, which leaves no room for a
    // palette above it.
    Build(200);
    for (u32 mode = 0; mode < 3; ++mode) {
        EXPECT_EQ(m_bar->GetPaletteWindow(mode), nullptr);
    }
    Click(kToolBarHeader0);
    EXPECT_EQ(Posted(), (std::vector<sQNMessage>{Mode(0), Tool(5)}));
    // The pick has no page in which to select its block, but mode and tool must be posted all the
    // same.
    const sQNMessage pick{kViewMsgEyedropperPick, 0, 5, 2};
    Server().Post(&pick);
    EXPECT_EQ(Posted(), (std::vector<sQNMessage>{Mode(0), Tool(5)}));
}

TEST_F(ToolBarTest, ClicksPostTheModesToolsAndFileCommands) {
    Build();
    struct sCase {
        const char* what;
        u32 id;
        bool answer;
        std::vector<sQNMessage> posts;
    };
    // The rows run in order on one bar and depend on what came before. Construct starts with tool
    // 5; after a click on the line it comes back with 6, since a mode remembers its tool.
    // Unchecking the decal header posts nothing. Eraser, eyedropper, undo and redo are taken from
    // different modes' strips and post the same tool numbers whatever the mode.
    const sCase cases[] = {
        {"construct", kToolBarHeader0, false, {Mode(0), Tool(5)}},
        {"line", kToolBarLine, true, {Tool(6)}},
        {"paint", kToolBarHeader0 + 1, false, {Mode(1), Tool(8)}},
        {"return to construct", kToolBarHeader0, false, {Mode(0), Tool(6)}},
        {"decal", kToolBarHeader0 + 2, false, {Mode(2), Tool(10)}},
        {"uncheck decal", kToolBarHeader0 + 2, false, {}},
        {"preview", kToolBarHeader0 + 3, false, {Mode(3), Tool(0)}},
        {"eraser", kToolBarEraser0 + 1, true, {Tool(3)}},
        {"eyedropper", kToolBarEyedropper0 + 2, true, {Tool(4)}},
        {"undo", kToolBarUndo0, true, {Tool(1)}},
        {"redo", kToolBarRedo0 + 1, true, {Tool(2)}},
        {"save, never saved", kToolBarSave, true, {{kFrameCmdSaveBuildingAs, 0, 0, 0}}},
        {"save as", kToolBarSaveAs, true, {{kFrameCmdSaveBuildingAs, 0, 0, 0}}},
        {"open", kToolBarOpen, true, {{kFrameCmdOpenBuilding, 0, 0, 0}}},
        {"new", kToolBarNew, true, {{kFrameCmdNewBuilding, 0, 0, 0}}},
        {"quit", kToolBarQuit, true, {{kFrameCmdQuit, 0, 0, 0}}},
        {"separator", kToolBarSeparator, false, {}},
        {"palette id", kToolBarPalette0 + 1, false, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Click(c.id), c.answer);
        // Posted empties the record after each click, so a stray message fails the row that caused
        // it and not the next.
        EXPECT_EQ(Posted(), c.posts);
    }
    // The strip remembered nothing: construct still selects the line.
    Click(kToolBarHeader0);
    EXPECT_EQ(Posted(), (std::vector<sQNMessage>{Mode(0), Tool(6)}));
    EXPECT_TRUE(m_bar->GetPaletteWindow(0)->IsVisible());
    // A bar without an idle picture passes too; if there is one, it must be hidden while a palette
    // is shown.
    EXPECT_FALSE(m_bar->GetIdlePicture() && m_bar->GetIdlePicture()->IsVisible());
    // Preview hides the palettes and the strips and shows the idle picture.
    Click(kToolBarHeader0 + 3);
    Posted();
    for (u32 mode = 0; mode < 3; ++mode) {
        EXPECT_FALSE(m_bar->GetPaletteWindow(mode)->IsVisible());
        EXPECT_FALSE(m_bar->GetStripWindow(6, mode)->IsVisible());
    }
    EXPECT_EQ(m_bar->GetShownPalette(), nullptr);
}

TEST_F(ToolBarTest, EyedropperPicksShowTheirPageChecked) {
    Build();
    // The eyedropper is a tool of the mode in use: its header is checked.
    Click(kToolBarHeader0);
    // The line is chosen before the eyedropper so that the pick has a tool to return to: 6 and not
    // the 5 that construct starts with.
    Click(kToolBarLine);
    Click(kToolBarEyedropper0);
    Posted();
    // The pick carries the kind in a, here 0 for a block, then shape 5 and rotation 2. The item to
    // be selected is 0xEAEA0000 | 2 << 8 | 5 = 0xEAEA0205.
    const sQNMessage block{kViewMsgEyedropperPick, 0, 5, 2};
    Server().Post(&block);
    EXPECT_EQ(Posted(), (std::vector<sQNMessage>{Mode(0), Tool(6)}));
    EXPECT_EQ(Page(0, 0)->GetSelection(), 0xEAEA0205u);
    EXPECT_TRUE(m_bar->GetPaletteWindow(0)->IsVisible());

    Click(kToolBarHeader0 + 1);
    Posted();
    // Kind 1 is a paint and b its texture id. 0x00000020 belongs to category 0, which the paints
    // show on page 2, so the combo box has to move there and item 0x230020 to be selected. The
    // mode's own tool, 8, comes back.
    const sQNMessage paint{kViewMsgEyedropperPick, 1, 0x00000020, 0};
    Server().Post(&paint);
    EXPECT_EQ(Posted(), (std::vector<sQNMessage>{Mode(1), Tool(8)}));
    EXPECT_EQ(Panel(1)->GetComboBox()->GetSelection(), 2);
    EXPECT_EQ(Page(1, 2)->GetSelection(), 0x230020u);
    EXPECT_TRUE(Page(1, 2)->IsVisible());

    // Once its window is gone the tool bar hears no more picks: the handler is deleted with
    // its last reference, and a pick delivered afterwards reaches nothing.
    Root().DestroyChild(m_window);
    // Both pointers are set to null after their release, or TearDown would release them a second
    // time.
    m_window->Release();
    m_window = nullptr;
    m_bar->Release();
    m_bar = nullptr;
    Server().Post(&block);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(ToolBarTest, ThePalettePostsChoicesAndPlacesItsItems) {
    Build();
    cTexturePalette* palette = m_bar->GetPalette();
    struct sChoice {
        u32 set;
        u32 item;
        std::vector<sQNMessage> posts;
    };
    // The selection is posted before the tool, so the tool starts with the new shape or texture.
    // For blocks the item splits into its low byte and the byte above: 0x0205 is shape 5, rotation
    // 2. A set that is none of the three posts nothing, though OnEvent still answers true.
    const sChoice choices[] = {
        {kPaletteBlocks, 0x0205, {{kViewCmdSelectShape, 5, 2, 0}, {kViewCmdSelectTool, 20, 0, 0}}},
        {kPalettePaints,
         0x0002,
         {{kViewCmdSelectTexture, 2, 0, 0}, {kViewCmdSelectTool, 20, 0, 0}}},
        {kPaletteDecals,
         0x0007,
         {{kViewCmdSelectTexture, 7, 0, 0}, {kViewCmdSelectTool, 20, 0, 0}}},
        {0x12345678, 0x0002, {}},
    };
    for (const sChoice& c : choices) {
        EXPECT_TRUE(palette->OnEvent(nullptr, kTabMsgChoice, c.set, c.item));
        EXPECT_EQ(Posted(), c.posts);
    }

    // Blocks: four columns of rotations 3 to 0, eight rows of shapes.
    const sGridLayout& blocks = Page(0, 0)->GetLayout();
    ASSERT_EQ(blocks.placed.size(), 32u);
    // The items are placed column by column. Item 9 is in column 9 / 8 = 1 and row 9 % 8 = 1:
    // rotation 3 - 1 = 2 and shape 1, so its id is 0xEAEA0201 and it stands at (42, 42).
    for (u32 i = 0; i < 32; ++i) {
        const u32 rotation = 3 - i / 8;
        const u32 shape = i % 8;
        EXPECT_EQ(blocks.placed[i].item->GetWindow()->GetID(), 0xEAEA0000 | rotation << 8 | shape);
        EXPECT_EQ(blocks.placed[i].left, 5 + 37 * static_cast<i32>(i / 8));
        EXPECT_EQ(blocks.placed[i].top, 5 + 37 * static_cast<i32>(shape));
    }

    // Paints: case-insensitive order with 5-pixel gaps; colours without gaps, wrapping once x
    // passes 133.
    const sGridLayout& walls = Page(1, 0)->GetLayout();
    ASSERT_EQ(walls.placed.size(), 3u);
    // The names sort as A, b, c, so texture 2 comes before texture 1. At 32 wide with a gap of 5
    // they start at 5, 42 and 79.
    const u32 order[3] = {0x230002, 0x230001, 0x230003};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(walls.placed[i].item->GetWindow()->GetID(), order[i]);
        EXPECT_EQ(walls.placed[i].left, 5 + 37 * static_cast<i32>(i));
        EXPECT_EQ(walls.placed[i].top, 5);
    }
    const sGridLayout& colours = Page(1, 3)->GetLayout();
    ASSERT_EQ(colours.placed.size(), 12u);
    for (u32 i = 0; i < 12; ++i) {
        // Ten colours of 14 pixels fill a row: the tenth starts at 5 + 9 * 14 = 131, and the next
        // x, 145, is past 133, so the eleventh goes to 5 in a row 14 lower. The colours follow
        // their ids; sorted as text, colour10 would come before colour2.
        const i32 x = 5 + 14 * static_cast<i32>(i % 10);
        EXPECT_EQ(colours.placed[i].left, x) << i;
        EXPECT_EQ(colours.placed[i].top, i < 10 ? 5 : 19) << i;
        EXPECT_EQ(colours.placed[i].item->GetWindow()->GetID(), 0x230010 + i);
    }
}

// Layout cells stand at column x 16 + 5 and row x 16 below the groups before them, each group
// leaving 13 plus its height; what no layout names follows below them, flowed; a category
// placed wholly by its layouts adds nothing more.
TEST_F(ToolBarTest, LayoutsPlaceTheirCellsAndTheRestOfTheCategoryFollows) {
    AddTexture(0x05000040, "door", 16, 0x1111);
    AddTexture(0x05000041, "sign", 32, 0x2222);
    AddTexture(0x05000042, "lamp", 16, 0x3333);
    AddTexture(0x07000043, "bench", 16, 0x4444);
    AddTexture(0x07000044, "tub", 32, 0x5555);
    AddTexture(0x07000045, "Post", 16, 0x6666);
    TempFolder root;
    // A line of a layout gives the column, the row and the texture's name, so "lamp" goes to
    // column 1, row 1.
    root.MakeFile("B.plt", "1,1,\"lamp\"\r\n");
    root.MakeFile("A.plt", "0,0,\"door\"\r\n2,0,\"sign\"\r\n");
    root.MakeFile("C.plt", "0,0,\"bench\"\r\n");
    // B is laid out first, yet A's page is expected at index 0, so the pages do not follow the
    // order of these calls.
    for (const char* name : {"B.plt", "A.plt"}) {
        m_library.LayoutPalette(
            5, cQNString(plat::MapToWindowsPath(root.Path() + "/" + name, false).c_str()));
    }
    m_library.LayoutPalette(
        7, cQNString(plat::MapToWindowsPath(root.Path() + "/C.plt", false).c_str()));
    ASSERT_EQ(m_library.GetCategory(5).pages.size(), 2u);
    ASSERT_EQ(m_library.GetCategory(5).pages[0].height, 32u);

    struct sPlaced {
        u32 id;
        i32 left, top;
    };
    struct sCase {
        u32 category;
        bool thenCategory;
        std::vector<sPlaced> placed;
        i32 userValue;
    };
    // Cells are 16 pixels, so the sign in column 2 starts at 5 + 32 = 37. A page takes its height
    // plus 8 from the next one: after A, 32 high, the lamp's row 1 is at 5 + 40 + 16 = 61. B is 32
    // high as well, one empty row and the lamp's 16, which makes the user value 85.
    const sCase cases[] = {
        // A (32 high) then B (lamp at column 1, row 1; 32 high).
        {5, false, {{0x230040, 5, 5}, {0x230041, 37, 5}, {0x230042, 21, 61}}, 5 + 40 + 40},
        // Wholly placed by its layouts: the category adds nothing.
        {5, true, {{0x230040, 5, 5}, {0x230041, 37, 5}, {0x230042, 21, 61}}, 5 + 40 + 40},
        // C (16 high), then the rest in name order with 5-pixel gaps.
        {7, true, {{0x230043, 5, 5}, {0x230045, 5, 34}, {0x230044, 26, 34}}, 5 + 24},
    };
    cTexturePalette palette;
    for (const sCase& c : cases) {
        // Shows as 50, 51 or 71: the category, then whether the rest of it was added.
        SCOPED_TRACE(c.category * 10 + c.thenCategory);
        auto* grid = new cItemGridPanel();
        Keep(grid);
        grid->SetRect(0, 0, 162, 100);
        EXPECT_TRUE(palette.FillLayouts(grid, &m_library, c.category));
        // The user value tells where the layouts ended, so FillLayouts has to run before
        // FillCategory. In category 7 it is 5 + 16 + 8 = 29, and the flowed items start 5 below,
        // at 34; the tub follows the 16 wide post at 5 + 16 + 5 = 26.
        EXPECT_EQ(grid->GetUserValue(), c.userValue);
        if (c.thenCategory) {
            palette.FillCategory(grid, &m_library, c.category);
        }
        const std::vector<sGridItem>& placed = grid->GetLayout().placed;
        ASSERT_EQ(placed.size(), c.placed.size());
        for (size_t i = 0; i < placed.size(); ++i) {
            EXPECT_EQ(placed[i].item->GetWindow()->GetID(), c.placed[i].id) << i;
            EXPECT_EQ(placed[i].left, c.placed[i].left) << i;
            EXPECT_EQ(placed[i].top, c.placed[i].top) << i;
        }
    }
    // The flag marks a texture that a layout has placed. It keeps FillCategory from adding the
    // bench a second time, while the tub, which no layout names, goes without it and is flowed.
    for (u32 id : {0x05000040u, 0x05000041u, 0x05000042u, 0x07000043u}) {
        EXPECT_NE(m_library.FindById(id)->GetFlags() & kTextureLayoutFlag, 0u) << id;
    }
    EXPECT_EQ(m_library.FindById(0x07000044)->GetFlags() & kTextureLayoutFlag, 0u);
}

// Each block picture's first cell: the blue-grey ground around a 26 x 26 preview at (3, 3),
// a picture of its own for each shape.
TEST_F(ToolBarTest, BlockPreviewsDrawEachShapeInsideItsCell) {
    Build();
    const sGridLayout& blocks = Page(0, 0)->GetLayout();
    ASSERT_EQ(blocks.placed.size(), 32u);
    std::set<std::vector<u16>> pictures;
    // Items 24 to 31 are the last column, rotation 3 - 24 / 8 = 0, so the loop sees the eight
    // shapes unturned, one picture each.
    for (u32 i = 24; i < 32; ++i) {
        SCOPED_TRACE(i);
        auto* button = dynamic_cast<cQNWinBtn*>(blocks.placed[i].item->GetWindow());
        ASSERT_NE(button, nullptr);
        cQNBuffer* picture = button->GetImage();
        ASSERT_NE(picture, nullptr);
        // Four state cells of 32 pixels lie side by side, 4 * 32 = 128; the loops below read the
        // first.
        ASSERT_EQ(picture->GetWidth(), 128u);
        ASSERT_EQ(picture->GetHeight(), 32u);
        const u16 ground = static_cast<u16>(picture->RGBToPixel(95, 95, 127));
        std::vector<u16> inside;
        u32 drawn = 0;
        for (i32 y = 0; y < 32; ++y) {
            for (i32 x = 0; x < 32; ++x) {
                const u16 p = PixelAt(picture, x, y);
                // The border is 3 wide on all sides: 3 to 28 is the 26 x 26 preview, and 29 to 31
                // is ground again.
                if (x < 3 || y < 3 || x >= 29 || y >= 29) {
                    EXPECT_EQ(p, ground) << x << "," << y;
                } else {
                    inside.push_back(p);
                    drawn += p != ground;
                }
            }
        }
        // A preview must show something without covering its whole square of 676 pixels, so that
        // some ground stays visible around the shape.
        EXPECT_GT(drawn, 40u);
        EXPECT_LT(drawn, 26u * 26u);
        pictures.insert(inside);
    }
    // The set drops equal pictures, so eight entries mean that no two shapes look the same.
    EXPECT_EQ(pictures.size(), 8u);
}

TEST_F(ToolBarTest, ButtonPicturesFrameOnlyTheirStateCells) {
    cQNBuffer* source = MakeBuffer(8, 8, 0x1111);
    // A rectangle without width and a missing source are both refused with null, so a caller has
    // to check before using the picture.
    EXPECT_EQ(cTexturePalette::MakeButtonImage(source, {0, 0, 0, 8}, true), nullptr);
    EXPECT_EQ(cTexturePalette::MakeButtonImage(nullptr, {0, 0, 8, 8}, true), nullptr);
    for (bool framed : {false, true}) {
        SCOPED_TRACE(framed);
        cQNBuffer* picture = cTexturePalette::MakeButtonImage(source, {0, 0, 8, 8}, framed);
        ASSERT_NE(picture, nullptr);
        // Four cells of 8 pixels start at x 0, 8, 16 and 24. The first is expected plain in both
        // rounds, the second has a frame only when one is asked for, and the third and fourth have
        // theirs in both.
        EXPECT_EQ(picture->GetWidth(), 32u);
        EXPECT_EQ(PixelAt(picture, 0, 0), 0x1111);
        EXPECT_EQ(PixelAt(picture, 4, 4), 0x1111);
        // Each framed cell: its outer colour on the right and bottom edges, the inner one
        // drawn last from the top-left corner.
        EXPECT_EQ(PixelAt(picture, 8, 0), framed ? picture->RGBToPixel(95, 95, 95) : 0x1111);
        EXPECT_EQ(PixelAt(picture, 15, 4), framed ? picture->RGBToPixel(63, 63, 63) : 0x1111);
        EXPECT_EQ(PixelAt(picture, 16, 0), picture->RGBToPixel(223, 223, 0));
        // Within the third cell x 23 is the right edge, 16 + 7, and y 7 the bottom edge, so both
        // probes meet the outer colour.
        EXPECT_EQ(PixelAt(picture, 23, 6), picture->RGBToPixel(191, 191, 0));
        EXPECT_EQ(PixelAt(picture, 20, 7), picture->RGBToPixel(191, 191, 0));
        EXPECT_EQ(PixelAt(picture, 24, 0), picture->RGBToPixel(191, 191, 0));
        EXPECT_EQ(PixelAt(picture, 31, 6), picture->RGBToPixel(127, 127, 0));
        // The middle of the fourth cell keeps the source's colour: a frame must not paint over the
        // picture inside it.
        EXPECT_EQ(PixelAt(picture, 28, 4), 0x1111);
        picture->Release();
    }
}

TEST_F(ToolBarTest, TheNavigationBarPostsItsCommandsAndKeepsItsKeys) {
    Build();
    cViewNavBar* nav = m_bar->GetNavBar();
    const std::pair<u32, u32> buttons[] = {
        {kNavZoomIn, 0x63CC699C},
        {kNavZoomOut, 0x63CC699D},
        {kNavTurnLeft, 0x63CC699E},
        {kNavTurnRight, 0x63CC699F},
    };
    for (const auto& [id, command] : buttons) {
        EXPECT_TRUE(nav->OnEvent(nullptr, kQNEventNotify, kQNBtnClicked, id));
        EXPECT_EQ(Posted(), (std::vector<sQNMessage>{{command, 0, 0, 0}}));
    }
    // An id that belongs to none of the four buttons is left unanswered, so another handler may
    // still take it.
    EXPECT_FALSE(nav->OnEvent(nullptr, kQNEventNotify, kQNBtnClicked, 0x1234));
    EXPECT_TRUE(nav->OnEvent(nullptr, kQNEventKeyDown, 0x1B, 0));
    // Key 0x73 is kept by the bar when Alt is held and let through without it, so the modifier has
    // to be tested along with the key.
    EXPECT_TRUE(nav->OnEvent(nullptr, kQNEventKeyDown, 0x73, kQNModAlt));
    EXPECT_FALSE(nav->OnEvent(nullptr, kQNEventKeyDown, 0x73, 0));
    // A second create event builds nothing more.
    cQNWin* window = m_window->GetChildByID(kNavBarWindowId);
    const u32 children = window->GetChildCount();
    EXPECT_TRUE(nav->OnEvent(window, kUIEventCreate, 0, 0));
    EXPECT_EQ(window->GetChildCount(), children);
}

// Without the user-interface library there is no frame class: no window is handed out.
class NoFrameClassTest : public WindowsTest {};

// The fixture derives from WindowsTest and not from PanelTest, whose SetUp would load the library.
TEST_F(NoFrameClassTest, CreateWindowAnswersFalse) {
    cTexturePalette palette;
    // The pointer starts as a value that is not null, so the null found afterwards must have been
    // written by CreateWindow. A caller may then test the pointer as well as the answer. The value
    // itself is never followed.
    cQNWin* window = reinterpret_cast<cQNWin*>(0x1);
    EXPECT_FALSE(palette.CreateWindow(&window, kPalettePaints));
    EXPECT_EQ(window, nullptr);
    auto* bar = new cToolBar();
    bar->AddRef();
    window = reinterpret_cast<cQNWin*>(0x1);
    EXPECT_FALSE(bar->CreateWindow(&window));
    EXPECT_EQ(window, nullptr);
    // The failed call leaves the bar alive, and the test gives back the reference it took itself.
    bar->Release();
}

} // namespace
} // namespace voxtest
