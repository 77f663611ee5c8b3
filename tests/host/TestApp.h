// A recording application for the run-routine scenarios; every hook writes a line to
// the child's log.
#pragma once

#include "framework/core/QNApp.h"

#include <functional>
#include <string>
#include <vector>

namespace voxtest {

class cRecordingService : public cQNSystemService {
public:
    cRecordingService(std::string name, i32 priority, bool shutdownOk = true);
    u32 Release() override { return ReleaseNoDelete(); }
    bool Init() override;
    bool Shutdown() override;
    void Install() override;

    std::string name;
    bool shutdownOk;
};

struct TestAppOptions {
    bool preInitOk = true;
    bool preComOk = true;
    bool headless = false;
    bool shutdownOk = true;
    std::vector<std::pair<std::string, i32>> services; // added in OnPreInit
    std::function<void()> onPreInit;
    std::function<void()> onServicesStarted;
    std::function<void(u32)> onTick; // the application's own service tick
};

class cTestApp : public cQNApp {
public:
    explicit cTestApp(TestAppOptions options);
    ~cTestApp() override;

    u32 AddRef() override;
    u32 Release() override;
    bool Init() override;
    bool Tick(u32 n) override;
    void Install() override;
    bool Shutdown() override;
    bool IsHeadless() override;

    bool OnPreInit() override;
    bool OnServicesStarted() override;
    bool OnPreCOM() override;
    bool OnExit() override;
    void OnCOMInitialized() override;
    void OnRegisterClasses() override;
    void OnPreStartServices() override;

private:
    TestAppOptions m_options;
    std::vector<cRecordingService*> m_services;
    bool m_preInitSeen = false;
    bool m_exitSeen = false;
    bool m_releaseLogged = false;
};

// Registers a factory and deleter for cTestApp with these options (child side).
void RegisterTestApp(const TestAppOptions& options);

// Runs QNRunApplication on the line; answers its exit code (child side).
i32 RunWithLine(const std::string& line);

} // namespace voxtest
