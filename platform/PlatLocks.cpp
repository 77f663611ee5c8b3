#include "PlatLocks.h"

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
    bool released = false;
    {
        std::lock_guard<std::mutex> guard(event->mutex);
        for (EventObject::Waiter* waiter : event->waiters) {
            if (!waiter->released) {
                waiter->released = true;
                released = true;
                if (!event->manualReset) {
                    break;
                }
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
    auto released = [&] { return self.released; };
    if (ms == kWaitForever) {
        event->wake.wait(guard, released);
    } else {
        event->wake.wait_for(guard, std::chrono::milliseconds(ms), released);
    }
    std::erase(event->waiters, &self);
    return self.released ? WaitResult::Signalled : WaitResult::TimedOut;
}

} // namespace plat
