/*
 * Keeps one shared list of fonts and a numbered table of face names. A request, by description or
 * by file, searches the list first; only a miss builds a new font, which Admit initialises and
 * lists. The locale's language picks the class of a new font, code page or plain. Callers give
 * their references back through ReleaseFont, while the service's own go in Shutdown, which the
 * destructor also runs.
 */
#include "QNFontManager.h"

#include "QNFont.h"
#include "QNFontCodePage.h"

#include "framework/core/QNFramework.h"

#include <algorithm>
#include <strings.h>

namespace {

bool IsCodePageLanguage(u32 language) {
    return language == 15 || language == 17 || language == 18 || language == 19;
}

} // namespace

cQNFontManager::~cQNFontManager() {
    Shutdown();
}

// The two bases put their interfaces at different addresses, so each id needs its own cast. No
// reference is counted, since AddRef does nothing here.
bool cQNFontManager::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    if (iid == kIID_IQNFontManager || iid == kIID_IQNUnknown) {
        *out = static_cast<cIQNFontManager*>(this);
        return true;
    }
    if (iid == kIID_IQNSystemService) {
        *out = static_cast<cIQNSystemService*>(this);
        return true;
    }
    return false;
}

u32 cQNFontManager::AddRef() {
    return 0;
}

u32 cQNFontManager::Release() {
    return 0;
}

bool cQNFontManager::Init() {
    if (m_initialized) {
        return true;
    }
    static const char* const names[] = {"Times New Roman", "Arial", "Courier New", "Lucida Console",
                                        "Wingdings"};
    for (i32 i = 0; i < 5; ++i) {
        cQNString name(names[i]);
        SetFaceName(i, &name);
    }
    m_initialized = true;
    return true;
}

bool cQNFontManager::Shutdown() {
    std::vector<cIQNFont*> fonts;
    // The list is emptied before the first Release, so m_fonts holds no pointer to a font that may
    // be gone. A second call finds nothing to release.
    fonts.swap(m_fonts);
    for (cIQNFont* font : fonts) {
        font->Release();
    }
    m_initialized = false;
    return true;
}

bool cQNFontManager::UsesCodePageFonts() {
    cIQNFramework* framework = QNFramework();
    cIQNLocale* locale = framework ? framework->GetLocale() : nullptr;
    return locale && IsCodePageLanguage(locale->GetLanguage());
}

// Takes ownership of font; a null from a failed nothrow new passes straight through.
cIQNFont* cQNFontManager::Admit(cIQNFont* font) {
    if (!font) {
        return nullptr;
    }
    if (!font->Init()) {
        delete font;
        return nullptr;
    }
    m_fonts.insert(m_fonts.begin(), font);
    font->AddRef(); // the service's
    font->AddRef(); // the caller's
    return font;
}

cIQNFont* cQNFontManager::GetFont(u32 face, u32 size, u32 style, u32 colour) {
    for (cIQNFont* font : m_fonts) {
        if (font->GetFace() == face && font->GetSize() == size && font->GetStyle() == style &&
            font->GetColor() == colour) {
            font->AddRef();
            return font;
        }
    }
    // The language matters only for a new font: one already listed is returned whatever the locale
    // says now.
    if (UsesCodePageFonts()) {
        return Admit(new (std::nothrow) cQNFontCodePage(face, size, style, colour));
    }
    return Admit(new (std::nothrow) cQNFont(face, size, style, colour));
}

cIQNFont* cQNFontManager::GetFontByFile(cIQNString* path) {
    if (!path) {
        return nullptr;
    }
    cQNString name;
    for (cIQNFont* font : m_fonts) {
        // Equal lengths are required first, so a path that merely begins like a listed one does
        // not match; letter case is ignored.
        if (font->GetFileName(&name) && name.Length() == path->Length() &&
            strncasecmp(name.Data(), path->Data(), name.Length()) == 0) {
            font->AddRef();
            return font;
        }
    }
    if (UsesCodePageFonts()) {
        return Admit(new (std::nothrow) cQNFontCodePage(path));
    }
    return Admit(new (std::nothrow) cQNFont(path, true));
}

bool cQNFontManager::ReleaseFont(cIQNFont* font) {
    auto found = std::find(m_fonts.begin(), m_fonts.end(), font);
    // The entry goes only when Release answers 0; otherwise the font stays listed for later
    // requests. The erase compares pointer values and does not read through them.
    if (font && found != m_fonts.end() && font->Release() == 0) {
        m_fonts.erase(std::remove(m_fonts.begin(), m_fonts.end(), font), m_fonts.end());
    }
    return false;
}

bool cQNFontManager::SetFaceName(i32 index, cIQNString* name) {
    if (index < 0 || index > 5) {
        return false;
    }
    cQNString& entry = m_faceNames[index];
    entry.Assign(name ? name->Data() : "", name ? name->Length() : 0);
    return true;
}

bool cQNFontManager::GetFaceName(i32 index, cIQNString* out) {
    // Uses find because the index operator would add an entry for an unknown number.
    auto found = m_faceNames.find(index);
    if (found == m_faceNames.end() || !out) {
        return false;
    }
    out->Assign(found->second.Data(), found->second.Length());
    return true;
}

i32 cQNFontManager::GetPriority() {
    return kPriorityFontService;
}

bool cQNFontManager::IsRunning() {
    return true;
}

void cQNFontManager::SetRunning(bool) {}

bool cQNFontManager::Tick(u32) {
    return false;
}

void cQNFontManager::Install() {}
