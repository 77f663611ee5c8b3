/*
 * Delivers messages to targets by two routes. Registered targets sit in a hash table keyed by
 * message id: Dispatch copies the list for an id under lock A and calls the targets after freeing
 * it, and Post only queues a message that Pump later passes to Dispatch. PostTo bypasses the table
 * and names its target directly. While m_walkDepth is not 0 the table must not change, so
 * additions and removals wait in m_pending until ApplyPending or the next Dispatch carries them
 * out.
 */
#include "QNMessageServer.h"

#include "QNMessageQueue.h"

#include <algorithm>

namespace {

// Up to 511 targets and the end mark: delivery to them needs no allocation.
constexpr u32 kSnapshotSize = 512;

// The bucket counts of the table.
constexpr u32 kPrimes[] = {53,        97,         193,         389,        769,       1543,
                           3079,      6151,       12289,       24593,      49157,     98317,
                           196613,    393241,     786433,      1572869,    3145739,   6291469,
                           12582917,  25165843,   50331653,    100663319,  201326611, 402653189,
                           805306457, 1610612741, 3221225473u, 4294967291u};

// Releases a held lock for the life of a scope and takes it again at its end, also when
// an exception leaves it.
class cQNAutoUnlock {
public:
    explicit cQNAutoUnlock(cQNCriticalSection& lock) : m_lock(lock) { m_lock.Unlock(); }
    ~cQNAutoUnlock() { m_lock.Lock(); }
    cQNAutoUnlock(const cQNAutoUnlock&) = delete;
    cQNAutoUnlock& operator=(const cQNAutoUnlock&) = delete;

private:
    cQNCriticalSection& m_lock;
};

// Picks the first prime that is not below the number of ids, so 100 gives 193 and 194 gives 389.
// Beyond the last prime that one is used, and buckets simply grow longer.
u32 BucketsFor(u32 ids) {
    for (u32 prime : kPrimes) {
        if (prime >= ids) {
            return prime;
        }
    }
    return kPrimes[std::size(kPrimes) - 1];
}

} // namespace

// The table starts with 193 buckets and never has none, so the modulo by its size is always
// defined.
cQNMessageServer::cQNMessageServer() : m_posted(new cQNMessageQueue), m_buckets(BucketsFor(100)) {}

cQNMessageServer::~cQNMessageServer() {
    // Deleted directly, as the server never counted a reference on its queue.
    delete m_posted;
}

bool cQNMessageServer::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_QNMessageServer && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = static_cast<cIQNUnknown*>(this);
    AddRef();
    return true;
}

u32 cQNMessageServer::AddRef() {
    return 1;
}

u32 cQNMessageServer::Release() {
    return 1;
}

// Needs lock A. The pointer holds only until an entry is added or removed or the table is rebuilt,
// since the entries live in vectors.
cQNMessageServer::sRegistration* cQNMessageServer::Find(u32 id) {
    auto& bucket = m_buckets[id % m_buckets.size()];
    for (sRegistration& entry : bucket) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

cQNMessageServer::sRegistration* cQNMessageServer::FindOrMake(u32 id) {
    if (sRegistration* entry = Find(id)) {
        return entry;
    }
    // Keeps the average at one id per bucket or less: the 194th id moves a table of 193 buckets to
    // 389. This comes before the bucket is chosen, because a rebuild changes both the index and
    // the storage.
    if (m_idCount + 1 > m_buckets.size()) {
        Rehash(BucketsFor(m_idCount + 1));
    }
    ++m_idCount;
    auto& bucket = m_buckets[id % m_buckets.size()];
    bucket.push_back(sRegistration{id, {}});
    return &bucket.back();
}

void cQNMessageServer::RemoveEntry(u32 id) {
    auto& bucket = m_buckets[id % m_buckets.size()];
    auto it = std::find_if(bucket.begin(), bucket.end(),
                           [id](const sRegistration& entry) { return entry.id == id; });
    if (it != bucket.end()) {
        bucket.erase(it);
        --m_idCount;
    }
}

void cQNMessageServer::Rehash(u32 buckets) {
    std::vector<std::vector<sRegistration>> table(buckets);
    for (auto& bucket : m_buckets) {
        for (sRegistration& entry : bucket) {
            // Moving an entry takes its target list along, so no reference count changes.
            table[entry.id % buckets].push_back(std::move(entry));
        }
    }
    m_buckets.swap(table);
}

bool cQNMessageServer::Dispatch(const sQNMessage* m) {
    if (!m) {
        return false;
    }
    cIQNMessageTarget* fixed[kSnapshotSize];
    std::vector<cIQNMessageTarget*> large;
    cIQNMessageTarget** snapshot = fixed;
    size_t count = 0;
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lockA);
        // Brings the table up to date first, so that changes put off earlier count for this
        // message.
        FlushPending();
        // An AddRef below that registers or unregisters something is put off, which keeps entry
        // and its list in place.
        ++m_walkDepth;
        // Id 0 reaches nobody, even if a target registered for it; the call still answers true.
        sRegistration* entry = m->id != 0 ? Find(m->id) : nullptr;
        if (entry) {
            count = entry->targets.size();
            // The end mark needs a slot too: 511 targets just fit the fixed array, while 512 need
            // 513 slots from the heap.
            if (count >= kSnapshotSize) {
                large.resize(count + 1);
                snapshot = large.data();
            }
            std::copy(entry->targets.begin(), entry->targets.end(), snapshot);
            snapshot[count] = nullptr;
            // Must happen before lock A is freed, or another thread could drop the last reference
            // before the call. A target unregistered by an earlier handler still gets this
            // message.
            for (size_t i = 0; i < count; ++i) {
                snapshot[i]->AddRef();
            }
        }
        --m_walkDepth;
    }
    // Outside lock A; the snapshot's reference keeps a target alive that unregisters meanwhile.
    for (size_t i = 0; i < count; ++i) {
        snapshot[i]->DoMessage(m);
        snapshot[i]->Release();
    }
    return true;
}

bool cQNMessageServer::Post(const sQNMessage* m, bool front) {
    if (!m) {
        return false;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lockB);
    if (front) {
        m_posted->PushFront(m);
    } else {
        m_posted->PushBack(m);
    }
    return true;
}

bool cQNMessageServer::AddNotification(cIQNMessageTarget* target, u32 id) {
    if (!target) {
        return false;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lockA);
    // The table is being walked further up this thread's call chain, so the change is only noted.
    if (m_walkDepth != 0) {
        // The reference travels with the record.
        target->AddRef();
        m_pending.push_back(sPending{true, target, id});
        return true;
    }
    // Guards entry while AddRef runs: a registration made from there could rebuild the table under
    // it.
    m_walkDepth = 1;
    sRegistration* entry = FindOrMake(id);
    if (std::find(entry->targets.begin(), entry->targets.end(), target) == entry->targets.end()) {
        entry->targets.push_back(target);
        target->AddRef();
    }
    --m_walkDepth;
    ApplyPending();
    return true;
}

bool cQNMessageServer::RemoveNotification(cIQNMessageTarget* target, u32 id) {
    if (!target) {
        return false;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lockA);
    if (m_walkDepth != 0) {
        // Takes no reference. The pointer is merely compared until a registration is found, and
        // that one's reference keeps the target alive.
        m_pending.push_back(sPending{false, target, id});
        return true;
    }
    m_walkDepth = 1;
    if (sRegistration* entry = Find(id)) {
        auto it = std::find(entry->targets.begin(), entry->targets.end(), target);
        if (it != entry->targets.end()) {
            entry->targets.erase(it);
            if (entry->targets.empty()) {
                // Destroys entry, so it must not be used afterwards; an id without targets then
                // takes no room in the table.
                RemoveEntry(id);
            }
            // May destroy the target; what its destructor unregisters waits in the pending list.
            target->Release();
        }
    }
    --m_walkDepth;
    ApplyPending();
    return true;
}

// Runs with lock A held and calls methods that take it again, so the lock has to be re-entrant.
void cQNMessageServer::ApplyPending() {
    // The calls below end in ApplyPending themselves. m_applying makes those return at once,
    // leaving this one loop to work through the list in order.
    if (m_applying || m_walkDepth != 0) {
        return;
    }
    m_applying = true;
    while (!m_pending.empty()) {
        // Copied and removed first, as the calls below may append to the list.
        sPending record = m_pending.front();
        m_pending.pop_front();
        if (record.add) {
            AddNotification(record.target, record.id);
            // The registration has taken its own reference, so the record's is given back. From 1,
            // the waiting record makes 2, the registration 3, and this 2 again.
            record.target->Release();
        } else {
            RemoveNotification(record.target, record.id);
        }
    }
    m_applying = false;
}

// At the start of a delivery, straight into the table: an add record's reference becomes
// the registration's. What the releases here unregister joins the list and is done too.
void cQNMessageServer::FlushPending() {
    // Sends changes made from a Release below to the end of the list, where this loop still
    // reaches them.
    ++m_walkDepth;
    while (!m_pending.empty()) {
        sPending record = m_pending.front();
        m_pending.pop_front();
        if (record.add) {
            sRegistration* entry = FindOrMake(record.id);
            if (std::find(entry->targets.begin(), entry->targets.end(), record.target) ==
                entry->targets.end()) {
                entry->targets.push_back(record.target);
            } else {
                // Already registered, so the record's extra reference has no owner and goes back.
                record.target->Release();
            }
        } else if (sRegistration* entry = Find(record.id)) {
            auto it = std::find(entry->targets.begin(), entry->targets.end(), record.target);
            if (it != entry->targets.end()) {
                entry->targets.erase(it);
                if (entry->targets.empty()) {
                    RemoveEntry(record.id);
                }
                record.target->Release();
            }
        }
    }
    --m_walkDepth;
}

void* cQNMessageServer::Reserved1(u32) {
    return nullptr;
}

void* cQNMessageServer::Reserved2(u32) {
    return nullptr;
}

void* cQNMessageServer::Reserved3() {
    return nullptr;
}

void cQNMessageServer::PostTo(const sQNMessage* m, cIQNMessageTarget* target) {
    if (!m || !target) {
        return;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lockC);
    // The message is copied, so the caller's may vanish at once; the target is kept as a bare
    // pointer.
    m_targeted.push_back(sTargeted{target, *m});
}

void cQNMessageServer::CancelPostsTo(cIQNMessageTarget* target) {
    cQNAutoLock<cQNCriticalSection> lock(m_lockC);
    std::erase_if(m_targeted, [target](const sTargeted& r) { return r.target == target; });
}

bool cQNMessageServer::Pump(u32) {
    for (;;) {
        sQNMessage m;
        bool taken;
        {
            cQNAutoLock<cQNCriticalSection> lock(m_lockB);
            // Lock B covers only the taking, so handlers and other threads can post during the
            // delivery.
            taken = m_posted->PopFront(&m);
        }
        if (!taken) {
            break;
        }
        Dispatch(&m);
    }
    // Only what waited when the pass began is delivered; a nested Pump goes on with the
    // same budget. Lock C is released around each delivery, so a handler may wait for a
    // thread that posts meanwhile (a timer callback stopped from the handler); what is
    // cancelled meanwhile has left the list and is not delivered.
    cQNAutoLock<cQNCriticalSection> lock(m_lockC);
    if (!m_targeted.empty()) {
        // Above 0 means that an outer Pump is under way. Say 3 wait and the first handler posts a
        // fourth and pumps: the nested pass finds 2, delivers the second and third and leaves -1,
        // which ends the outer loop too. The fourth waits for the next pass.
        if (m_budget <= 0) {
            m_budget = static_cast<i32>(m_targeted.size());
        }
        while (m_budget-- > 0) {
            // A handler or another thread may have cancelled posts since the budget was set, so it
            // can exceed what is left.
            if (!m_targeted.empty()) {
                // A copy, since the list may change as soon as lock C is free.
                sTargeted record = m_targeted.front();
                m_targeted.pop_front();
                cQNAutoUnlock unlocked(m_lockC);
                record.target->DoMessage(&record.message);
            }
        }
    }
    return true;
}
