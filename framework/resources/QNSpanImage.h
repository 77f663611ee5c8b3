// Row-span images: a sprite-like picture kept as one block of per-row runs between its
// transparent margins, drawn into 16-bit buffers plainly, keyed, stretched, translucent
// or tinted, and the mix table of its translucent draws.
#pragma once

#include "framework/graphics/QNBuffer.h"

// The block: a 16-byte header {u32 total size, u16 width, u16 height, u16 kind (4: 16-bit
// pixels, 3: 8-bit), u16 pixel format code, u16 key colour, u16 0}, one 8-byte row entry
// {u32 first, u16 lead, u16 count | 0x8000 when no stored pixel is the key} per row, then
// the stored pixels of every row.
constexpr u32 kQNSpanHeaderSize = 16;
constexpr u32 kQNSpanRowSize = 8;
constexpr u16 kQNSpanNoKey = 0x8000;

// Blocks that an image owns are made and freed by these.
u8* QNNewSpanBlock(u32 size);
void QNDeleteSpanBlock(const void* block);

// Whether size bytes hold a block that draws only inside itself: the total equals size
// and holds the header and row table, the kind is 3 or 4, width and height are not 0, and
// every row's stored pixels lie inside the pixel area and its lead + count inside the width.
bool QNSpanBlockIsValid(const void* block, u32 size);

// The mix table: entry [s][d][t] is the 5-bit channel s laid over d with weight t / 32.
// The editor fills it at start-up; until then it holds zeros.
using QNMixTable = u8[32][32][32];
QNMixTable& QNGetMixTable();

// The level table: entry [c][l] is the 5-bit channel c at brightness level l (0 to 31).
// Filled with the mix table.
using QNLevelTable = u8[32][32];
QNLevelTable& QNGetLevelTable();

class cQNSpanImage : public cIQNBuffer {
public:
    cQNSpanImage();
    cQNSpanImage(const cQNSpanImage&) = delete;
    cQNSpanImage& operator=(const cQNSpanImage&) = delete;
    ~cQNSpanImage() override;

    // With takeOwnership the image keeps the block, else a copy of its total size; a
    // different block held before is freed. Null lets go of the block without freeing it.
    bool SetSpanData(const void* block, bool takeOwnership);
    // Builds the block of a buffer and takes the buffer's key.
    bool BuildFromBuffer(cIQNBuffer* buffer);
    // Draws block (null: the image's own) into a new buffer made by the display; out holds
    // that buffer whenever one was made.
    bool QNSpanDataToBuffer(cIQNBuffer** out, const void* block);

    const u8* GetSpanData() const { return m_block; }
    u32 GetDrawKey() const { return m_drawKey; }

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    // Destroys the image when its count is off (no AddRef yet) or falls from 1.
    u32 Release() override;
    bool Init(u32 width, u32 height, sQNPixelFormat format, cQNPalette* palette, sQNZFormat zFormat,
              u32 memoryType, bool texture) override;
    bool Shutdown() override;
    bool Resume() override;
    bool Suspend() override;
    bool Lock(u32 flags) override;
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
    // The draws into dst: a 16-bit buffer whose pixel memory the caller has opened. A src
    // that is not inside the image, a destination without open 16-bit memory or a block of
    // kind 3 draw nothing and answer false.
    bool BlitTo(cQNBuffer* dst, const sQNRect* srcRect, const sQNRect* dstRect,
                const sQNRect* clip) override;
    bool BlitToUnclipped(cQNBuffer* dst, const sQNRect* srcRect, const sQNRect* dstRect) override;
    // Only the factors 2 and 4 draw; any other ratio draws nothing and answers true.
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
    // Between the layouts 5 and 7, chosen by from alone; to 1 is the display's code.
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
    bool ApplyPalette() override;
    bool ConvertBlit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                     const u16* table) override;

private:
    friend struct sQNSpanDraw;

    void FreeBlock();

    u8* m_block = nullptr;
    sQNRect m_bounds{0, 0, 0, 0};
    u32 m_drawKey = 0xFFFFFFFF;
    sQNBlitState m_blitState{0, 0, kBlitKey};
    bool m_counted = false;
    u32 m_refCount = 0;
};

// The translucent draws mix each written pixel with the destination at opacity (0.0 to
// 1.0); the coloured ones mix it half and half with colour, a 16-bit pixel. Pixels are
// split by the destination's layout: 5-5-5 for code 5, else 5-6-5.
bool QNSpanBlitTranslucent(cQNSpanImage* span, cQNBuffer* dst, float opacity, const sQNRect* src,
                           const sQNRect* at, const sQNRect* clip);
bool QNSpanStretchTranslucent(cQNSpanImage* span, cQNBuffer* dst, float opacity, const sQNRect* src,
                              const sQNRect* dstRect, const sQNRect* clip);
bool QNSpanBlitColored(cQNSpanImage* span, cQNBuffer* dst, u32 colour, const sQNRect* src,
                       const sQNRect* at, const sQNRect* clip);
bool QNSpanStretchColored(cQNSpanImage* span, cQNBuffer* dst, u32 colour, const sQNRect* src,
                          const sQNRect* dstRect, const sQNRect* clip);

// The mix of two 16-bit pixels through the mix table, t from 0 to 31.
u16 QNSpanMix(u16 s, u16 d, u32 t, bool layout555);
