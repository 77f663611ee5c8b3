// The toolkit's one button: push button, toggle button, check box or radio button, with or
// without a caption, drawn as a bevelled box in the window's colour or from an image strip
// whose cells show its states. It follows the presses and the hover with the mouse capture,
// shows a tooltip through the tooltip service, plays a click sound and posts its clicks and
// state changes to its notify target.
#pragma once

#include "QNWin.h"

class cIQNFont;

enum : u32 {
    kCLSID_QNWinBtn = 0x22ECFC47,
    kIID_IQNWinBtn = 0x8810,
};

// Button flags.
enum : u32 {
    QNBTN_CHECKED = 0x1,
    QNBTN_TOGGLE = 0x2,
    QNBTN_CAPTION = 0x4,
    QNBTN_NOBEVEL = 0x10,
    QNBTN_AUTOSIZE = 0x20,
    QNBTN_WRAP = 0x40,
    QNBTN_PUSHSHIFT = 0x80,
    QNBTN_TOOLTIP = 0x100,
    QNBTN_TIPFLAG1 = 0x200,
    QNBTN_TIPFLAG2 = 0x400,
    QNBTN_PRESSED = 0x1000,
    QNBTN_HOVER = 0x2000,
    QNBTN_REDRAW = 0x1000000,
};

// Notification codes a button posts (event type 3, a = the code).
enum : u32 {
    kQNBtnClicked = 1,    // b = the button's ID
    kQNBtnChecked = 2,    // b = the button's ID
    kQNBtnClickedBy = 18, // b = the button window
    kQNBtnPressed = 19,   // b = the button's ID, c = 1 pressed, 0 released
};

// Unless said, every operation answers true.
class cIQNWinBtn : public cIQNUnknown {
public:
    virtual void SetID(u32 id) = 0;
    virtual u32 GetID() = 0;
    virtual void SetCaption(cQNString& caption) = 0;
    virtual cQNString& GetCaption() = 0;
    virtual cQNWin* GetWindow() = 0;
    virtual bool TestStyle(u32 mask) = 0;
    virtual bool SetStyle(u32 mask, bool on) = 0;
    virtual bool Check() = 0;
    virtual bool Uncheck() = 0;
    virtual bool IsChecked() = 0;
    virtual bool SetChecked(bool on) = 0;
    virtual bool GetCheck() = 0;
    virtual u32 GetImageKind() = 0;
    virtual bool SetImage(u32 kind, cQNBuffer* image, const sQNRect* rect) = 0;
    virtual i32 GetCellWidth() = 0;
    virtual i32 GetCellHeight() = 0;
    virtual bool GetCellRect(sQNRect* out) = 0;
    virtual bool ReservedA(u32 a, u32 b, u32 c) = 0;
    virtual bool ReservedB(u32 a, u32 b, u32 c) = 0;
    virtual bool SetFont(cIQNFont* font) = 0;
    virtual bool SetColor(u32 index, u32 pixel) = 0;
    virtual bool ResetColor(u32 index) = 0;
    virtual bool SetTextAlign(u32 placement) = 0;
    virtual bool GetTextAlign(u32* placement) = 0;
    virtual bool SetInsets(u8 left, u8 top, u8 right, u8 bottom) = 0;
    virtual bool SetInsetsHV(u8 horizontal, u8 vertical) = 0;
    virtual bool GetInsets(u32* left, u32* top, u32* right, u32* bottom) = 0;
    virtual bool GetInsetsLT(u32* left, u32* top) = 0;
    virtual bool FitSize() = 0;
    // out = {min width, min height, max width, max height}; 0xFFFF is no limit.
    virtual bool GetSizeLimits(sQNRect* out) = 0;
    virtual bool SetTooltip(cQNString& text) = 0;
    virtual bool GetTooltip(cQNString* out) = 0;
    virtual bool ClearTooltip() = 0;
    virtual bool SetTooltipFlags(u32 flags) = 0;
    virtual bool GetTooltipFlags(u32* out) = 0;
    virtual bool SetTooltipPoint(i32 x, i32 y) = 0;
    virtual bool GetTooltipPoint(i32* x, i32* y) = 0;
    virtual bool SetSound(u32 index, u32 soundId) = 0;
    virtual u32 GetSound(u32 index) = 0;
    virtual bool SetImageCells(cQNBuffer* image, const sQNRect* cell, u32 layout, u32 unused) = 0;
    virtual bool Click(u32 unused) = 0;

protected:
    ~cIQNWinBtn() = default;
};

class cQNWinBtn : public cQNWin, public cIQNWinBtn {
public:
    cQNWinBtn();

    using cQNWin::SetRect;

    using cIQNWinBtn::SetCaption;
    using cIQNWinBtn::SetColor;
    using cQNWin::SetCaption;
    using cQNWin::SetColor;

    // The window's operations.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Init() override;
    bool Shutdown() override;
    void SetRect(i32 left, i32 top, i32 right, i32 bottom) override;
    u32 SetFlags(u32 mask, bool on) override;
    void SetCaption(cIQNString* caption) override;
    void SetTag(u32 tag) override;
    bool Draw() override;
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    bool OnLButtonDown(i32 x, i32 y, u32 buttons) override;
    bool OnLButtonUp(i32 x, i32 y, u32 buttons) override;
    bool OnMouseMove(i32 x, i32 y, u32 buttons) override;
    bool OnCaptureLost(cQNWin* next) override;
    ~cQNWinBtn() override;
    // After the window's operations.
    virtual bool GetClassName(cIQNString* out);
    virtual bool Layout(i32 width, i32 height);

    // The interface's.
    void SetID(u32 id) override;
    u32 GetID() override;
    void SetCaption(cQNString& caption) override;
    cQNString& GetCaption() override;
    cQNWin* GetWindow() override;
    bool TestStyle(u32 mask) override;
    bool SetStyle(u32 mask, bool on) override;
    bool Check() override;
    bool Uncheck() override;
    bool IsChecked() override;
    bool SetChecked(bool on) override;
    bool GetCheck() override;
    u32 GetImageKind() override;
    bool SetImage(u32 kind, cQNBuffer* image, const sQNRect* rect) override;
    i32 GetCellWidth() override;
    i32 GetCellHeight() override;
    bool GetCellRect(sQNRect* out) override;
    bool ReservedA(u32 a, u32 b, u32 c) override;
    bool ReservedB(u32 a, u32 b, u32 c) override;
    bool SetFont(cIQNFont* font) override;
    bool SetColor(u32 index, u32 pixel) override;
    bool ResetColor(u32 index) override;
    bool SetTextAlign(u32 placement) override;
    bool GetTextAlign(u32* placement) override;
    bool SetInsets(u8 left, u8 top, u8 right, u8 bottom) override;
    bool SetInsetsHV(u8 horizontal, u8 vertical) override;
    bool GetInsets(u32* left, u32* top, u32* right, u32* bottom) override;
    bool GetInsetsLT(u32* left, u32* top) override;
    bool FitSize() override;
    bool GetSizeLimits(sQNRect* out) override;
    bool SetTooltip(cQNString& text) override;
    bool GetTooltip(cQNString* out) override;
    bool ClearTooltip() override;
    bool SetTooltipFlags(u32 flags) override;
    bool GetTooltipFlags(u32* out) override;
    bool SetTooltipPoint(i32 x, i32 y) override;
    bool GetTooltipPoint(i32* x, i32* y) override;
    bool SetSound(u32 index, u32 soundId) override;
    u32 GetSound(u32 index) override;
    bool SetImageCells(cQNBuffer* image, const sQNRect* cell, u32 layout, u32 unused) override;
    bool Click(u32 unused) override;

    // Plain operations.
    bool SetButtonFlag(u32 mask, bool on);
    bool ShowTooltip();
    bool HideTooltip();
    void PlayClickSound();
    u32 GetButtonFlags() const { return m_buttonFlags; }
    cIQNFont* GetFont() const { return m_font; }
    cQNBuffer* GetImage() const { return m_image; }
    u32 GetCellLayout() const { return m_cellLayout; }
    i32 GetCurrentCellLeft() const { return m_cellLeft; }
    sQNPoint GetImageOffset() const { return {m_imageX, m_imageY}; }
    sQNRect GetCaptionRect() const;
    u32 GetTooltipId() const { return m_tooltipId; }

private:
    void MeasureCaption(i32 width);
    void PlaceCaption(const sQNRect& rect);
    void PostNotify(u32 code, QNWord b, QNWord c);
    void ClickNow();
    bool DrawCell();
    void DrawCaption();

    u32 m_buttonFlags =
        QNBTN_CAPTION | QNBTN_AUTOSIZE | QNBTN_PUSHSHIFT | QNBTN_TIPFLAG1 | QNBTN_TIPFLAG2;
    i16 m_captionX = 0;
    i16 m_captionY = 0;
    i16 m_captionWidth = 0;
    i16 m_captionHeight = 0;
    u32 m_placement = 0;
    u16 m_fontAlign = 0;
    u8 m_insets[4] = {0, 0, 0, 0}; // left, top, right, bottom
    cIQNFont* m_font = nullptr;
    u32 m_textColours[6] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
    u32 m_clickSound = 0;
    u32 m_imageKind = 0;
    u32 m_cellLayout = 0;
    sQNRect m_cellRect{0, 0, 0, 0};
    i32 m_cellLeft = 0;
    i32 m_imageX = 0;
    i32 m_imageY = 0;
    cQNBuffer* m_image = nullptr;
    cQNString m_tooltip;
    u32 m_tooltipId = 0;
    u32 m_tooltipFlags = 0;
    i16 m_tooltipX = 0;
    i16 m_tooltipY = 0;
};

// The class registry's creation function: the window, with no reference yet.
cIQNUnknown* QNCreateWinBtn();
