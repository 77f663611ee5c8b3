/*
 * Drives the progress popup: finds the running application's provider chain, has it make the popup
 * command, pushes the arguments in order and executes it. Nothing is kept here between calls, so
 * each call dispatches the command again.
 */
#include "EditorServices.h"

#include "framework/core/IQNCommand.h"
#include "framework/core/QNApp.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNHandlerChain.h"
#include "framework/core/QNIniFile.h"
#include "framework/core/QNVariant.h"

#include <cstdio>
#include <map>

namespace {

constexpr u32 kVariantInteger = 3;

struct sPopupArgument {
    u32 value;
    const cQNString* text; // a text argument instead of the value
};

// Whatever application runs: the popup goes through its provider chain.
cIQNApp* RunningApp() {
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetApp() : nullptr;
}

void RunPopup(std::initializer_list<sPopupArgument> arguments) {
    cIQNApp* app = RunningApp();
    cIQNCommandProvider* chain = app ? app->GetCommandProvider() : nullptr;
    cIQNCommand* command = nullptr;
    if (!chain ||
        !chain->Dispatch(kCLSID_ProgressPopup, kIID_IQNCommand,
                         reinterpret_cast<void**>(&command)) ||
        !command) {
        return;
    }
    for (const sPopupArgument& argument : arguments) {
        cQNVariant* variant = nullptr;
        if (argument.text) {
            cQNString text = *argument.text;
            variant = new cQNVariant(text);
        } else {
            variant = new cQNVariant(argument.value, kVariantInteger);
        }
        // This reference keeps the variant alive through PushArgument; after the Release below,
        // only a reference the command took can hold it.
        variant->AddRef();
        command->PushArgument(variant);
        variant->Release();
    }
    command->Execute();
    command->Release();
}

} // namespace

void ShowProgressPopup(u32 total, const cQNString& caption) {
    // The order matters, since arguments carry no names: a total of 12 goes out as 0, 0, 12 and
    // the caption.
    RunPopup({{0, nullptr}, {0, nullptr}, {total, nullptr}, {0, &caption}});
}

void SetProgressPopup(u32 value) {
    RunPopup({{1, nullptr}, {value, nullptr}});
}

void CloseProgressPopup() {
    RunPopup({{2, nullptr}});
}
