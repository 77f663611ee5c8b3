/*
 * Keeps reference-counted cursors in a map by id, beside one current cursor and a stack of earlier
 * ones. The map, the current slot and each non-null stack entry hold their own reference, so a
 * cursor lives on while one of them still uses it. Selecting, pushing and popping go through
 * SetCurrentCursor, which moves the current reference and activates the cursor. Shutdown drops all
 * of them and may run twice, as the destructor calls it again.
 */
#include "QNCursorManager.h"

#include "QNStockCursor.h"

cQNCursorManager::~cQNCursorManager() {
    Shutdown();
}

bool cQNCursorManager::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    if (iid == kIID_IQNUnknown || iid == kIID_IQNCursorManager) {
        *out = static_cast<cIQNUnknown*>(this);
        AddRef();
        return true;
    }
    return false;
}

u32 cQNCursorManager::AddRef() {
    return QNCountedAddRef(m_refCount);
}

u32 cQNCursorManager::Release() {
    const u32 count = QNCountedRelease(m_refCount);
    if (count == 0) {
        delete this;
    }
    return count;
}

bool cQNCursorManager::Init() {
    for (u32 id : {0u, 14u, 2u}) {
        RegisterCursor(new cQNStockCursor(id), id);
    }
    SetCurrentCursor(GetCursor(0));
    return true;
}

bool cQNCursorManager::Shutdown() {
    if (m_current) {
        m_current->Release();
        m_current = nullptr;
    }
    for (cQNCursor* cursor : m_stack) {
        cursor->Release();
    }
    m_stack.clear();
    // The map is emptied before the releases, so m_cursors never points to a cursor that is
    // already deleted.
    std::map<u32, cQNCursor*> cursors;
    cursors.swap(m_cursors);
    for (auto& [id, cursor] : cursors) {
        cursor->Release();
    }
    return true;
}

// The new reference is taken before the old one is dropped, so registering the same cursor again
// under its id cannot delete it. A null cursor just clears the id.
bool cQNCursorManager::RegisterCursor(cQNCursor* cursor, u32 id) {
    if (cursor) {
        cursor->AddRef();
    }
    auto it = m_cursors.find(id);
    if (it != m_cursors.end()) {
        cQNCursor* old = it->second;
        m_cursors.erase(it);
        old->Release();
    }
    if (cursor) {
        m_cursors[id] = cursor;
    }
    return true;
}

bool cQNCursorManager::LoadCursor(cIQNString* name, u32 id) {
    auto* cursor = new cQNCursor(name);
    const bool loaded = cursor->GetHandle() || cursor->GetImage();
    // Even a failed load replaces the cursor held under the id.
    RegisterCursor(cursor, id);
    return loaded;
}

cQNCursor* cQNCursorManager::GetCursor(u32 id) {
    auto it = m_cursors.find(id);
    return it == m_cursors.end() ? nullptr : it->second;
}

bool cQNCursorManager::RemoveCursor(u32 id) {
    auto it = m_cursors.find(id);
    if (it == m_cursors.end()) {
        return false;
    }
    cQNCursor* cursor = it->second;
    m_cursors.erase(it);
    cursor->Release();
    return true;
}

bool cQNCursorManager::SetCurrentCursor(cQNCursor* cursor) {
    if (cursor) {
        cursor->AddRef();
    }
    if (m_current) {
        m_current->Release();
    }
    m_current = cursor;
    if (cursor) {
        cursor->Activate();
    }
    return true;
}

bool cQNCursorManager::SelectCursor(u32 id) {
    cQNCursor* cursor = GetCursor(id);
    if (!cursor) {
        return false;
    }
    return SetCurrentCursor(cursor);
}

// The extra reference on the old cursor passes to the stack on success and is given back when the
// id is unknown. A null entry records that nothing was current, so each successful push has its
// pop.
bool cQNCursorManager::PushCursor(u32 id) {
    cQNCursor* kept = m_current;
    if (kept) {
        kept->AddRef();
    }
    if (SelectCursor(id)) {
        if (kept) {
            m_stack.push_back(kept);
        } else {
            m_stack.push_back(nullptr);
        }
        return true;
    }
    if (kept) {
        kept->Release();
    }
    return false;
}

bool cQNCursorManager::PopCursor() {
    if (m_stack.empty()) {
        return false;
    }
    cQNCursor* top = m_stack.back();
    m_stack.pop_back();
    SetCurrentCursor(top);
    // The stack's reference goes only after SetCurrentCursor has taken its own.
    if (top) {
        top->Release();
    }
    return true;
}
