// The editor's application object.
#pragma once

#include "framework/core/QNApp.h"
#include "framework/core/QNTypes.h"

class cIQNDisplay;

class cEditorApp : public cQNApp {
public:
    cEditorApp();
    ~cEditorApp() override;

    bool Init() override;
    bool Shutdown() override;

    bool OnPreInit() override;
    void OnRegisterClasses() override;

    bool PreInit();
    void RegisterLibraries();
    // The display mode, device and window style from the command line.
    void ReadCommandLineOptions();
};

// The display mode the editor asks for: {width, height, depth}.
struct sEditorDisplayMode {
    u32 width = 0;
    u32 height = 0;
    u32 depth = 0;
};
const sEditorDisplayMode& GetEditorDisplayMode();

// The display kept from the pre-initialisation on.
cIQNDisplay* GetEditorDisplay();

// A size that is not one of the editor's six modes becomes the smallest mode of a larger
// area; the depth then becomes 16 or 32.
void SnapDisplayMode(u32& width, u32& height, u32& depth);

cQNApp* CreateEditorApp();
void DestroyEditorApp(cQNApp* app);
