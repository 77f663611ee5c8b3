// The font of the languages written in a code page of their own (Japanese, Chinese, Thai):
// one-bit glyphs read whole from a ".fon" file and drawn pixel by pixel, double-byte
// characters, and line breaking by units with the no-start and no-end rules.
#pragma once

#include "QNFontBase.h"

class cQNFontCodePage : public cQNFontBase {
public:
    // A font by description: it has no file and never loads.
    cQNFontCodePage(u32 face, u32 size, u32 style, u32 colour);
    cQNFontCodePage();
    cQNFontCodePage(cIQNString* path);

    using cQNFontBase::GetTextRect;
    using cQNFontBase::GetTextWidth;
    using cQNFontBase::GetTrimmedWidth;

    bool Init() override;
    bool Shutdown() override;
    bool LockTarget(cQNBuffer* target) override;
    bool UnlockTarget(cQNBuffer* target) override;
    bool SetPalette(cQNPalette* palette) override;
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
    ~cQNFontCodePage() override;

    // The index of a double-byte character among the wide glyphs; 0 for pairs outside the
    // code page's ranges and for indexes at or above the wide glyph count.
    u32 GetWideGlyphIndex(u8 lead, u8 trail) const;
    bool IsLeadByte(u8 c) const;
    // The width of a character code (above 0xFF: double-byte) or a lead byte.
    i32 GetCodeWidth(u32 code) const;
    // The bytes of the unit of text that starts at the front of text.
    u32 GetUnitLength(const char* text, u32 n) const;
    u32 GetCodePage() const { return m_codePage; }
    bool IsLoaded() const { return m_loaded; }

    // The no-start and no-end characters of a code page, as byte pairs ended by a code 0
    // (an empty list for a code page without them).
    static const char* GetNoStartPairs(u32 codePage);
    static const char* GetNoEndPairs(u32 codePage);

protected:
    bool UsesGlyphTests() override { return false; }
    bool KeepsBoundsForEmptyFlow() override { return true; }

private:
    struct sChar {
        u32 code = 0;
        u32 length = 0; // 0: the text ends here
    };
    // The character at the front of text (n bytes): a lead byte with its trail, or one
    // byte. A code 0, or a lead byte whose trail lies beyond n, ends the text.
    sChar NextChar(const u8* text, u32 n) const;
    bool IsWide(u32 code) const;
    i32 AdvanceOf(u32 code) const;
    // Draws one character; answers the distance to the next one.
    i32 DrawCode(cQNBuffer* target, i64 x, i64 y, u32 code);
    i32 CellHeight(u32 code) const;
    bool Load();
    void Unload();

    u32 m_type = 1;
    i32 m_lineHeight = 12;
    bool m_loaded = false;
    cQNString m_fileName;
    cQNString m_unused;
    u32 m_codePage = 0;
    u32 m_glyphData = 0;
    u8* m_data = nullptr;
    u32 m_narrowWidth = 0;
    u32 m_narrowHeight = 0;
    u32 m_narrowSpacing = 0;
    u32 m_wideWidth = 0;
    u32 m_wideHeight = 0;
    u32 m_wideSpacing = 0;
    u32 m_narrowSize = 0;
    u32 m_wideSize = 0;
    u32 m_wideCount = 0;
    u32 m_topMargin = 0;
    u32 m_bottomMargin = 0;
};

// The ".fon" trailer: fourteen u32 at the end of the file.
enum : u32 {
    kFonTrailerSize = 56,
};
