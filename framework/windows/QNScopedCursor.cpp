/*
 * Pushes a cursor when the guard is made and pops it at the end only if that push succeeded,
 * looking the manager up again because it may be gone by then.
 */
#include "QNScopedCursor.h"

#include "QNCursorManager.h"
#include "QNWinManager.h"

namespace {

cQNCursorManager* Cursors() {
    cQNWinManager* manager = QNWinFrameworkManager();
    return manager ? manager->GetCursorManager() : nullptr;
}

} // namespace

cQNScopedCursor::cQNScopedCursor(u32 id) {
    cQNCursorManager* cursors = Cursors();
    m_pushed = cursors && cursors->PushCursor(id);
}

cQNScopedCursor::~cQNScopedCursor() {
    if (m_pushed) {
        if (cQNCursorManager* cursors = Cursors()) {
            cursors->PopCursor();
        }
    }
}
