/*
 * Loads uncompressed bitmaps of 4, 8 or 24 bits into a display buffer that the reader obtains
 * once, in its constructor. ReadFile and ReadRecord differ in their source, but both parse the
 * headers into an sInfo, test it with Accepted, gather colour table and pixel rows in memory and
 * pass them to Fill. Fill initialises the buffer, locks it, lets Convert write the pixels and sets
 * the backing mode. ReadFile takes pixel format and memory type from its arguments, ReadRecord
 * those given to the constructor. Without a buffer both fail, at the latest in Fill.
 */
#include "QNBMPReader.h"

#include "QNDisplayW95.h"

#include "framework/core/QNFramework.h"
#include "platform/PlatPaths.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr u32 kFileHeaderSize = 14;
// The smallest information header taken. Longer ones begin with the same fields, so the first 40
// bytes are enough for InfoOf.
constexpr u32 kInfoHeaderSize = 40;
// The information header and a table of 256 entries, as they follow the file header.
constexpr u32 kHeaderBlockSize = kInfoHeaderSize + 256 * 4;

// Bitmap numbers are stored low byte first. Putting them together byte by byte needs no alignment
// and does not depend on the machine's byte order: 0x18 0x00 gives 24.
u16 Get16(const u8* p) {
    return static_cast<u16>(p[0] | (p[1] << 8));
}
// Each byte is widened to u32 before its shift; as an int, a top byte of 0x80 or more would be
// shifted into the sign bit.
u32 Get32(const u8* p) {
    return u32{p[0]} | (u32{p[1]} << 8) | (u32{p[2]} << 16) | (u32{p[3]} << 24);
}

struct sInfo {
    u32 headerSize;
    i32 width;
    i32 height;
    u32 bitCount;
    u32 compression;
    u32 coloursUsed;
};

// The offsets count from the start of the information header, not of the file. The last field read
// ends at byte 36, so the block must hold at least that much.
sInfo InfoOf(const u8* block) {
    return {Get32(block),
            static_cast<i32>(Get32(block + 4)),
            static_cast<i32>(Get32(block + 8)),
            Get16(block + 14),
            Get32(block + 16),
            Get32(block + 32)};
}

// No compression, 4, 8 or 24 bits, a positive size and an information header of 40 bytes
// or more.
bool Accepted(const sInfo& info) {
    // A negative height marks a bitmap stored from the top row down, whereas the conversion
    // expects the bottom row first. Later code relies on this test: sizes can be cast to u32, and
    // headerSize - kInfoHeaderSize cannot wrap.
    return info.headerSize >= kInfoHeaderSize && info.compression == 0 &&
           (info.bitCount == 4 || info.bitCount == 8 || info.bitCount == 24) && info.width > 0 &&
           info.height > 0;
}

// The entries of the colour table that the image's indexes can use.
u32 TableEntries(const sInfo& info) {
    // Pixels of 24 bits carry their colour themselves and need no table.
    if (info.bitCount > 8) {
        return 0;
    }
    // A used count of 0 stands for the full table. The limit keeps reads inside the callers' 256
    // entries: 8 bits with 20 used gives 20, 4 bits with 300 used gives 16.
    const u32 all = 1u << info.bitCount;
    return info.coloursUsed == 0 || info.coloursUsed > all ? all : info.coloursUsed;
}

// Rows are padded to a multiple of 4 bytes. Five pixels of 24 bits are 15 bytes, and (14 | 3) + 1
// makes 16; five of 4 bits are 3 bytes and become 4. The width is at least 1, so row - 1 does not
// wrap.
u64 PaddedRow(const sInfo& info) {
    const u64 width = static_cast<u32>(info.width);
    const u64 row = info.bitCount == 4 ? (width + 1) / 2 : info.bitCount / 8 * width;
    return ((row - 1) | 3) + 1;
}

// A view for the conversion: rows and table belong to the caller and must stay alive until Fill
// returns.
struct sImage {
    sImage(const sInfo& info, u64 padded, const u8* pixelRows, const u8* colours)
        : width(static_cast<u32>(info.width)), height(static_cast<u32>(info.height)),
          bitCount(info.bitCount), paddedRow(padded), rows(pixelRows), table(colours) {}

    u32 width;
    u32 height;
    u32 bitCount;
    u64 paddedRow;
    const u8* rows;  // bottom row first
    const u8* table; // 256 entries {blue, green, red, reserved}; 0 where none was read
};

// The format code is a template argument, so the packing is chosen once per image and not per
// pixel. Source row r goes to target row height - 1 - r: with 3 rows, the first one read lands in
// row 2. Pixels are stored as blue, green, red, hence the reversed indexes.
template <u32 Code> void Rows24(const sImage& image, u8* bits, i64 pitch) {
    for (u32 r = 0; r < image.height; ++r) {
        const u8* s = image.rows + r * image.paddedRow;
        u16* d = reinterpret_cast<u16*>(bits + static_cast<i64>(image.height - 1 - r) * pitch);
        for (u32 x = 0; x < image.width; ++x, s += 3) {
            d[x] = QNPackRGB16<Code>(s[2], s[1], s[0]);
        }
    }
}

// Goes by the format the buffer reports. Codes without a packed version take the slower way of one
// RGBToPixel call per pixel.
void Rows24Any(const sImage& image, cQNBuffer* buffer, u8* bits, i64 pitch) {
    sQNPixelFormat format;
    switch (buffer->GetPixelFormat(&format)->code) {
    case 5:
        return Rows24<5>(image, bits, pitch);
    case 6:
        return Rows24<6>(image, bits, pitch);
    case 7:
        return Rows24<7>(image, bits, pitch);
    case 8:
        return Rows24<8>(image, bits, pitch);
    default:
        for (u32 r = 0; r < image.height; ++r) {
            const u8* s = image.rows + r * image.paddedRow;
            u16* d = reinterpret_cast<u16*>(bits + static_cast<i64>(image.height - 1 - r) * pitch);
            for (u32 x = 0; x < image.width; ++x, s += 3) {
                d[x] = static_cast<u16>(buffer->RGBToPixel(s[2], s[1], s[0]));
            }
        }
    }
}

// The buffer is open with lock 64; rows are taken from the bottom up, their pad skipped.
bool Convert(cQNBuffer* buffer, const sImage& image) {
    u8* bits = buffer->GetBits();
    const i64 pitch = buffer->GetPitch();
    const u32 depth = buffer->GetBitsPerPixel();
    if (!bits) {
        return false;
    }
    // Indexes are copied as they stand, and the image's own colour table is not applied. The copy
    // is image.width bytes, not paddedRow, so the pad stays out of the target.
    if (image.bitCount == 8 && depth == 8) {
        for (u32 r = 0; r < image.height; ++r) {
            std::memcpy(bits + static_cast<i64>(image.height - 1 - r) * pitch,
                        image.rows + r * image.paddedRow, image.width);
        }
        return true;
    }
    // Apart from 8 bits into 8 bits, the target must have 16 bits per pixel.
    if (depth != 16) {
        return false;
    }
    if (image.bitCount == 24) {
        Rows24Any(image, buffer, bits, pitch);
        return true;
    }
    u16 colours[256];
    // All indexes a pixel can hold get a colour, even if the image brought fewer entries. The
    // missing ones are zero in the table and so are converted as black.
    const u32 entries = image.bitCount == 4 ? 16 : 256;
    for (u32 i = 0; i < entries; ++i) {
        const u8* e = image.table + 4 * i;
        colours[i] = static_cast<u16>(buffer->RGBToPixel(e[2], e[1], e[0]));
    }
    for (u32 r = 0; r < image.height; ++r) {
        const u8* s = image.rows + r * image.paddedRow;
        u16* d = reinterpret_cast<u16*>(bits + static_cast<i64>(image.height - 1 - r) * pitch);
        if (image.bitCount == 8) {
            for (u32 x = 0; x < image.width; ++x) {
                d[x] = colours[s[x]];
            }
        } else {
            // Two pixels share a byte, the left one in the high half: 0x3A gives index 3, then 10.
            // With an odd width the low half of the last byte is not used.
            for (u32 x = 0; x < image.width; ++x) {
                const u8 pair = s[x / 2];
                d[x] = colours[x % 2 ? pair & 0x0F : pair >> 4];
            }
        }
    }
    return true;
}

// Init, conversion under lock 64, and the backing copy of mode 2 on success; a failed
// conversion leaves the buffer empty again.
bool Fill(cQNBuffer* buffer, const sImage& image, sQNPixelFormat format, u32 memoryType,
          bool texture) {
    if (!buffer || !buffer->Init(image.width, image.height, format, nullptr, sQNZFormat{},
                                 memoryType, texture)) {
        return false;
    }
    // Stays false when the lock is refused, so that case ends in the same Shutdown as a failed
    // conversion.
    bool converted = false;
    if (buffer->Lock(0x40)) {
        converted = Convert(buffer, image);
        buffer->Unlock(0x40);
    }
    if (!converted) {
        buffer->Shutdown();
        return false;
    }
    buffer->SetBackingMode(2);
    return true;
}

// Lets unique_ptr close the file on each early return of ReadFile.
struct sFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

cQNBMPReader::cQNBMPReader(u32 memoryType, sQNPixelFormat format)
    : m_memoryType(memoryType), m_format(format) {
    cIQNFramework* framework = QNFramework();
    cIQNDisplay* display = framework ? framework->GetDisplay() : nullptr;
    // A constructor cannot answer false, so a null m_buffer records the failure; the destructor,
    // QueryInterface and Fill test for it.
    if (!display || !display->CreateBuffer(&m_buffer)) {
        m_buffer = nullptr;
    }
}

cQNBMPReader::~cQNBMPReader() {
    if (m_buffer) {
        m_buffer->Release();
    }
}

bool cQNBMPReader::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    // The buffer is asked first, so its interfaces can be reached through the reader, and an id
    // known to both is answered by the buffer.
    if (m_buffer && m_buffer->QueryInterface(iid, out)) {
        return true;
    }
    if (iid == kIID_IQNBMPReader) {
        *out = static_cast<cIQNBMPReader*>(this);
        AddRef();
        return true;
    }
    return cQNPersistResource::QueryInterface(iid, out);
}

u32 cQNBMPReader::AddRef() {
    return cQNPersistResource::AddRef();
}

u32 cQNBMPReader::Release() {
    return cQNPersistResource::Release();
}

bool cQNBMPReader::ReadFile(cQNString* path, bool videoMemory, u32 formatCode, u32 bits,
                            bool texture) {
    std::string host;
    u32 error = 0;
    if (!path || path->IsEmpty() || !plat::ResolveExistingPath(path->Text(), &host, &error)) {
        return false;
    }
    std::unique_ptr<std::FILE, sFileCloser> file(std::fopen(host.c_str(), "rb"));
    if (!file) {
        return false;
    }
    u8 fileHeader[kFileHeaderSize];
    if (std::fread(fileHeader, 1, sizeof fileHeader, file.get()) != sizeof fileHeader ||
        fileHeader[0] != 'B' || fileHeader[1] != 'M') {
        return false;
    }
    // A short file leaves the rest of the block zero.
    u8 block[kHeaderBlockSize] = {};
    // The number of bytes read is not tested, since a small image may end before 256 table
    // entries. A file that stops before the bit count leaves it 0, which Accepted refuses.
    std::fread(block, 1, sizeof block, file.get());
    const sInfo info = InfoOf(block);
    if (!Accepted(info)) {
        return false;
    }
    // The table follows the information header, whatever its size.
    u8 table[256 * 4] = {};
    // With a header of 40 bytes the table starts at 54, with one of 124 bytes at 138. Entries the
    // file does not hold stay zero.
    if (const u32 entries = TableEntries(info)) {
        if (std::fseek(file.get(), static_cast<long>(kFileHeaderSize + u64{info.headerSize}),
                       SEEK_SET) != 0) {
            return false;
        }
        std::fread(table, 4, entries, file.get());
    }
    // Every size is taken in 64 bits and held against the file before anything is made.
    const u64 paddedRow = PaddedRow(info);
    // The largest accepted size, about 6.4e9 bytes a row times 2^31 rows, is about 1.4e19 and
    // still fits 64 bits.
    const u64 size = paddedRow * static_cast<u32>(info.height);
    const u64 offset = Get32(fileHeader + 10);
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        return false;
    }
    const long fileSize = std::ftell(file.get());
    // The offset is tested first so that the subtraction cannot wrap. An 8-bit image of 10 by 4
    // needs 12 * 4 = 48 bytes; with its pixels at 1078 the file must have at least 1126.
    if (fileSize < 0 || offset > static_cast<u64>(fileSize) ||
        size > static_cast<u64>(fileSize) - offset) {
        return false;
    }
    std::unique_ptr<u8[]> rows(new (std::nothrow) u8[size]);
    if (!rows || std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(rows.get(), 1, size, file.get()) != size) {
        return false;
    }
    // The pixels are in memory now, so the file need not stay open during the conversion.
    file.reset();
    sQNPixelFormat format;
    format.code = formatCode;
    format.bits = bits;
    return Fill(m_buffer, {info, paddedRow, rows.get(), table}, format, videoMemory ? 2 : 0,
                texture);
}

// Unlike a file, the stream is taken strictly forwards with Read and Skip, so the parts must be
// consumed in the order they are stored. The record's size serves as the upper limit for lengths
// found in the headers.
bool cQNBMPReader::ReadRecord(cIQNDBSerialRecord* stream, bool texture) {
    u8 fileHeader[kFileHeaderSize];
    u8 infoHeader[kInfoHeaderSize];
    u32 recordSize = 0;
    if (!stream || !stream->GetSize(&recordSize) || !stream->Read(fileHeader, sizeof fileHeader) ||
        fileHeader[0] != 'B' || fileHeader[1] != 'M' ||
        !stream->Read(infoHeader, sizeof infoHeader)) {
        return false;
    }
    const sInfo info = InfoOf(infoHeader);
    const u64 offset = Get32(fileHeader + 10);
    if (!Accepted(info) || offset + kFileHeaderSize < kFileHeaderSize + kInfoHeaderSize) {
        return false;
    }
    u8 table[256 * 4] = {};
    u64 size = 0;
    u64 paddedRow = 0;
    if (info.bitCount == 24) {
        // The record's own rule: a table of colours used is skipped, and the pixels follow.
        if (info.coloursUsed != 0 &&
            (u64{info.coloursUsed} * 4 > recordSize || !stream->Skip(info.coloursUsed * 4))) {
            return false;
        }
        // A 24-bit row needs w % 4 bytes of pad: 5 pixels are 15 bytes and 1 of pad, 16 in all.
        const u64 w = static_cast<u32>(info.width);
        const u64 h = static_cast<u32>(info.height);
        size = w * h * 24 / 8 + (w % 4) * h;
        paddedRow = PaddedRow(info);
    } else {
        // As in a file: the table behind the information header, then the pixels at their
        // offset, the rows padded.
        u64 position = kFileHeaderSize + kInfoHeaderSize;
        // The part of a longer header that was not read: 84 bytes for a header of 124, which moves
        // position from 54 to 138.
        const u32 extra = info.headerSize - kInfoHeaderSize;
        if (extra > recordSize || !stream->Skip(extra)) {
            return false;
        }
        position += extra;
        const u32 entries = TableEntries(info);
        if (!stream->Read(table, entries * 4)) {
            return false;
        }
        position += entries * 4;
        // Pixels cannot begin before the end of the table, and the test keeps offset - position
        // from wrapping. After a 40-byte header and 256 entries position is 1078, so an offset of
        // 1078 skips nothing.
        if (offset < position) {
            return false;
        }
        if (offset > recordSize || !stream->Skip(static_cast<u32>(offset - position))) {
            return false;
        }
        paddedRow = PaddedRow(info);
        size = paddedRow * static_cast<u32>(info.height);
    }
    // Limits the allocation to the record's size, and thereby makes the cast of size to u32 below
    // lossless.
    if (size > recordSize) {
        return false;
    }
    std::unique_ptr<u8[]> rows(new (std::nothrow) u8[size]);
    if (!rows || !stream->Read(rows.get(), static_cast<u32>(size))) {
        return false;
    }
    return Fill(m_buffer, {info, paddedRow, rows.get(), table}, m_format, m_memoryType, texture);
}
