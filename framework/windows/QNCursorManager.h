// The cursors of the toolkit by id, the current cursor and a stack of earlier ones. The
// window manager owns the one cursor manager.
#pragma once

#include "QNCursor.h"

#include <map>
#include <vector>

enum : u32 {
    kIID_IQNCursorManager = 0xA34C498A,
};

class cQNCursorManager : public cIQNUnknown {
public:
    cQNCursorManager() = default;
    cQNCursorManager(const cQNCursorManager&) = delete;
    cQNCursorManager& operator=(const cQNCursorManager&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    // The arrow (0), wait (14) and text (2) cursors; the arrow becomes current.
    virtual bool Init();
    virtual bool Shutdown();
    virtual bool SelectCursor(u32 id);
    virtual bool PushCursor(u32 id);
    virtual bool PopCursor();
    // Reads a cursor from the file and registers it; answers whether it has a picture.
    virtual bool LoadCursor(cIQNString* name, u32 id);
    // Takes a reference; a cursor registered under the id before is released.
    virtual bool RegisterCursor(cQNCursor* cursor, u32 id);
    virtual cQNCursor* GetCursor(u32 id);
    virtual bool RemoveCursor(u32 id);
    virtual bool SetCurrentCursor(cQNCursor* cursor);
    virtual ~cQNCursorManager();

    cQNCursor* GetCurrentCursor() const { return m_current; }
    u32 GetStackDepth() const { return static_cast<u32>(m_stack.size()); }

private:
    std::map<u32, cQNCursor*> m_cursors;
    std::vector<cQNCursor*> m_stack;
    cQNCursor* m_current = nullptr;
    u32 m_refCount = 0;
};
