/*
 * Reads an operation code from the script arguments and drives the single progress popup with it.
 */
#include "PopupCommand.h"

#include "PopupHandler.h"

#include "framework/core/QNVariant.h"

bool cPopupCommand::Execute() {
    u32 code = 0;
    if (!PopInteger(&code)) {
        return false;
    }
    switch (code) {
    case 0: {
        u32 minimum = 0;
        u32 maximum = 0;
        if (!PopInteger(&minimum) || !PopInteger(&maximum)) {
            return false;
        }
        cQNString caption;
        // The caption is optional: without one, or when it cannot be read as text, the popup is
        // still shown.
        const bool hasCaption = ArgumentCount() > 0 && PopText(&caption);
        cPopupHandler::Show(minimum, maximum, hasCaption ? &caption : nullptr);
        return true;
    }
    case 1: {
        u32 value = 0;
        if (!PopInteger(&value)) {
            return false;
        }
        // A value sent while no popup is up is dropped and the command still succeeds.
        if (cPopupHandler* popup = cPopupHandler::Current()) {
            popup->SetValue(value);
        }
        return true;
    }
    case 2:
        cPopupHandler::Close();
        return true;
    default:
        return true;
    }
}
