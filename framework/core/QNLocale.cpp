#include "QNLocale.h"

bool cQNLocale::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    if (iid != kIID_IQNLocale && iid != kIID_IQNUnknown) {
        *out = nullptr;
        return false;
    }
    *out = static_cast<cIQNLocale*>(this);
    AddRef();
    return true;
}

// The locale belongs to the framework object: its count never deletes it.
u32 cQNLocale::AddRef() {
    return static_cast<u32>(++m_count);
}

u32 cQNLocale::Release() {
    return static_cast<u32>(--m_count);
}

bool cQNLocale::Reserved1() {
    return true;
}
