// The XA reader: 4-bit ADPCM blocks (mono 15 bytes, stereo 30 bytes, 28 frames each)
// after a 24-byte header, decoded to 16-bit PCM as it is read.
#pragma once

#include "QNWaveReader.h"

#include "framework/core/QNFile.h"

#include <memory>

class cWaveXA : public cIQNWaveReader {
public:
    static constexpr u32 kPieceBytes = 3840;
    static constexpr u32 kHeaderBytes = 24;

    cWaveXA();
    cWaveXA(const cWaveXA&) = delete;
    cWaveXA& operator=(const cWaveXA&) = delete;

    void Destroy() override;
    bool Init(const char* path) override;
    bool Close() override;
    bool ReadAll(u8** block, u32* count) override;
    // Whole samples (mono) or frames (stereo) only; answers the bytes written.
    u32 Read(void* destination, u32 bytes) override;
    bool ReadPrepare() override;
    // The decoded size: the header's, but never more than the blocks give.
    u32 GetSize() override;
    const sQNWaveFormat* GetFormat() override;
    ~cWaveXA() override;
    u32 GetLastError() override;

    // The decoded size that blocks of so many bytes give.
    static u32 DecodedSizeOf(u32 blockBytes, u32 channels);

private:
    // Makes the next piece current; false at the end of the data.
    bool NextPiece();
    i16 Decode(u32 channel, int code);
    void TakeHeader(u32 channel, u8 header);

    u8 m_piece[kPieceBytes] = {};
    u32 m_position = kPieceBytes;
    u32 m_pieceLength = 0;
    std::unique_ptr<cQNFile> m_file;
    double m_k0[2] = {};
    double m_k1[2] = {};
    i32 m_p1[2] = {};
    i32 m_p2[2] = {};
    u32 m_shift[2] = {};
    u8 m_header[8] = {};
    sQNWaveFormat m_format;
    u32 m_lastError = kQNWaveErrorNone;
    u32 m_size = 0;
    u32 m_left = 0;
    bool m_ended = false;
    // The second sample (mono) or frame (stereo) of a byte or pair that a read could not
    // take whole; the next read starts with it.
    bool m_hasSpare = false;
    i16 m_spare[2] = {};
};
