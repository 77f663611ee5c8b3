// The catalogue of the textures that faces can be painted with: eight categories loaded
// from folders of ".bmp" and ".tga" files through the image codec, the texture palette's
// pages from the ".plt" layouts beside them, and lookups by name and by id.
#pragma once

#include "TextureEntry.h"

#include "framework/core/QNString.h"
#include "framework/graphics/QNRect.h"

#include <cstddef>
#include <vector>

class cQNBuffer;
class cTextureLibrary;

constexpr u32 kTextureCategoryCount = 8;
// Larger layout files give an empty page.
constexpr u32 kMaxPaletteLayoutBytes = 1024 * 1024;

// A cell of a palette page: the texture's top-left corner lies at (16 x column, 16 x row).
struct sPaletteCell {
    u8 column = 0;
    u8 row = 0;
    cQNString name; // lower case
};

struct sPaletteLayout {
    cQNString name; // the layout file's base name
    u32 height = 0;
    u32 width = 0;
    std::vector<sPaletteCell> cells;
};

// A category's palette pages, sorted by name.
struct sTextureCategory {
    std::vector<sPaletteLayout> pages;
};

struct sTextureIdName {
    u32 id = 0;
    cQNString name;
};

using TextureEnumCallback = void (*)(u32 id, cTextureLibrary* library, void* context);

class cTextureLibrary {
public:
    cTextureLibrary();
    // Deletes entries that are still there.
    ~cTextureLibrary();
    cTextureLibrary(const cTextureLibrary&) = delete;
    cTextureLibrary& operator=(const cTextureLibrary&) = delete;

    // Reads nothing.
    bool LoadTextureTable(const cQNString& defaultTable, const cQNString& userTable);
    // Imports the files of the folder (a path with its closing separator) and of its
    // sub-folders, in listing order, and lays out the first ".plt" of each. True also for a
    // missing folder.
    bool LoadCategory(u32 category, const cQNString& folder);
    // False when the codec cannot be made or a ".bmp" or ".tga" file cannot be read; other
    // files are skipped with true.
    bool ImportImageFile(u32 category, const cQNString& path);
    bool CreateEntry(u32 id, u32 flags, cQNBuffer* image, const cQNString& name,
                     const sQNRect& source, const sQNRect& clip);
    // Adds an entry made elsewhere unless one of its name exists; false leaves it the
    // caller's.
    bool AddIfNew(cTextureEntry* entry);
    // category << 24 | the next serial of the program's one counter.
    u32 MakeTextureId(u32 category);
    // The id recorded for the path's file name: default table first, then the user's; 0.
    u32 LookupIdByName(const cQNString& path) const;
    cTextureEntry* FindByName(const cQNString& name) const;
    // The first entry whose id agrees in the low 24 bits.
    cTextureEntry* FindById(u32 id) const;
    // The entry's name when the entry is in the library, else empty.
    void GetName(cQNString& out, const cTextureEntry* entry) const;
    // Calls back for each entry of the category in list order; answers the count.
    u32 EnumCategory(u32 category, TextureEnumCallback callback, void* context);
    void LayoutPalette(u32 category, const cQNString& path);
    static void ReadPaletteLayout(sPaletteLayout& page, const cQNString& path);
    void DeleteAllEntries();

    // A layout's text, line by line: column, row and name separated by ',' or '=', the
    // name in double quotes (which may hold both); lines without three parts are skipped.
    static void ParsePaletteLayout(const char* text, size_t size, std::vector<sPaletteCell>* cells);

    const sTextureCategory& GetCategory(u32 category) const { return m_categories[category % 8]; }
    const std::vector<cTextureEntry*>& GetEntries() const { return m_entries; }
    const std::vector<sTextureIdName>& GetDefaultIds() const { return m_defaultIds; }
    const std::vector<sTextureIdName>& GetUserIds() const { return m_userIds; }

    // Tests only: the serial counter back to 0.
    static void ResetSerialsForTesting();

private:
    sTextureCategory m_categories[kTextureCategoryCount];
    std::vector<cTextureEntry*> m_entries;
    std::vector<sTextureIdName> m_defaultIds;
    std::vector<sTextureIdName> m_userIds;
};
