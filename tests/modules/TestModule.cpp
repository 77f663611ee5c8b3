// A test library made by the export rule from the shared framework sources. One source,
// several variants chosen by compile definitions:
//   VOX_TEST_MODULE_TAG       the variant's tag (TestModuleProbe.h)
//   VOX_TEST_INIT_FAILS       QNDllInitializeCOM answers false
//   VOX_TEST_REGISTER_FAILS   QNDllAppRegister answers false and posts nothing
//   VOX_TEST_MSGBOX           posts "QNMsgBoxCMDID" and provides the message-box command
// A variant without QNDllEnumClassObjects is made by leaving that name out of its exports.
#include "TestModuleProbe.h"

#include "framework/core/IQNCommand.h"
#include "framework/core/QNHandlerChain.h"
#include "framework/core/QNLocatorTable.h"
#include "framework/core/QNString.h"
#include "framework/core/QNVariant.h"

#include <cinttypes>
#include <cstdio>
#include <deque>
#include <map>
#include <string>

#ifndef VOX_TEST_MODULE_TAG
#error "VOX_TEST_MODULE_TAG names the variant"
#endif

namespace {

// Builds a small loadable library whose registry, classes and counters let a test see which
// library answered and what was called in it. The first call of QNCOMModule fills the registry
// with the classes of the variant's tag; InitializeCOM and AppRegister then count their calls and
// succeed or fail as the variant demands. Probes made from the registry report the library's own
// state. In the message-box variant a provider makes commands, and both work on one shared state:
// the test sets the answer there through the provider, and the commands leave their arguments in
// it.
constexpr u32 kTag = VOX_TEST_MODULE_TAG;

// Both counters go up before a variant decides to fail, so refused calls are counted too.
u32 g_initCount = 0;
u32 g_appRegisterCount = 0;

class cTestModuleRegistry : public cQNCOMModule {
public:
    bool InitializeCOM(cIQNCOM* com, const char* modulePath) override {
        ++g_initCount;
#ifdef VOX_TEST_INIT_FAILS
        (void)com;
        (void)modulePath;
        // The base class is not called, so this variant fails without any of the base's
        // initialisation having run.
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
        // A null table is refused, but the call has already been counted.
        if (!table) {
            return false;
        }
#ifdef VOX_TEST_MSGBOX
        // The numbers as a library of 32-bit words writes them, on any long.
        char classText[16];
        char versionText[16];
        std::snprintf(classText, sizeof classText, "0x%08" PRIX32,
                      static_cast<uint32_t>(kCLSID_TestMsgBoxCommand));
        // The buffers hold 16 characters; "0x", eight digits and the terminator need 11.
        std::snprintf(versionText, sizeof versionText, "0x%08" PRIX32,
                      static_cast<uint32_t>(kTestMsgBoxVersion));
        cQNString classId(classText);
        cQNString version(versionText);
        cQNString msgBoxEntry;
        // When this entry can't be composed or added, the whole registration fails and the
        // library's own entry below is not tried.
        if (!table->Compose("QNMsgBoxCMDID", &classId, &version, &msgBoxEntry) ||
            !table->Add(&msgBoxEntry)) {
            return false;
        }
#endif
        char host[16];
        // The shift binds before the or, so tag 0xA gives "0x0000A001" and tag 0xF gives
        // "0x0000F001": the variants' entries can't collide.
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
    // Handles the probe interface alone. Other ids, and a null out, are left to the base class.
    bool QueryInterface(u32 iid, void** out) override {
        if (out && iid == kIID_TestModuleProbe) {
            *out = static_cast<cITestModuleProbe*>(this);
            AddRef();
            return true;
        }
        return cQNRefCounted::QueryInterface(iid, out);
    }
    // AddRef and Release come in through both bases, so they are passed on to the single count in
    // cQNRefCounted.
    u32 AddRef() override { return cQNRefCounted::AddRef(); }
    u32 Release() override { return cQNRefCounted::Release(); }

    u32 GetTag() override { return kTag; }
    // Calls the function at the end of this source, so the caller gets this library's registry and
    // not its own.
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
    // Using the map makes the library contain the template's code, which declaring it alone would
    // not ensure.
    probe->values["made"] = 1;
    // cIQNUnknown is reached through both bases, so the cast has to name one of them. No reference
    // is added here.
    return static_cast<cQNRefCounted*>(probe);
}

#ifdef VOX_TEST_MSGBOX
// What the test set, and what the command saw.
struct sMsgBoxState {
    // Stays for as long as the library is loaded and is shared by all its commands and providers.
    // Without a SetAnswer, a command succeeds with this type and value.
    u32 answerType = kQNVariantU32;
    u32 answer = 0x5301814A;
    bool executes = true;
    bool provides = true;
    u32 runs = 0;
    std::string text;
    std::string caption;
    u32 style = 0;
} g_msgBox;

// The message-box command: two texts and an integer in, one integer out.
class cMsgBoxCommand : public cIQNCommand {
public:
    // Every queued variant holds the reference taken in Push, so whatever was not popped has to be
    // released here.
    ~cMsgBoxCommand() {
        for (auto* queue : {&m_arguments, &m_results}) {
            for (cQNVariant* v : *queue) {
                v->Release();
            }
        }
    }
    bool QueryInterface(u32 iid, void** out) override {
        if (!out || (iid != kIID_IQNCommand && iid != kIID_IQNUnknown)) {
            return false;
        }
        *out = static_cast<cIQNCommand*>(this);
        AddRef();
        return true;
    }
    u32 AddRef() override { return QNCountedAddRef(m_count); }
    u32 Release() override {
        // The count is kept in a local because the member is gone once the object deletes itself.
        const u32 count = QNCountedRelease(m_count);
        if (count == 0) {
            delete this;
        }
        return count;
    }
    bool PushArgument(cQNVariant* value) override { return Push(&m_arguments, value); }
    bool PopArgument(cQNVariant** out) override { return Pop(&m_arguments, out); }
    u32 ArgumentCount() override { return static_cast<u32>(m_arguments.size()); }
    bool ForEachArgumentPair(QNCommandPairCallback, QNWord) override { return false; }
    bool PushResult(cQNVariant* value) override { return Push(&m_results, value); }
    bool PopResult(cQNVariant** out) override { return Pop(&m_results, out); }
    u32 ResultCount() override { return static_cast<u32>(m_results.size()); }
    bool ForEachResultPair(QNCommandPairCallback, QNWord) override { return false; }
    bool AddArgumentPair(u32, u32) override { return false; }
    bool AddResultPair(u32, u32) override { return false; }

    bool Execute() override {
        // Checked before anything is popped, so a call with a wrong number or type of arguments
        // leaves the queue as it was and does not count as a run.
        if (m_arguments.size() != 3 || m_arguments[0]->GetType() != kQNVariantText ||
            m_arguments[1]->GetType() != kQNVariantText ||
            m_arguments[2]->GetType() != kQNVariantU32) {
            return false;
        }
        cQNVariant* text = nullptr;
        cQNVariant* caption = nullptr;
        cQNVariant* style = nullptr;
        // Arguments leave in the order they were pushed: text, caption, style. Each pop hands over
        // the queue's reference, hence the three releases below.
        PopArgument(&text);
        PopArgument(&caption);
        PopArgument(&style);
        ++g_msgBox.runs;
        // Copied before the variants are released, since the text belongs to them.
        g_msgBox.text.assign(text->GetText(), text->GetCount());
        g_msgBox.caption.assign(caption->GetText(), caption->GetCount());
        g_msgBox.style = *style->GetU32();
        text->Release();
        caption->Release();
        style->Release();
        // A refused run has still used up its arguments and been recorded; only the result is
        // missing.
        if (!g_msgBox.executes) {
            return false;
        }
        auto* result = new cQNVariant(g_msgBox.answer, g_msgBox.answerType);
        // Holds the variant while PushResult takes a reference for the queue. Releasing it
        // afterwards leaves the queue's reference in charge.
        result->AddRef();
        PushResult(result);
        result->Release();
        return true;
    }

private:
    static bool Push(std::deque<cQNVariant*>* queue, cQNVariant* value) {
        if (!value) {
            return false;
        }
        value->AddRef();
        queue->push_back(value);
        return true;
    }
    // Moves the queue's reference to the caller without adding one, so the caller must release the
    // variant. With an empty queue or a null out, nothing is written.
    static bool Pop(std::deque<cQNVariant*>* queue, cQNVariant** out) {
        if (!out || queue->empty()) {
            return false;
        }
        *out = queue->front();
        queue->pop_front();
        return true;
    }

    u32 m_count = 0;
    std::deque<cQNVariant*> m_arguments;
    std::deque<cQNVariant*> m_results;
};

class cMsgBoxProvider : public cIQNCommandProvider, public cITestMsgBoxControl {
public:
    bool QueryInterface(u32 iid, void** out) override {
        if (!out) {
            return false;
        }
        // Each base has its own part of the object, so the pointer has to be cast to the interface
        // that was asked for.
        if (iid == kIID_IQNCommandProvider || iid == kIID_IQNUnknown) {
            *out = static_cast<cIQNCommandProvider*>(this);
        } else if (iid == kIID_TestMsgBoxControl) {
            *out = static_cast<cITestMsgBoxControl*>(this);
        } else {
            return false;
        }
        AddRef();
        return true;
    }
    u32 AddRef() override { return QNCountedAddRef(m_count); }
    u32 Release() override {
        const u32 count = QNCountedRelease(m_count);
        if (count == 0) {
            delete this;
        }
        return count;
    }
    bool Dispatch(u32 clsid, u32 iid, void** out) override { return GetCommand(clsid, iid, out); }
    bool Add(cIQNCommandProvider*) override { return false; }
    bool GetCommand(u32 clsid, u32 iid, void** out) override {
        if (clsid != kCLSID_TestMsgBoxCommand || !g_msgBox.provides) {
            return false;
        }
        auto* command = new cMsgBoxCommand;
        // A new command starts with a count of 0, and a successful query takes the first
        // reference. On failure, which includes a null out, nobody holds it, so it is deleted
        // directly.
        if (!command->QueryInterface(iid, out)) {
            delete command;
            return false;
        }
        return true;
    }

    // Read when a command executes, so it also affects commands made earlier. SetProvides, by
    // contrast, only decides whether new ones are made.
    void SetAnswer(u32 type, u32 value, bool executes) override {
        g_msgBox.answerType = type;
        g_msgBox.answer = value;
        g_msgBox.executes = executes;
    }
    void SetProvides(bool provides) override { g_msgBox.provides = provides; }
    u32 GetRuns() override { return g_msgBox.runs; }
    void GetLastCall(cIQNString* text, cIQNString* caption, u32* style) override {
        // Handed over as a C string, so a recorded text with a zero character in it is cut there.
        text->Assign(g_msgBox.text.c_str());
        caption->Assign(g_msgBox.caption.c_str());
        *style = g_msgBox.style;
    }

private:
    u32 m_count = 0;
};

cIQNUnknown* CreateMsgBoxProvider() {
    return static_cast<cIQNCommandProvider*>(new cMsgBoxProvider);
}
#endif

} // namespace

cQNCOMModule* QNCOMModule() {
    // The static is initialised once, on the first call, so the classes are entered a single time
    // and before any caller sees the registry.
    static cQNCOMModule* const module = [] {
        static cTestModuleRegistry instance;
        instance.AddClass(TestModuleClass(kTag), CreateProbe, 0);
        if (kTag == kTestModuleA) {
            // Libraries A and B both enter these two ids. For the first, 2 stands against 1 and
            // the version can decide; for the second, 1 against 1 leaves a tie.
            instance.AddClass(kCLSID_TestVersioned, CreateProbe, 1);
            instance.AddClass(kCLSID_TestEqualVersions, CreateProbe, 1);
            instance.AddClass(kCLSID_TestAlsoInProgram, CreateProbe, 0);
        }
#ifdef VOX_TEST_MSGBOX
        instance.AddClass(kCLSID_TestMsgBoxProvider, CreateMsgBoxProvider, 0);
#endif
        if (kTag == kTestModuleB) {
            instance.AddClass(kCLSID_TestVersioned, CreateProbe, 2);
            instance.AddClass(kCLSID_TestEqualVersions, CreateProbe, 1);
        }
        return &instance;
    }();
    return module;
}
