/*
 * Tracks the live windows and brings input and events to them. Registration puts a window into a
 * hashed live set under its own serial, which later tells it from another window at the same
 * address. Posted events wait in a locked queue for ProcessEvents, while mouse and key events go
 * straight to the capturing, modal, root or focused window. Destruction can be put off between
 * BeginDeferDestroy and EndDeferDestroy, and DoModal runs its own message loop until a result
 * stamped with the window's serial arrives. Startup reads the message box command and window
 * classes from the framework's locator table.
 */
#include "QNWinManager.h"

#include "IUIFrameWin.h"

#include "QNCursorManager.h"
#include "QNWinResourceManager.h"
#include "QNWinStdMsgBox.h"

#include "framework/core/IQNCommand.h"
#include "framework/core/QNApp.h"
#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNHandlerChain.h"
#include "framework/core/QNIniFile.h"
#include "framework/core/QNVariant.h"
#include "framework/graphics/IQNMainWindow.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/sound/QNSoundSystem.h"
#include "platform/PlatDisplay.h"
#include "platform/PlatKeyboard.h"
#include "platform/PlatTime.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace {

// Shared by nested calls: modal loops run inside event handlers.
i32 g_modalDepth = 0;
// How many events the present round may still deliver. A nested ProcessEvents draws on the same
// number, so it goes on with the outer round instead of starting another.
i64 g_eventBudget = 0;
// Set while FlushPendingDestroys works through its list, so that a flush started by one of those
// destructions turns back at once.
bool g_flushing = false;

QNWord WindowWord(const cQNWin* window) {
    return reinterpret_cast<QNWord>(window);
}

// Zero means that the type has no window message; PostWindowMessage then refuses to post it.
u32 WindowMessageOf(u32 type) {
    switch (type) {
    case 1:
        return kQNWinMsgDestroy;
    case 2:
        return kQNWinMsgType2;
    case 3:
        return kQNWinMsgNotify;
    case 5:
        return plat::kMsgKeyDown;
    case 6:
        return plat::kMsgKeyUp;
    case 7:
        return plat::kMsgLButtonDown;
    case 8:
        return plat::kMsgRButtonDown;
    case 9:
        return plat::kMsgLButtonUp;
    case 10:
        return plat::kMsgRButtonUp;
    case 11:
        return plat::kMsgMouseMove;
    case 12:
        return plat::kMsgMouseWheel;
    case 13:
        return kQNWinMsgModalResult;
    case 19:
        return kQNWinMsgProgress;
    case 21:
        return kQNWinMsgType21;
    case 22:
        return kQNWinMsgType22;
    case 23:
        return kQNWinMsgType23;
    case kQNEventActivateApp:
        return plat::kMsgActivateApp;
    default:
        return 0;
    }
}

// Button bits of events in the system's encoding of mouse messages.
QNWord SystemButtons(u32 buttons) {
    // This undoes ButtonBits of the main window, so a mouse message posted by the manager comes
    // back in as the same event bits. Alt is lost, as the system's mouse flags have no place for
    // it.
    QNWord flags = 0;
    if (buttons & kQNButtonLeft) {
        flags |= plat::kMkLButton;
    }
    if (buttons & kQNButtonRight) {
        flags |= plat::kMkRButton;
    }
    if (buttons & kQNModShift) {
        flags |= plat::kMkShift;
    }
    if (buttons & kQNModControl) {
        flags |= plat::kMkControl;
    }
    return flags;
}

// A modal result carries, above its 32-bit value, the serial of the window it was posted
// for: a later window at the same address never takes it for its own.
QNWord StampedResult(u64 serial, QNWord result) {
    // Serial 5 with result 1 gives 0x0000000500000001. DoModal takes the halves apart again and
    // compares only the low 32 bits of the serial.
    return (static_cast<QNWord>(static_cast<u32>(serial)) << 32) | static_cast<u32>(result);
}

bool OnRegWinEntry(const cQNString* host, const cQNString* rest, void* context);

} // namespace

cQNWinManager* cQNWinManager::GetInstance() {
    // Made on the first call and destroyed at program exit, where the destructor runs Shutdown.
    // Reference counts play no part in its lifetime, so AddRef and Release just return 1.
    static cQNWinManager manager;
    return &manager;
}

cQNWinManager::cQNWinManager() = default;

cQNWinManager::~cQNWinManager() {
    Shutdown();
}

i32 cQNWinManager::GetModalDepth() {
    return g_modalDepth;
}

bool cQNWinManager::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    if (iid == kIID_IQNUnknown || iid == kIID_IQNWinManager) {
        *out = this;
        return true;
    }
    return false;
}

u32 cQNWinManager::AddRef() {
    return 1;
}

u32 cQNWinManager::Release() {
    return 1;
}

// Start and stop ---------------------------------------------------------------------------

bool cQNWinManager::Startup() {
    // Without a framework the cursor manager is still made, but no locator entries are read.
    // Methods that need the framework later ask QNFramework again when this pointer is null.
    m_framework = QNFramework();
    // A second start (a new framework object) begins with a new cursor manager.
    if (m_cursorManager) {
        m_cursorManager->Shutdown();
        m_cursorManager->Release();
        m_cursorManager = nullptr;
    }
    m_cursorManager = new cQNCursorManager();
    // This reference is the manager's own; Shutdown or the next Startup gives it back.
    m_cursorManager->AddRef();
    m_cursorManager->Init();
    if (cQNLocatorTable* locator = m_framework ? m_framework->GetLocatorTable() : nullptr) {
        locator->ForEach("QNMsgBoxCMDID", &cQNWinManager::OnMsgBoxCommandEntry, this);
        locator->ForEach("QNRegWin", &OnRegWinEntry, this);
    }
    return true;
}

bool cQNWinManager::Shutdown() {
    if (m_cursorManager) {
        m_cursorManager->Shutdown();
        m_cursorManager->Release();
        m_cursorManager = nullptr;
    }
    m_framework = nullptr;
    return true;
}

namespace {

// "QNRegWin://<window id>/0x<handler class>,0x<window class>": registers with version 0.
bool OnRegWinEntry(const cQNString* host, const cQNString* rest, void* context) {
    auto* manager = static_cast<cQNWinManager*>(context);
    // An id that reads as 0 is skipped. The return value is true for skipped entries as well as
    // for registered ones.
    const u32 id = QNStringToInteger(host->c_str());
    if (id == 0) {
        return true;
    }
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t third = 0;
    // The third number is read only to tell the forms apart: "0x00000010,0x00000020" gives 2 and
    // is registered, while an entry with three numbers gives 3 and is left alone.
    const int read = std::sscanf(rest->c_str(), "0x%08" SCNx32 ",0x%08" SCNx32 ",0x%08" SCNx32,
                                 &first, &second, &third);
    if (read == 2) {
        manager->RegisterWinClass(id, first, second, 0, false);
    }
    return true;
}

} // namespace

// The root -----------------------------------------------------------------------------------

cQNWin* cQNWinManager::GetRoot() {
    return m_root;
}

bool cQNWinManager::SetMainWindow(cIQNMainWindow* mainWindow) {
    cIQNWin* part = mainWindow ? mainWindow->GetWindow() : nullptr;
    // On failure the earlier main window and root stay in place. Both are set together, and
    // UnregisterWindow clears them together.
    if (!part) {
        return false;
    }
    m_mainWindow = mainWindow;
    m_root = static_cast<cQNWin*>(part);
    return true;
}

// The live set ---------------------------------------------------------------------------

cQNWinManager::cLiveSet::cLiveSet() : m_slots(128, sWindowRef{nullptr, 0}) {}

size_t cQNWinManager::cLiveSet::Home(const cQNWin* window) const {
    u64 bits = reinterpret_cast<std::uintptr_t>(window);
    // Addresses of heap objects share their low bits through alignment. The shifts and the
    // multiplication spread the higher bits downwards, so that windows don't crowd into a few
    // slots.
    bits ^= bits >> 33;
    bits *= 0xFF51AFD7ED558CCDull;
    bits ^= bits >> 33;
    // The mask works as a remainder only because the slot count is a power of two: it starts at
    // 128 and Grow doubles it.
    return static_cast<size_t>(bits) & (m_slots.size() - 1);
}

u64 cQNWinManager::cLiveSet::Find(const cQNWin* window) const {
    if (!window) {
        return 0;
    }
    const size_t mask = m_slots.size() - 1;
    // The search ends at the window or at the first empty slot. It needs no other stop because
    // Insert keeps at least half the slots empty. A result of 0 means absent, so a registered
    // window needs a serial other than 0.
    for (size_t i = Home(window);; i = (i + 1) & mask) {
        if (m_slots[i].window == window) {
            return m_slots[i].serial;
        }
        if (!m_slots[i].window) {
            return 0;
        }
    }
}

bool cQNWinManager::cLiveSet::Insert(cQNWin* window, u64 serial) {
    if (!window || Find(window) != 0) {
        return false;
    }
    // With 128 slots the 64th window still fits, as 64 * 2 is not above 128; the 65th makes 130
    // and doubles the table first.
    if ((m_count + 1) * 2 > m_slots.size()) {
        Grow();
    }
    const size_t mask = m_slots.size() - 1;
    size_t i = Home(window);
    while (m_slots[i].window) {
        i = (i + 1) & mask;
    }
    m_slots[i] = {window, serial};
    ++m_count;
    return true;
}

bool cQNWinManager::cLiveSet::Erase(cQNWin* window) {
    if (!window) {
        return false;
    }
    const size_t mask = m_slots.size() - 1;
    // Find stops at the first empty slot, so simply emptying this one would hide windows that were
    // pushed past it. The entries behind it are moved up instead.
    size_t i = Home(window);
    while (m_slots[i].window != window) {
        if (!m_slots[i].window) {
            return false;
        }
        i = (i + 1) & mask;
    }
    // Close the gap: entries after it that could sit in it move back.
    for (size_t j = (i + 1) & mask; m_slots[j].window; j = (j + 1) & mask) {
        const size_t home = Home(m_slots[j].window);
        // An entry stays if its home lies after the gap and up to its own slot, going around the
        // end if need be. With the gap at 5 and an entry at 6, home 6 stays and home 5 moves. With
        // the gap at 126 and an entry at 1 of 128, homes 127, 0 and 1 stay.
        const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!between) {
            m_slots[i] = m_slots[j];
            i = j;
        }
    }
    m_slots[i] = {nullptr, 0};
    --m_count;
    return true;
}

void cQNWinManager::cLiveSet::Grow() {
    std::vector<sWindowRef> old(m_slots.size() * 2, sWindowRef{nullptr, 0});
    // After the swap the member is the larger empty table. The windows must be inserted afresh
    // because their home slots depend on the table's size.
    old.swap(m_slots);
    // Insert counts the windows again, so the count has to start from zero.
    m_count = 0;
    for (const sWindowRef& slot : old) {
        if (slot.window) {
            Insert(slot.window, slot.serial);
        }
    }
}

// Registry and tree ------------------------------------------------------------------------

bool cQNWinManager::RegisterWindow(cQNWin* window) {
    cQNAutoLock<cQNCriticalSection> hold(m_queueLock);
    const u64 serial = m_nextSerial;
    // Insert refuses null and windows already in the set. The serial is used up only when it
    // succeeds, so a second registration neither changes the window's serial nor leaves a gap.
    if (!m_live.Insert(window, serial)) {
        return false;
    }
    ++m_nextSerial;
    window->SetSerial(serial);
    return true;
}

bool cQNWinManager::UnregisterWindow(cQNWin* window) {
    {
        // The lock covers only the live set, which PostEventRecord may be reading on another
        // thread. The pointers below are changed after it is released.
        cQNAutoLock<cQNCriticalSection> hold(m_queueLock);
        if (!m_live.Erase(window)) {
            return false;
        }
    }
    // Nothing keeps the address of a window that is gone.
    std::erase_if(m_pendingDestroys, [&](const sWindowRef& ref) { return ref.window == window; });
    for (cQNWin** held : {&m_capture, &m_focus, &m_hover, &m_modal}) {
        if (*held == window) {
            *held = nullptr;
        }
    }
    if (m_root == window) {
        m_root = nullptr;
        m_mainWindow = nullptr;
    }
    return true;
}

// This takes no lock, unlike PostEventRecord, so it belongs on the thread that registers and
// unregisters windows. The pointer is only compared and never followed, which is why one to a
// destroyed window may be passed.
bool cQNWinManager::IsValidWindow(cQNWin* window) {
    return m_live.Find(window) != 0;
}

cQNWinManager::sWindowRef cQNWinManager::RefOf(cQNWin* window) {
    return {window, m_live.Find(window)};
}

// A new window can get the address of one that is gone, but it has another serial, so a reference
// to the old one does not match it.
bool cQNWinManager::IsLive(const sWindowRef& ref) {
    return ref.window && m_live.Find(ref.window) == ref.serial;
}

cQNWin* cQNWinManager::WindowFromPoint(i32 x, i32 y) {
    return IsValidWindow(m_root) ? m_root->ChildFromPoint(x, y) : nullptr;
}

void cQNWinManager::InvalidateAll() {
    // A window's MarkDirty may make or end windows: walk the set as it was.
    for (const sWindowRef& ref : LiveWindows()) {
        if (IsLive(ref)) {
            ref.window->MarkDirty();
        }
    }
}

std::vector<cQNWinManager::sWindowRef> cQNWinManager::LiveWindows() {
    std::vector<sWindowRef> windows;
    windows.reserve(m_live.Count());
    m_live.ForEach([&](const sWindowRef& ref) { windows.push_back(ref); });
    return windows;
}

void cQNWinManager::SuspendPainting() {
    if (m_mainWindow) {
        m_mainWindow->SuspendPainting();
    }
}

void cQNWinManager::ResumePainting() {
    if (m_mainWindow) {
        m_mainWindow->ResumePainting();
    }
}

void cQNWinManager::Update() {
    // Events go first so that the painting shows what their handlers changed. A handler may also
    // have destroyed the root, so it is checked afterwards.
    ProcessEvents();
    if (IsValidWindow(m_root)) {
        m_root->Paint();
    }
}

void cQNWinManager::ForgetWindow(cQNWin* window) {
    // This follows the held pointer, so callers first make sure that it is live. The window being
    // left may already be dead as long as only its address is compared.
    auto within = [&](cQNWin* held) { return held == window || held->IsDescendantOf(window); };
    if (IsValidWindow(m_capture) && within(m_capture)) {
        ReleaseCapture(m_capture);
    }
    if (IsValidWindow(m_focus)) {
        if (within(m_focus)) {
            cQNWin* target = IsValidWindow(window) ? window->GetNotifyTarget() : nullptr;
            // A notify target inside the branch that is leaving would soon lose the focus again,
            // so the root takes its place.
            if (!IsValidWindow(target) || within(target)) {
                target = m_root;
            }
            // If the root itself is leaving, nothing is left to take the focus and it is cleared.
            SetFocus(target != window ? target : nullptr);
        }
    } else {
        SetFocus(m_root != window ? m_root : nullptr);
    }
    if (!IsValidWindow(m_hover) || within(m_hover)) {
        m_hover = nullptr;
    }
    // A modal window that leaves the tree no longer holds the mouse.
    if (IsValidWindow(m_modal) && within(m_modal)) {
        m_modal = nullptr;
    }
}

bool cQNWinManager::DestroyWindow(cQNWin* window) {
    if (m_deferDepth <= 0) {
        return DestroyNow(window);
    }
    if (IsValidWindow(window) && !IsDestroyPending(window)) {
        // New requests go to the front, so the window asked for last is destroyed first. One whose
        // ancestor is already waiting is not added, as it goes with that ancestor.
        m_pendingDestroys.insert(m_pendingDestroys.begin(), RefOf(window));
    }
    return true;
}

bool cQNWinManager::DestroyNow(cQNWin* window) {
    // Liveness is noted before ForgetWindow. That call also runs for a dead window, so that held
    // pointers equal to its address are dropped, but nothing is destroyed then.
    const bool live = IsValidWindow(window);
    ForgetWindow(window);
    if (!live) {
        return false;
    }
    cQNWin* parent = window->GetParent();
    if (IsValidWindow(parent)) {
        return parent->DestroyChild(window);
    }
    // The extra reference keeps the object alive until its own Shutdown has returned, even if that
    // gives up the last other one.
    window->AddRef();
    window->Shutdown();
    window->Release();
    return true;
}

// Calls nest, and only the EndDeferDestroy that brings the depth back to 0 destroys the waiting
// windows. Each begin needs its end, or destruction stays put off.
i32 cQNWinManager::BeginDeferDestroy() {
    return ++m_deferDepth;
}

i32 cQNWinManager::EndDeferDestroy() {
    // An end without a begin leaves the depth at 0 and flushes nothing.
    if (m_deferDepth <= 0) {
        m_deferDepth = 0;
        return 0;
    }
    if (--m_deferDepth == 0) {
        FlushPendingDestroys();
    }
    return m_deferDepth;
}

// A window counts as pending when any of its ancestors waits too, because destroying the ancestor
// takes it along.
bool cQNWinManager::IsDestroyPending(cQNWin* window) {
    for (cQNWin* w = IsValidWindow(window) ? window : nullptr; w; w = w->GetParent()) {
        for (const sWindowRef& ref : m_pendingDestroys) {
            if (ref.window == w && IsLive(ref)) {
                return true;
            }
        }
    }
    return false;
}

bool cQNWinManager::FlushPendingDestroys() {
    if (g_flushing) {
        return false;
    }
    if (m_deferDepth > 0) {
        return true;
    }
    g_flushing = true;
    // Destroying a window edits m_pendingDestroys through UnregisterWindow, so the loop works on a
    // copy. A child that went with its parent is still in the copy; the live check passes over it.
    const std::vector<sWindowRef> pending = m_pendingDestroys;
    m_pendingDestroys.clear();
    for (const sWindowRef& ref : pending) {
        if (IsLive(ref)) {
            DestroyNow(ref.window);
        }
    }
    g_flushing = false;
    return true;
}

// Events -----------------------------------------------------------------------------------

bool cQNWinManager::SendEvent(cQNWin* target, u32 type, QNWord a, QNWord b, QNWord c) {
    const sQNMessage event{type, a, b, c};
    return SendEventRecord(target, &event);
}

bool cQNWinManager::SendEventRecord(cQNWin* target, const sQNMessage* event) {
    return event && IsValidWindow(target) && target->DoMessage(event);
}

// Unlike SendEvent this returns before a handler has run, and so can't tell whether one took the
// event.
void cQNWinManager::PostEvent(cQNWin* target, u32 type, QNWord a, QNWord b, QNWord c) {
    const sQNMessage event{type, a, b, c};
    PostEventRecord(target, &event);
}

void cQNWinManager::PostEventRecord(cQNWin* target, const sQNMessage* event) {
    if (!event) {
        return;
    }
    // Posting may come from the timer thread: the live set is read under the lock that
    // guards its changes, never through the window.
    cQNAutoLock<cQNCriticalSection> hold(m_queueLock);
    m_queue.push_back({RefOf(target), *event});
}

u32 cQNWinManager::GetQueuedEventCount() {
    cQNAutoLock<cQNCriticalSection> hold(m_queueLock);
    return static_cast<u32>(m_queue.size());
}

// The entry is copied out and the lock released before delivery, so handlers run without the lock
// and other threads can go on posting.
bool cQNWinManager::TakeQueued(sQueued* out) {
    cQNAutoLock<cQNCriticalSection> hold(m_queueLock);
    if (m_queue.empty()) {
        return false;
    }
    *out = m_queue.front();
    m_queue.pop_front();
    return true;
}

void cQNWinManager::Deliver(const sQueued& entry) {
    // An entry with a target is for that window alone and is dropped if the window has gone. A
    // null target means all live windows.
    if (entry.target.window) {
        // Only the window it was posted to: not a later one at the same address.
        if (IsLive(entry.target)) {
            entry.target.window->DoMessage(&entry.event);
        }
        return;
    }
    // A destruction asked for by one handler waits until all windows have had the event.
    BeginDeferDestroy();
    // Handlers may make and destroy windows: walk the set as it was, each still alive.
    for (const sWindowRef& ref : LiveWindows()) {
        if (IsLive(ref)) {
            ref.window->DoMessage(&entry.event);
        }
    }
    EndDeferDestroy();
}

void cQNWinManager::ProcessEvents() {
    if (g_eventBudget <= 0) {
        // The round is limited to what is queued now, so a handler that posts an event each time
        // can't keep the loop going forever. With 3 queued and the first handler calling
        // ProcessEvents, the nested call delivers the other 2 and the outer loop then finds the
        // budget used up.
        g_eventBudget = GetQueuedEventCount();
    }
    while (g_eventBudget-- > 0) {
        sQueued entry;
        if (!TakeQueued(&entry)) {
            g_eventBudget = 0;
            break;
        }
        Deliver(entry);
    }
}

plat::WindowHandle cQNWinManager::MainHandle() {
    return plat::GetMainWindowHandle();
}

bool cQNWinManager::PostWindowMessage(u32 type, QNWord a, QNWord b) {
    const u32 message = WindowMessageOf(type);
    plat::WindowHandle handle = MainHandle();
    if (message == 0 || !handle) {
        return false;
    }
    if (type == kQNEventModalResult) {
        // For a modal result the first word is the window's address, checked before its serial is
        // read. A dead window gets stamp 0.
        cQNWin* window = reinterpret_cast<cQNWin*>(a);
        b = StampedResult(IsValidWindow(window) ? window->GetSerial() : 0, b);
    }
    return plat::PostMessage(handle, message, a, b);
}

bool cQNWinManager::PostMouseMessage(u32 type, i32 x, i32 y, QNWord c) {
    // This is the system's packing of a mouse point, y in the high word and x in the low one.
    // Masking x keeps a negative value from spilling into y: x = -1, y = 2 gives 0x0002FFFF.
    const u32 point = (static_cast<u32>(y) << 16) | (static_cast<u32>(x) & 0xFFFF);
    return PostWindowMessage(type, c, point);
}

bool cQNWinManager::PostEventMessage(u32 type, QNWord a, QNWord b) {
    return PostWindowMessage(type, a, b);
}

// A capturing window comes before a modal one, and that before the root. The chain stops at the
// first that exists: if it can't take the event, the event is dropped and not offered to the next.
// The record is changed in place, so the caller's coordinates may be local ones afterwards.
bool cQNWinManager::RouteMouseEvent(sQNMessage* event) {
    if (!event) {
        return false;
    }
    const u32 type = event->id;
    const i32 x = QNWinNumber(event->a);
    const i32 y = QNWinNumber(event->b);
    m_lastMouseX = x;
    m_lastMouseY = y;
    m_lastMouseButtons = static_cast<u32>(event->c);
    if (IsValidWindow(m_capture)) {
        cQNWin* capture = m_capture;
        // A disabled window still gets moves, so it can follow the mouse, but no buttons or wheel
        // turns.
        if (type == kQNEventMouseMove || capture->IsEnabled()) {
            i32 localX = x;
            i32 localY = y;
            // The last mouse position was stored before this in root coordinates, as
            // ReleaseCapture needs it to post a move.
            capture->RootToLocal(localX, localY);
            event->a = QNWinWord(localX);
            event->b = QNWinWord(localY);
            if (type == kQNEventLButtonDown || type == kQNEventRButtonDown) {
                capture->BringToFront();
                SetFocus(capture);
            }
            SetHoverWindow(capture);
            return capture->DoMessage(event);
        }
    } else if (IsValidWindow(m_modal)) {
        cQNWin* modal = m_modal;
        // Clicks beside the modal window end here, which keeps the rest of the tree out of reach
        // while it runs.
        if (modal->HitTest(x, y) && modal->IsVisible() &&
            (type == kQNEventMouseMove || modal->IsEnabled())) {
            return modal->DispatchMouseEvent(event);
        }
    } else if (IsValidWindow(m_root)) {
        return m_root->DispatchMouseEvent(event);
    }
    // Dropped: only the window under the mouse is found again.
    SetHoverWindow(IsValidWindow(m_root) ? m_root->ChildFromPoint(x, y) : nullptr);
    return false;
}

// Keys go to the focused window only. If it is gone or disabled the key is dropped, with no
// fallback to the root.
bool cQNWinManager::RouteKeyEvent(sQNMessage* event) {
    return event && IsValidWindow(m_focus) && m_focus->IsEnabled() && m_focus->DoMessage(event);
}

// Empties the system queue of keys, buttons, moves and wheel turns and returns how many were lost.
// What must survive is collected and posted again at the end: quit messages, releases of presses
// that windows have already seen, and the last key down still without a release.
u32 cQNWinManager::DropQueuedInput() {
    std::vector<plat::Message> saved;
    u32 dropped = 0;
    plat::Message message;
    // The system may hand out a quit message whatever range is asked for. It is taken off the
    // queue by the peek, so it has to be saved or the program would miss it.
    auto saveQuit = [&](const plat::Message& m) {
        if (m.message == plat::kMsgQuit) {
            saved.push_back(m);
            return true;
        }
        return false;
    };

    // Keys: releases are kept only until the first key-down is dropped.
    bool keyDownDropped = false;
    bool keyUpAfterDown = false;
    bool haveLast = false;
    bool lastDropped = false;
    plat::Message last{};
    while (plat::PeekMessage(&message, nullptr, 0x100, 0x108, true)) {
        if (saveQuit(message)) {
            continue;
        }
        last = message;
        haveLast = true;
        lastDropped = true;
        switch (message.message) {
        case plat::kMsgKeyDown:
        case plat::kMsgSysKeyDown:
            keyDownDropped = true;
            keyUpAfterDown = false;
            break;
        case plat::kMsgKeyUp:
        case plat::kMsgSysKeyUp:
            if (keyDownDropped) {
                // A release whose press was dropped goes too. With the queue holding up A, down B,
                // up B, the first is saved and the other two are dropped.
                keyUpAfterDown = true;
            } else if (saved.size() < 256) {
                saved.push_back(message);
                lastDropped = false;
            }
            break;
        default:
            break;
        }
        if (lastDropped) {
            ++dropped;
        }
    }
    // A key still held when the input was dropped keeps its down.
    if (keyDownDropped && !keyUpAfterDown && haveLast) {
        // With only a down in the queue, it is dropped, brought back here and taken off the count
        // again, so the result is 0. A system key comes back as a plain key down.
        last.message = plat::kMsgKeyDown;
        saved.push_back(last);
        if (lastDropped) {
            --dropped;
        }
    }

    // Buttons: a release is kept unless its press was dropped.
    bool pressDropped[3] = {false, false, false};
    while (plat::PeekMessage(&message, nullptr, 0x200, 0x209, true)) {
        if (saveQuit(message)) {
            continue;
        }
        const u32 number = message.message;
        if (number == 0x201 || number == 0x204 || number == 0x207) {
            // Press and release numbers both lie 3 apart, so they give the same index: (0x204 -
            // 0x201) / 3 and (0x205 - 0x202) / 3 are both 1.
            pressDropped[(number - 0x201) / 3] = true;
        } else if ((number == 0x202 || number == 0x205 || number == 0x208) &&
                   !pressDropped[(number - 0x202) / 3] && saved.size() < 256) {
            saved.push_back(message);
            continue;
        }
        ++dropped;
    }

    while (plat::PeekMessage(&message, nullptr, plat::kMsgMouseWheel, plat::kMsgMouseWheel, true)) {
        if (!saveQuit(message)) {
            ++dropped;
        }
    }

    // Posting waits until all three loops are done, as they would otherwise take the same messages
    // off the queue again and again.
    for (const plat::Message& m : saved) {
        plat::PostMessage(m.window, m.message, m.wParam, m.lParam);
    }
    return dropped;
}

// Focus, capture, hover, cursor ------------------------------------------------------------

cQNWin* cQNWinManager::GetFocus() {
    return m_focus;
}

cQNWin* cQNWinManager::SetFocus(cQNWin* window) {
    // A dead window leaves the focus where it is, while null clears it on purpose.
    if (window && !IsValidWindow(window)) {
        return m_focus;
    }
    cQNWin* old = IsValidWindow(m_focus) ? m_focus : nullptr;
    if (old) {
        // The old window is told while it still holds the focus, so GetFocus in its handler
        // returns it. The new one is told after the change. Setting the same window again sends it
        // both events.
        SendEvent(old, kQNEventKillFocus, WindowWord(window), 0, 0);
    }
    m_focus = window;
    if (window) {
        SendEvent(window, kQNEventSetFocus, WindowWord(old), 0, 0);
    }
    return m_focus;
}

cQNWin* cQNWinManager::GetCapture() {
    return m_capture;
}

bool cQNWinManager::SetCapture(cQNWin* window) {
    if (window && !IsValidWindow(window)) {
        return false;
    }
    if (IsValidWindow(m_capture)) {
        // The present holder is told before it loses the capture, and gets the new window's
        // address, or 0 when nobody follows.
        SendEvent(m_capture, kQNEventCaptureLost, WindowWord(window), 0, 0);
    }
    m_capture = window;
    return true;
}

bool cQNWinManager::ReleaseCapture(cQNWin* window) {
    // Only the holder can release, so a window that has already lost the capture can't take it
    // from the next one.
    if (!window || window != m_capture) {
        return false;
    }
    SetCapture(nullptr);
    // The window under the mouse is found again by a move where the mouse is.
    PostMouseMessage(kQNEventMouseMove, m_lastMouseX, m_lastMouseY,
                     SystemButtons(m_lastMouseButtons));
    return true;
}

bool cQNWinManager::SetHoverWindow(cQNWin* window) {
    // Moves arrive all the time over the same window; this keeps enter and leave to real changes.
    if (window == m_hover) {
        return false;
    }
    cQNWin* old = IsValidWindow(m_hover) ? m_hover : nullptr;
    cQNWin* next = IsValidWindow(window) ? window : nullptr;
    if (old) {
        SendEvent(old, kQNEventMouseLeave, WindowWord(next), 0, 0);
    }
    if (next) {
        SendEvent(next, kQNEventMouseEnter, WindowWord(old), 0, 0);
    }
    // The handlers just called may have destroyed the new window, so it is checked again before
    // its address is kept.
    m_hover = IsValidWindow(next) ? next : nullptr;
    return true;
}

void cQNWinManager::ShowCursor(bool show) {
    plat::ShowCursor(show);
    // The system's cursor and the one drawn by the display are switched together, so that they
    // don't disagree.
    cIQNFramework* framework = m_framework ? m_framework : QNFramework();
    if (cIQNDisplay* display = framework ? framework->GetDisplay() : nullptr) {
        display->ShowSoftwareCursor(show);
    }
}

cQNCursorManager* cQNWinManager::GetCursorManager() {
    return m_cursorManager;
}

void cQNWinManager::GetCursorPos(i32& x, i32& y) {
    // Client coordinates are the screen's.
    x = 0;
    // Both are zeroed first, so the caller has a defined point even if the platform writes none.
    y = 0;
    plat::GetCursorPos(&x, &y);
}

void cQNWinManager::GetCursorPosIn(cQNWin* window, i32& x, i32& y) {
    GetCursorPos(x, y);
    if (IsValidWindow(window)) {
        window->RootToLocal(x, y);
    }
}

cQNKeyboardState* cQNWinManager::GetKeyboardState() {
    return &m_keyboard;
}

// Modal loops --------------------------------------------------------------------------------

void cQNWinManager::IdleStep(u32* idleSteps) {
    // Every second step gives the rest of the time slice to other threads. The counter belongs to
    // the calling loop, so each modal run starts with such a step.
    if (*idleSteps % 2 == 0) {
        plat::Sleep(0);
    }
    ++*idleSteps;
    cIQNFramework* framework = m_framework ? m_framework : QNFramework();
    if (framework) {
        framework->Idle();
    }
}

u32 cQNWinManager::DoModalWithParent(cQNWin*, cQNWin* window) {
    return DoModal(window);
}

u32 cQNWinManager::DoModal(cQNWin* window) {
    if (!IsValidWindow(window) || !IsValidWindow(m_root)) {
        return kQNModalNotStarted;
    }
    // Windows can be destroyed while the loop runs, so they are remembered with their serials and
    // tested before use.
    const sWindowRef self = RefOf(window);
    const sWindowRef savedFocus = RefOf(m_focus);
    const sWindowRef savedModal = RefOf(m_modal);
    // The id is read now because the closing notice needs it when the window may be gone.
    const u32 id = window->GetID();
    cIQNFramework* framework = m_framework ? m_framework : QNFramework();
    cQNMessageServer* server = framework ? framework->GetMessageServer() : nullptr;
    if (server) {
        const sQNMessage begins{kQNMsgModalBegins, id, 0, 0};
        server->Dispatch(&begins);
    }
    auto restoreFocus = [&] {
        if (IsLive(savedFocus)) {
            SetFocus(savedFocus.window);
        } else {
            // If the earlier focus has gone, the enclosing modal window gets it, or nobody when
            // there is none.
            SetFocus(m_modal);
        }
    };

    u32 result = kQNModalNotStarted;
    window->SetFlags(QNWIN_MODAL, true);
    SetFocus(window);
    // RouteMouseEvent asks the capturing window first, so a capture left from before would keep
    // the mouse from the modal window.
    SetCapture(nullptr);
    if (!IsValidWindow(m_root) || !m_root->AddChild(window)) {
        if (IsLive(self)) {
            window->SetFlags(QNWIN_MODAL, false);
        }
        restoreFocus();
    } else {
        ++g_modalDepth;
        // This is set only after the window has joined the tree. When joining fails, the enclosing
        // modal window and the depth are still as they were.
        m_modal = window;
        u32 messages = 0;
        u32 idleSteps = 0;
        for (;;) {
            plat::Message message;
            if (!plat::PeekMessage(&message, nullptr, 0, 0, true)) {
                IdleStep(&idleSteps);
                messages = 0;
                continue;
            }
            if (message.message == plat::kMsgQuit) {
                // The main loop, and every loop around this one, must see it too.
                plat::PostMessage(message.window, plat::kMsgQuit, message.wParam, message.lParam);
                result = kQNModalQuit;
                break;
            }
            if (message.message == kQNWinMsgModalResult) {
                const u32 stamp = static_cast<u32>(message.lParam >> 32);
                if (message.wParam == WindowWord(window) &&
                    stamp == static_cast<u32>(self.serial)) {
                    result = static_cast<u32>(message.lParam);
                    break;
                }
                // A result for another run is thrown away.
            } else {
                plat::TranslateMessage(&message);
                plat::DispatchMessage(&message);
            }
            // Idle work normally waits for an empty queue. After 501 messages without a pause one
            // step is forced, so a steady stream of messages doesn't stop the framework's idle
            // work.
            if (++messages > 500) {
                IdleStep(&idleSteps);
                messages = 0;
            }
        }
        // Results posted to this run and not yet taken end nothing else.
        if (plat::WindowHandle handle = MainHandle()) {
            plat::RemoveMessages(handle, kQNWinMsgModalResult, WindowWord(window));
        }
        // The depth goes down before the closing notice, which therefore tells how many modal
        // loops are still running around this one: 0 for the outermost.
        --g_modalDepth;
        if (IsLive(self)) {
            window->SetFlags(QNWIN_MODAL, false);
            if (IsValidWindow(m_root)) {
                m_root->RemoveChild(window);
            }
        }
        // This must come before restoreFocus, which falls back on m_modal.
        m_modal = IsLive(savedModal) ? savedModal.window : nullptr;
        restoreFocus();
    }
    if (server) {
        const sQNMessage ends{kQNMsgModalEnds, id,
                              static_cast<QNWord>(static_cast<u32>(g_modalDepth)), 0};
        server->Dispatch(&ends);
    }
    return result;
}

u32 cQNWinManager::MessageBox(cIQNString* text, cIQNString* caption, u32 style, bool playSound,
                              u32 soundId) {
    cIQNFramework* framework = m_framework ? m_framework : QNFramework();
    if (playSound) {
        // Sound id 0 asks for the default, entry 0 of the resource manager. Without that manager
        // the id stays 0.
        if (soundId == 0) {
            cQNWinResourceManager* resources =
                framework ? framework->GetWinResourceManager() : nullptr;
            soundId = resources ? resources->GetSound(0) : 0;
        }
        if (cQNSoundSystem* sounds = framework ? framework->GetSoundSystem() : nullptr) {
            sounds->PlaySound(soundId, 1024, false);
        }
    }
    u32 result = kQNResultNoBox;
    // A registered command may show the box in its own way. If it can't be made, fails or gives no
    // usable answer, the standard box below is shown instead.
    if (m_msgBoxClass != 0 && RunMsgBoxCommand(&result, text, caption, style)) {
        return result;
    }
    cIQNCOM* com = QNCOM();
    cIQNWinStdMsgBox* box = nullptr;
    if (!com ||
        !com->CreateInstance(kCLSID_QNWinStdMsgBox, kIID_IQNWinStdMsgBox,
                             reinterpret_cast<void**>(&box)) ||
        !box) {
        return kQNResultNoBox;
    }
    result = kQNResultNoBox;
    if (box->Setup(text, caption, style)) {
        result = DoModal(box->GetWindow());
    }
    // DoModal only takes the window out of the tree, so it is shut down here before the box's
    // reference is given up. This also runs when Setup failed and nothing was shown.
    box->GetWindow()->Shutdown();
    box->Release();
    return result;
}

bool cQNWinManager::RunMsgBoxCommand(u32* result, cIQNString* text, cIQNString* caption,
                                     u32 style) {
    cIQNFramework* framework = m_framework ? m_framework : QNFramework();
    cIQNApp* app = framework ? framework->GetApp() : nullptr;
    cIQNCommandProvider* provider = app ? app->GetCommandProvider() : nullptr;
    cIQNCommand* command = nullptr;
    if (!provider ||
        !provider->Dispatch(m_msgBoxClass, kIID_IQNCommand, reinterpret_cast<void**>(&command)) ||
        !command) {
        return false;
    }
    cQNString empty;
    cQNVariant* arguments[3] = {
        new cQNVariant(text ? *text : static_cast<cIQNString&>(empty)),
        new cQNVariant(caption ? *caption : static_cast<cIQNString&>(empty)),
        new cQNVariant(style, kQNVariantU32)};
    // The command keeps its own references.
    for (cQNVariant* argument : arguments) {
        // The argument is held during the push; the release afterwards gives up only this
        // function's hold.
        argument->AddRef();
        command->PushArgument(argument);
        argument->Release();
    }
    bool accepted = false;
    cQNVariant* answer = nullptr;
    if (command->Execute() && command->PopResult(&answer) && answer) {
        if (answer->GetType() == kQNVariantU32 && answer->GetU32()) {
            const u32 value = *answer->GetU32();
            // Only values from kQNResultAbort to kQNResultYes, or the quit value, count as an
            // answer. For others the result is left unwritten and the caller goes on to the
            // standard box.
            if ((value >= kQNResultAbort && value <= kQNResultYes) || value == kQNModalQuit) {
                *result = value;
                accepted = true;
            }
        }
    }
    if (answer) {
        answer->Release();
    }
    command->Release();
    return accepted;
}

bool cQNWinManager::SetMsgBoxCommand(u32 classId, u32 version, bool force) {
    // An equal version is refused, so among entries of one version the first stays. Force skips
    // the check and can also put in a lower version.
    if (!force && version <= m_msgBoxVersion) {
        return false;
    }
    m_msgBoxClass = classId;
    m_msgBoxVersion = version;
    m_msgBoxForced = force;
    return true;
}

bool cQNWinManager::GetMsgBoxCommand(u32* classId, u32* version, bool* forced) {
    if (classId) {
        *classId = m_msgBoxClass;
    }
    if (version) {
        *version = m_msgBoxVersion;
    }
    if (forced) {
        *forced = m_msgBoxForced;
    }
    return true;
}

bool cQNWinManager::OnMsgBoxCommandEntry(const cQNString* host, const cQNString* rest,
                                         void* manager) {
    const u32 classId = host ? QNStringToInteger(host->c_str()) : 0;
    const u32 version = rest ? QNStringToInteger(rest->c_str()) : 0;
    // Both numbers must be other than 0. The class matters because MessageBox takes a class of 0
    // to mean that there is no command.
    if (classId != 0 && version != 0) {
        static_cast<cQNWinManager*>(manager)->SetMsgBoxCommand(classId, version, false);
    }
    return true;
}

// Window classes ---------------------------------------------------------------------------

bool cQNWinManager::RegisterWinClass(u32 id, u32 handlerClass, u32 windowClass, u32 version,
                                     bool force) {
    auto it = m_classes.find(id);
    // Only a lower version is refused. An equal one replaces the entry, unlike in
    // SetMsgBoxCommand, so the last registration wins.
    if (it != m_classes.end() && it->second.version > version && !force) {
        return false;
    }
    m_classes[id] = {handlerClass, windowClass, version, force};
    return true;
}

bool cQNWinManager::GetWinClass(u32 id, u32* handlerClass, u32* windowClass, u32* version,
                                bool* forced) {
    auto it = m_classes.find(id);
    if (it == m_classes.end()) {
        return false;
    }
    if (handlerClass) {
        *handlerClass = it->second.handlerClass;
    }
    if (windowClass) {
        *windowClass = it->second.windowClass;
    }
    if (version) {
        *version = it->second.version;
    }
    if (forced) {
        *forced = it->second.forced;
    }
    return true;
}

bool cQNWinManager::RemoveWinClass(u32 id) {
    return m_classes.erase(id) != 0;
}

void cQNWinManager::RemoveAllWinClasses() {
    while (!m_classes.empty()) {
        m_classes.erase(m_classes.begin());
    }
}

bool cQNWinManager::EnumWinClasses(QNWinClassCallback callback) {
    // The callback may register or remove classes; walking a copy keeps the loop's iterators good.
    const std::map<u32, sWinClass> copy = m_classes;
    if (callback) {
        for (const auto& [id, entry] : copy) {
            callback(id, entry.handlerClass, entry.windowClass, entry.version, entry.forced);
        }
    }
    return true;
}

bool cQNWinManager::CreateRegisteredWindows() {
    // Creating a window runs its class's code, which may change the table, so this too walks a
    // copy. Windows are made in rising order of id, and a class that can't be made is skipped.
    const std::map<u32, sWinClass> copy = m_classes;
    cIQNCOM* com = QNCOM();
    for (const auto& [id, entry] : copy) {
        if (!com) {
            break;
        }
        cQNWin* window = nullptr;
        cIUIFrameWin* frame = nullptr;
        void* made = nullptr;
        if (entry.handlerClass == 0) {
            if (com->CreateInstance(entry.windowClass, kIID_IQNWin, &made) && made) {
                // The void pointer holds a cIQNWin, so it must be cast to that first. A direct
                // cast to cQNWin could miss the adjustment between base and derived addresses.
                window = static_cast<cQNWin*>(static_cast<cIQNWin*>(made));
            }
        } else {
            // A frame window of the library that posted the entry, with its handler.
            void* handler = nullptr;
            if (!com->CreateInstance(entry.handlerClass, kIID_IQNWinHandler, &handler) ||
                !handler) {
                continue;
            }
            if (com->CreateInstance(entry.windowClass, kIID_IUIFrameWinAlt, &made) && made) {
                frame = static_cast<cIUIFrameWin*>(made);
                frame->SetHandler(static_cast<cIQNWinHandler*>(handler));
                window = frame->GetWindow();
            }
            // This gives up the reference from creation whether or not the frame was made.
            static_cast<cIQNWinHandler*>(handler)->Release();
        }
        if (!window) {
            continue;
        }
        // Without a live root the window joins no tree, and the creation reference is still given
        // back below.
        if (IsValidWindow(m_root)) {
            m_root->AddChild(window);
        }
        if (frame) {
            // For a frame the reference came with the frame interface, so it is released there and
            // not through the window.
            frame->Release();
        } else {
            window->Release();
        }
    }
    return true;
}

bool cQNWinManager::ReservedQueryA() {
    return false;
}

void cQNWinManager::ReservedSetA(QNWord) {}

bool cQNWinManager::ReservedQueryB() {
    return false;
}

void cQNWinManager::ReservedSetB(QNWord) {}

bool cQNWinManager::ReservedQueryC() {
    return false;
}

void cQNWinManager::ReservedSetC(QNWord) {}

bool cQNWinManager::ReservedPair(QNWord, QNWord) {
    return false;
}
