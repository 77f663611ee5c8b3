// The editor's class registry: the storage classes that the editor creates by id.
#pragma once

#include "framework/core/QNCOMModule.h"

class cEditorClassDirector : public cQNCOMModule {
public:
    cEditorClassDirector();
};

class cIQNPersistResourceManager;

// Made on first use; lives until the process exits.
cEditorClassDirector* GetEditorClassDirector();

// The one resource manager of the process, made on the first call; no reference is added.
cIQNPersistResourceManager* GetPersistResourceManager();
