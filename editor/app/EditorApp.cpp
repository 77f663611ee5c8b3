#include "EditorApp.h"

#include "EditorClassDirector.h"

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

void cEditorApp::RegisterLibraries() {
    QNCOMModule()->AddChild(GetEditorClassDirector());
}

cQNApp* CreateEditorApp() {
    return new (std::nothrow) cEditorApp();
}

void DestroyEditorApp(cQNApp* app) {
    delete app;
}
