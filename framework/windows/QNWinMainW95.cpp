#include "QNWinMainW95.h"

namespace {
void* g_mainWindowHandle = nullptr;
}

void* QNGetMainWindowHandle() {
    return g_mainWindowHandle;
}
