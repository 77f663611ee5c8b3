#include "PlatTimer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    TimerProc proc;
    Word user;
    bool periodic;
    Clock::duration period;
    Clock::time_point start;
    u64 event; // number of the next event, due at start + event x period
    Clock::time_point Due() const { return start + period * static_cast<Clock::rep>(event); }
};

// Never destroyed: timers may be killed from exit hooks and static destructors, and the
// thread may still wait on it while the process ends.
struct TimerService {
    std::mutex mutex;
    std::condition_variable wakeThread; // a new timer, or one killed
    std::condition_variable finished;   // a procedure returned
    std::map<u32, Timer> timers;
    u32 lastId = 0;
    u32 running = 0; // id whose procedure runs now
    bool threadStarted = false;
    std::thread::id threadId;
    TimerService* parent = nullptr; // in a child process: the one left behind by fork

    void Loop();
};

TimerService* g_service = nullptr;

void TakeLockBeforeFork() {
    g_service->mutex.lock();
}

void ReleaseLockAfterFork() {
    g_service->mutex.unlock();
}

// The child has no timer thread: it starts with no timers, and the parent's state
// (its lock held by this thread) is left behind.
void StartAfreshInChild() {
    auto* fresh = new TimerService;
    fresh->lastId = g_service->lastId;
    fresh->parent = g_service;
    g_service = fresh;
}

TimerService* Service() {
    static std::once_flag made;
    std::call_once(made, [] {
        g_service = new TimerService;
        pthread_atfork(TakeLockBeforeFork, ReleaseLockAfterFork, StartAfreshInChild);
    });
    return g_service;
}

void TimerService::Loop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        auto next = timers.end();
        for (auto it = timers.begin(); it != timers.end(); ++it) {
            if (next == timers.end() || it->second.Due() < next->second.Due()) {
                next = it;
            }
        }
        if (next == timers.end()) {
            wakeThread.wait(lock);
            continue;
        }
        Clock::time_point due = next->second.Due();
        Clock::time_point now = Clock::now();
        if (now < due) {
            wakeThread.wait_until(lock, due);
            continue;
        }
        u32 id = next->first;
        Timer& timer = next->second;
        TimerProc proc = timer.proc;
        Word user = timer.user;
        if (timer.periodic) {
            // Keep the rate: the next event is the first one still ahead of now.
            u64 ahead = static_cast<u64>((now - timer.start) / timer.period) + 1;
            timer.event = std::max(timer.event + 1, ahead);
        } else {
            timers.erase(next);
        }
        running = id;
        lock.unlock();
        proc(id, user);
        lock.lock();
        running = 0;
        finished.notify_all();
    }
}

} // namespace

u32 SetTimer(u32 delay, u32, TimerProc proc, Word user, bool periodic) {
    if (!proc || delay == 0 || delay > kMaxTimerDelay) {
        return 0;
    }
    TimerService* service = Service();
    std::lock_guard<std::mutex> guard(service->mutex);
    if (!service->threadStarted) {
        std::thread thread([service] { service->Loop(); });
        service->threadId = thread.get_id();
        thread.detach();
        service->threadStarted = true;
    }
    u32 id = ++service->lastId;
    if (id == 0) {
        id = ++service->lastId;
    }
    service->timers.emplace(
        id, Timer{proc, user, periodic, std::chrono::milliseconds(delay), Clock::now(), 1});
    service->wakeThread.notify_one();
    return id;
}

void KillTimer(u32 id) {
    if (id == 0) {
        return;
    }
    TimerService* service = Service();
    std::unique_lock<std::mutex> lock(service->mutex);
    if (service->timers.erase(id) != 0) {
        service->wakeThread.notify_one();
    }
    if (std::this_thread::get_id() != service->threadId) {
        service->finished.wait(lock, [&] { return service->running != id; });
    }
}

bool IsTimerThread() {
    TimerService* service = Service();
    std::lock_guard<std::mutex> guard(service->mutex);
    return service->threadStarted && std::this_thread::get_id() == service->threadId;
}

} // namespace plat
