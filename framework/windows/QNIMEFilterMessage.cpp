/*
 * Turns input-method window messages into calls on two registered windows, which are borrowed
 * pointers and may be null. The first message fixes, from the locale's language, whether the
 * filter works at all, and that answer holds until it is reset. A return of 1 marks a message as
 * used, while 0 leaves it to the caller's further handling.
 */
#include "QNIMEFilterMessage.h"

#include "QNWinIMECandidates.h"
#include "QNWinIMEComposition.h"

#include "framework/core/QNFramework.h"
#include "framework/core/QNLocale.h"
#include "platform/PlatIme.h"

namespace {

cQNWinIMEComposition* g_composition = nullptr;
cQNWinIMECandidates* g_candidates = nullptr;
// -1 until the first message decides it.
int g_on = -1;

bool HandlingOn() {
    if (g_on < 0) {
        cIQNFramework* framework = QNFramework();
        cIQNLocale* locale = framework ? framework->GetLocale() : nullptr;
        const u32 language = locale ? locale->GetLanguage() : 0;
        // The answer is stored even when there was no framework or locale to ask, so both should
        // be ready before the first message comes.
        g_on = (language == kQNLanguageJapanese || language == kQNLanguageSimplifiedChinese ||
                language == kQNLanguageTraditionalChinese)
                   ? 1
                   : 0;
    }
    return g_on == 1;
}

} // namespace

void QNIMESetCompositionWindow(cQNWinIMEComposition* window) {
    g_composition = window;
}

void QNIMESetCandidateWindow(cQNWinIMECandidates* window) {
    g_candidates = window;
}

cQNWinIMEComposition* QNIMEGetCompositionWindow() {
    return g_composition;
}

cQNWinIMECandidates* QNIMEGetCandidateWindow() {
    return g_candidates;
}

bool HideDefaultIMEWindow(plat::WindowHandle window) {
    return plat::ImeHideDefaultWindow(window);
}

void QNIMEResetForTesting() {
    g_on = -1;
}

plat::Word QNIMEFilterMessage(plat::WindowHandle window, u32 message, plat::Word wParam,
                              plat::Word lParam) {
    if (!HandlingOn()) {
        return 0;
    }
    switch (message) {
    case plat::kMsgCreate:
        HideDefaultIMEWindow(window);
        return 0;
    case plat::kMsgImeStartComposition:
        if (g_composition) {
            g_composition->Open();
        }
        return 1;
    case plat::kMsgImeEndComposition:
        if (g_composition) {
            g_composition->Close();
        }
        return 1;
    // Without a composition window this gives 0, the same as when Update returns false.
    case plat::kMsgImeComposition:
        // A finished result goes on to the default handling, which makes characters.
        return g_composition && g_composition->Update(window, static_cast<u32>(lParam)) ? 1 : 0;
    case plat::kMsgImeSetContext:
        return 0;
    case plat::kMsgImeNotify:
        if (g_candidates) {
            switch (wParam) {
            // Opening fills the window at once from the same lParam, without waiting for a change
            // notice.
            case plat::kImnOpenCandidate:
                g_candidates->Open();
                g_candidates->Update(window, static_cast<u32>(lParam));
                break;
            case plat::kImnChangeCandidate:
                g_candidates->Update(window, static_cast<u32>(lParam));
                break;
            case plat::kImnCloseCandidate:
                g_candidates->Close();
                break;
            default:
                break;
            }
        }
        // Notifications count as used even when no candidate window is set or the inner switch
        // ignores them.
        return 1;
    case plat::kMsgImeCompositionFull:
        return 1;
    default:
        return 0;
    }
}
