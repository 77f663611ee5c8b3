/*
 * Tries the input as a palette file on disk and then as a palette resource in a memory record. The
 * file route checks which sizes are accepted, and the resource route checks that an accepted
 * palette survives being written and read again. One factory serves both routes.
 */
#include "FuzzFile.h"
#include "FuzzTargets.h"

#include "framework/graphics/QNPaletteFactory.h"
#include "framework/graphics/QNPaletteResource.h"

#include "platform/PlatPaths.h"
#include "tests/support/MemoryRecord.h"
#include "tests/support/ScriptedFramework.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace voxfuzz {

namespace {

const std::string& HostFile() {
    static const std::string file = FuzzFile("palette", "input.pal");
    return file;
}

} // namespace

int PaletteTarget(const uint8_t* data, size_t size) {
    voxtest::ScriptedFramework();
    {
        // The scope closes the stream, which flushes the bytes to disk before the factory reads
        // them.
        std::ofstream out(HostFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto* factory = new cQNPaletteFactory();
    factory->AddRef();
    cQNString path(plat::MapToWindowsPath(HostFile(), false));
    cQNPalette* palette = nullptr;
    const bool loaded = factory->LoadPaletteFile(path, &palette);
    // 768 bytes are 256 entries of three bytes each. So 767 bytes must be refused, while 768 or
    // 1000 must load as 256 entries. The palette is touched only when the load succeeded.
    if (loaded != (size >= 768) || (loaded && palette->GetCount() != 256)) {
        std::abort();
    }
    if (palette) {
        palette->Release();
    }

    auto* resource = new cQNPaletteResource();
    resource->AddRef();
    voxtest::cMemoryRecord record(std::vector<u8>(data, data + size));
    if (factory->DoRead(resource, &record)) {
        // Written back: 768 bytes, which read again to the same entries.
        voxtest::cMemoryRecord written;
        // The size is fixed at 768 even when the input record was longer.
        if (!factory->DoWrite(resource, &written) || written.bytes.size() != 768) {
            std::abort();
        }
        auto* again = new cQNPaletteResource();
        again->AddRef();
        if (!factory->DoRead(again, &written)) {
            std::abort();
        }
        // Entries are compared through GetEntry, so it is the colours that must agree, not the
        // input's bytes.
        for (i32 i = 0; i < 256; ++i) {
            u32 a = 0;
            u32 b = 0;
            resource->GetEntry(i, &a);
            again->GetEntry(i, &b);
            if (a != b) {
                std::abort();
            }
        }
        again->Release();
    }
    resource->Release();
    factory->Release();
    return 0;
}

} // namespace voxfuzz
