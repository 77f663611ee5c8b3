/*
 * Puts one input through the bitmap readers along three paths: as a file on disk, as a memory
 * record for the BMP reader and as a record for the image loader. On the first two, the pixels are
 * fetched and dropped, so that reading them is exercised too. The third is compared: an image that
 * can be written must read back to equal pixels, or the process aborts.
 */
#include "FuzzFile.h"
#include "FuzzTargets.h"

#include "framework/graphics/QNBMPReader.h"
#include "framework/graphics/QNImageLoader.h"

#include "platform/PlatPaths.h"
#include "tests/support/MemoryRecord.h"
#include "tests/support/ScriptedFramework.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace voxfuzz {

namespace {

// FuzzFile makes a new random folder at each call, so the path is kept in a static and every input
// reuses one file.
const std::string& HostFile() {
    static const std::string file = FuzzFile("bmp", "input.bmp");
    return file;
}

std::vector<u32> Pixels(cIQNBuffer* buffer) {
    std::vector<u32> out;
    // GetPixel runs only while the lock is held; a refused lock gives an empty list.
    if (buffer->Lock(0x40)) {
        for (u32 y = 0; y < buffer->GetHeight(); ++y) {
            for (u32 x = 0; x < buffer->GetWidth(); ++x) {
                out.push_back(buffer->GetPixel(x, y));
            }
        }
        buffer->Unlock(0x40);
    }
    return out;
}

} // namespace

int BMPTarget(const uint8_t* data, size_t size) {
    voxtest::ScriptedFramework();
    const std::vector<u8> bytes(data, data + size);
    {
        // The inner scope closes the stream, so the bytes are flushed before the loader opens the
        // path.
        std::ofstream out(HostFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto* loader = new cQNImageLoader();
    loader->AddRef();
    cQNString path(plat::MapToWindowsPath(HostFile(), false));
    for (auto [code, bits] : {std::pair{4u, 16u}, {3u, 8u}}) {
        cIQNBuffer* image = nullptr;
        if (loader->LoadFromFile(&path, &image, false, code, bits, false)) {
            Pixels(image);
            image->Release();
        }
    }
    // The same bytes as a record of an image resource.
    auto* reader = new cQNBMPReader(0, sQNPixelFormat(4));
    reader->AddRef();
    voxtest::cMemoryRecord bmpRecord(bytes);
    if (reader->ReadRecord(&bmpRecord, false)) {
        Pixels(reader->GetBuffer());
    }
    reader->Release();

    // And as a loader image record: what reads back is written and read again alike.
    voxtest::cMemoryRecord record(bytes);
    cQNBuffer* read = nullptr;
    if (loader->ReadImage(&read, &record, false)) {
        const std::vector<u32> pixels = Pixels(read);
        for (bool compress : {false, true}) {
            voxtest::cMemoryRecord written;
            cQNBuffer* again = nullptr;
            if (loader->WriteImage(read, &written, compress)) {
                // The read is tested first, so again is not used when it fails.
                if (!loader->ReadImage(&again, &written, false) || Pixels(again) != pixels) {
                    std::abort();
                }
                again->Release();
            }
        }
        read->Release();
    }
    loader->Release();
    return 0;
}

} // namespace voxfuzz
