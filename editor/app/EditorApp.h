// The editor's application object.
#pragma once

#include "framework/core/QNApp.h"
#include "framework/core/QNTypes.h"

class cIQNDisplay;
class cTextureLibrary;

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
    // The second start-up stage, as far as it stands: the texture library.
    bool InitStage2();
    // The 16 x 16 colour textures of category 3.
    void CreateColorTextures(cTextureLibrary* library);
    cTextureLibrary* GetTextureLibrary() const { return m_textureLibrary; }
    // The display mode, device and window style from the command line.
    void ReadCommandLineOptions();

private:
    cTextureLibrary* m_textureLibrary = nullptr; // owned, deleted at shut-down
};

// The colours of the generated colour textures, in their order.
struct sEditorColor {
    u16 red, green, blue;
};
extern const sEditorColor kEditorColorTextures[230];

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
