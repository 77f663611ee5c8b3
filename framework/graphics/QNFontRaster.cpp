// A system font's sheet: every byte code drawn once by the layer's font engine, its ink
// copied in the font's colour into a 16-bit sheet, its cell and advance recorded.
#include "QNBuffer.h"
#include "QNDisplayW95.h"
#include "QNFont.h"
#include "QNFontManager.h"

#include "framework/core/QNFramework.h"
#include "platform/PlatFont.h"

#include <algorithm>
#include <new>

namespace {

// Rows of (H + 1) pixels, a row that cannot take the next cell starting a new one.
i64 CountRows(const i32 widths[256], i64 sheetWidth) {
    // Must wrap exactly as the drawing loop in Rasterise does, or the sheet could lack rows. A
    // cell that would end on the sheet's width also wraps: at width 512 with cells 8 wide, 63 fit
    // (504) and the 64th would reach 512, so 256 cells take 5 rows.
    i64 x = 0;
    i64 rows = 1;
    for (u32 c = 0; c < 256; ++c) {
        if (x + widths[c] >= sheetWidth) {
            x = 0;
            ++rows;
        }
        x += widths[c];
    }
    return rows;
}

} // namespace

// Loads or drops the sheet and the glyph table; repeating either request does nothing and answers
// true. m_loaded is set only at the very end, so a load that fails can be tried again.
bool cQNFont::Rasterise(bool load) {
    if (!load) {
        if (m_loaded) {
            ReleaseLoaded();
            m_loaded = false;
        }
        return true;
    }
    if (m_loaded) {
        return true;
    }
    cIQNFramework* framework = QNFramework();
    cIQNDisplay* display = framework ? framework->GetDisplay() : nullptr;
    // The height is passed on as a signed 32-bit number, so larger sizes are refused.
    if (!display || m_size == 0 || m_size > 0x7FFFFFFF) {
        return false;
    }
    cQNString faceName;
    if (cIQNFontManager* fonts = framework->GetFontManager()) {
        fonts->GetFaceName(static_cast<i32>(m_face), &faceName);
    }
    plat::FontRequest request;
    request.face = faceName.Text();
    request.height = static_cast<i32>(m_size);
    request.weight = (m_style & kFontBold) ? 700 : 400;
    request.italic = (m_style & kFontItalic) != 0;
    request.underline = (m_style & kFontUnderline) != 0;
    request.strikeOut = (m_style & kFontStrikeOut) != 0;
    std::unique_ptr<plat::SystemFont> font = plat::SystemFont::Create(request);
    if (!font) {
        return false;
    }
    const i32 lineHeight = font->GetMetrics().height;
    const i64 rowHeight = static_cast<i64>(lineHeight) + 1;
    const bool shadow = (m_style & kFontShadow) != 0;
    i32 widths[256];
    font->GetCharWidths(widths);
    i64 total = 0;
    i32 widest = 0;
    for (i32& w : widths) {
        // A shadow falls one pixel to the right, so each cell is widened before the sheet is
        // measured.
        w += shadow ? 1 : 0;
        total += w;
        widest = std::max(widest, w);
    }

    // Small fonts lie on one row; larger ones on rows at least as wide as the widest cell,
    // so that no cell runs past its row.
    ReleaseLoaded();
    i64 sheetWidth = total + 4;
    i64 rows = 1;
    // At a total of 508 the single row is 512 wide and the last cell ends at 508, so the drawing
    // loop never wraps. Above that the sheet is at least 512 wide, with at least 4 pixels to spare
    // beyond the widest cell.
    if (total > 508) {
        sheetWidth = std::max<i64>(512, static_cast<i64>(widest) + 4);
        rows = std::max(total / 512 + 1, CountRows(widths, sheetWidth));
    }
    const i64 sheetHeight = rowHeight * rows;
    bool ok = sheetWidth <= 0xFFFFFFFFll && sheetHeight <= 0xFFFFFFFFll &&
              display->CreateBuffer(&m_sheet) &&
              m_sheet->Init(static_cast<u32>(sheetWidth), static_cast<u32>(sheetHeight),
                            sQNPixelFormat(4), nullptr, sQNZFormat{}, 0, false) &&
              m_sheet->Lock(1);
    if (ok) {
        u32 key = m_sheet->RGBToPixel(255, 0, 255);
        // The key marks empty pixels, so it must differ from the font's colour or the ink would
        // vanish with the background. Only the low 16 bits are compared, as the sheet has 16-bit
        // pixels.
        if ((key & 0xFFFF) == (m_colour & 0xFFFF)) {
            key = m_sheet->RGBToPixel(1, 0, 255);
        }
        m_sheet->FillAll(key, nullptr);
        m_sheet->Unlock(1);
        m_sheet->SetColorKey(key);
        m_glyphs = new (std::nothrow) sQNGlyph[256];
        ok = m_glyphs && m_sheet->Lock(128);
    }
    if (ok) {
        const bool fixedPitch = m_face == 2 || m_face == 3;
        i32 x = 0;
        i32 y = 0;
        for (u32 c = 0; c < 256; ++c) {
            const i32 w = widths[c];
            if (static_cast<i64>(x) + w >= sheetWidth) {
                x = 0;
                y += static_cast<i32>(rowHeight);
            }
            sQNGlyph& g = m_glyphs[c];
            g.left = x;
            g.top = y;
            g.right = x + w;
            // The cell includes the row below the line height, where the lowest shadow pixels
            // land.
            g.bottom = y + static_cast<i32>(rowHeight);
            x += w;
            const plat::CharABC abc = font->GetCharABCWidths(static_cast<u8>(c));
            // Faces 2 and 3 advance by the whole cell, shadow column included; the others by the
            // sum of the three ABC widths, which leaves that column out.
            g.advance = fixedPitch ? w : abc.a + abc.b + abc.c;
            font->DrawChar(static_cast<u8>(c));
            // The shadow's extra column carries no ink of its own.
            const i32 inkWidth = shadow ? w - 1 : w;
            for (i32 r = 0; r < lineHeight; ++r) {
                for (i32 k = 0; k < inkWidth; ++k) {
                    if (!font->IsInk(k, r)) {
                        continue;
                    }
                    m_sheet->PutPixel(static_cast<u32>(g.left + k), static_cast<u32>(g.top + r),
                                      m_colour);
                    // Lines are drawn top down, so the ink of the next line overwrites any shadow
                    // already lying there.
                    if (shadow) {
                        m_sheet->PutPixel(static_cast<u32>(g.left + k + 1),
                                          static_cast<u32>(g.top + r + 1), 0);
                    }
                }
            }
        }
        m_sheet->Unlock(128);
    }
    // A sheet may exist here without its glyph table, so a failure releases whatever was made.
    if (!ok) {
        ReleaseLoaded();
        return false;
    }
    m_loaded = true;
    m_lineHeight = static_cast<i32>(rowHeight);
    return true;
}
