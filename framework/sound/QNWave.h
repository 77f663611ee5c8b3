// The WAVE reader: PCM samples from a RIFF WAVE file, found chunk by chunk as the
// multimedia file functions do (a chunk search skips each other chunk with its pad byte,
// within its parent), and read through a buffer of its own.
#pragma once

#include "QNWaveReader.h"

#include "framework/core/QNFile.h"

#include <memory>

class cQNWave : public cIQNWaveReader {
public:
    cQNWave();
    cQNWave(const cQNWave&) = delete;
    cQNWave& operator=(const cQNWave&) = delete;

    void Destroy() override;
    bool Init(const char* path) override;
    bool Close() override;
    bool ReadAll(u8** block, u32* count) override;
    u32 Read(void* destination, u32 bytes) override;
    bool ReadPrepare() override;
    // The bytes of sample data not yet read.
    u32 GetSize() override;
    const sQNWaveFormat* GetFormat() override;
    ~cQNWave() override;
    u32 GetLastError() override;

private:
    struct sChunk {
        u32 id = 0;
        u64 size = 0;
        u32 formType = 0;
        u64 dataOffset = 0; // just past the chunk's 8-byte header
    };

    bool Descend(sChunk* chunk, const sChunk* parent, u32 findId);
    bool Ascend(const sChunk& chunk);
    bool SeekTo(u64 offset);
    // Buffered reads at the current position; false on a short read.
    bool ReadExact(void* out, u32 bytes);
    u32 ReadSome(void* out, u32 bytes);
    bool FindData();

    std::unique_ptr<cQNFile> m_file;
    u64 m_fileSize = 0;
    std::unique_ptr<u8[]> m_buffer;
    u64 m_bufferStart = 0; // file offset of the buffer's first byte
    u32 m_bufferLength = 0;
    u64 m_position = 0;
    sChunk m_riff;
    sChunk m_data;
    u32 m_dataLeft = 0;
    sQNWaveFormat m_format;
    u32 m_lastError = kQNWaveErrorNone;
};
