// One line of 8-bit text to edit in one font: a "|" caret, a selection by mouse or by
// Shift and the arrows, an optional length limit, horizontal scrolling by whole
// characters and a border of three styles. It tells its notify target when the text
// changed and when Enter was pressed. With a font of a double-byte code page it moves,
// deletes and limits by whole characters, never splitting a lead byte from its trail.
#pragma once

#include "QNWin.h"

class cIQNFont;
class cQNFontCodePage;

enum : u32 {
    kCLSID_QNWinTextEdit = 0x21335C5A,
    kIID_IQNWinTextEdit = 0x21335C59,
};

// Notification codes (event type 3, sent at once, b = the window's ID).
enum : u32 {
    kQNEditChanged = 8,
    kQNEditEnter = 9,
};

// Every operation that only stores answers true. States: 0 normal, 1 disabled, 2 selected.
class cIQNWinTextEdit : public cIQNUnknown {
public:
    virtual cQNWin* GetWindow() = 0;
    virtual bool SetFont(cIQNFont* font) = 0;
    virtual bool SetColor(u32 state, u32 colour) = 0;
    virtual bool SetTextColor(u32 colour) = 0;
    virtual bool GetColor(u32 state, u32* out) = 0;
    virtual bool ResetColor(u32 state) = 0;
    virtual bool SetFillBackground(bool on) = 0;
    virtual bool GetFillBackground() = 0;
    // 0 none, 1 single frame, 2 flat two-colour frame, 3 double two-colour frame.
    virtual bool SetBorderStyle(i32 style) = 0;
    virtual bool GetBorderStyle(i32* out) = 0;
    virtual bool SetBorderColor(u32 colour) = 0;
    virtual bool SetBorderColorAt(u32 index, u32 colour) = 0;
    virtual bool GetBorderColorAt(u32 index, u32* out) = 0;
    virtual bool EnableBorder(bool on) = 0;
    virtual bool SetHighlightColor(u32 colour) = 0;
    virtual bool GetHighlightColor(u32* out) = 0;
    virtual bool SetHighlightAlpha(float alpha) = 0;
    virtual bool GetHighlightAlpha(float* out) = 0;
    // Answers the length.
    virtual u32 GetText(cIQNString* out) = 0;
    virtual bool SetText(const char* text) = 0;
    virtual bool SetText(cIQNString* text) = 0;
    virtual bool SetText(cQNString& text) = 0;
    virtual bool SetCaretPos(u32 index) = 0;
    virtual bool IsEditable() = 0;
    virtual bool SetEditable(bool on) = 0;
    virtual bool SetMaxLength(u32 count) = 0;
    virtual bool SetMargins(i8 left, i8 top, i8 right, i8 bottom) = 0;
    virtual bool GetMargins(i8* left, i8* top, i8* right, i8* bottom) = 0;
    // out = {min width, min height, max width, max height}.
    virtual bool GetSizeLimits(sQNRect* out) = 0;

protected:
    ~cIQNWinTextEdit() = default;
};

class cQNWinTextEdit : public cQNWin, public cIQNWinTextEdit {
public:
    explicit cQNWinTextEdit(bool editable = true);

    using cQNWin::GetColor;
    using cQNWin::SetColor;
    using cQNWin::SetRect;

    // The window's operations.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Init() override;
    bool Shutdown() override;
    void SetRect(i32 left, i32 top, i32 right, i32 bottom) override;
    u32 SetFlags(u32 mask, bool on) override;
    bool Draw() override;
    bool OnChar(u8 character) override;
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnSetFocus(cQNWin* previous) override;
    bool OnKillFocus(cQNWin* next) override;
    bool OnLButtonDown(i32 x, i32 y, u32 buttons) override;
    bool OnLButtonUp(i32 x, i32 y, u32 buttons) override;
    bool OnMouseMove(i32 x, i32 y, u32 buttons) override;
    bool OnCaptureLost(cQNWin* next) override;
    ~cQNWinTextEdit() override;

    // The interface's.
    cQNWin* GetWindow() override;
    bool SetFont(cIQNFont* font) override;
    bool SetColor(u32 state, u32 colour) override;
    bool SetTextColor(u32 colour) override;
    bool GetColor(u32 state, u32* out) override;
    bool ResetColor(u32 state) override;
    bool SetFillBackground(bool on) override;
    bool GetFillBackground() override;
    bool SetBorderStyle(i32 style) override;
    bool GetBorderStyle(i32* out) override;
    bool SetBorderColor(u32 colour) override;
    bool SetBorderColorAt(u32 index, u32 colour) override;
    bool GetBorderColorAt(u32 index, u32* out) override;
    bool EnableBorder(bool on) override;
    bool SetHighlightColor(u32 colour) override;
    bool GetHighlightColor(u32* out) override;
    bool SetHighlightAlpha(float alpha) override;
    bool GetHighlightAlpha(float* out) override;
    u32 GetText(cIQNString* out) override;
    bool SetText(const char* text) override;
    bool SetText(cIQNString* text) override;
    bool SetText(cQNString& text) override;
    bool SetCaretPos(u32 index) override;
    bool IsEditable() override;
    bool SetEditable(bool on) override;
    bool SetMaxLength(u32 count) override;
    bool SetMargins(i8 left, i8 top, i8 right, i8 bottom) override;
    bool GetMargins(i8* left, i8* top, i8* right, i8* bottom) override;
    bool GetSizeLimits(sQNRect* out) override;

    // Plain operations.
    void NotifyChanged();
    void NotifyEnter();
    i32 MeasureChars(u32 from, u32 count);
    u32 CharIndexFromX(i32 x);
    void ScrollToCaret();
    bool DeleteChars(u32 position, u32 count);
    void InsertChar(u8 character);
    void DrawTextRun(i32 x, i32 y, u32 from, u32 count, u32 state);
    void DrawBorder();

    const cQNString& GetTextRef() const { return m_text; }
    u32 GetCaret() const { return m_caret; }
    i32 GetAnchor() const { return m_anchor; }
    i32 GetSelectionEnd() const { return m_selectionEnd; }
    u32 GetFirstVisible() const { return m_firstVisible; }
    void SetFirstVisible(u32 index) { m_firstVisible = index; }
    cIQNFont* GetFont() const { return m_font; }
    u32 GetMaxLength() const { return m_maxLength; }

    // The font when it is one of a double-byte code page (932, 936, 950), else null.
    static cQNFontCodePage* DoubleByteFont(cIQNFont* font);
    // With such a font: the start of the character that holds byte i of the text (i
    // itself at or past the end), and the start of the next one.
    static u32 CharStart(cQNFontCodePage* font, const std::string& text, u32 i);
    static u32 NextCharStart(cQNFontCodePage* font, const std::string& text, u32 i);

private:
    bool HasSelection() const { return m_anchor != m_selectionEnd; }
    u32 Length() const { return m_text.Size(); }
    // The available width: the draw rect less both side margins.
    i32 AreaWidth();
    sQNRect TextArea();
    i32 TextY(const sQNRect& area);
    // A byte index on a character boundary (unchanged for single-byte text).
    u32 Snap(u32 i);
    u32 Previous(u32 i);
    u32 Next(u32 i);
    // Removes the selection (as Backspace does with one); answers whether it changed.
    bool Backspace();
    bool Delete();

    u32 m_caret = 0;
    i32 m_anchor = 0;
    i32 m_selectionEnd = 0;
    u32 m_firstVisible = 0;
    char m_caretText[2] = {'|', 0};
    cQNString m_text;
    bool m_notifying = false;
    cIQNFont* m_font = nullptr;
    i32 m_lineHeight = 1;
    i32 m_caretWidth = 1;
    u32 m_textColours[3] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
    i32 m_borderStyle = 1;
    u32 m_borderColours[4] = {0, 0, 0, 0};
    u32 m_highlightColour = 0xDEADBEEF;
    float m_highlightAlpha = 1.0f;
    bool m_fillBackground = true;
    bool m_editable;
    bool m_limitOn = false;
    u32 m_maxLength = 0xFFFFFFFF;
    i8 m_margins[4] = {2, 0, 2, 0};
    // A lead byte typed, waiting for its trail; or a refused lead whose trail goes too.
    i32 m_pendingLead = -1;
    bool m_refuseTrail = false;
};

// The class registry's creation function: an editable edit's interface, no reference yet.
cIQNUnknown* QNCreateWinTextEdit();
