// A texture of the texture library: its 32-bit source image, the mip-mapped texture made
// from it for the block renderer, its id (category << 24 | serial), flags and name.
// Buildings hold entries in their slot tables and tell them apart by identity only.
#pragma once

#include "framework/core/QNString.h"
#include "framework/graphics/QNRect.h"

class cQNBuffer;

namespace plat {
class Surface;
class Texture;
} // namespace plat

// Entry flags.
enum : u32 {
    kTextureOpaque = 1,      // a bitmap, or every pixel has alpha 250 or more
    kTextureFromBitmap = 2,  // read from a ".bmp" file
    kTextureTranslucent = 4, // a Targa image or made by the program, or some alpha below 250
};

// The categories of the user's own textures.
constexpr u32 kTextureUserPaints = 6;
constexpr u32 kTextureUserDetails = 7;

class cTextureEntry {
public:
    cTextureEntry();
    // Releases the image, the texture and the chain.
    ~cTextureEntry();
    cTextureEntry(const cTextureEntry&) = delete;
    cTextureEntry& operator=(const cTextureEntry&) = delete;

    // Takes a reference to the image (releasing what an earlier image brought), records
    // its size, sets flag 1 or 4 from its alpha, and builds its texture when the display
    // offers a surface device. The same image again changes nothing.
    void SetImage(cQNBuffer* image);
    // Categories 6 and 7.
    bool IsUserTexture() const;
    // Releases the image, the texture and the chain.
    void ReleaseSurfaces();

    cQNBuffer* GetImage() const { return m_image; }
    // The renderer binds this; null when no texture could be made.
    plat::Texture* GetTexture() const { return m_texture; }
    plat::Surface* GetSurface() const { return m_surface; }
    const sQNRect& GetSourceRect() const { return m_source; }
    void SetSourceRect(const sQNRect& rect) { m_source = rect; }
    const sQNRect& GetClipRect() const { return m_clip; }
    void SetClipRect(const sQNRect& rect) { m_clip = rect; }
    u32 GetId() const { return m_id; }
    void SetId(u32 id) { m_id = id; }
    u32 GetCategory() const { return m_id >> 24; }
    u32 GetFlags() const { return m_flags; }
    void SetFlags(u32 flags) { m_flags = flags; }
    float GetHeight() const { return m_height; }
    float GetWidth() const { return m_width; }
    float GetInverseHeight() const { return m_inverseHeight; }
    float GetInverseWidth() const { return m_inverseWidth; }
    const cQNString& GetName() const { return m_name; }
    void SetName(const cQNString& name) { m_name = name; }

private:
    // The mip chain of the image: levels of max(1, W >> j) x max(1, H >> j), the top the
    // image itself, each other level the image filtered to its size.
    void MakeTexture();

    cQNBuffer* m_image = nullptr;
    plat::Texture* m_texture = nullptr;
    plat::Surface* m_surface = nullptr;
    sQNRect m_source{0, 0, 0, 0};
    sQNRect m_clip{0, 0, 0, 0};
    u32 m_id = 0;
    u32 m_flags = 0;
    float m_height = 0.0f;
    float m_width = 0.0f;
    float m_inverseHeight = 0.0f;
    float m_inverseWidth = 0.0f;
    cQNString m_name;
};
