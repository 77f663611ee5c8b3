/*
 * Stores the input as the single record of an indexed file, then opens that file through an image
 * reader and decodes the record in several ways: into an image the reader makes, into a span
 * image, into a buffer sized from the record's own header and into a fixed 64 by 64 buffer.
 * Decoded images are drawn so that their pixels are read. No results are compared here, so trouble
 * shows as a crash or a sanitizer report.
 */
#include "FuzzFile.h"
#include "FuzzTargets.h"

#include "framework/resources/QNImageFile.h"
#include "framework/resources/QNSpanImage.h"

#include "platform/PlatPaths.h"
#include "tests/support/ScriptedFramework.h"

#include <filesystem>
#include <string>

namespace voxfuzz {

namespace {

const std::string& HostFile() {
    static const std::string file = FuzzFile("imagefile", "images.dat");
    return file;
}

// Little-endian and built byte by byte, so p needs no alignment, only four readable bytes: 01 02
// 00 00 gives 513.
u32 Get32(const uint8_t* p) {
    return u32{p[0]} | (u32{p[1]} << 8) | (u32{p[2]} << 16) | (u32{p[3]} << 24);
}

// Draws what an image holds, so that every stored pixel is read.
void Draw(cIQNBuffer* image, cQNBuffer* target) {
    const sQNRect all{0, 0, static_cast<i32>(image->GetWidth()),
                      static_cast<i32>(image->GetHeight())};
    // The blit needs the target locked; if the lock fails, the draw is skipped and nothing is
    // unlocked.
    if (target->Lock(0x40)) {
        image->BlitTo(target, &all, &all, nullptr);
        target->Unlock(0x40);
    }
}

} // namespace

int ImageFileTarget(const uint8_t* data, size_t size) {
    // A record may rightly ask for a large image; the target keeps its runs quick.
    if (size >= 16 && u64{Get32(data + 8)} * Get32(data + 12) > (1u << 22)) {
        // The limit is 4194304 pixels: 2048 by 2048 goes on, 2048 by 2049 stops here. The product
        // is taken in 64 bits because two u32 factors could wrap to a small number.
        return 0;
    }
    voxtest::ScriptedFramework();
    cQNString path(plat::MapToWindowsPath(HostFile(), false));
    const sQNResKey key{0, 1, 1};
    {
        // The scope destroys the writer before the reader below opens the same path.
        cQNDBSegmentIndexedFile writer;
        if (!writer.Create(&path)) {
            return 0;
        }
        cIQNDBRecord* record = nullptr;
        if (!writer.CreateRecord(&key, &record)) {
            return 0;
        }
        cIQNDBSerialRecord* stream = nullptr;
        if (record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&stream))) {
            stream->Write(data, static_cast<u32>(size));
            stream->Release();
        }
        writer.CloseRecord(&record);
    }
    auto* file = new cQNImageFile();
    file->AddRef();
    auto* target = new cQNBuffer();
    target->Init(64, 64, sQNPixelFormat(4), nullptr, sQNZFormat{}, 0, false);
    if (file->Init(1, &path, true)) {
        cIQNBuffer* image = nullptr;
        if (file->ReadImage(&image, &key) && image) {
            Draw(image, target);
            // Read again into an image of its own kind and size.
            if (auto* span = dynamic_cast<cQNSpanImage*>(image)) {
                cQNSpanImage into;
                file->ReadImageInto(&into, &key);
                Draw(&into, target);
                (void)span;
            }
            image->Release();
        }
        if (size >= 16) {
            auto* buffer = new cQNBuffer();
            // Bytes 4, 8 and 12 of the record are read as flags, width and height, so this buffer
            // matches the size the record claims.
            const bool alpha = (Get32(data + 4) & kQNImageAlphaPlane) != 0;
            if (buffer->Init(Get32(data + 8), Get32(data + 12), sQNPixelFormat(alpha ? 3 : 4),
                             nullptr, sQNZFormat{}, 0, false)) {
                file->ReadImageInto(buffer, &key);
            }
            buffer->Release();
        }
        sQNImageInfo info;
        file->ReadImageInfo(&info, &key);
        // The target stays 64 by 64 whatever the record claims, so this read covers a destination
        // of another size.
        file->ReadImageInto(target, &key);
    }
    target->Release();
    file->Release();
    return 0;
}

} // namespace voxfuzz
