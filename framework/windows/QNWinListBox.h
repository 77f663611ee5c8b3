// A list of text items with one selection: rows in one font over a fill or a tiled image,
// a translucent highlight behind the selected row, a border, and a vertical scroll bar
// child while the items outnumber the rows. It selects on presses and keys, reports
// selection changes and activations (double click, Enter), and shows "#rrggbb" prefixed
// items in their colour. In drop-down mode it is the combo box's modal list: it holds the
// capture, fits itself to its items, follows the pointer and ends its modal loop with the
// clicked row, or -1.
#pragma once

#include "QNWin.h"

#include <memory>
#include <vector>

class cIQNFont;
class cQNWinScrollBar;

enum : u32 {
    kCLSID_QNWinListBox = 0x598,
    kIID_IQNWinListBox = 0x4132242B,
    kQNListBoxVScrollId = 0x4377EA2C,
    kQNListBoxHScrollId = 0x4377EA2D,
};

// Notification codes (event type 3, sent at once).
enum : u32 {
    kQNListSelChangedId = 6, // b = the window's ID, after 16
    kQNListActivatedId = 7,  // b = the window's ID, after 17
    kQNListSelChanged = 16,  // b = the window
    kQNListActivated = 17,   // b = the selection
};

// Index -2 names the last item (the end when inserting); -1 is none. Setters answer true
// unless said.
class cIQNWinListBox : public cIQNUnknown {
public:
    virtual cQNWin* GetWindow() = 0;
    virtual bool RemoveItem(i32 index) = 0;
    virtual bool RemoveString(const char* text) = 0;
    // Silent: no notification, no invalidation.
    virtual bool RemoveAll() = 0;
    virtual bool InsertString(const char* text, i32 index) = 0;
    virtual bool SetItemText(cIQNString* text, i32 index) = 0;
    virtual bool FitHeightToRows() = 0;
    virtual bool SetSelection(i32 index, bool notify) = 0;
    virtual i32 GetSelection() = 0;
    // Sorts once; SortNow every time.
    virtual bool Sort() = 0;
    virtual bool SortNow() = 0;
    virtual bool SetDropDownMode(bool on) = 0;
    virtual bool GetTextRect(sQNRect* out) = 0;
    virtual bool SelectPrevious() = 0;
    virtual bool SelectNext() = 0;
    virtual bool ScrollToTop() = 0;
    virtual bool ScrollToBottom() = 0;
    virtual bool PageUp() = 0;
    virtual bool PageDown() = 0;
    virtual bool IsRowVisible(i32 index) = 0;
    virtual bool EnsureVisible(i32 index) = 0;
    virtual bool SelectByPrefix(char c) = 0;
    virtual bool SetTopIndex(i32 index) = 0;
    virtual i32 GetCount() = 0;
    virtual i32 GetRowHeight() = 0;
    virtual i32 GetVisibleRows() = 0;
    virtual i32 GetTopIndex() = 0;
    virtual i32 IndexFromPoint(i32 x, i32 y, bool clamp) = 0;
    virtual bool ShowVerticalScrollBar(bool on, bool unused) = 0;
    virtual bool RemoveScrollBars(bool vertical, bool horizontal) = 0;
    virtual bool SetBackgroundImage(cQNBuffer* image) = 0;
    virtual bool SetFont(cIQNFont* font) = 0;
    // States: 0 normal, 1 disabled, 2 selected; others answer false.
    virtual bool SetColor(u32 state, u32 colour) = 0;
    virtual bool GetColor(u32 state, u32* out) = 0;
    virtual bool ResetColor(u32 state) = 0;
    virtual bool SetHighlightColor(u32 colour) = 0;
    virtual bool SetHighlightAlpha(float alpha) = 0;
    virtual bool FitDropDown() = 0;
    virtual bool GetString(i32 index, cIQNString* out) = 0;
    virtual bool FindString(i32* index, const char* text) = 0;
    virtual bool SetOutlineBorder(bool on) = 0;
    virtual bool SetBevelBorder(bool on) = 0;
    virtual bool SetBorderColors(u32 colour0, u32 colour1) = 0;
    virtual bool SetScrollBarGap(i8 gap, i8 second) = 0;
    virtual bool SetMargins(i8 text, i8 row) = 0;
    virtual bool SetMinRowHeight(u8 height) = 0;

protected:
    ~cIQNWinListBox() = default;
};

class cQNWinListBox : public cQNWin, public cIQNWinListBox {
public:
    explicit cQNWinListBox(bool dropDown = false);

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
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    bool OnLButtonDown(i32 x, i32 y, u32 buttons) override;
    bool OnLButtonUp(i32 x, i32 y, u32 buttons) override;
    bool OnMouseMove(i32 x, i32 y, u32 buttons) override;
    ~cQNWinListBox() override;
    // After the window's operations.
    virtual bool RemoveItemByText(cQNString& text);
    virtual bool InsertItem(cQNString& text, i32 index);
    virtual bool SelectByKey(char c);
    virtual void SetFrameImage(cQNBuffer* image);
    virtual bool GetItemText(i32 index, cQNString* out);
    virtual bool FindItem(i32* index, cQNString& text);
    virtual void RecalcRowHeight();
    virtual bool GetItemAt(i32 index, cQNString** out);
    virtual bool RemoveItemAt(i32 index);
    virtual bool InsertItemAt(i32 index, cQNString& text);
    virtual void UpdateScrollRange();
    virtual void LayoutScrollBar();
    virtual bool NotifySelectionChanged();
    virtual bool NotifyActivated();
    virtual bool EndPopup(i32 result);

    // The interface's.
    cQNWin* GetWindow() override;
    bool RemoveItem(i32 index) override;
    bool RemoveString(const char* text) override;
    bool RemoveAll() override;
    bool InsertString(const char* text, i32 index) override;
    bool SetItemText(cIQNString* text, i32 index) override;
    bool FitHeightToRows() override;
    bool SetSelection(i32 index, bool notify) override;
    i32 GetSelection() override;
    bool Sort() override;
    bool SortNow() override;
    bool SetDropDownMode(bool on) override;
    bool GetTextRect(sQNRect* out) override;
    bool SelectPrevious() override;
    bool SelectNext() override;
    bool ScrollToTop() override;
    bool ScrollToBottom() override;
    bool PageUp() override;
    bool PageDown() override;
    bool IsRowVisible(i32 index) override;
    bool EnsureVisible(i32 index) override;
    bool SelectByPrefix(char c) override;
    bool SetTopIndex(i32 index) override;
    i32 GetCount() override;
    i32 GetRowHeight() override;
    i32 GetVisibleRows() override;
    i32 GetTopIndex() override;
    i32 IndexFromPoint(i32 x, i32 y, bool clamp) override;
    bool ShowVerticalScrollBar(bool on, bool unused) override;
    bool RemoveScrollBars(bool vertical, bool horizontal) override;
    bool SetBackgroundImage(cQNBuffer* image) override;
    bool SetFont(cIQNFont* font) override;
    bool SetColor(u32 state, u32 colour) override;
    bool GetColor(u32 state, u32* out) override;
    bool ResetColor(u32 state) override;
    bool SetHighlightColor(u32 colour) override;
    bool SetHighlightAlpha(float alpha) override;
    bool FitDropDown() override;
    bool GetString(i32 index, cIQNString* out) override;
    bool FindString(i32* index, const char* text) override;
    bool SetOutlineBorder(bool on) override;
    bool SetBevelBorder(bool on) override;
    bool SetBorderColors(u32 colour0, u32 colour1) override;
    bool SetScrollBarGap(i8 gap, i8 second) override;
    bool SetMargins(i8 text, i8 row) override;
    bool SetMinRowHeight(u8 height) override;

    // The vertical scroll bar child, or null (the tree holds it).
    cQNWinScrollBar* GetVerticalScrollBar();
    cIQNFont* GetFont() const { return m_font; }
    float GetHighlightAlpha() const { return m_highlightAlpha; }
    bool IsDropDown() const { return m_dropDown; }
    bool HasOutlineBorder() const { return m_outline; }
    bool HasBevelBorder() const { return m_bevel; }
    cQNBuffer* GetFrameImage() const { return m_frameImage; }

private:
    cQNWin* ScrollBarWindow(u32 id);
    // Hands a mouse event over the scroll bar to it; false when the point is not over it.
    bool PassToScrollBar(u32 type, i32 x, i32 y, u32 buttons, bool* answer);
    i32 ItemCount() const { return static_cast<i32>(m_items.size()); }

    std::vector<std::unique_ptr<cQNString>> m_items;
    float m_highlightAlpha = 0.6f;
    u32 m_highlightColour = 0xDEADBEEF;
    cIQNFont* m_font = nullptr;
    u32 m_textColours[3] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
    i32 m_selection = -1;
    i32 m_visibleRows = 0;
    i32 m_topIndex = 0;
    i32 m_rowHeight = 10;
    i32 m_minRowHeight = 0;
    bool m_sorted = false;
    bool m_outline;
    bool m_bevel;
    bool m_dropDown;
    cQNBuffer* m_frameImage = nullptr;
    cQNBuffer* m_backgroundImage = nullptr;
    bool m_doubleClickPending = false;
    i32 m_lastPressedRow = -1;
    u32 m_borderColours[2] = {0xDEADBEEF, 0xDEADBEEF};
    i8 m_scrollGap = 3;
    i8 m_scrollGap2 = 0;
    i8 m_textMargin = 3;
    i8 m_rowMargin = 1;
};

// The class registry's creation function: a list box in normal mode, the window, with no
// reference yet.
cIQNUnknown* QNCreateWinListBox();
