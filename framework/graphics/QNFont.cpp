/*
 * Loads a sheet of glyph cells, measures and breaks text with the cell table, and draws by
 * blitting cells onto a target buffer. Until Init succeeds there is no table, and widths come out
 * as 0. A run of text measures as the advances of its bytes but the last, plus the cell width of
 * the last; line breaking and fitting build on the same sum. Drawing walks the advances and passes
 * cells to DrawChar. An indexed sheet is coloured through a palette ramp in entries 1 to 16, which
 * the colour methods read and rewrite.
 */
#include "QNFont.h"

#include "QNBuffer.h"
#include "QNDisplayW95.h"
#include "QNPalette.h"

#include "framework/core/QNFile.h"
#include "framework/core/QNFramework.h"

#include <new>

namespace {

cIQNDisplay* Display() {
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetDisplay() : nullptr;
}

// Built from single bytes, lowest first, so neither the host's byte order nor the alignment of p
// matters.
u32 ReadU32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

i32 ReadI32(const u8* p) {
    return static_cast<i32>(ReadU32(p));
}

// A record lies inside the sheet (an empty one may lie anywhere, but is no larger than the
// sheet) and its advance is a 16-bit distance.
bool IsSaneGlyph(const sQNGlyph& g, i64 width, i64 height) {
    const i64 w = static_cast<i64>(g.right) - g.left;
    const i64 h = static_cast<i64>(g.bottom) - g.top;
    if (w < 0 || h < 0 || w > width || h > height || g.advance < -32768 || g.advance > 32767) {
        return false;
    }
    if (w == 0 || h == 0) {
        return true;
    }
    return g.left >= 0 && g.top >= 0 && g.right <= width && g.bottom <= height;
}

} // namespace

cQNFont::cQNFont(u32 face, u32 size, u32 style, u32 colour)
    : cQNFontBase(face, size, style, colour), m_type(1), m_lineHeight(static_cast<i32>(size)) {}

cQNFont::cQNFont() : cQNFontBase(kFontFaceFile, 1, 0, 0) {}

// The font owns this string object and deletes it in the destructor. A null path stays null, which
// makes InitBitmapped fail.
cQNFont::cQNFont(cIQNString* path, bool keyFromFirstPixel)
    : cQNFontBase(kFontFaceFile, 1, 0, 0), m_keyFromFirstPixel(keyFromFirstPixel),
      m_fileName(path ? new cQNString(path->Data(), path->Length()) : nullptr) {}

cQNFont::~cQNFont() {
    Shutdown();
    delete m_fileName;
}

bool cQNFont::Init() {
    if (m_loaded) {
        return true;
    }
    switch (m_type) {
    case 1:
        return Rasterise(true);
    case 2:
        return InitBitmapped();
    default:
        return false;
    }
}

bool cQNFont::Shutdown() {
    bool unloaded = true;
    if (m_type == 1) {
        unloaded = Rasterise(false);
    } else if (m_type == 2) {
        unloaded = UnloadBitmapped();
    }
    // For type 2 everything is already released; this second pass finds null pointers and does
    // nothing.
    ReleaseLoaded();
    return unloaded;
}

void cQNFont::ReleaseLoaded() {
    if (m_sheet) {
        m_sheet->Release();
        m_sheet = nullptr;
    }
    delete[] m_glyphs;
    m_glyphs = nullptr;
    if (m_palette) {
        m_palette->Release();
        m_palette = nullptr;
    }
}

bool cQNFont::UnloadBitmapped() {
    ReleaseLoaded();
    m_loaded = false;
    return true;
}

bool cQNFont::InitBitmapped() {
    ReleaseLoaded();
    m_loaded = false;
    cIQNDisplay* display = Display();
    if (!m_fileName || !display) {
        return false;
    }
    cQNFile file(m_fileName);
    if (!file.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead)) {
        return false;
    }
    u8 header[kFbfHeaderSize];
    if (!file.Read(header, sizeof header)) {
        return false;
    }
    // A 1 at offset 12 means one byte per pixel and a palette section; any other value means two
    // bytes and no palette.
    const u32 width = ReadU32(header + 4);
    const u32 height = ReadU32(header + 8);
    const bool indexed = ReadU32(header + 12) == 1;
    const u64 bytesPerPixel = indexed ? 1 : 2;
    // Every section's size is known from the header: the file must hold them all before
    // anything is made.
    const u64 rowBytes = static_cast<u64>(width) * bytesPerPixel;
    const u64 pixelBytes = rowBytes * height;
    // A 256 by 128 indexed sheet needs 16 + 32768 + 512 + 5120 = 38416 bytes. A longer file is
    // accepted, a shorter one refused.
    const u64 needed =
        u64{kFbfHeaderSize} + pixelBytes + (indexed ? u64{kFbfPaletteSize} : 0) + kFbfGlyphsSize;
    const u32 fileSize = file.GetSize();
    if (width == 0 || height == 0 || needed > fileSize) {
        return false;
    }

    // From here on ok carries the outcome, and later steps are skipped once it turns false. The
    // file is read in sequence, pixels, then palette, then glyph records, so these blocks must
    // keep their order.
    bool ok = display->CreateBuffer(&m_sheet) &&
              m_sheet->Init(width, height, sQNPixelFormat(indexed ? 3 : 4), nullptr, sQNZFormat{},
                            0, false);
    if (ok && (ok = m_sheet->Lock(0x40))) {
        u8* bits = m_sheet->GetBits();
        const u64 pitch = m_sheet->GetPitch();
        // Rows in the file have no padding. If the buffer has none either, one read fills it;
        // otherwise each row is read to its own start and the padding stays untouched.
        if (pitch == rowBytes) {
            ok = file.Read(bits, static_cast<u32>(pixelBytes));
        } else {
            for (u32 y = 0; ok && y < height; ++y) {
                ok = file.Read(bits + y * pitch, static_cast<u32>(rowBytes));
            }
        }
        m_sheet->Unlock(0x40);
    }
    if (ok && indexed) {
        m_palette = new (std::nothrow) cQNPalette;
        ok = m_palette != nullptr;
        if (ok) {
            // This reference is the font's own; ReleaseLoaded gives it back.
            m_palette->AddRef();
            ok =
                m_palette->Allocate(256, 16) && file.Read(m_palette->GetEntries(), kFbfPaletteSize);
        }
        // The file's entries are 16-bit pixels, 256 of them in 512 bytes. They get the conversion
        // arguments that ConvertPixels gets below for a sheet without a palette.
        for (i32 i = 0; ok && i < 256; ++i) {
            u32 entry = 0;
            m_palette->GetEntry(i, &entry);
            u16 pixel = static_cast<u16>(entry);
            display->ConvertPixel(&pixel, 7, 1);
            entry = pixel;
            m_palette->SetEntry(i, &entry);
        }
        if (ok) {
            m_sheet->SetPalette(m_palette);
        }
    } else if (ok) {
        ok = m_sheet->ConvertPixels(7, 1);
    }
    if (ok) {
        u8 records[kFbfGlyphsSize];
        m_glyphs = new (std::nothrow) sQNGlyph[256];
        ok = m_glyphs && file.Read(records, sizeof records);
        // A record is five i32 values in the order of sQNGlyph's fields, so record 65 starts at
        // byte 1300. One bad record fails the whole load.
        for (u32 c = 0; ok && c < 256; ++c) {
            const u8* p = records + c * 20;
            sQNGlyph& g = m_glyphs[c];
            g = {ReadI32(p), ReadI32(p + 4), ReadI32(p + 8), ReadI32(p + 12), ReadI32(p + 16)};
            ok = IsSaneGlyph(g, width, height);
        }
        // Glyph 0's height is the line height, which the wrapping divides by.
        ok = ok && m_glyphs[0].bottom > m_glyphs[0].top;
    }
    // The key is read after the conversion, so it matches the pixels as the sheet now holds them.
    // A lock that fails here fails the load.
    if (ok && m_keyFromFirstPixel && (ok = m_sheet->Lock(0x40))) {
        sQNBlitState state;
        state.keyLow = m_sheet->GetPixel(0, 0);
        m_sheet->Unlock(0x40);
        state.flags = kBlitKey;
        m_sheet->SetBlitState(&state);
    }
    if (!ok) {
        // Drops whatever was made before the failing step; m_loaded is still false.
        ReleaseLoaded();
        return false;
    }
    m_loaded = true;
    m_lineHeight = m_glyphs[0].bottom - m_glyphs[0].top;
    return true;
}

bool cQNFont::LockTarget(cQNBuffer* target) {
    return target && target->Lock(16);
}

bool cQNFont::UnlockTarget(cQNBuffer* target) {
    return target && target->Unlock(16);
}

bool cQNFont::SetPalette(cQNPalette* palette) {
    if (m_sheet) {
        // Null brings back the font's own palette, which is itself null for a 16-bit sheet.
        m_sheet->SetPalette(palette ? palette : m_palette);
    }
    return true;
}

// Entry 1 is the start of the ramp SetColors writes and entry 16, read by GetColorEnd, its end;
// together they let a caller save the ramp and set it again.
u32 cQNFont::GetColor() {
    u32 entry = m_colour;
    if (m_face == kFontFaceFile && m_palette) {
        m_palette->GetEntry(1, &entry);
    }
    return entry;
}

u32 cQNFont::GetColorEnd() {
    u32 entry = m_colour;
    if (m_face == kFontFaceFile && m_palette) {
        m_palette->GetEntry(16, &entry);
    }
    return entry;
}

bool cQNFont::SetColor(u32 colour) {
    // A font without a palette has nothing to recolour and still answers true, so the
    // colour-taking DrawString and DrawAligned go on to draw.
    if (!m_palette) {
        return true;
    }
    u32 to = 0;
    m_palette->GetEntry(16, &to);
    return SetColors(colour, to);
}

bool cQNFont::SetColors(u32 from, u32 to) {
    if (!m_palette) {
        return true;
    }
    cIQNDisplay* display = Display();
    if (!display) {
        return false;
    }
    u8 f[3] = {};
    u8 t[3] = {};
    display->PixelToRGB(static_cast<u16>(from), &f[0], &f[1], &f[2]);
    display->PixelToRGB(static_cast<u16>(to), &t[0], &t[1], &t[2]);
    // Sixteenths of the way, truncated toward zero; entry 16 is `to` itself.
    for (i32 i = 1; i <= 16; ++i) {
        u8 c[3];
        for (int k = 0; k < 3; ++k) {
            // From 0 to 160, entry 1 is 0, entry 2 is 10 and entry 15 is 140; the case for 16
            // makes the last exactly 160.
            c[k] = i == 16 ? t[k] : static_cast<u8>(f[k] + ((t[k] - f[k]) * (i - 1)) / 16);
        }
        u16 pixel = 0;
        display->RGBToPixelOut(&pixel, c[0], c[1], c[2]);
        const u32 entry = pixel;
        m_palette->SetEntry(i, &entry);
    }
    return true;
}

u32 cQNFont::GetType() {
    return m_type;
}

bool cQNFont::HasGlyph(u8 c) {
    // The lower bound is exclusive: with m_firstCode 0 and m_codeCount 256, byte 0 is no glyph and
    // 1 to 255 are, so GetTextWidth stops at a zero byte.
    return m_firstCode < c && c < m_firstCode + m_codeCount;
}

i32 cQNFont::CellWidth(u8 c) const {
    return m_glyphs ? QNClampToI32(static_cast<i64>(m_glyphs[c].right) - m_glyphs[c].left) : 0;
}

void cQNFont::GetTextRect(const char* text, u32 n, sQNRect* out) {
    if (!out) {
        return;
    }
    *out = GetTextRect(text, n);
}

sQNRect cQNFont::GetTextRect(const char* text, u32 n) {
    sQNRect r{0, 0, 0, 0};
    if (!m_glyphs) {
        return r;
    }
    r.bottom = QNClampToI32(static_cast<i64>(m_glyphs[0].bottom) - m_glyphs[0].top);
    if (n == 0 || !text) {
        return r;
    }
    const auto* t = reinterpret_cast<const u8*>(text);
    i64 width = 0;
    for (u32 i = 0; i + 1 < n; ++i) {
        width += m_glyphs[t[i]].advance;
    }
    // Three glyphs with cell 8 and advance 9 give 9 + 9 + 8 = 26. Unlike in GetTextWidth, no byte
    // ends the sum early.
    r.right = QNClampToI32(width + CellWidth(t[n - 1]));
    return r;
}

i32 cQNFont::GetCharWidth(u8 c) {
    return CellWidth(c);
}

i32 cQNFont::GetLineHeight() {
    return m_lineHeight;
}

i32 cQNFont::GetAdvance(u8 c) {
    return m_glyphs ? m_glyphs[c].advance : 0;
}

// Returns how many bytes the next line takes, counting its line feed and the blanks after the
// break, so the following line does not start with a blank.
i32 cQNFont::BreakLine(const char* text, i32 n, i32 width) {
    if (n < 1 || !text) {
        return 0;
    }
    const auto* t = reinterpret_cast<const u8*>(text);
    i32 at = -1;    // the break, once decided
    i32 blank = -1; // the last break after a blank or a hyphen
    i32 i = 0;
    i64 w = CellWidth(t[0]);
    if (w <= width) {
        for (i = 1;; ++i) {
            if (i >= n) {
                return i; // the whole rest fits
            }
            const u8 c = t[i - 1];
            if (IsLineFeed(c)) {
                at = i; // the line feed belongs to this line
                break;
            }
            if (IsBreakChar(c)) {
                blank = i;
            }
            // Swaps the previous byte's cell for its advance and adds the new cell, so w is the
            // width of bytes 0 to i. With cell 8 and advance 9, "ab cd" in width 30 gives 17, 26
            // and 35; the blank noted just before the 35 puts the break at 3.
            w = w - CellWidth(c) + GetAdvance(c) + CellWidth(t[i]);
            if (w > width) {
                break;
            }
        }
    }
    if (at < 0) {
        if (blank >= 0) {
            at = blank;
        } else if (i > 1) {
            at = i - 1;
        } else {
            // Not even two bytes fit: the first word is the line.
            at = 0;
            while (at < n && t[at] != 0 && !IsLineFeed(t[at]) && !IsSpace(t[at])) {
                ++at;
            }
        }
    }
    while (at < n && IsSpace(t[at])) {
        ++at;
    }
    return at;
}

i32 cQNFont::GetTextWidth(const char* text, u32 n) {
    if (n == 0 || !text) {
        return 0;
    }
    const auto* t = reinterpret_cast<const u8*>(text);
    i64 width = 0;
    u32 i = 0;
    while (i + 1 < n && HasGlyph(t[i])) {
        width += GetAdvance(t[i]);
        ++i;
    }
    if (HasGlyph(t[i])) {
        width += CellWidth(t[i]);
    }
    return QNClampToI32(width);
}

i32 cQNFont::FitChars(const char* text, i32 n, i32 width) {
    if (n < 1 || !text) {
        return 0;
    }
    const auto* t = reinterpret_cast<const u8*>(text);
    // GetTextWidth of k bytes, for k = 1, 2, ...: the advances up to the first byte that
    // is no glyph, then the cell of the byte reached when it is one.
    i64 advances = 0;
    i32 reached = 0;
    // Calls must come with k growing, since advances and reached carry over between them; that
    // keeps the search to a single pass over the text.
    auto widthOf = [&](i32 k) {
        while (reached < k - 1 && HasGlyph(t[reached])) {
            advances += GetAdvance(t[reached]);
            ++reached;
        }
        return HasGlyph(t[reached]) ? advances + CellWidth(t[reached]) : advances;
    };
    i32 k = 0;
    i64 measured = 0;
    while (k < n && measured < width) {
        ++k;
        measured = widthOf(k);
    }
    // With cell 8 and advance 9, width 20 measures 8, 17, 26 and gives 2; width 17 is met exactly
    // and also gives 2.
    return measured <= width ? k : k - 1;
}

i32 cQNFont::GetTrimmedWidth(const char* text, u32 n, u32* count) {
    if (n == 0 || !text) {
        return 0;
    }
    const auto* t = reinterpret_cast<const u8*>(text);
    u32 kept = n;
    // Blanks and bytes that are no glyph are dropped from the end: "ab  " keeps 2, and a text of
    // blanks alone keeps 0 and measures 0.
    while (kept > 0 && (IsSpace(t[kept - 1]) || !HasGlyph(t[kept - 1]))) {
        --kept;
    }
    if (count) {
        *count = kept;
    }
    return GetTextWidth(text, kept);
}

bool cQNFont::DrawChar(cQNBuffer* target, i32 x, i32 y, u8 c) {
    if (!target || !m_sheet || !m_glyphs) {
        return false;
    }
    const sQNGlyph& g = m_glyphs[c];
    const sQNRect source{g.left, g.top, g.right, g.bottom};
    // Same size as the cell, so nothing is scaled: a cell from 10 to 18 drawn at x 100 covers 100
    // to 108.
    const sQNRect dest{x, y, QNClampToI32(static_cast<i64>(x) + g.right - g.left),
                       QNClampToI32(static_cast<i64>(y) + g.bottom - g.top)};
    return target->Blit(m_sheet, &source, &dest, nullptr);
}

bool cQNFont::DrawText(cQNBuffer* target, i32 x, i32 y, const char* text, u32 n) {
    return DrawTextClipped(target, x, y, text, n, nullptr);
}

bool cQNFont::DrawTextClipped(cQNBuffer* target, i32 x, i32 y, const char* text, u32 n,
                              const sQNRect* clip) {
    bool locked = false;
    if (!BeginDrawing(target, &locked)) {
        return false;
    }
    const auto* t = reinterpret_cast<const u8*>(text ? text : "");
    i64 px = x;
    for (u32 i = 0; i < n && t[i] != 0; ++i) {
        const u8 c = t[i];
        // BreakLine counts a line feed as part of its line, but here it is neither drawn nor
        // advanced over.
        if (cQNFont::IsLineFeed(c)) {
            continue;
        }
        const i32 advance = cQNFont::GetAdvance(c);
        // Glyphs are chosen by their box, never cut.
        const bool wanted =
            !clip || (px <= clip->right && y <= clip->bottom && clip->left <= px + advance &&
                      clip->top <= static_cast<i64>(y) + m_lineHeight);
        // The equality lets through only positions an i32 can hold; px goes on in 64 bits, so a
        // skipped glyph still moves the next ones.
        if (wanted && px == QNClampToI32(px)) {
            cQNFont::DrawChar(target, static_cast<i32>(px), y, c);
        }
        px += advance;
    }
    EndDrawing(target, locked);
    return true;
}

bool cQNFont::DrawMnemonic(cQNBuffer* target, i32 x, i32 y, cIQNString* s) {
    if (!s) {
        return false;
    }
    const auto* t = reinterpret_cast<const u8*>(s->Data());
    const u32 n = s->Length();
    bool drawn = false;
    bool marked = false;
    i64 px = x;
    auto draw = [&](u8 c) {
        if (px == QNClampToI32(px) && DrawChar(target, static_cast<i32>(px), y, c)) {
            drawn = true;
        }
    };
    for (u32 i = 0; i < n && t[i] != 0; ++i) {
        const u8 c = t[i];
        // One & marks the next character and takes no room, so "&File" draws _ and F at the same
        // x; two in a row draw a single &.
        if (c == '&') {
            if (i + 1 < n && t[i + 1] == '&') {
                draw('&');
                px += GetAdvance('&');
                ++i;
            } else {
                marked = true;
            }
            continue;
        }
        if (marked) {
            draw('_');
            marked = false;
        }
        draw(c);
        px += GetAdvance(c);
    }
    return drawn;
}

bool cQNFont::GetFileName(cIQNString* out) {
    if (!out) {
        return false;
    }
    if (!m_fileName) {
        out->Assign("");
        return false;
    }
    out->Assign(m_fileName->Data(), m_fileName->Length());
    return true;
}
