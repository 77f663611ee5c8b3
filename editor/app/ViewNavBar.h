// The navigation bar: the 171 x 171 square at the tool bar's foot with the iso overview and
// four buttons over it that zoom and turn the view. It passes the view's notifications on
// to the overview.
#pragma once

#include "framework/windows/IQNWinHandler.h"

class cConstructionView;
class cIQNWinBtn;
class cIUIFrameWin;
class cIsoOverview;

enum : u32 {
    kNavBarWindowId = 0x63CC6791,
    kNavZoomIn = 0x641CF25B,
    kNavTurnLeft = 0x641CF259,
    kNavTurnRight = 0x641CF25A,
    kNavZoomOut = 0x641CF25C,
};

class cViewNavBar : public cIQNWinHandler, public cIQNMessageTarget {
public:
    cViewNavBar() = default;
    cViewNavBar(const cViewNavBar&) = delete;
    cViewNavBar& operator=(const cViewNavBar&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) override;
    bool DoMessage(const sQNMessage* message) override;
    virtual ~cViewNavBar();

    // The frame is made once; later calls hand out its window again.
    virtual bool CreateWindow(cQNWin** out);
    bool OnCreate(cQNWin* window);
    bool OnDestroy();
    static bool AddButton(cQNWin* parent, cIQNWinBtn** out, u32 id, i32 x, i32 y,
                          const cQNString& caption, u32 picture, u32 kind, u32 tooltip);

    cIsoOverview* GetOverview() const { return m_overview; }
    bool IsBuilt() const { return m_built; }
    // The view whose fields the notifications may point at; none set: the application's.
    void SetView(cConstructionView* view) { m_view = view; }

private:
    cConstructionView* View() const;

    u32 m_count = 0;
    cIUIFrameWin* m_frame = nullptr;
    cIsoOverview* m_overview = nullptr;
    bool m_built = false;
    cConstructionView* m_view = nullptr;
};
