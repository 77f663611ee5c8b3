// The framework pointer and the accessors that read it. A loaded library carries its own
// definitions of these (it has no framework of its own), so they stay apart from the
// framework object.
#include "QNFramework.h"

namespace {
cQNFramework* g_framework = nullptr;
cIQNFramework* g_frameworkCached = nullptr;
bool g_frameworkCachedSet = false;
} // namespace

cIQNFramework* QNFramework() {
    return g_framework;
}

void QNSetFramework(cQNFramework* framework) {
    g_framework = framework;
}

cQNFramework* QNFrameworkObject() {
    return g_framework;
}

cIQNFramework* QNFrameworkCached() {
    if (!g_frameworkCachedSet) {
        g_frameworkCached = QNFramework();
        g_frameworkCachedSet = g_frameworkCached != nullptr;
    }
    return g_frameworkCached;
}

cIQNLocale* QNGetLocale() {
    return QNFrameworkCached()->GetLocale();
}

cQNMessageServer* QNGetMessageServer() {
    return QNFrameworkCached()->GetMessageServer();
}

cIQNDirectories* QNGetDirectories() {
    return QNFrameworkCached()->GetDirectories();
}

cQNLocatorTable* QNGetLocatorTable() {
    return QNFrameworkCached()->GetLocatorTable();
}
