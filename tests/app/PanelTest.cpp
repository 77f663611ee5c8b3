// The panel widgets of the tool bar: the form panel's accordion, the tabbed panel's pages
// and the item grid's selection and glide.
#include "PanelTestSupport.h"

#include "editor/app/FormPanel.h"
#include "editor/app/ItemGridPanel.h"
#include "editor/app/TabbedPanel.h"
#include "editor/model/FrameClock.h"
#include "framework/windows/QNWinComboBox.h"
#include "framework/windows/QNWinScrollBar.h"

#include <cmath>

namespace voxtest {
namespace {

// The made-up time in milliseconds that the frame clock reads through Now. GridTest's SetUp starts
// it at 1000 and Advance moves it on, so a glide takes exactly as long as the test says.
u32 g_now = 0;
u32 Now() {
    return g_now;
}

// A notify target that logs what reaches it.
class cOwner : public cQNWin {
public:
    // Keeps a copy, since the tests pass messages that live on the stack, and answers true so that
    // the message counts as handled.
    bool DoMessage(const sQNMessage* m) override {
        got.push_back(*m);
        return true;
    }
    std::vector<sQNMessage> got;
};

class FormPanelTest : public PanelTest {
protected:
    // Two groups: headers 75 x 20 and 75 x 30 over contents 140 x 100 and 120 x 50.
    cFormPanel* Build() {
        // The test drops its own reference to a button or container once it is handed over, so
        // m_headers and m_containers are borrowed and stay valid only while the panel holds its
        // groups. Headers take the ids 0x100 and 0x101, items 0x200 and 0x201.
        m_owner = new cOwner();
        Keep(m_owner);
        Root().AddChild(m_owner);
        auto* panel = new cFormPanel();
        Keep(panel);
        const i32 headers[2] = {20, 30};
        const i32 contents[2][2] = {{140, 100}, {120, 50}};
        for (u32 i = 0; i < 2; ++i) {
            auto* container = new cItemContainer();
            container->AddRef();
            m_headers[i] = MakeButton(0x100 + i, 75, headers[i], true);
            EXPECT_TRUE(container->SetHeader(m_headers[i]));
            m_headers[i]->Release();
            cIQNWinBtn* item = MakeButton(0x200 + i, contents[i][0], contents[i][1]);
            EXPECT_TRUE(container->AddItem(item));
            item->Release();
            EXPECT_TRUE(panel->AddContainer(container));
            m_containers[i] = container;
            container->Release();
        }
        m_owner->AddChild(panel);
        return panel;
    }
    // A header click as the button delivers it: toggled, then notified.
    void ClickHeader(cFormPanel* panel, u32 i) {
        // The toggle comes before the message, so a click on the open group's header arrives with
        // that header unchecked; this is the case in which the group is expected to close.
        m_headers[i]->SetChecked(!m_headers[i]->IsChecked());
        const sQNMessage click{kQNEventNotify, kQNBtnClicked, 0x100 + i, 0};
        EXPECT_TRUE(panel->DoMessage(&click));
    }
    cOwner* m_owner = nullptr;
    cIQNWinBtn* m_headers[2] = {};
    cItemContainer* m_containers[2] = {};
};

// The contents share the left column, 140 wide like the widest of them, and the headers stand
// right of it, from 140 to 140 + 75 = 215. GetHeight gives the header column, 20 + 30 = 50. A
// container starts at its header's top, so the second runs from 20 to 20 + 50 = 70.
TEST_F(FormPanelTest, LaysOutHeadersLeftOfTheirContents) {
    cFormPanel* panel = Build();
    cIFormPanel* face = panel;
    EXPECT_EQ(face->GetWidth(), 140);
    EXPECT_EQ(face->GetHeight(), 50);
    EXPECT_EQ(panel->GetRectRef(), (sQNRect{0, 0, 215, 110}));
    EXPECT_EQ(m_headers[0]->GetWindow()->GetRectRef(), (sQNRect{140, 0, 215, 20}));
    EXPECT_EQ(m_headers[1]->GetWindow()->GetRectRef(), (sQNRect{140, 20, 215, 50}));
    EXPECT_EQ(m_containers[0]->GetRectRef(), (sQNRect{0, 0, 140, 100}));
    EXPECT_EQ(m_containers[1]->GetRectRef(), (sQNRect{0, 20, 120, 70}));
    EXPECT_FALSE(m_containers[0]->IsVisible());
    EXPECT_FALSE(m_containers[1]->IsVisible());

    auto* empty = new cFormPanel();
    Keep(empty);
    Root().AddChild(empty);
    EXPECT_EQ(empty->GetRectRef(), (sQNRect{0, 0, 0, 0}));
    EXPECT_EQ(static_cast<cIFormPanel*>(empty)->GetWidth(), 0);

    EXPECT_FALSE(empty->AddContainer(nullptr));
}

TEST_F(FormPanelTest, ClicksOpenOneGroupAndReachTheOwner) {
    cFormPanel* panel = Build();
    struct sStep {
        const char* what;
        i32 header; // -1: an item click
        i32 open;   // the open group afterwards, -1 none
    };
    // The steps build on one another: the second needs the group that the first one opened, the
    // item click needs group 1 open, and the last clicks the header that is still checked.
    const sStep steps[] = {
        {"a closed header opens its group", 0, 0},
        {"a second header closes the first", 1, 1},
        {"an item leaves the group open", -1, 1},
        {"the checked header closes everything", 1, -1},
    };
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.what);
        m_owner->got.clear();
        u32 id = 0;
        if (step.header >= 0) {
            ClickHeader(panel, static_cast<u32>(step.header));
            id = 0x100 + static_cast<u32>(step.header);
        } else {
            id = 0x201;
            // An item click enters at its container, not at the panel, and still has to reach the
            // owner, once and with its own id.
            const sQNMessage click{kQNEventNotify, kQNBtnClicked, id, 7};
            EXPECT_TRUE(m_containers[1]->DoMessage(&click));
        }
        ASSERT_EQ(m_owner->got.size(), 1u);
        EXPECT_EQ(m_owner->got[0].b, id);
        for (i32 i = 0; i < 2; ++i) {
            // With open at -1 no index matches, so both groups are expected hidden and both
            // headers unchecked.
            EXPECT_EQ(m_containers[i]->IsVisible(), i == step.open) << i;
            EXPECT_EQ(m_headers[i]->IsChecked(), i == step.open) << i;
        }
        EXPECT_EQ(panel->GetSelected(), step.open < 0 ? nullptr : m_containers[step.open]);
    }
    m_owner->got.clear();
    // A notification that is not a click is refused by panel and container alike, even with a
    // header's id, and is not passed on.
    const sQNMessage other{kQNEventNotify, 2, 0x100, 0};
    EXPECT_FALSE(panel->DoMessage(&other));
    EXPECT_FALSE(m_containers[0]->DoMessage(&other));
    EXPECT_TRUE(m_owner->got.empty());
}

class GridTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        GetFrameClock().Init();
        // The time source goes in before the Tick, so the clock stands at 1000 before a grid reads
        // it.
        GetFrameClock().SetTimeSource(&Now);
        g_now = 1000;
        GetFrameClock().Tick();
    }
    void TearDown() override {
        // The frame clock is shared, so a time source left in place would hold it still for later
        // tests.
        GetFrameClock().SetTimeSource(nullptr);
        PanelTest::TearDown();
    }
    // Rows stand 37 apart, the 32 of an item and a gap of 5, and begin at 5. The content therefore
    // ends at 5 + 37 * (rows - 1) + 32: 74 for two rows, 296 for eight.
    cItemGridPanel* MakeGrid(cQNWin* parent, i32 height, i32 rows) {
        auto* grid = new cItemGridPanel();
        Keep(grid);
        grid->SetRect(0, 0, 162, height);
        for (i32 r = 0; r < rows; ++r) {
            cIQNWinBtn* item = MakeButton(0x230000 + static_cast<u32>(r), 32, 32, true);
            grid->AddItemAt(item, 5, 5 + 37 * r);
            item->Release();
        }
        parent->AddChild(grid);
        return grid;
    }
    // Moves the clock and nothing else. The grid takes up the new time in Draw, so a test that
    // wants the new scroll position draws after this call.
    void Advance(u32 ms) {
        g_now += ms;
        GetFrameClock().Tick();
    }
};

TEST_F(GridTest, ScrollBarFollowsTheContentAndTheStep) {
    auto* owner = new cOwner();
    Keep(owner);
    Root().AddChild(owner);
    cItemGridPanel* fits = MakeGrid(owner, 200, 2);
    EXPECT_EQ(fits->GetLayout().contentHeight, 74);
    EXPECT_FALSE(fits->GetScrollBar()->IsVisible());

    cItemGridPanel* grid = MakeGrid(owner, 100, 8);
    EXPECT_EQ(grid->GetLayout().contentHeight, 296);
    EXPECT_TRUE(grid->GetScrollBar()->IsVisible());
    grid->SetScrollStep(35);
    cIQNWinBtn* more = MakeButton(0x230010, 32, 32, true);
    // A ninth row, added after the step was set: it ends at 301 + 32 = 333, and the bar's range
    // must follow to (333 - 100) / 35 = 6.
    grid->AddItemAt(more, 5, 301);
    more->Release();
    i32 low = -1, high = -1;
    static_cast<cIQNWinScrollBar*>(grid->GetScrollBar())->GetRange(&low, &high);
    EXPECT_EQ(high, (333 - 100) / 35);

    owner->got.clear();
    // An unknown id is refused and leaves nothing selected. Selecting the same item twice answers
    // true both times but notifies the owner once, and the message carries 3 for item 0x230003.
    EXPECT_FALSE(grid->SetSelection(0x239999));
    EXPECT_EQ(grid->GetSelection(), kGridNoSelection);
    EXPECT_TRUE(grid->SetSelection(0x230003));
    EXPECT_TRUE(grid->SetSelection(0x230003));
    ASSERT_EQ(owner->got.size(), 1u);
    EXPECT_EQ(owner->got[0].id, kQNEventNotify);
    EXPECT_EQ(owner->got[0].a, kGridNotifySelection);
    EXPECT_EQ(owner->got[0].b, 3u);
}

TEST_F(GridTest, TheGlideRunsAtTheRampSpeedOfItsDistance) {
    struct sCase {
        i32 distance;
        float perSecond;
    };
    // The speed rises with the distance and is the same 550 pixels a second for 32 and for 100. At
    // 0.0025 a second a single pixel would take 400 seconds, so that case checks its rate and does
    // not run the glide.
    const sCase cases[] = {{1, 0.0025f}, {16, 266.128f}, {32, 550.0f}, {100, 550.0f}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.distance);
        cItemGridPanel* fresh = MakeGrid(&Root(), 100, 8);
        fresh->AnimateScrollTo(c.distance);
        EXPECT_NEAR(fresh->GetRamp().GetRate() * 1000.0f, c.perSecond, 0.01f);
        if (c.distance > 1) {
            // Cuts the duration to whole milliseconds and adds one to get past the end: 100 / 550
            // * 1000 = 181.8 gives 182.
            Advance(static_cast<u32>(c.distance / c.perSecond * 1000.0f) + 1);
            EXPECT_TRUE(fresh->Draw());
            EXPECT_EQ(fresh->GetScrollPosition(), c.distance);
            EXPECT_FALSE(fresh->IsAnimating());
        }
    }
    cItemGridPanel* grid = MakeGrid(&Root(), 100, 8);
    // 32 pixels take about 58 ms; the first item follows the ramp.
    cQNWin* first = grid->GetLayout().placed[0].item->GetWindow();
    grid->ScrollTo(0);
    const i32 top = first->GetTop();
    grid->AnimateScrollTo(32);
    EXPECT_NEAR(static_cast<float>(grid->GetRamp().GetEnd() - GetFrameClock().GetTime()), 58.0f,
                1.0f);
    // Half of the 58 ms: 29 * 0.55 is about 16 pixels, and the first item must have moved up by as
    // much.
    Advance(29);
    grid->Draw();
    EXPECT_TRUE(grid->IsAnimating());
    const i32 halfway = grid->GetScrollPosition();
    EXPECT_NEAR(halfway, 16, 1);
    EXPECT_EQ(first->GetTop(), top - halfway);
    // A new target mid-way starts from where the ramp stands.
    grid->AnimateScrollTo(0);
    EXPECT_NEAR(grid->GetRamp().ValueAt(GetFrameClock().GetTime()), 16.0f, 1.0f);
    // The way back is about 16 pixels at some 266 a second, near 60 ms, so 200 ms are enough to
    // end it.
    Advance(200);
    grid->Draw();
    EXPECT_EQ(grid->GetScrollPosition(), 0);
    EXPECT_EQ(first->GetTop(), top);
}

// The scroll bar counts steps of the grid's scroll step; its last position shows the
// content's end, so that a long page's last items come into view by the bar and by a reveal.
TEST_F(GridTest, TheScrollBarBringsEveryItemIntoView) {
    // As the palette builds a page: items, the step, then the parent.
    auto* grid = new cItemGridPanel();
    Keep(grid);
    grid->SetRect(0, 0, 162, 100);
    for (u32 r = 0; r < 8; ++r) {
        cIQNWinBtn* item = MakeButton(0x230000 + r, 32, 32, true);
        grid->AddItemAt(item, 5, 5 + 37 * static_cast<i32>(r));
        item->Release();
    }
    grid->SetScrollStep(35);
    Root().AddChild(grid);
    auto* bar = static_cast<cIQNWinScrollBar*>(grid->GetScrollBar());
    i32 low = -1, high = -1;
    bar->GetRange(&low, &high);
    ASSERT_EQ(high, (296 - 100) / 35);
    // Runs a glide to its end and answers where it stopped. The longest way in this test is 196
    // pixels, about 356 ms at 550 a second, well inside the 2000.
    const auto settle = [&]() {
        Advance(2000);
        grid->Draw();
        EXPECT_FALSE(grid->IsAnimating());
        return grid->GetScrollPosition();
    };
    struct sCase {
        i32 position;
        i32 pixels;
    };
    // Positions below the last count plain steps, 2 * 35 = 70. The last one, 5, goes to 196 and
    // not to 175, or the bar could not reach the bottom 21 pixels.
    const sCase cases[] = {{2, 70}, {high, 296 - 100}, {1, 35}, {0, 0}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.position);
        bar->SetValue(c.position);
        EXPECT_EQ(settle(), c.pixels);
    }
    cQNWin* last = grid->GetLayout().placed[7].item->GetWindow();
    bar->SetValue(high);
    settle();
    EXPECT_EQ(last->GetRectRef().bottom, grid->GetHeight());
    EXPECT_TRUE(last->IsVisible());
    // A reveal moves the bar to the item's step, or to the end.
    struct sReveal {
        u32 id;
        i32 pixels;
    };
    // Item 3 starts at 116, in step 116 / 35 = 3, so the grid goes to 105. Item 6 starts at 227,
    // which would be step 6; the bar ends at 5, so the grid goes to its end, 196, and shows the
    // item from 31 to 63.
    const sReveal reveals[] = {{0x230003, 105}, {0x230000, 0}, {0x230006, 296 - 100}};
    for (const sReveal& r : reveals) {
        SCOPED_TRACE(r.id);
        EXPECT_TRUE(grid->SelectAndReveal(r.id));
        EXPECT_EQ(settle(), r.pixels);
        // The ids count up from 0x230000 in placing order, so the last digit is the index.
        const sQNRect& shown = grid->GetLayout().placed[r.id & 0xF].item->GetWindow()->GetRectRef();
        EXPECT_GE(shown.top, 0);
        EXPECT_LE(shown.bottom, grid->GetHeight());
    }
}

class TabTest : public GridTest {};

TEST_F(TabTest, PlacesItsPartsFromTheRectangleAndSwitchesPages) {
    auto* owner = new cOwner();
    Keep(owner);
    Root().AddChild(owner);
    auto* panel = new cTabbedPanel();
    Keep(panel);
    panel->SetRect(0, 0, 189, 139);
    panel->SetID(0xA429FBBB);
    cItemGridPanel* grids[2];
    for (u32 i = 0; i < 2; ++i) {
        grids[i] = new cItemGridPanel();
        Keep(grids[i]);
        grids[i]->SetRect(0, 0, 162, 100);
        cIQNWinBtn* item = MakeButton(0x230000 + i, 14, 14, true);
        grids[i]->AddItemAt(item, 5, 5);
        item->Release();
    }
    cIQNWinBtn* shared = MakeButton(0x230007, 14, 14, true);
    grids[1]->AddItemAt(shared, 40, 5);
    shared->Release();
    panel->AddPage(grids[0], cQNString("one"));
    owner->AddChild(panel);
    EXPECT_FALSE(panel->GetComboBox()->IsVisible());
    panel->AddPage(grids[1], cQNString("two"));
    EXPECT_TRUE(panel->GetComboBox()->IsVisible());
    EXPECT_EQ(panel->GetComboBox()->GetRectRef(), (sQNRect{15, 55, 180, 69}));
    // The pages lose the 162 x 100 they were given: the panel lays both over the same area, one
    // pixel inside the frame lines at the left, top and right.
    EXPECT_EQ(grids[0]->GetRectRef(), (sQNRect{10, 82, 180, 134}));
    EXPECT_EQ(grids[1]->GetRectRef(), (sQNRect{10, 82, 180, 134}));
    EXPECT_EQ(panel->GetFrameLineRect(), (sQNRect{9, 81, 181, 134}));
    EXPECT_EQ(panel->GetImageRect(), (sQNRect{0, 0, 64, 48}));

    // The frame lines, by probes of the panel's own buffer.
    panel->Draw();
    // Read after the Draw, which paints the lines. The right and bottom ones are expected at 181
    // and 134 themselves, the far edges of GetFrameLineRect.
    cQNBuffer* buffer = panel->GetOwnBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(PixelAt(buffer, 9, 100), panel->MakeColor(190, 190, 190));
    EXPECT_EQ(PixelAt(buffer, 100, 81), panel->MakeColor(190, 190, 190));
    EXPECT_EQ(PixelAt(buffer, 181, 100), panel->MakeColor(250, 250, 250));
    EXPECT_EQ(PixelAt(buffer, 100, 134), panel->MakeColor(250, 250, 250));

    // The combo box shows each page.
    for (i32 page = 1; page >= 0; --page) {
        panel->GetComboBox()->SetSelection(page, true);
        EXPECT_EQ(grids[0]->IsVisible(), page == 0);
        EXPECT_EQ(grids[1]->IsVisible(), page == 1);
    }

    // A choice clears the other pages and reaches the owner twice.
    EXPECT_TRUE(grids[0]->SetSelection(0x230000));
    owner->got.clear();
    // The message names the item by its full id, 0x230001. Both messages to the owner carry 1
    // instead, and the second adds the panel's own id.
    const sQNMessage chosen{kQNEventNotify, kGridNotifyChosen, 0x230001, 0};
    panel->DoMessage(&chosen);
    EXPECT_EQ(grids[0]->GetSelection(), kGridNoSelection);
    EXPECT_EQ(grids[1]->GetSelection(), 0x230001u);
    ASSERT_EQ(owner->got.size(), 2u);
    EXPECT_EQ(owner->got[0], (sQNMessage{kQNEventNotify, kGridNotifyChosen, 1, 0}));
    EXPECT_EQ(owner->got[1], (sQNMessage{kTabMsgChoice, 0xA429FBBB, 1, 0}));

    // SelectItem: a texture key seeks the item with the page hint of its top byte; a grid
    // that already holds the key is skipped; a hint past the pages selects no page.
    struct sSelect {
        u32 key;
        bool found;
        i32 page;
    };
    // Key 0x01000007 selects item 7 on page 1; repeated, it finds that item selected and shown,
    // and answers false. Key 0 goes back to page 0. Hint 9 names no page, so item 1 is found while
    // the combo box stays at 0. Item 0x99 is on neither page.
    const sSelect selects[] = {
        {0x01000000 | 0x0007, true, 1},  {0x01000000 | 0x0007, false, 1},
        {0x00000000 | 0x0000, true, 0},  {0x09000000 | 0x0001, true, 0},
        {0x00000000 | 0x0099, false, 0},
    };
    for (const sSelect& s : selects) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(panel->SelectItem(s.key), s.found);
        EXPECT_EQ(panel->GetComboBox()->GetSelection(), s.page);
    }
    // The second grid is the visible one here although the combo box reads 0, as the key with hint
    // 9 did not move the box.
    EXPECT_TRUE(grids[1]->IsVisible());
    // Another page chosen meanwhile: the page whose grid still holds the item comes back
    // with its selection, once; the same key again finds it shown and answers false.
    panel->GetComboBox()->SetSelection(0, true);
    ASSERT_TRUE(grids[0]->IsVisible());
    ASSERT_FALSE(grids[1]->IsVisible());
    EXPECT_TRUE(panel->SelectItem(0x01000001));
    EXPECT_EQ(panel->GetComboBox()->GetSelection(), 1);
    EXPECT_TRUE(grids[1]->IsVisible());
    EXPECT_FALSE(grids[0]->IsVisible());
    EXPECT_EQ(grids[1]->GetSelection(), 0x230001u);
    EXPECT_FALSE(panel->SelectItem(0x01000001));
    EXPECT_TRUE(grids[1]->IsVisible());

    const sQNMessage corner{kTabMsgCornerImage, 0x12345, 0x54321, 0};
    EXPECT_FALSE(panel->DoMessage(&corner));
    EXPECT_EQ(panel->GetCornerImage(), nullptr);
}

} // namespace
} // namespace voxtest
