// The pixel buffer on which all drawing happens, its interface and the buffer system.
#pragma once

#include "QNPixelFormat.h"
#include "QNRect.h"

#include "framework/core/QNUnknown.h"

class cIQNDirectDrawDisplay;
class cIQNDisplay;
class cQNBuffer;
class cQNDD3DSurface;
class cQNDDZBufferSurface;
class cQNPalette;
class cQNString;

enum : u32 {
    kIID_IQNBuffer = 0x20732180,
};

// Blit flags: they apply when the buffer is the source of a surface blit.
enum : u32 {
    kBlitKey = 0x002,
    kBlitMirrorLeftRight = 0x004,
    kBlitMirrorUpDown = 0x008,
    kBlitKeyResetsZ = 0x010, // SetColorKey and ColorKeyOff also clear keyHigh and set 0x200
    kBlitZ = 0x020,
    kBlitZLess = 0x040,
    kBlitZLessEqual = 0x080,
    kBlitZAlways = 0x100,
    kBlitZConst = 0x200, // against the constant keyHigh
    kBlitZGroup = 0x3E0,
};

// Lock flags of these bits open the pixel memory; all others only mark the buffer busy.
enum : u32 {
    kLockAccessMask = 0x7EC,
};

struct sQNBlitState {
    u32 keyLow = 0;
    u32 keyHigh = 0;
    u32 flags = 0;
};

struct sQNZFormat {
    u32 bits = 0;
};

// The restore callback of backing mode 1; the buffer passes its arguments through.
using QNRestoreCallback = bool (*)(QNWord a, QNWord b);

class cIQNBuffer : public cIQNUnknown {
public:
    virtual bool Init(u32 width, u32 height, sQNPixelFormat format, cQNPalette* palette,
                      sQNZFormat zFormat, u32 memoryType, bool texture) = 0;
    virtual bool Shutdown() = 0;
    virtual bool Resume() = 0;
    virtual bool Suspend() = 0;
    virtual bool Lock(u32 flags) = 0;
    virtual bool Unlock(u32 flags) = 0;
    virtual bool IsLocked() = 0;
    virtual bool LockZ(u32 flags) = 0;
    virtual bool UnlockZ(u32 flags) = 0;
    virtual bool IsZLocked() = 0;
    virtual bool RefreshValid() = 0;
    virtual u32 GetWidth() = 0;
    virtual u32 GetHeight() = 0;
    virtual sQNRect* GetRect(sQNRect* out) = 0;
    virtual const sQNRect* GetRectPtr() = 0;
    virtual u32 GetMemorySize() = 0;
    // The table holds this operation twice, both entries alike.
    virtual sQNPixelFormat* GetPixelFormat(sQNPixelFormat* out) = 0;
    virtual sQNPixelFormat* GetPixelFormat(sQNPixelFormat* out) const = 0;
    virtual cQNPalette* GetPalette() = 0;
    virtual cQNPalette* SetPalette(cQNPalette* palette) = 0;
    virtual u32 GetBitsPerPixel() = 0;
    virtual u32 GetBytesPerPixel() = 0;
    virtual bool IsInVideoMemory() = 0;
    virtual bool IsTexture() = 0;
    virtual sQNZFormat* GetZFormat(sQNZFormat* out) = 0;
    virtual bool HasZBuffer() = 0;
    virtual bool FillAll(u32 colour, const sQNRect* clip) = 0;
    virtual bool FillCoords(u32 colour, i32 left, i32 top, i32 right, i32 bottom,
                            const sQNRect* clip) = 0;
    virtual bool FillRect(u32 colour, const sQNRect* rect, const sQNRect* clip) = 0;
    virtual bool Clear(u32 colour) = 0;
    virtual bool FillCoordsUnclipped(u32 colour, i32 left, i32 top, i32 right, i32 bottom) = 0;
    virtual bool FillRectUnclipped(u32 colour, const sQNRect* rect) = 0;
    virtual bool ClearZ(u32 depth) = 0;
    virtual bool FillZRect(u32 depth, const sQNRect* rect) = 0;
    virtual bool DrawRectOutline(const sQNRect* rect, u32 colour, u32 thickness) = 0;
    virtual bool DrawRectOutlineInclusive(const sQNRect* rect, u32 colour, u32 thickness) = 0;
    virtual bool FloodFill(i32 x, i32 y, u32 colour) = 0;
    virtual bool FloodFillFast(i32 x, i32 y, u32 colour) = 0;
    virtual bool BoundaryFill(i32 x, i32 y, u32 colour, u32 border) = 0;
    virtual bool BoundaryFillFast(i32 x, i32 y, u32 colour, u32 border) = 0;
    virtual bool ClipRects(cQNBuffer* target, sQNRect* src, sQNRect* dst, const sQNRect* clip) = 0;
    virtual bool ClipStretchRects(cQNBuffer* target, sQNRect* src, sQNRect* dst,
                                  const sQNRect* clip, float* scaleX, float* scaleY) = 0;
    virtual u32 GetPixel(u32 x, u32 y) = 0;
    virtual void PutPixel(u32 x, u32 y, u32 value) = 0;
    virtual void BlendPixel(u32 x, u32 y, u32 colour, float alpha) = 0;
    virtual u32 GetZ(u32 x, u32 y) = 0;
    virtual void PutZ(u32 x, u32 y, u32 depth) = 0;
    virtual bool SetColorKey(u32 colour) = 0;
    virtual bool IsColorKeyOn() = 0;
    virtual bool IsKeyPixel(u32 x, u32 y) = 0;
    virtual bool GetColorKey(u32* out) = 0;
    virtual bool ColorKeyOff() = 0;
    virtual void SetBlitFlags(u32 flags) = 0;
    virtual void ClearZTestFlags() = 0;
    virtual void SetBlitState(const sQNBlitState* state) = 0;
    virtual sQNBlitState* GetBlitStatePtr() = 0;
    virtual sQNBlitState* GetBlitState(sQNBlitState* out) = 0;
    virtual bool DrawLine(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour, u32 thickness) = 0;
    virtual bool DrawLineUnclipped(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour, u32 thickness) = 0;
    virtual bool DrawLineBlended(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour, u32 thickness,
                                 float alpha) = 0;
    virtual bool DrawLineBlendedUnclipped(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour, u32 thickness,
                                          float alpha) = 0;
    virtual bool DrawCircle(i32 left, i32 top, i32 right, i32 bottom, u32 colour,
                            u32 thickness) = 0;
    virtual bool DrawCircleUnclipped(i32 left, i32 top, i32 right, i32 bottom, u32 colour,
                                     u32 thickness) = 0;
    virtual bool FillCircle(i32 left, i32 top, i32 right, i32 bottom, u32 colour) = 0;
    virtual bool FillCircleUnclipped(i32 left, i32 top, i32 right, i32 bottom, u32 colour) = 0;
    virtual bool Clone(cQNBuffer** out, u32 memoryType) = 0;
    virtual bool BlitWithState(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                               const sQNBlitState* state) = 0;
    virtual bool Blit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                      const sQNRect* clip) = 0;
    virtual bool BlitUnclippedWithState(cQNBuffer* src, const sQNRect* srcRect,
                                        const sQNRect* dstRect, const sQNBlitState* state) = 0;
    virtual bool BlitUnclipped(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect) = 0;
    virtual bool StretchBlitWithState(cQNBuffer* src, const sQNRect* srcRect,
                                      const sQNRect* dstRect, const sQNBlitState* state) = 0;
    virtual bool StretchBlit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                             const sQNRect* clip) = 0;
    virtual bool StretchBlitUnclippedWithState(cQNBuffer* src, const sQNRect* srcRect,
                                               const sQNRect* dstRect,
                                               const sQNBlitState* state) = 0;
    virtual bool StretchBlitUnclipped(cQNBuffer* src, const sQNRect* srcRect,
                                      const sQNRect* dstRect) = 0;
    virtual bool CopyZBits(cQNBuffer* src, u32 flags) = 0;
    virtual bool BlitTo(cQNBuffer* dst, const sQNRect* srcRect, const sQNRect* dstRect,
                        const sQNRect* clip) = 0;
    virtual bool BlitToUnclipped(cQNBuffer* dst, const sQNRect* srcRect,
                                 const sQNRect* dstRect) = 0;
    virtual bool StretchBlitTo(cQNBuffer* dst, const sQNRect* srcRect, const sQNRect* dstRect,
                               const sQNRect* clip) = 0;
    virtual bool StretchBlitToUnclipped(cQNBuffer* dst, const sQNRect* srcRect,
                                        const sQNRect* dstRect) = 0;
    virtual bool CopyFrom(cQNBuffer* src) = 0;
    virtual bool CopyZBuffer(cQNBuffer* src) = 0;
    virtual bool TileBlit(cQNBuffer* src, const sQNRect* tile, const sQNRect* area, i32 offsetX,
                          i32 offsetY, const sQNRect* clip) = 0;
    virtual bool TileBlitUnclipped(cQNBuffer* src, const sQNRect* tile, const sQNRect* area,
                                   i32 offsetX, i32 offsetY) = 0;
    virtual bool FrameBlit(cQNBuffer* src, const sQNRect* cell, const sQNRect* area,
                           bool fillCentre) = 0;
    virtual bool BlitRotated(cQNBuffer* src, const sQNRect* srcRect, const sQNPoint* at, u32 angle,
                             u32 extra) = 0;
    virtual bool BlitRotatedAngle(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                                  float angle, const sQNRect* clip) = 0;
    virtual bool BlitRotatedScaled(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                                   float angle, float scale, const sQNRect* clip) = 0;
    virtual bool AlphaBlitAt(cQNBuffer* src, const sQNRect* srcRect, const sQNPoint* at,
                             float alpha, const sQNRect* clip) = 0;
    virtual bool AlphaBlit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                           float alpha) = 0;
    virtual bool ScaleBrightness(const sQNRect* rect, float factor) = 0;
    virtual bool AdditiveBlitAt(cQNBuffer* src, const sQNRect* srcRect, const sQNPoint* at,
                                float alpha, const sQNRect* clip) = 0;
    virtual bool AdditiveBlit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                              float alpha) = 0;
    virtual bool TintRectClipped(u32 colour, const sQNRect* rect, float alpha,
                                 const sQNRect* clip) = 0;
    virtual bool TintRect(u32 colour, const sQNRect* rect, float alpha) = 0;
    virtual bool DrawBevel(const sQNRect* rect, u32 colour, bool raised, bool fill) = 0;
    virtual bool DrawBevelRGB(const sQNRect* rect, u8 r, u8 g, u8 b, bool raised, bool fill) = 0;
    virtual u32 RGBToPixel(u8 r, u8 g, u8 b) = 0;
    virtual bool RGBToPixelOut(u16* out, u8 r, u8 g, u8 b) = 0;
    virtual bool PixelToRGB(u16 pixel, u8* r, u8* g, u8* b) = 0;
    virtual bool ConvertPixel(u16* pixel, u32 from, u32 to) = 0;
    virtual bool ConvertPixels(u32 from, u32 to) = 0;
    virtual u8* GetBits() = 0;
    virtual u32 GetPitch() = 0;
    virtual u8* GetZBits() = 0;
    virtual u32 GetZPitch() = 0;
    virtual cQNDD3DSurface* GetColorSurface() = 0;
    virtual cQNDDZBufferSurface* GetZSurface() = 0;
    virtual void SetBackingMode(i32 mode) = 0;
    virtual void SetRestoreCallback(QNRestoreCallback callback, QNWord a, QNWord b) = 0;
    virtual bool SaveContents() = 0;
    virtual ~cIQNBuffer() = default;
    virtual bool ApplyPalette() = 0;
    virtual bool ConvertBlit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                             const u16* table) = 0;
};

class cQNBuffer : public cIQNBuffer {
public:
    cQNBuffer();
    cQNBuffer(const cQNBuffer&) = delete;
    cQNBuffer& operator=(const cQNBuffer&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    // Destroys the buffer when its count is off (no AddRef yet) or falls from 1.
    u32 Release() override;
    bool Init(u32 width, u32 height, sQNPixelFormat format, cQNPalette* palette, sQNZFormat zFormat,
              u32 memoryType, bool texture) override;
    bool Shutdown() override;
    bool Resume() override;
    bool Suspend() override;
    bool Lock(u32 flags) override;
    // False, changing nothing, when a flag has no outstanding Lock.
    bool Unlock(u32 flags) override;
    bool IsLocked() override;
    bool LockZ(u32 flags) override;
    bool UnlockZ(u32 flags) override;
    bool IsZLocked() override;
    bool RefreshValid() override;
    u32 GetWidth() override;
    u32 GetHeight() override;
    sQNRect* GetRect(sQNRect* out) override;
    const sQNRect* GetRectPtr() override;
    u32 GetMemorySize() override;
    sQNPixelFormat* GetPixelFormat(sQNPixelFormat* out) override;
    sQNPixelFormat* GetPixelFormat(sQNPixelFormat* out) const override;
    cQNPalette* GetPalette() override;
    cQNPalette* SetPalette(cQNPalette* palette) override;
    u32 GetBitsPerPixel() override;
    u32 GetBytesPerPixel() override;
    bool IsInVideoMemory() override;
    bool IsTexture() override;
    sQNZFormat* GetZFormat(sQNZFormat* out) override;
    bool HasZBuffer() override;
    bool FillAll(u32 colour, const sQNRect* clip) override;
    bool FillCoords(u32 colour, i32 left, i32 top, i32 right, i32 bottom,
                    const sQNRect* clip) override;
    bool FillRect(u32 colour, const sQNRect* rect, const sQNRect* clip) override;
    bool Clear(u32 colour) override;
    bool FillCoordsUnclipped(u32 colour, i32 left, i32 top, i32 right, i32 bottom) override;
    bool FillRectUnclipped(u32 colour, const sQNRect* rect) override;
    bool ClearZ(u32 depth) override;
    bool FillZRect(u32 depth, const sQNRect* rect) override;
    bool DrawRectOutline(const sQNRect* rect, u32 colour, u32 thickness) override;
    bool DrawRectOutlineInclusive(const sQNRect* rect, u32 colour, u32 thickness) override;
    bool FloodFill(i32 x, i32 y, u32 colour) override;
    bool FloodFillFast(i32 x, i32 y, u32 colour) override;
    bool BoundaryFill(i32 x, i32 y, u32 colour, u32 border) override;
    bool BoundaryFillFast(i32 x, i32 y, u32 colour, u32 border) override;
    bool ClipRects(cQNBuffer* target, sQNRect* src, sQNRect* dst, const sQNRect* clip) override;
    bool ClipStretchRects(cQNBuffer* target, sQNRect* src, sQNRect* dst, const sQNRect* clip,
                          float* scaleX, float* scaleY) override;
    u32 GetPixel(u32 x, u32 y) override;
    void PutPixel(u32 x, u32 y, u32 value) override;
    void BlendPixel(u32 x, u32 y, u32 colour, float alpha) override;
    u32 GetZ(u32 x, u32 y) override;
    void PutZ(u32 x, u32 y, u32 depth) override;
    bool SetColorKey(u32 colour) override;
    bool IsColorKeyOn() override;
    bool IsKeyPixel(u32 x, u32 y) override;
    bool GetColorKey(u32* out) override;
    bool ColorKeyOff() override;
    void SetBlitFlags(u32 flags) override;
    void ClearZTestFlags() override;
    void SetBlitState(const sQNBlitState* state) override;
    sQNBlitState* GetBlitStatePtr() override;
    sQNBlitState* GetBlitState(sQNBlitState* out) override;
    bool DrawLine(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour, u32 thickness) override;
    bool DrawLineUnclipped(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour, u32 thickness) override;
    bool DrawLineBlended(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour, u32 thickness,
                         float alpha) override;
    bool DrawLineBlendedUnclipped(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour, u32 thickness,
                                  float alpha) override;
    bool DrawCircle(i32 left, i32 top, i32 right, i32 bottom, u32 colour, u32 thickness) override;
    bool DrawCircleUnclipped(i32 left, i32 top, i32 right, i32 bottom, u32 colour,
                             u32 thickness) override;
    bool FillCircle(i32 left, i32 top, i32 right, i32 bottom, u32 colour) override;
    bool FillCircleUnclipped(i32 left, i32 top, i32 right, i32 bottom, u32 colour) override;
    bool Clone(cQNBuffer** out, u32 memoryType) override;
    bool BlitWithState(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                       const sQNBlitState* state) override;
    bool Blit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
              const sQNRect* clip) override;
    bool BlitUnclippedWithState(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                                const sQNBlitState* state) override;
    bool BlitUnclipped(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect) override;
    bool StretchBlitWithState(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                              const sQNBlitState* state) override;
    bool StretchBlit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                     const sQNRect* clip) override;
    bool StretchBlitUnclippedWithState(cQNBuffer* src, const sQNRect* srcRect,
                                       const sQNRect* dstRect, const sQNBlitState* state) override;
    bool StretchBlitUnclipped(cQNBuffer* src, const sQNRect* srcRect,
                              const sQNRect* dstRect) override;
    bool CopyZBits(cQNBuffer* src, u32 flags) override;
    bool BlitTo(cQNBuffer* dst, const sQNRect* srcRect, const sQNRect* dstRect,
                const sQNRect* clip) override;
    bool BlitToUnclipped(cQNBuffer* dst, const sQNRect* srcRect, const sQNRect* dstRect) override;
    bool StretchBlitTo(cQNBuffer* dst, const sQNRect* srcRect, const sQNRect* dstRect,
                       const sQNRect* clip) override;
    bool StretchBlitToUnclipped(cQNBuffer* dst, const sQNRect* srcRect,
                                const sQNRect* dstRect) override;
    bool CopyFrom(cQNBuffer* src) override;
    bool CopyZBuffer(cQNBuffer* src) override;
    bool TileBlit(cQNBuffer* src, const sQNRect* tile, const sQNRect* area, i32 offsetX,
                  i32 offsetY, const sQNRect* clip) override;
    bool TileBlitUnclipped(cQNBuffer* src, const sQNRect* tile, const sQNRect* area, i32 offsetX,
                           i32 offsetY) override;
    bool FrameBlit(cQNBuffer* src, const sQNRect* cell, const sQNRect* area,
                   bool fillCentre) override;
    bool BlitRotated(cQNBuffer* src, const sQNRect* srcRect, const sQNPoint* at, u32 angle,
                     u32 extra) override;
    bool BlitRotatedAngle(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                          float angle, const sQNRect* clip) override;
    bool BlitRotatedScaled(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                           float angle, float scale, const sQNRect* clip) override;
    bool AlphaBlitAt(cQNBuffer* src, const sQNRect* srcRect, const sQNPoint* at, float alpha,
                     const sQNRect* clip) override;
    bool AlphaBlit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                   float alpha) override;
    bool ScaleBrightness(const sQNRect* rect, float factor) override;
    bool AdditiveBlitAt(cQNBuffer* src, const sQNRect* srcRect, const sQNPoint* at, float alpha,
                        const sQNRect* clip) override;
    bool AdditiveBlit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                      float alpha) override;
    bool TintRectClipped(u32 colour, const sQNRect* rect, float alpha,
                         const sQNRect* clip) override;
    bool TintRect(u32 colour, const sQNRect* rect, float alpha) override;
    bool DrawBevel(const sQNRect* rect, u32 colour, bool raised, bool fill) override;
    bool DrawBevelRGB(const sQNRect* rect, u8 r, u8 g, u8 b, bool raised, bool fill) override;
    u32 RGBToPixel(u8 r, u8 g, u8 b) override;
    bool RGBToPixelOut(u16* out, u8 r, u8 g, u8 b) override;
    bool PixelToRGB(u16 pixel, u8* r, u8* g, u8* b) override;
    bool ConvertPixel(u16* pixel, u32 from, u32 to) override;
    bool ConvertPixels(u32 from, u32 to) override;
    u8* GetBits() override;
    u32 GetPitch() override;
    u8* GetZBits() override;
    u32 GetZPitch() override;
    cQNDD3DSurface* GetColorSurface() override;
    cQNDDZBufferSurface* GetZSurface() override;
    void SetBackingMode(i32 mode) override;
    void SetRestoreCallback(QNRestoreCallback callback, QNWord a, QNWord b) override;
    bool SaveContents() override;
    ~cQNBuffer() override;
    bool ApplyPalette() override;
    bool ConvertBlit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                     const u16* table) override;

    // Stretching between different depths is not offered.
    virtual bool ConvertStretchBlit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                                    const u16* table);
    virtual bool AllocSurfaces();
    virtual bool CreateSurfaces();
    virtual bool CreateZSurface();
    // A new Z wrapper made by CreateZSurface; on failure the wrapper is gone again.
    bool MakeZSurface();
    virtual bool FreeSurfaces();

    bool IsInitialized() const { return m_initialized; }
    i32 GetLockCount() const { return m_lockCount; }
    u32 GetLockFlags() const { return m_lockFlags; }
    u32 GetZLockFlags() const { return m_zLockFlags; }
    i32 GetBackingMode() const { return m_backingMode; }
    u32 GetMemoryType() const { return m_memoryType; }
    // The backing copy of mode 2 and the file name of mode 3, or null.
    cQNBuffer* GetBackingCopy() const { return m_backingCopy; }
    const cQNString* GetBackingFile() const { return m_backingFile; }

    // Copies this buffer into other (toOther) or other into this buffer, whole bounds.
    bool CopyBetween(cQNBuffer* other, bool toOther);

    // Places where the two Z-buffers differ, or -1.
    static i32 CompareZBuffers(cQNBuffer* a, cQNBuffer* b);
    // Differing pixels of the common top-left part, or -1 (also for different depths).
    static i32 CountDifferentPixels(cQNBuffer* a, cQNBuffer* b);
    // Differing 16-bit values of two blocks (pitches in bytes); 0 when bits is not 16.
    static u32 CountDifferent16(const u16* a, i32 pitchA, const u16* b, i32 pitchB, u32 width,
                                u32 height, u32 bits);
    // Inverts every bit of the 16-bit pixels of the part of rect inside the buffer.
    static bool InvertRect(cQNBuffer* buffer, const sQNRect* rect);
    static bool InvertRectClipped(cQNBuffer* buffer, const sQNRect* rect, const sQNRect* clip);

protected:
    bool m_initialized = false;
    sQNPixelFormat m_pixelFormat{4};
    cQNPalette* m_palette = nullptr;
    sQNZFormat m_zFormat;
    sQNRect m_bounds{0, 0, 0, 0};
    sQNBlitState m_blitState;
    i32 m_lockCount = 0;
    u32 m_memoryType = 1;
    bool m_texture = false;
    cQNDD3DSurface* m_colourSurface = nullptr;
    cQNDDZBufferSurface* m_zSurface = nullptr;
    u32 m_lockFlags = 0;
    u32 m_zLockFlags = 0;
    // Outstanding Lock calls of each flag bit, colour side and Z side.
    i32 m_lockBits[32] = {};
    i32 m_zLockBits[32] = {};
    bool m_counted = false;
    i32 m_refCount = 0;
    i32 m_backingMode = 0;
    QNRestoreCallback m_backingCallback = nullptr;
    QNWord m_backingData = 0;
    QNWord m_backingArg = 0;
    cQNBuffer* m_backingCopy = nullptr;
    cQNString* m_backingFile = nullptr;

private:
    bool SurfaceBlit(cQNBuffer* dst, cQNBuffer* src, const sQNRect* s, const sQNRect* d);
    // Draws only the part visible of the surface blit of s onto d (see cQNDDSurface::BltPart).
    bool SurfaceBlitPart(cQNBuffer* dst, cQNBuffer* src, const sQNRect& s, const sQNRect& d,
                         const sQNRect& visible);
    bool LockSide(u32 flags, bool zSide);
    bool UnlockSide(u32 flags, bool zSide);
    void LeaveBackingMode();
    template <class Fillable> bool Flood(i32 x, i32 y, u32 colour, Fillable fillable, bool fast);
};

// Process-wide state of the buffer system, set by its start-up.
struct sQNBufferSystem {
    bool started = false;
    cIQNDirectDrawDisplay* display = nullptr; // one reference held
    bool systemMemoryBuffers = false;
    QNBlendFunction blend = QNBlend555;
    bool noZBlits = false;
    bool isNT = false;
    bool secondaryDriver = false;
};

const sQNBufferSystem& QNGetBufferSystem();

// Takes what the buffers and surfaces need of the display; with null, of the framework's
// display. Without a display, or one that offers no surface device, nothing changes.
void QNBufferSystemStartup(cIQNDisplay* display);

// A display that goes away: when the buffer system started on it, it returns to its first
// state (and starts again with the next display).
void QNBufferSystemDisplayGone(cIQNDirectDrawDisplay* display);

// Tests only: releases the display and returns the buffer system to its first state.
void QNBufferSystemResetForTesting();

// The stretched clipping against target's size, moving src's left and top by truncated
// products; no mirror step and no scale outputs.
bool QNClipStretchRects(cQNBuffer* target, sQNRect* src, sQNRect* dst, const sQNRect* clip);

// The room of a rect turned by a quarter: {0, 0, h, w} for 90 and 270 degrees, else
// {0, 0, w, h}; the answer is out.
sQNRect* QNQuarterTurnSize(const sQNRect* rect, i32 angle, sQNRect* out);
sQNRect* QNQuarterTurnSizeOfBuffer(cQNBuffer* buffer, i32 angle, sQNRect* out);

// Turns rect's corners about its centre by angle (radians, counter-clockwise on the
// screen), moved so that their smallest x and y are 0: outPoints takes the four corners
// (left-top, right-top, right-bottom, left-bottom) as (x, y) pairs and then the box's
// centre, 10 values; outBox the box {0, 0, width, height}.
bool QNRotatedCorners(const sQNRect* rect, float angle, sQNRect* outBox, i32* outPoints);

// Clips the line to {xMin..xMax} x {yMin..yMax} (both ends included), moving its ends onto
// the edges in place; false when it lies wholly outside.
bool QNClipLine(i32* x1, i32* y1, i32* x2, i32* y2, i32 xMin, i32 yMin, i32 xMax, i32 yMax);

// Creates an empty file "QNB_....tmp" exclusively (mode 0600) in the temporary folder and
// names it in out; the caller owns the file. False when none could be made.
bool QNMakeTempFileName(cQNString* out);
