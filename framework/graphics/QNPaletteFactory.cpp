/*
 * Makes palettes from 768 bytes of colour triples, read from a file or a record, and writes them
 * back to records. FillFromTriples serves both readers and turns each triple into a 16-bit pixel
 * through the current display, so a display must exist for reading and for writing. CreateResource
 * supplies a new resource, which DoRead fills and DoWrite stores through its palette interface.
 */
#include "QNPaletteFactory.h"

#include "QNDisplayW95.h"
#include "QNPaletteResource.h"

#include "framework/core/QNFile.h"
#include "framework/core/QNFramework.h"

#include <new>

namespace {

constexpr u32 kEntries = 256;
constexpr u32 kFileSize = kEntries * 3;

cIQNDisplay* Display() {
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetDisplay() : nullptr;
}

// 256 entries of 16 bits, each triple made a pixel by the display.
bool FillFromTriples(cQNPalette* palette, const u8* triples) {
    cIQNDisplay* display = Display();
    // Without a display the palette keeps its old table, because Allocate, which drops it, is not
    // reached.
    if (!display || !palette->Allocate(kEntries, 16)) {
        return false;
    }
    for (u32 i = 0; i < kEntries; ++i) {
        // The caller's block must hold all 768 bytes: the last entry, 255, starts at byte 765.
        const u8* t = triples + 3 * i;
        const u32 pixel = display->MakeColor(t[0], t[1], t[2]);
        palette->SetEntry(static_cast<i32>(i), &pixel);
    }
    return true;
}

// The palette part of a resource, with a reference.
cQNPalette* PaletteOf(cIQNPersistResource* resource) {
    cQNPalette* palette = nullptr;
    if (!resource ||
        !resource->QueryInterface(kIID_QNPalette, reinterpret_cast<void**>(&palette))) {
        return nullptr;
    }
    return palette;
}

} // namespace

bool cQNPaletteFactory::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNPaletteFactory) {
        *out = static_cast<cIQNPaletteFactory*>(this);
        AddRef();
        return true;
    }
    return cQNPersistResourceFactory::QueryInterface(iid, out);
}

u32 cQNPaletteFactory::AddRef() {
    return cQNPersistResourceFactory::AddRef();
}

u32 cQNPaletteFactory::Release() {
    return cQNPersistResourceFactory::Release();
}

bool cQNPaletteFactory::LoadPaletteFile(const cIQNString& path, cQNPalette** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    auto* palette = new (std::nothrow) cQNPalette();
    if (!palette) {
        return false;
    }
    // A new palette counts 0 references; this one becomes the caller's on success, and on failure
    // the Release below destroys the palette.
    palette->AddRef();
    cQNString name(const_cast<cIQNString*>(&path));
    cQNFile file(&name);
    u8 triples[kFileSize];
    bool ok = file.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead) &&
              file.Read(triples, kFileSize);
    if (file.IsOpen()) {
        file.Close();
    }
    ok = ok && FillFromTriples(palette, triples);
    if (!ok) {
        palette->Release();
        return false;
    }
    *out = palette;
    return true;
}

bool cQNPaletteFactory::CreateResource(u32 type, u32 iid, void** out) {
    if (!out || type != kQNResTypePalette) {
        return false;
    }
    auto* resource = new (std::nothrow) cQNPaletteResource();
    if (!resource) {
        return false;
    }
    if (resource->QueryInterface(iid, out)) {
        return true;
    }
    delete resource;
    return false;
}

bool cQNPaletteFactory::DoRead(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) {
    cQNPalette* palette = PaletteOf(resource);
    if (!palette) {
        return false;
    }
    u8 triples[kFileSize];
    // Converting only after a successful read leaves the old entries in place when the stream
    // fails.
    const bool ok = stream && stream->Read(triples, kFileSize) && FillFromTriples(palette, triples);
    // PaletteOf gave a reference, to be returned on success and failure alike.
    palette->Release();
    return ok;
}

bool cQNPaletteFactory::DoWrite(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) {
    cQNPalette* palette = PaletteOf(resource);
    if (!palette) {
        return false;
    }
    cIQNDisplay* display = Display();
    // Other shapes are refused, as the record has a fixed size and the display is handed 16-bit
    // pixels.
    bool ok = stream && display && palette->GetCount() == kEntries && palette->GetBits() == 16;
    u8 triples[kFileSize];
    for (u32 i = 0; ok && i < kEntries; ++i) {
        u32 entry = 0;
        palette->GetEntry(static_cast<i32>(i), &entry);
        u8* t = triples + 3 * i;
        // A 16-bit pixel holds less than the three bytes it came from, so a palette read and
        // written again may store different triples.
        display->PixelToRGB(static_cast<u16>(entry), &t[0], &t[1], &t[2]);
    }
    ok = ok && stream->Write(triples, kFileSize);
    palette->Release();
    return ok;
}
