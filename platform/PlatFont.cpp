/*
 * Finds scalable faces through fontconfig, opens them in FreeType and turns their glyphs into
 * 1-bit or grey bitmaps. Both font classes hold an sOpenFace, whose Open goes from FontEngine
 * through MatchFace to OpenFace. SystemFont::Create renders the glyphs of all 256 byte codes up
 * front; DrawChar then only composes a cached glyph into the scratch bitmap that IsInk reads.
 * DrawCharacter and CoverageFont render on demand instead, through the face's single glyph slot.
 * The engine's lock covers setup, opening, closing and teardown but not rendering, so one font
 * must not be used by two threads at once.
 */
#include "PlatFont.h"

#include "PlatText.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace plat {

namespace {

// The process's FreeType library and fontconfig configuration, torn down by an exit hook.
// Faces count themselves here: while one still lives (held by an object that outlives the
// hook) nothing is torn down under it, and the process's end reclaims the rest.
class FontEngine {
public:
    static FontEngine* Get() {
        // Allocated and never deleted, so the mutex and the face count stay usable for a font that
        // is destroyed after the exit hook has run.
        static FontEngine* engine = new FontEngine;
        std::lock_guard<std::mutex> lock(engine->m_lock);
        // Setup runs once even if it fails: a missing library or configuration makes this and
        // every later call answer null. The same test at the end answers null after TearDown has
        // cleared both pointers.
        if (!engine->m_tried) {
            engine->m_tried = true;
            if (FT_Init_FreeType(&engine->m_library) != 0) {
                engine->m_library = nullptr;
            }
            engine->m_config = FcInitLoadConfigAndFonts();
            std::atexit([] { engine->TearDown(); });
        }
        return engine->m_library && engine->m_config ? engine : nullptr;
    }

    FT_Library Library() const { return m_library; }
    FcConfig* Config() const { return m_config; }
    std::mutex& Lock() { return m_lock; }
    // The count has no protection of its own; both callers hold Lock() when they change it.
    void FaceOpened() { ++m_faces; }
    void FaceClosed() { --m_faces; }

private:
    void TearDown() {
        std::lock_guard<std::mutex> lock(m_lock);
        // FT_Done_FreeType also destroys the faces still open in the library, so a holder that
        // closed its face afterwards would touch freed memory. With a face left, both libraries
        // therefore stay up.
        if (m_faces != 0) {
            return;
        }
        if (m_library) {
            FT_Done_FreeType(m_library);
            m_library = nullptr;
        }
        if (m_config) {
            FcConfigDestroy(m_config);
            m_config = nullptr;
            FcFini();
        }
    }

    std::mutex m_lock;
    bool m_tried = false;
    FT_Library m_library = nullptr;
    FcConfig* m_config = nullptr;
    int m_faces = 0;
};

// The string fontconfig hands back belongs to the pattern. It is copied here because MatchFace
// destroys the pattern before the result is used. A missing property gives an empty string.
std::string PatternString(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) {
        return {};
    }
    return reinterpret_cast<const char*>(value);
}

bool PatternBool(FcPattern* pattern, const char* object) {
    FcBool value = FcFalse;
    return FcPatternGetBool(pattern, object, 0, &value) == FcResultMatch && value;
}

struct Match {
    std::string file;
    int index = 0;
    std::string family;
    std::string style;
    bool emboldenMissing = false; // bold was asked and the face is not bold
    bool obliqueMissing = false;  // italic was asked and the face is upright
};

// Asks fontconfig for a scalable face; false when it matches none.
bool MatchFace(FontEngine* engine, const char* family, bool bold, bool italic, Match* out) {
    // The request goes into a pattern, the configuration's rules and then the defaults are applied
    // to it, and only then is it matched; FcFontMatch expects both substitutions to have been
    // made. Both the request and the match are owned here and destroyed on the way out. Fontconfig
    // answers with the nearest face it has, so the family found may differ from the one asked for.
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) {
        return false;
    }
    // Without a family the pattern carries only weight, slant and scalability, and the
    // configuration's default family decides.
    if (family) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    }
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(engine->Config(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(engine->Config(), pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) {
        return false;
    }
    bool ok = PatternBool(match, FC_SCALABLE);
    out->file = PatternString(match, FC_FILE);
    out->family = PatternString(match, FC_FAMILY);
    out->style = PatternString(match, FC_STYLE);
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    out->index = index;
    // A match that reports no weight counts as regular. When bold was asked, a medium face (100)
    // lies below demi-bold (180) and is emboldened later, while a demi-bold or bold face is used
    // as it is. A configuration rule that sets FC_EMBOLDEN also asks for it.
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    out->emboldenMissing = bold && (PatternBool(match, FC_EMBOLDEN) || weight < FC_WEIGHT_DEMIBOLD);
    out->obliqueMissing = italic; // until the face says whether it slants
    FcPatternDestroy(match);
    return ok && !out->file.empty();
}

// The caller holds the engine's lock, since opening a face changes the shared library. The face is
// counted only once nothing more can fail, so each counted face is matched by one CloseFace.
FT_Face OpenFace(FontEngine* engine, Match* match) {
    FT_Face face = nullptr;
    if (FT_New_Face(engine->Library(), match->file.c_str(), match->index, &face) != 0) {
        return nullptr;
    }
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        return nullptr;
    }
    // MatchFace set the flag whenever italic was asked; a face that is itself italic clears it
    // here, so it is not slanted twice.
    match->obliqueMissing = match->obliqueMissing && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
    engine->FaceOpened();
    return face;
}

void CloseFace(FontEngine* engine, FT_Face face) {
    // After a failed Open the face is null and the engine may be null as well, so this test has to
    // come before the lock is reached.
    if (!face) {
        return;
    }
    std::lock_guard<std::mutex> lock(engine->Lock());
    FT_Done_Face(face);
    engine->FaceClosed();
}

// A face that fontconfig chose, open in FreeType, closed with its holder.
struct sOpenFace {
    // The destructor closes the face, so a copy would close it a second time. Each Impl keeps one
    // by value behind a unique_ptr and is not copied.
    FontEngine* engine = nullptr;
    FT_Face face = nullptr;
    Match match;

    // False when there is no engine, no match or no scalable face.
    bool Open(const char* family, bool bold, bool italic) {
        // Get takes and releases the engine's mutex itself. The mutex is not recursive, so the
        // lock below may be taken only after this call.
        engine = FontEngine::Get();
        if (!engine) {
            return false;
        }
        std::lock_guard<std::mutex> lock(engine->Lock());
        if (!MatchFace(engine, family, bold, italic, &match)) {
            return false;
        }
        face = OpenFace(engine, &match);
        return face != nullptr;
    }
    ~sOpenFace() { CloseFace(engine, face); }
};

// Rounds FreeType's 26.6 fixed point, 64 units to a pixel, to the nearest pixel with halves going
// up: 96 (1.5) gives 2, 95 gives 1 and -32 gives 0.
i32 RoundPixels(FT_Pos v) {
    return static_cast<i32>((v + 32) >> 6);
}

// The stand-ins for the system's face names.
const char* FamilyForFace(const std::string& face) {
    struct Alias {
        const char* face;
        const char* family;
    };
    static const Alias aliases[] = {
        {"Times New Roman", "serif"},    {"Arial", "sans-serif"},     {"Courier New", "monospace"},
        {"Lucida Console", "monospace"}, {"Wingdings", "OpenSymbol"},
    };
    // Null makes MatchFace leave the family out. A name outside the table is returned as a pointer
    // into the argument, so the result is valid only as long as that string.
    if (face.empty()) {
        return nullptr;
    }
    for (const Alias& alias : aliases) {
        if (strcasecmp(face.c_str(), alias.face) == 0) {
            return alias.family;
        }
    }
    return face.c_str();
}

bool IsControl(u32 cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

struct MonoGlyph {
    i32 left = 0; // from the pen
    i32 top = 0;  // above the baseline
    i32 width = 0;
    i32 rows = 0;
    std::vector<u8> ink; // width x rows, 0 or 1
};

void CopyMono(const FT_Bitmap& bitmap, MonoGlyph* out) {
    out->width = static_cast<i32>(bitmap.width);
    out->rows = static_cast<i32>(bitmap.rows);
    out->ink.assign(static_cast<size_t>(out->width) * out->rows, 0);
    for (i32 y = 0; y < out->rows; ++y) {
        // Rows are stepped by the pitch, not the width, because FreeType pads them; the offset is
        // signed because a pitch can be negative.
        const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        for (i32 x = 0; x < out->width; ++x) {
            // The leftmost pixel is the highest bit of a byte: x = 10 reads byte 1 shifted right
            // by 5.
            out->ink[static_cast<size_t>(y) * out->width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
    }
}

} // namespace

// ---- System fonts ------------------------------------------------------------------------

namespace {

// Loads, synthesises and renders one glyph of the face in monochrome; false when the face
// has none for the character.
bool RenderMono(FT_Face face, u32 cp, bool bold, bool italic, i32* advance, MonoGlyph* out) {
    // Glyph 0 is the face's "missing" box, so it counts as no glyph. Code point 0 takes the same
    // way out, which lets callers pass 0 for a byte that stands for nothing.
    const FT_UInt index = cp ? FT_Get_Char_Index(face, cp) : 0;
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0) {
        return false;
    }
    FT_GlyphSlot slot = face->glyph;
    // Bold and slant change the loaded outline, so they must come before rendering. Emboldening
    // also widens the slot's advance, which is why the advance is read after it.
    if (bold) {
        FT_GlyphSlot_Embolden(slot);
    }
    if (italic) {
        FT_GlyphSlot_Oblique(slot);
    }
    *advance = std::max(0, RoundPixels(slot->advance.x));
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
        return false;
    }
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    // The slot's bitmap belongs to the face and is replaced by the next load, so the pixels are
    // copied out.
    CopyMono(slot->bitmap, out);
    return true;
}

// Places a glyph with its pen at 0 and its baseline at the ascent, cut to the bitmap.
void PlaceMono(const MonoGlyph& g, i32 ascent, i32 w, i32 h, std::vector<u8>* scratch) {
    std::fill(scratch->begin(), scratch->end(), 0);
    for (i32 y = 0; y < g.rows; ++y) {
        // The glyph's top counts upwards from the baseline while rows count down: with ascent 12
        // and top 9 the first row lands on row 3. Rows and columns outside the bitmap are skipped
        // one by one, so a glyph may hang over any edge.
        const i32 ty = ascent - g.top + y;
        if (ty < 0 || ty >= h) {
            continue;
        }
        for (i32 x = 0; x < g.width; ++x) {
            const i32 tx = g.left + x;
            if (tx >= 0 && tx < w && g.ink[static_cast<size_t>(y) * g.width + x]) {
                (*scratch)[static_cast<size_t>(ty) * w + tx] = 1;
            }
        }
    }
}

} // namespace

struct SystemFont::Impl {
    sOpenFace open;
    FontRequest request;
    FontMetrics metrics;
    bool symbolMap = false;
    u32 codePoints[256] = {};
    i32 widths[256] = {};
    CharABC abc[256] = {};
    // One rendered glyph for each byte code; codes without a glyph keep an empty one and zeros in
    // the three tables above.
    MonoGlyph glyphs[256];
    i32 underlineTop = 0, underlineRows = 0;
    i32 strikeTop = 0, strikeRows = 0;
    std::vector<u8> scratch; // maxWidth x height
};

SystemFont::SystemFont(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
SystemFont::~SystemFont() = default;

std::unique_ptr<SystemFont> SystemFont::Create(const FontRequest& request) {
    if (request.height <= 0) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->request = request;
    // Weight is reduced to a yes or no: 600 and above asks for bold, anything less for regular.
    if (!impl->open.Open(FamilyForFace(request.face), request.weight >= 600, request.italic)) {
        return nullptr;
    }
    FT_Face face = impl->open.face;

    // The cell height is what the face's ascent and descent fill.
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // The Windows ascent and descent of the OS/2 table are preferred; version 0xFFFF is FreeType's
    // mark for a font without that table. FreeType's descender is negative below the baseline,
    // hence the sign change.
    i64 ascentUnits = face->ascender;
    i64 descentUnits = -static_cast<i64>(face->descender);
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascentUnits = os2->usWinAscent;
        descentUnits = os2->usWinDescent;
    }
    // The sum is the divisor below, so a face without usable values falls back to its em as the
    // ascent.
    if (ascentUnits + descentUnits <= 0) {
        ascentUnits = face->units_per_EM;
        descentUnits = 0;
    }
    // Solves for the em size, in 1/64 pixel and rounded, at which ascent plus descent fill the
    // cell. With height 16, 2048 units per em and a sum of 2300, (2097152 + 1150) / 2300 gives
    // 912, an em of 14.25 pixels.
    const i64 charHeight = (static_cast<i64>(request.height) * 64 * face->units_per_EM +
                            (ascentUnits + descentUnits) / 2) /
                           (ascentUnits + descentUnits);
    // At 72 dpi a point is a pixel, so the size computed above passes through unscaled.
    if (charHeight <= 0 ||
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(charHeight), 72, 72) != 0) {
        return nullptr;
    }
    const FT_Fixed yScale = face->size->metrics.y_scale;
    FontMetrics& m = impl->metrics;
    m.height = request.height;
    m.ascent = std::clamp(RoundPixels(FT_MulFix(static_cast<FT_Long>(ascentUnits), yScale)), 0,
                          request.height);
    // The descent is what the ascent leaves rather than a rounded value of its own, so the two
    // always add up to the requested height.
    m.descent = request.height - m.ascent;

    // Underline and strike-out: the face's own position and thickness, at least a pixel,
    // kept inside the cell.
    auto place = [&](FT_Long position, FT_Long thickness, i32* top, i32* rows) {
        i32 t = std::max(1, RoundPixels(FT_MulFix(thickness, yScale)));
        t = std::min(t, request.height);
        // Font positions count upwards from the baseline, so they are subtracted: with ascent 13,
        // a position of one pixel below the baseline gives row 14.
        const i32 centre = m.ascent - RoundPixels(FT_MulFix(position, yScale));
        *rows = t;
        *top = std::clamp(centre - t / 2, 0, request.height - t);
    };
    // Used when the OS/2 table gives no strike-out: a quarter of an em above the baseline, as
    // thick as the underline.
    FT_Long strikePosition = face->units_per_EM / 4;
    FT_Long strikeSize = face->underline_thickness;
    if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
        strikePosition = os2->yStrikeoutPosition;
        strikeSize = os2->yStrikeoutSize;
    }
    place(face->underline_position, face->underline_thickness, &impl->underlineTop,
          &impl->underlineRows);
    place(strikePosition, strikeSize, &impl->strikeTop, &impl->strikeRows);

    // Selecting a charmap both tests for it and makes it current for later lookups. The Unicode
    // map is chosen only for faces without a symbol map.
    impl->symbolMap = FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0;
    if (!impl->symbolMap) {
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    }
    // Read once, so the whole table is built for one code page; a later change of the code page
    // does not reach this font.
    const u32 codePage = GetCodePage();
    const bool synthBold = impl->open.match.emboldenMissing;
    const bool synthItalic = impl->open.match.obliqueMissing;
    // Starts at 1 so that the scratch bitmap has a column even if no byte has a glyph.
    i32 widest = 1;
    for (u32 c = 0; c < 256; ++c) {
        u32 cp = c < 0x80 ? c : CodePointOfByte(static_cast<u8>(c), codePage);
        if (cp == 0xFFFD || IsControl(cp)) {
            cp = 0;
        }
        // Symbol faces keep their glyphs in a private range from 0xF000, so the byte is used
        // directly and the code page's answer is dropped: 0x41 looks up 0xF041.
        if (impl->symbolMap && c >= 0x20 && c != 0x7F) {
            cp = 0xF000 + c;
        }
        i32 advance = 0;
        MonoGlyph& g = impl->glyphs[c];
        if (!RenderMono(face, cp, synthBold, synthItalic, &advance, &g)) {
            g = MonoGlyph{};
            continue;
        }
        // Stored only after a successful render, so a byte whose character the face lacks answers
        // 0 just like an unmapped one.
        impl->codePoints[c] = cp;
        impl->widths[c] = advance;
        CharABC& abc = impl->abc[c];
        // Advance 8 with 6 columns of ink starting at 1 gives 1, 6, 1. Ink that passes the advance
        // makes c negative, and a blank such as the space puts its whole advance into c.
        abc.a = g.width > 0 ? g.left : 0;
        abc.b = g.width;
        abc.c = advance - abc.a - abc.b;
        // Only advances count here, not ink, so ink that overhangs the widest advance is cut off
        // when it is drawn.
        widest = std::max(widest, advance);
    }
    m.maxWidth = widest;
    impl->scratch.assign(static_cast<size_t>(m.maxWidth) * m.height, 0);
    return std::unique_ptr<SystemFont>(new SystemFont(std::move(impl)));
}

const FontMetrics& SystemFont::GetMetrics() const {
    return m_impl->metrics;
}

void SystemFont::GetCharWidths(i32 out[256]) const {
    std::memcpy(out, m_impl->widths, sizeof m_impl->widths);
}

CharABC SystemFont::GetCharABCWidths(u8 code) const {
    return m_impl->abc[code];
}

u32 SystemFont::GetCodePoint(u8 code) const {
    return m_impl->codePoints[code];
}

// Works from the cached glyph without calling FreeType. The lines need no row check because Create
// kept them inside the cell, and a byte with advance 0 gets none.
void SystemFont::DrawChar(u8 code) {
    Impl& f = *m_impl;
    const i32 w = f.metrics.maxWidth;
    PlaceMono(f.glyphs[code], f.metrics.ascent, w, f.metrics.height, &f.scratch);
    const i32 advance = std::min(f.widths[code], w);
    auto line = [&](i32 top, i32 rows) {
        for (i32 y = top; y < top + rows; ++y) {
            std::fill_n(f.scratch.begin() + static_cast<ptrdiff_t>(y) * w, advance, 1);
        }
    };
    if (f.request.underline) {
        line(f.underlineTop, f.underlineRows);
    }
    if (f.request.strikeOut) {
        line(f.strikeTop, f.strikeRows);
    }
}

// Renders afresh on each call, so it also reaches characters outside the code page, looked up in
// the charmap that Create selected. Without a glyph the scratch bitmap ends up blank, and ink
// beyond maxWidth is cut.
void SystemFont::DrawCharacter(u32 codePoint) {
    Impl& f = *m_impl;
    MonoGlyph g;
    i32 advance = 0;
    if (!RenderMono(f.open.face, codePoint, f.open.match.emboldenMissing,
                    f.open.match.obliqueMissing, &advance, &g)) {
        g = MonoGlyph{};
    }
    PlaceMono(g, f.metrics.ascent, f.metrics.maxWidth, f.metrics.height, &f.scratch);
}

// Answers for the most recent DrawChar or DrawCharacter, since each of them clears the bitmap
// first.
bool SystemFont::IsInk(i32 x, i32 y) const {
    const Impl& f = *m_impl;
    if (x < 0 || y < 0 || x >= f.metrics.maxWidth || y >= f.metrics.height) {
        return false;
    }
    return f.scratch[static_cast<size_t>(y) * f.metrics.maxWidth + x] != 0;
}

const std::string& SystemFont::GetFamily() const {
    return m_impl->open.match.family;
}

const std::string& SystemFont::GetFile() const {
    return m_impl->open.match.file;
}

bool SystemFont::IsSyntheticBold() const {
    return m_impl->open.match.emboldenMissing;
}

bool SystemFont::IsSyntheticItalic() const {
    return m_impl->open.match.obliqueMissing;
}

// ---- Coverage ----------------------------------------------------------------------------

struct CoverageFont::Impl {
    sOpenFace open;
    i32 ascent = 0;
    i32 descent = 0;
};

CoverageFont::CoverageFont(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
CoverageFont::~CoverageFont() = default;

std::unique_ptr<CoverageFont> CoverageFont::Open(const std::string& family, bool bold,
                                                 i32 pixelSize) {
    if (pixelSize <= 0) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    // The family goes to fontconfig as given, without the alias table, and italic is never asked
    // for.
    if (!impl->open.Open(family.c_str(), bold, false)) {
        return nullptr;
    }
    FT_Face face = impl->open.face;
    // The size here is the em, unlike SystemFont's cell height, so ascent plus descent may exceed
    // it.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        return nullptr;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    // The shift rounds down, which for the negative descender means away from the baseline: -200
    // gives -4, reported as 4.
    impl->ascent = static_cast<i32>(face->size->metrics.ascender >> 6);
    impl->descent = static_cast<i32>(-(face->size->metrics.descender >> 6));
    return std::unique_ptr<CoverageFont>(new CoverageFont(std::move(impl)));
}

const std::string& CoverageFont::GetFamily() const {
    return m_impl->open.match.family;
}

const std::string& CoverageFont::GetStyle() const {
    return m_impl->open.match.style;
}

const std::string& CoverageFont::GetFile() const {
    return m_impl->open.match.file;
}

i32 CoverageFont::GetAscent() const {
    return m_impl->ascent;
}

i32 CoverageFont::GetDescent() const {
    return m_impl->descent;
}

// Const for the caller, yet it overwrites the face's glyph slot. Neither this nor RenderMono
// synthesises bold, so a family without a bold face is drawn in the weight that was matched.
bool CoverageFont::Render(u32 codePoint, GlyphCoverage* out) const {
    *out = GlyphCoverage{};
    FT_Face face = m_impl->open.face;
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    out->width = static_cast<i32>(bitmap.width);
    out->rows = static_cast<i32>(bitmap.rows);
    out->advance = RoundPixels(slot->advance.x);
    out->grey.resize(static_cast<size_t>(out->width) * out->rows);
    // Copied row by row because the bitmap's pitch may differ from its width, while the output is
    // packed.
    for (i32 y = 0; y < out->rows; ++y) {
        std::memcpy(out->grey.data() + static_cast<size_t>(y) * out->width,
                    bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch,
                    static_cast<size_t>(out->width));
    }
    return true;
}

bool CoverageFont::RenderMono(u32 codePoint, GlyphCoverage* out) const {
    *out = GlyphCoverage{};
    i32 advance = 0;
    MonoGlyph glyph;
    // The qualifier is needed: inside the class the plain name finds this member instead of the
    // free function.
    if (!plat::RenderMono(m_impl->open.face, codePoint, false, false, &advance, &glyph)) {
        return false;
    }
    out->left = glyph.left;
    out->top = glyph.top;
    out->width = glyph.width;
    out->rows = glyph.rows;
    out->advance = advance;
    out->grey.resize(glyph.ink.size());
    for (size_t i = 0; i < glyph.ink.size(); ++i) {
        out->grey[i] = glyph.ink[i] ? 255 : 0;
    }
    return true;
}

} // namespace plat
