// Text edits: one table of key and character scripts, the pointer, drawing probes, very
// long texts and double-byte text.
#include "WindowTestSupport.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/graphics/QNFontCodePage.h"
#include "framework/windows/QNWinTextEdit.h"

namespace {

using voxtest::cProbeWin;
using voxtest::sEvent;
using voxtest::WindowsTest;

// Checks what a text edit does with keys, characters, the mouse and long or double-byte text, by
// comparing its text, caret, selection, first visible character, notifications and pixels with
// expected values. Each test calls Add, which puts a new edit into a logging parent window; what
// the edit sends up lands in m_log, and Notes reduces that log to numbers. The expected numbers
// rest on the test font, whose characters advance 6 pixels and show 3, so n characters measure 6n
// - 3. Checks of pixels or of the dirty state call Manager().Update() first, which draws pending
// changes and leaves the edit clean.
constexpr u32 kId = 0x44;
constexpr u32 kShift = kQNModShift;

class TextEditTest : public WindowsTest {
protected:
    // An edit of 100 x 20 (text area 96 wide: 16 characters of the test font) at (10, 10)
    // in a logging probe at (100, 100), with its own buffer so that invalidation shows.
    cQNWinTextEdit* Add(bool editable = true, cIQNFont* font = nullptr) {
        EXPECT_TRUE(Resources().Init());
        m_parent = Make(&Root(), {100, 100, 500, 400}, 0x0101);
        auto* edit = new cQNWinTextEdit(editable);
        Keep(edit);
        edit->SetID(kId);
        edit->SetFont(font ? font : TestFont(8));
        EXPECT_TRUE(m_parent->AddChild(edit));
        edit->SetRect(10, 10, 110, 30);
        EXPECT_TRUE(edit->Init());
        EXPECT_TRUE(edit->SetOwnBuffer(true));
        // Setting up may already have sent messages to the probe, so the log starts empty for the
        // caller.
        m_log.clear();
        return edit;
    }
    // Reduces the log to one number per message, in order of arrival: a notification gives its
    // code, a key that reached the parent gives 1000 plus the key. Esc passed on by the edit
    // therefore reads as 1027. Other messages are left out.
    std::vector<u32> Notes() {
        std::vector<u32> out;
        for (const sEvent& e : m_log) {
            if (e.type == kQNEventNotify) {
                out.push_back(static_cast<u32>(e.a));
            } else if (e.type == kQNEventKeyDown) {
                out.push_back(1000 + static_cast<u32>(e.a));
            }
        }
        return out;
    }

    // The probe of the latest Add; a second call overwrites it, so a test that needs the earlier
    // probe must keep its own pointer.
    cProbeWin* m_parent = nullptr;
};

// Repeats the alphabet, so index 26 is 'a' again and neighbouring characters differ, which lets a
// wrong cut or insertion show up in a comparison.
std::string Letters(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += static_cast<char>('a' + i % 26);
    }
    return s;
}

// A step of a script: a key (with modifiers) or a character.
struct sStep {
    bool character;
    u32 code;
    u32 modifiers = 0;
};
sStep Key(u32 key, u32 modifiers = 0) {
    return {false, key, modifiers};
}
// The cast to u8 keeps bytes from 0x80 up in the range of one byte. Where char is signed, '\x82'
// would otherwise widen to 0xFFFFFF82 instead of 0x82.
sStep Char(char c) {
    return {true, static_cast<u8>(c), 0};
}

// Runs each script on a fresh edit and compares the whole state afterwards, so a row also proves
// what a key leaves alone.
TEST_F(TextEditTest, KeyAndCharacterScripts) {
    struct sRow {
        const char* name;
        // Start: text, caret, Shift+Left presses from there, first visible, limit (0 none),
        // editable.
        std::string text;
        u32 caret;
        int selectLeft;
        u32 firstVisible;
        u32 limit;
        bool editable;
        std::vector<sStep> steps;
        // Expected: text, caret, anchor, selection end, first visible, notes, invalidated.
        std::string outText;
        u32 outCaret;
        // Without a selection both equal the caret. With one, the anchor is where it began and the
        // end is where it was moved to, so the end may be the smaller: Shift+Left twice from 4
        // gives anchor 4 and end 2.
        i32 outAnchor, outEnd;
        u32 outFirst;
        // What Notes returns: 8 for a change of the text, 9 for Enter, 1000 plus the key for a key
        // handed on. Typing over a selection gives 8 twice, once for the removal and once for the
        // insertion.
        std::vector<u32> notes;
        bool invalidated;
    };
    // Fills the limit of 50 exactly. Sixteen characters fit the area, so with the caret at 50 the
    // view starts at 50 - 16 = 34.
    const std::string fifty = Letters(50);
    // For the row that deletes back to the left edge: with 15 first visible, Backspace at 16 puts
    // the caret on 15, and the view moves back by ten to 5 so that text before the caret shows
    // again.
    const std::string thirty = Letters(30);
    // clang-format off
    const std::vector<sRow> rows = {
        {"Backspace at 0", "abc", 0, 0, 0, 0, true, {Key(8)},
         "abc", 0, 0, 0, 0, {}, false},
        {"Delete at the end", "abc", 3, 0, 0, 0, true, {Key(46)},
         "abc", 3, 3, 3, 0, {}, false},
        {"Backspace", "abc", 2, 0, 0, 0, true, {Key(8)},
         "ac", 1, 1, 1, 0, {8}, true},
        {"Delete", "abc", 1, 0, 0, 0, true, {Key(46)},
         "ac", 1, 1, 1, 0, {8}, true},
        {"Backspace to the first visible brings ten back", thirty, 16, 0, 15, 0, true, {Key(8)},
         thirty.substr(0, 15) + thirty.substr(16), 15, 15, 15, 5, {8}, true},
        {"the 51st character is refused", fifty, 50, 0, 34, 50, true, {Char('x')},
         fifty, 50, 50, 50, 34, {}, false},
        {"it replaces a selection", fifty, 50, 2, 34, 50, true, {Char('x')},
         fifty.substr(0, 48) + "x", 49, 49, 49, 34, {8, 8}, true},
        {"typing moves the caret and scrolls", Letters(16), 16, 0, 0, 0, true, {Char('y')},
         Letters(16) + "y", 17, 17, 17, 1, {8}, true},
        {"control characters are refused", "ab", 1, 0, 0, 0, true, {Char(9), Char(13)},
         "ab", 1, 1, 1, 0, {}, false},
        {"Shift+End acts as End", "abcdef", 3, 1, 0, 0, true, {Key(35, kShift)},
         "abcdef", 6, 6, 6, 0, {}, true},
        {"Home", "abcdef", 3, 0, 0, 0, true, {Key(36)},
         "abcdef", 0, 0, 0, 0, {}, true},
        {"Shift+Left selects", "abcdef", 4, 0, 0, 0, true, {Key(37, kShift), Key(37, kShift)},
         "abcdef", 2, 4, 2, 0, {}, true},
        {"Shift+Right selects", "abcdef", 2, 0, 0, 0, true, {Key(39, kShift)},
         "abcdef", 3, 2, 3, 0, {}, true},
        {"Left drops the selection", "abcdef", 4, 2, 0, 0, true, {Key(37)},
         "abcdef", 1, 1, 1, 0, {}, true},
        {"Backspace removes the selection", "abcdef", 4, 2, 0, 0, true, {Key(8)},
         "abef", 2, 2, 2, 0, {8}, true},
        {"Enter sends 9 and drops the selection", "abcdef", 4, 2, 0, 0, true, {Key(13)},
         "abcdef", 2, 2, 2, 0, {9}, true},
        {"Esc goes on", "ab", 1, 0, 0, 0, true, {Key(27, 4)},
         "ab", 1, 1, 1, 0, {1027}, false},
        {"Up and Tab do nothing", "ab", 1, 0, 0, 0, true, {Key(38), Key(9)},
         "ab", 1, 1, 1, 0, {}, false},
        {"read only refuses typing and deleting", "abc", 2, 0, 0, 0, false,
         {Char('x'), Key(8), Key(46), Key(13)},
         "abc", 2, 2, 2, 0, {}, false},
        {"read only moves the caret", "abc", 2, 0, 0, 0, false, {Key(37)},
         "abc", 1, 1, 1, 0, {}, true},
    };
    // clang-format on
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.name);
        cQNWinTextEdit* edit = Add(row.editable);
        edit->SetText(row.text.c_str());
        edit->SetCaretPos(row.caret);
        edit->SetFirstVisible(row.firstVisible);
        // Selects through the keyboard handler, so the anchor stays at row.caret while the caret
        // walks left.
        for (int i = 0; i < row.selectLeft; ++i) {
            edit->OnKeyDown(37, kShift);
        }
        // A selection made by Shift+Left moves the caret: put it back to the row's start.
        if (row.selectLeft > 0) {
            // The two presses cancel each other, so the script starts with the caret at row.caret
            // - selectLeft. From caret 4 with two presses the anchor is 4 and the caret 2, which
            // is why a plain Left in that row ends at 1.
            edit->OnKeyDown(39, kShift);
            edit->OnKeyDown(37, kShift);
        }
        if (row.limit) {
            edit->SetMaxLength(row.limit);
        }
        // Set once more, because the key presses above can scroll the view to the caret.
        edit->SetFirstVisible(row.firstVisible);
        // Draws what the setup changed. Only from a clean edit does IsDirty after the script tell
        // whether the steps themselves invalidated anything.
        Manager().Update();
        ASSERT_FALSE(edit->IsDirty());
        // Drops the notification that SetText sent, so the notes hold the script's messages alone.
        m_log.clear();
        for (const sStep& step : row.steps) {
            if (step.character) {
                edit->OnChar(static_cast<u8>(step.code));
            } else {
                edit->OnKeyDown(step.code, step.modifiers);
            }
        }
        EXPECT_EQ(edit->GetTextRef().Text(), row.outText);
        EXPECT_EQ(edit->GetCaret(), row.outCaret);
        EXPECT_EQ(edit->GetAnchor(), row.outAnchor);
        EXPECT_EQ(edit->GetSelectionEnd(), row.outEnd);
        EXPECT_EQ(edit->GetFirstVisible(), row.outFirst);
        EXPECT_EQ(Notes(), row.notes);
        // Refused input must leave the edit clean, while a mere move of the caret has to cause a
        // redraw.
        EXPECT_EQ(edit->IsDirty(), row.invalidated);
        // Takes this row's probe out of the root together with its edit; otherwise the windows of
        // all rows would pile up at the same place.
        Root().RemoveChild(m_parent);
    }
}

TEST_F(TextEditTest, SetTextNotifiesEvenUnchangedButNotFromItsOwnNotification) {
    cQNWinTextEdit* edit = Add();
    edit->SetText("same");
    edit->SetText("same");
    EXPECT_EQ(Notes(), (std::vector<u32>{8, 8}));
    m_log.clear();
    // Calls back into SetText while the outer call is still notifying. The nested call must change
    // the text without a notification of its own, or the hook would call itself without end.
    m_parent->before = [&](cProbeWin*, const sQNMessage* m) {
        if (m->id == kQNEventNotify && m->a == 8) {
            edit->SetText("inner");
        }
    };
    edit->SetText("outer");
    // The text is in before the notification goes out, so the inner text stays.
    EXPECT_EQ(Notes(), (std::vector<u32>{8}));
    EXPECT_EQ(edit->GetTextRef().Text(), "inner");
    cQNString out;
    EXPECT_EQ(edit->GetText(&out), 5u);
    EXPECT_EQ(out.Text(), "inner");
    // Out of range: caret, states and border index.
    edit->SetCaretPos(0xFFFFFFFF);
    EXPECT_EQ(edit->GetCaret(), 5u);
    EXPECT_FALSE(edit->SetColor(3, 1));
    u32 colour = 0;
    EXPECT_FALSE(edit->GetColor(3, &colour));
    EXPECT_FALSE(edit->SetBorderColorAt(4, 1));
    EXPECT_FALSE(edit->GetBorderColorAt(4, &colour));
    float alpha = 0;
    edit->SetHighlightAlpha(1.5f);
    edit->GetHighlightAlpha(&alpha);
    EXPECT_EQ(alpha, 1.0f);
}

TEST_F(TextEditTest, ThePointerSelectsAndTiesGoLeft) {
    cQNWinTextEdit* edit = Add();
    edit->SetText("abcdef");
    // Character i spans [6i, 6i + 3) of the text; rel = x - 2.
    const struct {
        i32 x;
        u32 index;
    } rows[] = {{2, 0},     {3, 0},     {4, 1},  {8, 1},    {9, 2},
                {5 + 2, 1}, {6 + 2, 1}, {40, 6}, {-500, 0}, {30000, 6}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.x);
        EXPECT_EQ(edit->CharIndexFromX(row.x), row.index);
    }
    edit->SetFocus();
    const sQNRect& abs = edit->GetAbsRectRef();
    EXPECT_TRUE(Mouse(kQNEventLButtonDown, abs.left + 14, abs.top + 5, 0x10)); // index 2
    // Far outside the edit, yet the move still extends the selection, here to the end of the text.
    EXPECT_TRUE(Mouse(kQNEventMouseMove, abs.left + 30000, abs.top + 5, 0x10));
    EXPECT_EQ(edit->GetSelectionEnd(), 6);
    // The selection follows the release point: 22 is rel 20, nearest to 21, the width of four
    // characters. The caret stays at 2, where the button went down.
    EXPECT_TRUE(Mouse(kQNEventLButtonUp, abs.left + 22, abs.top + 5, 0));
    EXPECT_EQ(edit->GetCaret(), 2u);
    EXPECT_EQ(edit->GetAnchor(), 2);
    EXPECT_EQ(edit->GetSelectionEnd(), 4);
    // Shift extends from the anchor.
    EXPECT_TRUE(Mouse(kQNEventLButtonDown, abs.left + 28, abs.top + 5, 0x10 | kShift));
    EXPECT_EQ(edit->GetAnchor(), 2);
    EXPECT_EQ(edit->GetCaret(), 5u);
    EXPECT_TRUE(Mouse(kQNEventLButtonUp, abs.left + 28, abs.top + 5, 0));
    // A read-only edit takes no selection.
    cQNWinTextEdit* shown = Add(false);
    shown->SetText("abc");
    // Called directly with window coordinates. The click counts as handled although it moves no
    // caret and takes no capture.
    EXPECT_TRUE(shown->OnLButtonDown(14, 5, 0));
    EXPECT_EQ(shown->GetCaret(), 0u);
    EXPECT_FALSE(shown->HasCapture());
}

TEST_F(TextEditTest, DrawingProbes) {
    cQNWinTextEdit* edit = Add();
    // Drawing has to land in the shared buffer, since that is where BufferPixel reads.
    edit->SetOwnBuffer(false);
    edit->SetColor(static_cast<u32>(0x0101));
    // A border in another colour would count as ink in the columns collected below.
    edit->SetBorderStyle(0);
    edit->SetFocus();
    Manager().Update();
    const sQNRect& abs = edit->GetAbsRectRef();
    const i32 areaLeft = abs.left + 2;
    // The 8-pixel line is centred in the height of 20, so the text starts 6 rows below the top.
    const i32 textY = abs.top + (20 - 8) / 2;
    // An empty focused edit: only the caret, at the area's left.
    auto inkColumns = [&] {
        std::vector<i32> columns;
        for (i32 x = abs.left; x < abs.right; ++x) {
            for (i32 y = textY; y < textY + 8; ++y) {
                if (BufferPixel(static_cast<u32>(x), static_cast<u32>(y)) != 0x0101) {
                    columns.push_back(x - areaLeft);
                    break;
                }
            }
        }
        return columns;
    };
    const std::vector<i32> caret = inkColumns();
    ASSERT_FALSE(caret.empty());
    EXPECT_GE(caret.front(), 0);
    EXPECT_LT(caret.back(), 3);
    // Without the focus, or read only, no caret.
    Root().SetFocus();
    Manager().Update();
    EXPECT_TRUE(inkColumns().empty());
    edit->SetEditable(false);
    edit->SetFocus();
    Manager().Update();
    EXPECT_TRUE(inkColumns().empty());
    edit->SetEditable(true);

    // The selection's highlight, opaque, then none at alpha 0.
    edit->SetText("abcdef");
    edit->SetFocus();
    edit->SetHighlightColor(0x7777);
    edit->SetCaretPos(1);
    edit->OnKeyDown(39, kShift);
    edit->OnKeyDown(39, kShift); // characters 1 and 2: x 6 to 18
    Manager().Update();
    // The row lies above the text and column 10 in the gap after character 1, so only the
    // highlight can colour this pixel. Column 20 lies past the selection's end at 18.
    EXPECT_EQ(BufferPixel(static_cast<u32>(areaLeft + 10), static_cast<u32>(abs.top + 1)), 0x7777);
    EXPECT_EQ(BufferPixel(static_cast<u32>(areaLeft + 20), static_cast<u32>(abs.top + 1)), 0x0101);
    edit->SetHighlightAlpha(0);
    Manager().Update();
    EXPECT_EQ(BufferPixel(static_cast<u32>(areaLeft + 10), static_cast<u32>(abs.top + 1)), 0x0101);

    // Border styles 0 to 3: the left column and the column inside it.
    const u32 colours[4] = {0x1000, 0x2000, 0x3000, 0x4000};
    for (u32 i = 0; i < 4; ++i) {
        edit->SetBorderColorAt(i, colours[i]);
    }
    const struct {
        i32 style;
        u16 left, inner, right, bottom;
    } styles[] = {{0, 0x0101, 0x0101, 0x0101, 0x0101},
                  {1, 0x1000, 0x0101, 0x1000, 0x1000},
                  {2, 0x1000, 0x0101, 0x2000, 0x2000},
                  {3, 0x1000, 0x3000, 0x2000, 0x2000}};
    // Two rows down, which is below a top border of two pixels and still above the text.
    const u32 midY = static_cast<u32>(abs.top + 2);
    for (const auto& s : styles) {
        SCOPED_TRACE(s.style);
        edit->SetBorderStyle(s.style);
        // Forces a drawing even where the style does not change, as in the first row, where style
        // 0 is already set.
        edit->Invalidate();
        Manager().Update();
        EXPECT_EQ(BufferPixel(static_cast<u32>(abs.left), midY), s.left);
        EXPECT_EQ(BufferPixel(static_cast<u32>(abs.left + 1), midY), s.inner);
        EXPECT_EQ(BufferPixel(static_cast<u32>(abs.right - 1), midY), s.right);
        EXPECT_EQ(BufferPixel(static_cast<u32>(abs.left + 50), static_cast<u32>(abs.bottom - 1)),
                  s.bottom);
    }

    // Too narrow a rect is widened to borders and margins, too low to the line.
    edit->SetBorderStyle(3);
    edit->SetRect(10, 10, 11, 11);
    // One pixel each way grows to 8 by 12 with the top left corner kept; 12 is the font's line of
    // 8 plus 4. GetSizeLimits must report the same minimum.
    EXPECT_EQ(edit->GetRectRef(), (sQNRect{10, 10, 18, 22}));
    sQNRect limits{};
    edit->GetSizeLimits(&limits);
    EXPECT_EQ(limits, (sQNRect{8, 12, 0x7FFFFFFF, 0x7FFFFFFF}));
}

// The caret kept in view, against the measure the design describes: the first visible
// index grows one by one while the text from it to the caret is wider than the area.
TEST_F(TextEditTest, ScrollingToTheCaretAgreesWithMeasuringStepByStep) {
    cQNWinTextEdit* edit = Add();
    cIQNFont* font = edit->GetFont();
    std::string text = Letters(200);
    // Puts a space among the letters measured when the caret is at 130, as the sixteen characters
    // before that caret run from 114 to 129.
    text[120] = ' ';
    // Sixteen characters measure 93 and fit the area of 96, seventeen measure 99 and do not, so 16
    // and 17 stand on both sides of the first scroll.
    for (u32 caret : {0u, 5u, 16u, 17u, 100u, 130u, 200u}) {
        for (u32 first : {0u, 3u, 90u}) {
            SCOPED_TRACE(caret * 1000 + first);
            edit->SetText(text.c_str());
            edit->SetCaretPos(caret);
            edit->SetFirstVisible(std::min(first, caret));
            u32 expected = std::min(first, caret);
            if (caret <= expected) {
                expected = std::min(caret, 199u);
            } else {
                // From caret 100 and first 3 this counts up to 84, where sixteen characters are
                // left. From first 90 the ten characters fit at once and nothing scrolls.
                while (font->GetTextWidth(text.data() + expected, caret - expected) > 96) {
                    ++expected;
                }
            }
            edit->ScrollToCaret();
            EXPECT_EQ(edit->GetFirstVisible(), expected);
        }
    }
}

TEST_F(TextEditTest, AMegabyteOfText) {
    cQNWinTextEdit* edit = Add();
    edit->SetFocus();
    const std::string big = Letters(1 << 20);
    edit->SetText(big.c_str());
    edit->OnKeyDown(35, 0);
    EXPECT_EQ(edit->GetCaret(), 1u << 20);
    // The view after End depends only on the sixteen characters before the caret, however long the
    // text is. One more typed character moves it on by one.
    EXPECT_EQ(edit->GetFirstVisible(), (1u << 20) - 16);
    edit->OnChar('!');
    EXPECT_EQ(edit->GetFirstVisible(), (1u << 20) - 15);
    Manager().Update();
    edit->OnKeyDown(36, 0);
    EXPECT_EQ(edit->GetFirstVisible(), 0u);
    edit->OnChar('?');
    Manager().Update();
    EXPECT_EQ(edit->GetTextRef().Size(), (1u << 20) + 2);
    EXPECT_EQ(edit->GetTextRef().Text().front(), '?');
    EXPECT_EQ(edit->GetTextRef().Text().back(), '!');
    // The view starts at 0 again, so rel is 29998. The nearest width is 6 * 5000 - 3 = 29997,
    // which gives index 5000.
    EXPECT_EQ(edit->CharIndexFromX(30000), 5000u);
}

TEST_F(TextEditTest, DoubleByteCharactersStayWhole) {
    cIQNFont* font = CodePageFont();
    ASSERT_NE(cQNWinTextEdit::DoubleByteFont(font), nullptr);
    EXPECT_EQ(cQNWinTextEdit::DoubleByteFont(TestFont(8)), nullptr);
    cQNWinTextEdit* edit = Add(true, font);
    // "a", a pair whose trail looks like a lead byte, "b", a pair.
    const std::string text = "a\x81\x81"
                             "b\x81\x42";
    edit->SetText(text.c_str());
    struct sRow {
        const char* name;
        u32 caret;
        std::vector<sStep> steps;
        std::string outText;
        u32 outCaret;
    };
    const std::vector<sRow> rows = {
        {"Right over a pair", 1, {Key(39)}, text, 3},
        {"Left over a pair", 3, {Key(37)}, text, 1},
        {"Backspace removes both bytes", 3, {Key(8)}, "ab\x81\x42", 1},
        {"Delete removes both bytes",
         4,
         {Key(46)},
         "a\x81\x81"
         "b",
         4},
        {"a caret inside a pair snaps to its start", 2, {}, text, 1},
        {"Shift+Right selects a whole pair", 1, {Key(39, kShift), Key(8)}, "ab\x81\x42", 1},
        {"a typed pair goes in whole",
         4,
         {Char('\x82'), Char('\x43')},
         "a\x81\x81"
         "b\x82\x43\x81\x42",
         6},
    };
    // One edit serves all rows, so each row sets text and caret anew before its steps.
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.name);
        edit->SetText(text.c_str());
        edit->SetCaretPos(row.caret);
        for (const sStep& step : row.steps) {
            if (step.character) {
                edit->OnChar(static_cast<u8>(step.code));
            } else {
                edit->OnKeyDown(step.code, step.modifiers);
            }
        }
        EXPECT_EQ(edit->GetTextRef().Text(), row.outText);
        EXPECT_EQ(edit->GetCaret(), row.outCaret);
    }
    // The limit: a lead is taken only when its pair fits, and a refused lead's trail goes
    // too.
    edit->SetText("ab");
    edit->SetCaretPos(2);
    // The limit counts bytes: "ab" leaves room for one, too little for a pair.
    edit->SetMaxLength(3);
    EXPECT_FALSE(edit->OnChar(0x81));
    // 0x42 is also a plain 'B' and would fit by itself. It is refused because it belongs to the
    // lead just refused; the 'c' after it is taken again.
    EXPECT_FALSE(edit->OnChar(0x42));
    EXPECT_TRUE(edit->OnChar('c'));
    EXPECT_EQ(edit->GetTextRef().Text(), "abc");
    // Mouse positions land on character starts: the pair at x 9..22 of the text.
    edit->SetText(text.c_str());
    for (i32 x = 0; x < 60; ++x) {
        const u32 index = edit->CharIndexFromX(x);
        EXPECT_TRUE(index != 2 && index != 5) << x;
    }
}

} // namespace
