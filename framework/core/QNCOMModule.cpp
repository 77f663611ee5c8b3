/*
 * Creates a module's objects from functions registered by class id and version, asking child
 * modules before its own table. InitializeCOM stores the COM object and fetches the framework
 * through it, so it comes before anything that needs either. The live count, together with those
 * of the children, decides whether the module may be unloaded.
 */
#include "QNCOMModule.h"

#include "QNCOM.h"

cQNCOMModule::~cQNCOMModule() = default;

bool cQNCOMModule::InitializeCOM(cIQNCOM* com, const char* modulePath) {
    SetCOM(com);
    cQNString path(modulePath);
    SetModulePath(&path);
    return FetchFramework();
}

bool cQNCOMModule::GetClassObject(u32 clsid, u32 iid, void** out) {
    for (cQNCOMModule* child : m_children) {
        if (child->GetClassObject(clsid, iid, out)) {
            return true;
        }
    }
    // Keys sort by class id, then version, so this lands on the class's lowest version, or on a
    // higher id or the end when the class is not entered.
    auto it = m_classes.lower_bound({clsid, 0});
    if (it == m_classes.end() || it->first.first != clsid) {
        return false;
    }
    cIQNUnknown* object = it->second ? it->second() : nullptr;
    if (!object) {
        return false;
    }
    if (object->QueryInterface(iid, out)) {
        return true;
    }
    // Nobody wants an object without the asked interface: let it go at once.
    object->AddRef();
    // A new object counted from 0, as cKXException is, ignores a Release at 0; going to 1 and back
    // is what makes it delete itself.
    object->Release();
    return false;
}

void cQNCOMModule::EnumClassObjects(QNEnumClassCallback callback, void* ctx) {
    if (!callback) {
        return;
    }
    for (cQNCOMModule* child : m_children) {
        child->EnumClassObjects(callback, ctx);
    }
    for (auto& [key, create] : m_classes) {
        callback(key.first, key.second, ctx);
    }
}

cIQNFramework* cQNCOMModule::GetFramework() {
    return m_framework;
}

u32 cQNCOMModule::AddRefModule() {
    return ++m_liveCount;
}

u32 cQNCOMModule::ReleaseModule() {
    // The count is unsigned, so a surplus release at 0 would wrap round and block unloading.
    if (m_liveCount > 0) {
        --m_liveCount;
    }
    return m_liveCount;
}

u32 cQNCOMModule::GetModuleRefCount() {
    return m_liveCount;
}

cQNString cQNCOMModule::GetModulePath() {
    return m_modulePath;
}

void cQNCOMModule::SetModulePath(const cQNString* path) {
    m_modulePath = path ? *path : cQNString();
}

bool cQNCOMModule::CanUnloadNow() {
    for (cQNCOMModule* child : m_children) {
        if (!child->CanUnloadNow()) {
            return false;
        }
    }
    return m_liveCount == 0;
}

void cQNCOMModule::AddChild(cQNCOMModule* child) {
    if (!child) {
        return;
    }
    // Modules already below the child become direct children here too, ahead of it, and so receive
    // this module's COM object and path.
    for (cQNCOMModule* grandchild : child->m_children) {
        AddChild(grandchild);
    }
    child->InitializeCOM(m_com, m_modulePath.c_str());
    m_children.push_back(child);
}

bool cQNCOMModule::AppRegister(cQNLocatorTable* table) {
    bool all = true;
    // A failure does not stop the loop: the remaining children still get to register.
    for (cQNCOMModule* child : m_children) {
        if (!child->AppRegister(table)) {
            all = false;
        }
    }
    return all;
}

bool cQNCOMModule::FetchFramework() {
    if (!m_com) {
        return false;
    }
    return m_com->CreateInstance(kCLSID_QNFramework, kIID_IQNFramework,
                                 reinterpret_cast<void**>(&m_framework));
}

void cQNCOMModule::SetCOM(cIQNCOM* com) {
    m_com = com;
}

cIQNCOM* cQNCOMModule::GetCOM() {
    return m_com;
}

void cQNCOMModule::AddClass(u32 clsid, QNCreateFunction create, u32 version) {
    m_classes.emplace(std::make_pair(clsid, version), create);
}

cIQNCOM* QNCOM() {
    return QNCOMModule()->GetCOM();
}
