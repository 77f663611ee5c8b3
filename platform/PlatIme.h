// The input method: the composition the system is building, turned into the design's
// composition messages on the main window's queue, and the input context the toolkit reads
// them from. Finished text arrives as character messages; the system shows its own
// candidate list, so no candidate list is ever answered except through the test seam.
#pragma once

#include "PlatTypes.h"

#include <string>
#include <vector>

namespace plat {

enum : u32 {
    kMsgCreate = 0x01,
    kMsgImeStartComposition = 0x10D,
    kMsgImeEndComposition = 0x10E,
    kMsgImeComposition = 0x10F,
    kMsgImeSetContext = 0x281,
    kMsgImeNotify = 0x282,
    kMsgImeCompositionFull = 0x284,
};

// Composition change flags (lParam of 0x10F) and what a read asks for.
enum : u32 {
    kImeCompString = 0x8,
    kImeCompAttr = 0x10,
    kImeResultString = 0x800,
};

// wParam of the notify message.
enum : u32 {
    kImnChangeCandidate = 3,
    kImnCloseCandidate = 4,
    kImnOpenCandidate = 5,
};

// The longest composition kept, in code-page bytes.
constexpr u32 kImeMaxComposition = 1024;

struct ImeContext;
using InputContext = ImeContext*;

// The main window's one context; null for no window.
InputContext ImeGetContext(WindowHandle window);
void ImeReleaseContext(WindowHandle window, InputContext context);
// Copies at most size bytes of the string or its attributes (one byte per string byte,
// 1 for the target clause); answers the bytes the whole value has been cut to, or -1.
i32 ImeGetCompositionString(InputContext context, u32 which, void* out, u32 size);
// Candidate list i in the system's record layout: with no buffer the bytes it needs, else
// the bytes copied; 0 when there is none.
u32 ImeGetCandidateList(InputContext context, u32 index, void* out, u32 size);
// There is no default input-method window here: false.
bool ImeHideDefaultWindow(WindowHandle window);
// Where the system shows its own candidate list: beside this client rect.
void ImeSetCompositionRect(i32 left, i32 top, i32 right, i32 bottom);

// From the system: the composition as it stands (UTF-8, selection in characters), and
// finished text (ends a composition first).
void TranslateTextEditing(const std::string& utf8, i32 start, i32 length);
void EndCompositionForText();
bool IsComposing();

// Tests: a candidate record the context answers as list 0 (empty: none), and a fresh state.
void ImeSetCandidateListForTesting(const std::vector<u8>& record);
void ImeResetForTesting();

} // namespace plat
