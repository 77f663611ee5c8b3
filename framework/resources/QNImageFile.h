// The image database file: an indexed segment file whose records are images, a 16-byte
// header and pixels in one of several stored forms. Opaque images read back as row-span
// images, alpha planes as 8-bit buffers.
#pragma once

#include "LZOCompressor.h"
#include "QNDBSegmentIndexedFile.h"

#include "framework/graphics/QNBuffer.h"

#include <memory>

class cQNSpanImage;

enum : u32 { kIID_IQNImageFile = 0x0248AA4A };

// Header flags of an image database record.
enum : u32 {
    kQNImageAlphaPlane = 0x10000000,
    kQNImageLZBlock = 0x00080000,
    kQNImageFileCompressor = 0x00008000,
};

// The sprite manager's image entry, as ReadImageInfo fills it.
struct sQNImageInfo {
    u32 useCount = 0;
    u32 firstKeyWord = 0;  // the key's instance
    u32 secondKeyWord = 0; // the key's group
    cIQNBuffer* image = nullptr;
    i16 left = 0;
    i16 top = 0;
    i16 right = 0;
    i16 bottom = 0;
};

class cIQNImageFile : public cIQNUnknown {
public:
    virtual bool Init(u32 segmentId, cIQNString* path, bool literalPath) = 0;
    virtual bool Shutdown() = 0;
    virtual bool ReadImageInto(cIQNBuffer* image, const sQNResKey* key) = 0;
    virtual bool ReadImage(cIQNBuffer** out, const sQNResKey* key) = 0;
    virtual bool ReadImageInfo(sQNImageInfo* out, const sQNResKey* key) = 0;

protected:
    ~cIQNImageFile() = default;
};

class cQNImageFile : public cIQNImageFile, public cQNDBSegmentIndexedFile {
public:
    cQNImageFile();
    ~cQNImageFile() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    // Takes the key colour (magenta) and the pixel format from the display, then opens.
    bool Init(u32 segmentId, cIQNString* path, bool literalPath) override;
    bool Shutdown() override;
    // Decodes into the caller's image: a 16-bit buffer for the pixel forms, an 8-bit one
    // for alpha planes, a span image for span blocks; only inside it. True once the record
    // was read, whether or not the image received pixels.
    bool ReadImageInto(cIQNBuffer* image, const sQNResKey* key) override;
    // A new image whose count is off: one Release after at most one AddRef destroys it.
    // Out untouched when the record cannot be read, null when it gives no image.
    bool ReadImage(cIQNBuffer** out, const sQNResKey* key) override;
    // The record's first eight bytes as four 16-bit extents.
    bool ReadImageInfo(sQNImageInfo* out, const sQNResKey* key) override;

    u16 GetKeyColour() const { return m_keyColour; }
    i16 GetDisplayFormat() const { return m_pixelFormat; }
    cLZOCompressor* GetCompressor() { return &m_compressor; }

private:
    struct sRecord;

    bool ReadRecord(const sQNResKey* key, sRecord* out);
    // Pixel decoding of storage kind 0 into an image whose memory Lock(0x40) opens.
    bool Decode(cIQNBuffer* image, const sRecord& record);
    // A checked span block of storage kind 1 (null when there is none), to free with
    // QNDeleteSpanBlock.
    u8* UnpackSpanBlock(const sRecord& record);
    // The span image takes the block and its pixels are converted to the display's format.
    void GiveBlock(cQNSpanImage* span, u8* block);
    // The fixed scratch area when it holds size bytes, else room of its own in holder.
    u8* Scratch(u64 size, std::unique_ptr<u8[]>* holder);

    u16 m_keyColour = 0;
    i16 m_pixelFormat = 0;
    cLZOCompressor m_compressor;
    // Records of up to 49,168 bytes are read here, without allocating.
    std::unique_ptr<u8[]> m_recordArea;
    std::unique_ptr<u8[]> m_scratchArea;
};
