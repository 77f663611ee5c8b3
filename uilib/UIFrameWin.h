// The window in which every panel and dialog is built: a background, a margin on each
// side, an optional caption bar and left bar, moving and resizing with the mouse, Esc to
// close, and a handler that hears every event first.
#pragma once

#include "framework/windows/IUIFrameWin.h"
#include "framework/windows/QNWin.h"

class cUICaptionBar;

class cUIFrameWin : public cQNWin, public cIUIFrameWin {
public:
    cUIFrameWin();

    using cQNWin::SetRect;
    using cQNWin::SetSize;
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool DoMessage(const sQNMessage* event) override;
    bool Init() override;
    bool Shutdown() override;
    void SetRect(i32 left, i32 top, i32 right, i32 bottom) override;
    bool HitTest(i32 x, i32 y) override;
    void SetCaption(cIQNString* caption) override;
    bool Draw() override;
    // The frame's own point test: the handler decides when it answers.
    bool HitTestLocal(i32 x, i32 y) override;
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    bool OnLButtonDown(i32 x, i32 y, u32 buttons) override;
    bool OnLButtonUp(i32 x, i32 y, u32 buttons) override;
    bool OnMouseMove(i32 x, i32 y, u32 buttons) override;
    bool OnNotify(u32 code, QNWord sender) override;
    ~cUIFrameWin() override;

    // The frame interface.
    cQNWin* GetWindow() override;
    u32 GetClassID() override;
    bool TestStyle(u32 mask) override;
    bool SetStyle(u32 mask, bool on) override;
    bool SetHandler(cIQNWinHandler* handler) override;
    bool SetData(u32 index, QNWord value) override;
    bool GetData(u32 index, QNWord* out) override;
    bool GetClientRect(sQNRect* out) override;
    bool SetBorders(i32 left, i32 top, i32 right, i32 bottom) override;
    bool GetBorders(i32* left, i32* top, i32* right, i32* bottom) override;
    bool AttachHandler(cIQNWinHandler* handler) override;
    bool SetBackground(u32 mode, cQNBuffer* image) override;
    bool GetBackground(u32* mode, cQNBuffer** image) override;
    bool SetUserData(QNWord value) override;
    QNWord GetUserData() override;
    bool SetMargins(u8 x, u8 y) override;
    bool GetMargins(u8* x, u8* y) override;
    bool AddPanel(u32 id, u8 dock, u8 borderFlags, const sQNRect& rect) override;
    bool AddSeparator(u32 id, i32 y) override;
    bool RemovePanel(u32 id) override;

    // Window coordinates.
    sQNRect ComputeClientRect(i32 width, i32 height);
    sQNRect FrameRectFromClient(const sQNRect& client);
    // 0 none, 1 the caption bar (moves), 2 to 9 the edges and corners (resize).
    i32 HitZone(i32 x, i32 y);
    bool ApplySizeLimits();
    void Close();
    cUICaptionBar* GetCaptionBar() const { return m_captionBar; }
    cIQNWinHandler* GetHandler() const { return m_handler; }
    i32 GetDragZone() const { return m_dragZone; }
    sQNPoint GetMinSize() const { return {m_minWidth, m_minHeight}; }

private:
    void LayoutPanels();
    bool CreateCaptionBar();
    void RemoveCaptionBar();
    void AddLeftBar();
    void RemoveLeftBar();
    void PlaceLeftBar();
    void MoveChildToFrontFlagged(cQNWin* child);
    void MoveChildToBackFlagged(cQNWin* child);
    static void Clamp(sQNRect* rect, const sUIFrameLimits& limits);
    bool Handle(u32 type, QNWord a, QNWord b);

    u32 m_style = 0;
    i32 m_dragZone = 0;
    i32 m_minWidth = 0;
    i32 m_minHeight = 0;
    cUICaptionBar* m_captionBar = nullptr;
    u32 m_backgroundMode = 0;
    cQNBuffer* m_background = nullptr;
    sQNRect m_client{0, 0, 0, 0};
    cIQNWinHandler* m_handler = nullptr;
    QNWord m_userData = 0;
    u8 m_marginX = 4;
    u8 m_marginY = 4;
    i32 m_anchorX = 0;
    i32 m_anchorY = 0;
    bool m_notificationAdded = false;
};

// The class factory's maker of both frame classes.
cIQNUnknown* UICreateFrameWin();
