// The application base: the one object a program supplies to the framework.
#pragma once

#include "QNHandlerChain.h"
#include "QNServiceList.h"
#include "QNString.h"
#include "QNSystemService.h"

class cIQNFramework;

class cIQNApp : public cIQNUnknown {
public:
    virtual bool AddService(cIQNSystemService* service) = 0;
    virtual const char* GetName() = 0;
    virtual bool OnPreInit() = 0;
    virtual bool OnServicesStarted() = 0;
    virtual bool OnPreCOM() = 0;
    virtual bool OnExit() = 0;
    virtual cIQNFramework* GetFramework() = 0;
    virtual cIQNCommandProvider* GetCommandProvider() = 0;
    virtual void OnCOMInitialized() = 0;
    virtual void OnRegisterClasses() = 0;
    virtual void OnPreStartServices() = 0;

protected:
    ~cIQNApp() = default;
};

class cQNApp : public cQNSystemService, public cIQNApp {
public:
    explicit cQNApp(const char* name);
    ~cQNApp() override;

    // Service part.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    // Deletes the command-provider chain, which releases its providers. A derived
    // application that replaces it calls this one.
    bool Shutdown() override;
    virtual bool IsHeadless();
    virtual cQNServiceList* GetServiceList();

    // Application interface.
    bool AddService(cIQNSystemService* service) override;
    const char* GetName() override;
    bool OnPreInit() override;
    bool OnServicesStarted() override;
    bool OnPreCOM() override;
    bool OnExit() override;
    cIQNFramework* GetFramework() override;
    // No reference is added; null after Shutdown.
    cIQNCommandProvider* GetCommandProvider() override;
    void OnCOMInitialized() override;
    void OnRegisterClasses() override;
    void OnPreStartServices() override;

    cIQNApp* GetAppInterface() { return this; }
    cIQNSystemService* GetService() { return this; }

private:
    cQNServiceList m_services;
    cQNString m_name;
    cQNHandlerChain* m_commandProvider; // until Shutdown
};

// The application factory and deleter, registered by the program's static initialisers
// before the program entry runs.
using QNAppFactory = cQNApp* (*)();
using QNAppDeleter = void (*)(cQNApp*);

void QNRegisterApplication(QNAppFactory factory, QNAppDeleter deleter);
QNAppFactory QNGetAppFactory();
QNAppDeleter QNGetAppDeleter();
