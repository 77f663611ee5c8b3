// Memory surfaces: the layer's stand-in for the display hardware's off-screen surfaces
// and Z-buffers. Every surface lies in system memory; blits and fills run in software.
// The primary surfaces stand for the main window's client area (PlatDisplay): a plain
// primary has no memory of its own, and what is blitted into it goes to the screen; a
// flipping primary is a front and a back buffer in memory, and the front shows itself.
#pragma once

#include "PlatTypes.h"

#include <vector>

namespace plat {

// Results of the device and its surfaces. Callers rely only on ok and lost.
enum : i32 {
    kSurfaceOk = 0,
    kSurfaceBusy = 1,          // a surface of the call is locked
    kSurfaceInvalidRect = 2,   // empty, inverted or not inside its surface
    kSurfaceInvalidParams = 3, // wrong kind, depths that differ, nothing to detach...
    kSurfaceUnsupported = 4,   // Z-buffered blits, raster operations other than copy
    kSurfaceLost = 5,          // the memory was lost; Restore brings it back cleared
    kSurfaceOutOfMemory = 6,   // too large to allocate
    kSurfaceNoVideoMemory = 7, // video memory was asked for
    kSurfaceNotFound = 8,      // no such attached surface (past a mip chain's last level)
};

// Device capabilities.
enum : u32 {
    kSurfaceCapsZBlits = 0x1, // Z-buffered blits; this device never reports it
};
struct SurfaceCaps {
    u32 flags = 0;
};

// What a surface is and where it should lie (SurfaceDesc::caps).
enum : u32 {
    kSurfaceOffscreen = 0x1,
    kSurface3DDevice = 0x2,
    kSurfaceTexture = 0x4,
    kSurfaceZBuffer = 0x8,
    kSurfaceSystemMemory = 0x10,
    kSurfaceVideoMemory = 0x20,
    kSurfaceNonLocalVideoMemory = 0x40,
    kSurfacePrimary = 0x80, // the screen; made only while the main window exists
    kSurfaceFlip = 0x100,   // with kSurfacePrimary: a front and SurfaceDesc::backBufferCount (1)
    kSurfaceFrontBuffer = 0x200,
    kSurfaceBackBuffer = 0x400,
    kSurfaceComplex = 0x800,
    // With kSurfaceTexture and kSurfaceComplex: a mip-mapped texture (PlatTexture.cpp).
    kSurfaceMipMap = 0x1000,
};

// Second caps (SurfaceDesc::caps2). Every surface lies in system memory, so a managed
// texture is an ordinary one.
enum : u32 {
    kSurfaceCaps2TextureManage = 0x10,
};

// Pixel-format flags (SurfacePixelFormat::flags).
enum : u32 {
    kPixelRgb = 0x1,
    kPixelAlpha = 0x2,
    kPixelPaletteIndexed = 0x4,
    kPixelZBuffer = 0x8,
};

struct SurfacePixelFormat {
    u32 flags = 0;
    u32 bitCount = 0;
    u32 redMask = 0;
    u32 greenMask = 0;
    u32 blueMask = 0;
    u32 alphaMask = 0;
};

struct SurfaceDesc {
    u32 width = 0;
    u32 height = 0;
    u32 caps = 0;
    // A colour surface without a pixel format is a 16-bit surface in the device's layout.
    bool hasPixelFormat = false;
    SurfacePixelFormat pixelFormat;
    u32 zBufferBits = 0;     // Z-buffers: 16
    u32 backBufferCount = 0; // flipping primaries: 1
    i32 pitch = 0;           // filled by the layer
    u32 caps2 = 0;
    u32 mipMapCount = 0; // mip-mapped textures: the levels from this one down
};

struct SurfaceRect {
    i32 left = 0;
    i32 top = 0;
    i32 right = 0;
    i32 bottom = 0;
};

// Blit flags and effects.
enum : u32 {
    kBltKeySource = 0x1,         // the source's own key (Surface::SetColorKey)
    kBltKeySourceOverride = 0x2, // BltFx::keyLow/keyHigh
    kBltEffects = 0x4,           // BltFx::effects (the mirrors)
    kBltRop = 0x8,               // BltFx::rop
    kBltZBuffer = 0x10,          // Z-buffered, with BltFx::zOpCode
    kBltZDestConst = 0x20,       // against the constant BltFx::zDestConst
};
enum : u32 {
    kBltMirrorLeftRight = 0x1,
    kBltMirrorUpDown = 0x2,
};
enum : u32 {
    kRopSourceCopy = 1,
};
struct BltFx {
    u32 effects = 0;
    u32 rop = 0;
    u32 zOpCode = 0;
    u32 zDestConst = 0;
    u32 keyLow = 0;
    u32 keyHigh = 0;
};

// Fill kinds.
enum : u32 {
    kFillColor = 1, // colour surfaces: the low 8, 16 or 32 bits of the value
    kFillDepth = 2, // Z-buffers: the low 16 bits
};

class Surface;
class Texture;
struct BlitJob;
class Device3D;

// Clips the blits and fills of a primary surface to a window's client area: they are
// clipped, not refused as off-screen blits outside their surface are. Counted: the
// device's creation and each surface that holds it take a reference.
class Clipper {
public:
    Clipper(const Clipper&) = delete;
    Clipper& operator=(const Clipper&) = delete;

    u32 AddRef();
    u32 Release();
    i32 SetWindow(WindowHandle window);
    WindowHandle GetWindow() const { return m_window; }
    // The window's client area in screen coordinates; false without a window.
    bool GetClipRect(SurfaceRect* out) const;

private:
    friend class SurfaceDevice;
    Clipper() = default;
    ~Clipper() = default;

    u32 m_count = 1;
    WindowHandle m_window = nullptr;
};

class Surface {
public:
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Destroys the surface; an attachment on either side is undone first. A flipping
    // primary's back buffer goes with its front: releasing it alone does nothing. So does
    // a lower level of a mip chain; the top takes the chain along once its texture handle
    // is released too. The memory of a surface that a 3-D device still holds goes when the
    // device lets go.
    void Release();

    // Locks nest; the memory stays where it is while the surface lives (a flip exchanges
    // the memory of a front and its back buffer). A plain primary has no memory to lock;
    // the last unlock of a front surface shows it.
    i32 Lock(u8** bits, i32* pitch);
    i32 Unlock();
    u32 GetLockCount() const { return m_lockCount; }

    // Copies srcRect of src onto dstRect of this surface (null: the whole surface),
    // stretching by nearest neighbour when the sizes differ. Both surfaces must have the
    // same depth; a surface blitted onto itself reads its pixels as they were before.
    // A refused call touches neither surface. Into a plain primary, only plain copies of
    // 16-bit pixels of the screen's layout, without stretching; a clipper clips them.
    // What lands in a primary or a front surface is shown at once.
    i32 Blt(const SurfaceRect* dstRect, Surface* src, const SurfaceRect* srcRect, u32 flags,
            const BltFx* fx);
    // Draws only the part `visible` of the blit of srcRect onto dstRect, with the pixels
    // the whole blit would draw there: a stretch keeps its scale and a mirror its axis.
    // dstRect may reach beyond this surface; visible lies inside it and inside this
    // surface, and only the source pixels read must lie inside src. Not into a primary
    // without memory.
    i32 BltPart(const SurfaceRect& dstRect, Surface* src, const SurfaceRect& srcRect,
                const SurfaceRect& visible, u32 flags, const BltFx* fx);
    i32 Fill(const SurfaceRect* rect, u32 kind, u32 value);

    // The source key of blits with kBltKeySource; the layer keys on low = high only.
    i32 SetColorKey(u32 low, u32 high);

    // 4- and 8-bit surfaces keep the 16-bit entries they are given (nothing draws through
    // them: the screen is 16-bit); other surfaces answer kSurfaceInvalidParams.
    i32 SetPalette(const u16* entries, u32 count);
    i32 ClearPalette();
    const std::vector<u16>& GetPalette() const { return m_palette; }

    // One Z-buffer of the same size attaches to a colour surface.
    i32 AddAttachedSurface(Surface* zBuffer);
    i32 DeleteAttachedSurface(Surface* zBuffer);
    Surface* GetAttachedZBuffer() const { return m_attachedZ; }

    // Flipping primaries: the front exchanges its memory with its back buffer (target
    // null or that buffer) and shows the new front; the back buffer then holds the frame
    // before.
    i32 Flip(Surface* target);
    // kSurfaceBackBuffer: a flipping primary's back buffer. kSurfaceTexture |
    // kSurfaceMipMap: a mip level's next level, kSurfaceNotFound after the last.
    i32 GetAttachedSurface(u32 caps, Surface** out);
    // The texture handle of a mip chain's top level, with a reference for the caller; the
    // handle keeps the chain alive until it is released.
    i32 QueryTexture(Texture** out);
    bool IsPrimary() const { return (m_desc.caps & kSurfacePrimary) != 0; }

    // Primaries only; the surface holds a reference (null takes it away).
    i32 SetClipper(Clipper* clipper);
    Clipper* GetClipper() const { return m_clipper; }

    i32 GetPixelFormat(SurfacePixelFormat* out) const;
    i32 GetSurfaceDesc(SurfaceDesc* out) const;
    bool IsInVideoMemory() const { return false; }

    bool IsLost() const { return m_lost; }
    // A lost surface comes back cleared to 0.
    i32 Restore();
    // Tests only: nothing in the program loses a surface.
    void MarkLostForTesting() { m_lost = true; }

private:
    friend class SurfaceDevice;
    friend class Device3D;
    friend class Texture;
    Surface() = default;
    ~Surface();

    // A 3-D device keeps its target and Z-buffer until it lets go.
    void HoldForDevice() { ++m_deviceHolds; }
    void DropDeviceHold();

    bool IsZBuffer() const { return (m_desc.caps & kSurfaceZBuffer) != 0; }
    bool IsScreen() const { return IsPrimary() && !m_bits; }
    bool IsFront() const { return m_back != nullptr; }
    u8* Row(i32 y) const { return m_bits + static_cast<i64>(y) * m_pitch; }
    // The rect of a blit or fill of a primary: with a clipper clipped to the window's
    // client area (the source moving along; empty: nothing left), else it must lie inside.
    bool ScreenRect(SurfaceRect* rect, SurfaceRect* source, bool* empty) const;
    i32 ShowFront(const SurfaceRect& rect);
    // Mip chains (PlatTexture.cpp).
    bool IsMipLevel() const { return m_mipChain; }
    void ReleaseMipLevel();
    void DropChainHold();
    // What refuses any blit from src before its rects and effects are looked at.
    i32 BlitRefusal(Surface* src) const;
    // The key and the mirrors of a blit from src, or why it is refused.
    i32 PrepareBlit(Surface* src, u32 flags, const BltFx* fx, BlitJob* job) const;
    // Draws the part visible of the blit of s onto d.
    i32 Draw(BlitJob* job, Surface* src, const SurfaceRect& s, const SurfaceRect& d,
             const SurfaceRect& visible);

    SurfaceDesc m_desc;
    u32 m_bytesPerPixel = 0;
    u8* m_bits = nullptr;
    i32 m_pitch = 0;
    u32 m_lockCount = 0;
    bool m_lost = false;
    bool m_hasKey = false;
    u32 m_key = 0;
    Surface* m_attachedZ = nullptr;
    Surface* m_attachedTo = nullptr;
    Surface* m_back = nullptr;    // a front surface's back buffer
    Surface* m_frontOf = nullptr; // a back buffer's front surface
    Clipper* m_clipper = nullptr;
    std::vector<u16> m_palette;
    u32 m_deviceHolds = 0;
    bool m_released = false; // released while a device held it
    // A mip chain: every level has m_mipChain; lower levels know their top, the top holds
    // the chain for its creator and for its texture handle.
    bool m_mipChain = false;
    bool m_mipReleased = false;
    u32 m_chainHolds = 0;
    Surface* m_mipNext = nullptr;
    Surface* m_mipTop = nullptr;
    Texture* m_texture = nullptr;
};

// One level of a texture as the 3-D device reads it: A8R8G8B8 words, rows pitch bytes
// apart.
struct TextureLevel {
    const u8* bits = nullptr;
    i32 pitch = 0;
    u32 width = 0;
    u32 height = 0;
};

// What SurfaceDevice::CreateSurface takes for a managed mip-mapped A8R8G8B8 texture of
// the levels given (PlatTexture.cpp).
SurfaceDesc MipTextureDesc(u32 width, u32 height, u32 levels);

// The handle of a mip-mapped texture, which the 3-D device binds and samples. Counted;
// made by Surface::QueryTexture of the chain's top level.
class Texture {
public:
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    u32 AddRef();
    u32 Release();

    Surface* GetSurface() const { return m_top; }
    u32 GetLevelCount() const;
    // Level j, 0 the top; null past the last.
    Surface* GetLevel(u32 j) const;
    // The pixels of level j, valid while the chain lives; false past the last.
    bool GetLevelPixels(u32 j, TextureLevel* out) const;

private:
    friend class Surface;
    explicit Texture(Surface* top) : m_top(top) {}
    ~Texture() = default;

    Surface* m_top;
    u32 m_count = 1;
};

enum : u32 {
    kLayout565 = 0, // 16-bit surfaces 5-6-5 (the default)
    kLayout555 = 1, // 5-5-5
};

class SurfaceDevice {
public:
    SurfaceDevice() = default;
    SurfaceDevice(const SurfaceDevice&) = delete;
    SurfaceDevice& operator=(const SurfaceDevice&) = delete;
    // The display's devices extend this one (PlatDisplay).
    virtual ~SurfaceDevice() = default;

    // The 16-bit layout can be chosen until the first surface is made.
    bool SetLayout16(u32 layout);
    u32 GetLayout16() const { return m_layout; }

    void GetCaps(SurfaceCaps* out) const;

    // Colour surfaces of 4, 8, 16 and 32 bits and 16-bit Z-buffers, in system memory.
    // Asking for video memory fails; a size too large to allocate fails. desc->pitch is
    // filled on success. Primaries have the screen's size and 16-bit layout, which must
    // be this device's; without a main window they are refused.
    i32 CreateSurface(SurfaceDesc* desc, Surface** out);
    i32 CreateClipper(Clipper** out);
    // A 3-D device on a 16-bit colour surface with memory (5-6-5 or 5-5-5); Z-buffers,
    // textures, primaries, other depths and a lost surface are refused (PlatDevice3D).
    i32 CreateDevice3D(Surface* target, Device3D** out);

    // Every creation asked for, successful or not.
    u32 GetCreateRequestCount() const { return m_createRequests; }

private:
    i32 CreatePrimary(SurfaceDesc* desc, Surface** out);
    // Mip-mapped textures (PlatTexture.cpp).
    i32 CreateMipChain(SurfaceDesc* desc, Surface** out);
    i32 MakeSurface(SurfaceDesc* desc, const SurfacePixelFormat& format, Surface** out);
    SurfacePixelFormat Format16() const;

    u32 m_layout = kLayout565;
    bool m_madeSurface = false;
    u32 m_createRequests = 0;
};

// Sets width 16-bit pixels from row on, as fast as memset; the surfaces' fills use it too.
void FillPixels16(u16* row, i32 width, u16 value);

} // namespace plat
