// The image resource: a persistent resource that holds one buffer and fills it from BMP
// data of a file or of a record. It answers every interface of its buffer.
#pragma once

#include "QNBuffer.h"

#include "framework/resources/QNDBRecord.h"
#include "framework/resources/QNPersistResource.h"

enum : u32 { kIID_IQNBMPReader = 0x22B9DA52 };

class cIQNBMPReader : public cIQNUnknown {
public:
    virtual bool ReadFile(cQNString* path, bool videoMemory, u32 formatCode, u32 bits,
                          bool texture) = 0;
    virtual bool ReadRecord(cIQNDBSerialRecord* stream, bool texture) = 0;

protected:
    ~cIQNBMPReader() = default;
};

class cQNBMPReader : public cQNPersistResource, public cIQNBMPReader {
public:
    // The buffer is made by the display, still empty.
    cQNBMPReader(u32 memoryType, sQNPixelFormat format);
    ~cQNBMPReader() override;

    // The buffer's interfaces first (1 and 0x20732180 answer the buffer), then the reader's.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    // 4-, 8- and 24-bit files without compression, bottom row first.
    bool ReadFile(cQNString* path, bool videoMemory, u32 formatCode, u32 bits,
                  bool texture) override;
    // The same bytes from a record, into the reader's own pixel format and memory type.
    bool ReadRecord(cIQNDBSerialRecord* stream, bool texture) override;

    cQNBuffer* GetBuffer() const { return m_buffer; }

private:
    u32 m_memoryType;
    sQNPixelFormat m_format;
    cQNBuffer* m_buffer = nullptr; // one reference
};
