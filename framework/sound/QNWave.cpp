/*
 * Opens a RIFF WAVE file, checks that it holds playable PCM and hands out its sample bytes. Init
 * walks the chunks with Descend and leaves the position at the first data byte; Read and ReadAll
 * then use up m_dataLeft, and ReadPrepare goes back to the start of the data. SeekTo merely moves
 * m_position, and ReadSome does the file access, refilling a buffer when the position lies outside
 * it. Init has to come first, and Close before another Init. The two format functions do not
 * depend on the class.
 */
#include "QNWave.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr u32 kBufferBytes = 8192;

// The first character lands in the lowest byte, as QNWaveLe32 reads it from a file: "RIFF" gives
// 0x46464952. Going through u8 keeps a negative char from spreading its sign over the upper bytes.
constexpr u32 FourCC(char a, char b, char c, char d) {
    return static_cast<u32>(static_cast<u8>(a)) | static_cast<u32>(static_cast<u8>(b)) << 8 |
           static_cast<u32>(static_cast<u8>(c)) << 16 | static_cast<u32>(static_cast<u8>(d)) << 24;
}

constexpr u32 kRiff = FourCC('R', 'I', 'F', 'F');
constexpr u32 kList = FourCC('L', 'I', 'S', 'T');
constexpr u32 kWave = FourCC('W', 'A', 'V', 'E');
// Ids are four bytes long, so the trailing space is part of this one.
constexpr u32 kFmt = FourCC('f', 'm', 't', ' ');
constexpr u32 kDataId = FourCC('d', 'a', 't', 'a');

} // namespace

// Needs 16 readable bytes and checks nothing; callers pass the result to QNIsPlayablePcm before
// relying on it. The extra size is not among those bytes and is set to 0.
sQNWaveFormat QNWaveFormatFrom(const u8* fields) {
    sQNWaveFormat format;
    format.formatTag = QNWaveLe16(fields);
    format.channels = QNWaveLe16(fields + 2);
    format.samplesPerSec = QNWaveLe32(fields + 4);
    format.avgBytesPerSec = QNWaveLe32(fields + 8);
    format.blockAlign = QNWaveLe16(fields + 12);
    format.bitsPerSample = QNWaveLe16(fields + 14);
    format.extraSize = 0;
    return format;
}

bool QNIsPlayablePcm(const sQNWaveFormat& f) {
    if (f.formatTag != plat::kWaveFormatPcm || (f.channels != 1 && f.channels != 2) ||
        (f.bitsPerSample != 8 && f.bitsPerSample != 16)) {
        return false;
    }
    // Two channels of 16 bits make 4, so 22050 frames a second must state 88200 bytes. The limit
    // on the rate keeps the product at 400000 or less, far from overflowing u32.
    const u32 align = f.channels * f.bitsPerSample / 8u;
    return f.blockAlign == align && f.samplesPerSec != 0 && f.samplesPerSec <= 100000 &&
           f.avgBytesPerSec == f.samplesPerSec * align;
}

cQNWave::cQNWave() = default;

cQNWave::~cQNWave() {
    Close();
}

// The reader must have been created with new, and the caller's pointer is dead afterwards.
void cQNWave::Destroy() {
    delete this;
}

u32 cQNWave::GetLastError() {
    return m_lastError;
}

const sQNWaveFormat* cQNWave::GetFormat() {
    return &m_format;
}

u32 cQNWave::GetSize() {
    return m_dataLeft;
}

bool cQNWave::Close() {
    m_lastError = kQNWaveErrorNone;
    if (!m_file) {
        return false;
    }
    m_file.reset();
    m_buffer.reset();
    // An empty buffer covers no position, so nothing of the old file can be served from it.
    m_bufferLength = 0;
    m_dataLeft = 0;
    return true;
}

// Touches no file. The end itself is a valid position, where reads deliver nothing; a refused
// offset leaves the position as it was.
bool cQNWave::SeekTo(u64 offset) {
    if (offset > m_fileSize) {
        return false;
    }
    m_position = offset;
    return true;
}

u32 cQNWave::ReadSome(void* out, u32 bytes) {
    u8* dest = static_cast<u8*>(out);
    u32 done = 0;
    while (done < bytes) {
        if (m_position < m_bufferStart || m_position >= m_bufferStart + m_bufferLength) {
            // Refill at the position; a read of nothing is the end of the file.
            if (m_position >= m_fileSize || m_position > 0x7FFFFFFFu ||
                m_file->SeekTo(static_cast<u32>(m_position)) != m_position) {
                break;
            }
            // Goes in as the bytes wanted and comes back as the bytes delivered, which may be
            // fewer near the end of the file.
            u32 got = kBufferBytes;
            if (!m_file->ReadSome(m_buffer.get(), &got) || got == 0) {
                break;
            }
            m_bufferStart = m_position;
            m_bufferLength = got;
        }
        const u32 offset = static_cast<u32>(m_position - m_bufferStart);
        // A request can span refills: with a full buffer from offset 0 and the position at 8190,
        // 10 bytes are copied as 2, then 8 after a refill at 8192.
        const u32 n = std::min(bytes - done, m_bufferLength - offset);
        std::memcpy(dest + done, m_buffer.get() + offset, n);
        done += n;
        m_position += n;
    }
    return done;
}

bool cQNWave::ReadExact(void* out, u32 bytes) {
    return ReadSome(out, bytes) == bytes;
}

// At the current position: the next chunk, or with findId the first chunk of that id,
// inside the parent when one is given.
bool cQNWave::Descend(sChunk* chunk, const sChunk* parent, u32 findId) {
    // Without a parent the bound is the largest u64, so only the end of the file stops the search.
    const u64 parentEnd = parent ? parent->dataOffset + parent->size : ~0ull;
    for (;;) {
        if (m_position + 8 > parentEnd) {
            return false;
        }
        u8 header[8];
        if (!ReadExact(header, 8)) {
            return false;
        }
        chunk->id = QNWaveLe32(header);
        chunk->size = QNWaveLe32(header + 4);
        chunk->dataOffset = m_position;
        chunk->formType = 0;
        if (findId == 0 || chunk->id == findId) {
            // Reading the form type leaves the position at the first child, ready for a Descend
            // with this chunk as parent.
            if (chunk->id == kRiff || chunk->id == kList) {
                u8 form[4];
                if (!ReadExact(form, 4)) {
                    return false;
                }
                chunk->formType = QNWaveLe32(form);
            }
            return true;
        }
        // Skip the chunk and its pad byte; past the end of the file is no chunk at all.
        const u64 next = chunk->dataOffset + chunk->size + (chunk->size & 1);
        if (!SeekTo(next)) {
            return false;
        }
    }
}

// Works from the chunk's own offsets, so it does not matter how much of the chunk was read. Data
// of 5 bytes at offset 100 leads to 100 + 5 + 1 = 106.
bool cQNWave::Ascend(const sChunk& chunk) {
    return SeekTo(chunk.dataOffset + chunk.size + (chunk.size & 1));
}

bool cQNWave::FindData() {
    // Starts at the first child, just past the 4-byte form type, wherever the position was; that
    // is what lets ReadPrepare rewind.
    if (!SeekTo(m_riff.dataOffset + 4) || !Descend(&m_data, &m_riff, kDataId)) {
        m_dataLeft = 0;
        return false;
    }
    // A size beyond what the file holds would size buffers for data that is not there.
    const u64 held = m_fileSize - m_data.dataOffset;
    // A chunk that claims 1000 bytes with 600 left in the file counts as 600.
    m_dataLeft = static_cast<u32>(std::min<u64>(m_data.size, held));
    return true;
}

bool cQNWave::Init(const char* path) {
    if (m_file) {
        m_lastError = kQNWaveErrorAlreadyOpen;
        return false;
    }
    m_lastError = kQNWaveErrorNone;
    m_file.reset(new (std::nothrow) cQNFile(path ? path : ""));
    m_buffer.reset(new (std::nothrow) u8[kBufferBytes]);
    if (!m_file || !m_buffer || !m_file->Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead)) {
        // Dropping the file lets a later Init try again instead of failing as already open.
        m_file.reset();
        m_lastError = kQNWaveErrorRead;
        return false;
    }
    m_fileSize = m_file->GetSize();
    m_bufferStart = 0;
    m_bufferLength = 0;
    m_position = 0;
    m_dataLeft = 0;
    // Takes the first chunk whatever its id, so a file of another kind is reported below as a
    // format error and not as a missing chunk.
    if (!Descend(&m_riff, nullptr, 0)) {
        m_lastError = kQNWaveErrorChunk;
        return false;
    }
    if (m_riff.id != kRiff || m_riff.formType != kWave) {
        m_lastError = kQNWaveErrorFormat;
        return false;
    }
    sChunk fmt;
    if (!Descend(&fmt, &m_riff, kFmt)) {
        m_lastError = kQNWaveErrorChunk;
        return false;
    }
    // A longer chunk is accepted; its first 16 bytes are used and the rest is skipped.
    if (fmt.size < 16) {
        m_lastError = kQNWaveErrorFormat;
        return false;
    }
    u8 raw[16];
    if (!ReadExact(raw, 16)) {
        m_lastError = kQNWaveErrorRead;
        return false;
    }
    const sQNWaveFormat format = QNWaveFormatFrom(raw);
    if (!QNIsPlayablePcm(format)) {
        m_lastError = kQNWaveErrorFormat;
        return false;
    }
    // Stored only once accepted, so GetFormat never shows a rejected format.
    m_format = format;
    if (!Ascend(fmt) || !FindData()) {
        m_lastError = kQNWaveErrorChunk;
        return false;
    }
    return m_lastError == kQNWaveErrorNone;
}

u32 cQNWave::Read(void* destination, u32 bytes) {
    if (m_dataLeft == 0 || !m_file || !destination) {
        return 0;
    }
    // The limit keeps a read from running on into chunks that follow the data. The count is in
    // bytes and is not rounded to whole frames.
    const u32 n = std::min(bytes, m_dataLeft);
    m_dataLeft -= n;
    return ReadSome(destination, n);
}

bool cQNWave::ReadPrepare() {
    if (!m_file || !FindData()) {
        m_lastError = kQNWaveErrorChunk;
        return false;
    }
    return true;
}

bool cQNWave::ReadAll(u8** block, u32* count) {
    if (!block) {
        return false;
    }
    // With no data left a one-byte block is still allocated, so the caller gets a real pointer to
    // free.
    const u32 size = GetSize();
    *block = new (std::nothrow) u8[size == 0 ? 1 : size];
    if (!*block) {
        return false;
    }
    const u32 got = Read(*block, size);
    if (count) {
        *count = got;
    }
    if (got < size) {
        delete[] * block;
        *block = nullptr;
    }
    return true;
}
