/*
 * Counts its own draws, reports each count to the application and, from the second draw on, posts
 * a window message that carries the notice's window pointer.
 */
#include "StartupNotice.h"

#include "EditorApp.h"

#include "framework/windows/QNWinManager.h"

cStartupNotice::cStartupNotice() : cQNWinDialog(1) {}

cStartupNotice::~cStartupNotice() = default;

bool cStartupNotice::Draw() {
    const bool drawn = cQNWinDialog::Draw();
    ++m_drawCount;
    cEditorApp::NotifyStartup(kStartupNoticeDrawn, m_drawCount);
    if (m_drawCount > 1) {
        if (cQNWinManager* manager = GetWinManager()) {
            manager->PostWindowMessage(13, reinterpret_cast<QNWord>(static_cast<cQNWin*>(this)), 0);
        }
    }
    return drawn;
}
