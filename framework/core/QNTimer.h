// Multimedia timers, periodic or one-shot, whose callbacks run one at a time on the
// timer thread; every running timer is known to a process-wide registry, so that the
// timers still running at exit are stopped.
#pragma once

#include "QNTypes.h"

// Receives the user data given with the callback.
using QNTimerCallback = void (*)(QNWord userData);

class cQNTimer {
public:
    cQNTimer();
    cQNTimer(const cQNTimer&) = delete;
    cQNTimer& operator=(const cQNTimer&) = delete;

    // Stops a running timer, waiting for its callback unless called from a callback.
    virtual ~cQNTimer();
    virtual bool SetResolution(u32 ms);
    virtual bool GetResolution(u32* out);
    virtual bool SetDelay(u32 ms);
    virtual bool GetDelay(u32* out);
    // delay 0: the stored delay. A non-zero delay becomes the stored delay.
    virtual bool StartPeriodic(u32 delay);
    // delay 0: the stored delay. A non-zero delay serves this run only.
    virtual bool StartOneShot(u32 delay);
    // After it returns no callback of this run starts; a running one has finished, unless
    // Stop was called on the timer thread.
    virtual bool Stop();
    virtual bool IsRunning();
    virtual bool SetCallback(QNTimerCallback callback, QNWord userData);

private:
    friend u32 QNStopAllTimers();

    static void OnTimerEvent(u32 id, QNWord user);
    bool Start(u32 delay, bool oneShot);
    void Restart(bool oneShot);
    // Under the registry lock: forgets the run; answers the id to kill outside the lock.
    u32 EndRun();

    QNTimerCallback m_callback = nullptr;
    QNWord m_userData = 0;
    u32 m_resolution = 100;
    u32 m_delay = 1000;
    bool m_running = false;
    bool m_oneShot = false;
    u32 m_id = 0;
};

// Stops every running timer, waiting 500 ms after each; answers how many were stopped.
// Runs by itself at process exit.
u32 QNStopAllTimers();

// Sleeps at least ms milliseconds.
void QNSleep(u32 ms);
