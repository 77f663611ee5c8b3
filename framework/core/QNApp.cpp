/*
 * Keeps the factory and deleter that a program registers, and supplies the default behaviour of an
 * application. The hooks answer true or do nothing, so a derived application overrides just those
 * it needs. The command-provider chain is made with the application and goes at Shutdown, or in
 * the destructor if Shutdown never ran.
 */
#include "QNApp.h"

#include "QNFramework.h"

namespace {
// Constant-initialised, so static initialisers of any order may register.
QNAppFactory g_factory = nullptr;
QNAppDeleter g_deleter = nullptr;
} // namespace

void QNRegisterApplication(QNAppFactory factory, QNAppDeleter deleter) {
    g_factory = factory;
    g_deleter = deleter;
}

QNAppFactory QNGetAppFactory() {
    return g_factory;
}

QNAppDeleter QNGetAppDeleter() {
    return g_deleter;
}

cQNApp::cQNApp(const char* name)
    : cQNSystemService(kPriorityApplication), m_name(name), m_commandProvider(new cQNHandlerChain) {
}

// In install mode Shutdown never ran.
cQNApp::~cQNApp() {
    delete m_commandProvider;
}

bool cQNApp::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNApp) {
        *out = static_cast<cIQNApp*>(this);
        AddRef();
        return true;
    }
    return cQNSystemService::QueryInterface(iid, out);
}

// Both bases declare AddRef and Release; overriding them once here makes the service side and the
// application side share one count.
u32 cQNApp::AddRef() {
    return cQNSystemService::AddRef();
}

u32 cQNApp::Release() {
    return ReleaseNoDelete();
}

bool cQNApp::Shutdown() {
    delete m_commandProvider;
    // Clearing the pointer keeps the destructor from deleting the chain a second time.
    m_commandProvider = nullptr;
    return true;
}

bool cQNApp::IsHeadless() {
    return false;
}

cQNServiceList* cQNApp::GetServiceList() {
    return &m_services;
}

bool cQNApp::AddService(cIQNSystemService* service) {
    m_services.Add(service);
    return true;
}

const char* cQNApp::GetName() {
    return m_name.c_str();
}

bool cQNApp::OnPreInit() {
    return true;
}

bool cQNApp::OnServicesStarted() {
    return true;
}

bool cQNApp::OnPreCOM() {
    return true;
}

bool cQNApp::OnExit() {
    return true;
}

cIQNFramework* cQNApp::GetFramework() {
    return QNFramework();
}

cIQNCommandProvider* cQNApp::GetCommandProvider() {
    return m_commandProvider;
}

void cQNApp::OnCOMInitialized() {}

void cQNApp::OnRegisterClasses() {}

void cQNApp::OnPreStartServices() {}
