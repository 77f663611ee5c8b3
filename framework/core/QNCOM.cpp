#include "QNCOM.h"

#include "QNApp.h"
#include "QNCOMModule.h"
#include "QNDirectoriesW95.h"
#include "QNFramework.h"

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
    if (clsid == kCLSID_QNFramework) {
        cIQNFramework* framework = QNFramework();
        return framework && framework->QueryInterface(iid, out);
    }
    return QNCOMModule()->GetClassObject(clsid, iid, out);
}

bool cQNCOM::Initialize() {
    if (m_initialized) {
        return true;
    }
    cQNString modulePath;
    if (cIQNFramework* framework = QNFramework()) {
        if (cIQNDirectories* dirs = framework->GetDirectories()) {
            modulePath.Append(dirs->GetProgramName());
            modulePath.Append(dirs->GetProgramExtension());
        }
    }
    if (!QNCOMModule()->InitializeCOM(this, modulePath.c_str())) {
        return false;
    }
    if (cIQNFramework* framework = QNFramework()) {
        if (cIQNApp* app = framework->GetApp()) {
            app->OnRegisterClasses();
        }
    }
    m_initialized = true;
    return true;
}

bool cQNCOM::ShutdownCOM() {
    m_initialized = false;
    return true;
}
