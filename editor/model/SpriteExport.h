// What the game-sprite export makes of its renderings: crops to the opaque part, the tone
// passes of the stored sizes, and the sprite description of a building's twenty frames.
#pragma once

#include "framework/resources/QNImageFile.h"
#include "framework/resources/QNSpriteInstance.h"

class cQNBuffer;

// The frame images of building id: {0, 0x4415D974, id << 16 | zoom << 2 | rotation}, zoom 3
// for one half down to 0 for one sixteenth.
constexpr u32 kSpriteImageGroup = 0x4415D974;
constexpr u32 kSpriteFrameCount = 20;
constexpr u32 kSpriteDescriptionType = 0x6300;
constexpr u32 kSpriteDescriptionExType = 0x6301;
constexpr u32 kSpriteDescriptionGroup = 0x6400;
constexpr u32 kSpriteClass = 0x7300;

inline u32 SpriteImageInstance(u32 buildingId, u32 zoom, u32 rotation) {
    return buildingId << 16 | zoom << 2 | rotation;
}

// The tone tables, by 5-bit channel (0 to 31) and 6-bit channel (0 to 63).
i8 SpriteContrast5(u32 c);        // floor((c + 2) / 5) - 3
i8 SpriteContrast6(u32 g);        // floor(g / 5) - 6
u8 SpriteZoomStep(u32 c);         // floor(c / 10)
u8 SpriteZoomLift(u32 zoomLevel); // 6, 4, 2, 0

// The smallest rectangle holding every pixel that is not the image's colour key, copied
// into a new image of the image's format and key (count not yet taken: one Release ends
// it); a side with no such pixel is not moved, so an image of nothing but the key is
// copied whole. Null when the image cannot be read or the copy made.
cQNBuffer* CropToOpaque(cQNBuffer* image);

// In place, on a 16-bit image whose memory the caller has opened: every pixel but
// magenta of its layout. ContrastSprite spreads the tones; ShadeSpriteByZoom (level 0 to
// 2) lifts the dark tones of the small sizes and holds the bright ones down.
void ContrastSprite(cQNBuffer* image);
void ShadeSpriteByZoom(cQNBuffer* image, u8 zoomLevel);

// The sprite description that the export writes for each building: class 0x7300, 5 zooms,
// 4 rotations, counts 4, 20, 1, 0, and twenty frames of its own.
struct sExportFrame {
    u8 kind = 0;
    i16 x = 0;
    i16 y = 0;
    u32 instance = 0;
    u32 group = 0;
};

class cExportSprite : public cQNSpriteInstance {
public:
    // The frames' kinds and groups: 0 to 15 kind 0, 16 to 19 kind 2, all of the sprite
    // image group.
    cExportSprite();
    ~cExportSprite() override;
    cExportSprite(const cExportSprite&) = delete;
    cExportSprite& operator=(const cExportSprite&) = delete;

    // Frame k < 16 shows zoom k / 4 at rotation k % 4; frames 16 to 19 the half size again.
    void SetBuilding(u32 buildingId);
    const sExportFrame& GetExportFrame(u32 index) const { return m_records[index]; }

private:
    // The description's frames, as the writer reads them, from the records.
    void Publish();

    sExportFrame m_records[kSpriteFrameCount];
    sQNImageInfo m_images[kSpriteFrameCount];
};
