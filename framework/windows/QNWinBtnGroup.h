// A radio group: radio buttons made by the resource manager, laid out in columns below an
// optional caption label, over a fill or a tiled image inside a border; one font and one
// set of text colours for all buttons; one button selected at a time, each change posted to
// the notify target.
#pragma once

#include "QNWin.h"

class cIQNFont;

enum : u32 {
    kCLSID_QNWinBtnGroup = 0xA1336CC1,
    kIID_IQNWinBtnGroup = 0xA1336CC0,
    kQNGroupLabelId = 0x02E3A3E5,
    kQNGroupSelChanged = 3, // posted, b = the group's ID
};

// Group flags.
enum : u32 {
    QNGROUP_LABEL = 0x1,
    QNGROUP_BTNCAPTIONS = 0x2,
    QNGROUP_FILL = 0x4,
    QNGROUP_BORDER = 0x8,
    QNGROUP_LABELCOLOR = 0x100000,
    QNGROUP_LABELDISABLEDCOLOR = 0x400000,
    QNGROUP_BTNCOLOR = 0x1000000,
    QNGROUP_BTNHOVERCOLOR = 0x2000000,
    QNGROUP_BTNDISABLEDCOLOR = 0x4000000,
};

// Colours: 0 label, 1 label disabled, 2 buttons, 3 buttons hovered, 4 buttons disabled.
// Every operation answers true unless said.
class cIQNWinBtnGroup : public cIQNUnknown {
public:
    virtual cQNWin* GetWindow() = 0;
    virtual bool TestFlags(u32 mask) = 0;
    virtual bool SetFlag(u32 mask, bool on) = 0;
    virtual bool SetSpacing(u8 horizontal, u8 vertical) = 0;
    virtual bool GetSpacing(u8* horizontal, u8* vertical) = 0;
    virtual bool SetLabelFont(cIQNFont* font) = 0;
    virtual bool SetButtonFont(cIQNFont* font) = 0;
    virtual bool SetColor(u32 index, u32 pixel) = 0;
    virtual bool ResetColor(u32 index) = 0;
    virtual u32 GetSelected() = 0;
    virtual bool Select(u32 id) = 0;
    virtual bool AddButton(u32 id, cQNString& caption, u32 tag, cQNBuffer* image,
                           const sQNRect* rect) = 0;
    virtual bool RemoveButton(u32 id) = 0;
    virtual bool MoveButton(u32 id, i32 x, i32 y) = 0;
    virtual bool SizeButton(u32 id, i32 width, i32 height) = 0;
    virtual bool QueryButton(u32 id, void** out) = 0;
    virtual bool SetBackgroundImage(cQNBuffer* image) = 0;
    virtual bool SetBorderColors(u16 left, u16 top, u16 right, u16 bottom) = 0;
    virtual bool SetUserValue(u32 value) = 0;
    virtual bool FitSize() = 0;
    virtual bool ReservedA(u32 unused) = 0;
    virtual bool ReservedB(u32 unused) = 0;
    // out = {min width, min height, max width, max height}.
    virtual bool GetSizeLimits(sQNRect* out) = 0;
    // Mode 0: columns, fitted size; 1: buttons not placed; other: columns, limits from the
    // children.
    virtual bool SetLayout(u32 mode, i32 columnHeight) = 0;

protected:
    ~cIQNWinBtnGroup() = default;
};

// The group's flags answer through the interface, the window's through the window.
class cQNWinBtnGroupFlags : public cIQNWinBtnGroup {
public:
    bool TestFlags(u32 mask) final { return TestGroupFlags(mask); }

protected:
    virtual bool TestGroupFlags(u32 mask) = 0;
    ~cQNWinBtnGroupFlags() = default;
};

class cQNWinBtnGroup : public cQNWin, public cQNWinBtnGroupFlags {
public:
    cQNWinBtnGroup();

    using cQNWin::SetCaption;
    using cQNWin::SetColor;
    using cQNWin::SetRect;
    using cQNWin::TestFlags;
    using cQNWinBtnGroupFlags::SetColor;

    // The window's operations.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Init() override;
    bool Shutdown() override;
    void SetRect(i32 left, i32 top, i32 right, i32 bottom) override;
    u32 SetFlags(u32 mask, bool on) override;
    void SetCaption(cIQNString* caption) override;
    bool Draw() override;
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    bool OnNotify(u32 code, QNWord b) override;
    ~cQNWinBtnGroup() override;

    // The interface's.
    cQNWin* GetWindow() override;
    bool SetFlag(u32 mask, bool on) override;
    bool SetSpacing(u8 horizontal, u8 vertical) override;
    bool GetSpacing(u8* horizontal, u8* vertical) override;
    bool SetLabelFont(cIQNFont* font) override;
    bool SetButtonFont(cIQNFont* font) override;
    bool SetColor(u32 index, u32 pixel) override;
    bool ResetColor(u32 index) override;
    u32 GetSelected() override;
    bool Select(u32 id) override;
    bool AddButton(u32 id, cQNString& caption, u32 tag, cQNBuffer* image,
                   const sQNRect* rect) override;
    bool RemoveButton(u32 id) override;
    bool MoveButton(u32 id, i32 x, i32 y) override;
    bool SizeButton(u32 id, i32 width, i32 height) override;
    bool QueryButton(u32 id, void** out) override;
    bool SetBackgroundImage(cQNBuffer* image) override;
    bool SetBorderColors(u16 left, u16 top, u16 right, u16 bottom) override;
    bool SetUserValue(u32 value) override;
    bool FitSize() override;
    bool ReservedA(u32 unused) override;
    bool ReservedB(u32 unused) override;
    bool GetSizeLimits(sQNRect* out) override;
    bool SetLayout(u32 mode, i32 columnHeight) override;

    // Places the label and the buttons for a size.
    void Layout(i32 width, i32 height);
    u32 GetGroupFlags() const { return m_groupFlags; }
    u32 GetLayoutMode() const { return m_layoutMode; }
    i32 GetColumnHeight() const { return m_columnHeight; }
    u32 GetColour(u32 index) const { return index < 5 ? m_colours[index] : 0xFFFFFFFF; }

protected:
    bool TestGroupFlags(u32 mask) override;

private:
    // The button children, oldest first.
    std::vector<cQNWin*> Buttons();
    cQNWin* Label();
    bool EnsureButtonFont();
    bool EnsureLabelFont();
    bool EnsureLabel();
    void UpdateLabelFlags();
    void ApplyLabelColour();
    void UpdateButtonFlags();
    void ApplyButtonColours();
    void SetGroupFlag(u32 mask, bool on);

    u32 m_groupFlags = QNGROUP_LABEL | QNGROUP_BTNCAPTIONS | QNGROUP_BORDER;
    u32 m_userValue = 0;
    u32 m_layoutMode = 0;
    i32 m_columnHeight = 128;
    u8 m_spacingX = 4;
    u8 m_spacingY = 4;
    u16 m_borders[4] = {0, 0, 0, 0}; // left, top, right, bottom
    u32 m_selected = 0;
    cQNBuffer* m_background = nullptr;
    cIQNFont* m_labelFont = nullptr;
    cIQNFont* m_buttonFont = nullptr;
    u32 m_colours[5] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
};

// The class registry's creation function: the group's interface, with no reference yet.
cIQNUnknown* QNCreateWinBtnGroup();
