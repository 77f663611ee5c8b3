/*
 * Collects the program's services in one list, starts and stops them together, and answers
 * interface queries by asking them in turn. The accessors hand out members that live as long as
 * the framework object. SetApp and SetCommandLine must come before StartServices, which reads the
 * application and the install mode to decide what joins the list. Quitting only posts a message,
 * so control returns to the caller.
 */
#include "QNFramework.h"

#include "QNApp.h"
#include "QNDirectoriesW95.h"

#include "platform/PlatQueue.h"

void QNGetResourcePath(cQNString* out) {
    if (!out) {
        return;
    }
    cQNString path(QNGetDirectories()->GetDataDirectory());
    path.Append("Res\\");
    out->AssignFrom(&path);
}

cQNFramework::cQNFramework() = default;

cQNFramework::~cQNFramework() = default;

bool cQNFramework::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    // Both bases lead to cIQNUnknown, so a direct cast would be ambiguous. Going through
    // cQNRefCounted gives the same unknown pointer for each query.
    if (iid == kIID_IQNFramework) {
        *out = static_cast<cIQNFramework*>(this);
    } else if (iid == kIID_IQNUnknown) {
        *out = static_cast<cIQNUnknown*>(static_cast<cQNRefCounted*>(this));
    } else {
        return false;
    }
    AddRef();
    return true;
}

u32 cQNFramework::AddRef() {
    return cQNRefCounted::AddRef();
}

// The framework object is deleted by the run routine, never by its count.
u32 cQNFramework::Release() {
    return ReleaseNoDelete();
}

// The first service that knows the interface wins. The walk has to stop at true, or a later
// service would overwrite found and out. The caller owns the reference that was taken.
bool cQNFramework::QueryService(u32 iid, void** out) {
    bool found = false;
    m_services.ForEachAscending([&](cIQNSystemService* service) {
        found = service->QueryInterface(iid, out);
        return found;
    });
    return found;
}

bool cQNFramework::QueryServiceWeak(u32 iid, void** out) {
    cIQNSystemService* answered = nullptr;
    m_services.ForEachAscending([&](cIQNSystemService* service) {
        if (service->QueryInterface(iid, out)) {
            answered = service;
            return true;
        }
        return false;
    });
    if (!answered) {
        return false;
    }
    // Gives back the reference taken by QueryInterface. The pointer in out is only borrowed and
    // holds while the service itself lives.
    answered->Release();
    return true;
}

cIQNApp* cQNFramework::GetApp() {
    return m_app ? m_app->GetAppInterface() : nullptr;
}

cIQNLocale* cQNFramework::GetLocale() {
    return &m_locale;
}

cIQNMessageQueueManager* cQNFramework::GetMessageQueueManager() {
    return &m_queueManager;
}

cQNMessageServer* cQNFramework::GetMessageServer() {
    return &m_messageServer;
}

void* cQNFramework::GetReservedB() {
    return m_reservedB;
}

cQNSoundSystem* cQNFramework::GetSoundSystem() {
    return m_soundSystem;
}

cQNLocatorTable* cQNFramework::GetLocatorTable() {
    return &m_locatorTable;
}

void* cQNFramework::GetReserved1() {
    return nullptr;
}

bool cQNFramework::IsInstallMode() {
    return m_installMode;
}

void cQNFramework::Quit(i32 code) {
    plat::PostQuitMessage(code);
}

// Does the same as Quit: it posts the code and returns, and does not end the process on the spot.
void cQNFramework::Exit(i32 code) {
    Quit(code);
}

void cQNFramework::Debug(u32, u32) {
    throw cKXException(cQNString("No debugging in Release mode"));
}

void* cQNFramework::GetReserved2() {
    return nullptr;
}

void cQNFramework::SetReservedA(void* p) {
    m_reservedA = p;
}

void* cQNFramework::GetReservedC() {
    return m_reservedC;
}

void* cQNFramework::GetReservedD() {
    return m_reservedD;
}

cQNCommandLine* cQNFramework::GetCommandLine() {
    return &m_commandLine;
}

cQNServiceList* cQNFramework::GetServiceList() {
    return &m_services;
}

void cQNFramework::SetApp(cQNApp* app) {
    m_app = app;
}

// Keeps a copy, so the caller's object may go afterwards. Install mode is switched on when
// "-Install" is found at any index, 0 included, and a later call without it does not switch it
// off.
void cQNFramework::SetCommandLine(cQNCommandLine* arguments) {
    if (!arguments) {
        return;
    }
    m_commandLine.CopyFrom(*arguments);
    cQNString install("-Install");
    if (m_commandLine.FindExact(&install) >= 0) {
        m_installMode = true;
    }
}

// In install mode only the directories service joins the list. A headless application gets the
// queue manager and its own services, but no window resources, sound or display.
void cQNFramework::StartServices() {
    const bool headless = m_app && m_app->IsHeadless();
    if (cIQNDirectories* directories = GetDirectories()) {
        cIQNSystemService* service = nullptr;
        if (directories->QueryInterface(kIID_IQNSystemService,
                                        reinterpret_cast<void**>(&service))) {
            m_services.Add(service);
            // Returns the reference from QueryInterface once the list has the service.
            service->Release();
        }
    }
    GetDebugStream();
    if (!m_installMode) {
        m_services.Add(&m_queueManager);
        if (m_app) {
            m_services.Add(m_app->GetService());
            m_services.AddAll(m_app->GetServiceList());
        }
        if (!headless) {
            if (cIQNSystemService* service = GetWinResourceService()) {
                m_services.Add(service);
            }
            if (cIQNSystemService* service = GetSoundService()) {
                m_services.Add(service);
            }
            if (cIQNSystemService* service = GetDisplayService()) {
                m_services.Add(service);
            }
        }
    }
    m_locale.Reserved1();
    // A failed start posts quit code -1 and the method still returns normally, so the message loop
    // is what ends the run.
    if (!m_services.InitAll()) {
        Exit(-1);
    }
}

// The sound system is deleted last, after ShutdownAll has succeeded, because its service is one of
// those in the list.
void cQNFramework::StopServices() {
    if (!m_services.ShutdownAll()) {
        throw cKXException(cQNString("Error shutting down available services"));
    }
    DeleteSoundSystem();
}
