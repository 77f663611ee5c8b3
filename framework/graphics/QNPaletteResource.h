// A palette kept as a resource of the resource database (type 1506, the 768 bytes of a
// palette file), and the factory that loads palettes from files and records.
#pragma once

#include "QNPalette.h"

#include "framework/resources/QNPersistResource.h"

enum : u32 { kQNResTypePalette = 1506 };

// Its count is the persistent resource's; the last Release destroys it whole.
class cQNPaletteResource : public cQNPalette, public cQNPersistResource {
public:
    cQNPaletteResource() = default;

    // 1502 answers the palette part, every other id the resource part.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
};
