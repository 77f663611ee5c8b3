// The handlers the frame holds whose panels come with their own work: each makes no window
// and holds nothing yet, so the frame skips it.
#include "BuildingBrowser.h"
#include "MenuScreen.h"
#include "PromptDialog.h"

bool cMenuScreen::GetWindow(cQNWin** out) {
    *out = nullptr;
    return false;
}

bool cPromptDialog::CreateWindow(cQNWin** out) {
    *out = nullptr;
    return false;
}

bool cBuildingBrowser::CreateWindow(cQNWin** out) {
    *out = nullptr;
    return false;
}

bool cBuildingBrowser::IsSetModified() {
    return false;
}

bool cBuildingBrowser::GetSelectedBuildingPath(cQNString&) {
    return false;
}

void cBuildingBrowser::BrowseToFileFolder(const cQNString&) {}

void cBuildingBrowser::NewSet() {}

bool cBuildingBrowser::GetSetPath(cQNString&) {
    return false;
}

bool cBuildingBrowser::SaveSelection(const cQNString&) {
    return false;
}
