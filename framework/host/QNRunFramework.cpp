/*
 * Takes an application through its whole life: framework, application object, start-up hooks,
 * services, message loop and shutdown. The stages report through the process-wide exit code rather
 * than a return value. An exception from any stage ends in one handler. The accessors at the end
 * go through the cached framework pointer, so they need a framework to be set.
 */
#include "QNRunFramework.h"

#include "QNFrameworkW95.h"

#include "framework/core/QNApp.h"

#include "platform/PlatSystem.h"

#include <new>

i32 QNRunApplication(cQNCommandLine* arguments) {
    QNRunFramework(arguments);
    return QNGetExitCode();
}

cQNFramework* QNNewFramework() {
    return new (std::nothrow) cQNFrameworkW95();
}

void QNDeleteFramework(cQNFramework* framework) {
    if (framework) {
        // Deletes at once, whatever the reference count says.
        delete static_cast<cQNRefCounted*>(framework);
    }
}

void QNShutdownFramework() {
    cQNFramework* framework = QNFrameworkObject();
    if (!framework) {
        return;
    }
    // Services stop while the application still exists, and the application goes before its
    // framework. The global pointer is cleared last, so code run by the destructors can still find
    // it.
    framework->StopServices();
    if (QNAppDeleter deleter = QNGetAppDeleter()) {
        deleter(framework->GetAppObject());
    }
    framework->SetApp(nullptr);
    QNDeleteFramework(framework);
    QNSetFramework(nullptr);
}

void QNRunFramework(cQNCommandLine* arguments) {
    try {
        QNSetExitCode(1);
        cQNFramework* framework = QNNewFramework();
        if (!framework) {
            QNSetExitCode(-1);
            return;
        }
        // Set before the factory runs, so that the application's constructor can already reach the
        // framework.
        QNSetFramework(framework);
        framework->SetCommandLine(arguments);

        QNAppFactory factory = QNGetAppFactory();
        cQNApp* app = factory ? factory() : nullptr;
        if (!app) {
            // Nothing to run: leave as after a refused pre-initialisation.
            QNSetExitCode(-1);
            return;
        }
        app->AddRef();
        framework->SetApp(app);
        cIQNApp* hooks = app->GetAppInterface();
        if (!hooks->OnPreInit() || !hooks->OnPreCOM()) {
            QNSetExitCode(-1);
            return;
        }

        cQNCOM* com = framework->GetCOM();
        // The running mark depends on success, but the COM service joins the list either way.
        if (com->Initialize()) {
            com->SetRunning(true);
        }
        framework->GetServiceList()->Add(com->GetService());

        hooks->OnCOMInitialized();
        hooks->OnPreStartServices();
        framework->StartServices();
        hooks->OnServicesStarted();

        if (framework->IsInstallMode()) {
            framework->GetServiceList()->InstallAll();
            QNShutdownFramework();
            // Set after the shutdown, so it overrides a code left by the services.
            QNSetExitCode(1);
            return;
        }
        // A headless run returns with its services started and the framework still set; neither
        // the loop nor the shutdown follows.
        if (app->IsHeadless()) {
            QNSetExitCode(1);
            return;
        }
        framework->Run();
        hooks->OnExit();
        app->Release();
        QNShutdownFramework();
    } catch (...) {
        // Set first, so the code is right even if reporting fails.
        QNSetExitCode(-1);
        cIQNFramework* framework = QNFramework();
        try {
            if (framework) {
                framework->ReportUnknownException();
            }
        } catch (...) {
            // Each fallback needs less than the one before: the error box, then the framework's
            // exit, then the bare platform exit.
            try {
                if (framework) {
                    framework->Exit(-1);
                }
            } catch (...) {
                plat::FatalExit(-1);
            }
            plat::FatalExit(-1);
        }
    }
}

cIQNFontManager* QNGetFontManager() {
    return QNFrameworkCached()->GetFontManager();
}

cQNSoundSystem* QNGetSoundSystem() {
    return QNFrameworkCached()->GetSoundSystem();
}

cQNWinManager* QNGetWinManager() {
    return QNFrameworkCached()->GetWinManager();
}

cQNWinResourceManager* QNGetWinResourceManager() {
    return QNFrameworkCached()->GetWinResourceManager();
}

cIQNDisplay* QNGetDisplay() {
    return QNFrameworkCached()->GetDisplay();
}
