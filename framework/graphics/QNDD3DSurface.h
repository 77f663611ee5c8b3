// The wrapper of an off-screen colour surface that the 3-D device can render to, or of a
// texture: the colour surface of every pixel buffer.
#pragma once

#include "QNDDSurface.h"

#include "platform/PlatTypes.h"

class cQNPalette;
struct sQNPixelFormat;

class cQNDD3DSurface : public cQNDDSurface {
public:
    cQNDD3DSurface() = default;
    ~cQNDD3DSurface() override;

    // Takes the clipper away first.
    bool Release() override;
    // The device variant: the key goes with each blit as an override key.
    void SetBlitState(const sQNBlitState* state) override;
    // A colour fill of the low 8, 16 or 32 bits.
    bool Fill(u32 value, const sQNRect* rect) override;

    // On success format holds the surface's format (a code 4 comes out as 5 to 8).
    virtual bool Create(u32 width, u32 height, sQNPixelFormat* format, i32 memoryType,
                        bool texture);
    // A 4- or 8-bit surface keeps the entries of a palette of 16-bit entries; any other
    // palette or surface answers false.
    virtual bool SetPalette(cQNPalette* palette);
    virtual bool ClearPalette();
    virtual bool SetColorKey(u32 colour);
    // A clipper for the window, set on the surface; the wrapper owns it from then on.
    virtual bool CreateClipper(plat::WindowHandle window);
    // Reads the format code: 16 bits with masks of no layout give {0, 0} and depth 0 and
    // still answer true; a depth of no code answers false.
    virtual bool GetPixelFormat(sQNPixelFormat* out, plat::SurfacePixelFormat* pf);

    plat::Clipper* GetClipper() const { return m_clipper; }

protected:
    void DropClipper();

    plat::Clipper* m_clipper = nullptr;
};
