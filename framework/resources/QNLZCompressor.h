// The framework's LZ codec: streams of the tag 0x10FB, the 24-bit unpacked size and LZ77
// codes, as free functions and as the compressor object that keeps a stream behind its
// four-byte length.
#pragma once

#include "framework/core/QNString.h"
#include "framework/core/QNUnknown.h"

enum : u32 {
    kCLSID_QNLZCompressor = 0x035990A3,
    kIID_IQNCompressor = 0x8359908E,
};

// Blocks of this many bytes or more cannot be stored: the header keeps 24 bits.
constexpr u32 kQNLZMaxLength = 1u << 24;

// Packs length bytes into dst (at least length x 10 / 9 + 1000 bytes) and answers the bytes
// written. fast, when given and not 0, enters only the first position of each match.
// Answers 0 for a length below 0 or of 2^24 or more, or when the tables cannot be had.
u32 QNCompress(const u8* src, i32 length, u8* dst, const u32* fast);

// Unpacks the stream of streamLength bytes into dst (capacity bytes) and answers its
// unpacked size; consumed receives the stream bytes read, header and end code included.
// A stream that would read past its end, write past its declared size or the capacity,
// copy from before the start, or end before its declared size answers 0 with consumed 0
// (the empty stream answers 0 with consumed 6).
u32 QNDecompress(const u8* stream, u32 streamLength, u32* consumed, u8* dst, u32 capacity);

// The unpacked size from the header; 0 for a header shorter than its form.
u32 QNUnpackedSize(const u8* stream, u32 streamLength);

// The unpacked size of a compressor block of blockLength bytes (its u32 length, then the
// stream); 0 when the block claims more bytes than blockLength or too few for a header.
u32 QNBlockUnpackedSize(const u8* block, u32 blockLength);

class cIQNCompressor : public cIQNUnknown {
public:
    virtual bool Compress(const u8* src, u32 srcLength, u8* dst, u32* dstLength) = 0;
    // dstLength gives the capacity of dst and receives the unpacked length.
    virtual bool Decompress(const u8* src, u32 srcLength, u8* dst, u32* dstLength) = 0;
    virtual u32 MaxCompressedSize(u32 length) = 0;
    virtual u32 GetCompressedSize(const u8* block) = 0;
    virtual u32 GetUncompressedSize(const u8* block) = 0;
    virtual void GetVersionText(cIQNString* out) = 0;

protected:
    ~cIQNCompressor() = default;
};

class cQNLZCompressor : public cIQNCompressor {
public:
    cQNLZCompressor() = default;
    cQNLZCompressor(const cQNLZCompressor&) = delete;
    cQNLZCompressor& operator=(const cQNLZCompressor&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    // The count does not move the module's count of live references.
    u32 AddRef() override;
    u32 Release() override;
    bool Compress(const u8* src, u32 srcLength, u8* dst, u32* dstLength) override;
    bool Decompress(const u8* src, u32 srcLength, u8* dst, u32* dstLength) override;
    u32 MaxCompressedSize(u32 length) override;
    u32 GetCompressedSize(const u8* block) override;
    // Reads as far as the block's own length says (up to 12 bytes): a caller that knows
    // how many bytes it has uses QNBlockUnpackedSize instead.
    u32 GetUncompressedSize(const u8* block) override;
    void GetVersionText(cIQNString* out) override;
    virtual ~cQNLZCompressor();

    u32 GetRefCount() const { return m_refCount; }

private:
    u32 m_refCount = 0;
};
