/*
 * Looks the display up afresh on each call and caches nothing.
 */
#include "ModelServices.h"

#include "framework/core/QNFramework.h"

cIQNDisplay* ModelDisplay() {
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetDisplay() : nullptr;
}
