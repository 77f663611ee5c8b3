// The run routine: the whole life of the program between the entry and its exit code.
#pragma once

#include "framework/core/QNCommandLine.h"
#include "framework/core/QNFramework.h"

class cQNSoundSystem;
class cQNWinManager;
class cQNWinResourceManager;
class cIQNDisplay;
class cIQNFontManager;

i32 QNRunApplication(cQNCommandLine* arguments);
void QNRunFramework(cQNCommandLine* arguments);
void QNShutdownFramework();
cQNFramework* QNNewFramework();
void QNDeleteFramework(cQNFramework* framework);

// Accessors of the services that live above the core.
cIQNFontManager* QNGetFontManager();
cQNSoundSystem* QNGetSoundSystem();
cQNWinManager* QNGetWinManager();
cQNWinResourceManager* QNGetWinResourceManager();
cIQNDisplay* QNGetDisplay();
