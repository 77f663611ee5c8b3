// The wrapper of one surface of the display device: nested locks, restore-and-retry of
// lost surfaces, blits with the source's blit state.
#pragma once

#include "QNRect.h"

#include "framework/core/QNTypes.h"
#include "platform/PlatSurface.h"

class cQNBuffer;
struct sQNBlitState;

class cQNDDSurface {
public:
    cQNDDSurface() = default;
    cQNDDSurface(const cQNDDSurface&) = delete;
    cQNDDSurface& operator=(const cQNDDSurface&) = delete;

    // Releases a surface that is still held.
    virtual ~cQNDDSurface();
    // Back to the state before the creation.
    virtual bool Release();
    // Restores a lost surface cleared to 0, keeps the callers' locks and tells the owner.
    virtual bool Restore();
    // The first lock locks the surface; further ones only count.
    virtual bool Lock();
    virtual bool Unlock();
    // The blit flags and effects of blits from this surface.
    virtual void SetBlitState(const sQNBlitState* state);
    // The plain wrapper cannot fill.
    virtual bool Fill(u32 value, const sQNRect* rect);
    // 16-bit pixels of the locked memory.
    virtual u16 GetPixel(const sQNPoint* at);
    virtual u16 GetPixel(i32 x, i32 y);
    virtual void SetPixel(const sQNPoint* at, u16 value);
    virtual void SetPixel(i32 x, i32 y, u16 value);
    // Copies source's rect into this one, with the source's blit flags and effects.
    virtual bool Blt(cQNDDSurface* source, const sQNRect* sourceRect, const sQNRect* destRect);
    // The same with the source's pixels as they are, whatever blit state it carries for
    // its use as a source: the copy of a frame to show.
    bool BltFrame(cQNDDSurface* source, const sQNRect* sourceRect, const sQNRect* destRect);
    // Only the part visible of Blt's copy of sourceRect onto destRect, with the pixels the
    // whole copy would draw there (a stretch keeps its scale, a mirror its axis): the
    // clipped blits. destRect may reach beyond the surface, visible may not.
    bool BltPart(cQNDDSurface* source, const sQNRect& sourceRect, const sQNRect& destRect,
                 const sQNRect& visible);
    virtual bool AttachZ(cQNDDSurface* zBuffer);
    virtual bool DeleteAttachedSurface(cQNDDSurface* other);
    // Flips a flipping chain (to the other's surface); a lost surface is restored once.
    virtual bool Flip();
    virtual bool FlipTo(cQNDDSurface* other);

    plat::Surface* GetSurface() const { return m_surface; }
    plat::Surface* GetFront() const { return m_front; }
    bool IsCreated() const { return m_created; }
    bool IsInLocalVideoMemory() const { return m_inLocalVideoMemory; }
    i32 GetLockCount() const { return m_lockCount; }
    cQNBuffer* GetOwner() const { return m_owner; }
    void SetOwner(cQNBuffer* owner) { m_owner = owner; }
    // The memory type with which the creation succeeded; 0 for system memory.
    i32 GetMemoryType() const { return m_memoryType; }
    u8* GetBits() const { return m_bits; }
    i32 GetPitch() const { return m_pitch; }
    u32 GetDepth() const { return m_depth; }
    u32 GetWidth() const { return m_desc.width; }
    u32 GetHeight() const { return m_desc.height; }
    const plat::SurfaceDesc& GetDesc() const { return m_desc; }
    u32 GetBltFlags() const { return m_bltFlags; }
    const plat::BltFx& GetBltFx() const { return m_bltFx; }

    // Z-buffered blits from this surface with a Z operation code, and back.
    void SetZBlit(u32 opCode);
    void ClearZBlit();

protected:
    // Creates the surface from m_desc in the memory the type asks for, falling back from
    // local to non-local video memory to system memory (type 3: local video memory only).
    bool CreateInMemory(i32 memoryType);
    // A fill of the given kind, restoring a lost surface once.
    bool FillAs(u32 kind, u32 value, const sQNRect* rect);
    void SetBlitStateBase(const sQNBlitState* state, bool forTheDevice);
    // A layer blit from source with the given flags and effects, restoring a lost surface
    // on either side once.
    bool BltWith(cQNDDSurface* source, const sQNRect* sourceRect, const sQNRect* destRect,
                 const sQNRect* visible, u32 flags, const plat::BltFx& fx);

    plat::Surface* m_surface = nullptr;
    plat::Surface* m_front = nullptr; // the flipping primary's front surface
    plat::SurfaceDesc m_desc;
    plat::BltFx m_bltFx;
    u32 m_bltFlags = 0;
    bool m_created = false;
    bool m_inLocalVideoMemory = false;
    i32 m_lockCount = 0;
    cQNBuffer* m_owner = nullptr;
    i32 m_memoryType = 0;
    u8* m_bits = nullptr;
    i32 m_pitch = 0;
    u32 m_depth = 0;
};

// The surface device of the display that the buffer system started with, or null.
plat::SurfaceDevice* QNGetSurfaceDevice();
