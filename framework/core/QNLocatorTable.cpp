#include "QNLocatorTable.h"

bool cQNLocatorTable::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNLocatorTable && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = static_cast<cIQNLocatorTable*>(this);
    AddRef();
    return true;
}

u32 cQNLocatorTable::AddRef() {
    return ++m_count;
}

u32 cQNLocatorTable::Release() {
    if (m_count == 0) {
        return 0;
    }
    u32 left = --m_count;
    if (left == 0) {
        delete this;
    }
    return left;
}
