// The image loader: the factory of image resources (type 0x62B9DA24) and the loader of
// ".bmp" files and loader image records.
#pragma once

#include "QNBuffer.h"

#include "framework/core/QNString.h"
#include "framework/resources/QNPersistResourceFactory.h"

class cIQNDBSerialRecord;

enum : u32 {
    kQNResTypeImage = 0x62B9DA24,
    kCLSID_QNImageLoader = 0x22B9DA43,
    kIID_IQNImageLoader = 0xA2C72982,
};

class cIQNImageLoader : public cIQNUnknown {
public:
    virtual bool LoadFromFile(cIQNString* path, cIQNBuffer** out, bool videoMemory, u32 formatCode,
                              u32 bits, bool texture) = 0;
    // Reserved; answers false.
    virtual bool Reserved(u32, u32) = 0;
    virtual bool LoadBitmapResource(u16 resourceId, cQNBuffer** out, bool videoMemory,
                                    u32 formatCode, u32 bits, bool texture) = 0;
    virtual bool ReadImage(cQNBuffer** out, cIQNDBSerialRecord* record, bool texture) = 0;
    virtual bool WriteImage(cQNBuffer* buffer, cIQNDBSerialRecord* record, bool compress) = 0;
    virtual void SetMemoryType(u32 memoryType) = 0;
    virtual void SetPixelFormat(u32 code, u32 bits) = 0;

protected:
    ~cIQNImageLoader() = default;
};

// The factory of image resources and the loader. Its memory type (0 at first) and pixel
// format ({4, 16} at first) go to every resource that it makes from then on.
class cQNImageLoader : public cQNPersistResourceFactory, public cIQNImageLoader {
public:
    cQNImageLoader() = default;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;

    // Only for the image type: a new cQNBMPReader.
    bool CreateResource(u32 type, u32 iid, void** out) override;
    // The reader's ReadRecord, for resources of the image type.
    bool DoRead(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) override;
    // Images are not written through the resource manager: false.
    bool DoWrite(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) override;

    // A ".bmp" file into a new buffer, handed out with one reference.
    bool LoadFromFile(cIQNString* path, cIQNBuffer** out, bool videoMemory, u32 formatCode,
                      u32 bits, bool texture) override;
    using cQNPersistResourceFactory::Reserved;
    bool Reserved(u32, u32) override;
    // The program keeps no bitmap resources: false for every id.
    bool LoadBitmapResource(u16 resourceId, cQNBuffer** out, bool videoMemory, u32 formatCode,
                            u32 bits, bool texture) override;
    // A loader image record: kind 1 raw, 2 compressed, or 0x62B9DA24 (u32 values). Sizes
    // from the record are checked before anything is read or expanded.
    bool ReadImage(cQNBuffer** out, cIQNDBSerialRecord* record, bool texture) override;
    // Kind 2 with compress (below 2^24 bytes of pixels), else kind 1.
    bool WriteImage(cQNBuffer* buffer, cIQNDBSerialRecord* record, bool compress) override;
    void SetMemoryType(u32 memoryType) override;
    void SetPixelFormat(u32 code, u32 bits) override;

    u32 GetMemoryType() const { return m_memoryType; }
    sQNPixelFormat GetLoaderPixelFormat() const { return m_format; }

private:
    u32 m_memoryType = 0;
    sQNPixelFormat m_format{4};
};
