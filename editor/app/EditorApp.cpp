#include "EditorApp.h"

#include "EditorClassDirector.h"

#include "framework/core/QNCOM.h"

#include <new>

cEditorApp::cEditorApp() : cQNApp("Voxwright.exe") {}

cEditorApp::~cEditorApp() = default;

bool cEditorApp::Init() {
    return true;
}

bool cEditorApp::Shutdown() {
    return cQNApp::Shutdown();
}

bool cEditorApp::OnPreInit() {
    return PreInit();
}

void cEditorApp::OnRegisterClasses() {
    RegisterLibraries();
}

bool cEditorApp::PreInit() {
    return true;
}

// A library that is missing is skipped; its classes then cannot be created.
void cEditorApp::RegisterLibraries() {
    if (cIQNCOM* com = QNCOM()) {
        com->AddLibrary("Graven.dll");
        com->AddLibrary("VeldUI.dll");
    }
    QNCOMModule()->AddChild(GetEditorClassDirector());
}

cQNApp* CreateEditorApp() {
    return new (std::nothrow) cEditorApp();
}

void DestroyEditorApp(cQNApp* app) {
    delete app;
}
