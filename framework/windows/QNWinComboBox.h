// A one-line choice: a text edit child shows the chosen item, a drop-down button sits at the
// right edge, and a press on it runs a drop-down list box as a modal window right below
// the control; the chosen row becomes the selection and goes to the notify target.
#pragma once

#include "QNWin.h"

#include <vector>

class cIQNFont;
class cIQNWinTextEdit;

enum : u32 {
    kCLSID_QNWinComboBox = 0x59B,
    kIID_IQNWinComboBox = 0x412CE496,
    kQNComboEditId = 0x53430D98,
    kQNComboListId = 0x53430D99,
};

// Notification codes (event type 3, sent at once).
enum : u32 {
    kQNComboSelChangedId = 11, // b = the window's ID, after 15
    kQNComboSelChanged = 15,   // b = the window
};

// States: 0 normal, 1 disabled, 2 selected. Setters answer true unless said.
class cIQNWinComboBox : public cIQNUnknown {
public:
    virtual cQNWin* GetWindow() = 0;
    virtual cIQNWinTextEdit* GetTextEdit() = 0;
    virtual bool SetFont(cIQNFont* font) = 0;
    virtual bool SetColor(u32 state, u32 colour) = 0;
    // 0xDEADBEEF for a state outside 0..2.
    virtual u32 GetColor(u32 state) = 0;
    virtual bool ResetColor(u32 state) = 0;
    virtual bool SetHighlightColor(u32 colour) = 0;
    virtual bool SetHighlightAlpha(float alpha) = 0;
    virtual bool IsEditable() = 0;
    virtual bool SetEditable(bool on) = 0;
    virtual bool SetListBorderColor(u32 colour) = 0;
    virtual bool GetListBorderColor(u32* out) = 0;
    virtual bool RemoveItem(i32 index) = 0;
    virtual bool RemoveString(cIQNString* text) = 0;
    virtual bool RemoveAll() = 0;
    // Index -2 appends.
    virtual bool InsertString(const char* text, i32 index) = 0;
    virtual bool SetSelection(i32 index, bool notify) = 0;
    virtual bool GetSelectedText(i32* index, cIQNString* out) = 0;
    virtual i32 GetSelection() = 0;
    virtual bool GetItemText(i32 index, cIQNString* out) = 0;
    virtual bool FindString(i32* index, cIQNString* text) = 0;
    virtual bool SetButtonImage(cQNBuffer* image, const sQNRect* source) = 0;
    virtual bool SetButtonColor(u32 colour) = 0;
    virtual bool GetButtonColor(u32* out) = 0;
    virtual bool SetButtonGap(i8 gap) = 0;
    virtual bool GetButtonGap(i8* out) = 0;
    virtual bool SetMargins(i8 x, i8 y) = 0;
    virtual bool GetMargins(i8* x, i8* y) = 0;
    // out = {min width, min height, max width, max height}.
    virtual bool GetSizeLimits(sQNRect* out) = 0;

protected:
    ~cIQNWinComboBox() = default;
};

class cQNWinComboBox : public cQNWin, public cIQNWinComboBox {
public:
    explicit cQNWinComboBox(bool editable = true);

    using cQNWin::GetColor;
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
    void SetColor(u32 colour) override;
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    bool OnLButtonDown(i32 x, i32 y, u32 buttons) override;
    bool OnNotify(u32 code, QNWord sender) override;
    ~cQNWinComboBox() override;
    // After the window's operations.
    virtual cIQNWinTextEdit* GetTextEditChild();
    virtual bool CreateTextEdit();
    virtual bool GetItemAt(i32 index, cQNString** out);
    virtual bool Layout(i32 width, i32 height);
    virtual bool DropDown();
    virtual bool NotifySelectionChanged();

    // The interface's.
    cQNWin* GetWindow() override;
    cIQNWinTextEdit* GetTextEdit() override;
    bool SetFont(cIQNFont* font) override;
    bool SetColor(u32 state, u32 colour) override;
    u32 GetColor(u32 state) override;
    bool ResetColor(u32 state) override;
    bool SetHighlightColor(u32 colour) override;
    bool SetHighlightAlpha(float alpha) override;
    bool IsEditable() override;
    bool SetEditable(bool on) override;
    bool SetListBorderColor(u32 colour) override;
    bool GetListBorderColor(u32* out) override;
    bool RemoveItem(i32 index) override;
    bool RemoveString(cIQNString* text) override;
    bool RemoveAll() override;
    bool InsertString(const char* text, i32 index) override;
    bool SetSelection(i32 index, bool notify) override;
    bool GetSelectedText(i32* index, cIQNString* out) override;
    i32 GetSelection() override;
    bool GetItemText(i32 index, cIQNString* out) override;
    bool FindString(i32* index, cIQNString* text) override;
    bool SetButtonImage(cQNBuffer* image, const sQNRect* source) override;
    bool SetButtonColor(u32 colour) override;
    bool GetButtonColor(u32* out) override;
    bool SetButtonGap(i8 gap) override;
    bool GetButtonGap(i8* out) override;
    bool SetMargins(i8 x, i8 y) override;
    bool GetMargins(i8* x, i8* y) override;
    bool GetSizeLimits(sQNRect* out) override;

    i32 GetCount() const { return static_cast<i32>(m_items.size()); }
    bool IsOpen() const { return m_open; }
    // The part of the button strip shown: 0 disabled, 1 enabled, 2 open.
    i32 GetButtonPart() const;
    sQNRect GetButtonRect() const;
    cIQNFont* GetFont() const { return m_font; }

private:
    void ShowPart(i32 part);

    std::vector<cQNString> m_items;
    i32 m_selection = -1;
    bool m_open = false;
    cIQNFont* m_font = nullptr;
    u32 m_textColours[3] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
    u32 m_highlightColour = 0xDEADBEEF;
    float m_highlightAlpha = 1.0f;
    u32 m_listBorderColour = 0;
    bool m_editable;
    cQNBuffer* m_buttonImage = nullptr;
    i32 m_sourceX = 0;
    i32 m_sourceY = 0;
    i32 m_buttonWidth = 16;
    i32 m_buttonHeight = 8;
    i32 m_buttonLeft = 0;
    i32 m_buttonTop = 0;
    i32 m_buttonPartX = 0;
    u32 m_buttonColour = 0xDEADBEEF;
    i8 m_buttonGap = 1;
    i8 m_marginX = 3;
    i8 m_marginY = 0;
};

// The class registry's creation function: an editable combo box's window, no reference yet.
cIQNUnknown* QNCreateWinComboBox();
