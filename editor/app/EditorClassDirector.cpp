#include "EditorClassDirector.h"

// The storage classes are entered here as they land.
cEditorClassDirector::cEditorClassDirector() = default;

cEditorClassDirector* GetEditorClassDirector() {
    static cEditorClassDirector director;
    return &director;
}
