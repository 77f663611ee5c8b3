// Panels, labels and bitmaps: the control pattern's shared count, drawing by pixel probes,
// event passing, the panel's anchors, the label's layout and colours, the bitmap's copy.
#include "WindowTestSupport.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/windows/QNWinBitmap.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinBtnGroup.h"
#include "framework/windows/QNWinComboBox.h"
#include "framework/windows/QNWinLabel.h"
#include "framework/windows/QNWinListBox.h"
#include "framework/windows/QNWinPanel.h"
#include "framework/windows/QNWinScrollBar.h"
#include "framework/windows/QNWinSpinBox.h"
#include "framework/windows/QNWinStdMsgBox.h"
#include "framework/windows/QNWinTextBox.h"
#include "framework/windows/QNWinTextEdit.h"

namespace {

using voxtest::cProbeWin;
using voxtest::N;
using voxtest::sEvent;
using voxtest::WindowsTest;

using ControlPattern = WindowsTest;
using Panel = WindowsTest;
using Label = WindowsTest;
using Bitmap = WindowsTest;

// A control of the type, the test holding one reference, added to the parent when given.
template <class T> T* MakeControl(WindowsTest* test, cQNWin* parent, const sQNRect& rect) {
    // The count is 1 after AddRef, and the caller has to release it. The rect is set before
    // AddChild, so the control already has its size when it is added.
    auto* control = new T();
    control->AddRef();
    control->SetRect(rect);
    if (parent) {
        EXPECT_TRUE(parent->AddChild(control));
    }
    return control;
}

// The count is followed through both pointers: 1 after creation, 2 after the query for the window,
// 3 after AddRef, 2 after the release through the part. The second query makes it 3 again, and
// three releases bring it to 0. The scroll bar is listed twice because it also answers for the
// slider's interface.
TEST_F(ControlPattern, TheWindowAndTheInterfaceShareOneCount) {
    struct sClass {
        u32 clsid;
        u32 iid;
    };
    const sClass classes[] = {
        {kCLSID_QNWinPanel, kIID_IQNWinPanel},         {kCLSID_QNWinLabel, kIID_IQNWinLabel},
        {kCLSID_QNWinBitmap, kIID_IQNWinBitmap},       {kCLSID_QNWinBtn, kIID_IQNWinBtn},
        {kCLSID_QNWinStdMsgBox, kIID_IQNWinStdMsgBox}, {kCLSID_QNWinSlider, kIID_IQNWinSlider},
        {kCLSID_QNWinScrollBar, kIID_IQNWinScrollBar}, {kCLSID_QNWinScrollBar, kIID_IQNWinSlider},
        {kCLSID_QNWinListBox, kIID_IQNWinListBox},     {kCLSID_QNWinTextEdit, kIID_IQNWinTextEdit},
        {kCLSID_QNWinComboBox, kIID_IQNWinComboBox},   {kCLSID_QNWinBtnGroup, kIID_IQNWinBtnGroup},
        {kCLSID_QNWinSpinBox, kIID_IQNWinSpinBox},     {kCLSID_QNWinTextBox, kIID_IQNWinTextBox},
    };
    for (const sClass& c : classes) {
        SCOPED_TRACE(c.clsid);
        cIQNUnknown* part = nullptr;
        ASSERT_TRUE(QNCOM()->CreateInstance(c.clsid, c.iid, reinterpret_cast<void**>(&part)));
        cIQNWin* window = nullptr;
        ASSERT_TRUE(part->QueryInterface(kIID_IQNWin, reinterpret_cast<void**>(&window)));
        EXPECT_EQ(window->AddRef(), 3u);
        EXPECT_EQ(part->Release(), 2u);
        cIQNUnknown* again = nullptr;
        ASSERT_TRUE(window->QueryInterface(c.iid, reinterpret_cast<void**>(&again)));
        EXPECT_EQ(again, part);
        // A null destination is refused and must not add a reference, or the counts below would be
        // off.
        EXPECT_FALSE(window->QueryInterface(c.iid, nullptr));
        EXPECT_FALSE(part->QueryInterface(kIID_IQNWin, nullptr));
        // The failed query must also leave the pointer alone, since the next line still releases
        // through it.
        EXPECT_FALSE(window->QueryInterface(0x12345678, reinterpret_cast<void**>(&again)));
        EXPECT_EQ(again->Release(), 2u);
        EXPECT_EQ(window->Release(), 1u);
        EXPECT_EQ(window->Release(), 0u);
    }
}

// Right and bottom of the rect are exclusive: for (10, 10) to (50, 40) the borders lie in columns
// 10 and 49 and rows 10 and 39. The probes at x 9 and 50 check that nothing is drawn outside.
TEST_F(Panel, ARaisedPanelDrawsLightLeftAndTopAndDarkRightAndBottom) {
    ASSERT_TRUE(Resources().Init());
    const u32 light = Resources().GetColor(20);
    const u32 dark = Resources().GetColor(19);
    FillBuffer(0x0101);
    auto* panel = MakeControl<cQNWinPanel>(this, &Root(), {10, 10, 50, 40});
    // Gives back the reference that MakeControl took, leaving the panel to Keep and its parent.
    Keep(panel)->Release();
    panel->SetColor(0x2345);
    ASSERT_TRUE(panel->SetStyle(QNPANEL_RAISED));
    EXPECT_EQ(panel->GetStyle(), 0x1F);
    EXPECT_TRUE(panel->TestStyle(QNPANEL_BOTTOM));
    Manager().Update();
    EXPECT_EQ(BufferPixel(10, 20), light);
    EXPECT_EQ(BufferPixel(30, 10), light);
    EXPECT_EQ(BufferPixel(49, 20), dark);
    EXPECT_EQ(BufferPixel(30, 39), dark);
    EXPECT_EQ(BufferPixel(30, 25), 0x2345);
    EXPECT_EQ(BufferPixel(50, 25), 0x0101);
    EXPECT_EQ(BufferPixel(9, 25), 0x0101);

    // Sunken swaps the colours; NOFILL leaves the inside alone.
    FillBuffer(0x0101);
    panel->SetStyle(QNPANEL_SUNKEN | QNPANEL_NOFILL);
    // The buffer was refilled behind the window's back, so the panel is marked for drawing again.
    panel->Invalidate();
    Manager().Update();
    EXPECT_EQ(BufferPixel(10, 20), dark);
    EXPECT_EQ(BufferPixel(49, 20), light);
    // The fill colour 0x2345 is still set, so the untouched background shows that NOFILL is
    // obeyed.
    EXPECT_EQ(BufferPixel(30, 25), 0x0101);
}

// Uses TEST and not the fixture, because the fallback colours apply when no framework exists. The
// first assertion makes sure that none does.
TEST(PanelAlone, WithoutWindowResourcesRaisedBordersAreWhiteAndBlack) {
    ASSERT_EQ(QNFramework(), nullptr);
    cQNWinPanel panel;
    panel.AddRef();
    panel.SetStyle(QNPANEL_RAISED);
    // Starts at 1, which is neither of the expected colours, so a value that was not written would
    // be noticed.
    u32 l = 1, t = 1, r = 1, b = 1;
    panel.GetBorderColors(&l, &t, &r, &b);
    EXPECT_EQ(l, 0xFFFFu);
    EXPECT_EQ(t, 0xFFFFu);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(b, 0u);
    panel.SetStyle(QNPANEL_SUNKEN);
    panel.GetBorderColors(&l, &t, &r, &b);
    EXPECT_EQ(l, 0u);
    EXPECT_EQ(r, 0xFFFFu);
}

// The panel lies at (20, 30), so left buttons and moves arrive shifted: (5, 6) becomes (25, 36)
// and (-4, 2) becomes (16, 32). Right buttons and the wheel are passed on with the panel's own
// coordinates.
TEST_F(Panel, EventsGoToTheParentLeftButtonsInItsCoordinates) {
    cProbeWin* parent = Make(&Root(), {100, 100, 300, 300});
    auto* panel = MakeControl<cQNWinPanel>(this, parent, {20, 30, 120, 130});
    Keep(panel)->Release();
    struct sCase {
        u32 type;
        i32 x, y;
        i32 atX, atY;
    };
    const sCase cases[] = {
        {kQNEventLButtonDown, 5, 6, 25, 36}, {kQNEventLButtonUp, 5, 6, 25, 36},
        {kQNEventMouseMove, -4, 2, 16, 32},  {kQNEventRButtonDown, 5, 6, 5, 6},
        {kQNEventRButtonUp, 5, 6, 5, 6},     {kQNEventMouseWheel, 5, 6, 5, 6},
    };
    for (const sCase& c : cases) {
        m_log.clear();
        const sQNMessage event{c.type, N(c.x), N(c.y), 0};
        panel->DoMessage(&event);
        ASSERT_EQ(m_log.size(), 1u) << c.type;
        EXPECT_EQ(m_log[0], (sEvent{parent, c.type, N(c.atX), N(c.atY), 0}));
    }
    // Keys reach the notify target by the panel's own handlers.
    m_log.clear();
    EXPECT_TRUE(panel->OnKeyDown(65, 2));
    EXPECT_EQ(m_log, (std::vector<sEvent>{{parent, kQNEventKeyDown, 65, 2, 0}}));

    auto* orphan = MakeControl<cQNWinPanel>(this, nullptr, {0, 0, 10, 10});
    const sQNMessage event{kQNEventLButtonDown, 1, 1, 0};
    // Without a parent there is no one to pass the event to, and the answer is false.
    EXPECT_FALSE(orphan->DoMessage(&event));
    orphan->Release();
}

// Mode 3 moves the right edge to that of the given rect, mode 4 the bottom edge, and mode 5 both
// left and right. Modes 0 and 2 change nothing but still answer true. An edge is not moved past
// its opposite: a right edge of 5 with left at 10 gives 10, a panel without width.
TEST_F(Panel, AnchorsStretchThePanelIntoTheRect) {
    struct sCase {
        u8 mode;
        sQNRect start;
        sQNRect into;
        bool answer;
        sQNRect result;
    };
    const sCase cases[] = {
        {5, {10, 10, 50, 40}, {0, 0, 200, 100}, true, {0, 10, 200, 40}},
        {2, {10, 10, 50, 40}, {0, 0, 200, 100}, true, {10, 10, 50, 40}},
        {0, {10, 10, 50, 40}, {0, 0, 200, 100}, true, {10, 10, 50, 40}},
        {3, {10, 10, 50, 40}, {0, 0, 200, 100}, true, {10, 10, 200, 40}},
        {4, {10, 10, 50, 40}, {0, 0, 200, 100}, true, {10, 10, 50, 100}},
        {3, {10, 10, 50, 40}, {0, 0, 5, 100}, true, {10, 10, 10, 40}},
        {4, {10, 10, 50, 40}, {0, 0, 200, 3}, true, {10, 10, 50, 10}},
        {7, {10, 10, 50, 40}, {0, 0, 200, 100}, false, {10, 10, 50, 40}},
    };
    for (const sCase& c : cases) {
        auto* panel = MakeControl<cQNWinPanel>(this, nullptr, c.start);
        // SetAnchor stores even the unknown mode 7. The refusal comes from ApplyAnchor, which then
        // leaves the rect alone.
        panel->SetAnchor(c.mode);
        EXPECT_EQ(panel->GetAnchor(), c.mode);
        EXPECT_EQ(panel->ApplyAnchor(c.into), c.answer) << int(c.mode);
        EXPECT_EQ(panel->GetRectRef(), c.result) << int(c.mode);
        panel->Release();
    }
}

// Alignment / 3 chooses left, centre or right, and the remainder top, middle or bottom. With a
// margin of 2 the free height is 26 - 10 = 16, so the middle starts at 2 + 8 = 10 and the bottom
// at 18. The text starts at 2, at 50 - 7 = 43 or at 98 - 15 = 83.
TEST_F(Label, TheNineAlignmentsPlaceTheTextRect) {
    cIQNFont* font = TestFont(10);
    struct sCase {
        u32 alignment;
        sQNRect rect;
        i32 inkLeft; // where the first glyph's cell starts when drawn
    };
    // "abc" measures 15 wide; the rect is 96 wide from x 2.
    const sCase cases[] = {
        {0, {2, 2, 98, 28}, 2},  {1, {2, 10, 98, 20}, 2},  {2, {2, 18, 98, 28}, 2},
        {3, {2, 2, 98, 28}, 43}, {4, {2, 10, 98, 20}, 43}, {5, {2, 18, 98, 28}, 43},
        {6, {2, 2, 98, 28}, 83}, {7, {2, 10, 98, 20}, 83}, {8, {2, 18, 98, 28}, 83},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.alignment);
        FillBuffer(0);
        auto* label = MakeControl<cQNWinLabel>(this, &Root(), {0, 0, 100, 30});
        label->SetFont(font);
        label->SetColor(0x4A4A);
        cQNString caption("abc");
        label->SetCaption(caption);
        EXPECT_TRUE(label->SetAlignment(c.alignment));
        EXPECT_EQ(label->GetTextRect(), c.rect);
        Manager().Update();
        // Ink lies in the caption's 15 columns and nowhere else on the row.
        const i32 row = c.rect.top + 1;
        // Finds the first and last column that differ from the label's background. Both stay -1
        // when no ink is found.
        i32 first = -1, last = -1;
        for (i32 x = 0; x < 100; ++x) {
            if (BufferPixel(static_cast<u32>(x), static_cast<u32>(row)) != 0x4A4A) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        EXPECT_GE(first, c.inkLeft);
        EXPECT_LT(last, c.inkLeft + 15);
        // Needed because the check before it would also pass with -1, when nothing was drawn.
        EXPECT_GE(last, 0);
        // Takes the label off the root before the next case, which puts its own label in the same
        // place.
        Root().RemoveChild(label);
        label->Release();
    }
}

// The label's own flags, through its interface.
bool LabelFlag(cIQNWinLabel* label, u32 mask) {
    // The pointer type matters: through the label's interface the call tests the label's flags,
    // through cQNWin the window's.
    return label->TestFlags(mask);
}

// The flag is on as long as both colours, the text colour and the end colour at index 1, equal
// those of the font. One differing colour turns it off, and setting it back or resetting it turns
// the flag on again.
TEST_F(Label, FontColoursSwitchToThePlainDrawingAndBack) {
    cIQNFont* font = TestFont();
    auto* label = MakeControl<cQNWinLabel>(this, nullptr, {0, 0, 50, 20});
    EXPECT_FALSE(LabelFlag(label, QNLABEL_FONTCOLORS));
    label->SetFont(font);
    EXPECT_TRUE(LabelFlag(label, QNLABEL_FONTCOLORS)) << "unset colours take the font's";
    // The exclusive or guarantees a different colour, whatever the font's own is.
    label->SetTextColor(font->GetColor() ^ 0x0F0F);
    EXPECT_FALSE(LabelFlag(label, QNLABEL_FONTCOLORS));
    label->SetTextColor(font->GetColor());
    EXPECT_TRUE(LabelFlag(label, QNLABEL_FONTCOLORS));
    EXPECT_TRUE(label->SetColor(1u, font->GetColorEnd() ^ 1));
    EXPECT_FALSE(LabelFlag(label, QNLABEL_FONTCOLORS));
    EXPECT_TRUE(label->ResetColor(1));
    EXPECT_TRUE(LabelFlag(label, QNLABEL_FONTCOLORS));
    EXPECT_FALSE(label->SetColor(2u, 0));
    u32 out = 7;
    EXPECT_FALSE(label->GetColor(2, &out));
    // A refused index must leave the caller's variable as it was.
    EXPECT_EQ(out, 7u);
    // The window's own flags are another word.
    EXPECT_TRUE(static_cast<cQNWin*>(label)->TestFlags(QNWIN_VISIBLE));
    label->Release();
}

// Without a font the text counts as 1 x 1, and the margin of 2 on each side makes the label 5 x 5.
// ResetColor has no font to take a colour from, so it answers false and keeps 0x1234.
TEST_F(Label, WithoutAFontItMeasuresOneByOneAndKeepsItsColours) {
    auto* label = MakeControl<cQNWinLabel>(this, nullptr, {0, 0, 50, 20});
    cQNString caption("text");
    label->SetCaption(caption);
    EXPECT_TRUE(label->FitToText());
    EXPECT_EQ(label->GetWidth(), 5);
    EXPECT_EQ(label->GetHeight(), 5);
    label->SetTextColor(0x1234);
    EXPECT_FALSE(label->ResetColor(0));
    u32 colour = 0;
    label->GetTextColor(&colour);
    EXPECT_EQ(colour, 0x1234u);
    // Alignments run from 0 to 8, so 9 is the first to be refused.
    EXPECT_FALSE(label->SetAlignment(9));
    EXPECT_TRUE(label->SetAlignment(0));
    label->Release();
}

// Once the caption is empty, neither a new alignment nor a new size recomputes the text rect.
TEST_F(Label, AnEmptyCaptionKeepsTheLastTextRectAndDrawsNoText) {
    auto* label = MakeControl<cQNWinLabel>(this, &Root(), {0, 0, 100, 30});
    Keep(label)->Release();
    label->SetFont(TestFont(10));
    // With the background not filled, ink of any kind would stand out against 0x0707.
    label->SetFlag(QNLABEL_FILL, false);
    cQNString caption("abc");
    label->SetCaption(caption);
    label->SetAlignment(4);
    const sQNRect kept = label->GetTextRect();
    cQNString empty;
    label->SetCaption(empty);
    label->SetAlignment(8);
    label->SetSize(60, 60);
    EXPECT_EQ(label->GetTextRect(), kept);
    FillBuffer(0x0707);
    Manager().Update();
    for (u32 x = 0; x < 60; ++x) {
        // Row 15 runs through the kept text rect, which covers rows 10 to 19.
        EXPECT_EQ(BufferPixel(x, 15), 0x0707) << x;
    }
}

// A character advances by 6 and the last one gives back 3. Six characters take 33 of the 36
// available and seven would take 39, so the caption breaks into "aa bb" and "cc dd". Unwrapped,
// its 11 characters measure 63, and the margins make that 67.
TEST_F(Label, WrapFillAndPassMouseFlags) {
    cIQNFont* font = TestFont();
    cProbeWin* parent = Make(&Root(), {40, 50, 300, 300});
    auto* label = MakeControl<cQNWinLabel>(this, parent, {10, 20, 40, 60});
    Keep(label)->Release();
    label->SetFont(font);
    // Wrapped at 40 - 4: "aa bb cc dd" breaks into lines of at most 6 characters.
    cQNString caption("aa bb cc dd");
    label->SetCaption(caption);
    ASSERT_TRUE(LabelFlag(label, QNLABEL_WRAP));
    label->SetWidth(40);
    EXPECT_TRUE(label->FitToText());
    EXPECT_EQ(label->GetWidth(), 40);
    EXPECT_EQ(label->GetHeight(), 2 * 8 + 4);
    label->SetFlag(QNLABEL_WRAP, false);
    EXPECT_TRUE(label->FitToText());
    EXPECT_EQ(label->GetWidth(), 6 * 11 - 3 + 4);

    // Turning the fill off sets two window flags, keyed drawing and clearing before the draw.
    label->SetFillBackground(false);
    EXPECT_TRUE(label->TestFlags(QNWIN_KEYED));
    EXPECT_TRUE(label->TestFlags(QNWIN_CLEARBEFOREDRAW));
    label->SetFillBackground(true);
    EXPECT_FALSE(label->TestFlags(QNWIN_KEYED));
    EXPECT_TRUE(label->GetFillBackground());

    const sQNMessage click{kQNEventLButtonDown, 3, 4, 0};
    m_log.clear();
    // Without QNLABEL_PASSMOUSE the label doesn't handle the click, and the parent hears nothing
    // of it.
    EXPECT_FALSE(label->DoMessage(&click));
    EXPECT_TRUE(m_log.empty());
    label->SetFlag(QNLABEL_PASSMOUSE, true);
    for (u32 type : {kQNEventLButtonDown, kQNEventRButtonUp, kQNEventMouseWheel}) {
        m_log.clear();
        const sQNMessage event{type, 3, 4, 9};
        label->DoMessage(&event);
        // The label lies at (10, 20), so (3, 4) arrives as (13, 24). Unlike the panel, the label
        // shifts right buttons and the wheel too. The last word, 9, is passed on unchanged.
        EXPECT_EQ(m_log, (std::vector<sEvent>{{parent, type, 13, 24, 9}}));
    }
    m_log.clear();
    const sQNMessage key{kQNEventKeyUp, 70, 1, 0};
    label->DoMessage(&key);
    // A key has no position, so its words arrive as they were sent.
    EXPECT_EQ(m_log, (std::vector<sEvent>{{parent, kQNEventKeyUp, 70, 1, 0}}));
}

// The 8 x 6 buffer in the 20 x 20 window fills columns 5 to 12 and rows 5 to 10. It is neither
// stretched nor tiled, so (13, 10) and (12, 11) keep the background.
TEST_F(Bitmap, ALargerWindowCopiesOnlyTheBufferAndABlendCoversTheDrawRect) {
    FillBuffer(0);
    cQNBuffer* small = MakeBuffer(8, 6, 0xF800);
    auto* bitmap = MakeControl<cQNWinBitmap>(this, &Root(), {5, 5, 25, 25});
    Keep(bitmap)->Release();
    bitmap->SetBuffer(small);
    EXPECT_EQ(bitmap->GetSourceRect(), (sQNRect{0, 0, 8, 6}));
    Manager().Update();
    EXPECT_EQ(BufferPixel(5, 5), 0xF800);
    EXPECT_EQ(BufferPixel(12, 10), 0xF800);
    EXPECT_EQ(BufferPixel(13, 10), 0);
    EXPECT_EQ(BufferPixel(12, 11), 0);

    // A buffer larger than the window: the blend covers the window's whole draw rect.
    cQNBuffer* large = MakeBuffer(40, 40, 0xFFFF);
    bitmap->SetBuffer(large);
    // The larger buffer is cut to the window's 20 x 20.
    EXPECT_EQ(bitmap->GetSourceRect(), (sQNRect{0, 0, 20, 20}));
    bitmap->SetBlend(1, 0.5f);
    FillBuffer(0);
    Manager().Update();
    const u16 half = BufferPixel(5, 5);
    // Blending white over black at 0.5 must give something in between. The exact value is left
    // open, and the far corner (24, 24) has to match it.
    EXPECT_NE(half, 0);
    EXPECT_NE(half, 0xFFFF);
    EXPECT_EQ(BufferPixel(24, 24), half);
    EXPECT_EQ(BufferPixel(25, 24), 0);
    EXPECT_EQ(BufferPixel(24, 25), 0);

    // Without a buffer nothing is drawn.
    bitmap->SetBuffer(nullptr);
    FillBuffer(0x1111);
    Manager().Update();
    EXPECT_EQ(BufferPixel(6, 6), 0x1111);
}

// The source rect is the smaller of window and buffer in each direction: 10 x 50 over 30 x 30
// gives 10 x 30, and 40 x 10 gives 30 x 10. The second result shows that a resize recomputes it
// without another SetBuffer.
TEST_F(Bitmap, TheSourceRectFollowsTheWindowAndTheFlagsAreItsOwn) {
    cQNBuffer* buffer = MakeBuffer(30, 30);
    auto* bitmap = MakeControl<cQNWinBitmap>(this, nullptr, {0, 0, 10, 50});
    bitmap->SetBuffer(buffer);
    EXPECT_EQ(bitmap->GetSourceRect(), (sQNRect{0, 0, 10, 30}));
    bitmap->SetRect(3, 3, 43, 13);
    EXPECT_EQ(bitmap->GetSourceRect(), (sQNRect{0, 0, 30, 10}));
    bitmap->SetFlag(QNBITMAP_PASSMOUSE, true);
    // The cast selects the bitmap's own flags. The next line, without a cast, tests those of the
    // window.
    EXPECT_TRUE(static_cast<cIQNWinBitmap*>(bitmap)->TestFlags(QNBITMAP_PASSMOUSE));
    EXPECT_TRUE(bitmap->TestFlags(QNWIN_VISIBLE));
    bitmap->Release();
}

} // namespace
