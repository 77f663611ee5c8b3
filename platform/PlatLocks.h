// Critical sections (re-entrant for their owning thread) and pulse events.
#pragma once

#include "PlatTypes.h"

#include <atomic>
#include <mutex>

namespace plat {

// What a critical section can tell about itself, for debugging only.
struct CriticalSectionState {
    i32 lockCount;      // -1 when free, else the threads waiting to enter
    u32 recursionCount; // entries of the owning thread
    u32 spinCount;      // always 0: the section never spins
};

class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() {
#ifdef VOX_TSAN
        // ThreadSanitizer learns the order of locks only from a blocking lock.
        m_waiting.fetch_add(1, std::memory_order_relaxed);
        m_mutex.lock();
        m_waiting.fetch_sub(1, std::memory_order_relaxed);
#else
        if (!m_mutex.try_lock()) {
            m_waiting.fetch_add(1, std::memory_order_relaxed);
            m_mutex.lock();
            m_waiting.fetch_sub(1, std::memory_order_relaxed);
        }
#endif
        Count(1);
    }
    // Succeeds for the owning thread as for a free section.
    bool TryEnter() {
        if (!m_mutex.try_lock()) {
            return false;
        }
        Count(1);
        return true;
    }
    void Leave() {
        Count(-1);
        m_mutex.unlock();
    }

    CriticalSectionState GetState() const {
        u32 recursion = m_recursion.load(std::memory_order_relaxed);
        i32 waiting = m_waiting.load(std::memory_order_relaxed);
        return CriticalSectionState{recursion == 0 ? -1 : waiting, recursion, 0};
    }

private:
    // Only the owner writes the count, so a plain store does; others only read it.
    void Count(i32 step) {
        m_recursion.store(m_recursion.load(std::memory_order_relaxed) + step,
                          std::memory_order_relaxed);
    }

    std::recursive_mutex m_mutex;
    std::atomic<u32> m_recursion{0};
    std::atomic<i32> m_waiting{0};
};

// Events never stay set: a pulse wakes the threads that wait at that moment (one of
// them for an automatic-reset event) and is otherwise lost.
struct EventObject;
using EventHandle = EventObject*;

enum class WaitResult { Signalled, TimedOut, Failed };

constexpr u32 kWaitForever = 0xFFFFFFFFu;

// Null when the event cannot be made.
EventHandle CreateEvent(bool manualReset);
void CloseEvent(EventHandle event);
// False for a null handle.
bool PulseEvent(EventHandle event);
// Waits up to ms milliseconds (kWaitForever: without limit); Failed for a null handle.
WaitResult WaitForEvent(EventHandle event, u32 ms);

// The threads waiting on the event now, for tests that must pulse while one waits.
size_t CountEventWaitersForTesting(EventHandle event);

} // namespace plat
