/*
 * Finds the creator of a class by its id and keeps the tables of libraries and of the classes they
 * report. Adding a library enters its record, and its enumeration then reaches EnterClass through
 * ReportClass, which ties each class to that record. CreateInstance asks the owning library first,
 * then the framework, then the program's own module. One lock guards both tables, and class
 * entries point straight into the library map, so records must stay in it for as long as classes
 * refer to them.
 */
#include "QNCOM.h"

#include "QNApp.h"
#include "QNCOMModule.h"
#include "QNDebugStreamW95.h"
#include "QNDirectoriesW95.h"
#include "QNFramework.h"
#include "QNRandom.h"
#include "QNTime.h"

#include "platform/PlatLibrary.h"

#include <vector>

namespace {

// A line in the framework's debug log, when there is a framework.
void DebugLine(const std::string& text) {
    if (cIQNFramework* framework = QNFramework()) {
        if (cIQNDebugStream* stream = framework->GetDebugStream()) {
            stream->Write((text + "\n").c_str());
        }
    }
}

} // namespace

// This order also decides identity: two names that compare as 0 are one library to the map.
bool cQNCOM::sNameLess::operator()(const std::string& a, const std::string& b) const {
    return plat::CompareLibraryNames(a.c_str(), b.c_str()) < 0;
}

cQNCOM::cQNCOM() = default;

cQNCOM::~cQNCOM() = default;

bool cQNCOM::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNCOM) {
        *out = static_cast<cIQNCOM*>(this);
        AddRef();
        return true;
    }
    return cQNSystemService::QueryInterface(iid, out);
}

u32 cQNCOM::AddRef() {
    return cQNSystemService::AddRef();
}

u32 cQNCOM::Release() {
    return ReleaseNoDelete();
}

bool cQNCOM::CreateInstance(u32 clsid, u32 iid, void** out) {
    // The lock covers just the lookup, so object creation runs without it. The record pointer
    // stays good afterwards because map nodes do not move and no record is erased.
    sQNLibraryRecord* library = nullptr;
    {
        cQNAutoLock<cQNLockable> lock(m_lock);
        auto it = m_classes.find(clsid);
        if (it != m_classes.end()) {
            library = it->second.library;
        }
    }
    // Library classes win over classes of the same id in the program.
    if (library) {
        return GetLibraryClassObject(library, clsid, iid, out);
    }
    // The framework is not created here: the existing one is asked for the interface, and the
    // answer is false while there is none.
    if (clsid == kCLSID_QNFramework) {
        cIQNFramework* framework = QNFramework();
        return framework && framework->QueryInterface(iid, out);
    }
    return QNCOMModule()->GetClassObject(clsid, iid, out);
}

bool cQNCOM::AddLibrary(const char* path) {
    if (!path) {
        return false;
    }
    sQNLibraryRecord* library = nullptr;
    {
        cQNAutoLock<cQNLockable> lock(m_lock);
        auto [it, added] = m_libraries.try_emplace(path);
        if (!added) {
            return true; // a library is added once
        }
        library = &it->second;
        library->path = cQNString(path);
    }
    return RegisterLibraryClasses(library);
}

void cQNCOM::UnloadUnusedLibraries() {
    cQNAutoLock<cQNLockable> lock(m_lock);
    // Freeing leaves the record in the map, so the class entries that point to it remain valid.
    for (auto& [path, library] : m_libraries) {
        if (library.loaded && CanUnloadLibrary(&library)) {
            FreeLibrary(&library);
        }
    }
}

bool cQNCOM::NewUniqueId(u32* out) {
    if (out) {
        *out = QNMakeUniqueId(plat::GetLocalTime(), plat::TimeGetTime());
    }
    return true;
}

bool cQNCOM::Initialize() {
    if (m_initialized) {
        return true;
    }
    // Stays empty when there is no framework or no directories object yet.
    cQNString modulePath;
    if (cIQNFramework* framework = QNFramework()) {
        if (cIQNDirectories* dirs = framework->GetDirectories()) {
            modulePath.Append(dirs->GetProgramName());
            modulePath.Append(dirs->GetProgramExtension());
        }
    }
    // The module stores this object and at once calls back into CreateInstance for the framework,
    // so that call has to work before m_initialized is set. Without a framework this fails, and a
    // later call can try again.
    if (!QNCOMModule()->InitializeCOM(this, modulePath.c_str())) {
        return false;
    }
    // The application registers its classes after the module has received the COM object, so
    // QNCOM() already answers it from inside the hook.
    if (cIQNFramework* framework = QNFramework()) {
        if (cIQNApp* app = framework->GetApp()) {
            app->OnRegisterClasses();
        }
    }
    m_initialized = true;
    return true;
}

void cQNCOM::UnloadAllLibraries() {
    // Names are collected under the lock and logged after it is released, so the debug stream is
    // not called with the tables locked.
    std::vector<std::string> kept;
    {
        cQNAutoLock<cQNLockable> lock(m_lock);
        for (auto& [path, library] : m_libraries) {
            if (!library.loaded) {
                continue;
            }
            if (CanUnloadLibrary(&library)) {
                FreeLibrary(&library);
            } else {
                kept.push_back(path);
            }
        }
    }
    for (const std::string& path : kept) {
        DebugLine("Library " + path + " still has live objects at shutdown; it stays loaded.");
    }
}

u32 cQNCOM::GetLibraryCount() {
    cQNAutoLock<cQNLockable> lock(m_lock);
    return static_cast<u32>(m_libraries.size());
}

u32 cQNCOM::GetClassCount() {
    cQNAutoLock<cQNLockable> lock(m_lock);
    return static_cast<u32>(m_classes.size());
}

sQNLibraryRecord* cQNCOM::FindLibrary(const char* path) {
    cQNAutoLock<cQNLockable> lock(m_lock);
    auto it = m_libraries.find(path ? path : "");
    return it == m_libraries.end() ? nullptr : &it->second;
}

sQNLibraryRecord* cQNCOM::FindClassLibrary(u32 clsid, u32* version) {
    cQNAutoLock<cQNLockable> lock(m_lock);
    auto it = m_classes.find(clsid);
    if (it == m_classes.end()) {
        return nullptr;
    }
    if (version) {
        *version = it->second.version;
    }
    return it->second.library;
}

bool cQNCOM::ShutdownCOM() {
    // A second call does nothing, and clearing the flag lets Initialize run again.
    if (m_initialized) {
        UnloadAllLibraries();
        m_initialized = false;
    }
    return true;
}

void cQNCOM::ReportClass(u32 clsid, u32 version, void* context) {
    if (context) {
        // The context was passed as a cIQNCOM pointer, so it must be cast back to that type first.
        // With several bases, going straight from void* to cQNCOM could give a wrong address.
        static_cast<cQNCOM*>(static_cast<cIQNCOM*>(context))->EnterClass(clsid, version);
    }
}

void cQNCOM::EnterLibraryClasses(sQNLibraryRecord* library,
                                 void (*enumerate)(void (*)(u32, u32, void*), void*)) {
    cQNAutoLock<cQNLockable> lock(m_lock);
    // Tells EnterClass whose classes are being reported. The lock is held for the whole
    // enumeration so that no other thread can change it, and EnterClass takes the same lock again,
    // so the lock must allow its owner to re-enter.
    m_currentLibrary = library;
    enumerate(ReportClass, static_cast<cIQNCOM*>(this));
    m_currentLibrary = nullptr;
}

// A class belongs to the library that reported it with the highest version; at equal
// versions the earlier library keeps it.
void cQNCOM::EnterClass(u32 clsid, u32 version) {
    cQNAutoLock<cQNLockable> lock(m_lock);
    if (!m_currentLibrary) {
        return;
    }
    auto it = m_classes.find(clsid);
    // With version 2 entered by a first library, a second one reporting 3 has the old entry erased
    // and takes the class; if it reports 2 or 1, the entry stays and try_emplace changes nothing.
    if (it != m_classes.end() && it->second.version < version) {
        m_classes.erase(it);
    }
    m_classes.try_emplace(clsid, sClassEntry{version, m_currentLibrary});
}

// The seconds since 2 February 1997 07:05:00 local time, modulo 2^29: the draw owns
// the top three bits alone.
u32 QNUniqueIdTime(const plat::LocalTime& now) {
    return cQNTime::UniqueIdTimePart(now);
}

u32 QNMakeUniqueId(const plat::LocalTime& now, u32 milliseconds) {
    cQNRandom random;
    random.Seed(milliseconds);
    // The draw fills bits 29 to 31 above the time part: a draw of 5 at second 1000 gives
    // 0xA0000000 | 0x3E8 = 0xA00003E8. Calls within the same second and with the same millisecond
    // count give the same id.
    const u32 draw = random.Next(8);
    return QNUniqueIdTime(now) | (draw << 29);
}
