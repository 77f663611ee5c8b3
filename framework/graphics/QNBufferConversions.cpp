/*
 * Converts colours between 8-bit components and 16-bit pixels in this buffer's layout, and
 * rewrites a whole buffer from one layout to another. The layout code in m_pixelFormat selects the
 * packing throughout.
 */
#include "QNBuffer.h"
#include "QNBufferInternal.h"

#include "QNDD3DSurface.h"

using namespace buffer_internal;

// Colours ----------------------------------------------------------------------------------

u32 cQNBuffer::RGBToPixel(u8 r, u8 g, u8 b) {
    u16 pixel = 0;
    // Failure gives 0, which is also a valid pixel; RGBToPixelOut reports the two apart.
    return QNRGBToPixel16(m_pixelFormat.code, r, g, b, &pixel) ? pixel : 0;
}

bool cQNBuffer::RGBToPixelOut(u16* out, u8 r, u8 g, u8 b) {
    return QNRGBToPixel16(m_pixelFormat.code, r, g, b, out);
}

bool cQNBuffer::PixelToRGB(u16 pixel, u8* r, u8* g, u8* b) {
    return QNPixelToRGB16(m_pixelFormat.code, pixel, r, g, b);
}

bool cQNBuffer::ConvertPixel(u16* pixel, u32 from, u32 to) {
    // A target of 1 stands for this buffer's own layout.
    return QNConvertPixel16(pixel, from, to == 1 ? m_pixelFormat.code : to);
}

bool cQNBuffer::ConvertPixels(u32 from, u32 to) {
    if (to == 1) {
        to = m_pixelFormat.code;
    }
    if (from == to) {
        return true;
    }
    // Only 16-bit pixels convert, and only between the layouts 5 to 8.
    if (m_pixelFormat.bits != 16 || !QNConvertPixel16(nullptr, from, to)) {
        return false;
    }
    m_pixelFormat.code = to;
    // The key must change with the pixels, or it would no longer match the colour it marks.
    u16 key = static_cast<u16>(m_blitState.keyLow);
    QNConvertPixel16(&key, from, to);
    m_blitState.keyLow = key;
    // The surfaces key their blits on the converted value too.
    SetBlitState(&m_blitState);
    if (!Lock(0x40)) {
        return false;
    }
    QNConvertPixels16(GetBits(), m_colourSurface->GetPitch(), GetWidth(), GetHeight(), from, to);
    Unlock(0x40);
    return true;
}
