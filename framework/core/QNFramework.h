// The framework object: owns the member services, runs the loop, reports fatal errors.
#pragma once

#include "KXException.h"
#include "QNCommandLine.h"
#include "QNLocale.h"
#include "QNLocatorTable.h"
#include "QNMessageQueueManager.h"
#include "QNMessageServer.h"
#include "QNServiceList.h"
#include "QNUnknown.h"

// Names alone are enough here, since these types appear only as pointers. That keeps the headers
// of the higher folders out of this one.
class cIQNApp;
class cQNApp;
class cIQNCOM;
class cQNCOM;
class cIQNDirectories;
class cIQNDebugStream;
class cIQNDisplay;
class cIQNFontManager;
class cQNSoundSystem;
class cQNWinManager;
class cQNWinResourceManager;

// Callers built separately reach the framework through this table of virtual functions. Adding,
// removing or reordering methods shifts the slots, so every module that uses the interface must
// then be rebuilt.
class cIQNFramework : public cIQNUnknown {
public:
    virtual bool QueryService(u32 iid, void** out) = 0;
    // Unlike QueryService, leaves no reference with the caller, who must not release the pointer.
    virtual bool QueryServiceWeak(u32 iid, void** out) = 0;
    virtual cIQNApp* GetApp() = 0;
    virtual cIQNLocale* GetLocale() = 0;
    virtual cIQNMessageQueueManager* GetMessageQueueManager() = 0;
    virtual cQNMessageServer* GetMessageServer() = 0;
    virtual cIQNDirectories* GetDirectories() = 0;
    virtual void* GetReservedB() = 0;
    virtual cIQNFontManager* GetFontManager() = 0;
    virtual cQNSoundSystem* GetSoundSystem() = 0;
    virtual cQNWinManager* GetWinManager() = 0;
    virtual cQNWinResourceManager* GetWinResourceManager() = 0;
    virtual cIQNDisplay* GetDisplay() = 0;
    virtual cQNLocatorTable* GetLocatorTable() = 0;
    virtual void* GetReserved1() = 0;
    virtual bool IsInstallMode() = 0;
    virtual void ReportException(cIQNException* e) = 0;
    virtual void ReportMemoryException(cIQNException* e) = 0;
    virtual void ReportAssertion(cIQNException* a) = 0;
    virtual void ReportUnknownException() = 0;
    virtual void Idle() = 0;
    virtual void Quit(i32 code) = 0;
    virtual void Exit(i32 code) = 0;
    virtual void Debug(u32, u32) = 0;
    virtual void* GetReserved2() = 0;
    virtual cIQNDebugStream* GetDebugStream() = 0;
    virtual void SetReservedA(void* p) = 0;
    virtual void* GetReservedC() = 0;
    virtual void* GetReservedD() = 0;
    virtual cQNCommandLine* GetCommandLine() = 0;

protected:
    // Protected and not virtual, so nobody can delete the framework through the interface.
    ~cIQNFramework() = default;
};

// Still abstract: a derived class supplies the directories, the fonts, the error reports, the loop
// and the services of higher folders. This class keeps the shared state and decides the order of
// starting and stopping.
class cQNFramework : public cQNRefCounted, public cIQNFramework {
public:
    cQNFramework();
    ~cQNFramework() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    // Lowers the count but does not delete at zero, so holding a reference does not keep the
    // framework alive.
    u32 Release() override;
    bool QueryService(u32 iid, void** out) override;
    bool QueryServiceWeak(u32 iid, void** out) override;
    cIQNApp* GetApp() override;
    cIQNLocale* GetLocale() override;
    cIQNMessageQueueManager* GetMessageQueueManager() override;
    cQNMessageServer* GetMessageServer() override;
    void* GetReservedB() override;
    cQNSoundSystem* GetSoundSystem() override;
    cQNLocatorTable* GetLocatorTable() override;
    void* GetReserved1() override;
    bool IsInstallMode() override;
    void Quit(i32 code) override;
    void Exit(i32 code) override;
    void Debug(u32, u32) override;
    void* GetReserved2() override;
    void SetReservedA(void* p) override;
    void* GetReservedC() override;
    void* GetReservedD() override;
    cQNCommandLine* GetCommandLine() override;

    // Class operations.
    virtual void StartServices();
    virtual void StopServices();
    virtual cQNServiceList* GetServiceList();
    virtual cQNCOM* GetCOM() = 0;
    virtual void Run() = 0;

    // Stores a plain pointer; the framework neither counts nor deletes the application. Call it
    // before StartServices, or the application's services are left out.
    void SetApp(cQNApp* app);
    cQNApp* GetAppObject() { return m_app; }
    void SetCommandLine(cQNCommandLine* arguments);

protected:
    // The services that live in folders above this one.
    virtual cIQNSystemService* GetDisplayService() = 0;
    // This and its two neighbours may answer null, and StartServices then goes on without that
    // service. They are not asked in install mode or for a headless application.
    virtual cIQNSystemService* GetWinResourceService() = 0;
    virtual cIQNSystemService* GetSoundService() = 0;
    // Called by StopServices once the services have shut down.
    virtual void DeleteSoundSystem() = 0;

    // Null until a derived class sets it, so GetSoundSystem can answer null. This class does not
    // free it.
    cQNSoundSystem* m_soundSystem = nullptr;

private:
    cQNApp* m_app = nullptr;
    cQNServiceList m_services;
    // Set by SetCommandLine and read by StartServices, so the command line must be handed over
    // first.
    bool m_installMode = false;
    cQNMessageQueueManager m_queueManager;
    cQNMessageServer m_messageServer;
    cQNCommandLine m_commandLine;
    void* m_reservedA = nullptr;
    void* m_reservedB = nullptr;
    cQNLocatorTable m_locatorTable;
    void* m_reservedC = nullptr;
    void* m_reservedD = nullptr;
    cQNLocale m_locale;
};

// The framework pointer: set by the run routine, cleared when the framework is deleted.
cIQNFramework* QNFramework();
// The caller keeps ownership, as only the pointer is stored. QNFrameworkCached ignores a null
// until the first real framework is seen, then no longer follows changes made here.
void QNSetFramework(cQNFramework* framework);
cQNFramework* QNFrameworkObject();

// Copies QNFramework() at its first call and answers that copy from then on.
cIQNFramework* QNFrameworkCached();

// In QNFrameworkPointer.cpp this and the next three accessors use the cached pointer without a
// null test, so a framework must be set before they are called.
cIQNLocale* QNGetLocale();
cQNMessageServer* QNGetMessageServer();
cIQNDirectories* QNGetDirectories();
cQNLocatorTable* QNGetLocatorTable();

// The data directory followed by "Res\".
void QNGetResourcePath(cQNString* out);
