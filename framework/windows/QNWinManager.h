// The window manager: one static object that knows every live window, holds the root,
// queues and routes window events, keeps capture, focus, hover and modal windows, runs
// modal loops, defers destruction during broadcasts and paints the tree once a frame.
#pragma once

#include "IQNWinHandler.h"
#include "QNKeyboardState.h"
#include "QNWin.h"

#include "framework/core/QNCriticalSection.h"

#include <deque>
#include <map>
#include <vector>

class cIQNFramework;
class cIQNMainWindow;
class cQNCursorManager;

enum : u32 {
    kIID_IQNWinManager = 1444,
};

// Results of modal runs.
enum : u32 {
    kQNModalQuit = 0x80000001,
    kQNModalNotStarted = 0x80000000,
};

// Framework messages around modal runs: {id, window's ID, depth, 0}.
enum : u32 {
    kQNMsgModalBegins = 0x62BA7B42,
    kQNMsgModalEnds = 0x62BA7B43,
};

// Private window messages of window events.
enum : u32 {
    kQNWinMsgNotify = 0x500,
    kQNWinMsgDestroy = 0x600,
    kQNWinMsgType2 = 0x601,
    kQNWinMsgModalResult = 0x700,
    kQNWinMsgType21 = 0x800,
    kQNWinMsgType22 = 0x801,
    kQNWinMsgType23 = 0x802,
    kQNWinMsgProgress = 0x900,
};

// EnumWinClasses' callback: (id, handler class id, window class id, version, forced).
using QNWinClassCallback = void (*)(u32 id, u32 handlerClass, u32 windowClass, u32 version,
                                    bool forced);

class cQNWinManager : public cIQNUnknown {
public:
    static cQNWinManager* GetInstance();

    cQNWinManager(const cQNWinManager&) = delete;
    cQNWinManager& operator=(const cQNWinManager&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    virtual cQNWin* GetRoot();
    virtual bool SetMainWindow(cIQNMainWindow* mainWindow);
    virtual bool RegisterWindow(cQNWin* window);
    virtual bool UnregisterWindow(cQNWin* window);
    virtual void ForgetWindow(cQNWin* window);
    virtual bool DestroyWindow(cQNWin* window);
    virtual bool IsValidWindow(cQNWin* window);
    virtual cQNWin* WindowFromPoint(i32 x, i32 y);
    virtual void InvalidateAll();
    virtual void Update();
    virtual void SuspendPainting();
    virtual void ResumePainting();
    virtual bool PostWindowMessage(u32 type, QNWord a, QNWord b);
    virtual bool PostMouseMessage(u32 type, i32 x, i32 y, QNWord c);
    virtual bool PostEventMessage(u32 type, QNWord a, QNWord b);
    virtual bool SendEvent(cQNWin* target, u32 type, QNWord a, QNWord b, QNWord c);
    virtual bool SendEventRecord(cQNWin* target, const sQNMessage* event);
    virtual void PostEvent(cQNWin* target, u32 type, QNWord a, QNWord b, QNWord c);
    virtual void PostEventRecord(cQNWin* target, const sQNMessage* event);
    virtual void ProcessEvents();
    virtual bool RouteMouseEvent(sQNMessage* event);
    virtual bool RouteKeyEvent(sQNMessage* event);
    virtual u32 DropQueuedInput();
    virtual cQNWin* GetCapture();
    virtual bool SetCapture(cQNWin* window);
    virtual bool ReleaseCapture(cQNWin* window);
    virtual void ShowCursor(bool show);
    virtual cQNCursorManager* GetCursorManager();
    virtual void GetCursorPos(i32& x, i32& y);
    virtual void GetCursorPosIn(cQNWin* window, i32& x, i32& y);
    virtual bool SetHoverWindow(cQNWin* window);
    virtual cQNWin* GetFocus();
    virtual cQNWin* SetFocus(cQNWin* window);
    virtual cQNKeyboardState* GetKeyboardState();
    virtual u32 DoModalWithParent(cQNWin* parent, cQNWin* window);
    virtual u32 DoModal(cQNWin* window);
    // Plays the alert sound, then runs the registered library command, else the toolkit's
    // own box; answers the result, 0xFFFFFFFF when no box could be made.
    virtual u32 MessageBox(cIQNString* text, cIQNString* caption, u32 style, bool playSound,
                           u32 soundId);
    virtual bool SetMsgBoxCommand(u32 classId, u32 version, bool force);
    virtual bool GetMsgBoxCommand(u32* classId, u32* version, bool* forced);
    virtual bool EnumWinClasses(QNWinClassCallback callback);
    virtual bool RegisterWinClass(u32 id, u32 handlerClass, u32 windowClass, u32 version,
                                  bool force);
    virtual bool RemoveWinClass(u32 id);
    virtual void RemoveAllWinClasses();
    virtual bool GetWinClass(u32 id, u32* handlerClass, u32* windowClass, u32* version,
                             bool* forced);
    virtual bool CreateRegisteredWindows();
    virtual bool ReservedQueryA();
    virtual void ReservedSetA(QNWord value);
    virtual bool ReservedQueryB();
    virtual void ReservedSetB(QNWord value);
    virtual bool ReservedQueryC();
    virtual void ReservedSetC(QNWord value);
    virtual ~cQNWinManager();
    virtual bool Startup();
    virtual bool Shutdown();
    virtual bool ReservedPair(QNWord a, QNWord b);
    virtual bool DestroyNow(cQNWin* window);
    virtual bool FlushPendingDestroys();
    virtual bool IsDestroyPending(cQNWin* window);
    virtual i32 BeginDeferDestroy();
    virtual i32 EndDeferDestroy();

    // The library's message-box command: false, and the standard box shows, when there is
    // no provider, no command, no run or no acceptable result.
    bool RunMsgBoxCommand(u32* result, cIQNString* text, cIQNString* caption, u32 style);
    // The handler of the locator's "QNMsgBoxCMDID" entries: host the class, rest the version.
    static bool OnMsgBoxCommandEntry(const cQNString* host, const cQNString* rest, void* manager);

    cIQNMainWindow* GetMainWindow() const { return m_mainWindow; }
    cIQNFramework* GetFramework() const { return m_framework; }
    cQNWin* GetHoverWindow() const { return m_hover; }
    cQNWin* GetModalWindow() const { return m_modal; }
    i32 GetDeferDepth() const { return m_deferDepth; }
    u32 GetQueuedEventCount();
    u32 GetLiveWindowCount() const { return static_cast<u32>(m_live.Count()); }
    // The modal depth of the process.
    static i32 GetModalDepth();

private:
    cQNWinManager();

    // A window as a queue or list entry remembers: its address and its serial, so that a
    // later window at the same address is never taken for it.
    struct sWindowRef {
        cQNWin* window;
        u64 serial;
    };
    struct sQueued {
        sWindowRef target; // null window: every live window
        sQNMessage event;
    };
    struct sWinClass {
        u32 handlerClass;
        u32 windowClass;
        u32 version;
        bool forced;
    };
    // The live windows with their serials: open addressing in a power-of-two table kept at
    // most half full, so that the liveness check every operation makes is a probe or two.
    class cLiveSet {
    public:
        cLiveSet();
        // The serial of a live window, 0 for any other pointer.
        u64 Find(const cQNWin* window) const;
        bool Insert(cQNWin* window, u64 serial);
        bool Erase(cQNWin* window);
        size_t Count() const { return m_count; }
        // In the table's order.
        template <class F> void ForEach(F f) const {
            for (const sWindowRef& slot : m_slots) {
                if (slot.window) {
                    f(slot);
                }
            }
        }

    private:
        size_t Home(const cQNWin* window) const;
        void Grow();
        std::vector<sWindowRef> m_slots;
        size_t m_count = 0;
    };

    bool IsLive(const sWindowRef& ref);
    sWindowRef RefOf(cQNWin* window);
    std::vector<sWindowRef> LiveWindows();
    bool TakeQueued(sQueued* out);
    void Deliver(const sQueued& entry);
    void IdleStep(u32* idleSteps);
    plat::WindowHandle MainHandle();

    cIQNFramework* m_framework = nullptr;
    cQNWin* m_capture = nullptr;
    cQNWin* m_focus = nullptr;
    cQNWin* m_modal = nullptr;
    cQNWin* m_hover = nullptr;
    cQNWin* m_root = nullptr;
    cIQNMainWindow* m_mainWindow = nullptr;
    i32 m_deferDepth = 0;
    // Written on the main thread under the queue's lock, which posts from other threads
    // take to read it.
    cLiveSet m_live;
    std::vector<sWindowRef> m_pendingDestroys;
    cQNKeyboardState m_keyboard;
    cQNCriticalSection m_queueLock;
    std::deque<sQueued> m_queue;
    cQNCursorManager* m_cursorManager = nullptr;
    i32 m_lastMouseX = 0;
    i32 m_lastMouseY = 0;
    u32 m_lastMouseButtons = 0;
    std::map<u32, sWinClass> m_classes;
    u64 m_nextSerial = 1;
    u32 m_msgBoxClass = 0;
    u32 m_msgBoxVersion = 0;
    bool m_msgBoxForced = false;
};
