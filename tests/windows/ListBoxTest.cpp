// List boxes: the notification table, the scroll bar's life, the colour prefix by pixels,
// sorting, double clicks by the clock, and operations on empty lists and bad indices.
#include "WindowTestSupport.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/windows/QNWinListBox.h"
#include "framework/windows/QNWinScrollBar.h"

namespace {

using voxtest::cProbeWin;
using voxtest::cTestClock;
using voxtest::N;
using voxtest::sEvent;
using voxtest::W;
using voxtest::WindowsTest;

// Each list gets this ID. It comes back as the second value of notifications 6 and 7, while 16
// carries the list's pointer and 17 the selected index.
constexpr u32 kId = 0x66;

class ListBoxTest : public WindowsTest {
protected:
    // A list box of 100 x 60 at (10, 10) in a logging probe at (100, 100): rows of 8
    // pixels, seven of them.
    cQNWinListBox* Add(std::initializer_list<const char*> items = {}, i32 height = 60) {
        // The order is fixed: the list has its ID and font before it joins the parent, and its
        // rectangle before Init. With the default height, 60 less one pixel of border at top and
        // bottom leaves 58, which holds seven rows of 8 and 2 spare pixels.
        EXPECT_TRUE(Resources().Init());
        m_parent = Make(&Root(), {100, 100, 500, 400}, 0x0101);
        auto* list = new cQNWinListBox();
        Keep(list);
        list->SetID(kId);
        list->SetFont(TestFont(8));
        EXPECT_TRUE(m_parent->AddChild(list));
        list->SetRect(10, 10, 110, 10 + height);
        EXPECT_TRUE(list->Init());
        for (const char* item : items) {
            // Index -2 appends, so the items stand in the order given. None of this selects
            // anything: a fresh list has selection -1.
            list->InsertString(item, -2);
        }
        // Adding and filling the list may log events on the parent. Clearing here lets a test
        // compare the whole log with what its own calls caused.
        m_log.clear();
        return list;
    }
    // A change of selection reaches the parent as a pair, first 16 with the list's pointer, then 6
    // with its ID. Comparing the vectors checks this order as well as the values.
    std::vector<sEvent> Changed(cQNWin* list) {
        return {{m_parent, kQNEventNotify, 16, W(list), 0}, {m_parent, kQNEventNotify, 6, kId, 0}};
    }
    // The pair for an activation, by Enter or by a double click: 17 with the index, which may be
    // -1, then 7 with the ID.
    std::vector<sEvent> Activated(cQNWin*, i32 selection) {
        return {{m_parent, kQNEventNotify, 17, N(selection), 0},
                {m_parent, kQNEventNotify, 7, kId, 0}};
    }
    // Takes the first vector by value, since it appends to it and returns it.
    static std::vector<sEvent> Join(std::vector<sEvent> a, const std::vector<sEvent>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    std::vector<std::string> Items(cQNWinListBox* list) {
        std::vector<std::string> out;
        for (i32 i = 0; i < list->GetCount(); ++i) {
            cQNString text;
            // The text is copied into a std::string, so tests compare contents rather than the
            // list's own string objects.
            EXPECT_TRUE(list->GetItemText(i, &text));
            out.push_back(text.Text());
        }
        return out;
    }
    // The pixels of a row's text area on the screen.
    std::vector<u16> Row(cQNWinListBox* list, i32 row) {
        // Painting must happen first, or the pixels would show the state before the latest
        // SetColor or SetFlags. The row is counted from the top of the view, so it equals the item
        // index only while the list is not scrolled.
        Manager().Update();
        const sQNRect& abs = list->GetAbsRectRef();
        std::vector<u16> out;
        const i32 top = abs.top + 1 + row * list->GetRowHeight();
        for (i32 y = top; y < top + list->GetRowHeight(); ++y) {
            // The columns run from 3, where the text begins, to 59. That leaves out the border and
            // gives 57 x 8 pixels per row at a row height of 8, in the same order for each row, so
            // two results compare directly.
            for (i32 x = abs.left + 3; x < abs.left + 60; ++x) {
                out.push_back(BufferPixel(static_cast<u32>(x), static_cast<u32>(y)));
            }
        }
        return out;
    }
    bool Click(cQNWinListBox* list, i32 row, u32 type) {
        const sQNRect& abs = list->GetAbsRectRef();
        // Aims at the middle of the row: row 1 gives 1 + 8 + 4 = 13 pixels below the top. The 8 is
        // written out, so this fits only lists with the 8 pixel font and no scrolling. The state
        // is 0x10, left button held, for a press and 0 for a release.
        return Mouse(type, abs.left + 20, abs.top + 1 + row * 8 + 4,
                     type == kQNEventLButtonDown ? 0x10 : 0);
    }

    cProbeWin* m_parent = nullptr;
};

// Each row of the table runs on a new list of "a", "b", "c" with the focus and no selection. After
// the action it compares the selection, the items and the logged events. In SetSelection, true
// asks for the notification and false is silent, which is how rows prepare a selection without
// adding to the log.
TEST_F(ListBoxTest, NotificationTable) {
    struct sRow {
        const char* name;
        std::function<void(ListBoxTest*, cQNWinListBox*)> act;
        i32 selection;
        std::vector<std::string> items;
        std::function<std::vector<sEvent>(ListBoxTest*, cQNWinListBox*)> expected;
    };
    const std::vector<sRow> rows = {
        {"the same index again notifies again",
         [this](ListBoxTest*, cQNWinListBox* l) {
             l->SetSelection(1, true);
             l->SetSelection(1, true);
         },
         1,
         {"a", "b", "c"},
         [this](ListBoxTest*, cQNWinListBox* l) {
             return Join(this->Changed(l), this->Changed(l));
         }},
        {"Enter with nothing selected",
         [this](ListBoxTest*, cQNWinListBox*) { this->KeyEvent(kQNEventKeyDown, 13); },
         -1,
         {"a", "b", "c"},
         [this](ListBoxTest*, cQNWinListBox* l) {
             // The notifications go out even though the index is -1, so a parent must be ready for
             // that value in 17. The key itself does not reach the parent, as it would appear in
             // the filtered log.
             return Join(this->Changed(l), this->Activated(l, -1));
         }},
        {"removing the selected last item moves up",
         [this](ListBoxTest*, cQNWinListBox* l) {
             l->SetSelection(2, false);
             // The selection was the last index, 2, which no longer exists, so it falls to 1 and
             // the parent is told once.
             EXPECT_TRUE(l->RemoveItem(2));
         },
         1,
         {"a", "b"},
         [this](ListBoxTest*, cQNWinListBox* l) { return this->Changed(l); }},
        {"removing the last by -2",
         [this](ListBoxTest*, cQNWinListBox* l) {
             l->SetSelection(2, false);
             // For removal, -2 names the last item just as it appends on insertion. Other negative
             // indices are refused, as -1 and -3 are further down.
             EXPECT_TRUE(l->RemoveItem(-2));
         },
         1,
         {"a", "b"},
         [this](ListBoxTest*, cQNWinListBox* l) { return this->Changed(l); }},
        {"removing the selected middle item keeps the index",
         [this](ListBoxTest*, cQNWinListBox* l) {
             l->SetSelection(1, false);
             // Index 1 now names "c" instead of "b", but since the number stays the same nothing
             // is sent. A parent that caches the selected text gets no hint here.
             EXPECT_TRUE(l->RemoveItem(1));
         },
         1,
         {"a", "c"},
         [this](ListBoxTest*, cQNWinListBox*) { return std::vector<sEvent>{}; }},
        {"removing before the selection follows the item",
         [this](ListBoxTest*, cQNWinListBox* l) {
             l->SetSelection(2, false);
             // The selected "c" slides from index 2 to 1. The item is the same, yet the parent
             // hears of it because the index changed.
             EXPECT_TRUE(l->RemoveItem(0));
         },
         1,
         {"b", "c"},
         [this](ListBoxTest*, cQNWinListBox* l) { return this->Changed(l); }},
        {"inserting above the selection keeps the item",
         [this](ListBoxTest*, cQNWinListBox* l) {
             l->SetSelection(1, false);
             // The selected "b" moves from index 1 to 2, and the changed index is notified.
             l->InsertString("z", 0);
         },
         2,
         {"z", "a", "b", "c"},
         [this](ListBoxTest*, cQNWinListBox* l) { return this->Changed(l); }},
        {"inserting below the selection is silent",
         [this](ListBoxTest*, cQNWinListBox* l) {
             l->SetSelection(1, false);
             l->InsertString("z", -2);
         },
         1,
         {"a", "b", "c", "z"},
         [this](ListBoxTest*, cQNWinListBox*) { return std::vector<sEvent>{}; }},
        {"bad indices change nothing",
         [this](ListBoxTest*, cQNWinListBox* l) {
             EXPECT_FALSE(l->RemoveItem(3));
             EXPECT_FALSE(l->RemoveItem(-1));
             EXPECT_FALSE(l->RemoveItem(-3));
             EXPECT_FALSE(l->RemoveString("q"));
             // Only the items stay as they were: the selection starts at -1 and ends at 0, because
             // a negative index is brought up to the first row. It is silent because of the false.
             l->SetSelection(-5, false);
         },
         0,
         {"a", "b", "c"},
         [this](ListBoxTest*, cQNWinListBox*) { return std::vector<sEvent>{}; }},
        {"beyond the end selects the last",
         [this](ListBoxTest*, cQNWinListBox* l) { l->SetSelection(13, true); },
         2,
         {"a", "b", "c"},
         [this](ListBoxTest*, cQNWinListBox* l) { return this->Changed(l); }},
        {"keys move and notify; Esc goes on",
         [this](ListBoxTest*, cQNWinListBox*) {
             // Down goes from no selection to row 0 and sends the only pair of notifications. Up
             // then finds itself at the first row and sends nothing, and Esc is passed on to the
             // parent as a key event.
             this->KeyEvent(kQNEventKeyDown, 40);
             this->KeyEvent(kQNEventKeyDown, 38);
             this->KeyEvent(kQNEventKeyDown, 27);
         },
         0,
         {"a", "b", "c"},
         [this](ListBoxTest*, cQNWinListBox* l) {
             auto e = this->Changed(l); // Up at 0 changes nothing
             e.push_back({this->m_parent, kQNEventKeyDown, 27, 0, 0});
             return e;
         }},
    };
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.name);
        cQNWinListBox* list = Add({"a", "b", "c"});
        // Keys go to the focused window, so the list needs the focus. The log is cleared
        // afterwards to drop whatever the focus change wrote.
        list->SetFocus();
        m_log.clear();
        row.act(this, list);
        EXPECT_EQ(list->GetSelection(), row.selection);
        EXPECT_EQ(Items(list), row.items);
        std::vector<sEvent> notes;
        for (const sEvent& e : m_log) {
            // Keeps only the notifications and key presses, so other events in the log, such as
            // those of focus or painting, cannot upset the comparison.
            if (e.type == kQNEventNotify || e.type == kQNEventKeyDown) {
                notes.push_back(e);
            }
        }
        EXPECT_EQ(notes, row.expected(this, list));
        // Takes this round's probe, with the list in it, off the root before the next round puts a
        // new one at the same place.
        Root().RemoveChild(m_parent);
    }
}

TEST_F(ListBoxTest, TheScrollBarComesAndGoesWithTheRows) {
    cQNWinListBox* list = Add({"1", "2", "3", "4", "5", "6", "7"});
    EXPECT_EQ(list->GetRowHeight(), 8);
    EXPECT_EQ(list->GetVisibleRows(), 7);
    EXPECT_EQ(list->GetVerticalScrollBar(), nullptr);
    // Seven rows fit exactly. Nine rows leave 9 - 7 = 2 that cannot be seen, which is the upper
    // end of the bar's range.
    list->InsertString("8", -2);
    list->InsertString("9", -2);
    cQNWinScrollBar* bar = list->GetVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    // In the list's own coordinates: 16 pixels wide at the right edge of 100, over the full
    // height. The text area gives way to it and ends at 97 - 16 - 3 = 78.
    EXPECT_EQ(bar->GetRectRef(), (sQNRect{84, 0, 100, 60}));
    i32 lo = -1, hi = -1;
    bar->GetRange(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 2);
    EXPECT_EQ(bar->GetLineCount(), 2u);
    EXPECT_EQ(bar->GetPageCount(), 2u);
    sQNRect text{};
    list->GetTextRect(&text);
    EXPECT_EQ(text, (sQNRect{3, 1, 97 - 16 - 3, 59}));

    // The end: PageDown changes nothing, not even the selection.
    list->ScrollToBottom();
    // With top row 2 the view covers rows 2 to 8, so selecting row 4 does not scroll.
    list->SetSelection(4, false);
    EXPECT_EQ(list->GetTopIndex(), 2);
    EXPECT_EQ(bar->GetValue(), 2);
    m_log.clear();
    list->PageDown();
    EXPECT_EQ(list->GetTopIndex(), 2);
    EXPECT_EQ(list->GetSelection(), 4);
    // Less than a page lies above top row 2, so both the view and the selection stop at 0.
    list->PageUp();
    EXPECT_EQ(list->GetTopIndex(), 0);
    EXPECT_EQ(list->GetSelection(), 0);
    // The bar's value is the top row.
    bar->SetValue(1);
    Manager().Update();
    EXPECT_EQ(list->GetTopIndex(), 1);

    // Nine items become eight, still one more than fits, so the bar stays. The next removal leaves
    // seven, the bar goes and the top row returns to 0. From then on the pointer in bar must not
    // be used; the list has to be asked again.
    ASSERT_TRUE(list->RemoveItem(0));
    EXPECT_NE(list->GetVerticalScrollBar(), nullptr);
    ASSERT_TRUE(list->RemoveItem(0));
    EXPECT_EQ(list->GetVerticalScrollBar(), nullptr);
    EXPECT_EQ(list->GetTopIndex(), 0);

    list->InsertString("x", 0);
    ASSERT_NE(list->GetVerticalScrollBar(), nullptr);
    m_log.clear();
    // Unlike RemoveItem, RemoveAll drops the selection to -1 without telling the parent.
    ASSERT_TRUE(list->RemoveAll());
    EXPECT_EQ(list->GetVerticalScrollBar(), nullptr);
    EXPECT_EQ(list->GetSelection(), -1);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(ListBoxTest, EmptyListsAnswerWithoutChange) {
    cQNWinListBox* list = Add();
    cQNString text("t");
    cQNString* item = nullptr;
    // A value no search would give, to show that a failed FindString leaves the caller's index
    // alone.
    i32 index = 9;
    EXPECT_FALSE(list->RemoveItem(0));
    EXPECT_FALSE(list->RemoveItem(-2));
    EXPECT_FALSE(list->SetItemText(&text, 0));
    EXPECT_FALSE(list->GetItemAt(0, &item));
    EXPECT_FALSE(list->GetString(0, &text));
    EXPECT_FALSE(list->FindString(&index, "t"));
    EXPECT_EQ(index, 9);
    EXPECT_EQ(list->IndexFromPoint(5, 5, true), -1);
    // Calls that move the selection or the view return true on an empty list although nothing
    // moves, while lookups and removals return false. The result therefore does not tell whether a
    // row was selected.
    EXPECT_TRUE(list->SetSelection(0, true));
    EXPECT_EQ(list->GetSelection(), -1);
    EXPECT_TRUE(list->SelectNext());
    EXPECT_TRUE(list->PageDown());
    EXPECT_TRUE(list->PageUp());
    EXPECT_TRUE(list->ScrollToBottom());
    EXPECT_FALSE(list->SelectByPrefix('t'));
    EXPECT_FALSE(list->FitDropDown());
    EXPECT_EQ(list->GetSelection(), -1);
    EXPECT_EQ(list->GetTopIndex(), 0);
    EXPECT_EQ(Items(list), std::vector<std::string>{});
    EXPECT_TRUE(list->Draw());
    // Without a row height no row lies under any point.
    list->SetFont(nullptr);
    list->InsertString("a", -2);
    // Without a font the row height is 0 even though an item exists. The number of visible rows
    // must then come out as 0 instead of being divided by that height.
    EXPECT_EQ(list->GetRowHeight(), 0);
    EXPECT_EQ(list->GetVisibleRows(), 0);
    EXPECT_EQ(list->IndexFromPoint(5, 5, true), -1);
    EXPECT_FALSE(list->FitHeightToRows());
    // Colours and alpha.
    EXPECT_FALSE(list->SetColor(3, 1));
    u32 colour = 0;
    EXPECT_FALSE(list->GetColor(3, &colour));
    // Values outside 0 to 1 are clamped, so 1.5 is stored as 1 and -1 as 0.
    list->SetHighlightAlpha(1.5f);
    EXPECT_EQ(list->GetHighlightAlpha(), 1.0f);
    list->SetHighlightAlpha(-1);
    EXPECT_EQ(list->GetHighlightAlpha(), 0.0f);
}

TEST_F(ListBoxTest, TheColourPrefix) {
    cQNWinListBox* list =
        Add({"#ff0000Red", "##Word", "#abc", "#zz0000Red", "Red", "#000000#Word"});
    // A fully transparent highlight cannot tint a row, so the rows differ by their text and its
    // colour alone.
    list->SetHighlightAlpha(0);
    const u16 red = static_cast<u16>(list->MakeColor(255, 0, 0));
    const u16 blue = static_cast<u16>(list->MakeColor(0, 0, 255));
    const u16 green = static_cast<u16>(list->MakeColor(0, 255, 0));
    // Rows in blue; the prefixed one must look as "Red" does in red.
    list->SetColor(0, blue);
    list->SetColor(1, green);
    // Kept for later: "Red" drawn by its prefix while colour 0 is blue. Once colour 0 is red, the
    // plain "Red" of row 4 must match it pixel by pixel, which proves both the colour and that the
    // seven prefix characters are cut.
    const std::vector<u16> prefixed = Row(list, 0);
    const std::vector<u16> plainBlue = Row(list, 4);
    // A bad number keeps the state colour and still cuts the mark.
    EXPECT_EQ(Row(list, 3), plainBlue);
    // "#abc" shows nothing.
    const std::vector<u16> empty = Row(list, 2);
    // The row is blank if all its pixels equal the first one. The text is shorter than a whole
    // prefix of seven characters.
    EXPECT_EQ(std::count(empty.begin(), empty.end(), empty.front()),
              static_cast<long>(empty.size()));
    list->SetColor(0, red);
    const std::vector<u16> plainRed = Row(list, 4);
    EXPECT_EQ(prefixed, plainRed);
    // Guards the comparisons above, which would pass for nothing if the colour had no effect on
    // the pixels.
    EXPECT_NE(plainRed, plainBlue);
    // "##Word" shows "#Word" (here in black both ways).
    list->SetColor(0, 0);
    // Row 5 loses "#000000" and shows "#Word" in black, so row 1 must have lost exactly one "#".
    EXPECT_EQ(Row(list, 1), Row(list, 5));
    EXPECT_NE(Row(list, 1), empty);

    // Disabled: every row in the disabled colour, the prefix's colour unread.
    list->SetFlags(QNWIN_ENABLED, false);
    const std::vector<u16> off = Row(list, 0);
    EXPECT_EQ(off, Row(list, 4));
    EXPECT_NE(off, prefixed);
    list->SetFlags(QNWIN_ENABLED, true);
    // Colour 1 was set to green, so an enabled row drawn with green as colour 0 matches only if
    // the disabled rows used colour 1.
    list->SetColor(0, green);
    EXPECT_EQ(Row(list, 4), off);
}

TEST_F(ListBoxTest, SortingIsCaseFoldedStableAndKeepsTheSelectedText) {
    cQNWinListBox* list = Add({"b", "A", "a"});
    // "A" and "a" count as equal and keep their order of insertion.
    list->SortNow();
    EXPECT_EQ(Items(list), (std::vector<std::string>{"A", "a", "b"}));

    list->RemoveAll();
    for (const char* s : {"Ax", "\xE9t", "_x", "ax", "AX", "\x80", "b", "aX"}) {
        list->InsertString(s, -2);
    }
    list->SetSelection(6, false); // "b"
    m_log.clear();
    EXPECT_TRUE(list->Sort());
    // "_x" comes first because letters are compared in lower case: "_" is 0x5F, below "a" at 0x61
    // but above "A" at 0x41. The bytes 0x80 and 0xE9 come last, so characters compare as unsigned.
    // The four spellings of "ax" keep their order, and the selected "b" moves from index 6 to 5.
    EXPECT_EQ(Items(list),
              (std::vector<std::string>{"_x", "Ax", "ax", "AX", "aX", "b", "\x80", "\xE9t"}));
    EXPECT_EQ(list->GetSelection(), 5);
    EXPECT_EQ(m_log, Changed(list));
    // Sort runs once only.
    list->InsertString("0", -2);
    list->Sort();
    // "0" would sort to the front, so finding it last shows that the second call did nothing.
    EXPECT_EQ(Items(list).back(), "0");
}

TEST_F(ListBoxTest, DoubleClicksByTheClock) {
    cTestClock clock;
    cQNWinListBox* list = Add({"a", "b", "c"});
    // Counts only the 17 of each pair, from the last clearing of the log onwards.
    auto activations = [&] {
        int n = 0;
        for (const sEvent& e : m_log) {
            n += e.type == kQNEventNotify && e.a == 17;
        }
        return n;
    };
    // Two presses on one row within 500 ms: 17 and 7 at the second release.
    Click(list, 1, kQNEventLButtonDown);
    Click(list, 1, kQNEventLButtonUp);
    clock.Advance(300);
    Click(list, 1, kQNEventLButtonDown);
    EXPECT_EQ(activations(), 0);
    m_log.clear();
    Click(list, 1, kQNEventLButtonUp);
    EXPECT_EQ(m_log, Activated(list, 1));

    // A press on another row in between.
    clock.Advance(1000);
    Click(list, 0, kQNEventLButtonDown);
    Click(list, 0, kQNEventLButtonUp);
    clock.Advance(100);
    Click(list, 2, kQNEventLButtonDown);
    Click(list, 2, kQNEventLButtonUp);
    clock.Advance(100);
    m_log.clear();
    Click(list, 0, kQNEventLButtonDown);
    Click(list, 0, kQNEventLButtonUp);
    EXPECT_EQ(activations(), 0);

    // 501 ms apart, then 499.
    clock.Advance(501);
    Click(list, 0, kQNEventLButtonDown);
    Click(list, 0, kQNEventLButtonUp);
    EXPECT_EQ(activations(), 0);
    // Measured from the press just before, which was too late to complete a pair but starts a new
    // one. The log was not cleared since, so the count of 1 covers all three clicks.
    clock.Advance(499);
    Click(list, 0, kQNEventLButtonDown);
    Click(list, 0, kQNEventLButtonUp);
    EXPECT_EQ(activations(), 1);
}

TEST_F(ListBoxTest, DrawingTheHighlightTheBorderAndTheBackgroundRows) {
    cQNWinListBox* list = Add({"a", "b"});
    list->SetHighlightColor(0x7BEF);
    list->SetHighlightAlpha(1);
    list->SetColor(static_cast<u32>(0x1111));
    list->SetBorderColors(0x2222, 0x3333);
    list->SetSelection(1, false);
    Manager().Update();
    const sQNRect& abs = list->GetAbsRectRef();
    const u32 x = static_cast<u32>(abs.left), y = static_cast<u32>(abs.top);
    // Row 1 covers y 9 to 16, so 12 lies inside it. With alpha 1 the highlight colour appears
    // unmixed, and row 0 at y 4 shows the plain background.
    EXPECT_EQ(BufferPixel(x + 80, y + 12), 0x7BEF); // the selected row, past its text
    EXPECT_EQ(BufferPixel(x + 80, y + 4), 0x1111);
    EXPECT_EQ(BufferPixel(x + 50, y), 0x2222); // bevel: top and left in colour 0
    EXPECT_EQ(BufferPixel(x, y + 30), 0x2222);
    EXPECT_EQ(BufferPixel(x + 50, y + 59), 0x3333);
    EXPECT_EQ(BufferPixel(x + 99, y + 30), 0x3333);
    list->SetOutlineBorder(true);
    Manager().Update();
    EXPECT_EQ(BufferPixel(x + 99, y + 30), 0x2222);
    // A background image taller than the font sets the row height.
    list->SetBackgroundImage(MakeBuffer(4, 12, 0x4444));
    // With no minimum the 12 pixel image outgrows the 8 pixel font, and 58 / 12 gives 4 whole
    // rows. A minimum of 20 then outgrows the image.
    list->SetMinRowHeight(0);
    EXPECT_EQ(list->GetRowHeight(), 12);
    EXPECT_EQ(list->GetVisibleRows(), 4);
    list->SetMinRowHeight(20);
    EXPECT_EQ(list->GetRowHeight(), 20);
}

} // namespace
