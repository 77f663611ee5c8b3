// The image loader: the factory of image resources (type 0x62B9DA24) and the loader of
// ".bmp" files and loader image records.
#pragma once

#include "QNBuffer.h"

#include "framework/core/QNString.h"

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
