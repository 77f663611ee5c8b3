// The editor's application object.
#pragma once

#include "framework/core/QNApp.h"

class cEditorApp : public cQNApp {
public:
    cEditorApp();
    ~cEditorApp() override;

    bool Init() override;
    bool Shutdown() override;

    bool OnPreInit() override;
    void OnRegisterClasses() override;

    bool PreInit();
    void RegisterLibraries();
};

cQNApp* CreateEditorApp();
void DestroyEditorApp(cQNApp* app);
