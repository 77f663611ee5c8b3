// The start-up notice and the input-method windows.
#include "EditorApp.h"

#include "StartupNotice.h"

#include "framework/core/QNFramework.h"
#include "framework/core/QNLocale.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/resources/QNImageRef.h"
#include "framework/resources/QNLocalizedString.h"
#include "framework/windows/QNCursorManager.h"
#include "framework/windows/QNIMEFilterMessage.h"
#include "framework/windows/QNWinIMECandidates.h"
#include "framework/windows/QNWinIMEComposition.h"
#include "framework/windows/QNWinLabel.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinResourceManager.h"

#include <new>

// Builds a notice window from a picture and two text labels, centres it over the main window and
// runs it through DoModal, so the call returns only when the modal run ends. Every path answers
// true: a missing manager, a failed allocation or an absent picture skips or reduces the notice
// but never stops the start-up.
bool cEditorApp::ShowSplash() {
    cIQNFramework* framework = QNFramework();
    cQNWinManager* windows = framework ? framework->GetWinManager() : nullptr;
    cQNWinResourceManager* resources = framework ? framework->GetWinResourceManager() : nullptr;
    cIQNDisplay* display = framework ? framework->GetDisplay() : nullptr;
    // The cast gives null both for no main window and for one that is not a cQNWin, so one test
    // covers both. The display is left out of that test because only the presenting step needs it.
    auto* main = dynamic_cast<cQNWin*>(m_mainWindow);
    if (!windows || !resources || !main) {
        return true;
    }
    // 1. A missing string gives an empty line; a missing picture a notice that cannot start.
    cQNString first = GetString(0x15);
    cQNString second = GetString(0x17);
    cQNImageRef picture(8, kEditorMainGroup, 0, sQNPixelFormat(4));
    if (!picture.IsValid()) {
        ReportMissing(
            "image",
            "notice picture {62B9DA24, 6410B233, 00000008} in Res\\UI\\Shared\\6410B233_Main\\");
    }
    // 2.
    auto* notice = new (std::nothrow) cStartupNotice();
    if (!notice) {
        return true;
    }
    // Paired with the Release at the end, so the notice still exists for Shutdown after the modal
    // run.
    notice->AddRef();
    cQNCursorManager* cursors = windows->GetCursorManager();
    cQNCursor* wait = cursors ? cursors->GetCursor(14) : nullptr;
    // 3.
    auto* image = static_cast<cQNBuffer*>(picture.GetImage());
    // Without an image both sizes are 0 and the notice becomes an empty rectangle.
    const i32 w = image ? static_cast<i32>(image->GetWidth()) : 0;
    const i32 h = image ? static_cast<i32>(image->GetHeight()) : 0;
    notice->SetRect(0, 0, w, h);
    notice->SetFrameImage(image);
    notice->CenterInRect(main->GetRectRef());
    notice->SetCursor(wait, true);
    // 4.
    const struct {
        cQNString* text;
        // Edges, not a size, taken from the picture. For a 400 by 300 picture the first line
        // covers 15,234 to 400,300 and the second 0,280 to 400,300, so they share the lowest 20
        // rows.
        sQNRect rect;
        u32 alignment;
        u32 font;
    } lines[] = {{&first, {15, h - 66, w, h}, 1, 16}, {&second, {0, h - 20, w, h}, 4, 14}};
    for (const auto& line : lines) {
        cIQNWinLabel* label = resources->CreateLabel(0, line.text);
        // A label that cannot be made is skipped, and the other line still appears.
        if (!label) {
            continue;
        }
        cQNWin* window = label->GetWindow();
        window->SetRect(line.rect);
        label->SetAlignment(line.alignment);
        label->SetFont(resources->GetFont(line.font));
        label->SetColor(0, main->MakeColor(255, 215, 127));
        label->SetColor(1, main->MakeColor(32, 32, 32));
        label->SetFlag(QNLABEL_FILL, false);
        label->SetFlag(QNLABEL_WRAP, false);
        window->SetCursor(wait, true);
        notice->AddChild(window);
        // The creation reference is given back only once the label is a child of the notice.
        label->Release();
    }
    // 5 and 6.
    notice->SetFlags(QNWIN_MOVABLE, false);
    main->SetCursor(wait, true);
    main->Show();
    if (display) {
        display->PresentFrame();
        display->PresentFrame();
    }
    // 7 to 9. Without its picture the notice does not start, and the start-up goes on.
    windows->DoModal(notice);
    // The main window was given the wait cursor too, so it has to be replaced after the modal run.
    main->SetCursor(cursors ? cursors->GetCursor(0) : nullptr, true);
    notice->Shutdown();
    // The picture is a local destroyed on return, so its image outlasts this reference to the
    // notice.
    notice->Release();
    return true;
}

// The languages typed through an input method get the toolkit's two windows, hidden in the
// main window until a composition or a candidate list opens.
void cEditorApp::CreateInputMethodWindows() {
    cIQNFramework* framework = QNFramework();
    cIQNLocale* locale = framework ? framework->GetLocale() : nullptr;
    cQNWinResourceManager* resources = framework ? framework->GetWinResourceManager() : nullptr;
    const u32 language = locale ? locale->GetLanguage() : 0;
    if (!m_mainWindow || !resources ||
        (language != kQNLanguageJapanese && language != kQNLanguageSimplifiedChinese &&
         language != kQNLanguageTraditionalChinese)) {
        return;
    }
    cIQNFont* font = resources->GetFont(14);
    // A missing font gives 0. With a line height of 16 the composition window spans 20,20 to
    // 420,42 and the candidate window 20,46 to 220,230: a gap of 4 between them, and ten lines
    // plus 24 for the candidates.
    const i32 h = font ? font->GetLineHeight() : 0;
    // Each window is tested for and made separately, so a repeated call adds only what is missing.
    if (!QNIMEGetCompositionWindow()) {
        if (auto* window = new (std::nothrow) cQNWinIMEComposition()) {
            // This reference is held until DestroyInputMethodWindows releases it.
            window->AddRef();
            window->SetFont(font);
            window->SetRect(20, 20, 420, h + 26);
            window->SetMargins(4, 4);
            QNIMESetCompositionWindow(window);
            m_mainWindow->AddChild(window);
            window->Hide();
        }
    }
    if (!QNIMEGetCandidateWindow()) {
        if (auto* window = new (std::nothrow) cQNWinIMECandidates()) {
            window->AddRef();
            window->SetFont(font);
            window->SetRect(20, h + 30, 220, 11 * h + 54);
            window->SetMargins(4, 4);
            // Candidates are numbered for both Chinese languages, not for Japanese.
            window->SetNumbered(language != kQNLanguageJapanese);
            QNIMESetCandidateWindow(window);
            m_mainWindow->AddChild(window);
            window->Hide();
        }
    }
}

// Undoes CreateInputMethodWindows without asking for the language: a window that was never made is
// null and skipped.
void cEditorApp::DestroyInputMethodWindows() {
    if (cQNWinIMEComposition* window = QNIMEGetCompositionWindow()) {
        // Cleared first, so that nobody can fetch the window through the toolkit while it is
        // detached and shut down.
        QNIMESetCompositionWindow(nullptr);
        if (m_mainWindow) {
            m_mainWindow->RemoveChild(window);
        }
        // Runs even without a main window, after the detaching and before the reference is given
        // up.
        window->Shutdown();
        window->Release();
    }
    if (cQNWinIMECandidates* window = QNIMEGetCandidateWindow()) {
        QNIMESetCandidateWindow(nullptr);
        if (m_mainWindow) {
            m_mainWindow->RemoveChild(window);
        }
        window->Shutdown();
        window->Release();
    }
}
