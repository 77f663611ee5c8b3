// Static text: the window's caption in one font and two text colours, with nine
// alignments, margins, optional word wrap and an optional background fill.
#pragma once

#include "QNWin.h"

class cIQNFont;

enum : u32 {
    kCLSID_QNWinLabel = 0x592,
    kIID_IQNWinLabel = 0x212CDC1F,
};

// Label flags.
enum : u32 {
    QNLABEL_PASSMOUSE = 0x1,
    QNLABEL_WRAP = 0x2,
    QNLABEL_FILL = 0x4,
    QNLABEL_FONTCOLORS = 0x10000,
};

class cIQNWinLabel : public cIQNUnknown {
public:
    virtual cQNWin* GetWindow() = 0;
    virtual void SetCaption(cQNString& caption) = 0;
    virtual bool FitToText() = 0;
    virtual bool TestFlags(u32 mask) = 0;
    virtual bool SetFlag(u32 mask, bool on) = 0;
    // Index 0 the text colour, 1 the back colour.
    virtual bool SetColor(u32 index, u32 pixel) = 0;
    virtual void SetTextColor(u32 pixel) = 0;
    virtual bool GetColor(u32 index, u32* out) = 0;
    virtual void GetTextColor(u32* out) = 0;
    // Needs a font: without one, false and nothing changes.
    virtual bool ResetColor(u32 index) = 0;
    virtual void ResetTextColor() = 0;
    virtual void SetFillBackground(bool on) = 0;
    virtual bool GetFillBackground() = 0;
    virtual void SetFont(cIQNFont* font) = 0;
    virtual bool SetAlignment(u32 alignment) = 0;
    virtual void SetMargins(i8 horizontal, i8 vertical) = 0;
    virtual void GetMargins(i8* horizontal, i8* vertical) = 0;
    virtual void SetReserved(u8 a, u8 b) = 0;
    virtual void GetReserved(u8* a, u8* b) = 0;

protected:
    ~cIQNWinLabel() = default;
};

// The label's flags answer through the interface, the window's through the window.
class cQNWinLabelFlags : public cIQNWinLabel {
public:
    bool TestFlags(u32 mask) final { return TestLabelFlags(mask); }

protected:
    virtual bool TestLabelFlags(u32 mask) = 0;
    ~cQNWinLabelFlags() = default;
};

class cQNWinLabel : public cQNWin, public cQNWinLabelFlags {
public:
    cQNWinLabel();

    using cQNWin::SetRect;

    using cQNWin::SetCaption;
    using cQNWin::SetColor;
    using cQNWin::TestFlags;
    using cQNWinLabelFlags::SetCaption;
    using cQNWinLabelFlags::SetColor;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool DoMessage(const sQNMessage* event) override;
    bool Init() override;
    bool Shutdown() override;
    void SetRect(i32 left, i32 top, i32 right, i32 bottom) override;
    void SetCaption(cIQNString* caption) override;
    void SetColor(u32 colour) override;
    bool Draw() override;
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    ~cQNWinLabel() override;

    cQNWin* GetWindow() override;
    void SetCaption(cQNString& caption) override;
    bool FitToText() override;
    bool SetFlag(u32 mask, bool on) override;
    bool SetColor(u32 index, u32 pixel) override;
    void SetTextColor(u32 pixel) override;
    bool GetColor(u32 index, u32* out) override;
    void GetTextColor(u32* out) override;
    bool ResetColor(u32 index) override;
    void ResetTextColor() override;
    void SetFillBackground(bool on) override;
    bool GetFillBackground() override;
    void SetFont(cIQNFont* font) override;
    bool SetAlignment(u32 alignment) override;
    void SetMargins(i8 horizontal, i8 vertical) override;
    void GetMargins(i8* horizontal, i8* vertical) override;
    void SetReserved(u8 a, u8 b) override;
    void GetReserved(u8* a, u8* b) override;

    u32 GetLabelFlags() const { return m_labelFlags; }
    u32 GetAlignment() const { return m_alignment; }
    const sQNRect& GetTextRect() const { return m_textRect; }
    cIQNFont* GetFont() const { return m_font; }
    // The caption's size as the layout measures it: {0, 0, 1, 1} without a font.
    sQNRect MeasureCaption();

protected:
    bool TestLabelFlags(u32 mask) override;

private:
    void Layout();

    cIQNFont* m_font = nullptr;
    i8 m_marginX = 2;
    i8 m_marginY = 2;
    u8 m_reserved[2] = {0, 0};
    sQNRect m_textRect{0, 0, 8, 8};
    u32 m_labelFlags = QNLABEL_WRAP | QNLABEL_FILL;
    u32 m_alignment = 0;
    u32 m_textColour = 0xDEADBEEF;
    u32 m_backColour = 0xDEADBEEF;
    u32 m_horizontal = 0;
};

cIQNUnknown* QNCreateWinLabel();

// The shared event road of labels and bitmaps: keys go to the window's own handlers, other
// events with the pass-mouse flag on to the parent, turned into its coordinates.
bool QNPassEventToParent(cQNWin* window, const sQNMessage* event, bool passMouse);
