// The class registry of one module: class ids to creation functions, and the live
// references of the module's objects.
#pragma once

#include "QNString.h"

#include <map>
#include <vector>

class cIQNCOM;
class cIQNFramework;
class cQNLocatorTable;

using QNCreateFunction = cIQNUnknown* (*)();
using QNEnumClassCallback = void (*)(u32 clsid, u32 version, void* ctx);

class cQNCOMModule {
public:
    cQNCOMModule() = default;
    cQNCOMModule(const cQNCOMModule&) = delete;
    cQNCOMModule& operator=(const cQNCOMModule&) = delete;

    virtual ~cQNCOMModule();
    virtual bool InitializeCOM(cIQNCOM* com, const char* modulePath);
    virtual bool GetClassObject(u32 clsid, u32 iid, void** out);
    virtual void EnumClassObjects(QNEnumClassCallback callback, void* ctx);
    virtual cIQNFramework* GetFramework();
    virtual u32 AddRefModule();
    virtual u32 ReleaseModule();
    virtual u32 GetModuleRefCount();
    virtual cQNString GetModulePath();
    virtual void SetModulePath(const cQNString* path);
    virtual bool CanUnloadNow();
    virtual void AddChild(cQNCOMModule* child);
    virtual bool AppRegister(cQNLocatorTable* table);
    virtual bool FetchFramework();
    virtual void SetCOM(cIQNCOM* com);
    virtual cIQNCOM* GetCOM();

    // Enters a class; an entry of the same class id and version is kept as it was.
    void AddClass(u32 clsid, QNCreateFunction create, u32 version);

protected:
    cIQNFramework* m_framework = nullptr;

private:
    std::vector<cQNCOMModule*> m_children;
    std::map<std::pair<u32, u32>, QNCreateFunction> m_classes;
    u32 m_liveCount = 0;
    cIQNCOM* m_com = nullptr;
    cQNString m_modulePath;
};

// This module's registry. Each module (the program, each library) defines it once.
cQNCOMModule* QNCOMModule();

// The COM object that this module's registry received.
cIQNCOM* QNCOM();
