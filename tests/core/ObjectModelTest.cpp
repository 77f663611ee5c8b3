/*
 * Checks reference-counted objects, whose references also raise a count kept by the process-wide
 * module, and the registries that make such objects from a class id. A registry finds a factory,
 * creates the object and asks it for an interface, and child registries are searched before their
 * parent. Each test object carries a tag that its destructor adds to a static list, which shows
 * which factory ran and when the object died. The fixture empties that list first and afterwards
 * requires the module count to be back at its starting value.
 */
#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNUnknown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

QN_EXPORT bool QNDllGetClassObject(u32 clsid, u32 iid, void** out);
QN_EXPORT bool QNDllCanUnloadNow();

namespace {

constexpr u32 kIID_Test = 0x7E57;

// An object that answers kIID_Test and records its own destruction.
class cTestObject : public cQNRefCounted {
public:
    explicit cTestObject(int tag) : tag(tag) {}
    ~cTestObject() override { destroyed.push_back(tag); }

    // Stores a cTestObject pointer, the type to which the tests cast the void pointer back.
    // Success adds the caller's reference; other ids go to the base class.
    bool QueryInterface(u32 iid, void** out) override {
        if (iid == kIID_Test) {
            *out = this;
            AddRef();
            return true;
        }
        return cQNRefCounted::QueryInterface(iid, out);
    }

    int tag;
    static std::vector<int> destroyed;
};
std::vector<int> cTestObject::destroyed;

cTestObject* g_lastMade = nullptr;
// The tag is a template argument, so each tag yields a plain function that can be registered as a
// factory without carrying data.
template <int Tag> cIQNUnknown* Make() {
    g_lastMade = new cTestObject(Tag);
    return g_lastMade;
}

class ObjectModel : public ::testing::Test {
protected:
    void SetUp() override {
        cTestObject::destroyed.clear();
        g_lastMade = nullptr;
        // The module count belongs to the whole process, so the tests compare against its value at
        // the start and do not assume 0.
        startCount = QNCOMModule()->GetModuleRefCount();
    }
    void TearDown() override { EXPECT_EQ(QNCOMModule()->GetModuleRefCount(), startCount); }
    u32 startCount = 0;
};

TEST_F(ObjectModel, ObjectsStartWithoutAReferenceAndTheCallerGetsOne) {
    cQNCOMModule module;
    module.AddClass(10, Make<1>, 0);
    cTestObject* made = static_cast<cTestObject*>(Make<0>());
    EXPECT_EQ(made->GetRefCount(), 0u);
    // Nobody holds a reference, so a plain delete is right here. The list is cleared next because
    // the destructor has just added tag 0, and the last check expects only tag 1.
    delete made;
    cTestObject::destroyed.clear();

    void* out = nullptr;
    ASSERT_TRUE(module.GetClassObject(10, kIID_Test, &out));
    auto* object = static_cast<cTestObject*>(out);
    EXPECT_EQ(object->GetRefCount(), 1u);
    EXPECT_EQ(QNCOMModule()->GetModuleRefCount(), startCount + 1);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(cTestObject::destroyed, std::vector<int>{1});
}

TEST_F(ObjectModel, AMissingInterfaceDestroysTheObjectAtOnce) {
    cQNCOMModule module;
    module.AddClass(10, Make<1>, 0);
    // A recognisable address that is never followed; it must still be there after the failure,
    // since a failed request leaves the output untouched.
    void* out = reinterpret_cast<void*>(0x1234);
    EXPECT_FALSE(module.GetClassObject(10, 0xBAD, &out));
    // The object had to be created before it could be asked for the interface. Its refusal leaves
    // it without a reference, so it is destroyed inside the call.
    EXPECT_EQ(cTestObject::destroyed, std::vector<int>{1});
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
    EXPECT_FALSE(module.GetClassObject(11, kIID_Test, &out));
}

TEST_F(ObjectModel, VersionsOrderTheEntriesOfOneClass) {
    cQNCOMModule module;
    // Version 2 is added first, yet the lookup takes the lowest version, hence tag 1. The
    // enumeration reports the same order, and the third entry appears nowhere.
    module.AddClass(10, Make<2>, 2);
    module.AddClass(10, Make<1>, 1);
    module.AddClass(10, Make<3>, 1); // same id and version: the first stays
    void* out = nullptr;
    ASSERT_TRUE(module.GetClassObject(10, kIID_Test, &out));
    EXPECT_EQ(static_cast<cTestObject*>(out)->tag, 1);
    static_cast<cTestObject*>(out)->Release();

    std::vector<std::pair<u32, u32>> reported;
    module.EnumClassObjects(
        [](u32 clsid, u32 version, void* ctx) {
            static_cast<std::vector<std::pair<u32, u32>>*>(ctx)->push_back({clsid, version});
        },
        &reported);
    EXPECT_EQ(reported, (std::vector<std::pair<u32, u32>>{{10, 1}, {10, 2}}));
}

TEST_F(ObjectModel, ChildrenAnswerFirstAndAreReportedFirst) {
    cQNCOMModule parent;
    cQNCOMModule child;
    parent.AddClass(10, Make<1>, 0);
    parent.AddClass(5, Make<3>, 0);
    // Class 10 exists in both registries, and the child's entry wins, which gives tag 2.
    child.AddClass(10, Make<2>, 0);
    parent.AddChild(&child);
    void* out = nullptr;
    ASSERT_TRUE(parent.GetClassObject(10, kIID_Test, &out));
    EXPECT_EQ(static_cast<cTestObject*>(out)->tag, 2);
    static_cast<cTestObject*>(out)->Release();

    std::vector<u32> reported;
    parent.EnumClassObjects(
        [](u32 clsid, u32, void* ctx) { static_cast<std::vector<u32>*>(ctx)->push_back(clsid); },
        &reported);
    // The child's 10 comes first, then the parent's own 5 and 10 in id order although 10 was added
    // before 5. The class known to both is reported twice.
    EXPECT_EQ(reported, (std::vector<u32>{10, 5, 10}));
}

// Only the address of this object matters to the test, so the methods return fixed answers and do
// nothing.
class cFakeCOM : public cIQNCOM {
public:
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool CreateInstance(u32, u32, void**) override { return false; }
    bool AddLibrary(const char*) override { return false; }
    void UnloadUnusedLibraries() override {}
    bool NewUniqueId(u32*) override { return false; }
    bool Initialize() override { return true; }
    bool Shutdown() override { return true; }
    bool RegisterLibraryClasses(sQNLibraryRecord*) override { return false; }
    bool GetLibraryClassObject(sQNLibraryRecord*, u32, u32, void**) override { return false; }
    void UnloadAllLibraries() override {}
    bool LoadLibrary(sQNLibraryRecord*) override { return false; }
    void FreeLibrary(sQNLibraryRecord*) override {}
    bool CanUnloadLibrary(sQNLibraryRecord*) override { return true; }
};

TEST_F(ObjectModel, AddChildFlattensGrandchildrenAndHandsOnCOMAndPath) {
    cFakeCOM fakeA;
    cFakeCOM fakeB;
    cIQNCOM* comA = &fakeA;
    cIQNCOM* comB = &fakeB;
    cQNCOMModule parent;
    cQNCOMModule child;
    cQNCOMModule grandchild;
    cQNCOMModule earlier;
    grandchild.AddClass(7, Make<7>, 0);
    child.AddChild(&grandchild);
    parent.AddChild(&earlier); // added before the parent knew its COM object
    parent.InitializeCOM(comA, "Voxwright.exe");
    EXPECT_EQ(earlier.GetCOM(), nullptr);
    EXPECT_EQ(earlier.GetModulePath().Text(), "");

    // Joining now hands the parent's COM object and path to the child and also to the grandchild
    // that the child already had.
    parent.AddChild(&child);
    EXPECT_EQ(child.GetCOM(), comA);
    EXPECT_EQ(child.GetModulePath().Text(), "Voxwright.exe");
    EXPECT_EQ(grandchild.GetCOM(), comA);

    parent.InitializeCOM(comB, "Other");
    EXPECT_EQ(child.GetCOM(), comA); // an earlier child keeps its own

    // Asking the parent reaches the grandchild as a direct child too.
    void* out = nullptr;
    ASSERT_TRUE(parent.GetClassObject(7, kIID_Test, &out));
    static_cast<cTestObject*>(out)->Release();
}

TEST_F(ObjectModel, CanUnloadNowWaitsForEveryChildsObjects) {
    cQNCOMModule parent;
    cQNCOMModule child;
    parent.AddChild(&child);
    EXPECT_TRUE(parent.CanUnloadNow());
    // The reference sits on the child alone, yet it must keep the parent from being unloaded.
    child.AddRefModule();
    EXPECT_FALSE(parent.CanUnloadNow());
    child.ReleaseModule();
    EXPECT_TRUE(parent.CanUnloadNow());
    EXPECT_EQ(child.ReleaseModule(), 0u); // at 0 it stays 0
    EXPECT_EQ(child.GetModuleRefCount(), 0u);
}

TEST_F(ObjectModel, ReleaseAtZeroDestroysWithoutWrappingTheCounts) {
    // Never given a reference, so its count is already 0; Release must destroy it without first
    // counting down below 0.
    auto* object = new cTestObject(5);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(cTestObject::destroyed, std::vector<int>{5});
    // The module count did not wrap (checked in TearDown too).
    EXPECT_EQ(QNCOMModule()->GetModuleRefCount(), startCount);
}

TEST_F(ObjectModel, ReferenceCountsMoveTheModuleCount) {
    auto* object = new cTestObject(6);
    EXPECT_EQ(object->AddRef(), 1u);
    EXPECT_EQ(object->AddRef(), 2u);
    // The module counts references and not objects: one object with two references adds 2.
    EXPECT_EQ(QNCOMModule()->GetModuleRefCount(), startCount + 2);
    EXPECT_EQ(object->ReleaseNoDelete(), 1u);
    EXPECT_EQ(object->ReleaseNoDelete(), 0u);
    EXPECT_EQ(object->ReleaseNoDelete(), 0u) << "never destroys, never goes below 0";
    EXPECT_TRUE(cTestObject::destroyed.empty());
    EXPECT_EQ(QNCOMModule()->GetModuleRefCount(), startCount);
    // ReleaseNoDelete leaves the object alive even at 0, so the test has to delete it.
    delete object;
}

TEST_F(ObjectModel, TheProgramsEntryPointsForwardToItsRegistry) {
    // The registry is a static of the process: add a test class once.
    static bool added = false;
    if (!added) {
        QNCOMModule()->AddClass(0x7E570010, Make<9>, 0);
        added = true;
    }
    // True only while no reference from any object is counted in the process-wide module; the
    // object made below turns the answer to false until its Release.
    EXPECT_TRUE(QNDllCanUnloadNow());
    void* out = nullptr;
    ASSERT_TRUE(QNDllGetClassObject(0x7E570010, kIID_Test, &out));
    EXPECT_FALSE(QNDllCanUnloadNow());
    static_cast<cTestObject*>(out)->Release();
    EXPECT_TRUE(QNDllCanUnloadNow());
}

} // namespace
