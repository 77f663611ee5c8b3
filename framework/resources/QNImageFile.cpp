/*
 * Reads image records from an indexed segment file and turns them into drawable images. ReadRecord
 * loads the bytes and splits off the header. The kind found there sends the payload either to
 * Decode, which writes pixels into a locked buffer, or to UnpackSpanBlock and GiveBlock, which
 * pass a finished span block to a span image. Init has to run first, because it stores the key
 * colour and display format used on the way. Record bytes and unpacked data normally sit in two
 * areas shared by all calls on one object, so a later read overwrites what an earlier one left
 * there.
 */
#include "QNImageFile.h"

#include "QNLZCompressor.h"
#include "QNSpanImage.h"

#include "framework/core/QNFramework.h"
#include "framework/graphics/QNDisplayW95.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr u32 kHeaderSize = 16;
// The 16 header bytes plus 49,152 bytes of payload.
constexpr u32 kRecordAreaSize = 0xC010;
constexpr u32 kScratchSize = 128 * 1024;
// LZO's format cannot make much more than 255 bytes of one stored byte: a block that
// claims more than this is refused before room is made for it.
constexpr u64 kLZOMostPerByte = 256;

// Built from single bytes, lowest first, so p needs no alignment: 34 12 gives 0x1234.
u16 Get16(const u8* p) {
    return static_cast<u16>(p[0] | (p[1] << 8));
}
u32 Get32(const u8* p) {
    return u32{p[0]} | (u32{p[1]} << 8) | (u32{p[2]} << 16) | (u32{p[3]} << 24);
}

cIQNDisplay* Display() {
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetDisplay() : nullptr;
}

// The stream of an LZ compressor block {u32 stream length + 4, stream}, when its length
// fits in the payload.
bool LZStream(const u8* payload, u32 length, const u8** stream, u32* streamLength) {
    // The prefix counts its own four bytes. A prefix of 104 means 100 stream bytes and needs a
    // payload of at least 104; a prefix of 4 is an empty stream, and a smaller one would wrap the
    // subtraction below.
    if (length < 4) {
        return false;
    }
    const u32 prefix = Get32(payload);
    if (prefix < 4 || prefix > length) {
        return false;
    }
    *stream = payload + 4;
    *streamLength = prefix - 4;
    return true;
}

// Writes pixels at the position of a record's width x height grid, by rows or by columns,
// and only where the grid lies inside the target's memory.
class cPixelWriter {
public:
    cPixelWriter(u8* bits, i64 pitch, u32 targetWidth, u32 targetHeight, u32 width, u32 height,
                 bool columns)
        : m_bits(bits), m_pitch(pitch), m_targetWidth(targetWidth), m_targetHeight(targetHeight),
          m_width(width), m_height(height), m_columns(columns) {}

    // By columns the grid ends when x has passed the last column, by rows when y has passed the
    // last row.
    bool Done() const { return m_columns ? m_x >= m_width : m_y >= m_height; }

    void Put(u16 pixel) {
        if (Done()) {
            return;
        }
        // A pixel outside the target is dropped, but the position still moves on, so the pixels
        // after it keep their places. With a grid 4 wide and a target 3 wide, the fourth pixel is
        // lost and the fifth starts row 1.
        if (m_x < m_targetWidth && m_y < m_targetHeight) {
            std::memcpy(m_bits + m_y * m_pitch + 2 * static_cast<i64>(m_x), &pixel, 2);
        }
        if (m_columns) {
            if (++m_y == m_height) {
                m_y = 0;
                ++m_x;
            }
        } else if (++m_x == m_width) {
            m_x = 0;
            ++m_y;
        }
    }

    void Repeat(u16 pixel, u32 count) {
        // A run may cross from one row or column into the next, and it is cut off at the end of
        // the grid.
        for (u32 i = 0; i < count && !Done(); ++i) {
            Put(pixel);
        }
    }

private:
    u8* m_bits;
    i64 m_pitch;
    u32 m_targetWidth;
    u32 m_targetHeight;
    u32 m_width;
    u32 m_height;
    bool m_columns;
    u32 m_x = 0;
    u32 m_y = 0;
};

// Copies rows of rowBytes from a packed area into the target, as far as both reach.
void CopyRows(u8* bits, i64 pitch, u64 targetRowBytes, u32 targetHeight, const u8* area,
              u64 areaSize, u64 rowBytes, u32 rows) {
    const u64 copy = std::min(rowBytes, targetRowBytes);
    for (u32 y = 0; y < rows && y < targetHeight; ++y) {
        // Rows lie rowBytes apart in the area even when fewer bytes of each are copied. The last
        // row may be partial: with 10 bytes and rows of 4, rows 0 and 1 are whole and row 2 gets 2
        // bytes.
        const u64 start = u64{y} * rowBytes;
        if (start >= areaSize) {
            return;
        }
        std::memcpy(bits + y * pitch, area + start, std::min(copy, areaSize - start));
    }
}

} // namespace

// One loaded record. bytes points into the shared record area or at owned, so a record in the
// shared area holds good until the next ReadRecord. PayloadSize relies on size being at least 16,
// which ReadRecord checks.
struct cQNImageFile::sRecord {
    const u8* bytes = nullptr; // header and payload
    u32 size = 0;
    std::unique_ptr<u8[]> owned;
    u32 format = 0;
    u32 kind = 0;
    u32 flags = 0;
    u32 width = 0;
    u32 height = 0;
    const u8* Payload() const { return bytes + kHeaderSize; }
    u32 PayloadSize() const { return size - kHeaderSize; }
};

// Either allocation may fail without making the object unusable: ReadRecord and Scratch check for
// a null area and allocate per call instead.
cQNImageFile::cQNImageFile()
    : m_recordArea(new (std::nothrow) u8[kRecordAreaSize]),
      m_scratchArea(new (std::nothrow) u8[kScratchSize]) {}

cQNImageFile::~cQNImageFile() = default;

bool cQNImageFile::QueryInterface(u32 iid, void** out) {
    // The cast picks the cIQNImageFile base explicitly; with two bases, the address handed out
    // through void has to be that of the interface asked for.
    if (out && iid == kIID_IQNImageFile) {
        *out = static_cast<cIQNImageFile*>(this);
        AddRef();
        return true;
    }
    return cQNDBSegmentIndexedFile::QueryInterface(iid, out);
}

// Both bases declare the counting methods; forwarding them to the segment keeps one count for the
// object, whichever interface is used.
u32 cQNImageFile::AddRef() {
    return cQNDBSegmentIndexedFile::AddRef();
}

u32 cQNImageFile::Release() {
    return cQNDBSegmentIndexedFile::Release();
}

bool cQNImageFile::Init(u32 segmentId, cIQNString* path, bool literalPath) {
    // Without a display the key colour and format keep their earlier values, and the file is still
    // opened.
    if (cIQNDisplay* display = Display()) {
        m_keyColour = static_cast<u16>(display->MakeColor(255, 0, 255));
        sQNPixelFormat format;
        m_pixelFormat = static_cast<i16>(display->GetPixelFormat(&format)->code);
    }
    return Open(segmentId, path, literalPath);
}

bool cQNImageFile::Shutdown() {
    return Close();
}

bool cQNImageFile::ReadRecord(const sQNResKey* key, sRecord* out) {
    cIQNDBRecord* record = nullptr;
    if (!key || !DoOpenRecord(key, &record) || !record) {
        return false;
    }
    cIQNDBIndexedFileRecord* chunks = nullptr;
    bool ok =
        record->QueryInterface(kIID_IQNDBIndexedFileRecord, reinterpret_cast<void**>(&chunks)) &&
        chunks;
    u32 size = 0;
    ok = ok && chunks->GetSize(&size) && size >= kHeaderSize;
    // A size from the index is held against the bytes that the file has behind the offset
    // before room is made for it.
    u32 offset = 0;
    u32 indexed = 0;
    const u32 fileSize = m_file.IsOpen() ? m_file.GetSize() : 0;
    // The offset is compared first so that the subtraction cannot wrap. In a file of 1,000 bytes,
    // a record at offset 900 may have at most 100. A file that is not open counts as size 0, which
    // fails any record here.
    ok = ok && GetEntry(key, &offset, &indexed) && fileSize != 0xFFFFFFFF && offset <= fileSize &&
         size <= fileSize - offset;
    if (ok) {
        u8* bytes = m_recordArea.get();
        // Larger records, and all records when the shared area could not be allocated, get memory
        // that lives as long as the sRecord.
        if (size > kRecordAreaSize || !bytes) {
            out->owned.reset(new (std::nothrow) u8[size]);
            bytes = out->owned.get();
        }
        ok = bytes && chunks->Read(bytes, size);
        out->bytes = bytes;
        out->size = size;
    }
    if (chunks) {
        chunks->Release();
    }
    // Reached on success and failure alike once the record is open, after the extra interface
    // reference has been released.
    DoCloseRecord(&record);
    if (!ok) {
        return false;
    }
    // Header layout: format in byte 0, kind in byte 1, then flags, width and height as 32-bit
    // values at 4, 8 and 12. Bytes 2 and 3 are not read.
    const u8* h = out->bytes;
    out->format = h[0];
    out->kind = h[1];
    out->flags = Get32(h + 4);
    out->width = Get32(h + 8);
    out->height = Get32(h + 12);
    return true;
}

u8* cQNImageFile::Scratch(u64 size, std::unique_ptr<u8[]>* holder) {
    // The fixed area holds 131,072 bytes, enough for 256 x 256 pixels of 16 bits. The next call
    // may return the same area, so one result has to be used up before another is asked for.
    if (size <= kScratchSize && m_scratchArea) {
        return m_scratchArea.get();
    }
    holder->reset(new (std::nothrow) u8[size]);
    return holder->get();
}

bool cQNImageFile::Decode(cIQNBuffer* image, const sRecord& record) {
    if (!image->Lock(0x40)) {
        return false;
    }
    u8* bits = image->GetBits();
    const i64 pitch = image->GetPitch();
    const u32 targetWidth = image->GetWidth();
    const u32 targetHeight = image->GetHeight();
    const u32 depth = image->GetBitsPerPixel();
    sQNPixelFormat own;
    image->GetPixelFormat(&own);
    const bool convert = record.format != own.code;
    const bool alpha = (record.flags & kQNImageAlphaPlane) != 0;
    const u8* payload = record.Payload();
    const u32 length = record.PayloadSize();
    const u32 w = record.width;
    const u32 h = record.height;
    // Width and height come from the record, so the product is taken in 64 bits: 70,000 x 70,000
    // would not fit in 32.
    const u64 pixels = u64{w} * h;
    // What each form may write into: 16-bit pixels, or the bytes of an 8-bit plane.
    if (!bits || depth != (alpha ? 8u : 16u)) {
        image->Unlock(0x40);
        return false;
    }
    const u64 targetRowBytes = u64{targetWidth} * (depth / 8);
    const bool sameShape = targetWidth == w && targetHeight == h;
    bool ok = true;
    bool convertAll = false;
    std::unique_ptr<u8[]> allocated;

    // Converts one pixel at a time for the forms that expand runs or palettes. The forms that copy
    // whole rows set convertAll instead and are converted in one pass after Unlock.
    const auto pixel = [&](u16 p) {
        if (convert) {
            image->ConvertPixel(&p, record.format, 1);
        }
        return p;
    };

    if (alpha) {
        // An alpha plane: width x height bytes, copied as they are.
        const bool straight = sameShape && pitch == static_cast<i64>(w);
        // When the target has the record's shape and no padding between rows, the data is unpacked
        // directly into it and the row copy below is skipped.
        u8* area = straight ? bits : Scratch(pixels, &allocated);
        u32 unpacked = 0;
        if (!area) {
            ok = false;
        } else if (record.flags & kQNImageFileCompressor) {
            // unpacked goes in as the room in the area and comes back as the number of bytes
            // produced, which then limits CopyRows.
            unpacked = static_cast<u32>(std::min<u64>(pixels, 0xFFFFFFFFu));
            ok = m_compressor.Decompress(payload, length, area, &unpacked);
        } else if (record.flags & kQNImageLZBlock) {
            const u8* stream = nullptr;
            u32 streamLength = 0;
            u32 consumed = 0;
            ok = LZStream(payload, length, &stream, &streamLength);
            unpacked = ok ? QNDecompress(stream, streamLength, &consumed, area,
                                         static_cast<u32>(std::min<u64>(pixels, 0xFFFFFFFFu)))
                          : 0;
            ok = unpacked != 0;
        }
        if (ok && area != bits) {
            CopyRows(bits, pitch, targetRowBytes, targetHeight, area, unpacked, w, h);
        }
        image->Unlock(0x40);
        return ok;
    }

    // The whole flags value is matched, not single bits, so a combination not listed here decodes
    // nothing. Only the two compressed forms, 0x8000 and 0xC000, can clear ok; in the others a
    // stream that ends early leaves the remaining pixels as they were.
    switch (record.flags) {
    case 0x1: {
        CopyRows(bits, pitch, targetRowBytes, targetHeight, payload, length, u64{w} * 2, h);
        convertAll = convert;
        break;
    }
    case 0x2:
    case 0x4: {
        cPixelWriter out(bits, pitch, targetWidth, targetHeight, w, h, record.flags == 0x4);
        // Three bytes per run: a count, then the pixel. 05 34 12 writes 0x1234 five times. Flag
        // 0x4 fills the grid by columns.
        for (u32 at = 0; at + 3 <= length && !out.Done(); at += 3) {
            out.Repeat(pixel(Get16(payload + at + 1)), payload[at]);
        }
        break;
    }
    case 0x8:
    case 0x10: {
        cPixelWriter out(bits, pitch, targetWidth, targetHeight, w, h, record.flags == 0x10);
        for (u32 at = 0; at + 2 <= length && !out.Done();) {
            const u16 v = Get16(payload + at);
            at += 2;
            // The value 0x0001 is a marker, followed by one byte with the length of a run of key
            // colour. 34 12 01 00 03 gives one pixel 0x1234 and three key pixels. The key colour
            // skips pixel() because Init took it from the display, not from the record's format.
            if (v == 0x0001) {
                if (at >= length) {
                    break;
                }
                out.Repeat(m_keyColour, payload[at++]);
            } else {
                out.Put(pixel(v));
            }
        }
        break;
    }
    case 0x80:
    case 0x100: {
        cPixelWriter out(bits, pitch, targetWidth, targetHeight, w, h, record.flags == 0x100);
        if (length < 2) {
            break;
        }
        // Payload: entry count, escape value, 16-bit palette entries, then indices. With a count
        // of 2 the indices start at byte 6. A count from one byte is at most 255, so the palette
        // array is large enough.
        const u32 count = payload[0];
        const u32 escape = payload[1];
        if (2 + 2 * u64{count} > length) {
            break;
        }
        u16 palette[256];
        for (u32 i = 0; i < count; ++i) {
            // Entries are converted once here, so the pixels drawn from them need no conversion of
            // their own.
            palette[i] = pixel(Get16(payload + 2 + 2 * i));
        }
        for (u32 at = 2 + 2 * count; at < length && !out.Done();) {
            const u32 index = payload[at++];
            // Tested before the palette lookup: an index equal to the escape value starts a key
            // colour run even when it is below count.
            if (index == escape) {
                if (at >= length) {
                    break;
                }
                out.Repeat(m_keyColour, payload[at++]);
            } else if (index < count) {
                out.Put(palette[index]);
            } else {
                break; // no such entry: the rest stays undecoded
            }
        }
        break;
    }
    case 0x8000: {
        const u64 bytes = pixels * 2;
        // Two bytes per pixel here, so unpadded rows have a pitch of twice the width.
        const bool straight = sameShape && pitch == static_cast<i64>(w) * 2;
        u8* area = straight ? bits : Scratch(bytes, &allocated);
        u32 unpacked = static_cast<u32>(std::min<u64>(bytes, 0xFFFFFFFFu));
        ok = area && m_compressor.Decompress(payload, length, area, &unpacked);
        if (ok && area != bits) {
            CopyRows(bits, pitch, targetRowBytes, targetHeight, area, unpacked, u64{w} * 2, h);
        }
        convertAll = ok && convert;
        break;
    }
    case 0xC000: {
        // GetUncompressedSize gets no length, so it is asked only when the payload has at least 8
        // bytes.
        const u32 claimed = length >= 8 ? m_compressor.GetUncompressedSize(payload) : 0;
        const u64 room = claimed < 65536 ? 65536 : pixels * 2;
        u8* area = Scratch(room, &allocated);
        u32 unpacked = static_cast<u32>(std::min<u64>(room, 0xFFFFFFFFu));
        ok = area && m_compressor.Decompress(payload, length, area, &unpacked) && unpacked >= 1;
        if (!ok) {
            break;
        }
        // The unpacked data is a count, the palette and one index per pixel by rows, with no runs.
        // With 16 entries the indices start at byte 33.
        const u32 count = area[0];
        if (1 + 2 * u64{count} > unpacked) {
            break;
        }
        u16 palette[256];
        for (u32 i = 0; i < count; ++i) {
            palette[i] = pixel(Get16(area + 1 + 2 * i));
        }
        cPixelWriter out(bits, pitch, targetWidth, targetHeight, w, h, false);
        for (u32 at = 1 + 2 * count; at < unpacked && !out.Done(); ++at) {
            if (area[at] >= count) {
                break;
            }
            out.Put(palette[area[at]]);
        }
        break;
    }
    default:
        break; // another form: nothing is decoded
    }
    image->Unlock(0x40);
    // Runs after Unlock, once the raw pixels in the record's format are in place.
    if (convertAll) {
        image->ConvertPixels(record.format, 1);
    }
    return ok;
}

u8* cQNImageFile::UnpackSpanBlock(const sRecord& record) {
    const u8* payload = record.Payload();
    const u32 length = record.PayloadSize();
    u8* block = nullptr;
    u32 size = 0;
    if (record.flags & kQNImageFileCompressor) {
        if (length < 8) {
            return nullptr;
        }
        size = m_compressor.GetUncompressedSize(payload);
        // The claimed size has to cover a span header and stay within 256 times the payload: 100
        // stored bytes may claim up to 25,600. The product is in 64 bits.
        if (size < kQNSpanHeaderSize || size > kLZOMostPerByte * length) {
            return nullptr;
        }
        block = QNNewSpanBlock(size);
        u32 unpacked = size;
        // The unpacked length has to match the claimed size exactly, since a shorter result would
        // leave the end of the block unfilled.
        if (!block || !m_compressor.Decompress(payload, length, block, &unpacked) ||
            unpacked != size) {
            QNDeleteSpanBlock(block);
            return nullptr;
        }
    } else if (record.flags & kQNImageLZBlock) {
        const u8* stream = nullptr;
        u32 streamLength = 0;
        if (!LZStream(payload, length, &stream, &streamLength)) {
            return nullptr;
        }
        size = QNUnpackedSize(stream, streamLength);
        if (size < kQNSpanHeaderSize) {
            return nullptr;
        }
        block = QNNewSpanBlock(size);
        u32 consumed = 0;
        if (!block || QNDecompress(stream, streamLength, &consumed, block, size) != size) {
            QNDeleteSpanBlock(block);
            return nullptr;
        }
    } else {
        return nullptr;
    }
    // Only a block that draws inside itself is handed on.
    if (!QNSpanBlockIsValid(block, size)) {
        QNDeleteSpanBlock(block);
        return nullptr;
    }
    return block;
}

void cQNImageFile::GiveBlock(cQNSpanImage* span, u8* block) {
    // The block goes in first, because the format is then read from the span image and the
    // conversion works on the pixels it now holds.
    span->SetSpanData(block, true);
    sQNPixelFormat format;
    const u32 code = span->GetPixelFormat(&format)->code;
    if (code != static_cast<u32>(m_pixelFormat)) {
        span->ConvertPixels(code, static_cast<u32>(m_pixelFormat));
    }
}

bool cQNImageFile::ReadImage(cIQNBuffer** out, const sQNResKey* key) {
    sRecord record;
    if (!out || !ReadRecord(key, &record)) {
        return false;
    }
    *out = nullptr;
    if (record.kind == 0) {
        // Decode accepts an 8-bit target for an alpha plane and a 16-bit one otherwise, so the
        // buffer's format is chosen from the same flag.
        const bool alpha = (record.flags & kQNImageAlphaPlane) != 0;
        auto* buffer = new (std::nothrow) cQNBuffer();
        if (!buffer || !buffer->Init(record.width, record.height, sQNPixelFormat(alpha ? 3 : 4),
                                     nullptr, sQNZFormat{}, 0, false)) {
            if (buffer) {
                buffer->Release();
            }
            return false;
        }
        Decode(buffer, record);
        if (alpha) {
            *out = buffer;
            return true;
        }
        // The key colour is set before the spans are built from the buffer. The buffer is just a
        // step on the way and is released afterwards, whether or not a span image was made.
        buffer->SetColorKey(m_keyColour);
        auto* span = new (std::nothrow) cQNSpanImage();
        if (span) {
            span->BuildFromBuffer(buffer);
        }
        buffer->Release();
        *out = span;
        return span != nullptr;
    }
    if (record.kind != 1) {
        return false;
    }
    // Until GiveBlock the block belongs to this method, so it is freed here when no span image can
    // be allocated.
    u8* block = UnpackSpanBlock(record);
    if (!block) {
        return false;
    }
    auto* span = new (std::nothrow) cQNSpanImage();
    if (!span) {
        QNDeleteSpanBlock(block);
        return false;
    }
    GiveBlock(span, block);
    *out = span;
    return true;
}

bool cQNImageFile::ReadImageInto(cIQNBuffer* image, const sQNResKey* key) {
    sRecord record;
    if (!image || !ReadRecord(key, &record)) {
        return false;
    }
    if (record.kind == 0) {
        Decode(image, record);
    } else if (record.kind == 1) {
        // A span block can go only into a span image; for another kind of image the block is not
        // even unpacked.
        auto* span = dynamic_cast<cQNSpanImage*>(image);
        u8* block = span ? UnpackSpanBlock(record) : nullptr;
        if (block) {
            GiveBlock(span, block);
        }
    }
    return true;
}

bool cQNImageFile::ReadImageInfo(sQNImageInfo* out, const sQNResKey* key) {
    cIQNDBRecord* record = nullptr;
    if (!out || !key || !DoOpenRecord(key, &record) || !record) {
        return false;
    }
    cIQNDBIndexedFileRecord* chunks = nullptr;
    // Reads eight bytes directly instead of going through ReadRecord, so the shared record area
    // stays untouched and no pixels are loaded.
    u8 extents[8];
    const bool ok =
        record->QueryInterface(kIID_IQNDBIndexedFileRecord, reinterpret_cast<void**>(&chunks)) &&
        chunks && chunks->Read(extents, sizeof extents);
    if (chunks) {
        chunks->Release();
    }
    DoCloseRecord(&record);
    if (!ok) {
        return false;
    }
    *out = sQNImageInfo{};
    out->firstKeyWord = key->instance;
    out->secondKeyWord = key->group;
    // The extents are signed: stored bytes FF FF give -1.
    out->left = static_cast<i16>(Get16(extents));
    out->top = static_cast<i16>(Get16(extents + 2));
    out->right = static_cast<i16>(Get16(extents + 4));
    out->bottom = static_cast<i16>(Get16(extents + 6));
    return true;
}
