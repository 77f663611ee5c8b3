/*
 * Moves whole records and image pixels between memory and an indexed resource file, and builds new
 * files beside the one they replace. Create opens a temporary file and sets m_creating; each
 * record then goes through BeginRecord, writes on its serial interface, and EndRecord, with
 * failures gathered in m_failed. Close renames the temporary file over the target only when that
 * flag stayed clear, while destruction without Close deletes it. Reading takes a record's bytes
 * whole and lets cRecordReader hand out fields with a bounds check. Stored pixels pass through
 * Pack and Unpack, which share the coder m_lz.
 */
#include "BuildingResourceFile.h"

#include "ModelServices.h"

#include "framework/core/QNFile.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/resources/QNByteOrder.h"
#include "framework/resources/QNSpanImage.h"
#include "framework/resources/QNSpriteInstance.h"

#include <cstring>

namespace {

// Follows the sprite's own data in the extended form only, with two zero 32-bit values after it,
// 12 bytes in all.
constexpr u8 kSpriteTrailer[4] = {'B', 'I', 'N', 0x0D};
// The compressed image record's header: the source's format code, a span block, LZ-packed.
constexpr u8 kSpanStorage = 1;
constexpr u32 kPackedFlag = 0x80000;

// The buffer's pixels as unpadded rows, top first.
bool GatherRows(cQNBuffer* buffer, u32 bytesPerPixel, std::vector<u8>* out) {
    if (!buffer->Lock(0x40)) {
        return false;
    }
    const u8* bits = buffer->GetBits();
    const u64 rowBytes = u64{buffer->GetWidth()} * bytesPerPixel;
    const u32 height = buffer->GetHeight();
    // A larger pitch is row padding, which the copy drops: 3 pixels of 2 bytes with a pitch of 8
    // are read at 0, 8, 16 and stored at 0, 6, 12. With a smaller pitch the copy would read beyond
    // the row, so it is refused.
    const bool ok = bits != nullptr && buffer->GetPitch() >= rowBytes;
    if (ok) {
        out->resize(rowBytes * height);
        for (u32 y = 0; y < height; ++y) {
            std::memcpy(out->data() + y * rowBytes, bits + u64{y} * buffer->GetPitch(), rowBytes);
        }
    }
    buffer->Unlock(0x40);
    return ok;
}

} // namespace

// ---- cRecordReader --------------------------------------------------------------------------

bool cRecordReader::Bytes(size_t count, const u8** out) {
    // Comparing with what is left, instead of adding count to the position, keeps a huge length in
    // a damaged record from wrapping round. A refusal moves nothing and leaves out alone. The
    // pointer handed out leads into the record's own bytes, so they must outlive it.
    if (count > Left()) {
        return false;
    }
    *out = m_bytes + m_position;
    m_position += count;
    return true;
}

bool cRecordReader::Skip(size_t count) {
    const u8* ignored = nullptr;
    return Bytes(count, &ignored);
}

bool cRecordReader::U8(u8* out) {
    const u8* at = nullptr;
    if (!Bytes(1, &at)) {
        return false;
    }
    *out = at[0];
    return true;
}

// Low byte first on every machine: the bytes 34 12 read as 0x1234.
bool cRecordReader::U16(u16* out) {
    const u8* at = nullptr;
    if (!Bytes(2, &at)) {
        return false;
    }
    *out = static_cast<u16>(at[0] | (at[1] << 8));
    return true;
}

bool cRecordReader::U32(u32* out) {
    const u8* at = nullptr;
    if (!Bytes(4, &at)) {
        return false;
    }
    *out = QNGetU32(at);
    return true;
}

bool cRecordReader::I32(i32* out) {
    u32 value = 0;
    if (!U32(&value)) {
        return false;
    }
    *out = static_cast<i32>(value);
    return true;
}

bool cRecordReader::F32(float* out) {
    u32 value = 0;
    if (!U32(&value)) {
        return false;
    }
    // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0, where a
    // cast would give 1065353216.
    std::memcpy(out, &value, sizeof value);
    return true;
}

// A 32-bit length, then that many bytes without a terminator. When the length exceeds what is
// left, out is untouched but the four length bytes are already consumed, so the caller should give
// up on the record.
bool cRecordReader::String(cQNString* out) {
    u32 length = 0;
    const u8* text = nullptr;
    if (!U32(&length) || !Bytes(length, &text)) {
        return false;
    }
    *out = cQNString(reinterpret_cast<const char*>(text), length);
    return true;
}

// ---- Opening and making files -------------------------------------------------------------

cBuildingResourceFile::cBuildingResourceFile() = default;

// Matters only for a file created and never closed; otherwise Abandon returns at once.
cBuildingResourceFile::~cBuildingResourceFile() {
    Abandon();
}

bool cBuildingResourceFile::Open(const char* path) {
    if (!path || IsOpen() || m_creating) {
        return false;
    }
    cQNString name(path);
    if (!QNFileExists(&name)) {
        return false;
    }
    // Either step can fail with the other done, so the base Close clears up after both. Naming its
    // class bypasses the overrides.
    if (!Init(0, &name, true) || !OpenExisting(&name)) {
        cQNDBSegmentIndexedFile::Close();
        return false;
    }
    return true;
}

// The target stays as it is until Close: every record goes into the file beside it.
bool cBuildingResourceFile::Create(const char* path) {
    if (!path || IsOpen() || m_creating) {
        return false;
    }
    cQNString target(path);
    cQNString temp;
    if (!QNIsReplaceable(&target) || !QNMakeTempFileBeside(&target, &temp)) {
        return false;
    }
    if (!Init(0, &temp, true) || !cQNImageFile::Create(&temp)) {
        cQNDBSegmentIndexedFile::Close();
        QNDeleteFile(&temp);
        return false;
    }
    // Set only once the temporary file is open, so a failed Create leaves the object free for
    // another try. Clearing m_failed keeps an earlier file's failure from spoiling this one.
    m_target = target;
    m_temp = temp;
    m_creating = true;
    m_failed = false;
    return true;
}

bool cBuildingResourceFile::Close() {
    if (!m_creating) {
        return cQNDBSegmentIndexedFile::Close();
    }
    // Cleared first, so that a second Close takes the plain path and the destructor finds nothing
    // to abandon.
    m_creating = false;
    // The file's own handle goes first, so that what it wrote is in the file.
    bool ok = !m_failed;
    while (GetAccessCount() > 0) {
        // EndAccess must stand before ok: the other way round, one failure would skip the call
        // from then on, the count would stop falling and the loop would never end.
        ok = EndAccess() && ok;
    }
    cQNDBSegmentIndexedFile::Close();
    // A rename that stands although its folder could not be flushed has replaced the file.
    ok = ok && (QNReplaceFileByRename(&m_temp, &m_target) || !QNFileExists(&m_temp));
    // Reached with ok false when a record failed, an access did not end, or the temporary file is
    // still there after the rename. The target then keeps its former contents.
    if (!ok) {
        QNDeleteFile(&m_temp);
    }
    return ok;
}

void cBuildingResourceFile::Abandon() {
    if (!m_creating) {
        return;
    }
    m_creating = false;
    while (GetAccessCount() > 0) {
        EndAccess();
    }
    cQNDBSegmentIndexedFile::Close();
    QNDeleteFile(&m_temp);
}

// ---- Records --------------------------------------------------------------------------------

bool cBuildingResourceFile::BeginRecord(const sQNResKey& key, sRecordWriter* writer) {
    *writer = sRecordWriter{};
    // The writer is emptied beforehand, so after a failure here its record is null and EndRecord
    // refuses it.
    cIQNDBRecord* record = nullptr;
    cIQNDBSerialRecord* serial = nullptr;
    if (!CreateRecord(&key, &record) || !record) {
        m_failed = true;
        return false;
    }
    if (!record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&serial)) ||
        !serial) {
        // The record exists by now but cannot be written to, so it is aborted here; the caller
        // gets no writer to end it with.
        AbortRecord(&record);
        m_failed = true;
        return false;
    }
    writer->record = record;
    writer->serial = serial;
    return true;
}

// Ends what BeginRecord started, once for each success. Pass the result of the writes as ok: false
// aborts the record, true closes it, and a failed close counts as a failed write.
bool cBuildingResourceFile::EndRecord(sRecordWriter* writer, bool ok) {
    if (!writer->record) {
        m_failed = true;
        return false;
    }
    // The serial interface came from the record, so it is released before the record is closed or
    // aborted.
    writer->serial->Release();
    writer->serial = nullptr;
    if (ok) {
        ok = CloseRecord(&writer->record);
    } else {
        AbortRecord(&writer->record);
    }
    writer->record = nullptr;
    if (!ok) {
        m_failed = true;
    }
    return ok;
}

bool cBuildingResourceFile::ReadWholeRecord(const sQNResKey& key, std::vector<u8>* out) {
    return ReadRecordBytes(&key, out);
}

bool cBuildingResourceFile::Pack(const u8* bytes, u32 count, std::vector<u8>* block) {
    if (count >= kQNLZMaxLength) {
        return false;
    }
    // Room for the worst case first, cut down to the real length once the coder has reported it.
    block->resize(m_lz.MaxCompressedSize(count));
    u32 length = 0;
    if (!m_lz.Compress(bytes, count, block->data(), &length)) {
        block->clear();
        return false;
    }
    block->resize(length);
    return true;
}

bool cBuildingResourceFile::Unpack(const u8* block, u32 blockLength, u8* out, u32 count) {
    // The size the block states must match before anything is unpacked, since out has room for
    // exactly count bytes.
    if (count == 0 || QNBlockUnpackedSize(block, blockLength) != count) {
        return false;
    }
    u32 unpacked = count;
    return m_lz.Decompress(block, blockLength, out, &unpacked) && unpacked == count;
}

// ---- Image records --------------------------------------------------------------------------

bool cBuildingResourceFile::WriteImage16(const sQNResKey& key, cQNBuffer* buffer) {
    sQNPixelFormat format;
    const u32 code = buffer ? buffer->GetPixelFormat(&format)->code : 0;
    const bool wide = code == kImageFormat32;
    const u32 width = buffer ? buffer->GetWidth() : 0;
    const u32 height = buffer ? buffer->GetHeight() : 0;
    std::vector<u8> rows;
    std::vector<u8> block;
    // Width and height are stored in 16 bits, hence the upper limit. A null buffer has left both
    // at 0 and fails here. GatherRows comes last so that the buffer is locked only when everything
    // else fits.
    if ((code != 5 && code != kImageFormat16 && !wide) || width == 0 || height == 0 ||
        width > 0xFFFF || height > 0xFFFF || !GatherRows(buffer, wide ? 4 : 2, &rows)) {
        m_failed = true;
        return false;
    }
    // A 5-5-5 image is stored as 5-6-5, its key with it.
    if (code == 5) {
        // Works on the gathered copy, so the caller's buffer keeps its 5-5-5 pixels.
        QNConvertPixels16(rows.data(), i64{width} * 2, width, height, 5, kImageFormat16);
    }
    if (!Pack(rows.data(), static_cast<u32>(rows.size()), &block)) {
        m_failed = true;
        return false;
    }
    sRecordWriter writer;
    if (!BeginRecord(key, &writer)) {
        return false;
    }
    cIQNDBSerialRecord* out = writer.serial;
    // Six bytes of header, then the packed block; the chain stops at the first write that fails,
    // and EndRecord then aborts the record.
    const bool ok = out->WriteU8(wide ? kImageRecord32 : kImageRecord16) &&
                    out->WriteU8(wide ? kImageFormat32 : kImageFormat16) &&
                    out->WriteU16(static_cast<u16>(width)) &&
                    out->WriteU16(static_cast<u16>(height)) &&
                    out->Write(block.data(), static_cast<u32>(block.size()));
    return EndRecord(&writer, ok);
}

bool cBuildingResourceFile::ReadImage16(const sQNResKey& key, cQNBuffer** out) {
    std::vector<u8> bytes;
    if (!out || !ReadWholeRecord(key, &bytes)) {
        return false;
    }
    cRecordReader reader(bytes);
    u8 marker = 0;
    u8 code = 0;
    u16 width = 0;
    u16 height = 0;
    u32 blockLength = 0;
    if (!reader.U8(&marker) || !reader.U8(&code) || !reader.U16(&width) || !reader.U16(&height) ||
        width == 0 || height == 0 ||
        !((marker == kImageRecord16 && code == kImageFormat16) ||
          (marker == kImageRecord32 && code == kImageFormat32))) {
        return false;
    }
    // The block's own length leads it.
    const u8* block = nullptr;
    // A copy reads the length while reader stays put, because the length counts its own four
    // bytes. With a length of 100, reader takes 100 bytes from the same start, those four
    // included.
    cRecordReader lead = reader;
    if (!lead.U32(&blockLength) || !reader.Bytes(blockLength, &block)) {
        return false;
    }
    const bool wide = marker == kImageRecord32;
    const u32 bytesPerPixel = wide ? 4 : 2;
    const u32 rowBytes = u32{width} * bytesPerPixel;
    // A stream holds less than 2^24 bytes, so a larger image cannot be in the record.
    const u64 wholeSize = u64{rowBytes} * height;
    // For example, 2048 by 2048 at 4 bytes a pixel is exactly 2^24 bytes and is refused. Passing
    // this also makes the narrowing to 32 bits below lossless.
    if (wholeSize >= kQNLZMaxLength) {
        return false;
    }
    const u32 size = static_cast<u32>(wholeSize);
    if (QNBlockUnpackedSize(block, blockLength) != size) {
        return false;
    }
    cIQNDisplay* display = ModelDisplay();
    cQNBuffer* image = nullptr;
    if (!display || !display->CreateBuffer(&image) || !image) {
        return false;
    }
    // Lock comes last in the chain, so ok here means the image is locked and must be unlocked
    // below.
    bool ok = image->Init(width, height, sQNPixelFormat(code), nullptr, sQNZFormat{}, 0, false) &&
              image->Lock(0x40);
    if (ok) {
        u8* bits = image->GetBits();
        const u32 pitch = image->GetPitch();
        // Without padding the block unpacks straight into the image. Otherwise it goes through a
        // temporary buffer and is spread row by row, since the stored rows have no gaps.
        if (bits && pitch == rowBytes) {
            ok = Unpack(block, blockLength, bits, size);
        } else {
            std::vector<u8> rows(size);
            ok = bits && pitch > rowBytes && Unpack(block, blockLength, rows.data(), size);
            for (u32 y = 0; ok && y < height; ++y) {
                std::memcpy(bits + u64{y} * pitch, rows.data() + u64{y} * rowBytes, rowBytes);
            }
        }
        image->Unlock(0x40);
    }
    if (!ok) {
        image->Release();
        return false;
    }
    if (!wide) {
        // Magenta of 5-6-5; the conversion to a 5-5-5 display's layout takes the key along.
        image->SetColorKey(kMagenta565);
        sQNPixelFormat shown;
        // The key is set before this conversion so that it is converted with the pixels. Until out
        // is assigned the image belongs to this method, so each failure releases it.
        if (display->GetPixelFormat(&shown)->code == 5 &&
            !image->ConvertPixels(kImageFormat16, 5)) {
            image->Release();
            return false;
        }
    }
    *out = image;
    return true;
}

bool cBuildingResourceFile::WriteCompressedImage(const sQNResKey& key, cQNBuffer* buffer) {
    cQNSpanImage span;
    std::vector<u8> block;
    if (!buffer || !span.BuildFromBuffer(buffer) || !span.GetSpanData()) {
        m_failed = true;
        return false;
    }
    const u8* spans = span.GetSpanData();
    // The span data leads with its own length, which is the count to pack.
    if (!Pack(spans, QNGetU32(spans), &block)) {
        m_failed = true;
        return false;
    }
    const u32 width = buffer->GetWidth();
    const u32 height = buffer->GetHeight();
    sQNPixelFormat format;
    buffer->GetPixelFormat(&format);

    sRecordWriter writer;
    // Only the group and instance of key are used; the two records differ in type alone.
    const sQNResKey sizeKey{kSpriteSizeType, key.group, key.instance};
    bool ok = BeginRecord(sizeKey, &writer);
    if (ok) {
        cIQNDBSerialRecord* out = writer.serial;
        // For an image 64 wide and 100 high the four values are 0, 84, 64 and 16.
        ok = EndRecord(&writer, out->WriteU16(0) &&
                                    out->WriteU16(static_cast<u16>(height - width / 4)) &&
                                    out->WriteU16(static_cast<u16>(width)) &&
                                    out->WriteU16(static_cast<u16>(width / 4)));
    }
    const sQNResKey imageKey{kSpriteImageType, key.group, key.instance};
    // Tried even when the size record failed; the result is true only when both were written.
    if (!BeginRecord(imageKey, &writer)) {
        return false;
    }
    cIQNDBSerialRecord* out = writer.serial;
    const bool written = out->WriteU8(static_cast<u8>(format.code)) && out->WriteU8(kSpanStorage) &&
                         out->WriteU16(0) && out->WriteU32(kPackedFlag) && out->WriteU32(width) &&
                         out->WriteU32(height) &&
                         out->Write(block.data(), static_cast<u32>(block.size()));
    return EndRecord(&writer, written) && ok;
}

// ---- Sprite descriptions --------------------------------------------------------------------

bool cBuildingResourceFile::WriteSpriteRecord(const sQNResKey& key, cQNSpriteInstance* sprite,
                                              bool extended) {
    sRecordWriter writer;
    if (!sprite) {
        m_failed = true;
        return false;
    }
    if (!BeginRecord(key, &writer)) {
        return false;
    }
    cIQNDBSerialRecord* out = writer.serial;
    bool ok = sprite->Write(out);
    // The trailer goes on only after the sprite has written itself completely, so the extended
    // form is the plain one with 12 more bytes.
    if (ok && extended) {
        ok = out->WriteU8Array(kSpriteTrailer, 4) && out->WriteU32(0) && out->WriteU32(0);
    }
    return EndRecord(&writer, ok);
}

bool cBuildingResourceFile::WriteSpriteInfo(const sQNResKey& key, cQNSpriteInstance* sprite) {
    return WriteSpriteRecord(key, sprite, false);
}

bool cBuildingResourceFile::WriteSpriteInfoEx(const sQNResKey& key, cQNSpriteInstance* sprite) {
    return WriteSpriteRecord(key, sprite, true);
}
