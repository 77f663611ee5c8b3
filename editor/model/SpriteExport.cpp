/*
 * Prepares rendered pictures for sprite files. A rendering is cut to its opaque rectangle by
 * scanning the pixels under a lock, and the result is a new buffer that the caller releases. The
 * two tone passes share one pixel walk, which unpacks a 16-bit pixel, lets a small function adjust
 * the channels, clamps them and packs them again. The sprite class keeps its own records and
 * rebuilds the inherited frame list from them, so any change to the records must be followed by
 * Publish.
 */
#include "SpriteExport.h"

#include "ModelServices.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"

#include <algorithm>

namespace {

constexpr u16 kMagenta555 = 0x7C1F;
constexpr u16 kMagenta565 = 0xF81F;

struct sChannels {
    i32 red, green, blue;
};

// Calls change on each channel set of the 16-bit image's pixels but magenta, and puts the
// clamped result back.
template <typename Change> void ForEachOpaquePixel(cQNBuffer* image, Change change) {
    // Nothing is locked here: without open pixel memory, or at another depth, the image is left as
    // it is.
    if (!image || image->GetBitsPerPixel() != 16 || !image->GetBits()) {
        return;
    }
    sQNPixelFormat format;
    // A 16-bit layout with any code but 5 is handled as 565.
    const bool five = image->GetPixelFormat(&format)->code == 5;
    const u16 magenta = five ? kMagenta555 : kMagenta565;
    const i32 greenMax = five ? 31 : 63;
    u8* bits = image->GetBits();
    const u32 pitch = image->GetPitch();
    const u32 width = image->GetWidth();
    const u32 height = image->GetHeight();
    for (u32 y = 0; y < height; ++y) {
        u16* row = reinterpret_cast<u16*>(bits + u64{y} * pitch);
        for (u32 x = 0; x < width; ++x) {
            const u16 pixel = row[x];
            if (pixel == magenta) {
                continue;
            }
            sChannels c = five ? sChannels{pixel >> 10 & 31, pixel >> 5 & 31, pixel & 31}
                               : sChannels{pixel >> 11 & 31, pixel >> 5 & 63, pixel & 31};
            change(c, five);
            // An unclamped channel would spill into its neighbour's bits: a 5-bit red of 31 plus 3
            // is 34, which needs six bits, and a negative value would set the high bits of the
            // whole pixel.
            c.red = std::clamp(c.red, 0, 31);
            c.green = std::clamp(c.green, 0, greenMax);
            c.blue = std::clamp(c.blue, 0, 31);
            row[x] = static_cast<u16>(five ? c.red << 10 | c.green << 5 | c.blue
                                           : c.red << 11 | c.green << 5 | c.blue);
        }
    }
}

} // namespace

// The middle tones 13 to 17 give 0, while 0 gives -3 and 31 gives 33 / 5 - 3 = 3, so dark tones
// darken and bright ones brighten.
i8 SpriteContrast5(u32 c) {
    return static_cast<i8>((c + 2) / 5) - 3;
}

// Gives 0 for 30 to 34, -6 for 0 to 4, and 12 - 6 = 6 for 63: twice the swing of the 5-bit table.
i8 SpriteContrast6(u32 g) {
    return static_cast<i8>(g / 5) - 6;
}

u8 SpriteZoomStep(u32 c) {
    return static_cast<u8>(c / 10);
}

u8 SpriteZoomLift(u32 zoomLevel) {
    static const u8 kLift[4] = {6, 4, 2, 0};
    return kLift[std::min<u32>(zoomLevel, 3)];
}

// Closes in on the opaque pixels from the four sides. With opaque pixels at (2, 3) and (5, 6)
// alone, the rect becomes {2, 3, 6, 7} and the copy is 4 x 4.
cQNBuffer* CropToOpaque(cQNBuffer* image) {
    cIQNDisplay* display = ModelDisplay();
    if (!image || !display || !image->Lock(0x40)) {
        return nullptr;
    }
    const i32 width = static_cast<i32>(image->GetWidth());
    const i32 height = static_cast<i32>(image->GetHeight());
    auto opaque = [image](i32 x, i32 y) {
        return !image->IsKeyPixel(static_cast<u32>(x), static_cast<u32>(y));
    };
    auto columnHas = [&](i32 x, i32 top, i32 bottom) {
        for (i32 y = top; y < bottom; ++y) {
            if (opaque(x, y)) {
                return true;
            }
        }
        return false;
    };
    auto rowHas = [&](i32 y, i32 left, i32 right) {
        for (i32 x = left; x < right; ++x) {
            if (opaque(x, y)) {
                return true;
            }
        }
        return false;
    };
    sQNRect rect{0, 0, width, height};
    for (i32 x = 0; x < width; ++x) {
        if (columnHas(x, 0, height)) {
            rect.left = x;
            break;
        }
    }
    for (i32 x = width - 1; x >= rect.left; --x) {
        if (columnHas(x, 0, height)) {
            rect.right = x + 1;
            break;
        }
    }
    // Rows need testing only between the columns just found, since no opaque pixel lies outside
    // them.
    for (i32 y = 0; y < height; ++y) {
        if (rowHas(y, rect.left, rect.right)) {
            rect.top = y;
            break;
        }
    }
    for (i32 y = height - 1; y >= rect.top; --y) {
        if (rowHas(y, rect.left, rect.right)) {
            rect.bottom = y + 1;
            break;
        }
    }
    image->Unlock(0x40);
    // True only for an image with a zero side: edges that were found enclose at least one pixel,
    // and edges that were not stay at the image's border.
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        return nullptr;
    }
    cQNBuffer* crop = nullptr;
    sQNPixelFormat format;
    image->GetPixelFormat(&format);
    if (!display->CreateBuffer(&crop) || !crop) {
        return nullptr;
    }
    u32 key = 0;
    const bool keyed = image->GetColorKey(&key);
    const sQNRect whole{0, 0, rect.Width(), rect.bottom - rect.top};
    // The key is set and filled in before the blit, so whatever the blit does not write still
    // counts as transparent. A failure in any step releases the half-made crop.
    if (!crop->Init(static_cast<u32>(whole.right), static_cast<u32>(whole.bottom), format, nullptr,
                    sQNZFormat{}, 0, false) ||
        (keyed && (!crop->SetColorKey(key) || !crop->FillAll(key, nullptr))) ||
        !crop->Blit(image, &rect, &whole, nullptr)) {
        crop->Release();
        return nullptr;
    }
    return crop;
}

void ContrastSprite(cQNBuffer* image) {
    ForEachOpaquePixel(image, [](sChannels& c, bool five) {
        c.red += SpriteContrast5(static_cast<u32>(c.red));
        c.blue += SpriteContrast5(static_cast<u32>(c.blue));
        c.green += five ? SpriteContrast5(static_cast<u32>(c.green))
                        : SpriteContrast6(static_cast<u32>(c.green));
    });
}

// At level 0 the lift is 6 and the pull 3: a 5-bit 0 becomes 6, 20 stays 20, and 31 becomes 31 + 6
// - 9 = 28. From level 3 on both are 0 and no pixel changes.
void ShadeSpriteByZoom(cQNBuffer* image, u8 zoomLevel) {
    const i32 lift = SpriteZoomLift(zoomLevel);
    const i32 pull = 3 - std::min<i32>(zoomLevel, 3);
    ForEachOpaquePixel(image, [lift, pull](sChannels& c, bool five) {
        c.red += lift - pull * SpriteZoomStep(static_cast<u32>(c.red));
        c.blue += lift - pull * SpriteZoomStep(static_cast<u32>(c.blue));
        // Six-bit green has twice the range, so its lift is doubled; its step grows with the value
        // by itself (63 / 10 = 6).
        c.green += five ? lift - pull * SpriteZoomStep(static_cast<u32>(c.green))
                        : 2 * lift - pull * SpriteZoomStep(static_cast<u32>(c.green));
    });
}

// ---- cExportSprite --------------------------------------------------------------------------

cExportSprite::cExportSprite() {
    m_classId = kSpriteClass;
    m_zoomCount = 5;
    m_rotCount = 4;
    m_zoomSetCount = 4;
    m_animSetCount = 20;
    m_animFrames = 1;
    m_regRects = 0;
    m_layerFlags = 0;
    m_frameCount = kSpriteFrameCount;
    for (u32 k = 0; k < kSpriteFrameCount; ++k) {
        m_records[k].kind = k < 16 ? 0 : 2;
        m_records[k].group = kSpriteImageGroup;
    }
    Publish();
}

cExportSprite::~cExportSprite() = default;

void cExportSprite::SetBuilding(u32 buildingId) {
    for (u32 k = 0; k < kSpriteFrameCount; ++k) {
        // Frames 16 to 19 reuse the keys of frames 12 to 15: frame 17 gets 12 + 1 = 13. Only the
        // low 16 bits of the building id survive the shift.
        m_records[k].instance = buildingId << 16 | (k < 16 ? k : 12 + (k - 16));
    }
    Publish();
}

// Starts from fresh frames, so nothing of an earlier list remains. The frames point into this
// object's own m_images, so the list is good only as long as the sprite lives.
void cExportSprite::Publish() {
    m_frames.assign(kSpriteFrameCount, sQNSpriteFrame{});
    for (u32 k = 0; k < kSpriteFrameCount; ++k) {
        m_images[k].firstKeyWord = m_records[k].instance;
        m_images[k].secondKeyWord = m_records[k].group;
        m_frames[k].zoom = static_cast<i8>(m_records[k].kind);
        m_frames[k].x = m_records[k].x;
        m_frames[k].y = m_records[k].y;
        m_frames[k].image = &m_images[k];
    }
}
