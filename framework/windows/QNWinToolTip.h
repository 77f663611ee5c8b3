// The tooltip window: the tip's text rendered once into a buffer of its own and blitted to
// its place beside the anchor. It never takes the mouse and reacts to no input, only to
// the window messages of the tooltip service.
#pragma once

#include "QNWin.h"

class cIQNFont;
struct sQNToolTipInfo;

enum : u32 {
    kIID_IQNWinToolTip = 0x22C010CF,
    kIID_IQNWinToolTipWindow = 0x58D,
    kQNToolTipWindowId = 0x82F0121D,
};

// The tip window's own event types.
enum : u32 {
    kQNTipEventShow = 0xE2C7C838,
    kQNTipEventHide = 0xE2C7C839,
    kQNTipEventTextColor = 0xE2C7C83A,
    kQNTipEventBackColor = 0xE2C7C83B,
    kQNTipEventFrameColor = 0xE2C7C83C,
};

// The room a tip's text has; longer texts are cut and end in an ellipsis.
constexpr i32 kQNToolTipWidth = 256;

class cIQNWinToolTip : public cIQNUnknown {
public:
    virtual cQNWin* GetWindow() = 0;
    virtual bool SetFont(cIQNFont* font, i8 marginX, i8 marginY) = 0;
    virtual bool Setup(const sQNToolTipInfo* info) = 0;

protected:
    ~cIQNWinToolTip() = default;
};

class cQNWinToolTip : public cQNWin, public cIQNWinToolTip {
public:
    cQNWinToolTip();

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool DoMessage(const sQNMessage* event) override;
    bool Init() override;
    bool Shutdown() override;
    bool HitTest(i32 x, i32 y) override;
    bool Draw() override;
    bool HitTestLocal(i32 x, i32 y) override;
    bool ContainsPoint(i32 x, i32 y) override;
    ~cQNWinToolTip() override;
    virtual bool Render();
    virtual void SetPackedColor(u16* field, u32 rgb);

    cQNWin* GetWindow() override;
    bool SetFont(cIQNFont* font, i8 marginX, i8 marginY) override;
    bool Setup(const sQNToolTipInfo* info) override;

    cQNBuffer* GetTextBuffer() const { return m_text; }
    const sQNRect& GetTextRect() const { return m_textRect; }
    u32 GetTipFlags() const { return m_tipFlags; }
    u16 GetTextColour() const { return m_textColour; }
    u16 GetBackColour() const { return m_backColour; }
    u16 GetFrameColour() const { return m_frameColour; }

private:
    cIQNFont* m_font = nullptr;
    i8 m_marginX = 0;
    i8 m_marginY = 0;
    cQNBuffer* m_text = nullptr;
    sQNRect m_textRect{0, 0, 0, 0};
    sQNRect m_anchor{0, 0, 0, 0};
    u16 m_textColour = 0;
    u16 m_backColour = 0;
    u16 m_frameColour = 0;
    u32 m_tipFlags = 0;
};

// Where a tip of width w and height h goes beside the anchor by the first placement bit set.
sQNPoint QNPlaceToolTip(u32 flags, const sQNRect& anchor, i32 w, i32 h);
