// The compressor object over the LZO library: LZO1X-1 blocks of the form {u32 unpacked
// size, u32 the block's whole length, the LZO stream}.
#pragma once

#include "QNLZCompressor.h"

#include <memory>

enum : u32 { kCLSID_LZOCompressor = 0x23599096 };

class cLZOCompressor : public cIQNCompressor {
public:
    cLZOCompressor();
    cLZOCompressor(const cLZOCompressor&) = delete;
    cLZOCompressor& operator=(const cLZOCompressor&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    // The count does not move the module's count of live references.
    u32 AddRef() override;
    u32 Release() override;
    // Packs into scratch room of the library's own bound and copies the block to dst only
    // when it fits MaxCompressedSize (srcLength); otherwise nothing is written.
    bool Compress(const u8* src, u32 srcLength, u8* dst, u32* dstLength) override;
    // dstLength gives the capacity of dst and receives the unpacked length.
    bool Decompress(const u8* src, u32 srcLength, u8* dst, u32* dstLength) override;
    u32 MaxCompressedSize(u32 length) override;
    u32 GetCompressedSize(const u8* block) override;
    u32 GetUncompressedSize(const u8* block) override;
    void GetVersionText(cIQNString* out) override;
    virtual ~cLZOCompressor();

    u32 GetRefCount() const { return m_refCount; }

private:
    u32 m_refCount = 0;
    // The library's work memory, aligned inside workBlock (null when it could not be had).
    u8* m_workMemory = nullptr;
    std::unique_ptr<u8[]> m_workBlock;
    // Compress's room, kept between calls.
    std::unique_ptr<u8[]> m_scratch;
    u64 m_scratchSize = 0;
};
