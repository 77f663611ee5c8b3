// The COM object bound to the system's library loader.
#pragma once

#include "QNCOM.h"

class cQNLocatorTable;

class cQNCOMW95 : public cQNCOM {
public:
    cQNCOMW95() = default;
    ~cQNCOMW95() override = default;

    // False does not mean that the classes are unknown: a library that declines the locator table
    // is unloaded after its classes have been entered.
    bool RegisterLibraryClasses(sQNLibraryRecord* library) override;
    bool GetLibraryClassObject(sQNLibraryRecord* library, u32 clsid, u32 iid, void** out) override;
    bool LoadLibrary(sQNLibraryRecord* library) override;
    void FreeLibrary(sQNLibraryRecord* library) override;
    bool CanUnloadLibrary(sQNLibraryRecord* library) override;
};
