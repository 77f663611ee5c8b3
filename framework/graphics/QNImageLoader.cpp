/*
 * Creates image readers for the resource system and moves pixels between buffers and records.
 * ReadImage and WriteImage share one layout: kind, block length, width, height, format code, then
 * the pixel block, raw or compressed; ReadImage also takes a third kind that holds one 32-bit
 * value per pixel. Bitmap files and image resources are left to cQNBMPReader. The memory type and
 * pixel format set on the loader go into the readers made by CreateResource.
 */
#include "QNImageLoader.h"

#include "QNBMPReader.h"
#include "QNDisplayW95.h"

#include "framework/core/QNFramework.h"
#include "framework/resources/QNLZCompressor.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr u32 kKindRaw = 1;
constexpr u32 kKindCompressed = 2;

// Lowest byte first, whatever the processor's own order: the bytes 10 02 00 00 give 0x210, or 528.
u32 Get32(const u8* p) {
    return u32{p[0]} | (u32{p[1]} << 8) | (u32{p[2]} << 16) | (u32{p[3]} << 24);
}

void Put32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}

// A new buffer of the display, initialised, with one reference; null when none was made.
cQNBuffer* NewBuffer(u32 width, u32 height, sQNPixelFormat format, bool texture) {
    cIQNFramework* framework = QNFramework();
    cIQNDisplay* display = framework ? framework->GetDisplay() : nullptr;
    cQNBuffer* buffer = nullptr;
    if (!display || !display->CreateBuffer(&buffer) || !buffer) {
        return nullptr;
    }
    // CreateBuffer has already given a reference, so a buffer that fails Init must be released
    // here.
    if (!buffer->Init(width, height, format, nullptr, sQNZFormat{}, 0, texture)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

} // namespace

bool cQNImageLoader::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNImageLoader) {
        *out = static_cast<cIQNImageLoader*>(this);
        AddRef();
        return true;
    }
    return cQNPersistResourceFactory::QueryInterface(iid, out);
}

// Both bases declare AddRef and Release; sending them to the factory gives the same count
// whichever interface is used.
u32 cQNImageLoader::AddRef() {
    return cQNPersistResourceFactory::AddRef();
}

u32 cQNImageLoader::Release() {
    return cQNPersistResourceFactory::Release();
}

bool cQNImageLoader::CreateResource(u32 type, u32 iid, void** out) {
    if (!out || type != kQNResTypeImage) {
        return false;
    }
    auto* reader = new (std::nothrow) cQNBMPReader(m_memoryType, m_format);
    if (!reader) {
        return false;
    }
    if (reader->QueryInterface(iid, out)) {
        return true;
    }
    // No reference was handed out, so the reader is deleted directly.
    delete reader;
    return false;
}

bool cQNImageLoader::DoRead(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) {
    if (!resource || *resource->GetType() != kQNResTypeImage) {
        return false;
    }
    cIQNBMPReader* reader = nullptr;
    if (!resource->QueryInterface(kIID_IQNBMPReader, reinterpret_cast<void**>(&reader)) ||
        !reader) {
        return false;
    }
    const bool ok = reader->ReadRecord(stream, false);
    // The query's reference is given back whether or not the read succeeded.
    reader->Release();
    return ok;
}

bool cQNImageLoader::DoWrite(cIQNPersistResource*, cIQNDBSerialRecord*) {
    return false;
}

bool cQNImageLoader::LoadFromFile(cIQNString* path, cIQNBuffer** out, bool videoMemory,
                                  u32 formatCode, u32 bits, bool texture) {
    if (!path || !out) {
        return false;
    }
    // The reader starts from memory type 0 and format 4, not from the loader's settings; the
    // caller's choices go to ReadFile instead. It is held by its own reference while it loads, and
    // on success the buffer interface carries the caller's, which outlasts the Release below.
    auto* reader = new (std::nothrow) cQNBMPReader(0, sQNPixelFormat(4));
    if (!reader) {
        return false;
    }
    reader->AddRef();
    cQNString text(path);
    const bool ok = reader->ReadFile(&text, videoMemory, formatCode, bits, texture) &&
                    reader->QueryInterface(kIID_IQNBuffer, reinterpret_cast<void**>(out));
    reader->Release();
    return ok;
}

bool cQNImageLoader::Reserved(u32, u32) {
    return false;
}

bool cQNImageLoader::LoadBitmapResource(u16, cQNBuffer**, bool, u32, u32, bool) {
    return false;
}

// Reads into a new buffer and sets out only on success. A failure leaves the record read up to the
// point where it stopped.
bool cQNImageLoader::ReadImage(cQNBuffer** out, cIQNDBSerialRecord* record, bool texture) {
    u32 kind = 0;
    if (!out || !record || !record->ReadU32(&kind)) {
        return false;
    }
    u32 recordSize = 0;
    record->GetSize(&recordSize);
    cQNBuffer* buffer = nullptr;
    if (kind == kKindRaw || kind == kKindCompressed) {
        u32 length = 0;
        u32 width = 0;
        u32 height = 0;
        i32 code = 0;
        if (!record->ReadU32(&length) || !record->ReadU32(&width) || !record->ReadU32(&height) ||
            !record->ReadS32(&code)) {
            return false;
        }
        const sQNPixelFormat format(static_cast<u32>(code));
        const u64 row = u64{width} * (format.bits / 8);
        const u64 size = row * height;
        // A raw block must be exactly as long as the pixels: 640 by 480 at 16 bits gives rows of
        // 1,280 bytes and 614,400 bytes in all.
        if (size == 0 || size > 0xFFFFFFFFu || length > recordSize ||
            (kind == kKindRaw && length != size)) {
            return false;
        }
        // A compressed block is read whole and its stream's announced size held against the
        // image before anything is expanded.
        std::unique_ptr<u8[]> data;
        if (kind == kKindCompressed) {
            data.reset(new (std::nothrow) u8[length]);
            if (!data || length < 4 || !record->Read(data.get(), length)) {
                return false;
            }
            // The block's first four bytes give its length, themselves included, as WriteImage
            // stores it: 528 stands for a stream of 524 bytes. The stream's own unpacked size must
            // match the image before a buffer is made.
            const u32 prefix = Get32(data.get());
            if (prefix < 4 || prefix > length ||
                QNUnpackedSize(data.get() + 4, prefix - 4) != size) {
                return false;
            }
        }
        buffer = NewBuffer(width, height, format, texture);
        if (!buffer) {
            return false;
        }
        bool ok = buffer->Lock(0x40);
        if (ok) {
            u8* bits = buffer->GetBits();
            const u64 pitch = buffer->GetPitch();
            std::unique_ptr<u8[]> rows;
            u8* target = bits;
            // A buffer's rows may be padded, while the block holds them end to end. With 200-byte
            // rows at a pitch of 208 the pixels go to a separate block first and are copied row by
            // row; with equal sizes they go straight into the buffer.
            if (pitch != row) {
                rows.reset(new (std::nothrow) u8[size]);
                target = rows.get();
            }
            ok = bits && target;
            if (ok && kind == kKindCompressed) {
                u32 consumed = 0;
                ok = QNDecompress(data.get() + 4, Get32(data.get()) - 4, &consumed, target,
                                  static_cast<u32>(size)) == size;
            } else if (ok) {
                ok = record->Read(target, static_cast<u32>(size));
            }
            if (ok && target != bits) {
                for (u32 y = 0; y < height; ++y) {
                    std::memcpy(bits + y * pitch, target + y * row, row);
                }
            }
            buffer->Unlock(0x40);
        }
        // The conversion waits until the buffer is unlocked, and a failure from the lock onwards
        // releases the new buffer.
        ok = ok && buffer->ConvertPixels(static_cast<u32>(code), 1);
        if (!ok) {
            buffer->Release();
            return false;
        }
    } else if (kind == kQNResTypeImage) {
        u32 width = 0;
        u32 height = 0;
        if (!record->ReadU32(&width) || !record->ReadU32(&height)) {
            return false;
        }
        const u64 count = u64{width} * height;
        if (count == 0 || count * 4 > recordSize) {
            return false;
        }
        std::unique_ptr<u32[]> values(new (std::nothrow) u32[count]);
        if (!values || !record->ReadU32Array(values.get(), static_cast<u32>(count))) {
            return false;
        }
        // This kind stores one value per pixel, row after row, and PutPixel finds each place, so
        // the pitch plays no part here. The buffer gets format 4, as the record holds no format
        // code.
        buffer = NewBuffer(width, height, sQNPixelFormat(4), texture);
        if (!buffer) {
            return false;
        }
        if (buffer->Lock(0x80)) {
            for (u32 y = 0; y < height; ++y) {
                for (u32 x = 0; x < width; ++x) {
                    buffer->PutPixel(x, y, values[u64{y} * width + x]);
                }
            }
            buffer->Unlock(0x80);
        }
    } else {
        return false;
    }
    buffer->SetBackingMode(2);
    *out = buffer;
    return true;
}

// The lock is held until the record is written, because a raw image whose rows are not padded is
// written straight from the buffer's memory. Each way out after the lock must unlock.
bool cQNImageLoader::WriteImage(cQNBuffer* buffer, cIQNDBSerialRecord* record, bool compress) {
    if (!buffer || !record || !buffer->Lock(0x40)) {
        return false;
    }
    const u32 width = buffer->GetWidth();
    const u32 height = buffer->GetHeight();
    const u64 row = u64{buffer->GetBytesPerPixel()} * width;
    const u64 size = row * height;
    const u64 pitch = buffer->GetPitch();
    const u8* bits = buffer->GetBits();
    sQNPixelFormat format;
    buffer->GetPixelFormat(&format);
    // A stream's header holds 24 bits of size: larger images are not written compressed.
    if (!bits || size == 0 || size > 0xFFFFFFFFu || (compress && size >= kQNLZMaxLength)) {
        buffer->Unlock(0x40);
        return false;
    }
    std::unique_ptr<u8[]> gathered;
    const u8* pixels = bits;
    // Padding is left out, so that the stored rows lie end to end as ReadImage expects.
    if (pitch != row) {
        gathered.reset(new (std::nothrow) u8[size]);
        if (!gathered) {
            buffer->Unlock(0x40);
            return false;
        }
        for (u32 y = 0; y < height; ++y) {
            std::memcpy(gathered.get() + y * row, bits + y * pitch, row);
        }
        pixels = gathered.get();
    }
    std::unique_ptr<u8[]> block;
    u32 length = static_cast<u32>(size);
    const u8* data = pixels;
    if (compress) {
        // Leaves room for a stream longer than its input: 9,000 bytes of pixels get 10,000 +
        // 1,000, and 4 more for the length in front.
        block.reset(new (std::nothrow) u8[size * 10 / 9 + 1000 + 4]);
        const u32 fast = 1;
        const u32 stream =
            block ? QNCompress(pixels, static_cast<i32>(size), block.get() + 4, &fast) : 0;
        if (stream == 0) {
            buffer->Unlock(0x40);
            return false;
        }
        length = stream + 4;
        Put32(block.get(), length);
        data = block.get();
    }
    // The order must match ReadImage. Writing stops at the first failure, and fields already
    // written are not taken back.
    const bool ok = record->WriteU32(compress ? kKindCompressed : kKindRaw) &&
                    record->WriteU32(length) && record->WriteU32(width) &&
                    record->WriteU32(height) && record->WriteS32(static_cast<i32>(format.code)) &&
                    record->Write(data, length);
    buffer->Unlock(0x40);
    return ok;
}

void cQNImageLoader::SetMemoryType(u32 memoryType) {
    m_memoryType = memoryType;
}

// The caller supplies the bit count as well; it is not derived from the code.
void cQNImageLoader::SetPixelFormat(u32 code, u32 bits) {
    m_format.code = code;
    m_format.bits = bits;
}
