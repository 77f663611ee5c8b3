// Text boxes: the editing table, lines and scroll bars, the blinking caret over the real
// timer thread, and a megabyte of text.
#include "WindowTestSupport.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/windows/QNWinScrollBar.h"
#include "framework/windows/QNWinTextBox.h"
#include "platform/PlatTime.h"

#include <atomic>
#include <thread>

namespace {

using voxtest::cProbeWin;
using voxtest::WindowsTest;

constexpr u32 kEditWrap = QNTEXTBOX_EDITABLE | QNTEXTBOX_WORDWRAP;

// A box that counts the blink events it is handed and the threads they came on.
class cCountingBox : public cQNWinTextBox {
public:
    explicit cCountingBox(u32 style) : cQNWinTextBox(style) {}
    // Counts first and then passes every message on, so the box still handles its blinks as an
    // uncounted one would.
    bool DoMessage(const sQNMessage* event) override {
        if (event && event->id == kQNEventTextBoxBlink) {
            ++blinks;
            offMain += std::this_thread::get_id() != mainThread;
        }
        return cQNWinTextBox::DoMessage(event);
    }
    int blinks = 0;
    int offMain = 0;
    // Taken when the box is built, so the box must be created on the thread that later runs the
    // updates.
    std::thread::id mainThread = std::this_thread::get_id();
};

// Each Add() makes a new parent and box and points m_parent at the new parent; an earlier parent
// stays under the root until it is removed. Resources().Init() therefore runs again on later calls
// and must still return true.
class TextBoxTest : public WindowsTest {
protected:
    // A box of 100 x height at (10, 10) in a probe at (100, 100): the text is 90 wide, 15
    // characters of the test font, in lines of 8.
    template <class T = cQNWinTextBox> T* Add(u32 style, i32 height = 64) {
        EXPECT_TRUE(Resources().Init());
        Resources().SetFont(0, TestFont(8));
        m_parent = Make(&Root(), {100, 100, 500, 400}, 0x0101);
        auto* box = new T(style);
        Keep(box);
        EXPECT_TRUE(m_parent->AddChild(box));
        box->SetRect(10, 10, 110, 10 + height);
        m_log.clear();
        return box;
    }
    // Returns a std::string of its own, because the cQNString is gone when the function ends.
    static std::string Text(cQNWinTextBox* box) {
        cQNString out;
        box->GetText(&out);
        return out.Text();
    }

    cProbeWin* m_parent = nullptr;
};

// Each row runs its action on a fresh box, then the text, the line starts and the three forms of
// the caret position are compared. In every row the caret index equals the start of the caret's
// line plus the column, such as 9 + 2 = 11.
TEST_F(TextBoxTest, EditingTable) {
    struct sRow {
        const char* name;
        u32 style;
        std::function<void(cQNWinTextBox*)> act;
        std::string text;
        // The index at which each line starts. After a final line feed the empty last line starts
        // at the text's length, so "ab\n" gives {0, 3}; an empty text has no entry.
        std::vector<u32> lines;
        u32 caretLine, caretColumn, caretIndex;
    };
    const std::vector<sRow> rows = {
        {"Enter inserts a line feed and the last line is empty",
         kEditWrap,
         [](cQNWinTextBox* b) {
             b->SetText("ab", 2);
             // SetText leaves the caret behind the text, so character 13 goes in at index 2 and is
             // stored as a line feed.
             b->OnChar(13);
         },
         "ab\n",
         {0, 3},
         1,
         0,
         3},
        {"Down into a short line stops before its line feed",
         kEditWrap,
         [](cQNWinTextBox* b) {
             b->SetText("abcdefgh\nab\nxyz", 15);
             b->SetCaretIndex(0);
             b->OnKeyDown(35, 0);
             b->OnKeyDown(40, 0);
         },
         "abcdefgh\nab\nxyz",
         {0, 9, 12},
         1,
         2,
         11},
        {"Down from column 0 stays at column 0",
         kEditWrap,
         [](cQNWinTextBox* b) {
             b->SetText("abc\ndef\nghi", 11);
             b->SetCaretIndex(0);
             b->OnKeyDown(40, 0);
         },
         "abc\ndef\nghi",
         {0, 4, 8},
         1,
         0,
         4},
        {"control characters are dropped and the caret goes after the text",
         kEditWrap,
         [](cQNWinTextBox* b) {
             // The literal is split because b is a hex digit and would otherwise be read as part
             // of the \x01 escape. The length of 3 counts the control character; the stored text
             // has 2.
             b->SetText("a\x01"
                        "b",
                        3);
         },
         "ab",
         {0},
         0,
         2,
         2},
        {"inserted text drops control characters and is cut at the limit",
         kEditWrap,
         [](cQNWinTextBox* b) {
             b->SetMaxLength(4);
             b->SetText("q", 1);
             // Dropping comes before cutting. The limit of 4 leaves room for 3 beside the q, and
             // the 5 characters given shrink to x, y and z, which just fit. Cutting first would
             // lose the z. The caret moves from 1 to 4 with the text inserted before it.
             b->InsertText("x\x02y\tz", 5, 0);
             EXPECT_FALSE(b->InsertChar('w', 0));
         },
         "xyzq",
         {0},
         0,
         4,
         4},
        {"a word wider than the width breaks inside it",
         kEditWrap,
         [](cQNWinTextBox* b) { b->SetText(std::string(20, 'a').c_str(), 20); },
         std::string(20, 'a'),
         {0, 14},
         1,
         6,
         20},
        {"a break after a blank takes the blanks along",
         kEditWrap,
         [](cQNWinTextBox* b) {
             // The first three words and the blanks between them take 14 characters; the two
             // blanks after cccc stay on that line, so the next one starts at 16 with dddd.
             const std::string t = "aaaa bbbb cccc  dddd";
             b->SetText(t.c_str(), static_cast<u32>(t.size()));
         },
         "aaaa bbbb cccc  dddd",
         {0, 16},
         1,
         4,
         20},
        {"deletes on an empty text do nothing",
         kEditWrap,
         [](cQNWinTextBox* b) {
             b->DeleteChar(0, true);
             // With nothing to remove DeleteChars reports false, and both delete keys must leave
             // the caret at 0.
             EXPECT_FALSE(b->DeleteChars(0, 5));
             b->OnKeyDown(8, 0);
             b->OnKeyDown(46, 0);
         },
         "",
         {},
         0,
         0,
         0},
        {"deleting past the end removes only what exists",
         kEditWrap,
         [](cQNWinTextBox* b) {
             b->SetText("abc", 3);
             // Ten are asked for from index 2 but one exists; that is enough for true.
             EXPECT_TRUE(b->DeleteChars(2, 10));
         },
         "ab",
         {0},
         0,
         2,
         2},
        {"Backspace and Delete",
         kEditWrap,
         [](cQNWinTextBox* b) {
             b->SetText("abcd", 4);
             b->SetCaretIndex(2);
             // Backspace removes the b before the caret and moves it to 1; Delete then removes the
             // c at 1 and leaves the caret there.
             b->OnKeyDown(8, 0);
             b->OnKeyDown(46, 0);
         },
         "ad",
         {0},
         0,
         1,
         1},
        {"after a final line feed Up goes to the last text line",
         kEditWrap,
         [](cQNWinTextBox* b) {
             b->SetText("ab\n", 3);
             // The caret sits on the empty line behind the line feed, at column 0, so Up lands at
             // index 0.
             EXPECT_EQ(b->GetCaretLine(), 1u);
             b->OnKeyDown(38, 0);
         },
         "ab\n",
         {0, 3},
         0,
         0,
         0},
        {"a read-only box takes no typing",
         QNTEXTBOX_WORDWRAP,
         [](cQNWinTextBox* b) {
             // The style stops typing and the delete keys, while SetText from code still works and
             // puts the caret at 2.
             b->SetText("ab", 2);
             EXPECT_FALSE(b->OnChar('x'));
             b->OnKeyDown(8, 0);
         },
         "ab",
         {0},
         0,
         2,
         2},
    };
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.name);
        cQNWinTextBox* box = Add(row.style);
        row.act(box);
        EXPECT_EQ(Text(box), row.text);
        EXPECT_EQ(box->GetLines(), row.lines);
        EXPECT_EQ(box->GetCaretLine(), row.caretLine);
        EXPECT_EQ(box->GetCaretColumn(), row.caretColumn);
        EXPECT_EQ(box->GetCaretIndexValue(), row.caretIndex);
        // Runs a frame on the edited state before the parent goes, so that each row's box also
        // passes through an update.
        Manager().Update();
        Root().RemoveChild(m_parent);
    }
}

TEST_F(TextBoxTest, TwentyLinesWithEightVisibleGiveABarOfZeroToTwelve) {
    cQNWinTextBox* box = Add(QNTEXTBOX_EDITABLE | QNTEXTBOX_VSCROLLBAR);
    std::string text;
    for (int i = 1; i <= 20; ++i) {
        text += std::to_string(i) + (i < 20 ? "\n" : "");
    }
    box->SetText(text.c_str(), static_cast<u32>(text.size()));
    EXPECT_EQ(box->GetLineCount(), 20u);
    // 64 pixels of height hold 8 lines of 8, and 20 - 8 = 12 is the last top line that still fills
    // the box.
    EXPECT_EQ(box->GetVisibleLines(), 8u);
    cIQNWinScrollBar* bar = box->GetVerticalBar();
    ASSERT_NE(bar, nullptr);
    i32 lo = -1, hi = -1;
    bar->GetRange(&lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 12);
    // Setting the text leaves the top line; bringing the caret into view moves it.
    EXPECT_EQ(box->GetTopLine(), 0u);
    EXPECT_EQ(bar->GetValue(), 0);
    box->ScrollToCaret();
    EXPECT_EQ(box->GetTopLine(), 12u);
    EXPECT_EQ(bar->GetValue(), 12);
    // A page is the 8 visible lines, so the caret goes to 19 - 8 = 11, one above the view, and the
    // top line follows it.
    box->OnKeyDown(33, 0); // line 19 to line 11
    EXPECT_EQ(box->GetCaretLine(), 11u);
    EXPECT_EQ(box->GetTopLine(), 11u);
    EXPECT_EQ(bar->GetValue(), 11);
    // The bar's value is the top line at the next frame.
    bar->SetValue(2);
    Manager().Update();
    EXPECT_EQ(box->GetTopLine(), 2u);
    // Few lines: the bar goes.
    box->SetText("one", 3);
    EXPECT_EQ(box->GetVerticalBar(), nullptr);
}

TEST_F(TextBoxTest, TheHorizontalBarReachesTheWidestLineAndShortLinesDoNotEndTheDrawing) {
    cQNWinTextBox* box = Add(QNTEXTBOX_EDITABLE | QNTEXTBOX_HSCROLLBAR);
    box->SetHorizontalInset(0);
    // 30 characters: 177 pixels in a text area of 100.
    const std::string text = "ab\n" + std::string(30, 'x');
    box->SetText(text.c_str(), static_cast<u32>(text.size()));
    cIQNWinScrollBar* bar = box->GetHorizontalBar();
    ASSERT_NE(bar, nullptr);
    i32 lo = -1, hi = -1;
    bar->GetRange(&lo, &hi);
    // Without the inset the text width is the full 100, so the bar ends at 77, where the widest
    // line's end meets the right edge.
    EXPECT_EQ(hi, 177 - box->GetTextWidth());
    bar->SetValue(30);
    Manager().Update();
    // Line 0 shows nothing at this offset; line 1 still shows its characters.
    const sQNRect& abs = box->GetAbsRectRef();
    int ink = 0;
    for (i32 x = abs.left; x < abs.left + 60; ++x) {
        for (i32 y = abs.top + 8; y < abs.top + 16; ++y) {
            ink +=
                BufferPixel(static_cast<u32>(x), static_cast<u32>(y)) != (box->GetColor() & 0xFFFF);
        }
    }
    EXPECT_GT(ink, 0);
    box->SetText("ab", 2);
    EXPECT_EQ(box->GetHorizontalBar(), nullptr);
}

TEST_F(TextBoxTest, TheCaretBlinksOnTheMainThread) {
    auto* box = Add<cCountingBox>(QNTEXTBOX_EDITABLE | QNTEXTBOX_BLINKCARET);
    // The second box has the same counter but no blink style; both stay under the root, each in
    // its own parent.
    auto* still = Add<cCountingBox>(QNTEXTBOX_EDITABLE);
    ASSERT_TRUE(box->IsBlinking());
    EXPECT_FALSE(still->IsBlinking());
    box->SetFocus();
    bool sawShown = false;
    // Pumped until two blinks came; only the test's timeout bounds the wait.
    while (box->blinks < 2) {
        // The blinks are handed over inside this call, on this thread. Without it the count would
        // stay below 2 and the loop would not end.
        Manager().Update();
        // The caret goes on and off, so one look could fall in a hidden phase; a single sighting
        // over the whole wait is enough.
        sawShown = sawShown || box->IsCaretShown();
        plat::Sleep(5);
    }
    EXPECT_TRUE(sawShown);
    EXPECT_EQ(box->offMain, 0);
    // Without the blink style no caret ever shows.
    still->SetFocus();
    for (int i = 0; i < 60; ++i) {
        Manager().Update();
        EXPECT_FALSE(still->IsCaretShown());
        plat::Sleep(10);
    }
    EXPECT_EQ(still->blinks, 0);
    // After Shutdown no blink arrives.
    box->Shutdown();
    EXPECT_FALSE(box->IsBlinking());
    Manager().Update();
    // Read after one more update, so that a blink already on its way at Shutdown is not mistaken
    // for a new one.
    const int before = box->blinks;
    for (int i = 0; i < 60; ++i) {
        Manager().Update();
        plat::Sleep(10);
    }
    EXPECT_EQ(box->blinks, before);
}

TEST_F(TextBoxTest, AMegabyteOfWrappedText) {
    cQNWinTextBox* box = Add(kEditWrap | QNTEXTBOX_FILLBACKGROUND);
    std::string big;
    big.reserve(1 << 20);
    while (big.size() < (1u << 20)) {
        big += "word and ";
    }
    // The loop adds 9 characters at a time and overshoots 1,048,576 by 5, so the cut makes the
    // length exact for the check at the end.
    big.resize(1 << 20);
    box->SetText(big.c_str(), static_cast<u32>(big.size()));
    // A line takes at most 15 characters and the blank after them, so there are at least 1,048,576
    // / 16 = 65,536 lines.
    EXPECT_GT(box->GetLineCount(), 60000u);
    box->SetFocus();
    box->OnKeyDown(35, 0);
    // Home goes to the start of the last line, so the exclamation mark is inserted before the
    // text's end and that line has to be laid out again.
    box->OnKeyDown(36, 0);
    box->OnChar('!');
    Manager().Update();
    // An index past the end is brought back to the end, which is why the question mark becomes the
    // last character.
    box->SetCaretIndex(0xFFFFFFFF);
    box->OnChar('?');
    Manager().Update();
    EXPECT_EQ(box->GetLength(), (1u << 20) + 2);
    EXPECT_EQ(Text(box).back(), '?');
}

} // namespace
