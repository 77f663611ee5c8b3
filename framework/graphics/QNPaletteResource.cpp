/*
 * Joins two bases that each declare the interface calls, so that a palette pointer and a resource
 * pointer share one count.
 */
#include "QNPaletteResource.h"

bool cQNPaletteResource::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_QNPalette) {
        *out = static_cast<cQNPalette*>(this);
        AddRef();
        return true;
    }
    return cQNPersistResource::QueryInterface(iid, out);
}

u32 cQNPaletteResource::AddRef() {
    return cQNPersistResource::AddRef();
}

u32 cQNPaletteResource::Release() {
    return cQNPersistResource::Release();
}
