// The building browser's handler. The browser comes with its own work; until then it makes no
// window and holds no set.
#pragma once

#include "framework/core/QNString.h"

class cQNWin;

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
