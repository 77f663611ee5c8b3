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
    kTestModuleMsgBox = 0xF,
};

// The message-box variant (VOX_TEST_MSGBOX) posts "QNMsgBoxCMDID" for the command class
// with this version and makes the command through its provider, a class of its own. The
// command answers what the test set through the provider's control.
enum : u32 {
    kCLSID_TestMsgBoxCommand = 0x03728C87,
    kTestMsgBoxVersion = 0x20240501,
    kCLSID_TestMsgBoxProvider = 0x7E5C0010,
    kIID_TestMsgBoxControl = 0x7E5F0002,
};

class cITestMsgBoxControl : public cIQNUnknown {
public:
    // What the next Execute pushes (a variant of that type and value), whether Execute
    // answers true at all, and whether the provider makes commands.
    virtual void SetAnswer(u32 type, u32 value, bool executes) = 0;
    virtual void SetProvides(bool provides) = 0;
    // The runs that got their three arguments, and the last run's arguments.
    virtual u32 GetRuns() = 0;
    virtual void GetLastCall(cIQNString* text, cIQNString* caption, u32* style) = 0;

protected:
    ~cITestMsgBoxControl() = default;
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
