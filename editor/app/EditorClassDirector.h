// The editor's class registry: the storage classes that the editor creates by id.
#pragma once

#include "framework/core/QNCOMModule.h"

class cEditorClassDirector : public cQNCOMModule {
public:
    cEditorClassDirector();
};

cEditorClassDirector* GetEditorClassDirector();
