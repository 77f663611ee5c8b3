// A whole number between a minimum and a maximum, stepped with an up and a down arrow
// stacked in a column (held arrows repeat, faster and faster) and with Home, End, Up and
// Down; beside the arrows an optional field shows the value, plain or grouped by the
// locale. Every change goes to the notify target as an event of type 0.
#pragma once

#include "QNWin.h"
#include "framework/core/QNStopwatch.h"

class cIQNFont;

enum : u32 {
    kCLSID_QNWinSpinBox = 0x612CE0C4,
    kIID_IQNWinSpinBox = 0x612CE0C3,
    kQNEventSpinValue = 0, // a = the spin box's ID, b = the value
};

// Spin flags.
enum : u32 {
    QNSPIN_BORDER = 0x1,
    QNSPIN_FILL = 0x2,
    QNSPIN_SHOWVALUE = 0x1000,
    QNSPIN_GROUPED = 0x2000,
    QNSPIN_NUMBER = 0x4000,
};

// Colours: 0 normal, 1 hover, 2 disabled. Every operation answers true unless said.
class cIQNWinSpinBox : public cIQNUnknown {
public:
    virtual cQNWin* GetWindow() = 0;
    // 0 arrows only, 1 field with the arrows at its right, 2 arrows at its left; others
    // answer false.
    virtual bool SetType(u32 type) = 0;
    virtual bool GetType(u32* out) = 0;
    virtual bool SetFlag(u32 mask, bool on) = 0;
    virtual bool TestFlags(u32 mask) = 0;
    virtual i32 GetValue() = 0;
    virtual bool SetValue(i32 value) = 0;
    // The value is not clamped again.
    virtual bool SetRange(i32 minimum, i32 maximum) = 0;
    virtual bool GetRange(i32* minimum, i32* maximum) = 0;
    virtual bool SetStep(i32 step) = 0;
    virtual bool GetStep(i32* out) = 0;
    virtual bool SetArrowImage(cQNBuffer* image, const sQNRect* grid) = 0;
    virtual bool SetFont(cIQNFont* font) = 0;
    virtual bool SetColor(u32 index, u32 pixel) = 0;
    virtual bool ResetColor(u32 index) = 0;
    virtual bool SetTextAlign(u32 align) = 0;
    virtual bool GetTextAlign(u32* out) = 0;
    virtual bool SetMargins(u8 horizontal, u8 vertical) = 0;
    virtual bool GetMargins(u8* horizontal, u8* vertical) = 0;
    virtual bool SetBorderColors(u16 left, u16 top, u16 right, u16 bottom) = 0;
    virtual bool GetBorderColors(u32* left, u32* top, u32* right, u32* bottom) = 0;

protected:
    ~cIQNWinSpinBox() = default;
};

// The spin flags answer through the interface, the window's through the window.
class cQNWinSpinBoxFlags : public cIQNWinSpinBox {
public:
    bool TestFlags(u32 mask) final { return TestSpinFlags(mask); }

protected:
    virtual bool TestSpinFlags(u32 mask) = 0;
    ~cQNWinSpinBoxFlags() = default;
};

class cQNWinSpinBox : public cQNWin, public cQNWinSpinBoxFlags {
public:
    cQNWinSpinBox();

    using cQNWin::SetColor;
    using cQNWin::SetRect;
    using cQNWin::TestFlags;
    using cQNWinSpinBoxFlags::SetColor;

    // The window's operations.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Init() override;
    bool Shutdown() override;
    void SetRect(i32 left, i32 top, i32 right, i32 bottom) override;
    bool Draw() override;
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    bool OnLButtonDown(i32 x, i32 y, u32 buttons) override;
    bool OnLButtonUp(i32 x, i32 y, u32 buttons) override;
    bool OnMouseMove(i32 x, i32 y, u32 buttons) override;
    bool OnCaptureLost(cQNWin* next) override;
    ~cQNWinSpinBox() override;

    // The interface's.
    cQNWin* GetWindow() override;
    bool SetType(u32 type) override;
    bool GetType(u32* out) override;
    bool SetFlag(u32 mask, bool on) override;
    i32 GetValue() override;
    bool SetValue(i32 value) override;
    bool SetRange(i32 minimum, i32 maximum) override;
    bool GetRange(i32* minimum, i32* maximum) override;
    bool SetStep(i32 step) override;
    bool GetStep(i32* out) override;
    bool SetArrowImage(cQNBuffer* image, const sQNRect* grid) override;
    bool SetFont(cIQNFont* font) override;
    bool SetColor(u32 index, u32 pixel) override;
    bool ResetColor(u32 index) override;
    bool SetTextAlign(u32 align) override;
    bool GetTextAlign(u32* out) override;
    bool SetMargins(u8 horizontal, u8 vertical) override;
    bool GetMargins(u8* horizontal, u8* vertical) override;
    bool SetBorderColors(u16 left, u16 top, u16 right, u16 bottom) override;
    bool GetBorderColors(u32* left, u32* top, u32* right, u32* bottom) override;

    // The part under a window point: 0 none, 1 up, 2 down.
    u32 PartFromPoint(i32 x, i32 y);
    // The field and the text rect for a draw rect (the window's own at {0, 0, w, h}).
    sQNRect FieldRect(const sQNRect& draw);
    sQNRect TextRect(const sQNRect& draw);
    i32 GetCellWidth() const { return m_cellWidth; }
    i32 GetCellHeight() const { return m_cellHeight; }
    u32 GetRepeatDelay() const { return m_repeatDelay; }
    u32 GetPressedPart() const { return m_pressed; }
    cIQNFont* GetFont() const { return m_font; }

protected:
    bool TestSpinFlags(u32 mask) override;

private:
    void WriteValueText();
    // Steps by the step, in 64 bits and held in the range first.
    void StepBy(i32 direction);
    void Resize();

    u32 m_spinFlags = QNSPIN_SHOWVALUE;
    u32 m_type = 0;
    cQNStopwatch m_repeat{kQNStopwatchMilliseconds, 0};
    u32 m_repeatDelay = 400;
    u32 m_pressed = 0;
    u32 m_hover = 0;
    i32 m_minimum = 0;
    i32 m_maximum = 0;
    i32 m_value = 0;
    i32 m_step = 1;
    cIQNFont* m_font = nullptr;
    i16 m_textHeight = 0;
    u8 m_textAlign = 2;
    u32 m_textColours[3] = {0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF};
    cQNBuffer* m_arrowImage = nullptr;
    u16 m_originX = 0;
    u16 m_originY = 0;
    i32 m_cellWidth = 0;
    i32 m_cellHeight = 0;
    u8 m_marginX = 4;
    u8 m_marginY = 1;
    u16 m_borders[4] = {0, 0, 0, 0};
    u16 m_largestCell = 16;
    u16 m_smallest = 8;
    u32 m_arrowColour = 0xDEADBEEF;
};

// The class registry's creation function: the spin box's interface, with no reference yet.
cIQNUnknown* QNCreateWinSpinBox();
