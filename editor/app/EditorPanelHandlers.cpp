// The handlers the frame holds whose panels come with their own work: each makes no window
// and holds nothing yet, so the frame skips it.
#include "ArtScreen.h"
#include "BuildingBrowser.h"
#include "MenuScreen.h"
#include "PromptDialog.h"

#include "editor/model/BuildingFile.h"

bool cArtScreen::CreateWindow(cQNWin** out) {
    *out = nullptr;
    return false;
}

u32 CountSetBuildings(const cQNString& path) {
    cBuildingFile set(nullptr);
    if (!set.Open(path.c_str())) {
        return 0;
    }
    u32 count = 0;
    set.ForEachModel([](const sQNResKey&, void* n) { ++*static_cast<u32*>(n); }, &count);
    set.Close();
    return count;
}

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
