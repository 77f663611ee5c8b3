// The font service: the one place where fonts are made and shared, and the table of face
// names by which a description's face number becomes a system font's name.
#pragma once

#include "framework/core/QNString.h"
#include "framework/core/QNSystemService.h"

#include <map>
#include <vector>

class cIQNFont;

enum : u32 {
    kCLSID_QNFontManager = 0x20673960,
    kIID_IQNFontManager = 0x00673960,
};

class cIQNFontManager : public cIQNUnknown {
public:
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    // A font read from a font file, with a reference for the caller; null on failure.
    virtual cIQNFont* GetFontByFile(cIQNString* path) = 0;
    // A font by description (face, cell height, style bits, colour in the display's
    // format), with a reference for the caller; null on failure.
    virtual cIQNFont* GetFont(u32 face, u32 size, u32 style, u32 colour) = 0;
    // Gives back a reference the service handed out; always false.
    virtual bool ReleaseFont(cIQNFont* font) = 0;
    virtual bool SetFaceName(i32 index, cIQNString* name) = 0;
    virtual bool GetFaceName(i32 index, cIQNString* out) = 0;
    virtual ~cIQNFontManager() = default;
};

// Owned by the framework object: its count does nothing.
class cQNFontManager : public cIQNFontManager, public cIQNSystemService {
public:
    cQNFontManager() = default;
    cQNFontManager(const cQNFontManager&) = delete;
    cQNFontManager& operator=(const cQNFontManager&) = delete;
    ~cQNFontManager() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Init() override;
    bool Shutdown() override;
    cIQNFont* GetFontByFile(cIQNString* path) override;
    cIQNFont* GetFont(u32 face, u32 size, u32 style, u32 colour) override;
    bool ReleaseFont(cIQNFont* font) override;
    bool SetFaceName(i32 index, cIQNString* name) override;
    bool GetFaceName(i32 index, cIQNString* out) override;

    i32 GetPriority() override;
    bool IsRunning() override;
    void SetRunning(bool running) override;
    bool Tick(u32 n) override;
    void Install() override;

    bool IsInitialized() const { return m_initialized; }
    // The fonts the service holds, most recent first.
    const std::vector<cIQNFont*>& GetFonts() const { return m_fonts; }

private:
    // Inits a new font; a failing one is destroyed at once and null answered.
    cIQNFont* Admit(cIQNFont* font);
    bool UsesCodePageFonts();

    bool m_initialized = false;
    std::vector<cIQNFont*> m_fonts;
    std::map<i32, cQNString> m_faceNames;
};
