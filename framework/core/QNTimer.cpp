#include "QNTimer.h"

#include "QNCriticalSection.h"

#include "platform/PlatTime.h"
#include "platform/PlatTimer.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kSlots = 32;

// The running timers: 32 slots, and a list for those that find every slot taken.
struct cQNTimerRegistry {
    cQNCriticalSection lock;
    cQNTimer* slots[kSlots] = {};
    std::vector<cQNTimer*> overflow;

    void Enter(cQNTimer* timer) {
        for (cQNTimer*& slot : slots) {
            if (!slot) {
                slot = timer;
                return;
            }
        }
        overflow.push_back(timer);
    }

    void Remove(cQNTimer* timer) {
        for (cQNTimer*& slot : slots) {
            if (slot == timer) {
                slot = nullptr;
                return;
            }
        }
        std::erase(overflow, timer);
    }

    cQNTimer* First() {
        for (cQNTimer* slot : slots) {
            if (slot) {
                return slot;
            }
        }
        return overflow.empty() ? nullptr : overflow.front();
    }
};

// Never destroyed, so timers owned by static objects may still stop at exit.
cQNTimerRegistry* Registry() {
    static cQNTimerRegistry* const registry = new cQNTimerRegistry;
    return registry;
}

// Made before the program's main code runs; its exit hook stops what still runs.
struct cQNTimerExitHook {
    cQNTimerExitHook() { Registry(); }
    ~cQNTimerExitHook() { QNStopAllTimers(); }
};
cQNTimerExitHook g_exitHook;

} // namespace

void QNSleep(u32 ms) {
    plat::Sleep(ms);
}

cQNTimer::cQNTimer() = default;

cQNTimer::~cQNTimer() {
    u32 id;
    {
        cQNAutoLock<cQNCriticalSection> lock(Registry()->lock);
        id = EndRun();
        m_callback = nullptr;
        m_userData = 0;
    }
    plat::KillTimer(id);
}

u32 cQNTimer::EndRun() {
    u32 id = m_id;
    if (id != 0) {
        Registry()->Remove(this);
    }
    m_id = 0;
    m_running = false;
    m_oneShot = false;
    return id;
}

bool cQNTimer::SetResolution(u32 ms) {
    bool running;
    bool oneShot;
    {
        cQNAutoLock<cQNCriticalSection> lock(Registry()->lock);
        m_resolution = ms;
        running = m_running;
        oneShot = m_oneShot;
    }
    if (running) {
        Restart(oneShot);
    }
    return true;
}

bool cQNTimer::GetResolution(u32* out) {
    if (out) {
        cQNAutoLock<cQNCriticalSection> lock(Registry()->lock);
        *out = m_resolution;
    }
    return true;
}

bool cQNTimer::SetDelay(u32 ms) {
    bool running;
    bool oneShot;
    {
        cQNAutoLock<cQNCriticalSection> lock(Registry()->lock);
        m_delay = ms;
        running = m_running;
        oneShot = m_oneShot;
    }
    if (running) {
        Restart(oneShot);
    }
    return true;
}

bool cQNTimer::GetDelay(u32* out) {
    if (out) {
        cQNAutoLock<cQNCriticalSection> lock(Registry()->lock);
        *out = m_delay;
    }
    return true;
}

void cQNTimer::Restart(bool oneShot) {
    Stop();
    if (oneShot) {
        StartOneShot(0);
    } else {
        StartPeriodic(0);
    }
}

bool cQNTimer::StartPeriodic(u32 delay) {
    return Start(delay, false);
}

bool cQNTimer::StartOneShot(u32 delay) {
    return Start(delay, true);
}

bool cQNTimer::Start(u32 delay, bool oneShot) {
    cQNTimerRegistry* registry = Registry();
    cQNAutoLock<cQNCriticalSection> lock(registry->lock);
    if (m_running || !m_callback) {
        return false;
    }
    u32 runDelay;
    if (oneShot) {
        runDelay = delay != 0 ? delay : m_delay;
        m_oneShot = true;
    } else {
        if (delay != 0) {
            m_delay = delay;
        }
        runDelay = m_delay;
    }
    m_running = true;
    // The event handler takes the registry lock first, so it sees the id stored.
    m_id = plat::SetTimer(runDelay, m_resolution, OnTimerEvent, reinterpret_cast<QNWord>(this),
                          !oneShot);
    if (m_id == 0) {
        m_running = false;
        m_oneShot = false;
        return false;
    }
    // A full registry is not an error: the timer is still stopped at exit.
    registry->Enter(this);
    return true;
}

bool cQNTimer::Stop() {
    u32 id;
    {
        cQNAutoLock<cQNCriticalSection> lock(Registry()->lock);
        id = EndRun();
    }
    // Outside the lock: the kill may wait for a callback, which runs under it.
    plat::KillTimer(id);
    return true;
}

bool cQNTimer::IsRunning() {
    cQNAutoLock<cQNCriticalSection> lock(Registry()->lock);
    return m_running;
}

bool cQNTimer::SetCallback(QNTimerCallback callback, QNWord userData) {
    cQNAutoLock<cQNCriticalSection> lock(Registry()->lock);
    m_callback = callback;
    m_userData = userData;
    return true;
}

// The timer is alive here: its stop and its destructor wait for this procedure. Only an
// event of its current run counts; one that was on its way when the timer was stopped,
// restarted or destroyed does nothing.
void cQNTimer::OnTimerEvent(u32 id, QNWord user) {
    cQNAutoLock<cQNCriticalSection> lock(Registry()->lock);
    auto* timer = reinterpret_cast<cQNTimer*>(user);
    if (timer->m_id != id) {
        return;
    }
    if (timer->m_oneShot) {
        // Finished before the callback, which may start it again or destroy it.
        timer->EndRun();
    }
    QNTimerCallback callback = timer->m_callback;
    QNWord userData = timer->m_userData;
    if (callback) {
        callback(userData);
    }
}

u32 QNStopAllTimers() {
    cQNTimerRegistry* registry = Registry();
    u32 stopped = 0;
    for (;;) {
        u32 id;
        {
            cQNAutoLock<cQNCriticalSection> lock(registry->lock);
            cQNTimer* timer = registry->First();
            if (!timer) {
                break;
            }
            id = timer->EndRun();
        }
        plat::KillTimer(id);
        ++stopped;
        u32 start = plat::TimeGetTime();
        while (plat::TimeGetTime() - start < 500) {
            QNSleep(100);
        }
    }
    return stopped;
}
