// The font interface through which all text is measured, broken and drawn, and the part
// that every font of the framework shares: reference counting, the text forms of the
// string operations, and the wrapping, aligning and flowing drawings built on each
// font's own breaking, measuring and drawing.
#pragma once

#include "QNRect.h"

#include "framework/core/QNString.h"
#include "framework/core/QNUnknown.h"

class cQNBuffer;
class cQNPalette;

enum : u32 {
    kIID_IQNFont = 0x10673960,
};

// Style bits of a font description.
enum : u32 {
    kFontBold = 1,
    kFontItalic = 2,
    kFontUnderline = 4,
    kFontStrikeOut = 8,
    kFontShadow = 16,
};

// Face 5 marks a font read from a file.
enum : u32 {
    kFontFaceFile = 5,
};

// Texts are bytes with a length; code 0 ends a text wherever a drawing looks for it.
class cIQNFont : public cIQNUnknown {
public:
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual bool LockTarget(cQNBuffer* target) = 0;
    virtual bool UnlockTarget(cQNBuffer* target) = 0;
    virtual bool IsSame(cIQNFont* other) = 0;
    virtual bool SetPalette(cQNPalette* palette) = 0;
    virtual u32 GetFace() = 0;
    virtual u32 GetSize() = 0;
    virtual u32 GetColor() = 0;
    virtual u32 GetColorEnd() = 0;
    virtual bool SetColor(u32 colour) = 0;
    virtual bool SetColors(u32 from, u32 to) = 0;
    virtual u32 GetStyle() = 0;
    virtual bool TestStyle(u32 bits) = 0;
    virtual u32 GetType() = 0;
    virtual bool IsBreakChar(u8 c) = 0;
    virtual bool IsLineFeed(u8 c) = 0;
    virtual bool IsSpace(u8 c) = 0;
    virtual bool HasGlyph(u8 c) = 0;
    virtual void GetTextRect(const char* text, u32 n, sQNRect* out) = 0;
    virtual sQNRect GetTextRect(cIQNString* s) = 0;
    virtual sQNRect GetTextRect(const char* text, u32 n) = 0;
    virtual i32 GetCharWidth(u8 c) = 0;
    virtual i32 GetLineHeight() = 0;
    virtual i32 GetAdvance(u8 c) = 0;
    virtual i32 BreakLine(const char* text, i32 n, i32 width) = 0;
    virtual i32 FitChars(const char* text, i32 n, i32 width) = 0;
    virtual i32 CountLines(const char* text, u32 n, i32 width) = 0;
    virtual u32 MinWidthForHeight(const char* text, u32 n, u32 height) = 0;
    virtual i32 GetTextWidth(cIQNString* s, u32 n) = 0;
    virtual i32 GetTextWidth(const char* text, u32 n) = 0;
    virtual i32 GetTrimmedWidth(cIQNString* s, u32 n, u32* count) = 0;
    virtual i32 GetTrimmedWidth(const char* text, u32 n, u32* count) = 0;
    virtual bool DrawChar(cQNBuffer* target, i32 x, i32 y, u8 c) = 0;
    virtual bool DrawString(cQNBuffer* target, i32 x, i32 y, cIQNString* s, u32 from, u32 to) = 0;
    virtual bool DrawString(cQNBuffer* target, i32 x, i32 y, cIQNString* s, u32 colour) = 0;
    virtual bool DrawString(cQNBuffer* target, i32 x, i32 y, cIQNString* s) = 0;
    virtual bool DrawTextClipped(cQNBuffer* target, i32 x, i32 y, const char* text, u32 n,
                                 const sQNRect* clip) = 0;
    virtual bool DrawText(cQNBuffer* target, i32 x, i32 y, const char* text, u32 n) = 0;
    virtual bool DrawMnemonic(cQNBuffer* target, i32 x, i32 y, cIQNString* s) = 0;
    virtual bool DrawAligned(cQNBuffer* target, const sQNRect* rect, cIQNString* s, u32 from,
                             u32 to, u32 align) = 0;
    virtual bool DrawAligned(cQNBuffer* target, const sQNRect* rect, cIQNString* s, u32 colour,
                             u32 align) = 0;
    virtual bool DrawWrapped(cQNBuffer* target, const sQNRect* rect, i32 indent, const char* text,
                             u32 n, const sQNRect* clip) = 0;
    virtual bool DrawFlow(cQNBuffer* target, i32* x, i32* y, const sQNRect* area, sQNRect* bounds,
                          const char* text) = 0;
    virtual bool DrawAligned(cQNBuffer* target, const sQNRect* rect, const char* text, u32 n,
                             u32 align) = 0;
    virtual bool DrawWrappedClipped(cQNBuffer* target, const sQNRect* rect, const char* text,
                                    u32 n) = 0;
    virtual bool DrawWrapped(cQNBuffer* target, const sQNRect* rect, const char* text, u32 n) = 0;
    virtual bool GetFileName(cIQNString* out) = 0;
    virtual ~cIQNFont() = default;
};

class cQNFontBase : public cIQNFont {
public:
    // A font of the description (face, size, style bits, colour).
    cQNFontBase(u32 face, u32 size, u32 style, u32 colour);
    cQNFontBase(const cQNFontBase&) = delete;
    cQNFontBase& operator=(const cQNFontBase&) = delete;

    using cIQNFont::GetTextRect;
    using cIQNFont::GetTextWidth;
    using cIQNFont::GetTrimmedWidth;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    // At 0 the font destroys itself.
    u32 Release() override;
    bool IsSame(cIQNFont* other) override;
    u32 GetFace() override;
    u32 GetSize() override;
    // The colour field; a font with a palette answers its ramp's ends instead.
    u32 GetColor() override;
    u32 GetColorEnd() override;
    u32 GetStyle() override;
    bool TestStyle(u32 bits) override;
    bool IsBreakChar(u8 c) override;
    bool IsLineFeed(u8 c) override;
    bool IsSpace(u8 c) override;
    sQNRect GetTextRect(cIQNString* s) override;
    i32 CountLines(const char* text, u32 n, i32 width) override;
    u32 MinWidthForHeight(const char* text, u32 n, u32 height) override;
    i32 GetTextWidth(cIQNString* s, u32 n) override;
    i32 GetTrimmedWidth(cIQNString* s, u32 n, u32* count) override;
    bool DrawString(cQNBuffer* target, i32 x, i32 y, cIQNString* s, u32 from, u32 to) override;
    bool DrawString(cQNBuffer* target, i32 x, i32 y, cIQNString* s, u32 colour) override;
    bool DrawString(cQNBuffer* target, i32 x, i32 y, cIQNString* s) override;
    bool DrawAligned(cQNBuffer* target, const sQNRect* rect, cIQNString* s, u32 from, u32 to,
                     u32 align) override;
    bool DrawAligned(cQNBuffer* target, const sQNRect* rect, cIQNString* s, u32 colour,
                     u32 align) override;
    bool DrawWrapped(cQNBuffer* target, const sQNRect* rect, i32 indent, const char* text, u32 n,
                     const sQNRect* clip) override;
    bool DrawFlow(cQNBuffer* target, i32* x, i32* y, const sQNRect* area, sQNRect* bounds,
                  const char* text) override;
    bool DrawAligned(cQNBuffer* target, const sQNRect* rect, const char* text, u32 n,
                     u32 align) override;
    bool DrawWrappedClipped(cQNBuffer* target, const sQNRect* rect, const char* text,
                            u32 n) override;
    bool DrawWrapped(cQNBuffer* target, const sQNRect* rect, const char* text, u32 n) override;

    bool IsTargetLocked() const { return m_targetLocked; }

protected:
    // Whether the wrapping loops stop at a byte that is not a glyph (bitmapped fonts) or
    // every byte counts as one (code-page fonts).
    virtual bool UsesGlyphTests() = 0;
    // Whether an empty text leaves DrawFlow's bounds as they were.
    virtual bool KeepsBoundsForEmptyFlow() = 0;

    // Locks the target for a drawing unless this font's drawing already holds it; locked
    // says whether this call took the lock. False when the lock is refused.
    bool BeginDrawing(cQNBuffer* target, bool* locked);
    void EndDrawing(cQNBuffer* target, bool locked);

    u32 m_face;
    u32 m_size;
    u32 m_style;
    u32 m_colour;
    u32 m_refCount = 0;
    bool m_targetLocked = false;

private:
    // Wrapped lines in rect: align 0, 1, 2 or another value, or -1 for the plain forms; the
    // first line indented; clipped per line against clip when given.
    bool DrawLines(cQNBuffer* target, const sQNRect* rect, const char* text, u32 n, i64 align,
                   i32 indent, const sQNRect* clip);
    bool NextIsText(const char* text, u32 at, u32 n);
};

// Sums of advances are kept in 64 bits and handed out clamped to 32.
inline i32 QNClampToI32(i64 v) {
    return v > 0x7FFFFFFF        ? 0x7FFFFFFF
           : v < -0x7FFFFFFF - 1 ? -0x7FFFFFFF - 1
                                 : static_cast<i32>(v);
}
