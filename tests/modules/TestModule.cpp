// A test library made by the export rule from the shared framework sources. One source,
// several variants chosen by compile definitions:
//   VOX_TEST_MODULE_TAG       the variant's tag (TestModuleProbe.h)
//   VOX_TEST_INIT_FAILS       QNDllInitializeCOM answers false
//   VOX_TEST_REGISTER_FAILS   QNDllAppRegister answers false and posts nothing
// A variant without QNDllEnumClassObjects is made by leaving that name out of its exports.
#include "TestModuleProbe.h"

#include "framework/core/QNLocatorTable.h"
#include "framework/core/QNString.h"

#include <cstdio>
#include <map>
#include <string>

#ifndef VOX_TEST_MODULE_TAG
#error "VOX_TEST_MODULE_TAG names the variant"
#endif

namespace {

constexpr u32 kTag = VOX_TEST_MODULE_TAG;

u32 g_initCount = 0;
u32 g_appRegisterCount = 0;

class cTestModuleRegistry : public cQNCOMModule {
public:
    bool InitializeCOM(cIQNCOM* com, const char* modulePath) override {
        ++g_initCount;
#ifdef VOX_TEST_INIT_FAILS
        (void)com;
        (void)modulePath;
        return false;
#else
        return cQNCOMModule::InitializeCOM(com, modulePath);
#endif
    }

    bool AppRegister(cQNLocatorTable* table) override {
        ++g_appRegisterCount;
#ifdef VOX_TEST_REGISTER_FAILS
        (void)table;
        return false;
#else
        if (!table) {
            return false;
        }
        char host[16];
        std::snprintf(host, sizeof host, "0x%08X", static_cast<unsigned>(kTag << 12 | 1));
        cQNString hostText(host);
        cQNString rest("1");
        cQNString entry;
        return table->Compose("testmod", &hostText, &rest, &entry) && table->Add(&entry);
#endif
    }
};

class cTestProbe : public cQNRefCounted, public cITestModuleProbe {
public:
    bool QueryInterface(u32 iid, void** out) override {
        if (out && iid == kIID_TestModuleProbe) {
            *out = static_cast<cITestModuleProbe*>(this);
            AddRef();
            return true;
        }
        return cQNRefCounted::QueryInterface(iid, out);
    }
    u32 AddRef() override { return cQNRefCounted::AddRef(); }
    u32 Release() override { return cQNRefCounted::Release(); }

    u32 GetTag() override { return kTag; }
    cQNCOMModule* GetRegistry() override { return QNCOMModule(); }
    u32 GetLiveCount() override { return QNCOMModule()->GetModuleRefCount(); }
    u32 GetInitCount() override { return g_initCount; }
    u32 GetAppRegisterCount() override { return g_appRegisterCount; }
    cIQNFramework* GetFramework() override { return QNCOMModule()->GetFramework(); }
    void GetModulePath(cIQNString* out) override {
        cQNString path = QNCOMModule()->GetModulePath();
        out->AssignFrom(&path);
    }

    // A template instance of the library's own, which must stay out of its exports.
    std::map<std::string, int> values;
};

cIQNUnknown* CreateProbe() {
    auto* probe = new cTestProbe;
    probe->values["made"] = 1;
    return static_cast<cQNRefCounted*>(probe);
}

} // namespace

cQNCOMModule* QNCOMModule() {
    static cQNCOMModule* const module = [] {
        static cTestModuleRegistry instance;
        instance.AddClass(TestModuleClass(kTag), CreateProbe, 0);
        if (kTag == kTestModuleA) {
            instance.AddClass(kCLSID_TestVersioned, CreateProbe, 1);
            instance.AddClass(kCLSID_TestEqualVersions, CreateProbe, 1);
            instance.AddClass(kCLSID_TestAlsoInProgram, CreateProbe, 0);
        } else if (kTag == kTestModuleB) {
            instance.AddClass(kCLSID_TestVersioned, CreateProbe, 2);
            instance.AddClass(kCLSID_TestEqualVersions, CreateProbe, 1);
        }
        return &instance;
    }();
    return module;
}
