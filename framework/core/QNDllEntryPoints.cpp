// The five entry points of a module, each forwarding to the module's own registry.
// Compiled into every deliverable by the build's export rule; no exception crosses them.
#include "QNCOMModule.h"

QN_EXPORT bool QNDllInitializeCOM(cIQNCOM* com, const char* modulePath) {
    try {
        return QNCOMModule()->InitializeCOM(com, modulePath);
    } catch (...) {
        return false;
    }
}

QN_EXPORT bool QNDllGetClassObject(u32 clsid, u32 iid, void** out) {
    try {
        return QNCOMModule()->GetClassObject(clsid, iid, out);
    } catch (...) {
        return false;
    }
}

QN_EXPORT bool QNDllCanUnloadNow() {
    try {
        return QNCOMModule()->CanUnloadNow();
    } catch (...) {
        return false;
    }
}

QN_EXPORT void QNDllEnumClassObjects(QNEnumClassCallback callback, void* ctx) {
    try {
        QNCOMModule()->EnumClassObjects(callback, ctx);
    } catch (...) {
    }
}

QN_EXPORT bool QNDllAppRegister(cQNLocatorTable* table) {
    try {
        return QNCOMModule()->AppRegister(table);
    } catch (...) {
        return false;
    }
}
