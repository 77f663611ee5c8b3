// The tooltip service: one tip at a time in a hidden child of the root window. Requests
// reach it as messages of the message server; a timer posts a tick every 750 ms, and all the
// work is done on the main thread when the tick is delivered.
#pragma once

#include "framework/core/QNMessageServer.h"
#include "framework/core/QNTimer.h"
#include "framework/graphics/QNRect.h"

class cIQNFont;
class cIQNString;
class cIQNWinToolTip;

enum : u32 {
    kIID_IQNToolTipManager = 0x22C010CD,
};

// Messages of the service: {id, a, b, c}.
enum : u32 {
    kQNMsgTipShow = 0x22C010D0,      // a = sQNToolTipInfo*, sent at once; the id comes back in it
    kQNMsgTipUpdate = 0x22C010D1,    // a = sQNToolTipInfo*
    kQNMsgTipHide = 0x22C010D2,      // a = the tip's id
    kQNMsgTipShown = 0x22C010D3,     // posted: a = the id of a tip that showed on its own
    kQNMsgTipGone = 0x22C010D4,      // posted: a = the id of a tip that went on its own
    kQNMsgTipTextColor = 0x22C010D5, // a = the tip's id, also taken as the colour
    kQNMsgTipBackColor = 0x22C010D6, // a = the tip's id, also taken as the colour
    kQNMsgTipHideAny = 0x22C010D8,
    kQNMsgTipTick = 0x533CCA1E,
};

// Tip flags.
enum : u32 {
    kQNTipAtOnce = 0x1,
    kQNTipStay = 0x2,
    kQNTipPlacementMask = 0xFFFF0000,
    kQNTipBelowCentred = 0x8000000,
};

// What a requester fills and reads back; an in-memory record, read only during the
// request. Colours are 0x00RRGGBB; the anchor is in root-window coordinates.
struct sQNToolTipInfo {
    u32 version = 1;
    u32 flags = 0;
    cIQNString* text = nullptr;
    sQNRect anchor{0, 0, 0, 0};
    u32 textColour = 0;
    u32 backColour = 0xFFFFE0;
    u32 frameColour = 0;
    u32 id = 0; // written by the service
};

class cIQNToolTipManager : public cIQNMessageTarget {
protected:
    ~cIQNToolTipManager() = default;
};

class cQNToolTipManager : public cIQNToolTipManager {
public:
    cQNToolTipManager();
    cQNToolTipManager(const cQNToolTipManager&) = delete;
    cQNToolTipManager& operator=(const cQNToolTipManager&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool DoMessage(const sQNMessage* message) override;
    // Registers for the messages and makes the tip window; the timer is not started here.
    virtual bool Init(cIQNFont* font, i8 marginX, i8 marginY);
    // Stops the timer and takes the tip window away.
    virtual bool Shutdown();
    virtual ~cQNToolTipManager();

    bool ShowTip(u32 id);
    bool HideTip(u32 id);
    void OnTick();

    bool IsInitialized() const { return m_initialized; }
    bool IsVisible() const { return m_visible; }
    u32 GetCurrentId() const { return m_currentId; }
    u32 GetLastId() const { return m_lastId; }
    bool IsTimerRunning() { return m_timer.IsRunning(); }
    // Tests that deliver their own ticks keep the timer's from coming in between.
    void SetTickPeriodForTesting(u32 ms) {
        m_timer.SetDelay(ms);
        m_timer.SetResolution(ms);
    }

private:
    static void OnTimer(QNWord self);
    cIQNWinToolTip* TipWindow();
    bool SendToTip(u32 type, QNWord a);

    u32 m_refCount = 0;
    bool m_initialized = false;
    // Taken at Init, so that the timer thread never asks the framework for it.
    cQNMessageServer* m_server = nullptr;
    cQNTimer m_timer;
    u32 m_showDelay = 0;
    u32 m_hideDelay = 0;
    u32 m_ticks = 0;
    bool m_visible = false;
    u32 m_lastId = 0;
    u32 m_currentId = 0xFFFFFFFF;
};
