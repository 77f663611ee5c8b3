// The program's class registry: the built-in classes, with cQNBuiltInClasses as its
// first child. Compiled into the program (and into test programs that stand for it),
// never into a library: each library has a registry of its own.
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNFramework.h"

namespace {

class cQNProgramModule : public cQNCOMModule {
public:
    // The program takes the framework directly rather than through a COM object.
    bool FetchFramework() override {
        m_framework = QNFramework();
        return m_framework != nullptr;
    }
};

class cQNBuiltInClasses : public cQNCOMModule {};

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
