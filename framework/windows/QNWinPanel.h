// A rectangle filled with its window colour, with up to four one-pixel border lines (flat,
// raised or sunken). It handles no input: every event goes on to its parent.
#pragma once

#include "QNWin.h"

enum : u32 {
    kCLSID_QNWinPanel = 0xC2AFA76E,
    kIID_IQNWinPanel = 0xC2AFA76F,
};

// Style bits.
enum : u8 {
    QNPANEL_LEFT = 0x01,
    QNPANEL_TOP = 0x02,
    QNPANEL_RIGHT = 0x04,
    QNPANEL_BOTTOM = 0x08,
    QNPANEL_RAISED = 0x10,
    QNPANEL_SUNKEN = 0x20,
    QNPANEL_NOFILL = 0x40,
};

// Nothing here invalidates the panel: the caller does after changing colours or style.
class cIQNWinPanel : public cIQNUnknown {
public:
    virtual cQNWin* GetWindow() = 0;
    virtual bool SetColorRGB(u8 r, u8 g, u8 b) = 0;
    virtual void SetColor(u32 pixel) = 0;
    virtual u32 GetColor() = 0;
    virtual bool SetStyle(u8 style) = 0;
    virtual u8 GetStyle() = 0;
    virtual bool TestStyle(u8 mask) = 0;
    virtual bool SetBorderColorRGB(u8 r, u8 g, u8 b) = 0;
    virtual bool SetBorderColor(u32 pixel) = 0;
    virtual bool SetBorderColors(u32 left, u32 top, u32 right, u32 bottom) = 0;
    virtual bool GetBorderColors(u32* left, u32* top, u32* right, u32* bottom) = 0;
    virtual bool SetAnchor(u8 mode) = 0;
    virtual u8 GetAnchor() = 0;
    // Stretches the panel into the rect by the anchor mode; modes above 6 answer false.
    virtual bool ApplyAnchor(const sQNRect& rect) = 0;

protected:
    ~cIQNWinPanel() = default;
};

class cQNWinPanel : public cQNWin, public cIQNWinPanel {
public:
    cQNWinPanel();

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool DoMessage(const sQNMessage* event) override;
    bool Draw() override;
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    void SetColor(u32 pixel) override;
    u32 GetColor() override;
    ~cQNWinPanel() override;

    cQNWin* GetWindow() override;
    bool SetColorRGB(u8 r, u8 g, u8 b) override;
    bool SetStyle(u8 style) override;
    u8 GetStyle() override;
    bool TestStyle(u8 mask) override;
    bool SetBorderColorRGB(u8 r, u8 g, u8 b) override;
    bool SetBorderColor(u32 pixel) override;
    bool SetBorderColors(u32 left, u32 top, u32 right, u32 bottom) override;
    bool GetBorderColors(u32* left, u32* top, u32* right, u32* bottom) override;
    bool SetAnchor(u8 mode) override;
    u8 GetAnchor() override;
    bool ApplyAnchor(const sQNRect& rect) override;

private:
    u8 m_anchor = 0;
    u8 m_style = 0;
    u32 m_borders[4] = {0, 0, 0, 0}; // left, top, right, bottom
};

cIQNUnknown* QNCreateWinPanel();
