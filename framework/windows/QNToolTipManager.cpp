/*
 * Serves tooltip requests that arrive as messages: DoMessage gives the tip an id, fills the tip
 * window and decides whether it shows at once or after some ticks. OnTick counts ticks to show a
 * waiting tip and later to hide it, and posts a notice each time. m_currentId names the tip that
 * waits or shows, and m_visible tells which of the two it is. The window is looked up through the
 * root for each use, so no pointer to it is kept.
 */
#include "QNToolTipManager.h"

#include "QNWinManager.h"
#include "QNWinToolTip.h"

#include "framework/core/QNFramework.h"

#include <new>

namespace {

// kNoTip is the current id while no tip waits or shows; kAnyTip is only passed to HideTip, where
// it matches whatever tip is current.
constexpr u32 kNoTip = 0xFFFFFFFF;
constexpr u32 kAnyTip = 0xDEADBEEF;
constexpr u32 kTickPeriod = 750;

constexpr u32 kMessages[] = {kQNMsgTipTick,      kQNMsgTipShow,      kQNMsgTipUpdate, kQNMsgTipHide,
                             kQNMsgTipTextColor, kQNMsgTipBackColor, kQNMsgTipHideAny};

cQNMessageServer* Server() {
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetMessageServer() : nullptr;
}

cQNWin* Root() {
    cQNWinManager* manager = QNWinFrameworkManager();
    return manager ? manager->GetRoot() : nullptr;
}

} // namespace

cQNToolTipManager::cQNToolTipManager() = default;

cQNToolTipManager::~cQNToolTipManager() {
    if (m_initialized) {
        Shutdown();
    }
}

bool cQNToolTipManager::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNUnknown && iid != kIID_IQNToolTipManager)) {
        return false;
    }
    *out = static_cast<cIQNToolTipManager*>(this);
    AddRef();
    return true;
}

u32 cQNToolTipManager::AddRef() {
    return QNCountedAddRef(m_refCount);
}

u32 cQNToolTipManager::Release() {
    const u32 count = QNCountedRelease(m_refCount);
    if (count == 0) {
        delete this;
    }
    return count;
}

bool cQNToolTipManager::Init(cIQNFont* font, i8 marginX, i8 marginY) {
    // A second call succeeds without doing anything: the font and margins of the first stay in
    // force.
    if (m_initialized) {
        return true;
    }
    cQNWin* root = Root();
    cQNMessageServer* server = Server();
    if (!font || !root || !server) {
        return false;
    }
    // Stored before the registrations, so that a failure further down lets Shutdown remove them
    // from the same server.
    m_server = server;
    for (u32 id : kMessages) {
        server->AddNotification(this, id);
    }
    auto* tip = new (std::nothrow) cQNWinToolTip();
    if (!tip) {
        Shutdown();
        return false;
    }
    tip->AddRef();
    tip->SetFont(font, marginX, marginY);
    tip->SetID(kQNToolTipWindowId);
    tip->Hide();
    const bool added = root->AddChild(tip);
    tip->Release(); // the root keeps the only lasting reference
    if (!added) {
        Shutdown();
        return false;
    }
    m_timer.SetDelay(kTickPeriod);
    m_timer.SetResolution(kTickPeriod);
    // The callback gets this object as a plain address, so the timer must be stopped before the
    // object goes away; Shutdown does that first.
    m_timer.SetCallback(&cQNToolTipManager::OnTimer, reinterpret_cast<QNWord>(this));
    m_initialized = true;
    return true;
}

bool cQNToolTipManager::Shutdown() {
    m_timer.Stop();
    // The caller holds a reference of its own while the server gives back its references.
    if (cQNMessageServer* server = m_server ? m_server : Server()) {
        for (u32 id : kMessages) {
            server->RemoveNotification(this, id);
        }
    }
    if (cQNWin* root = Root()) {
        if (cQNWin* tip = root->GetChildByID(kQNToolTipWindowId)) {
            root->DestroyWindow(tip);
        }
    }
    m_initialized = false;
    m_visible = false;
    m_currentId = kNoTip;
    return true;
}

// The tick comes from the timer thread: it only posts.
void cQNToolTipManager::OnTimer(QNWord self) {
    auto* manager = reinterpret_cast<cQNToolTipManager*>(self);
    if (cQNMessageServer* server = manager->m_server) {
        const sQNMessage tick{kQNMsgTipTick, 0, 0, 0};
        server->Post(&tick, false);
    }
}

cIQNWinToolTip* cQNToolTipManager::TipWindow() {
    cQNWin* root = Root();
    cQNWinManager* manager = QNWinFrameworkManager();
    if (!root || !manager) {
        return nullptr;
    }
    cIQNWinToolTip* tip = nullptr;
    if (!root->QueryChildByID(kQNToolTipWindowId, kIID_IQNWinToolTip,
                              reinterpret_cast<void**>(&tip)) ||
        !tip) {
        return nullptr;
    }
    // The root's reference keeps it; the question's is given back at once.
    tip->Release();
    return manager->IsValidWindow(tip->GetWindow()) ? tip : nullptr;
}

bool cQNToolTipManager::SendToTip(u32 type, QNWord a) {
    cIQNWinToolTip* tip = TipWindow();
    cQNWinManager* manager = QNWinFrameworkManager();
    if (!tip || !manager) {
        return false;
    }
    manager->PostEvent(tip->GetWindow(), type, a, 0, 0);
    return true;
}

// The state changes even when no window took the event, so the tick count still goes on to the
// hiding step.
bool cQNToolTipManager::ShowTip(u32 id) {
    const bool sent = SendToTip(kQNTipEventShow, 0);
    m_visible = true;
    m_currentId = id;
    return sent;
}

bool cQNToolTipManager::HideTip(u32 id) {
    // A late request for an earlier tip is refused: with tip 5 current, hiding 4 leaves the timer
    // and the window alone.
    if (id != kAnyTip && id != m_currentId) {
        return false;
    }
    m_currentId = kNoTip;
    m_timer.Stop();
    m_visible = false;
    return SendToTip(kQNTipEventHide, 0);
}

void cQNToolTipManager::OnTick() {
    // A tick posted before the timer stopped arrives late: without a running timer and a
    // tip waiting or shown it is nobody's.
    if (!m_timer.IsRunning() || m_currentId == kNoTip) {
        return;
    }
    // With the delays of 1 and 3 that a show request sets, tick 1 shows the tip, tick 2 does
    // nothing and tick 3 hides it. A tip shown at once is already visible at tick 1 and also goes
    // at tick 3.
    ++m_ticks;
    cQNMessageServer* server = m_server ? m_server : Server();
    if (!m_visible) {
        if (m_ticks >= m_showDelay) {
            ShowTip(m_currentId);
            const sQNMessage shown{kQNMsgTipShown, m_currentId, 0, 0};
            if (server) {
                server->Post(&shown, false);
            }
        }
    } else if (m_ticks >= m_hideDelay) {
        // HideTip resets m_currentId, so the id for the notice is saved first.
        const u32 id = m_currentId;
        HideTip(id);
        const sQNMessage gone{kQNMsgTipGone, id, 0, 0};
        if (server) {
            server->Post(&gone, false);
        }
    }
}

bool cQNToolTipManager::DoMessage(const sQNMessage* message) {
    if (!message) {
        return false;
    }
    switch (message->id) {
    case kQNMsgTipShow: {
        auto* info = reinterpret_cast<sQNToolTipInfo*>(message->a);
        cIQNWinToolTip* tip = TipWindow();
        // Tested before the current tip is touched, so a request that cannot be served leaves it
        // in place.
        if (!info || !tip) {
            return false;
        }
        // The current id always matches itself, even when it is kNoTip, so this clears the old
        // tip's timer and visibility before the window gets its new content.
        HideTip(m_currentId);
        tip->Setup(info);
        ++m_lastId;
        info->id = m_lastId;
        m_currentId = m_lastId;
        if (info->flags & kQNTipAtOnce) {
            ShowTip(m_currentId);
        }
        if (!(info->flags & kQNTipStay)) {
            m_ticks = 0;
            m_showDelay = 1;
            m_hideDelay = 3;
            m_timer.Stop();
            m_timer.StartPeriodic(0);
        } else {
            // No tick will show a staying tip, so it is shown now unless the flag above already
            // did it. The timer then stays stopped, and no tick hides it.
            if (!m_visible) {
                ShowTip(m_currentId);
            }
            m_timer.Stop();
        }
        return true;
    }
    case kQNMsgTipUpdate: {
        auto* info = reinterpret_cast<sQNToolTipInfo*>(message->a);
        cIQNWinToolTip* tip = TipWindow();
        // Only a tip already shown can be updated; one still waiting for its tick is refused.
        if (!m_visible || !info || !tip) {
            return false;
        }
        tip->Setup(info);
        // The current id is taken from the record, which must therefore still carry the id that
        // the show request wrote into it.
        return ShowTip(info->id);
    }
    case kQNMsgTipHide:
        return HideTip(static_cast<u32>(message->a));
    case kQNMsgTipTextColor:
    case kQNMsgTipBackColor:
        if (static_cast<u32>(message->a) != m_currentId) {
            return false;
        }
        return SendToTip(message->id == kQNMsgTipTextColor ? kQNTipEventTextColor
                                                           : kQNTipEventBackColor,
                         message->a);
    case kQNMsgTipHideAny:
        return HideTip(kAnyTip);
    case kQNMsgTipTick:
        OnTick();
        return true;
    default:
        return false;
    }
}
