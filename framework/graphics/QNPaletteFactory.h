// The palette factory: palettes from 768-byte files of RGB triples, and palette resources
// (type 1506) from records of the same bytes. Entries become 16-bit pixels of the display.
#pragma once

#include "QNPalette.h"

#include "framework/core/QNString.h"
#include "framework/resources/QNPersistResourceFactory.h"

enum : u32 {
    kCLSID_QNPaletteFactory = 1507,
    kIID_IQNPaletteFactory = 1505,
};

class cIQNPaletteFactory : public cIQNUnknown {
public:
    virtual bool LoadPaletteFile(const cIQNString& path, cQNPalette** out) = 0;

protected:
    ~cIQNPaletteFactory() = default;
};

class cQNPaletteFactory : public cQNPersistResourceFactory, public cIQNPaletteFactory {
public:
    cQNPaletteFactory() = default;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;

    // A new palette of 256 16-bit entries with one reference; out null on failure.
    bool LoadPaletteFile(const cIQNString& path, cQNPalette** out) override;

    // Only for type 1506: a new cQNPaletteResource without entries.
    bool CreateResource(u32 type, u32 iid, void** out) override;
    bool DoRead(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) override;
    // Only palettes of 256 16-bit entries are written: 768 bytes in one write.
    bool DoWrite(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) override;
};
