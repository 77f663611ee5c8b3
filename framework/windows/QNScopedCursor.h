// Shows a cursor of the cursor manager while the guard lives (the wait cursor, 14, around
// long operations).
#pragma once

#include "framework/core/QNTypes.h"

class cQNScopedCursor {
public:
    explicit cQNScopedCursor(u32 id);
    ~cQNScopedCursor();
    cQNScopedCursor(const cQNScopedCursor&) = delete;
    cQNScopedCursor& operator=(const cQNScopedCursor&) = delete;

    bool IsPushed() const { return m_pushed; }

private:
    bool m_pushed = false;
};
