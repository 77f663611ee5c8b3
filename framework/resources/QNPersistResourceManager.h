// The persistent-resource manager: fetches resources by key from its segments through the
// factories of their types, and caches them.
#pragma once

#include "QNDBKeyList.h"
#include "QNDBSegment.h"
#include "QNPersistResource.h"
#include "QNPersistResourceFactory.h"

#include "framework/core/QNCriticalSection.h"
#include "framework/core/QNSystemService.h"

#include <deque>
#include <map>

// QueryInterface compares the first of these with the id it is asked for.
enum : u32 {
    kIID_IQNPersistResourceManager = 0x001995E7,
    kCLSID_QNPersistResourceManager = 0x801998E4,
};

// Ownership: a resource, factory, segment or key list returned through an out pointer carries a
// reference that the caller must release, while GetFactoryAt and GetSegmentAt lend the manager's
// own pointer without one.
class cIQNPersistResourceManager : public cIQNUnknown {
public:
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual bool GetResource(const sQNResKey* key, u32 iid, void** out) = 0;
    virtual bool LoadResource(const sQNResKey* key, u32 iid, void** out) = 0;
    virtual bool NewResource(u32 type, u32 iid, void** out) = 0;
    virtual bool CreateResource(const sQNResKey* key, u32 iid, void** out) = 0;
    virtual bool SaveResources(cIQNDBKeyList* keys, cIQNDBSegment* segment) = 0;
    virtual bool SaveResource(const sQNResKey* key, cIQNDBSegment* segment) = 0;
    virtual bool HasRecord(const sQNResKey* key) = 0;
    virtual bool GetCachedKeys(cIQNDBKeyList** out) = 0;
    virtual bool GetCachedKeysOfType(cIQNDBKeyList** out, u32 type) = 0;
    virtual bool GetKeysOfType(cIQNDBKeyList** out, u32 type) = 0;
    virtual bool RegisterFactory(u32 classId, u32 type) = 0;
    virtual bool UnregisterFactory(u32 classId) = 0;
    virtual bool GetFactoryForType(u32 type, cIQNPersistResourceFactory** out) = 0;
    virtual bool GetFactoryForKey(const sQNResKey* key, cIQNPersistResourceFactory** out) = 0;
    virtual bool GetFactoryForResource(cIQNPersistResource* resource,
                                       cIQNPersistResourceFactory** out) = 0;
    virtual u32 GetFactoryCount() = 0;
    virtual cIQNPersistResourceFactory* GetFactoryAt(u32 index) = 0;
    virtual bool AddSegment(cIQNDBSegment* segment) = 0;
    virtual bool AddSegmentFirst(cIQNDBSegment* segment) = 0;
    virtual bool AddSegmentLast(cIQNDBSegment* segment) = 0;
    virtual bool RemoveSegment(cIQNDBSegment* segment) = 0;
    virtual bool HasSegment(cIQNDBSegment* segment) = 0;
    virtual bool FindSegmentById(u32 segmentId, cIQNDBSegment** out) = 0;
    virtual bool FindSegmentForKey(const sQNResKey* key, cIQNDBSegment** out) = 0;
    virtual u32 GetSegmentCount() = 0;
    virtual cIQNDBSegment* GetSegmentAt(u32 index) = 0;
    // A record opened here goes back through CloseRecord with the same key.
    virtual bool OpenRecord(const sQNResKey* key, cIQNDBRecord** out, bool create) = 0;
    virtual bool CloseRecord(const sQNResKey* key, cIQNDBRecord** record) = 0;
    virtual bool GetAutoPurge() = 0;
    virtual void SetAutoPurge(bool on) = 0;
    virtual bool PurgeAll() = 0;
    virtual ~cIQNPersistResourceManager() = default;
};

// Both bases bring reference counting along. One set of overrides serves them, so it makes no
// difference through which base a caller adds or releases a reference.
class cQNPersistResourceManager : public cQNSystemService, public cIQNPersistResourceManager {
public:
    // The one manager of the process, made at its first use.
    static cQNPersistResourceManager* GetInstance();

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    // Never deletes: the manager is a static object.
    u32 Release() override;

    bool Init() override;
    // Auto purge advances only through these calls; n is not used.
    bool Tick(u32 n) override;
    void Install() override;
    bool Shutdown() override;

    bool GetResource(const sQNResKey* key, u32 iid, void** out) override;
    bool LoadResource(const sQNResKey* key, u32 iid, void** out) override;
    bool NewResource(u32 type, u32 iid, void** out) override;
    bool CreateResource(const sQNResKey* key, u32 iid, void** out) override;
    bool SaveResources(cIQNDBKeyList* keys, cIQNDBSegment* segment) override;
    bool SaveResource(const sQNResKey* key, cIQNDBSegment* segment) override;
    bool HasRecord(const sQNResKey* key) override;
    bool GetCachedKeys(cIQNDBKeyList** out) override;
    bool GetCachedKeysOfType(cIQNDBKeyList** out, u32 type) override;
    bool GetKeysOfType(cIQNDBKeyList** out, u32 type) override;
    bool RegisterFactory(u32 classId, u32 type) override;
    bool UnregisterFactory(u32 classId) override;
    bool GetFactoryForType(u32 type, cIQNPersistResourceFactory** out) override;
    bool GetFactoryForKey(const sQNResKey* key, cIQNPersistResourceFactory** out) override;
    bool GetFactoryForResource(cIQNPersistResource* resource,
                               cIQNPersistResourceFactory** out) override;
    u32 GetFactoryCount() override;
    cIQNPersistResourceFactory* GetFactoryAt(u32 index) override;
    bool AddSegment(cIQNDBSegment* segment) override;
    bool AddSegmentFirst(cIQNDBSegment* segment) override;
    bool AddSegmentLast(cIQNDBSegment* segment) override;
    bool RemoveSegment(cIQNDBSegment* segment) override;
    bool HasSegment(cIQNDBSegment* segment) override;
    bool FindSegmentById(u32 segmentId, cIQNDBSegment** out) override;
    bool FindSegmentForKey(const sQNResKey* key, cIQNDBSegment** out) override;
    u32 GetSegmentCount() override;
    cIQNDBSegment* GetSegmentAt(u32 index) override;
    bool OpenRecord(const sQNResKey* key, cIQNDBRecord** out, bool create) override;
    bool CloseRecord(const sQNResKey* key, cIQNDBRecord** record) override;
    bool GetAutoPurge() override;
    void SetAutoPurge(bool on) override;
    bool PurgeAll() override;
    ~cQNPersistResourceManager() override;

    // Converts to the interface base directly, so no reference is added as it would be by
    // QueryInterface.
    cIQNPersistResourceManager* GetInterface() { return this; }

protected:
    // Protected, so outside code has to go through GetInstance and cannot make a second manager.
    cQNPersistResourceManager();

    // Loads the key from the first segment that holds it, without the cache.
    virtual bool Load(const sQNResKey* key, u32 iid, void** out);
    // One purge pass: releases every cached resource that only the cache holds.
    virtual bool PurgePass();

private:
    // Shared by the three public ways to add a segment; front decides whether it is asked first or
    // last. A segment already listed is moved.
    bool AddSegmentAt(cIQNDBSegment* segment, bool front);
    // Sets out to null before the creation, so a failure leaves no stale pointer there.
    bool NewKeyList(cIQNDBKeyList** out);

    // Guards the two maps below. When it is held together with m_cacheLock, that one is taken
    // first.
    cQNCriticalSection m_factoryLock;
    // Class id to factory, with one reference per entry. Registering a class for several types
    // adds a factory each time, hence the multimap.
    std::multimap<u32, cIQNPersistResourceFactory*> m_factoriesByClass;
    // Type to class id, in order of registration within a type. Entries outlive UnregisterFactory,
    // so a class id found here may have no factory.
    std::multimap<u32, u32> m_classByType;
    // Guards m_segments and is the last to be taken where locks nest.
    cQNCriticalSection m_segmentLock;
    // The search order, front first, with one entry and one reference per segment.
    std::deque<cIQNDBSegment*> m_segments;
    // Guards m_cache. GetResource holds it during a load, so it has to be taken before the factory
    // and segment locks.
    cQNCriticalSection m_cacheLock;
    // Each entry owns one reference, so a count below 2 marks a resource that nobody else holds.
    std::map<sQNResKey, cIQNPersistResource*, sQNResKeyOrder> m_cache;
    // Guards the numbers and purge settings below, and is released before another of the manager's
    // locks is taken.
    cQNCriticalSection m_idLock;
    // The instance that the next NewResource call puts into its key.
    u32 m_nextInstance = 70000;
    // The group of the keys that NewResource makes; no method here changes it.
    u32 m_newGroup = 0;
    // Off until SetAutoPurge turns it on. PurgeAll works either way.
    bool m_autoPurge = false;
    // Ticks counted towards the next automatic purge. A call of PurgeAll does not set it back.
    u32 m_purgeTicks = 0;
};
