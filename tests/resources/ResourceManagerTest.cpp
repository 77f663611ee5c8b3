// Persistent resources, the string resource and its factory, and the resource manager.
#include "ResourceTestSupport.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/resources/QNDBSegmentIndexedFile.h"
#include "framework/resources/QNPersistResourceManager.h"
#include "framework/resources/QNStringResource.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

namespace {

using restest::GetRecord;
using restest::Key;
using restest::PutRecord;
using restest::Text;
using restest::Win;

// Both resource types are served by cTestFactory. The two class ids are the ones Manager() adds to
// the COM module, so registering a factory by class id works only after Manager() has run once.
constexpr u32 kTestType = 0x7E570001;
constexpr u32 kRedirectType = 0x605A0ADC;
constexpr u32 kTestFactoryClass = 0x7E57F001;
constexpr u32 kTestSegmentClass = 0x7E57F002;

// Atomic because the thread test creates and destroys resources on four threads. The counters are
// not reset between tests, so a test takes a snapshot first and compares differences.
std::atomic<int> g_created{0};
std::atomic<int> g_destroyed{0};
std::atomic<int> g_segmentsMade{0};
// Makes DoWrite fail while set. SetUp clears it, so a test that stops early with the flag set
// cannot spoil the next one.
bool g_failWrite = false;

// A resource of a u32 and a text, counting its lives.
class cCountedResource : public cQNPersistResource {
public:
    cCountedResource() { ++g_created; }
    ~cCountedResource() override { ++g_destroyed; }
    u32 number = 0;
    cQNString text;
};

// One factory for both test types. DoRead and DoWrite cast the interface straight to
// cCountedResource without a check, which holds because CreateResource builds no other class.
class cTestFactory : public cQNPersistResourceFactory {
public:
    bool CreateResource(u32 type, u32 iid, void** out) override {
        if (type != kTestType && type != kRedirectType) {
            return false;
        }
        auto* resource = new cCountedResource();
        // A failed query hands no reference to the caller, so the new object is deleted directly
        // instead of being released. The deletion still counts in g_destroyed, which keeps the two
        // counters balanced.
        if (resource->QueryInterface(iid, out)) {
            return true;
        }
        delete resource;
        return false;
    }
    bool DoRead(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) override {
        auto* own = static_cast<cCountedResource*>(resource);
        // The order must match TestRecord: the number first, then the text with its length in
        // front. A failed first read skips the second and fails the load.
        return stream->ReadU32(&own->number) && stream->ReadString(&own->text);
    }
    bool DoWrite(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) override {
        auto* own = static_cast<cCountedResource*>(resource);
        if (g_failWrite) {
            stream->WriteU32(own->number); // half a record, then a failure
            return false;
        }
        // Writes the fields in the order DoRead takes them, so the bytes of a saved resource can
        // be compared with a TestRecord of the same values.
        return stream->WriteU32(own->number) && stream->WriteString(&own->text);
    }
};

// Builds the stored form of a cCountedResource: the number and the text length as little-endian
// u32 values, then the characters without a terminator. TestRecord(1, "a") gives 01 00 00 00 01 00
// 00 00 61.
std::vector<u8> TestRecord(u32 number, const std::string& text) {
    std::vector<u8> bytes;
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<u8>(number >> (8 * i)));
    }
    const u32 length = static_cast<u32>(text.size());
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<u8>(length >> (8 * i)));
    }
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// Returns a borrowed pointer to the shared manager, which callers must not release to balance this
// call. The static initializer runs its body once per process, so the two classes are added a
// single time however many tests call this.
cIQNPersistResourceManager* Manager() {
    static bool ready = [] {
        restest::EnsureFramework();
        QNCOMModule()->AddClass(
            kTestFactoryClass,
            []() -> cIQNUnknown* {
                return static_cast<cIQNPersistResourceFactory*>(new cTestFactory());
            },
            0);
        // This class exists to be counted: cSegmentFile builds its segments with new, so
        // g_segmentsMade rises only if something creates a segment through COM.
        QNCOMModule()->AddClass(
            kTestSegmentClass,
            []() -> cIQNUnknown* {
                ++g_segmentsMade;
                return static_cast<cIQNDBSegment*>(new cQNDBSegmentIndexedFile());
            },
            0);
        return true;
    }();
    (void)ready;
    cIQNPersistResourceManager* manager = nullptr;
    EXPECT_TRUE(QNCOM()->CreateInstance(kCLSID_QNPersistResourceManager,
                                        kIID_IQNPersistResourceManager,
                                        reinterpret_cast<void**>(&manager)));
    manager->Release(); // the static object stays
    return manager;
}

// A segment file with the given records, opened as the editor registers one.
class cSegmentFile {
public:
    explicit cSegmentFile(const std::vector<std::pair<sQNResKey, std::vector<u8>>>& records,
                          u32 id = 0)
        : host(folder.Path() + "/store.ixf"), path(Win(host)) {
        {
            // The writer lives in its own scope, so it is destroyed before the segment below opens
            // the same file.
            cQNDBSegmentIndexedFile writer;
            EXPECT_TRUE(writer.Create(&path));
            for (const auto& [key, bytes] : records) {
                EXPECT_TRUE(PutRecord(&writer, key, bytes));
            }
        }
        segment = new cQNDBSegmentIndexedFile();
        // The helper's own reference, given back in the destructor. It keeps the segment usable
        // after the manager has dropped it, and lets a test check that the count is back to 1.
        segment->AddRef();
        EXPECT_TRUE(segment->Open(id, &path, true));
        segment->OpenStore(true, false);
    }
    ~cSegmentFile() { segment->Release(); }
    cSegmentFile(const cSegmentFile&) = delete;
    cSegmentFile& operator=(const cSegmentFile&) = delete;

    // The order of these members matters: host is built from folder, and path from host. Members
    // are destroyed in reverse, so the folder goes last, after the destructor body has released
    // the segment.
    voxtest::TempFolder folder;
    std::string host;
    cQNString path;
    cQNDBSegmentIndexedFile* segment;
};

// Each test leaves the static manager empty for the next one.
class ResourceManagerTest : public ::testing::Test {
protected:
    // Shutdown runs here as well as in TearDown, because the manager outlives the fixture and a
    // test must start without segments, factories or cached resources.
    void SetUp() override {
        manager = Manager();
        manager->Shutdown();
        g_failWrite = false;
    }
    void TearDown() override { manager->Shutdown(); }

    // Returns null on failure, otherwise a reference the caller must release. T has to be the
    // interface that iid names, since the cast through void** checks nothing.
    template <class T> T* Get(const sQNResKey& key, u32 iid) {
        T* out = nullptr;
        return manager->GetResource(&key, iid, reinterpret_cast<void**>(&out)) ? out : nullptr;
    }

    cIQNPersistResourceManager* manager = nullptr;
};

TEST_F(ResourceManagerTest, StringsReadThroughTheirFactory) {
    const sQNResKey hello = Key(kQNResTypeString, 0x63DE4715, 1);
    const sQNResKey empty = Key(kQNResTypeString, 0x63DE4715, 2);
    // The first four bytes are the length in little-endian order, so 5, 0, 0, 0 announces the five
    // characters of "hello". The second record is a bare length of zero.
    cSegmentFile file({{hello, restest::Bytes({5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'})},
                       {empty, restest::Bytes({0, 0, 0, 0})}});
    ASSERT_TRUE(manager->RegisterFactory(kCLSID_QNStringResourceFactory, kQNResTypeString));
    ASSERT_TRUE(manager->AddSegment(file.segment));
    cIQNString* text = Get<cIQNString>(hello, kIID_IQNString);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->Data(), text->Length()), "hello");
    // Both parts answer the resource interface with one pointer.
    void* fromString = nullptr;
    ASSERT_TRUE(text->QueryInterface(kIID_IQNPersistResource, &fromString));
    auto* resource = static_cast<cIQNPersistResource*>(fromString);
    void* fromResource = nullptr;
    ASSERT_TRUE(resource->QueryInterface(kIID_IQNPersistResource, &fromResource));
    EXPECT_EQ(fromString, fromResource);
    EXPECT_TRUE(QNResKeyEqual(*resource->GetKey(), hello));
    EXPECT_EQ(resource->GetRefCount(), 4u); // the cache, text, and the two asked above
    // These two give back the references from the queries, and the next line the one from Get. The
    // cache still holds its own.
    resource->Release();
    resource->Release();
    text->Release();
    // A record of length zero must load as an empty string object, not count as a failed load.
    text = Get<cIQNString>(empty, kIID_IQNString);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Length(), 0u);
    text->Release();

    cQNStringResourceFactory* factory = new cQNStringResourceFactory();
    factory->AddRef();
    // Starts as a non-null marker, so the null check below proves that a refused type makes
    // CreateResource clear the output.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_FALSE(factory->CreateResource(0x62B9DA24, kIID_IQNPersistResource, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(factory->CreateResource(kQNResTypeString, kIID_IQNString, &out));
    static_cast<cIQNString*>(out)->Release();
    void* asFactory = nullptr;
    EXPECT_TRUE(factory->QueryInterface(kIID_IQNPersistResourceFactory, &asFactory));
    EXPECT_FALSE(factory->QueryInterface(kIID_IQNPersistResource, &asFactory));
    // Two releases, one for the AddRef after construction and one for the reference that the
    // successful query put in asFactory.
    factory->Release();
    factory->Release();
}

TEST_F(ResourceManagerTest, TheSegmentAddedLastWinsAndTheCacheBuildsOnce) {
    // Both files hold the same key with different contents, so the text that comes back tells
    // which segment was read.
    const sQNResKey key = Key(kTestType, 1, 1);
    cSegmentFile older({{key, TestRecord(1, "older")}}, 11);
    cSegmentFile newer({{key, TestRecord(2, "newer")}}, 22);
    ASSERT_TRUE(manager->RegisterFactory(kTestFactoryClass, kTestType));
    ASSERT_TRUE(manager->AddSegment(older.segment));
    ASSERT_TRUE(manager->AddSegment(newer.segment));
    EXPECT_EQ(manager->GetSegmentCount(), 2u);
    const int created = g_created;
    auto* first = Get<cIQNPersistResource>(key, kIID_IQNPersistResource);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<cCountedResource*>(first)->text.Text(), "newer");
    auto* second = Get<cIQNPersistResource>(key, kIID_IQNPersistResource);
    EXPECT_EQ(first, second);
    // Two calls to GetResource, one object built: the second call was answered from the cache with
    // the same pointer.
    EXPECT_EQ(g_created - created, 1);

    // Purged once every holder has let go, then loaded again.
    EXPECT_FALSE(manager->PurgeAll());
    // Until these two releases the purge reports false, because a resource somebody still holds
    // cannot be dropped.
    first->Release();
    second->Release();
    const int destroyed = g_destroyed;
    EXPECT_TRUE(manager->PurgeAll());
    EXPECT_EQ(g_destroyed - destroyed, 1);
    auto* again = Get<cIQNPersistResource>(key, kIID_IQNPersistResource);
    ASSERT_NE(again, nullptr);
    // The purge removed the cached object, so this load had to build a second one.
    EXPECT_EQ(g_created - created, 2);
    again->Release();

    // The segments in order, by id and by key.
    EXPECT_EQ(manager->GetSegmentAt(0), static_cast<cIQNDBSegment*>(newer.segment));
    // With two segments the valid indexes are 0 and 1. Index 2 is one past the end and gives null.
    EXPECT_EQ(manager->GetSegmentAt(2), nullptr);
    cIQNDBSegment* found = nullptr;
    ASSERT_TRUE(manager->FindSegmentById(11, &found));
    EXPECT_EQ(found, static_cast<cIQNDBSegment*>(older.segment));
    // A successful lookup adds a reference that must be given back, or the count of 1 expected at
    // the end of the test would not be reached.
    found->Release();
    // A failed lookup sets the output to null, although found still held the previous segment
    // before the call.
    EXPECT_FALSE(manager->FindSegmentById(33, &found));
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(manager->AddSegmentFirst(older.segment)); // moved, not entered twice
    EXPECT_EQ(manager->GetSegmentCount(), 2u);
    // The older segment is now at the front, so the same key resolves to it and no longer to the
    // newer one.
    ASSERT_TRUE(manager->FindSegmentForKey(&key, &found));
    EXPECT_EQ(found, static_cast<cIQNDBSegment*>(older.segment));
    found->Release();
    EXPECT_TRUE(manager->RemoveSegment(older.segment));
    EXPECT_FALSE(manager->RemoveSegment(older.segment));
    EXPECT_FALSE(manager->HasSegment(older.segment));
    // The newer segment is still registered and has the same key, so the record stays reachable
    // after the older one is gone.
    EXPECT_TRUE(manager->HasRecord(&key));
    // What remains is the reference of cSegmentFile; the manager and the lookups have given back
    // theirs.
    EXPECT_EQ(older.segment->GetRefCount(), 1u);
}

TEST_F(ResourceManagerTest, KeyListsFactoriesAndRecords) {
    const sQNResKey a = Key(kTestType, 1, 1);
    const sQNResKey b = Key(kTestType, 1, 2);
    const sQNResKey s = Key(kQNResTypeString, 1, 3);
    cSegmentFile file(
        {{a, TestRecord(1, "a")}, {b, TestRecord(2, "b")}, {s, restest::Bytes({1, 0, 0, 0, 's'})}});
    EXPECT_FALSE(manager->RegisterFactory(0x7E57FFFF, kTestType)); // no such class
    ASSERT_TRUE(manager->RegisterFactory(kTestFactoryClass, kTestType));
    ASSERT_TRUE(manager->RegisterFactory(kCLSID_QNStringResourceFactory, kQNResTypeString));
    EXPECT_EQ(manager->GetFactoryCount(), 2u);
    EXPECT_NE(manager->GetFactoryAt(0), nullptr);
    EXPECT_EQ(manager->GetFactoryAt(2), nullptr);
    // A marker value that shows whether a failed lookup touches the output. Here it must stay as
    // it was, unlike FindSegmentById, which writes null.
    cIQNPersistResourceFactory* factory = reinterpret_cast<cIQNPersistResourceFactory*>(1);
    EXPECT_FALSE(manager->GetFactoryForType(0x1234, &factory));
    EXPECT_EQ(factory, reinterpret_cast<cIQNPersistResourceFactory*>(1)); // not written
    ASSERT_TRUE(manager->AddSegment(file.segment));

    cIQNDBKeyList* keys = nullptr;
    ASSERT_TRUE(manager->GetKeysOfType(&keys, kTestType));
    // Nothing has been loaded yet, so these two keys, a and b, come from the segment and not from
    // the cache.
    EXPECT_EQ(keys->GetCount(), 2u);
    keys->Release();
    auto* held = Get<cIQNPersistResource>(a, kIID_IQNPersistResource);
    ASSERT_NE(held, nullptr);
    auto* text = Get<cIQNString>(s, kIID_IQNString);
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(manager->GetCachedKeys(&keys));
    // The cache lists what was loaded, here a and s. The key b is in the segment but nobody has
    // asked for it.
    EXPECT_EQ(keys->GetCount(), 2u);
    keys->Release();
    ASSERT_TRUE(manager->GetCachedKeysOfType(&keys, kQNResTypeString));
    ASSERT_EQ(keys->GetCount(), 1u);
    EXPECT_TRUE(QNResKeyEqual(*keys->KeyAt(0), s));
    keys->Release();

    // A fresh copy from LoadResource, outside the cache.
    cIQNPersistResource* copy = nullptr;
    ASSERT_TRUE(
        manager->LoadResource(&a, kIID_IQNPersistResource, reinterpret_cast<void**>(&copy)));
    EXPECT_NE(copy, held);
    // The count of 1 is the caller's own reference. A cached resource would have a second one,
    // held by the cache.
    EXPECT_EQ(copy->GetRefCount(), 1u);
    copy->Release();

    // A key already cached cannot be created; an unknown key has no record to create.
    void* out = nullptr;
    // The key a is in the cache because held was loaded through GetResource. The copy from
    // LoadResource plays no part in this.
    EXPECT_FALSE(manager->CreateResource(&a, kIID_IQNPersistResource, &out));
    const sQNResKey unknown = Key(kTestType, 9, 9);
    cIQNDBRecord* record = nullptr;
    EXPECT_FALSE(manager->OpenRecord(&unknown, &record, true));
    EXPECT_FALSE(manager->OpenRecord(&unknown, &record, false));
    ASSERT_TRUE(manager->OpenRecord(&b, &record, false));
    EXPECT_TRUE(manager->CloseRecord(&b, &record));
    // CreateResource needs a factory for the type but no stored record, so it succeeds for the key
    // that OpenRecord has just refused.
    EXPECT_TRUE(manager->CreateResource(&unknown, kIID_IQNPersistResource, &out));
    static_cast<cIQNPersistResource*>(out)->Release();

    // Unregistered, the type has no factory until it is registered again.
    EXPECT_TRUE(manager->UnregisterFactory(kTestFactoryClass));
    // The first call removed the entry, so a second one finds nothing and returns false.
    EXPECT_FALSE(manager->UnregisterFactory(kTestFactoryClass));
    EXPECT_FALSE(manager->GetFactoryForType(kTestType, &factory));
    ASSERT_TRUE(manager->RegisterFactory(kTestFactoryClass, kTestType));
    ASSERT_TRUE(manager->GetFactoryForKey(&b, &factory));
    // GetFactoryForKey handed out a reference. The failed GetFactoryForType above gave none, so
    // one release is enough.
    factory->Release();
    held->Release();
    text->Release();
}

TEST_F(ResourceManagerTest, NewResourceNumbersFrom70000) {
    // The expected numbers are exact, so they are drawn in a child process and this process's
    // manager does not use any up. The child reports through its exit status and its log, which
    // are checked here afterwards.
    auto result = voxtest::RunInChild([] {
        cIQNPersistResourceManager* manager = Manager();
        manager->RegisterFactory(kTestFactoryClass, kTestType);
        for (int i = 0; i < 2; ++i) {
            cIQNPersistResource* resource = nullptr;
            if (!manager->NewResource(kTestType, kIID_IQNPersistResource,
                                      reinterpret_cast<void**>(&resource))) {
                return 1;
            }
            const sQNResKey* key = resource->GetKey();
            voxtest::ChildLog(std::to_string(key->type) + " " + std::to_string(key->group) + " " +
                              std::to_string(key->instance));
            resource->Release();
        }
        manager->Shutdown();
        return 0;
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    const std::string type = std::to_string(kTestType);
    // The key of a new resource has the requested type, group 0 and an instance that rises by one
    // per call. ChildLog ends each entry with a newline.
    EXPECT_EQ(result.log, type + " 0 70000\n" + type + " 0 70001\n");
}

TEST_F(ResourceManagerTest, AHeldStringOutlivesTheShutdown) {
    const sQNResKey key = Key(kQNResTypeString, 5, 5);
    const sQNResKey other = Key(kTestType, 5, 6);
    cSegmentFile file({{key, restest::Bytes({4, 0, 0, 0, 'k', 'e', 'p', 't'})},
                       {other, TestRecord(6, "cache only")}});
    ASSERT_TRUE(manager->RegisterFactory(kCLSID_QNStringResourceFactory, kQNResTypeString));
    ASSERT_TRUE(manager->RegisterFactory(kTestFactoryClass, kTestType));
    ASSERT_TRUE(manager->AddSegment(file.segment));
    // Two resources in different states at shutdown: text keeps a caller's reference, while cached
    // is released at once and stays alive through the cache alone.
    cIQNString* text = Get<cIQNString>(key, kIID_IQNString);
    ASSERT_NE(text, nullptr);
    auto* cached = Get<cIQNPersistResource>(other, kIID_IQNPersistResource);
    ASSERT_NE(cached, nullptr);
    cached->Release();
    const int destroyed = g_destroyed;
    EXPECT_TRUE(manager->Shutdown());
    EXPECT_EQ(g_destroyed - destroyed, 1); // only the cache held it
    EXPECT_EQ(manager->GetSegmentCount(), 0u);
    EXPECT_EQ(manager->GetFactoryCount(), 0u);
    EXPECT_EQ(std::string(text->Data(), text->Length()), "kept");
    // Release returns the count that is left. Zero means Shutdown had already dropped the cache's
    // reference and this one was the last.
    EXPECT_EQ(text->Release(), 0u);
}

TEST_F(ResourceManagerTest, TheTickPurgesEvery101Ticks) {
    auto result = voxtest::RunInChild([] {
        auto* manager = cQNPersistResourceManager::GetInstance();
        const sQNResKey key = Key(kTestType, 7, 7);
        cSegmentFile file({{key, TestRecord(7, "ticks")}});
        manager->RegisterFactory(kTestFactoryClass, kTestType);
        manager->AddSegment(file.segment);
        // Loads the resource and lets go of it at once, so that the next purge is free to remove
        // it.
        auto load = [&] {
            cIQNPersistResource* resource = nullptr;
            manager->GetResource(&key, kIID_IQNPersistResource,
                                 reinterpret_cast<void**>(&resource));
            resource->Release(); // only the cache holds it now
        };
        // The file has a single key, so one cached key means the resource is still there and none
        // means it was purged.
        auto cached = [&] {
            cIQNDBKeyList* keys = nullptr;
            manager->GetCachedKeys(&keys);
            const bool held = keys->GetCount() == 1;
            keys->Release();
            return held;
        };
        std::string log;
        manager->SetAutoPurge(true);
        load();
        u32 tick = 0;
        // Makes 100 calls with the values 0 to 99 and leaves tick at 100, one call short of a
        // purge.
        for (; tick < 100; ++tick) {
            manager->Tick(tick);
        }
        log += cached() ? "kept " : "purged ";
        manager->Tick(tick++); // the 101st
        log += cached() ? "kept " : "purged ";
        load();
        // These 50 calls are counted towards the next purge, which is due 101 counted ticks after
        // the first.
        for (int i = 0; i < 50; ++i) {
            manager->Tick(tick++);
        }
        // Off: the count stands still.
        manager->SetAutoPurge(false);
        // The tick values go on rising by 500 here, yet the resource stays cached. The purge
        // follows the number of calls counted while auto purge is on, not the value passed in.
        for (int i = 0; i < 500; ++i) {
            manager->Tick(tick++);
        }
        log += cached() ? "kept " : "purged ";
        manager->SetAutoPurge(true);
        // With the 50 before the pause this makes 100 counted ticks since the first purge, so the
        // resource is still kept. The next call is the 101st, and 101 + 50 + 50 + 1 gives 202 in
        // total.
        for (int i = 0; i < 50; ++i) {
            manager->Tick(tick++);
        }
        log += cached() ? "kept " : "purged ";
        manager->Tick(tick++); // the 202nd counted tick
        log += cached() ? "kept" : "purged";
        voxtest::ChildLog(log);
        manager->Shutdown();
        return 0;
    });
    EXPECT_EQ(result.status, 0);
    // One word per check: after 100 ticks, after the 101st, after the pause, after 50 more, and
    // after the 202nd counted tick.
    EXPECT_EQ(result.log, "kept purged kept kept purged\n");
}

// A save whose factory fails leaves the stored record as it was.
TEST_F(ResourceManagerTest, AFailedSaveKeepsTheStoredRecord) {
    const sQNResKey key = Key(kTestType, 8, 1);
    cSegmentFile file({{key, TestRecord(1, "stored")}});
    ASSERT_TRUE(manager->RegisterFactory(kTestFactoryClass, kTestType));
    ASSERT_TRUE(manager->AddSegment(file.segment));
    auto* resource = Get<cIQNPersistResource>(key, kIID_IQNPersistResource);
    ASSERT_NE(resource, nullptr);
    // Changes the object in memory only. Its number is still 1 from the stored record, so a good
    // save must give TestRecord(1, "changed").
    static_cast<cCountedResource*>(resource)->text = cQNString("changed");
    // Saved into another file that holds the key already.
    voxtest::TempFolder target;
    cQNString targetPath(Win(target.Path() + "/target.ixf"));
    cQNDBSegmentIndexedFile writer;
    ASSERT_TRUE(writer.Create(&targetPath));
    // The target has its own text under the same key, which tells an untouched record from a
    // half-written one and from a saved one.
    ASSERT_TRUE(PutRecord(&writer, key, TestRecord(1, "in the target")));
    g_failWrite = true;
    // The factory has written the four bytes of the number by the time it fails. They must be
    // thrown away, not replace the target's record.
    EXPECT_FALSE(manager->SaveResource(&key, &writer));
    g_failWrite = false;
    std::vector<u8> back;
    ASSERT_TRUE(GetRecord(&writer, key, &back));
    EXPECT_EQ(back, TestRecord(1, "in the target"));
    // The same call with the flag cleared succeeds, so the failed save left nothing behind in the
    // segment that blocks another one.
    ASSERT_TRUE(manager->SaveResource(&key, &writer));
    ASSERT_TRUE(GetRecord(&writer, key, &back));
    EXPECT_EQ(back, TestRecord(1, "changed"));
    cQNDBKeyList keys;
    keys.AddKey(&key);
    const sQNResKey missing = Key(kTestType, 8, 2);
    keys.AddKey(&missing);
    // The first key was saved without trouble just before, so the false result comes from the
    // second, which has neither a cached resource nor a record.
    EXPECT_FALSE(manager->SaveResources(&keys, &writer)); // the missing one fails
    resource->Release();
}

// A segment whose close fails: the load fails and gives back what it took.
class cFailingCloseSegment : public cQNDBSegmentIndexedFile {
protected:
    // The base class really closes the record, so nothing stays open. Just the reported result is
    // turned into a failure.
    bool DoCloseRecord(cIQNDBRecord** record) override {
        cQNDBSegmentIndexedFile::DoCloseRecord(record);
        return false;
    }
};

TEST_F(ResourceManagerTest, AFailedCloseReleasesTheLoadedResource) {
    const sQNResKey key = Key(kTestType, 9, 1);
    cSegmentFile file({{key, TestRecord(1, "x")}});
    // A second segment on the file that cSegmentFile wrote. file.segment is not added to the
    // manager, so the read has to go through the failing one.
    auto* failing = new cFailingCloseSegment();
    failing->AddRef();
    ASSERT_TRUE(failing->Open(0, &file.path, true));
    ASSERT_TRUE(manager->RegisterFactory(kTestFactoryClass, kTestType));
    ASSERT_TRUE(manager->AddSegment(failing));
    // The number of test resources alive now. A resource that is built and destroyed again during
    // the failed load leaves this difference unchanged.
    const int alive = g_created - g_destroyed;
    void* out = reinterpret_cast<void*>(1);
    // The resource has been read in full when the close fails, so the manager must release it and
    // clear the output, which starts as a non-null marker.
    EXPECT_FALSE(manager->LoadResource(&key, kIID_IQNPersistResource, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(g_created - g_destroyed, alive);
    // GetResource must fail in the same way. The unchanged number of living resources afterwards
    // shows that the cache kept no object either.
    EXPECT_EQ(Get<cIQNPersistResource>(key, kIID_IQNPersistResource), nullptr);
    EXPECT_EQ(g_created - g_destroyed, alive);
    failing->Release();
}

// A record of the redirect type loads as any record does: its content names no class to
// create and no file to open.
TEST_F(ResourceManagerTest, RedirectRecordsLoadLikeAnyOther) {
    voxtest::TempFolder elsewhere;
    const std::string target = Win(elsewhere.Path() + "/redirected.ixf");
    const sQNResKey key = Key(kRedirectType, 0x44, 1);
    // The number is the id of a class that COM could create, and the text is the path of a file
    // that does not exist, so acting on either would leave a trace.
    cSegmentFile file({{key, TestRecord(kTestSegmentClass, target)}});
    ASSERT_TRUE(manager->RegisterFactory(kTestFactoryClass, kRedirectType));
    ASSERT_TRUE(manager->AddSegment(file.segment));
    auto* resource = Get<cIQNPersistResource>(key, kIID_IQNPersistResource);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(static_cast<cCountedResource*>(resource)->number, kTestSegmentClass);
    EXPECT_EQ(static_cast<cCountedResource*>(resource)->text.Text(), target);
    // Compared with zero and not with a snapshot, since no test creates a segment through COM. The
    // segment count and the empty folder check that no other segment was added and no file made.
    EXPECT_EQ(g_segmentsMade, 0);
    EXPECT_EQ(manager->GetSegmentCount(), 1u);
    EXPECT_TRUE(restest::FolderNames(elsewhere.Path()).empty());
    resource->Release();
}

TEST_F(ResourceManagerTest, ThreadsShareKeysWithoutDeadlockOrDoubleRelease) {
    std::vector<std::pair<sQNResKey, std::vector<u8>>> records;
    // Eight instances in each of two types make 16 keys, few enough for four threads to keep
    // meeting on the same ones.
    for (u32 i = 0; i < 8; ++i) {
        records.push_back({Key(kTestType, 10, i), TestRecord(i, "shared " + std::to_string(i))});
        records.push_back({Key(kQNResTypeString, 10, i), restest::Bytes({1, 0, 0, 0, 'z'})});
    }
    cSegmentFile file(records);
    ASSERT_TRUE(manager->RegisterFactory(kTestFactoryClass, kTestType));
    ASSERT_TRUE(manager->RegisterFactory(kCLSID_QNStringResourceFactory, kQNResTypeString));
    ASSERT_TRUE(manager->AddSegment(file.segment));
    const int created = g_created;
    const int destroyed = g_destroyed;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Seeded with the thread's number, so each thread asks for the same keys on every run.
            // The interleaving of the threads still varies.
            std::mt19937 random(t);
            std::vector<cIQNUnknown*> held;
            for (int i = 0; i < 1500; ++i) {
                const u32 instance = random() % 8;
                const bool string = random() % 2 == 0;
                const sQNResKey key = Key(string ? kQNResTypeString : kTestType, 10, instance);
                void* out = nullptr;
                if (!manager->GetResource(
                        &key, string ? u32{kIID_IQNString} : u32{kIID_IQNPersistResource}, &out)) {
                    // Failures are counted here and checked once after the join.
                    ++failures;
                    continue;
                }
                held.push_back(static_cast<cIQNUnknown*>(out));
                // Releases the oldest reference when a fourth is held, or at random one time in
                // three. Resources thus stay held for varying spans while other threads load and
                // purge.
                if (held.size() > 3 || random() % 3 == 0) {
                    held.front()->Release();
                    held.erase(held.begin());
                }
                // One thread purges on every 50th round, so purges run against loads and releases
                // of the same keys. The result is ignored, as resources held elsewhere make it
                // false.
                if (t == 0 && i % 50 == 0) {
                    manager->PurgeAll();
                }
            }
            for (cIQNUnknown* object : held) {
                object->Release();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
    // The threads have released their references, and Shutdown drops those of the cache. After
    // that, each test resource created must have been destroyed exactly once.
    manager->Shutdown();
    EXPECT_EQ(g_created - created, g_destroyed - destroyed);
}

TEST_F(ResourceManagerTest, TheManagerIsOneServiceObject) {
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_TRUE(QNCOM()->CreateInstance(kCLSID_QNPersistResourceManager,
                                        kIID_IQNPersistResourceManager, &first));
    ASSERT_TRUE(QNCOM()->CreateInstance(kCLSID_QNPersistResourceManager,
                                        kIID_IQNPersistResourceManager, &second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, manager);
    cIQNSystemService* service = nullptr;
    ASSERT_TRUE(manager->QueryInterface(kIID_IQNSystemService, reinterpret_cast<void**>(&service)));
    EXPECT_EQ(service->GetPriority(), 1000000);
    EXPECT_TRUE(service->Init());
    service->Release();
    // Four releases are more than the two references taken through CreateInstance above. The
    // manager must survive them, as the call after the loop and TearDown still use it.
    for (int i = 0; i < 4; ++i) {
        manager->Release(); // never deletes
    }
    // Auto purge is off unless asked for. The tick test switches it on in its child process, which
    // does not reach this one.
    EXPECT_FALSE(manager->GetAutoPurge());
}

} // namespace
