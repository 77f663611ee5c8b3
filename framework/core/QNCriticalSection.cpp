#include "QNCriticalSection.h"

#include "platform/PlatSystem.h"

namespace {

// Windows 95 itself lacks try-enter; every later system has it. The NT family and later
// 95-family systems look it up; this layer always offers it, so nothing is loaded.
bool FindTryEnterCriticalSection() {
    u32 version = plat::GetVersion();
    bool nt = (version & 0x80000000u) == 0;
    u32 major = version & 0xFF;
    u32 minor = (version >> 8) & 0xFF;
    return nt || major > 4 || minor >= 1;
}

// Looked up before the program's main code runs, and at the first TryLock of a static
// initialiser that comes earlier.
[[maybe_unused]] const bool g_lookedUp = QNHasTryEnterCriticalSection();

} // namespace

bool QNHasTryEnterCriticalSection() {
    static const bool found = FindTryEnterCriticalSection();
    return found;
}

cQNCriticalSection::cQNCriticalSection() : m_valid(true) {}

cQNCriticalSection::~cQNCriticalSection() = default;

void cQNCriticalSection::Destroy() {
    delete this;
}

// The count changes only under the section, so a plain store does; others only read it.
void cQNCriticalSection::Lock() {
    m_section.Enter();
    m_lockCount.store(m_lockCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

bool cQNCriticalSection::Unlock() {
    m_lockCount.store(m_lockCount.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    m_section.Leave();
    return true;
}

bool cQNCriticalSection::TryLock() {
    if (QNHasTryEnterCriticalSection()) {
        if (!m_section.TryEnter()) {
            return false;
        }
        m_lockCount.store(m_lockCount.load(std::memory_order_relaxed) + 1,
                          std::memory_order_relaxed);
        return true;
    }
    // Without try-enter the count cannot tell the owner from others: anyone holding it refuses.
    if (m_lockCount.load(std::memory_order_relaxed) != 0) {
        return false;
    }
    Lock();
    return true;
}

bool cQNCriticalSection::IsValid() {
    return m_valid;
}

u32 cQNCriticalSection::GetLockCount() {
    return m_lockCount.load(std::memory_order_relaxed);
}

bool cQNCriticalSection::GetState(u32 out[6]) {
    if (!out) {
        return false;
    }
    plat::CriticalSectionState state = m_section.GetState();
    out[0] = 0; // debug information (a pointer)
    out[1] = static_cast<u32>(state.lockCount);
    out[2] = state.recursionCount;
    out[3] = 0; // owning thread (a handle)
    out[4] = 0; // lock semaphore (a handle)
    out[5] = state.spinCount;
    return true;
}
