// The display buffer: the pixel buffer that every frame is painted into, with the
// primary surfaces through which the frame reaches the screen.
#pragma once

#include "QNBuffer.h"
#include "QNDD3DSurface.h"

#include <vector>

class cIQNDirectDrawDisplay;
class cIQNDisplay;
class cQNDDPrimarySurface;
class cQNDDSurface;

enum : u32 {
    kIID_IQNDisplayBuffer = 0xE3094DC8,
};

// How the display and the main window drive the display buffer.
class cIQNDisplayBuffer : public cIQNUnknown {
public:
    virtual cQNBuffer* GetBuffer() = 0;
    // The Z count decides who gets a depth buffer in the windowed set: 0 nobody, 1 the drawing
    // buffer, more than 1 the further buffers as well. The texture reserve is in bytes and is
    // tested only when the buffers are in video memory.
    virtual bool Init(u32 width, u32 height, bool flipping, sQNPixelFormat format,
                      cQNPalette* palette, sQNZFormat zFormat, u32 bufferCount, u32 zWanted,
                      u32 textureReserve) = 0;
    virtual bool Shutdown() = 0;
    virtual bool Resume() = 0;
    virtual bool Suspend() = 0;
    virtual bool HasSurfaces() = 0;
    virtual void GetScreenRect(sQNRect* out) = 0;
    // Moves and sizes the area of the screen that a frame is copied to; null changes nothing.
    virtual bool SetScreenRect(const sQNRect* rect) = 0;
    virtual bool IsFlipping() = 0;
    virtual bool Present() = 0;
    // Adds delta to a count that never falls below 0 and returns it. Pass 1 to suspend and -1 to
    // resume, in pairs.
    virtual i32 SuspendFlipping(i32 delta) = 0;
    virtual i32 SuspendPresent(i32 delta) = 0;
    // The table holds GetBuffer twice.
    virtual cQNBuffer* GetBufferAgain() = 0;
    virtual i32 GetCurrentBuffer() = 0;
    virtual bool SelectBuffer(u32 index) = 0;
    virtual u32 GetWidth() = 0;
    virtual u32 GetHeight() = 0;
    virtual void RefreshMemoryPlacement() = 0;
    virtual bool RefreshValid() = 0;
    virtual bool ApplyPalette() = 0;
    // Pair each successful call with an UnlockPresent of the same flags, since the flags are
    // counted one by one.
    virtual bool LockPresent(u32 flags) = 0;
    virtual bool UnlockPresent(u32 flags) = 0;
    virtual void ClampRect(sQNRect* rect) = 0;
    virtual void ClampPoint(sQNPoint* point) = 0;
    virtual void Reserved28() = 0;
    virtual void Reserved29() = 0;
    virtual void Reserved30() = 0;
    virtual cQNDDSurface* GetPresentSurface() = 0;
    virtual cQNDDSurface* GetColorSurface() = 0;
    virtual bool FlipToGDISurface() = 0;

protected:
    // Protected and not virtual: nobody can delete the object through this interface, which fits
    // its ownership by the display.
    ~cIQNDisplayBuffer() = default;
};

// Where both bases declare the same method, such as GetWidth or Shutdown, the single override here
// answers for both, so the result does not depend on the pointer used.
class cQNDisplayBuffer : public cQNBuffer, public cIQNDisplayBuffer {
public:
    cQNDisplayBuffer();
    ~cQNDisplayBuffer() override;

    // Owned by the display: the count never deletes.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;

    // The pixel buffer's operations that the display buffer replaces.
    using cQNBuffer::Init;
    bool Shutdown() override;
    bool Resume() override;
    bool Suspend() override;
    bool RefreshValid() override;
    u32 GetWidth() override;
    u32 GetHeight() override;
    void SetBackingMode(i32 mode) override;
    bool ApplyPalette() override;

    // cIQNDisplayBuffer
    cQNBuffer* GetBuffer() override { return this; }
    // A second Init beside the pixel buffer's own, which builds just the drawing buffer and is
    // called from within this one's windowed path.
    bool Init(u32 width, u32 height, bool flipping, sQNPixelFormat format, cQNPalette* palette,
              sQNZFormat zFormat, u32 bufferCount, u32 zWanted, u32 textureReserve) override;
    bool HasSurfaces() override { return m_hasSurfaces; }
    void GetScreenRect(sQNRect* out) override;
    bool SetScreenRect(const sQNRect* rect) override;
    bool IsFlipping() override { return m_flippingActive; }
    bool Present() override;
    i32 SuspendFlipping(i32 delta) override;
    i32 SuspendPresent(i32 delta) override;
    cQNBuffer* GetBufferAgain() override { return this; }
    i32 GetCurrentBuffer() override { return m_currentBuffer; }
    bool SelectBuffer(u32 index) override;
    void RefreshMemoryPlacement() override;
    bool LockPresent(u32 flags) override;
    bool UnlockPresent(u32 flags) override;
    void ClampRect(sQNRect* rect) override;
    void ClampPoint(sQNPoint* point) override;
    void Reserved28() override {}
    void Reserved29() override {}
    void Reserved30() override {}
    cQNDDSurface* GetPresentSurface() override;
    // Returns the more derived surface type than the interface promises, which is why the header
    // includes its full definition and does not only declare it.
    cQNDD3DSurface* GetColorSurface() override { return m_colourSurface; }
    bool FlipToGDISurface() override;

    // Operations of its own.
    virtual void SetDisplay(cIQNDisplay* display);
    virtual bool CreateDisplaySurfaces();
    virtual bool CreateFlippingSurfaces();
    virtual bool InitFlippingChain();
    virtual bool CreateZBuffer();
    virtual bool AttachPalette();
    virtual bool CreateWindowedSurfacesAgain();
    virtual bool CreateWindowedSurfaces();
    virtual bool ReleaseAllSurfaces();
    // Flipping chains of drawing buffers, which nothing asks for: false.
    virtual bool CreateChainSurface(cQNDDSurface* surface, u32 width, u32 height,
                                    sQNPixelFormat* format, i32 memoryType, bool front);

    cQNDDPrimarySurface* GetWindowedPrimary() const { return m_windowedPrimary; }
    bool IsFlippingRequested() const { return m_flippingRequested; }
    bool IsVideoMemory() const { return m_videoMemory; }
    i32 GetFlipSuspendCount() const { return m_flipSuspendCount; }
    i32 GetPresentSuspendCount() const { return m_presentSuspendCount; }
    cIQNDisplay* GetDisplay() const { return m_display; }

private:
    // One buffer with its optional Z buffer. The table owns the surfaces from entry 2 on; the
    // first two are also reachable through members and are freed by way of those.
    struct sEntry {
        u32 index;
        cQNDDSurface* surface;
        cQNDDZBufferSurface* zSurface;
    };

    bool Is4Or8Bit() const;
    // The windowed set failed in video memory: again, all in system memory.
    bool AgainInSystemMemory();

    // Where the frame lands on the screen. Init makes it equal to the buffer's bounds, and the two
    // may differ from then on.
    sQNRect m_screenRect{0, 0, 0, 0};
    // Says that Init has completed and Shutdown has not yet followed; it stays set through
    // Suspend.
    bool m_hasSurfaces = false;
    // True only while flipping was requested and no suspension is outstanding.
    bool m_flippingActive = false;
    i32 m_flipSuspendCount = 0;
    i32 m_presentSuspendCount = 0;
    // Permission to try video memory, not the place where the surfaces are. It is withdrawn when
    // the windowed set did not fit.
    bool m_videoMemory = true;
    bool m_flippingRequested = false;
    u32 m_textureReserve = 0;
    u32 m_bufferCount = 0;
    u32 m_zWanted = 0;
    i32 m_currentBuffer = -1;
    // 1 when the first Z buffer is attached to the drawing buffer, otherwise 0; the release reads
    // it to know whether to detach.
    u32 m_zAttachedIndex = 0;
    cIQNDisplay* m_display = nullptr;
    // Counted, unlike m_display: replaced by SetDisplay and given back in the destructor.
    cIQNDirectDrawDisplay* m_directDrawDisplay = nullptr;
    cQNDDPrimarySurface* m_windowedPrimary = nullptr;
    // An alias of the colour surface or the windowed primary, never an owner. It has to be set
    // again whenever the surfaces are rebuilt.
    cQNDDSurface* m_presentSurface = nullptr;
    std::vector<sEntry> m_surfaces;
    i32 m_count = 0;
};
