// The COM object: the framework's object factory by class id and its library loader.
#pragma once

#include "QNString.h"
#include "QNSystemService.h"

#include "platform/PlatTime.h"

#include <map>
#include <string>

enum : u32 { kIID_IQNCOM = 0x4241330D };

// One library, by the name it was added under.
struct sQNLibraryRecord {
    bool loaded = false;
    cQNString path;         // the name as given to AddLibrary, e.g. "VeldUI.dll"
    void* handle = nullptr; // kept after the library is freed
};

class cIQNCOM : public cIQNUnknown {
public:
    virtual bool CreateInstance(u32 clsid, u32 iid, void** out) = 0;
    virtual bool AddLibrary(const char* path) = 0;
    virtual void UnloadUnusedLibraries() = 0;
    virtual bool NewUniqueId(u32* out) = 0;
    virtual bool Initialize() = 0;
    virtual bool Shutdown() = 0;
    virtual bool RegisterLibraryClasses(sQNLibraryRecord* library) = 0;
    virtual bool GetLibraryClassObject(sQNLibraryRecord* library, u32 clsid, u32 iid,
                                       void** out) = 0;
    virtual void UnloadAllLibraries() = 0;
    virtual bool LoadLibrary(sQNLibraryRecord* library) = 0;
    virtual void FreeLibrary(sQNLibraryRecord* library) = 0;
    virtual bool CanUnloadLibrary(sQNLibraryRecord* library) = 0;

protected:
    ~cIQNCOM() = default;
};

// The interface's Shutdown frees the libraries; the service's Shutdown does nothing.
// Both carry the same name, so each side gets its own forwarding part.
class cQNCOMInterfacePart : public cIQNCOM {
public:
    bool Shutdown() final { return ShutdownCOM(); }

protected:
    virtual bool ShutdownCOM() = 0;
    ~cQNCOMInterfacePart() = default;
};

class cQNCOMServicePart : public cQNSystemService {
public:
    cQNCOMServicePart() : cQNSystemService(kPriorityCOM) {}
    bool Init() final { return true; }
    bool Shutdown() final { return true; }
};

// The platform-independent part; cQNCOMW95 binds the libraries to the system's loader.
class cQNCOM : public cQNCOMInterfacePart, public cQNCOMServicePart {
public:
    cQNCOM();
    ~cQNCOM() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool CreateInstance(u32 clsid, u32 iid, void** out) override;
    bool AddLibrary(const char* path) override;
    void UnloadUnusedLibraries() override;
    bool NewUniqueId(u32* out) override;
    bool Initialize() override;
    // Frees each loaded library whose objects are all gone; one that still has live
    // objects stays mapped (their code must outlive them) and is named in the debug log.
    void UnloadAllLibraries() override;

    cIQNCOM* GetInterface() { return this; }
    cIQNSystemService* GetService() { return this; }
    bool IsInitialized() const { return m_initialized; }

    // What the tables hold, for inspection.
    u32 GetLibraryCount();
    u32 GetClassCount();
    sQNLibraryRecord* FindLibrary(const char* path);
    // The library that creates the class, and the version it reported; null when none does.
    sQNLibraryRecord* FindClassLibrary(u32 clsid, u32* version);

protected:
    bool ShutdownCOM() override;

    // The report callback of a library's class enumeration; the context is the COM object.
    static void ReportClass(u32 clsid, u32 version, void* context);
    // Runs a library's enumeration under the lock, entering what it reports for it.
    void EnterLibraryClasses(sQNLibraryRecord* library,
                             void (*enumerate)(void (*)(u32, u32, void*), void*));

private:
    struct sNameLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    struct sClassEntry {
        u32 version;
        sQNLibraryRecord* library;
    };

    void EnterClass(u32 clsid, u32 version);

    bool m_initialized = false;
    std::map<u32, sClassEntry> m_classes;
    std::map<std::string, sQNLibraryRecord, sNameLess> m_libraries;
    sQNLibraryRecord* m_currentLibrary = nullptr;
};

// The time part of a unique id: the seconds from 2 February 1997, 07:05:00, to the
// given local time, modulo 2^29 (so the draw in bits 29-31 is never swallowed).
u32 QNUniqueIdTime(const plat::LocalTime& now);

// A unique id at this local time, its top three bits drawn from a generator seeded
// with the millisecond count.
u32 QNMakeUniqueId(const plat::LocalTime& now, u32 milliseconds);
