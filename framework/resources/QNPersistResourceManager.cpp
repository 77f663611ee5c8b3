/*
 * Serves resources by key. A request is looked up in the cache; on a miss the first listed segment
 * that has the record opens it, and the factory registered for the key's type builds the object
 * from it. Listed segments, registered factories and cached resources are kept with a reference,
 * which Shutdown gives back. The cache, the factories, the segments and the counters each have
 * their own lock; where locks nest, the cache lock comes first, then factories, then segments.
 * Factories and segments must be registered before GetResource can load, and purging drops
 * resources that only the cache still holds.
 */
#include "QNPersistResourceManager.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"

#include <iterator>

namespace {

using Lock = cQNAutoLock<cQNCriticalSection>;

bool CreateByClassId(u32 classId, u32 iid, void** out) {
    // Without the object from QNCOM nothing can be created, so RegisterFactory and NewKeyList fail
    // until it exists.
    cIQNCOM* com = QNCOM();
    return com && com->CreateInstance(classId, iid, out);
}

} // namespace

cQNPersistResourceManager* cQNPersistResourceManager::GetInstance() {
    static cQNPersistResourceManager manager;
    return &manager;
}

cQNPersistResourceManager::cQNPersistResourceManager()
    : cQNSystemService(kPriorityResourceManager) {
    // Built first, so that it outlives the manager at exit.
    QNResourceLock();
}

cQNPersistResourceManager::~cQNPersistResourceManager() = default;

// Answers for the manager's own interface and passes other ids to the base. The cast matters: with
// two bases the interface pointer can differ from this, and a caller that gets it as a void
// pointer needs that exact address.
bool cQNPersistResourceManager::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNPersistResourceManager) {
        *out = static_cast<cIQNPersistResourceManager*>(this);
        AddRef();
        return true;
    }
    return cQNSystemService::QueryInterface(iid, out);
}

u32 cQNPersistResourceManager::AddRef() {
    return cQNSystemService::AddRef();
}

u32 cQNPersistResourceManager::Release() {
    return ReleaseNoDelete();
}

// Nothing to prepare: the lists start empty and fill through AddSegment and RegisterFactory.
bool cQNPersistResourceManager::Init() {
    return true;
}

void cQNPersistResourceManager::Install() {}

bool cQNPersistResourceManager::Tick(u32) {
    bool purge = false;
    {
        Lock lock(m_idLock);
        // The counter moves only while auto purge is on. Starting from 0, the 101st tick brings it
        // to 101, asks for a purge and sets it back to 0.
        if (m_autoPurge && ++m_purgeTicks > 100) {
            m_purgeTicks = 0;
            purge = true;
        }
    }
    // Runs after the counter's lock is dropped, so that lock is not held while the purge waits for
    // the cache lock.
    if (purge) {
        PurgePass();
    }
    return true;
}

bool cQNPersistResourceManager::Shutdown() {
    // The locks are taken in the order in which nested calls take them: GetResource holds the
    // cache lock while Load goes to the factories and then to the segments. Another order here
    // could deadlock with it.
    m_cacheLock.Lock();
    m_factoryLock.Lock();
    m_segmentLock.Lock();
    // Takes the cache lock again on the same thread, so that lock has to be re-entrant. Resources
    // held only by the cache go now, while factories and segments are still in place.
    PurgeAll();
    // A resource that something else still holds lives on until its last holder lets go.
    for (auto& [key, resource] : m_cache) {
        resource->Release();
    }
    m_cache.clear();
    m_cacheLock.Unlock();
    // Gives back the reference that RegisterFactory stored with each entry.
    for (auto& [classId, factory] : m_factoriesByClass) {
        factory->Release();
    }
    m_factoriesByClass.clear();
    m_factoryLock.Unlock();
    for (cIQNDBSegment* segment : m_segments) {
        segment->Release();
    }
    m_segments.clear();
    m_segmentLock.Unlock();
    return true;
}

// ---- resources ----------------------------------------------------------------------

bool cQNPersistResourceManager::GetResource(const sQNResKey* key, u32 iid, void** out) {
    if (!key || !out) {
        return false;
    }
    // Held across the load, so two threads asking for the same key cannot both load it and compete
    // for the entry.
    Lock lock(m_cacheLock);
    cIQNPersistResource* resource = nullptr;
    auto it = m_cache.find(*key);
    if (it != m_cache.end()) {
        resource = it->second;
    } else {
        // The reference that Load returns becomes the cache's own, and the QueryInterface at the
        // end adds the caller's. A resource in use therefore counts at least 2, which is the limit
        // PurgePass tests.
        if (!Load(key, kIID_IQNPersistResource, reinterpret_cast<void**>(&resource)) || !resource) {
            return false;
        }
        m_cache.emplace(*key, resource);
    }
    // When the resource does not know iid the answer is false, yet the resource stays cached for
    // later requests.
    return resource->QueryInterface(iid, out);
}

// Bypasses the cache both ways: a cached resource is not looked for, and the loaded one is not
// entered.
bool cQNPersistResourceManager::LoadResource(const sQNResKey* key, u32 iid, void** out) {
    return key && out && Load(key, iid, out);
}

// A type without a factory is refused before any segment is asked. Factory and segment both come
// with a reference, so each way out releases what was taken so far. These two early failures leave
// out unwritten.
bool cQNPersistResourceManager::Load(const sQNResKey* key, u32 iid, void** out) {
    cIQNPersistResourceFactory* factory = nullptr;
    if (!GetFactoryForKey(key, &factory)) {
        return false;
    }
    cIQNDBSegment* segment = nullptr;
    if (!FindSegmentForKey(key, &segment)) {
        factory->Release();
        return false;
    }
    bool loaded = false;
    cIQNDBRecord* record = nullptr;
    if (segment->OpenRecord(key, &record) && record) {
        cIQNPersistResource* resource = nullptr;
        if (factory->CreateFromRecord(record, kIID_IQNPersistResource,
                                      reinterpret_cast<void**>(&resource)) &&
            resource) {
            *resource->GetKey() = *record->GetKey();
            // QueryInterface adds the caller's reference and the one held since creation is
            // released below, so a successful load leaves the caller with exactly one.
            void* wanted = nullptr;
            loaded = resource->QueryInterface(iid, &wanted);
            if (!segment->CloseRecord(&record)) {
                // The reference that QueryInterface added is the resource's own count.
                if (loaded) {
                    resource->Release();
                }
                loaded = false;
                wanted = nullptr;
            }
            *out = wanted;
            resource->Release();
        } else {
            segment->AbortRecord(&record);
        }
    }
    segment->Release();
    factory->Release();
    return loaded;
}

// The factory works outside the cache lock, so another thread may enter the same key meanwhile.
// That is why the check for a duplicate comes after the creation and under the lock. The creation
// reference passes to the cache and QueryInterface adds the caller's.
bool cQNPersistResourceManager::CreateResource(const sQNResKey* key, u32 iid, void** out) {
    if (!key || !out) {
        return false;
    }
    cIQNPersistResourceFactory* factory = nullptr;
    if (!GetFactoryForType(key->type, &factory)) {
        return false;
    }
    cIQNPersistResource* resource = nullptr;
    const bool made = factory->CreateResource(key->type, kIID_IQNPersistResource,
                                              reinterpret_cast<void**>(&resource)) &&
                      resource;
    factory->Release();
    if (!made) {
        return false;
    }
    *resource->GetKey() = *key;
    Lock lock(m_cacheLock);
    // An existing entry wins: the new object is released and the caller gets false, not the cached
    // resource.
    if (m_cache.count(*key) > 0) {
        resource->Release();
        return false;
    }
    auto it = m_cache.emplace(*key, resource).first;
    // The entry is undone, or the cache would keep a resource whose creation was reported as
    // failed.
    if (!resource->QueryInterface(iid, out)) {
        m_cache.erase(it);
        resource->Release();
        return false;
    }
    return true;
}

// One counter serves all types: the first key made has group 0 and instance 70000, the next 70001,
// whatever their types. A number is used up even when the creation then fails.
bool cQNPersistResourceManager::NewResource(u32 type, u32 iid, void** out) {
    sQNResKey key;
    key.type = type;
    {
        // Only the counter needs this lock; it is dropped before CreateResource takes the factory
        // and cache locks.
        Lock lock(m_idLock);
        key.group = m_newGroup;
        key.instance = m_nextInstance++;
    }
    return CreateResource(&key, iid, out);
}

// Works on the cached resource, loading it first if needed, and writes it under the key the
// resource itself carries.
bool cQNPersistResourceManager::SaveResource(const sQNResKey* key, cIQNDBSegment* segment) {
    if (!key || !segment) {
        return false;
    }
    cIQNPersistResource* resource = nullptr;
    if (!GetResource(key, kIID_IQNPersistResource, reinterpret_cast<void**>(&resource))) {
        return false;
    }
    const sQNResKey resourceKey = *resource->GetKey();
    cIQNDBRecord* record = nullptr;
    const bool made = segment->HasRecord(&resourceKey)
                          ? segment->CreateRecord(&resourceKey, &record)
                          : segment->CreateRecordAlt(&resourceKey, &record);
    bool saved = false;
    if (made && record) {
        cIQNPersistResourceFactory* factory = nullptr;
        const bool found = GetFactoryForResource(resource, &factory);
        const bool written = found && factory->Write(resource, record);
        if (found) {
            factory->Release();
        }
        // A missing factory and a failed write end alike: the record is aborted and saved stays
        // false.
        if (written) {
            saved = segment->CloseRecord(&record);
        } else {
            segment->AbortRecord(&record);
        }
    }
    resource->Release();
    return saved;
}

bool cQNPersistResourceManager::SaveResources(cIQNDBKeyList* keys, cIQNDBSegment* segment) {
    if (!keys) {
        return false;
    }
    // A failed key does not stop the rest. With three keys of which the second fails, the first
    // and third are still saved and the answer is false. An empty list answers true.
    bool all = true;
    const u32 count = keys->GetCount();
    for (u32 i = 0; i < count; ++i) {
        const sQNResKey* key = keys->KeyAt(i);
        if (!key || !SaveResource(key, segment)) {
            all = false;
        }
    }
    return all;
}

bool cQNPersistResourceManager::HasRecord(const sQNResKey* key) {
    if (!key) {
        return false;
    }
    Lock lock(m_segmentLock);
    // Only segments are asked, so a resource that exists in the cache alone does not count.
    for (cIQNDBSegment* segment : m_segments) {
        if (segment->HasRecord(key)) {
            return true;
        }
    }
    return false;
}

// ---- key lists ----------------------------------------------------------------------

bool cQNPersistResourceManager::NewKeyList(cIQNDBKeyList** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    // Both the answer and the pointer are checked, so a true answer guarantees a list.
    return CreateByClassId(kCLSID_QNDBKeyList, kIID_IQNDBKeyList, reinterpret_cast<void**>(out)) &&
           *out;
}

bool cQNPersistResourceManager::GetCachedKeys(cIQNDBKeyList** out) {
    if (!NewKeyList(out)) {
        return false;
    }
    Lock lock(m_cacheLock);
    // The map walks its keys in sQNResKeyOrder, so they are added by group, then instance, then
    // type.
    for (const auto& [key, resource] : m_cache) {
        (*out)->AddKey(&key);
    }
    return true;
}

bool cQNPersistResourceManager::GetCachedKeysOfType(cIQNDBKeyList** out, u32 type) {
    if (!NewKeyList(out)) {
        return false;
    }
    Lock lock(m_cacheLock);
    for (const auto& [key, resource] : m_cache) {
        if (key.type == type) {
            (*out)->AddKey(&key);
        }
    }
    return true;
}

bool cQNPersistResourceManager::GetKeysOfType(cIQNDBKeyList** out, u32 type) {
    if (!NewKeyList(out)) {
        return false;
    }
    Lock lock(m_segmentLock);
    for (cIQNDBSegment* segment : m_segments) {
        // A new list for each segment, so the keys of the previous one are not gone through again.
        // A key held by two segments is passed to AddKey twice.
        cQNDBKeyList keys;
        segment->GetKeys(&keys);
        const u32 count = keys.GetCount();
        for (u32 i = 0; i < count; ++i) {
            if (keys.KeyAt(i)->type == type) {
                (*out)->AddKey(keys.KeyAt(i));
            }
        }
    }
    return true;
}

// ---- factories --------------------------------------------------------------------------

bool cQNPersistResourceManager::RegisterFactory(u32 classId, u32 type) {
    cIQNPersistResourceFactory* factory = nullptr;
    // The factory is made before the lock is taken, so its creation code runs without it. Every
    // successful call adds a factory and a type entry: a class registered for two types has two
    // factories and needs two UnregisterFactory calls to be gone.
    if (!CreateByClassId(classId, kIID_IQNPersistResourceFactory,
                         reinterpret_cast<void**>(&factory)) ||
        !factory) {
        return false;
    }
    Lock lock(m_factoryLock);
    m_factoriesByClass.emplace(classId, factory);
    m_classByType.emplace(type, classId);
    return true;
}

// Removes one factory of the class. The type entries stay: GetFactoryForType steps over those
// whose class has no factory, and they work again once the class is registered again.
bool cQNPersistResourceManager::UnregisterFactory(u32 classId) {
    Lock lock(m_factoryLock);
    auto it = m_factoriesByClass.find(classId);
    if (it == m_factoriesByClass.end()) {
        return false;
    }
    it->second->Release();
    m_factoriesByClass.erase(it);
    return true;
}

// The first registration of the type whose class still has a factory.
bool cQNPersistResourceManager::GetFactoryForType(u32 type, cIQNPersistResourceFactory** out) {
    if (!out) {
        return false;
    }
    Lock lock(m_factoryLock);
    auto [first, last] = m_classByType.equal_range(type);
    for (auto it = first; it != last; ++it) {
        auto factory = m_factoriesByClass.find(it->second);
        if (factory != m_factoriesByClass.end()) {
            // The reference is added under the lock, so the factory cannot be unregistered and
            // deleted before the caller has its own hold on it.
            factory->second->AddRef();
            *out = factory->second;
            return true;
        }
    }
    return false;
}

bool cQNPersistResourceManager::GetFactoryForKey(const sQNResKey* key,
                                                 cIQNPersistResourceFactory** out) {
    return key && GetFactoryForType(key->type, out);
}

bool cQNPersistResourceManager::GetFactoryForResource(cIQNPersistResource* resource,
                                                      cIQNPersistResourceFactory** out) {
    return resource && GetFactoryForType(*resource->GetType(), out);
}

u32 cQNPersistResourceManager::GetFactoryCount() {
    Lock lock(m_factoryLock);
    return static_cast<u32>(m_factoriesByClass.size());
}

// Walks from the start in class id order. Unlike GetFactoryForType it adds no reference, so the
// pointer relies on the factory staying registered.
cIQNPersistResourceFactory* cQNPersistResourceManager::GetFactoryAt(u32 index) {
    Lock lock(m_factoryLock);
    if (index >= m_factoriesByClass.size()) {
        return nullptr;
    }
    return std::next(m_factoriesByClass.begin(), index)->second;
}

// ---- segments ----------------------------------------------------------------------------

bool cQNPersistResourceManager::AddSegmentAt(cIQNDBSegment* segment, bool front) {
    if (!segment) {
        return false;
    }
    Lock lock(m_segmentLock);
    // Added before the old entry's reference is released: a segment held by the list alone goes
    // from 1 to 2 and back to 1 instead of passing through 0.
    segment->AddRef();
    for (auto it = m_segments.begin(); it != m_segments.end(); ++it) {
        if (*it == segment) {
            // Moved, not entered twice: it keeps one reference.
            m_segments.erase(it);
            segment->Release();
            // The erase invalidated the iterators, so the loop must end here. A segment is listed
            // at most once, so nothing is missed.
            break;
        }
    }
    if (front) {
        m_segments.push_front(segment);
    } else {
        m_segments.push_back(segment);
    }
    return true;
}

// The newest segment is asked first, so its records hide those with the same key in segments added
// earlier.
bool cQNPersistResourceManager::AddSegment(cIQNDBSegment* segment) {
    return AddSegmentAt(segment, true);
}

bool cQNPersistResourceManager::AddSegmentFirst(cIQNDBSegment* segment) {
    return AddSegmentAt(segment, true);
}

// A segment at the back supplies a key only when no segment before it has the record.
bool cQNPersistResourceManager::AddSegmentLast(cIQNDBSegment* segment) {
    return AddSegmentAt(segment, false);
}

// Resources already loaded from the segment stay in the cache.
bool cQNPersistResourceManager::RemoveSegment(cIQNDBSegment* segment) {
    Lock lock(m_segmentLock);
    for (auto it = m_segments.begin(); it != m_segments.end(); ++it) {
        if (*it == segment) {
            m_segments.erase(it);
            segment->Release();
            return true;
        }
    }
    return false;
}

bool cQNPersistResourceManager::HasSegment(cIQNDBSegment* segment) {
    Lock lock(m_segmentLock);
    for (cIQNDBSegment* listed : m_segments) {
        if (listed == segment) {
            return true;
        }
    }
    return false;
}

bool cQNPersistResourceManager::FindSegmentById(u32 segmentId, cIQNDBSegment** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    Lock lock(m_segmentLock);
    for (cIQNDBSegment* segment : m_segments) {
        if (segment->GetSegmentId() == segmentId) {
            segment->AddRef();
            *out = segment;
            return true;
        }
    }
    return false;
}

// List order decides: with the key in two segments, the one nearer the front wins. The added
// reference keeps the segment alive for the caller even if RemoveSegment runs meanwhile.
bool cQNPersistResourceManager::FindSegmentForKey(const sQNResKey* key, cIQNDBSegment** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    if (!key) {
        return false;
    }
    Lock lock(m_segmentLock);
    for (cIQNDBSegment* segment : m_segments) {
        if (segment->HasRecord(key)) {
            segment->AddRef();
            *out = segment;
            return true;
        }
    }
    return false;
}

u32 cQNPersistResourceManager::GetSegmentCount() {
    Lock lock(m_segmentLock);
    return static_cast<u32>(m_segments.size());
}

// Lends the list's own pointer without a reference; an index past the end gives null.
cIQNDBSegment* cQNPersistResourceManager::GetSegmentAt(u32 index) {
    Lock lock(m_segmentLock);
    return index < m_segments.size() ? m_segments[index] : nullptr;
}

// The segment is found by an existing record even with create set, so a key that no segment holds
// is refused.
bool cQNPersistResourceManager::OpenRecord(const sQNResKey* key, cIQNDBRecord** out, bool create) {
    cIQNDBSegment* segment = nullptr;
    if (!FindSegmentForKey(key, &segment)) {
        return false;
    }
    const bool ok = create ? segment->CreateRecord(key, out) : segment->OpenRecord(key, out);
    segment->Release();
    return ok;
}

// Looks the segment up by key again, so between opening and closing the list must keep giving the
// same segment for that key.
bool cQNPersistResourceManager::CloseRecord(const sQNResKey* key, cIQNDBRecord** record) {
    cIQNDBSegment* segment = nullptr;
    if (!FindSegmentForKey(key, &segment)) {
        return false;
    }
    const bool ok = segment->CloseRecord(record);
    segment->Release();
    return ok;
}

// ---- purging ----------------------------------------------------------------------------

bool cQNPersistResourceManager::GetAutoPurge() {
    Lock lock(m_idLock);
    return m_autoPurge;
}

// The tick count is kept: switched off at 60 and on again later, the next purge comes after 41
// more ticks.
void cQNPersistResourceManager::SetAutoPurge(bool on) {
    Lock lock(m_idLock);
    m_autoPurge = on;
}

bool cQNPersistResourceManager::PurgePass() {
    Lock lock(m_cacheLock);
    bool released = false;
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        cIQNPersistResource* resource = it->second;
        // The count is read and the resource released under the resource lock, so that no
        // holder can take it in between.
        Lock resourceLock(QNResourceLock());
        // A count of 1 means that the cache's own reference is the last one.
        if (resource->GetRefCount() < 2) {
            // The entry leaves the map before the release, so the cache does not point at a
            // deleted resource. The erase also returns the next valid position.
            it = m_cache.erase(it);
            resource->Release();
            released = true;
        } else {
            ++it;
        }
    }
    return released;
}

// Repeats because a released resource may itself hold others. If A holds B and B sorts first, pass
// one finds B at 2 and releases A, pass two releases B, and pass three finds nothing and ends the
// loop. There are eight passes at most, and the answer tells whether the first one released
// anything.
bool cQNPersistResourceManager::PurgeAll() {
    const bool first = PurgePass();
    bool last = first;
    for (int pass = 1; pass < 8 && last; ++pass) {
        last = PurgePass();
    }
    return first;
}
