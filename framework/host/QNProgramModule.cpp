// The program's class registry: the built-in classes, with cQNBuiltInClasses as its
// first child. Compiled into the program (and into test programs that stand for it),
// never into a library: each library has a registry of its own.
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNFramework.h"
#include "framework/graphics/QNImageLoader.h"

#include <new>

namespace {

class cQNProgramModule : public cQNCOMModule {
public:
    // The program takes the framework directly rather than through a COM object.
    bool FetchFramework() override {
        m_framework = QNFramework();
        return m_framework != nullptr;
    }
};

cIQNUnknown* CreateImageLoader() {
    auto* loader = new (std::nothrow) cQNImageLoader();
    return loader ? static_cast<cIQNPersistResourceFactory*>(loader) : nullptr;
}

// Found before the program's own table, since it is a child.
class cQNBuiltInClasses : public cQNCOMModule {
public:
    cQNBuiltInClasses() { AddClass(kCLSID_QNImageLoader, CreateImageLoader, 0); }
};

cQNCOMModule* BuiltInClasses() {
    static cQNBuiltInClasses registry;
    return &registry;
}

// The built-in classes are entered here as the toolkit and graphics classes land.
void EnterBuiltInClasses(cQNCOMModule*) {}

} // namespace

cQNCOMModule* QNCOMModule() {
    static cQNProgramModule* const module = [] {
        static cQNProgramModule instance;
        instance.AddChild(BuiltInClasses());
        EnterBuiltInClasses(&instance);
        return &instance;
    }();
    return module;
}
