// Multi-line 8-bit text in one string, cut into display lines by a line table (wrapped by
// the font or at line feeds), scrolled by whole lines, with an optional blinking caret and
// editing, scroll bars that come and go, a background fill and a focus frame. The caret
// blinks by a timer whose callback only posts an event; the toggle runs on the main thread.
#pragma once

#include "QNWin.h"
#include "framework/core/QNTimer.h"

#include <vector>

// Both are used here through pointers alone, so a forward declaration is enough and their headers
// stay out of this one.
class cIQNFont;
class cIQNWinScrollBar;

enum : u32 {
    kCLSID_QNWinTextBox = 0x231A1C58,
    kIID_IQNWinTextBox = 0x231A1C57,
    kQNEventTextBoxBlink = 0x631B56CC,
};

// Style bits.
enum : u32 {
    // The bits combine with or: an editable, wrapped box with a blinking caret is 0x1 | 0x2 | 0x80
    // = 0x83. The constructor's default of 0xFFFF has all eight of these set, so a caller who
    // wants a plain box must pass a style of its own.
    QNTEXTBOX_EDITABLE = 0x1,
    QNTEXTBOX_WORDWRAP = 0x2,
    QNTEXTBOX_INSERTTOGGLE = 0x4,
    QNTEXTBOX_HSCROLLBAR = 0x8,
    QNTEXTBOX_VSCROLLBAR = 0x10,
    QNTEXTBOX_FOCUSFRAME = 0x20,
    QNTEXTBOX_FILLBACKGROUND = 0x40,
    QNTEXTBOX_BLINKCARET = 0x80,
};

// What a caller outside the window system sees of the box. Edits and caret moves come in two
// addressing forms, by line and column or by a plain index into the text. Line and column depend
// on the current line table, so a pair kept across an edit, a font change or a resize can come to
// name another place.
class cIQNWinTextBox : public cIQNUnknown {
public:
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual cQNWin* GetWindow() = 0;
    virtual void SetCaretColor(u32 colour) = 0;
    virtual void SetColor(u32 colour) = 0;
    virtual void SetRect(i32 left, i32 top, i32 right, i32 bottom) = 0;
    virtual void GetTextRect(sQNRect* out) = 0;
    virtual void SetFont(cIQNFont* font) = 0;
    virtual bool LineUp() = 0;
    virtual bool LineDown() = 0;
    virtual bool ScrollToTop() = 0;
    virtual bool ScrollToBottom() = 0;
    virtual bool PageUp() = 0;
    virtual bool PageDown() = 0;
    virtual u32 GetMaxLength() = 0;
    virtual void SetMaxLength(u32 count) = 0;
    virtual u32 GetTopLine() = 0;
    virtual u32 GetLineCount() = 0;
    virtual u32 GetLineHeight() = 0;
    virtual void SetFocusFrame(bool on, u32 colour) = 0;
    virtual i32 GetHorizontalInset() = 0;
    virtual void SetHorizontalInset(i32 inset) = 0;
    virtual i32 GetVerticalInset() = 0;
    virtual void SetVerticalInset(i32 inset) = 0;
    virtual void FitHeightToLines() = 0;
    virtual void CopyText(char* buffer, u32* count) = 0;
    virtual void GetText(cIQNString* out) = 0;
    virtual const char* GetTextData() = 0;
    virtual u32 GetLength() = 0;
    virtual void SetText(cIQNString* text) = 0;
    virtual void SetText(const char* text, u32 count) = 0;
    virtual bool InsertCharAt(char c, u32 line, u32 column) = 0;
    virtual bool InsertChar(char c, u32 index) = 0;
    virtual void InsertTextAt(const char* text, u32 count, u32 line, u32 column) = 0;
    virtual void InsertText(const char* text, u32 count, u32 index) = 0;
    virtual void DeleteCharAt(u32 line, u32 column, bool moveBack) = 0;
    virtual void DeleteChar(u32 index, bool moveBack) = 0;
    virtual void DeleteBetween(u32 line1, u32 column1, u32 line2, u32 column2) = 0;
    virtual void DeleteCharsAt(u32 line, u32 column, u32 count) = 0;
    virtual bool DeleteChars(u32 index, u32 count) = 0;
    virtual bool SetCaretIndex(u32 index) = 0;
    virtual bool SetCaretLineColumn(u32 line, u32 column) = 0;
    virtual void MoveCaret(i32 delta) = 0;
    virtual void AddStyle(u32 bits) = 0;
    virtual void SetStyle(u32 style) = 0;
    virtual void RemoveStyle(u32 bits) = 0;
    virtual bool TestStyle(u32 bits) = 0;
    virtual u32 GetStyle() = 0;

protected:
    // Protected and not virtual, so that delete through an interface pointer does not compile. The
    // box's lifetime goes through AddRef and Release instead.
    ~cIQNWinTextBox() = default;
};

// One object with two faces, the window and the text box interface, which sit at different
// addresses inside it. Convert between them with a cast on the typed pointer and not by way of
// void*, or the calls go through the wrong table.
class cQNWinTextBox : public cQNWin, public cIQNWinTextBox {
public:
    // Explicit, so that a bare number is not silently turned into a box where one is expected.
    explicit cQNWinTextBox(u32 style = 0xFFFF);

    using cQNWin::SetRect;

    // The window's operations.
    bool QueryInterface(u32 iid, void** out) override;
    // Both bases declare the reference calls. This single override serves them both, so a
    // reference taken through the interface and one taken through the window count on the same
    // object.
    u32 AddRef() override;
    u32 Release() override;
    bool DoMessage(const sQNMessage* event) override;
    bool Init() override;
    bool Shutdown() override;
    // Declaring this form would hide the base's other SetRect overloads by C++ name lookup; the
    // using-declaration above keeps them callable on a box.
    void SetRect(i32 left, i32 top, i32 right, i32 bottom) override;
    bool Draw() override;
    void SetColor(u32 colour) override;
    bool OnChar(u8 character) override;
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    bool OnLButtonDown(i32 x, i32 y, u32 buttons) override;
    ~cQNWinTextBox() override;
    virtual void Reset(u32 style);

    // The interface's.
    cQNWin* GetWindow() override;
    void SetCaretColor(u32 colour) override;
    void GetTextRect(sQNRect* out) override;
    void SetFont(cIQNFont* font) override;
    bool LineUp() override;
    bool LineDown() override;
    bool ScrollToTop() override;
    bool ScrollToBottom() override;
    bool PageUp() override;
    bool PageDown() override;
    u32 GetMaxLength() override;
    void SetMaxLength(u32 count) override;
    u32 GetTopLine() override;
    u32 GetLineCount() override;
    u32 GetLineHeight() override;
    void SetFocusFrame(bool on, u32 colour) override;
    i32 GetHorizontalInset() override;
    void SetHorizontalInset(i32 inset) override;
    i32 GetVerticalInset() override;
    void SetVerticalInset(i32 inset) override;
    void FitHeightToLines() override;
    void CopyText(char* buffer, u32* count) override;
    void GetText(cIQNString* out) override;
    const char* GetTextData() override;
    u32 GetLength() override;
    void SetText(cIQNString* text) override;
    void SetText(const char* text, u32 count) override;
    bool InsertCharAt(char c, u32 line, u32 column) override;
    bool InsertChar(char c, u32 index) override;
    void InsertTextAt(const char* text, u32 count, u32 line, u32 column) override;
    void InsertText(const char* text, u32 count, u32 index) override;
    void DeleteCharAt(u32 line, u32 column, bool moveBack) override;
    void DeleteChar(u32 index, bool moveBack) override;
    void DeleteBetween(u32 line1, u32 column1, u32 line2, u32 column2) override;
    void DeleteCharsAt(u32 line, u32 column, u32 count) override;
    bool DeleteChars(u32 index, u32 count) override;
    bool SetCaretIndex(u32 index) override;
    bool SetCaretLineColumn(u32 line, u32 column) override;
    void MoveCaret(i32 delta) override;
    void AddStyle(u32 bits) override;
    void SetStyle(u32 style) override;
    void RemoveStyle(u32 bits) override;
    bool TestStyle(u32 bits) override;
    u32 GetStyle() override;

    // Plain operations.
    void Relayout();
    void BuildLines(i32 fromLine);
    u32 GetLineLength(u32 line);
    // The inverse of LineColumnToIndex. Both work through the line table, so the table must be
    // current for the text before either is used.
    void IndexToLineColumn(u32 index, u32* line, u32* column);
    u32 LineColumnToIndex(u32 line, u32 column);
    sQNPoint LineColumnToPoint(u32 line, u32 column);
    u32 ColumnFromX(u32 line, i32 x);
    void PointToLineColumn(i32 x, i32 y, u32* line, u32* column);
    void ScrollToCaret();
    void UpdateScrollBars();
    void PlaceScrollBars();
    void UpdateVerticalBar();
    i32 GetWidestLine();
    void ToggleCaret();

    // Hands out the live table and not a copy. A reference may be kept, but iterators and element
    // pointers into it can die as soon as the lines are built again.
    const std::vector<u32>& GetLines() const { return m_lines; }
    u32 GetCaretLine() const { return m_caretLine; }
    u32 GetCaretColumn() const { return m_caretColumn; }
    u32 GetCaretIndexValue() const { return m_caretIndex; }
    u32 GetVisibleLines() const { return m_visibleLines; }
    i32 GetTextWidth() const { return m_textWidth; }
    bool IsCaretShown() const { return m_caretShown; }
    // Asks the timer itself, so the answer is apart from IsCaretShown: a caret in the dark half of
    // its blink is still blinking.
    bool IsBlinking() { return m_blink.IsRunning(); }
    // No reference is added for the caller, and the result is null while the box has no such bar.
    // As bars come and go with the layout, do not keep the pointer past a change of text, size or
    // style.
    cIQNWinScrollBar* GetVerticalBar() const { return m_vBar; }
    cIQNWinScrollBar* GetHorizontalBar() const { return m_hBar; }
    // Null until a font is set. No reference is added here either, so a caller who keeps the font
    // must take one.
    cIQNFont* GetFont() const { return m_font; }

private:
    // Static, so there is no this to work with: the word argument is the one thing handed to it
    // that can tell which box the tick belongs to.
    static void OnBlinkTimer(QNWord user);
    const char* LineText(u32 line);
    void ComputeTextWidth();
    void ComputeTextHeight();
    void ClampCaret();
    void StepBackOverLineFeed();
    void AddScrollBar(bool vertical);
    void RemoveScrollBar(bool vertical);
    void UpdateHorizontalRange();
    void AfterEdit();
    // The shown part of a line scrolled by offset pixels: its first character, count and
    // x offset.
    void ClipLine(u32 line, i32 offset, u32* from, u32* count, i32* x);
    // The first count c of the line's first n characters with `test(width of c)`, else n.
    template <class F> u32 FirstCount(const char* text, u32 n, u32 start, F test);
    // A byte index on a character boundary (unchanged for single-byte text).
    u32 Snap(u32 i);
    u32 Previous(u32 i);
    u32 Next(u32 i);
    void SyncBlink();
    std::string Stripped(const char* text, u32 count);

    // Line table, caret index and lengths are all counted in bytes of this string, so a change to
    // it leaves them stale until they are brought up to date.
    cQNString m_text;
    std::vector<u32> m_lines;
    // The caret is held twice, as line and column here and as a text index in m_caretIndex. Code
    // that changes one form must bring the other along.
    u32 m_caretLine = 0;
    u32 m_caretColumn = 0;
    u32 m_caretIndex = 0;
    u32 m_style = 0;
    i32 m_insetX = 5;
    i32 m_insetY = 0;
    i32 m_textWidth = 0;
    i32 m_textHeight = 0;
    u32 m_visibleLines = 0;
    // Counted in lines and not in pixels, to match scrolling by whole lines.
    u32 m_topLine = 0;
    cIQNFont* m_font = nullptr;
    // A stand-by height, so that line arithmetic has a non-zero divisor before a font is set.
    u32 m_lineHeight = 16;
    // The largest u32, so that no length exceeds it and the text is in effect unlimited until
    // SetMaxLength is called.
    u32 m_maxLength = 0xFFFFFFFF;
    u32 m_frameColour = 0;
    cIQNWinScrollBar* m_vBar = nullptr;
    cIQNWinScrollBar* m_hBar = nullptr;
    u32 m_caretColour = 0;
    // The current half of the blink. It says nothing of whether the timer runs.
    bool m_caretShown = false;
    cQNTimer m_blink;
    int m_barDepth = 0;
    // Wider than a byte on purpose: 0 to 255 are all possible byte values, which leaves -1 free to
    // mean that none is waiting.
    i32 m_pendingLead = -1;
    bool m_refuseTrail = false;
};

// The class registry's creation function: a box of style 0xFFFF, the window, no reference.
cIQNUnknown* QNCreateWinTextBox();
