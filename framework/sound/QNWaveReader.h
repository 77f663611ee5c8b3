// The reader interface of sound files: the WAVE reader and the XA reader deliver 16- or
// 8-bit PCM through it, whole or piece by piece.
#pragma once

#include "framework/core/QNTypes.h"

#include "platform/PlatSound.h"

using sQNWaveFormat = plat::WaveFormat;

// Last errors, shared by both readers.
enum : u32 {
    kQNWaveErrorNone = 0,
    kQNWaveErrorOpen = 1,        // the XA reader cannot open the file
    kQNWaveErrorAlreadyOpen = 2, // Init on a reader with an open file
    kQNWaveErrorFormat = 3,      // not a file of the kind, or not playable PCM
    kQNWaveErrorRead = 4,        // cannot be opened (WAVE) or read
    kQNWaveErrorChunk = 5,       // a chunk is missing or the file cannot be positioned
};

class cIQNWaveReader {
public:
    virtual void Destroy() = 0;
    // A Windows-shaped path; afterwards the reader stands at the first sample.
    virtual bool Init(const char* path) = 0;
    virtual bool Close() = 0;
    // The rest of the data in a new block (free it with delete[]).
    virtual bool ReadAll(u8** block, u32* count) = 0;
    virtual u32 Read(void* destination, u32 bytes) = 0;
    virtual bool ReadPrepare() = 0;
    virtual u32 GetSize() = 0;
    virtual const sQNWaveFormat* GetFormat() = 0;
    virtual ~cIQNWaveReader() = default;
    virtual u32 GetLastError() = 0;
};

// Little-endian fields of the files' headers.
inline u16 QNWaveLe16(const u8* p) {
    return static_cast<u16>(p[0] | p[1] << 8);
}
inline u32 QNWaveLe32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}
// The six PCM fields as both files store them: tag, channels, rate, average, align, bits.
sQNWaveFormat QNWaveFormatFrom(const u8* fields);

// What both readers accept: PCM of 1 or 2 channels and 8 or 16 bits, 1 to 100,000 frames
// a second, with the block align and the average that those make. Anything else would
// divide by zero or mix garbage further on.
bool QNIsPlayablePcm(const sQNWaveFormat& format);
