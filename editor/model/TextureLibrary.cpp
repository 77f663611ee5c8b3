/*
 * Fills the texture library from folders of image files and answers lookups by name and id.
 * Loading a category imports a directory's images first and then reads its palette layout, since
 * the page size depends on the clip rects of entries already in the list. An import decodes the
 * file, picks an id, records the id under the file name and creates an entry, which the library
 * owns until it is emptied. Names in the id tables keep their case, while entry and palette cell
 * names are lower case, and comparisons are exact.
 */
#include "TextureLibrary.h"

#include "codec/GravenImageCodec.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNDirectoryList.h"
#include "framework/core/QNFile.h"
#include "framework/core/QNPathParts.h"
#include "framework/graphics/QNBuffer.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

// Ids do not survive the run: one counter for the whole program.
u32 g_serial = 0;

// Case counts, which is why callers test both ".TGA" and ".tga"; a mixed ".Tga" matches neither.
bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

bool IsPaintCategory(u32 category) {
    return category <= 2 || category == kTextureUserPaints;
}

cQNString FileNameOf(const cQNString& path) {
    cQNString name;
    cQNString extension;
    QNSplitPath(path, nullptr, nullptr, &name, &extension);
    return cQNString(name.Text() + extension.Text());
}

// A rect whose width or height exceeds 255 ends at 256.
sQNRect LimitTo256(sQNRect rect) {
    // The subtraction is done in 64 bits so that extreme coordinates cannot overflow. A width of
    // exactly 255 is left alone.
    if (static_cast<i64>(rect.right) - rect.left > 255) {
        rect.right = 256;
    }
    if (static_cast<i64>(rect.bottom) - rect.top > 255) {
        rect.bottom = 256;
    }
    return rect;
}

// The leading number of a token, as the C library's atoi reads it, kept in a byte.
u8 NumberByte(const std::string& token) {
    // Leading blanks are not skipped here, so the token must come trimmed. No digits give 0, "300"
    // gives 300 - 256 = 44, and "-1" gives 255.
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    u32 value = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        value = value * 10 + static_cast<u32>(token[i] - '0');
    }
    return static_cast<u8>(negative ? 0u - value : value);
}

// Blanks go first, then at most one quote from each end, so blanks inside the quotes survive. The
// carriage return is among the blanks because lines are split at the newline alone.
std::string Trimmed(const std::string& token) {
    const char* blanks = " \t\r";
    const size_t first = token.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    std::string out = token.substr(first, token.find_last_not_of(blanks) - first + 1);
    if (!out.empty() && out.front() == '"') {
        out.erase(0, 1);
    }
    if (!out.empty() && out.back() == '"') {
        out.pop_back();
    }
    return out;
}

} // namespace

cTextureLibrary::cTextureLibrary() = default;

cTextureLibrary::~cTextureLibrary() {
    DeleteAllEntries();
}

void cTextureLibrary::ResetSerialsForTesting() {
    g_serial = 0;
}

bool cTextureLibrary::LoadTextureTable(const cQNString&, const cQNString&) {
    return true;
}

bool cTextureLibrary::LoadCategory(u32 category, const cQNString& folder) {
    cQNDirectoryList list(folder);
    std::vector<cQNString> directories;
    list.ListDirectories(directories, kQNListDot);
    for (const cQNString& directory : directories) {
        const cQNString path = directory.Text() == "."
                                   ? list.GetPath()
                                   : cQNString(list.GetPath().Text() + directory.Text() + "\\");
        cQNDirectoryList files(path);
        std::vector<cQNString> names;
        files.ListFiles(names);
        // Points into names, which must not change until the layout has been read. The first match
        // in list order wins; further layout files are passed over.
        const cQNString* layout = nullptr;
        for (const cQNString& name : names) {
            if (!layout && (EndsWith(name.Text(), ".PLT") || EndsWith(name.Text(), ".plt"))) {
                layout = &name;
            }
        }
        // Images come before the layout: LayoutPalette finds its cells among the entries made
        // here. A file that fails to import does not stop the rest or change the result.
        for (const cQNString& name : names) {
            ImportImageFile(category, cQNString(path.Text() + name.Text()));
        }
        if (layout) {
            LayoutPalette(category, cQNString(path.Text() + layout->Text()));
        }
    }
    return true;
}

bool cTextureLibrary::ImportImageFile(u32 category, const cQNString& path) {
    cIQNCOM* com = QNCOM();
    cIGravenImageCodec* codec = nullptr;
    if (!com ||
        !com->CreateInstance(kCLSID_GravenImageCodec, kIID_IGravenImageCodec,
                             reinterpret_cast<void**>(&codec)) ||
        !codec) {
        return false;
    }
    const std::string& text = path.Text();
    const bool bitmap = EndsWith(text, ".BMP") || EndsWith(text, ".bmp");
    const bool targa = EndsWith(text, ".TGA") || EndsWith(text, ".tga");
    // A file of another type is skipped and still counts as success.
    bool read = true;
    if (bitmap || targa) {
        cQNBuffer* image = nullptr;
        sQNRect rect{0, 0, 0, 0};
        read = codec->Read(path, &image, &rect) && image;
        if (read) {
            sQNRect source = rect;
            if (bitmap) {
                image->GetRect(&source);
            }
            // A name seen before keeps its serial and takes the category asked for: 0x02000005
            // found while loading category 6 becomes 0x06000005. This is why 0 can stand for not
            // found, as serials start at 1.
            const u32 found = LookupIdByName(path);
            const u32 id = found ? (category << 24 | (found & 0xFFFFFF)) : MakeTextureId(category);
            image->ColorKeyOff();
            sQNRect clip = source;
            if (IsPaintCategory(category)) {
                // The bottom-left square of 32 pixels, when the image holds one.
                const i64 top = static_cast<i64>(source.bottom) - 32;
                // A source of {0, 0, 64, 64} gives the clip {0, 32, 32, 64}. A smaller image keeps
                // its whole source as the clip.
                const i64 right = static_cast<i64>(source.left) + 32;
                if (top >= 0 && source.right >= right) {
                    clip = {source.left, static_cast<i32>(top), static_cast<i32>(right),
                            source.bottom};
                }
            } else {
                clip = LimitTo256(source);
            }
            const cQNString name = FileNameOf(path);
            (category <= 5 ? m_defaultIds : m_userIds).push_back({id, name});
            CreateEntry(id, bitmap ? kTextureFromBitmap : kTextureTranslucent, image, name, source,
                        clip);
            // The entry took its own reference in SetImage; this ends the one from the codec.
            image->Release();
        }
    }
    codec->Release();
    return read;
}

// Unlike AddIfNew, this does not look for an entry of the same name. The flags go in before
// SetImage, which reads the bitmap flag to decide whether to scan the alpha.
bool cTextureLibrary::CreateEntry(u32 id, u32 flags, cQNBuffer* image, const cQNString& name,
                                  const sQNRect& source, const sQNRect& clip) {
    cTextureEntry* entry = new (std::nothrow) cTextureEntry();
    if (!entry) {
        return false;
    }
    cQNString lower = name;
    lower.ToLower();
    entry->SetName(lower);
    entry->SetFlags(entry->GetFlags() | flags);
    entry->SetId(id);
    entry->SetImage(image);
    entry->SetSourceRect(source);
    entry->SetClipRect(LimitTo256(clip));
    m_entries.push_back(entry);
    return true;
}

// On true the library owns the entry and will delete it; on false it stays with the caller. The
// name should already be lower case to meet those made by CreateEntry.
bool cTextureLibrary::AddIfNew(cTextureEntry* entry) {
    if (!entry || FindByName(entry->GetName())) {
        return false;
    }
    m_entries.push_back(entry);
    return true;
}

// The third id of a run, made for category 2, is 0x02000003. The serial is shared by all
// categories, so its low 24 bits alone identify a texture.
u32 cTextureLibrary::MakeTextureId(u32 category) {
    return category << 24 | (++g_serial & 0xFFFFFF);
}

// The directory is ignored, so equal file names in different folders share an id. The default
// table is searched before the user's, and the earliest row wins.
u32 cTextureLibrary::LookupIdByName(const cQNString& path) const {
    const cQNString name = FileNameOf(path);
    for (const std::vector<sTextureIdName>* table : {&m_defaultIds, &m_userIds}) {
        for (const sTextureIdName& row : *table) {
            if (row.name.Text() == name.Text()) {
                return row.id;
            }
        }
    }
    return 0;
}

cTextureEntry* cTextureLibrary::FindByName(const cQNString& name) const {
    for (cTextureEntry* entry : m_entries) {
        if (entry->GetName().Text() == name.Text()) {
            return entry;
        }
    }
    return nullptr;
}

// The category byte is ignored on both sides: 0x06000005 also finds an entry stored as 0x02000005.
cTextureEntry* cTextureLibrary::FindById(u32 id) const {
    for (cTextureEntry* entry : m_entries) {
        if ((entry->GetId() & 0xFFFFFF) == (id & 0xFFFFFF)) {
            return entry;
        }
    }
    return nullptr;
}

// The pointer is looked for in the list before it is read, so an entry the library does not hold
// gives an empty name.
void cTextureLibrary::GetName(cQNString& out, const cTextureEntry* entry) const {
    const bool known =
        entry && std::find(m_entries.begin(), m_entries.end(), entry) != m_entries.end();
    out = known ? entry->GetName() : cQNString();
}

// A null callback just counts the category's entries.
u32 cTextureLibrary::EnumCategory(u32 category, TextureEnumCallback callback, void* context) {
    u32 count = 0;
    // A callback may look entries up, but the list is walked by index in case it grows.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const u32 id = m_entries[i]->GetId();
        if (id >> 24 == category) {
            if (callback) {
                callback(id, this, context);
            }
            ++count;
        }
    }
    return count;
}

void cTextureLibrary::LayoutPalette(u32 category, const cQNString& path) {
    if (category >= kTextureCategoryCount) {
        return;
    }
    sPaletteLayout page;
    ReadPaletteLayout(page, path);
    for (const sPaletteCell& cell : page.cells) {
        // A cell whose texture is not loaded takes one 16-pixel grid square. A 32 x 32 clip at
        // column 3, row 1 needs a page of at least 48 + 32 = 80 by 16 + 32 = 48.
        u32 w = 16;
        u32 h = 16;
        if (const cTextureEntry* entry = FindByName(cell.name)) {
            const sQNRect& clip = entry->GetClipRect();
            w = static_cast<u32>(static_cast<i64>(clip.right) - clip.left);
            h = static_cast<u32>(static_cast<i64>(clip.bottom) - clip.top);
        }
        page.width = std::max(page.width, 16u * cell.column + w);
        page.height = std::max(page.height, 16u * cell.row + h);
    }
    std::vector<sPaletteLayout>& pages = m_categories[category].pages;
    pages.push_back(std::move(page));
    // Pages of equal name stay in the order they were loaded.
    std::stable_sort(pages.begin(), pages.end(),
                     [](const sPaletteLayout& a, const sPaletteLayout& b) {
                         return a.name.Text() < b.name.Text();
                     });
}

// Cells are appended and the name set only after a complete read; on an earlier return the page is
// as it came in.
void cTextureLibrary::ReadPaletteLayout(sPaletteLayout& page, const cQNString& path) {
    cQNFile file(path.c_str());
    if (!file.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead)) {
        return;
    }
    const u32 size = file.GetSize();
    if (size == 0 || size > kMaxPaletteLayoutBytes) {
        return;
    }
    std::string text(size, '\0');
    if (!file.Read(text.data(), size)) {
        return;
    }
    ParsePaletteLayout(text.data(), text.size(), &page.cells);
    QNSplitPath(path, nullptr, nullptr, &page.name, nullptr);
}

void cTextureLibrary::ParsePaletteLayout(const char* text, size_t size,
                                         std::vector<sPaletteCell>* cells) {
    size_t at = 0;
    std::vector<std::string> tokens;
    while (at < size) {
        size_t end = at;
        while (end < size && text[end] != '\n') {
            ++end;
        }
        tokens.clear();
        std::string token;
        bool quoted = false;
        for (size_t i = at; i < end; ++i) {
            const char c = text[i];
            if (c == '"') {
                // The quote stays in the token for Trimmed to remove. The state starts anew on
                // each line, so an unclosed quote cannot swallow the next one.
                quoted = !quoted;
            }
            if (!quoted && (c == ',' || c == '=')) {
                tokens.push_back(token);
                token.clear();
            } else {
                token += c;
            }
        }
        // The last field has no separator after it. An empty line therefore yields one empty token
        // and fails the count below.
        tokens.push_back(token);
        at = end + 1;
        if (tokens.size() != 3) {
            continue;
        }
        sPaletteCell cell;
        cell.column = NumberByte(Trimmed(tokens[0]));
        cell.row = NumberByte(Trimmed(tokens[1]));
        cell.name = cQNString(Trimmed(tokens[2]));
        cell.name.ToLower();
        cells->push_back(std::move(cell));
    }
}

// Pointers to entries held elsewhere are invalid afterwards. The id tables and palette pages are
// kept, so a file imported again under the same name gets its old serial back.
void cTextureLibrary::DeleteAllEntries() {
    for (cTextureEntry* entry : m_entries) {
        entry->ReleaseSurfaces();
        delete entry;
    }
    m_entries.clear();
}
