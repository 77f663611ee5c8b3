// The message-box command: three arguments (the text, the caption, the style), a modal box
// in a frame window, and one result, the id of the button that ended it.
#pragma once

#include "ScriptCommand.h"

class cMsgBoxCommand : public cScriptCommand {
public:
    bool Execute() override;
};
