// The library's class registry and its one road to the program: the framework object that
// the program hands over when it loads the library. Every service the library's code uses
// is fetched from it, so the program's objects answer; the library has none of its own.
#pragma once

#include "framework/core/QNCOMModule.h"

class cIQNDisplay;
class cIQNFontManager;
class cQNMessageServer;
class cQNSoundSystem;
class cQNWinManager;
class cQNWinResourceManager;

class cUIModule : public cQNCOMModule {
public:
    cUIModule();
    ~cUIModule() override;
    // Posts "cogamecmd" and "QNMsgBoxCMDID".
    bool AppRegister(cQNLocatorTable* table) override;
};

// The framework object the registry keeps; null before the program hands it over.
cIQNFramework* QNFrameworkFromModule();

cQNWinManager* QNGetWinManager();
cQNWinResourceManager* QNGetWinResourceManager();
cIQNDisplay* QNGetDisplay();
cIQNFontManager* QNGetFontManager();
cQNSoundSystem* QNGetSoundSystem();
