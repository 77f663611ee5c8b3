// The image file under the building files and the sprite files: it opens and makes files,
// and reads and writes 16- and 32-bit image records, compressed span-image records with
// their size records, and sprite descriptions.
//
// A file made with Create is written beside its target under a "KX_" name; Close puts it in
// place by a rename only when every record went in, so no save, failed or crashed, leaves
// less than the file that was there. Main thread only.
#pragma once

#include "framework/resources/QNImageFile.h"
#include "framework/resources/QNLZCompressor.h"

#include <cstddef>
#include <string>
#include <vector>

class cQNBuffer;
class cQNSpriteInstance;

enum : u32 {
    // Image records: marker, pixel format code.
    kImageRecord16 = 0xF0,
    kImageRecord32 = 0xF1,
    kImageFormat16 = 7,
    kImageFormat32 = 10,
    // The size record beside a compressed image record.
    kSpriteImageType = 0,
    kSpriteSizeType = 1,
    // The transparent colour, magenta, in the two 16-bit layouts.
    kMagenta565 = 0xF81F,
    kMagenta555 = 0x7C1F,
};

// The little-endian fields of a record held whole in memory: a read past its end answers
// false and reads nothing.
class cRecordReader {
public:
    cRecordReader(const u8* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    explicit cRecordReader(const std::vector<u8>& bytes)
        : cRecordReader(bytes.data(), bytes.size()) {}

    bool U8(u8* out);
    bool U16(u16* out);
    bool U32(u32* out);
    bool I32(i32* out);
    bool F32(float* out);
    bool Skip(size_t count);
    // count bytes where they lie in the record.
    bool Bytes(size_t count, const u8** out);
    // A u32 length and that many bytes, the length bounded by what is left.
    bool String(cQNString* out);
    size_t Left() const { return m_size - m_position; }

private:
    const u8* m_bytes;
    size_t m_size;
    size_t m_position = 0;
};

class cBuildingResourceFile : public cQNImageFile {
public:
    cBuildingResourceFile();
    // A file still being made is removed, never put in place.
    ~cBuildingResourceFile() override;

    using cQNImageFile::Create;
    using cQNImageFile::Open;

    // False when no file is there or it is not a segment.
    virtual bool Open(const char* path);
    // A new empty file beside the path that Close puts in place. False, touching nothing,
    // when the path names a folder or a read-only file, or the new file cannot be made.
    virtual bool Create(const char* path);
    // For a made file: true only when every record went in and the file replaced its
    // target; otherwise the new file is removed and the target is as it was.
    bool Close() override;
    // The span block of the buffer (its colour key the transparent colour) under {0, group,
    // instance} and its size record under {1, group, instance}: true when both went in.
    virtual bool WriteCompressedImage(const sQNResKey& key, cQNBuffer* buffer);
    // The sprite's byte form; the Ex form appends 'B', 'I', 'N', 0x0D, u32 0, u32 0. True
    // when the record went in.
    virtual bool WriteSpriteInfo(const sQNResKey& key, cQNSpriteInstance* sprite);
    virtual bool WriteSpriteInfoEx(const sQNResKey& key, cQNSpriteInstance* sprite);
    // Pixel formats 7 and 10 as they are, 5 stored as 7; others are refused. Rows are stored
    // unpadded, top first, whatever the buffer's pitch.
    virtual bool WriteImage16(const sQNResKey& key, cQNBuffer* buffer);
    // A new buffer with one reference for the caller: 16-bit records in format 7 keyed by
    // magenta (in format 5 on a 5-5-5 display), 32-bit records in format 10. False, out
    // untouched, for any record other than {0xF0, 7} or {0xF1, 10} with both sides above 0
    // and a packed block inside the record that unpacks to exactly width x height pixels.
    virtual bool ReadImage16(const sQNResKey& key, cQNBuffer** out);

    // Whether the file is being made (Create, and no Close yet) and whether a write failed.
    bool IsCreating() const { return m_creating; }
    bool HasFailed() const { return m_failed; }

protected:
    // A record being written: the record and its serial interface.
    struct sRecordWriter {
        cIQNDBRecord* record = nullptr;
        cIQNDBSerialRecord* serial = nullptr;
    };
    // A new record under the key; false (and the failure noted) when it cannot be had.
    bool BeginRecord(const sQNResKey& key, sRecordWriter* writer);
    // Stores the record when ok, else drops it; true when it was stored. A failure of
    // either kind is noted: a made file is then not put in place.
    bool EndRecord(sRecordWriter* writer, bool ok);
    // Any other step of a save that did not succeed.
    void NoteFailure() { m_failed = true; }
    // The whole record; false when it is absent or cannot be read.
    bool ReadWholeRecord(const sQNResKey& key, std::vector<u8>* out);
    // Packs bytes into a block {u32 P, stream} of P bytes; false when they cannot be packed.
    bool Pack(const u8* bytes, u32 count, std::vector<u8>* block);
    // Unpacks a block of blockLength bytes into exactly count bytes at out.
    bool Unpack(const u8* block, u32 blockLength, u8* out, u32 count);

private:
    bool WriteSpriteRecord(const sQNResKey& key, cQNSpriteInstance* sprite, bool extended);
    // Drops a made file that is not to be put in place.
    void Abandon();

    cQNLZCompressor m_lz;
    cQNString m_target; // what a made file replaces
    cQNString m_temp;   // the made file
    bool m_creating = false;
    bool m_failed = false;
};
