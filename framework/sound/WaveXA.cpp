/*
 * Decodes an XA file of 4-bit predicted samples into 16-bit PCM. Init checks the header and works
 * out the decoded size; Read then fetches compressed pieces with NextPiece, loads each channel's
 * filter and shift with TakeHeader at every block start, and turns nibbles into samples with
 * Decode. Each sample is predicted from the channel's two before it, and that history runs on
 * across blocks and calls, so nibbles must be decoded once each and in file order. ReadPrepare
 * moves the file back to the first block.
 */
#include "WaveXA.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The predictor pairs of filters 0 to 3. The header's filter nibble goes up to 15; the
// filters above 3 have no pair and predict nothing, like filter 0.
constexpr double kK0[4] = {0.0, 60.0 / 64.0, 115.0 / 64.0, 98.0 / 64.0};
// All the factors are multiples of 1/64, which a double holds exactly.
constexpr double kK1[4] = {0.0, 0.0, -52.0 / 64.0, -55.0 / 64.0};

// Two's complement in 4 bits: 7 stays 7, 8 becomes 0 - 8 = -8 and 15 becomes 7 - 8 = -1.
int SignedNibble(u32 nibble) {
    return static_cast<int>(nibble ^ 8u) - 8;
}

// Copies bytes because the destination may be unaligned for i16, and moves the caller's pointer
// on.
void Put(u8*& dest, i16 sample) {
    std::memcpy(dest, &sample, 2);
    dest += 2;
}

} // namespace

cWaveXA::cWaveXA() = default;

cWaveXA::~cWaveXA() {
    Close();
}

void cWaveXA::Destroy() {
    delete this;
}

u32 cWaveXA::GetLastError() {
    return m_lastError;
}

const sQNWaveFormat* cWaveXA::GetFormat() {
    return &m_format;
}

// The decoded size of the whole file, fixed by Init. Read lowers m_left instead, so this value
// stays the same while samples are taken.
u32 cWaveXA::GetSize() {
    return m_size;
}

bool cWaveXA::Close() {
    m_lastError = kQNWaveErrorNone;
    if (!m_file) {
        return false;
    }
    m_file.reset();
    return true;
}

// A block has 15 bytes per channel: one header and 14 data bytes of two samples each, hence 28
// frames. Mono data of 20 bytes gives 28 + 4 * 2 = 36 frames, or 72 bytes.
u32 cWaveXA::DecodedSizeOf(u32 blockBytes, u32 channels) {
    const u64 block = 15ull * channels;
    const u64 whole = blockBytes / block;
    const u64 rest = blockBytes % block;
    // A partial block still gives the bytes after its headers.
    u64 frames = whole * 28;
    if (channels == 1 && rest > 1) {
        frames += (rest - 1) * 2;
    } else if (channels == 2 && rest > 2) {
        // Data bytes count in left and right pairs of two frames each. A rest of 7 bytes has 5
        // after the headers, so 2 pairs give 4 frames and the odd byte is dropped, as Read does.
        frames += (rest - 2) / 2 * 2;
    }
    // Decoded data is over three times the size of its blocks, so the u64 sum can exceed u32 and
    // is capped.
    return static_cast<u32>(std::min<u64>(frames * 2 * channels, 0xFFFFFFFFull));
}

bool cWaveXA::Init(const char* path) {
    if (m_file) {
        m_lastError = kQNWaveErrorAlreadyOpen;
        return false;
    }
    m_lastError = kQNWaveErrorNone;
    m_file.reset(new (std::nothrow) cQNFile(path ? path : ""));
    if (!m_file || !m_file->Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead)) {
        m_file.reset();
        m_lastError = kQNWaveErrorOpen;
        return false;
    }
    u8 format[16];
    if (!m_file->Read(m_header, 8)) {
        m_lastError = kQNWaveErrorRead;
    } else if (m_header[0] != 'X' || m_header[1] != 'A') {
        m_lastError = kQNWaveErrorFormat;
    } else if (!m_file->Read(format, 16)) {
        m_lastError = kQNWaveErrorRead;
    } else {
        m_format = QNWaveFormatFrom(format);
        // Decode delivers 16-bit samples, so 8-bit formats that the shared check accepts are
        // refused here.
        if (!QNIsPlayablePcm(m_format) || m_format.bitsPerSample != 16) {
            m_lastError = kQNWaveErrorFormat;
        }
    }
    // All failures after opening end here: without the file a later Init can try again, and
    // GetFormat shows no rejected format.
    if (m_lastError != kQNWaveErrorNone) {
        m_file.reset();
        m_format = sQNWaveFormat{};
        return false;
    }
    const u32 fileSize = m_file->GetSize();
    const u32 blocks = fileSize > kHeaderBytes ? fileSize - kHeaderBytes : 0;
    const u32 frameBytes = 2u * m_format.channels;
    const u32 header = QNWaveLe32(m_header + 4);
    // The header's size is believed only as far as the blocks can fill it, then rounded down to
    // whole frames: 1001 bytes in stereo become 1000.
    m_size = std::min(header, DecodedSizeOf(blocks, m_format.channels)) / frameBytes * frameBytes;
    m_left = m_size;
    // With a piece length of 0 the position is already past the piece, so the first Read has to
    // fetch one.
    m_position = kPieceBytes;
    m_pieceLength = 0;
    m_ended = false;
    m_hasSpare = false;
    return true;
}

bool cWaveXA::NextPiece() {
    if (m_ended || !m_file) {
        return false;
    }
    u32 got = kPieceBytes;
    if (!m_file->ReadSome(m_piece, &got)) {
        // A failed read ends the data just as the end of the file does; only the last error tells
        // them apart.
        m_lastError = kQNWaveErrorRead;
        got = 0;
    }
    if (got == 0) {
        // Stays set until Init or ReadPrepare, so later calls do not touch the file again.
        m_ended = true;
        return false;
    }
    m_pieceLength = got;
    m_position = 0;
    return true;
}

// The high nibble picks the filter and the low one the shift: 0x2C selects the factors 115/64 and
// -52/64 with shift 12.
void cWaveXA::TakeHeader(u32 channel, u8 header) {
    const u32 filter = header >> 4;
    m_k0[channel] = filter < 4 ? kK0[filter] : 0.0;
    m_k1[channel] = filter < 4 ? kK1[filter] : 0.0;
    m_shift[channel] = header & 0xF;
}

i16 cWaveXA::Decode(u32 channel, int code) {
    const u32 shift = m_shift[channel];
    // A smaller shift means a louder step: code -8 gives -32768 at shift 0 and -8 at shift 12.
    // Shifts 13 to 15 add nothing, which also avoids shifting by a negative count.
    const double d = shift <= 12 ? static_cast<double>(code * (1 << (12 - shift))) : 0.0;
    // Exact in double: the products of a 32-bit history and k/64 keep every bit.
    const double value = m_k0[channel] * m_p1[channel] + m_k1[channel] * m_p2[channel] + d;
    const i64 rounded = static_cast<i64>(std::nearbyint(value));
    const i32 sample = static_cast<i32>(static_cast<u32>(static_cast<u64>(rounded)));
    // The older sample must be moved before the newer one is overwritten. The history keeps all 32
    // bits, while the caller gets the low 16.
    m_p2[channel] = m_p1[channel];
    m_p1[channel] = sample;
    return static_cast<i16>(static_cast<u16>(static_cast<u32>(sample)));
}

u32 cWaveXA::Read(void* destination, u32 bytes) {
    const u32 channels = m_format.channels;
    if (!destination || m_left == 0 || (channels != 1 && channels != 2)) {
        return 0;
    }
    const u32 frameBytes = 2 * channels;
    // Only whole frames are delivered: 10 bytes asked for in stereo give 8.
    const u32 n = std::min(bytes, m_left) / frameBytes * frameBytes;
    u8* dest = static_cast<u8*>(destination);
    u32 written = 0;
    // The frame left over from the previous call comes first, or the samples would be out of
    // order.
    if (m_hasSpare && n >= frameBytes) {
        for (u32 c = 0; c < channels; ++c) {
            Put(dest, m_spare[c]);
        }
        m_hasSpare = false;
        written += frameBytes;
    }
    const u32 block = 15 * channels;
    while (written < n) {
        if (m_position >= m_pieceLength && !NextPiece()) {
            break;
        }
        // Block starts are counted from the start of the piece, so kPieceBytes must be a multiple
        // of 15 for mono and of 30 for stereo.
        if (m_position % block == 0) {
            // A block's headers, then its data bytes in the same piece.
            if (m_position + channels >= m_pieceLength) {
                // Headers with no data byte behind them yield no samples; marking the piece as
                // used up makes the loop fetch the next one.
                m_position = m_pieceLength;
                continue;
            }
            for (u32 c = 0; c < channels; ++c) {
                TakeHeader(c, m_piece[m_position++]);
            }
        }
        if (channels == 1) {
            const u8 byte = m_piece[m_position++];
            Put(dest, Decode(0, SignedNibble(byte >> 4)));
            // One byte holds two samples, and both are decoded at once to keep the history in
            // step. If the request ends after the first, the second waits in m_spare.
            const i16 second = Decode(0, SignedNibble(byte & 0xF));
            written += 2;
            if (written < n) {
                Put(dest, second);
                written += 2;
            } else {
                m_spare[0] = second;
                m_hasSpare = true;
            }
        } else {
            // Stereo needs a byte for each channel, so a lone last byte is dropped.
            if (m_position + 1 >= m_pieceLength) {
                m_position = m_pieceLength;
                continue;
            }
            const u8 left = m_piece[m_position++];
            const u8 right = m_piece[m_position++];
            // Bytes alternate by channel while the output alternates by sample, so both high
            // nibbles go out before the low ones.
            Put(dest, Decode(0, SignedNibble(left >> 4)));
            Put(dest, Decode(1, SignedNibble(right >> 4)));
            const i16 secondLeft = Decode(0, SignedNibble(left & 0xF));
            const i16 secondRight = Decode(1, SignedNibble(right & 0xF));
            written += 4;
            if (written < n) {
                Put(dest, secondLeft);
                Put(dest, secondRight);
                written += 4;
            } else {
                m_spare[0] = secondLeft;
                m_spare[1] = secondRight;
                m_hasSpare = true;
            }
        }
    }
    m_left -= written;
    if (written < n) {
        // The blocks ended early: nothing stale follows.
        m_left = 0;
    }
    return written;
}

bool cWaveXA::ReadPrepare() {
    m_position = kPieceBytes;
    m_pieceLength = 0;
    m_left = m_size;
    m_ended = false;
    m_hasSpare = false;
    // SeekTo returns the offset reached; anything but the end of the header means the blocks
    // cannot be read from their start.
    if (!m_file || m_file->SeekTo(kHeaderBytes) != kHeaderBytes) {
        m_lastError = kQNWaveErrorChunk;
        return false;
    }
    return true;
}

bool cWaveXA::ReadAll(u8** block, u32* count) {
    if (!block) {
        return false;
    }
    const u32 size = GetSize();
    *block = new (std::nothrow) u8[size == 0 ? 1 : size];
    if (!*block) {
        return false;
    }
    // Read may deliver less than the size, for instance after earlier reads; the block is kept and
    // count tells how many of its bytes are filled.
    const u32 got = Read(*block, size);
    if (count) {
        *count = got;
    }
    return true;
}
