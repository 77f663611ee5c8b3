// What the test libraries (TestModule.cpp, built in several variants) and the tests that
// load them agree on: class ids, locator entries and a probe of the module's own state.
#pragma once

#include "framework/core/QNCOMModule.h"
#include "framework/core/QNUnknown.h"

class cIQNFramework;

enum : u32 {
    kIID_TestModuleProbe = 0x7E5F0001,
    // Reported by TestModuleA with version 1 and by TestModuleB with version 2.
    kCLSID_TestVersioned = 0x7E5C0001,
    // Reported by both with version 1.
    kCLSID_TestEqualVersions = 0x7E5C0002,
    // Reported by TestModuleA; the tests enter it in the program's registry too.
    kCLSID_TestAlsoInProgram = 0x7E5C0003,
};

// Each variant's own class: 0x7E500A01 for A, 0x7E500B01 for B, and so on.
constexpr u32 TestModuleClass(u32 tag) {
    return 0x7E500001u | (tag << 8);
}

// Tags of the variants.
enum : u32 {
    kTestModuleA = 0xA,
    kTestModuleB = 0xB,
    kTestModuleInitFails = 0xC,
    kTestModuleNoEnum = 0xD,
    kTestModuleRegisterFails = 0xE,
};

// Every object of a test library answers this; its answers are the library's own state.
class cITestModuleProbe : public cIQNUnknown {
public:
    virtual u32 GetTag() = 0;
    virtual cQNCOMModule* GetRegistry() = 0;
    virtual u32 GetLiveCount() = 0;
    virtual u32 GetInitCount() = 0;
    virtual u32 GetAppRegisterCount() = 0;
    virtual cIQNFramework* GetFramework() = 0;
    virtual void GetModulePath(cIQNString* out) = 0;

protected:
    ~cITestModuleProbe() = default;
};
