// The building browser's handler. The browser comes with its own work; until then it makes no
// window and holds no set.
#pragma once

#include "framework/core/QNString.h"

class cQNWin;

// The number of buildings (model records) in a building-set file; 0 when it cannot be opened.
u32 CountSetBuildings(const cQNString& path);

class cBuildingBrowser {
public:
    virtual ~cBuildingBrowser() = default;
    virtual bool CreateWindow(cQNWin** out);
    virtual bool IsSetModified();
    // The selected building's file, when there is one and it exists.
    virtual bool GetSelectedBuildingPath(cQNString& out);
    virtual void BrowseToFileFolder(const cQNString& path);
    virtual void NewSet();
    virtual bool GetSetPath(cQNString& out);
    virtual bool SaveSelection(const cQNString& path);
};
