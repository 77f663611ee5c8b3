// A module built by the export rule from the shared framework sources, with a registry
// of its own and one class, so that the shared code and its templates are linked in.
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNString.h"

#include <map>
#include <string>

namespace {

class cTestObject : public cQNRefCounted {
public:
    std::map<std::string, int> values; // a template instance the module must keep to itself
};

cIQNUnknown* CreateTestObject() {
    auto* object = new cTestObject;
    object->values["created"] = 1;
    return object;
}

} // namespace

cQNCOMModule* QNCOMModule() {
    static cQNCOMModule* const module = [] {
        static cQNCOMModule instance;
        instance.AddClass(0x7E570001, CreateTestObject, 0);
        return &instance;
    }();
    return module;
}
