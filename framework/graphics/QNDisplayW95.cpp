#include "QNDisplayW95.h"

cQNDisplayW95::cQNDisplayW95() : cQNSystemService(kPriorityDisplay) {}

cQNDisplayW95::~cQNDisplayW95() = default;

bool cQNDisplayW95::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNDisplay) {
        *out = static_cast<cIQNDisplay*>(this);
        AddRef();
        return true;
    }
    return cQNSystemService::QueryInterface(iid, out);
}

u32 cQNDisplayW95::AddRef() {
    return cQNSystemService::AddRef();
}

u32 cQNDisplayW95::Release() {
    return ReleaseNoDelete();
}

// No main window yet: the display draws nothing.
cQNWinMainW95* cQNDisplayW95::GetMainWindowObject() {
    return nullptr;
}

i32 cQNDisplayW95::EnterGDIMode() {
    return ++m_gdiCount;
}

i32 cQNDisplayW95::LeaveGDIMode() {
    return --m_gdiCount;
}

void cQNDisplayW95::SetCooperativeLevel(bool) {}

bool cQNDisplayW95::PresentFrame() {
    return true;
}

bool cQNDisplayW95::Init() {
    return true;
}

bool cQNDisplayW95::Shutdown() {
    return true;
}
