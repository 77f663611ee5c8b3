// The library's class registry: the one codec class.
#include "GravenImageCodec.h"

#include "framework/core/QNCOMModule.h"

#include <new>

namespace {

// Null when memory runs out. The cast names one base, since cIQNUnknown is reachable through both.
cIQNUnknown* CreateCodec() {
    auto* codec = new (std::nothrow) cGravenImageCodec();
    return codec ? static_cast<cQNRefCounted*>(codec) : nullptr;
}

} // namespace

cQNCOMModule* QNCOMModule() {
    // The static initialiser runs once, so the class is registered on the first call only.
    static cQNCOMModule* const module = [] {
        static cQNCOMModule instance;
        instance.AddClass(kCLSID_GravenImageCodec, CreateCodec, 0);
        return &instance;
    }();
    return module;
}
