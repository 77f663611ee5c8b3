/*
 * Turns three script arguments into a modal message box and pushes the id it answers as the
 * command's result.
 */
#include "MsgBoxCommand.h"

#include "MsgBoxHandler.h"

#include <new>

bool cMsgBoxCommand::Execute() {
    if (ArgumentCount() != 3) {
        return false;
    }
    cQNString text;
    cQNString caption;
    u32 style = 0;
    if (!PopText(&text) || !PopText(&caption) || !PopInteger(&style)) {
        return false;
    }
    auto* handler = new (std::nothrow) cMsgBoxHandler();
    if (!handler) {
        return false;
    }
    // The count starts at zero, so this reference keeps the handler alive until the Release below.
    handler->AddRef();
    u32 answer = 0xFFFFFFFF;
    const bool shown = handler->Show(&answer, text, caption, style);
    handler->Release();
    if (!shown) {
        return false;
    }
    return PushInteger(answer);
}
