// The start-up notice and the input-method windows.
#include "EditorApp.h"

// These wait for the dialog and the input-method windows of the toolkit.
bool cEditorApp::ShowSplash() {
    return true;
}

void cEditorApp::CreateInputMethodWindows() {}

void cEditorApp::DestroyInputMethodWindows() {}
