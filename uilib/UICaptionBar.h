// The title strip across the top of a frame window: the caption in the caption font, cut
// short with an ellipsis when it does not fit, and up to three small buttons at its right
// end cut from one picture of the interface art.
#pragma once

#include "framework/windows/QNWinPanel.h"

class cIQNFont;
class cIQNWinBtn;

// Button bits of the bar's state.
enum : u32 {
    UICAPTION_SHOWA = 0x1,
    UICAPTION_SHOWC = 0x2,
    UICAPTION_SHOWB = 0x4,
    UICAPTION_DISABLEA = 0x100,
    UICAPTION_DISABLEC = 0x200,
    UICAPTION_DISABLEB = 0x400,
};

enum : u32 {
    // The buttons' picture strip in "Res\UI\Shared\Sys\": a column of four cells of equal
    // height (A, B, C, unused), each four state cells side by side.
    kUICaptionStripImage = 0x62B19CE9,
    kUISysImageGroup = 0x82B9B75B,
    kUIEllipsisString = 0x5377BE31,
};

class cUICaptionBar : public cQNWinPanel {
public:
    cUICaptionBar();

    using cQNWin::SetRect;
    bool QueryInterface(u32 iid, void** out) override;
    bool Init() override;
    bool Shutdown() override;
    void SetRect(i32 left, i32 top, i32 right, i32 bottom) override;
    void SetCaption(cIQNString* caption) override;
    bool Draw() override;
    // The panel layout, then the bar's minimum height and the text origin.
    bool ApplyAnchor(const sQNRect& rect) override;
    ~cUICaptionBar() override;

    bool SetButtonState(u32 bit, bool on);
    bool TestState(u32 bit) const { return (m_state & bit) != 0; }
    void SetFont(cIQNFont* font);
    void GetMinSize(i32* width, i32* height);

    const cQNString& GetDisplayText() const { return m_display; }
    i32 GetTextX() const { return m_textX; }
    i32 GetTextY() const { return m_textY; }
    i32 GetTextLimit() const { return m_textLimit; }
    cIQNFont* GetFont() const { return m_font; }
    u32 GetTextColour() const { return m_textColour; }
    // A, B or C ('A' to 'C'); null when not made.
    cIQNWinBtn* GetButton(char which) const;

private:
    struct sButtonSlot {
        u32 id;
        u32 cell;
        u32 showBit;
        u32 disableBit;
    };
    static const sButtonSlot kSlots[3];
    cIQNWinBtn*& SlotButton(int slot);
    bool CreateButton(int slot, cQNBuffer* image);
    void LayoutButtons();
    void TruncateCaption();

    u32 m_state = 0;
    cIQNFont* m_font = nullptr;
    u32 m_textColour = 0;
    cQNString m_display;
    i32 m_textX = 0;
    i32 m_textY = 0;
    i32 m_textLimit = 0;
    cIQNWinBtn* m_buttonA = nullptr;
    cIQNWinBtn* m_buttonC = nullptr;
    cIQNWinBtn* m_buttonB = nullptr;
};
