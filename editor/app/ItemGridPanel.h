// A scrolling area of item buttons placed at given positions, with a vertical scroll bar, a
// gliding scroll and one selected item shown checked: the pages of the tabbed panel.
#pragma once

#include "editor/model/FloatRamp.h"
#include "framework/windows/QNWin.h"

#include <vector>

class cIQNWinBtn;
class cQNWinScrollBar;

enum : u32 {
    kGridMsgBackground = 0xE42867AA, // a = 0xRRGGBB
    kGridNotifyChosen = 6,           // {3, 6, item id, 0} to the notify target
    kGridNotifySelection = 0x843AD461,
    kGridNoSelection = 0xFFFFFFFF,
    kGridScrollImage = 0xE460E641,
};

struct sGridItem {
    cIQNWinBtn* item = nullptr; // one reference
    i32 left = 0;
    i32 top = 0;
    i32 right = 0;
    i32 bottom = 0;
};

struct sGridRow {
    std::vector<sGridItem> items;
    i32 left = 0;
    i32 top = 0;
    i32 right = 0;
    i32 bottom = 0;
};

struct sGridLayout {
    std::vector<sGridItem> placed;
    std::vector<sGridRow> rows;
    i32 contentWidth = 0;
    i32 contentHeight = 0;
    i32 currentRow = -1;
};

class cItemGridPanel : public cQNWin {
public:
    cItemGridPanel() = default;
    ~cItemGridPanel() override;

    using cQNWin::SetRect;

    bool DoMessage(const sQNMessage* event) override;
    bool Init() override;
    bool Shutdown() override;
    void SetRect(i32 left, i32 top, i32 right, i32 bottom) override;
    bool Draw() override;
    bool OnNotify(u32 code, QNWord sender) override;

    virtual void AddItemAt(cIQNWinBtn* item, i32 x, i32 y);
    virtual void AddItemFlow(cIQNWinBtn* item);
    // False, changing nothing, for an id no placed item has (kGridNoSelection clears).
    virtual bool SetSelection(u32 id);
    virtual u32 GetSelection() { return m_selected; }
    // SetSelection that also scrolls to the item's top.
    virtual bool SelectAndReveal(u32 id);
    virtual void SetScrollStep(i32 step);
    virtual void SetUserValue(i32 value) { m_userValue = value; }
    virtual i32 GetUserValue() { return m_userValue; }

    const sGridLayout& GetLayout() const { return m_layout; }
    cQNWinScrollBar* GetScrollBar() const { return m_scrollBar; }
    i32 GetScrollPosition() const { return m_scrollPosition; }
    i32 GetScrollStep() const { return m_scrollStep; }
    bool IsAnimating() const { return m_animating; }
    const cFloatRamp& GetRamp() const { return m_ramp; }
    void AnimateScrollTo(i32 target);
    // The scroll bar counts scroll steps, the grid pixels; its last position shows the
    // content's end, so that every item can be brought into view.
    i32 PixelsOfPosition(i32 position);
    void ScrollTo(i32 position);

private:
    bool Select(u32 id, bool reveal);
    void UpdateScrollBar();
    // Items wholly outside the grid are hidden, so that drawing and hit tests pass them over.
    void UpdateItemVisibility();
    void PlaceScrollBar();
    void ReleaseItems();

    u32 m_fillFlags = 0;
    u16 m_background = 0;
    sQNRect m_fillRect{0, 0, 0, 0};
    sGridLayout m_layout;
    cQNWinScrollBar* m_scrollBar = nullptr; // one reference
    cQNBuffer* m_scrollImage = nullptr;     // one reference
    i32 m_scrollPosition = 0;
    i32 m_scrollStep = 1;
    u32 m_selected = kGridNoSelection;
    bool m_animating = false;
    float m_speedSpan = 0.0f;
    cFloatRamp m_ramp;
    i32 m_userValue = 0;
};

// The colour 0xRRGGBB made by the display (0 without one).
u16 EditorDisplayColor(u32 rgb);
