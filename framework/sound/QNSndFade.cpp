// Fades: ten equal steps from one volume to another, at once on the calling thread or in
// the background on a periodic timer.
#include "QNSnd.h"

#include "QNSoundSystem.h"

#include "framework/core/QNStopwatch.h"

#include "platform/PlatTime.h"

#include <algorithm>

namespace {

std::atomic<bool> g_fadeBusy{false};

} // namespace

bool cQNSnd::Fade(i32 from, i32 to, u32 milliseconds, bool timed) {
    if (!QNSoundSystemIsInitialized()) {
        return true;
    }
    const i32 step = (to - from) / 10;
    // A period of 0 would be the timer's stored delay of a second.
    const u32 stepTime = std::max(milliseconds / 10, 1u);
    if (!timed) {
        SetVolume(from);
        cQNStopwatch watch(kQNStopwatchMilliseconds, 0);
        for (int i = 0; i < 10; ++i) {
            watch.Restart();
            while (watch.GetElapsed() < stepTime) {
                plat::Sleep(0);
            }
            SetVolume(m_volume + step);
        }
        return true;
    }
    // The timer is made and started outside the lock; only the field is exchanged under it.
    auto* timer = new (std::nothrow) cQNTimer;
    if (!timer) {
        return false;
    }
    timer->SetCallback(FadeStep, reinterpret_cast<QNWord>(this));
    timer->SetResolution(100);
    bool running;
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        running = m_fadeTimer != nullptr;
        if (!running) {
            m_fadeTimer = timer;
            m_fadeTarget = to;
            m_fadeStep = step;
        }
    }
    if (running) {
        delete timer;
        return false;
    }
    SetVolume(from);
    if (!timer->StartPeriodic(stepTime)) {
        {
            cQNAutoLock<cQNCriticalSection> lock(m_lock);
            if (m_fadeTimer == timer) {
                m_fadeTimer = nullptr;
            }
        }
        delete timer;
        return false;
    }
    return true;
}

// On the timer thread, under the timer registry's lock.
void cQNSnd::FadeStep(QNWord data) {
    if (g_fadeBusy.exchange(true)) {
        return;
    }
    auto* sound = reinterpret_cast<cQNSnd*>(data);
    i32 step;
    i32 target;
    {
        cQNAutoLock<cQNCriticalSection> lock(sound->m_lock);
        step = sound->m_fadeStep;
        target = sound->m_fadeTarget;
    }
    const i32 v = sound->m_volume + step;
    sound->SetVolume(v);
    const bool done = step == 0 || (step < 0 ? v <= target : v >= target);
    if (done) {
        cQNTimer* timer;
        {
            cQNAutoLock<cQNCriticalSection> lock(sound->m_lock);
            timer = sound->m_fadeTimer;
            sound->m_fadeTimer = nullptr;
        }
        // Its own callback: the kill does not wait.
        delete timer;
    }
    g_fadeBusy = false;
}
