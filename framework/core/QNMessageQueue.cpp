/*
 * Keeps copies of message records in a deque that threads may fill and empty from both ends. The
 * records are reached under m_lock, and whatever adds or removes one brings m_count into step
 * before the lock is freed. A push onto an empty queue signals m_notEmpty. The waiting pops are
 * loops around the plain pops and sleep on that event between tries, with the lock free so that
 * pushers can get in.
 */
#include "QNMessageQueue.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

namespace {

// In milliseconds. Only the push that ends emptiness signals, so a waiter also has to look again
// by itself.
constexpr u32 kWaitBetweenTries = 1000;

} // namespace

bool QNMessagesEqual(const sQNMessage& a, const sQNMessage& b) {
    return a.id == b.id && a.a == b.a && a.b == b.b && a.c == b.c;
}

cQNMessageQueue::cQNMessageQueue() = default;

cQNMessageQueue::~cQNMessageQueue() = default;

bool cQNMessageQueue::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_QNMessageQueue && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = static_cast<cIQNUnknown*>(this);
    AddRef();
    return true;
}

// A new queue stands at 0, not 1: an owner that counts references has to call this before its
// first Release.
u32 cQNMessageQueue::AddRef() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    return ++m_refCount;
}

u32 cQNMessageQueue::Release() {
    u32 count;
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        // The count stops at 0 instead of wrapping around, so Release on a queue that nobody has
        // counted destroys it as well.
        if (m_refCount > 0) {
            --m_refCount;
        }
        count = m_refCount;
    }
    // Outside the block because m_lock is a member: deleting inside it would leave the guard to
    // unlock a destroyed lock. From here on only the local count may be read.
    if (count == 0) {
        delete this;
    }
    return count;
}

void cQNMessageQueue::Pushed() {
    // The record is already in the deque, so 1 means that the queue was empty before. A push that
    // raises the count from 2 to 3 signals nothing.
    if (++m_count == 1) {
        m_notEmpty.Signal();
    }
}

void cQNMessageQueue::PushBack(const sQNMessage* m) {
    if (!m) {
        return;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    m_records.push_back(*m);
    Pushed();
}

void cQNMessageQueue::PushFront(const sQNMessage* m) {
    if (!m) {
        return;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    m_records.push_front(*m);
    Pushed();
}

namespace {

// Erases the first match in the direction the iterators run, so one search serves both ends. The
// caller holds the lock and corrects m_count itself.
template <class It, class Match>
bool EraseFirst(std::deque<sQNMessage>& records, It begin, It end, Match match) {
    auto it = std::find_if(begin, end, match);
    if (it == end) {
        return false;
    }
    if constexpr (std::is_same_v<It, std::deque<sQNMessage>::iterator>) {
        records.erase(it);
    } else {
        // erase needs a forward iterator, and base() of a reverse iterator lies one past its
        // element. With ids 7, 8, 7 the backward search for 7 stops at index 2, where base() is
        // end(); stepping once first gives index 2 itself.
        records.erase(std::next(it).base());
    }
    return true;
}

} // namespace

bool cQNMessageQueue::RemoveFirstWithId(u32 id) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    bool removed = EraseFirst(m_records, m_records.begin(), m_records.end(),
                              [id](const sQNMessage& r) { return r.id == id; });
    // Still under the lock, so that Count and Pushed never meet a number that differs from the
    // deque's size.
    m_count -= removed ? 1 : 0;
    return removed;
}

bool cQNMessageQueue::RemoveFirstEqual(const sQNMessage* m) {
    if (!m) {
        return false;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    bool removed = EraseFirst(m_records, m_records.begin(), m_records.end(),
                              [m](const sQNMessage& r) { return QNMessagesEqual(r, *m); });
    m_count -= removed ? 1 : 0;
    return removed;
}

bool cQNMessageQueue::RemoveLastWithId(u32 id) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    // Walking backward makes the first match the one nearest the back.
    bool removed = EraseFirst(m_records, m_records.rbegin(), m_records.rend(),
                              [id](const sQNMessage& r) { return r.id == id; });
    m_count -= removed ? 1 : 0;
    return removed;
}

bool cQNMessageQueue::RemoveLastEqual(const sQNMessage* m) {
    if (!m) {
        return false;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    bool removed = EraseFirst(m_records, m_records.rbegin(), m_records.rend(),
                              [m](const sQNMessage& r) { return QNMessagesEqual(r, *m); });
    m_count -= removed ? 1 : 0;
    return removed;
}

u32 cQNMessageQueue::RemoveAllWithId(u32 id) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    // std::erase_if keeps the order of the remaining records and answers how many went, which is
    // what m_count has to lose.
    u32 removed = static_cast<u32>(
        std::erase_if(m_records, [id](const sQNMessage& r) { return r.id == id; }));
    m_count -= removed;
    return removed;
}

u32 cQNMessageQueue::RemoveAllEqual(const sQNMessage* m) {
    if (!m) {
        return 0;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    u32 removed = static_cast<u32>(
        std::erase_if(m_records, [m](const sQNMessage& r) { return QNMessagesEqual(r, *m); }));
    m_count -= removed;
    return removed;
}

u32 cQNMessageQueue::Clear() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    u32 removed = m_count;
    m_records.clear();
    m_count = 0;
    return removed;
}

u32 cQNMessageQueue::FrontId() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    // The answer 0 stands for an empty queue and also for a front record whose id is 0.
    return m_records.empty() ? 0 : m_records.front().id;
}

u32 cQNMessageQueue::BackId() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    return m_records.empty() ? 0 : m_records.back().id;
}

bool cQNMessageQueue::ContainsId(u32 id) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    return std::any_of(m_records.begin(), m_records.end(),
                       [id](const sQNMessage& r) { return r.id == id; });
}

// Pushes at either end of a deque leave its elements where they are, so they don't disturb the
// pointer. The lock is free again on return, though, so the caller has to keep other threads from
// removing records while it reads.
const sQNMessage* cQNMessageQueue::PeekFront() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    return m_records.empty() ? nullptr : &m_records.front();
}

const sQNMessage* cQNMessageQueue::PeekBack() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    return m_records.empty() ? nullptr : &m_records.back();
}

bool cQNMessageQueue::Contains(const sQNMessage* m) {
    if (!m) {
        return false;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    return std::any_of(m_records.begin(), m_records.end(),
                       [m](const sQNMessage& r) { return QNMessagesEqual(r, *m); });
}

u32 cQNMessageQueue::PopFrontId() {
    sQNMessage m;
    // m is filled only when PopFront succeeds, so it is not read otherwise. As with FrontId, 0 may
    // mean an empty queue or a record with id 0.
    return PopFront(&m) ? m.id : 0;
}

u32 cQNMessageQueue::PopBackId() {
    sQNMessage m;
    return PopBack(&m) ? m.id : 0;
}

bool cQNMessageQueue::RemoveId(u32 id) {
    return RemoveFirstWithId(id);
}

bool cQNMessageQueue::PopFront(sQNMessage* out) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    if (m_records.empty()) {
        return false;
    }
    // With a null out the record is removed all the same and its contents are lost.
    if (out) {
        *out = m_records.front();
    }
    m_records.pop_front();
    --m_count;
    return true;
}

bool cQNMessageQueue::PopBack(sQNMessage* out) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    if (m_records.empty()) {
        return false;
    }
    if (out) {
        *out = m_records.back();
    }
    m_records.pop_back();
    --m_count;
    return true;
}

bool cQNMessageQueue::Remove(const sQNMessage* m) {
    return RemoveFirstEqual(m);
}

// A record with id 0 counts as nothing: it goes, and the next try follows at once.
u32 cQNMessageQueue::WaitPopFrontId() {
    for (;;) {
        sQNMessage m;
        if (!PopFront(&m)) {
            m_notEmpty.Wait(kWaitBetweenTries);
        } else if (m.id != 0) {
            return m.id;
        }
    }
}

u32 cQNMessageQueue::WaitPopBackId() {
    for (;;) {
        sQNMessage m;
        if (!PopBack(&m)) {
            m_notEmpty.Wait(kWaitBetweenTries);
        } else if (m.id != 0) {
            return m.id;
        }
    }
}

// Hands over records with id 0 too, unlike the id forms. It returns only once a record was taken,
// so the answer is always true and an empty queue holds the caller until somebody pushes.
bool cQNMessageQueue::WaitPopFront(sQNMessage* out) {
    while (!PopFront(out)) {
        m_notEmpty.Wait(kWaitBetweenTries);
    }
    return true;
}

bool cQNMessageQueue::WaitPopBack(sQNMessage* out) {
    while (!PopBack(out)) {
        m_notEmpty.Wait(kWaitBetweenTries);
    }
    return true;
}

u32 cQNMessageQueue::Count() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    return m_count;
}
