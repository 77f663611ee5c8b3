// The progress popup command: operation 0 shows the popup (minimum, maximum, optional
// caption), 1 moves its bar (value), 2 closes it; any other operation does nothing.
#pragma once

#include "ScriptCommand.h"

class cPopupCommand : public cScriptCommand {
public:
    bool Execute() override;
};
