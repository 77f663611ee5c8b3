#include "PlatLocks.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <new>
#include <vector>

namespace plat {

// Each waiter has its own released flag, so a spurious wake-up of the condition is
// never taken for a pulse, and a thread that starts waiting after a pulse misses it.
struct EventObject {
    struct Waiter {
        bool released = false;
    };

    explicit EventObject(bool manual) : manualReset(manual) {}

    bool manualReset;
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Waiter*> waiters; // in the order they began to wait
    // The size of waiters, written under the mutex: a pulse that sees 0 came before any
    // waiter began, and is lost without taking the mutex.
    std::atomic<size_t> waiting{0};
};

EventHandle CreateEvent(bool manualReset) {
    return new (std::nothrow) EventObject(manualReset);
}

void CloseEvent(EventHandle event) {
    delete event;
}

bool PulseEvent(EventHandle event) {
    if (!event) {
        return false;
    }
    if (event->waiting.load(std::memory_order_acquire) == 0) {
        return true;
    }
    // The wake-up happens under the lock: a released waiter may close the event as soon
    // as it has the lock back.
    std::lock_guard<std::mutex> guard(event->mutex);
    bool released = false;
    for (EventObject::Waiter* waiter : event->waiters) {
        if (!waiter->released) {
            waiter->released = true;
            released = true;
            if (!event->manualReset) {
                break;
            }
        }
    }
    if (released) {
        event->wake.notify_all();
    }
    return true;
}

WaitResult WaitForEvent(EventHandle event, u32 ms) {
    if (!event) {
        return WaitResult::Failed;
    }
    EventObject::Waiter self;
    std::unique_lock<std::mutex> guard(event->mutex);
    event->waiters.push_back(&self);
    event->waiting.store(event->waiters.size(), std::memory_order_release);
    auto released = [&] { return self.released; };
    if (ms == kWaitForever) {
        event->wake.wait(guard, released);
    } else {
        event->wake.wait_for(guard, std::chrono::milliseconds(ms), released);
    }
    std::erase(event->waiters, &self);
    event->waiting.store(event->waiters.size(), std::memory_order_release);
    return self.released ? WaitResult::Signalled : WaitResult::TimedOut;
}

size_t CountEventWaitersForTesting(EventHandle event) {
    return event ? event->waiting.load(std::memory_order_acquire) : 0;
}

} // namespace plat
