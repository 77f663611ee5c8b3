// The font of a glyph sheet: a system font rasterised once, or a bitmapped font read from
// a ".fbf" file (16-bit with its colours, or 8-bit with a recolourable palette ramp).
#pragma once

#include "QNFontBase.h"

// A glyph's cell on the sheet and its advance.
struct sQNGlyph {
    i32 left = 0;
    i32 top = 0;
    i32 right = 0;
    i32 bottom = 0;
    i32 advance = 0;
};

class cQNFont : public cQNFontBase {
public:
    // A system font, rasterised by Init.
    cQNFont(u32 face, u32 size, u32 style, u32 colour);
    // A bitmapped font without a file.
    cQNFont();
    // A bitmapped font read from the file by Init.
    cQNFont(cIQNString* path, bool keyFromFirstPixel);

    using cQNFontBase::GetTextRect;
    using cQNFontBase::GetTextWidth;
    using cQNFontBase::GetTrimmedWidth;

    bool Init() override;
    bool Shutdown() override;
    bool LockTarget(cQNBuffer* target) override;
    bool UnlockTarget(cQNBuffer* target) override;
    bool SetPalette(cQNPalette* palette) override;
    u32 GetColor() override;
    u32 GetColorEnd() override;
    bool SetColor(u32 colour) override;
    bool SetColors(u32 from, u32 to) override;
    u32 GetType() override;
    bool HasGlyph(u8 c) override;
    void GetTextRect(const char* text, u32 n, sQNRect* out) override;
    sQNRect GetTextRect(const char* text, u32 n) override;
    i32 GetCharWidth(u8 c) override;
    i32 GetLineHeight() override;
    i32 GetAdvance(u8 c) override;
    i32 BreakLine(const char* text, i32 n, i32 width) override;
    i32 FitChars(const char* text, i32 n, i32 width) override;
    i32 GetTextWidth(const char* text, u32 n) override;
    i32 GetTrimmedWidth(const char* text, u32 n, u32* count) override;
    bool DrawChar(cQNBuffer* target, i32 x, i32 y, u8 c) override;
    bool DrawTextClipped(cQNBuffer* target, i32 x, i32 y, const char* text, u32 n,
                         const sQNRect* clip) override;
    bool DrawText(cQNBuffer* target, i32 x, i32 y, const char* text, u32 n) override;
    bool DrawMnemonic(cQNBuffer* target, i32 x, i32 y, cIQNString* s) override;
    bool GetFileName(cIQNString* out) override;
    ~cQNFont() override;

    // Loading and unloading a bitmapped font's file.
    bool InitBitmapped();
    bool UnloadBitmapped();
    // Loads (true) or unloads (false) a system font through the layer's font engine.
    bool Rasterise(bool load);

    bool IsLoaded() const { return m_loaded; }
    cQNBuffer* GetSheet() const { return m_sheet; }
    cQNPalette* GetOwnPalette() const { return m_palette; }
    const sQNGlyph* GetGlyphs() const { return m_glyphs; }

protected:
    bool UsesGlyphTests() override { return true; }
    bool KeepsBoundsForEmptyFlow() override { return false; }

private:
    i32 CellWidth(u8 c) const;
    // Releases sheet, palette and glyph table, clearing each pointer.
    void ReleaseLoaded();

    u32 m_type = 2;
    sQNGlyph* m_glyphs = nullptr;
    i32 m_lineHeight = 1;
    cQNPalette* m_palette = nullptr;
    bool m_loaded = false;
    bool m_keyFromFirstPixel = false;
    u32 m_firstCode = 0;
    u32 m_codeCount = 256;
    cQNBuffer* m_sheet = nullptr;
    cQNString* m_fileName = nullptr;
};

// The ".fbf" sections' sizes.
enum : u32 {
    kFbfHeaderSize = 16,
    kFbfPaletteSize = 512,
    kFbfGlyphsSize = 256 * 20,
};
