// The input-method filter that sees every message of the main window first: for the
// languages typed through an input method it opens, fills and closes the toolkit's
// composition and candidate windows, and lets finished text through as characters.
#pragma once

#include "framework/core/QNTypes.h"
#include "platform/PlatTypes.h"

class cQNWinIMECandidates;
class cQNWinIMEComposition;

// Non-zero when the filter used the message.
plat::Word QNIMEFilterMessage(plat::WindowHandle window, u32 message, plat::Word wParam,
                              plat::Word lParam);

// Set by the application when it builds its windows, cleared when it tears them down.
void QNIMESetCompositionWindow(cQNWinIMEComposition* window);
void QNIMESetCandidateWindow(cQNWinIMECandidates* window);
cQNWinIMEComposition* QNIMEGetCompositionWindow();
cQNWinIMECandidates* QNIMEGetCandidateWindow();
// Destroys the system's default input-method window; false when there is none.
bool HideDefaultIMEWindow(plat::WindowHandle window);

// Tests: the on/off decision is made again at the next message.
void QNIMEResetForTesting();
