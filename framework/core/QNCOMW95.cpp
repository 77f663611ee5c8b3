/*
 * Binds class libraries to the COM object through entry points looked up by name. Loading a
 * library also runs its initialise entry, and the record stays marked as loaded only if that
 * succeeds. Registration then enumerates the classes and offers the library the locator table; one
 * that declines is unloaded and comes back when a class object is asked for. The loaded flag in
 * the record ties the methods together.
 */
#include "QNCOMW95.h"

#include "QNCOMModule.h"
#include "QNFramework.h"

#include "platform/PlatLibrary.h"

namespace {

using InitializeCOMEntry = bool (*)(cIQNCOM* com, const char* modulePath);
using GetClassObjectEntry = bool (*)(u32 clsid, u32 iid, void** out);
using CanUnloadNowEntry = bool (*)();
using EnumClassObjectsEntry = void (*)(QNEnumClassCallback callback, void* ctx);
using AppRegisterEntry = bool (*)(cQNLocatorTable* table);

// The flag decides, not the handle: FreeLibrary leaves the old handle value in the record.
template <class T> T Entry(const sQNLibraryRecord* library, const char* name) {
    if (!library->loaded) {
        return nullptr;
    }
    return reinterpret_cast<T>(plat::GetLibraryEntry(library->handle, name));
}

} // namespace

bool cQNCOMW95::RegisterLibraryClasses(sQNLibraryRecord* library) {
    if (!LoadLibrary(library)) {
        return false; // skipped: none of its classes becomes known
    }
    auto enumerate = Entry<EnumClassObjectsEntry>(library, "QNDllEnumClassObjects");
    if (!enumerate) {
        FreeLibrary(library);
        return false;
    }
    EnterLibraryClasses(library, enumerate);

    auto appRegister = Entry<AppRegisterEntry>(library, "QNDllAppRegister");
    cIQNFramework* framework = QNFramework();
    // Without a framework the table is null, which ends like a refusal: the library is unloaded
    // although its classes have been entered.
    cQNLocatorTable* table = framework ? framework->GetLocatorTable() : nullptr;
    if (appRegister && table && appRegister(table)) {
        return true;
    }
    // Its classes stay known; creating one loads the library again.
    FreeLibrary(library);
    return false;
}

bool cQNCOMW95::GetLibraryClassObject(sQNLibraryRecord* library, u32 clsid, u32 iid, void** out) {
    if (!library || (!library->loaded && !LoadLibrary(library))) {
        return false;
    }
    auto getClassObject = Entry<GetClassObjectEntry>(library, "QNDllGetClassObject");
    return getClassObject && getClassObject(clsid, iid, out);
}

bool cQNCOMW95::LoadLibrary(sQNLibraryRecord* library) {
    if (!library) {
        return false;
    }
    plat::LibraryHandle handle = plat::LoadLibrary(library->path.c_str());
    if (!handle) {
        // Skipped without a word; the layer keeps the reason (plat::GetLastLibraryError).
        return false;
    }
    // Set before the initialise entry is looked up, because Entry answers null for a record not
    // marked as loaded.
    library->loaded = true;
    library->handle = handle;
    auto initialize = Entry<InitializeCOMEntry>(library, "QNDllInitializeCOM");
    // The library receives the name it was added under, not the file it came from.
    if (!initialize || !initialize(this, library->path.c_str())) {
        FreeLibrary(library);
        return false;
    }
    return true;
}

void cQNCOMW95::FreeLibrary(sQNLibraryRecord* library) {
    if (!library || !library->loaded) {
        return;
    }
    plat::FreeLibrary(library->handle);
    library->loaded = false;
}

bool cQNCOMW95::CanUnloadLibrary(sQNLibraryRecord* library) {
    if (!library || !library->loaded) {
        return true;
    }
    auto canUnloadNow = Entry<CanUnloadNowEntry>(library, "QNDllCanUnloadNow");
    // A library without this entry is taken as ready to unload.
    return !canUnloadNow || canUnloadNow();
}
