/*
 * Supplies a scripted application and services whose callbacks write lines to the child's log, so
 * that a test can compare the order of a whole run. RegisterTestApp stores the options and
 * registers Factory and Deleter; RunWithLine then starts the run, in which Factory builds the
 * application from the stored options. The services are created in OnPreInit and deleted with the
 * application.
 */
#include "TestApp.h"

#include "framework/host/QNRunFramework.h"
#include "tests/support/ChildProcess.h"

namespace voxtest {

namespace {
// Factory takes no arguments, so the options reach it through this variable, which has to be set
// before the run starts.
TestAppOptions g_options;

cQNApp* Factory() {
    ChildLog("factory");
    return new cTestApp(g_options);
}

void Deleter(cQNApp* app) {
    ChildLog("deleter");
    delete app;
}
} // namespace

cRecordingService::cRecordingService(std::string name, i32 priority, bool shutdownOk)
    : cQNSystemService(priority), name(std::move(name)), shutdownOk(shutdownOk) {}

bool cRecordingService::Init() {
    ChildLog("init " + name);
    return true;
}

bool cRecordingService::Shutdown() {
    ChildLog("stop " + name);
    return shutdownOk;
}

void cRecordingService::Install() {
    ChildLog("install " + name);
}

cTestApp::cTestApp(TestAppOptions options) : cQNApp("TestApp.exe"), m_options(std::move(options)) {}

// Deletes the services made in OnPreInit, so it must not run before the framework has stopped
// using them.
cTestApp::~cTestApp() {
    for (cRecordingService* service : m_services) {
        delete service;
    }
}

u32 cTestApp::AddRef() {
    // Logged only until OnPreInit, which keeps later references out of the log.
    if (!m_preInitSeen) {
        ChildLog("AddRef");
    }
    return cQNApp::AddRef();
}

u32 cTestApp::Release() {
    // Only the first release after OnExit is logged.
    if (m_exitSeen && !m_releaseLogged) {
        ChildLog("Release");
        m_releaseLogged = true;
    }
    return cQNApp::Release();
}

bool cTestApp::Init() {
    ChildLog("init app");
    return true;
}

bool cTestApp::Tick(u32 n) {
    if (m_options.onTick) {
        m_options.onTick(n);
    }
    return true;
}

void cTestApp::Install() {
    ChildLog("install app");
}

bool cTestApp::Shutdown() {
    ChildLog("stop app");
    // The base class shuts down first, so its part runs even when the options ask for a failure.
    return cQNApp::Shutdown() && m_options.shutdownOk;
}

bool cTestApp::IsHeadless() {
    return m_options.headless;
}

bool cTestApp::OnPreInit() {
    m_preInitSeen = true;
    ChildLog("OnPreInit");
    for (auto& [name, priority] : m_options.services) {
        auto* service = new cRecordingService(name, priority);
        m_services.push_back(service);
        AddService(service);
    }
    if (m_options.onPreInit) {
        m_options.onPreInit();
    }
    return m_options.preInitOk;
}

bool cTestApp::OnServicesStarted() {
    ChildLog("OnServicesStarted");
    if (m_options.onServicesStarted) {
        m_options.onServicesStarted();
    }
    return true;
}

bool cTestApp::OnPreCOM() {
    ChildLog("OnPreCOM");
    return m_options.preComOk;
}

bool cTestApp::OnExit() {
    m_exitSeen = true;
    ChildLog("OnExit");
    return true;
}

void cTestApp::OnCOMInitialized() {
    ChildLog("OnCOMInitialized");
}

void cTestApp::OnRegisterClasses() {
    ChildLog("OnRegisterClasses");
}

void cTestApp::OnPreStartServices() {
    ChildLog("OnPreStartServices");
}

void RegisterTestApp(const TestAppOptions& options) {
    g_options = options;
    QNRegisterApplication(Factory, Deleter);
}

i32 RunWithLine(const std::string& line) {
    cQNCommandLine arguments(line.c_str());
    return QNRunApplication(&arguments);
}

} // namespace voxtest
