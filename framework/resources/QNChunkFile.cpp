/*
 * Stores keyed chunks end to end behind a fixed header and reads, deletes and compacts them. One
 * cursor (offset, key, size, index, valid flag) serves both the walk and the chunk being written:
 * First and Next move it, and ReadChunkHeader fills it and puts the file position back on the
 * chunk's start. WriteChunk and WriteRaw write at the file position of the moment, BeginChunk at
 * the end. Finalize puts the file's length into the header, and Close calls it when that is still
 * due. A chunk reaching past the file's end stops the walk until the file is opened anew.
 */
#include "QNChunkFile.h"

#include "QNByteOrder.h"

#include "platform/PlatFiles.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr u32 kHeaderLengthOffset = 20;
constexpr u32 kKeyBytes = 12;

void PutKey(u8* at, const sQNResKey& key) {
    QNPutU32(at, key.type);
    QNPutU32(at + 4, key.group);
    QNPutU32(at + 8, key.instance);
}

} // namespace

cQNChunkFile::cQNChunkFile() = default;

cQNChunkFile::cQNChunkFile(cIQNString* path) : m_file(path) {}

cQNChunkFile::~cQNChunkFile() {
    Close();
}

cIQNString* cQNChunkFile::GetPathString() {
    return m_file.GetPathString();
}

void cQNChunkFile::SetPath(cIQNString* path) {
    if (m_file.IsOpen()) {
        Close();
    }
    m_file.SetPath(path);
}

// ---- opening and closing --------------------------------------------------------------

bool cQNChunkFile::OpenRead() {
    if (!m_file.IsOpen()) {
        if (!m_file.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead)) {
            return false;
        }
        m_damaged = false;
        m_chunkOpen = false;
    }
    m_mode = kQNChunkModeRead;
    // Neither result is looked at: true means only that the file is open, and a caller that needs
    // a real chunk file tests m_header[0], as CopyLiveChunks does.
    ReadHeader();
    First();
    return true;
}

// Opens read-write; a file that holds anything but a chunk file is closed untouched.
bool cQNChunkFile::OpenForWriting() {
    if (m_file.IsOpen()) {
        return true;
    }
    if (!m_file.Open(kQNFileRead | kQNFileWrite, kQNFileOpenAlways, kQNFileShareRead)) {
        return false;
    }
    const u32 size = m_file.GetSize();
    u8 magic[4] = {};
    if (size == 0xFFFFFFFF ||
        (size > 0 && (m_file.SeekToBegin() != 0 || size < 4 || !m_file.Read(magic, 4) ||
                      QNGetU32(magic) != kQNChunkFileMagic))) {
        m_file.Close();
        return false;
    }
    m_damaged = false;
    m_chunkOpen = false;
    m_finalized = false;
    return true;
}

bool cQNChunkFile::Create(u32 id0, u32 id1, u32 id2) {
    if (!OpenForWriting()) {
        return false;
    }
    m_mode = kQNChunkModeWrite;
    if (!InitHeader(id0, id1, id2)) {
        return false;
    }
    // In a new file the walk finds no chunk, but it leaves the file position at 28, where the
    // first chunk belongs.
    First();
    return true;
}

bool cQNChunkFile::OpenAppend() {
    if (!OpenForWriting()) {
        return false;
    }
    m_mode = kQNChunkModeWrite;
    if ((!ReadHeader() || m_header[0] != kQNChunkFileMagic) && !InitHeader(1, 1, 1)) {
        return false;
    }
    return m_file.SeekToEnd() != 0xFFFFFFFF;
}

bool cQNChunkFile::IsOpen() {
    return m_file.IsOpen();
}

bool cQNChunkFile::Close() {
    if (!m_file.IsOpen()) {
        return true;
    }
    bool ok = true;
    // WriteChunk, WriteChunkRaw and WriteRaw clear m_finalized, so a Finalize already made is
    // repeated only when bytes came after it.
    if (m_mode == kQNChunkModeWrite && (!m_finalized || m_chunkOpen)) {
        ok = Finalize();
    }
    if (!m_file.Close()) {
        ok = false;
    }
    m_chunkOpen = false;
    return ok;
}

u32 cQNChunkFile::GetMode() {
    return m_mode;
}

bool cQNChunkFile::IsWriting() {
    return m_file.IsOpen() && m_mode == kQNChunkModeWrite;
}

// ---- the header -----------------------------------------------------------------------

bool cQNChunkFile::InitHeader(u32 id0, u32 id1, u32 id2) {
    if (!IsWriting()) {
        return false;
    }
    // The length word, at index 5 and so at byte 20, starts as 28, the size of a file without
    // chunks; Finalize brings it up to date.
    const u32 header[7] = {kQNChunkFileMagic, 3, id0, id1, id2, kQNChunkFileHeaderSize, 1};
    std::copy(std::begin(header), std::end(header), m_header);
    m_finalized = false;
    u8 bytes[kQNChunkFileHeaderSize];
    for (u32 i = 0; i < 7; ++i) {
        QNPutU32(bytes + 4 * i, header[i]);
    }
    return WriteAt(0, bytes, sizeof bytes);
}

bool cQNChunkFile::ReadHeader() {
    u8 bytes[kQNChunkFileHeaderSize];
    if (!m_file.IsOpen() || !SeekTo(0) || !m_file.Read(bytes, sizeof bytes)) {
        return false;
    }
    for (u32 i = 0; i < 7; ++i) {
        m_header[i] = QNGetU32(bytes + 4 * i);
    }
    return true;
}

// Compares the stored length with the real one. While chunks are being added the two differ until
// Finalize runs, so false does not by itself mean damage.
bool cQNChunkFile::IsLengthValid() {
    const bool opened = !m_file.IsOpen();
    if (opened && !OpenRead()) {
        return false;
    }
    const bool valid = ReadHeader() && FileSize() == m_header[5];
    if (opened) {
        Close();
    }
    return valid;
}

bool cQNChunkFile::HasId(u32 slot) {
    const bool opened = !m_file.IsOpen();
    if (opened && !OpenRead()) {
        return false;
    }
    const bool has = m_header[slot] != 0;
    if (opened) {
        Close();
    }
    return has;
}

bool cQNChunkFile::HasId0() {
    return HasId(2);
}

bool cQNChunkFile::HasId1() {
    return HasId(3);
}

bool cQNChunkFile::HasId2() {
    return HasId(4);
}

// ---- the current chunk ------------------------------------------------------------------

sQNResKey* cQNChunkFile::GetChunkKey(sQNResKey* out) {
    if (out) {
        *out = m_chunkKey;
    }
    return out;
}

void cQNChunkFile::SetChunkKey(const sQNResKey* key) {
    m_chunkKey = key ? *key : sQNResKey{};
}

u32 cQNChunkFile::GetChunkSize() {
    return m_chunkSize;
}

u32 cQNChunkFile::GetChunkDataSize() {
    return m_chunkSize < kQNChunkHeaderSize ? 0 : m_chunkSize - kQNChunkHeaderSize;
}

u32 cQNChunkFile::GetChunkIndex() {
    return m_chunkIndex;
}

// A header that cannot be read leaves no chunk behind: key and size are 0.
bool cQNChunkFile::ReadChunkHeader() {
    u8 bytes[kQNChunkHeaderSize];
    const bool read = m_file.IsOpen() && SeekTo(m_chunkPos) && m_file.Read(bytes, sizeof bytes);
    SeekTo(m_chunkPos);
    m_chunkValid = false;
    if (!read) {
        m_chunkKey = sQNResKey{};
        m_chunkSize = 0;
        return false;
    }
    m_chunkKey.type = QNGetU32(bytes);
    m_chunkKey.group = QNGetU32(bytes + 4);
    m_chunkKey.instance = QNGetU32(bytes + 8);
    m_chunkSize = QNGetU32(bytes + 12);
    // Only a header that was read can mark damage; finding no further header is the ordinary end
    // of the walk. The sum is taken in 64 bits: offset 28 and size 0xFFFFFFF0 would give 12 in 32
    // bits and pass.
    if (u64{m_chunkPos} + m_chunkSize > FileSize()) {
        m_damaged = true;
        return false;
    }
    m_chunkValid = true;
    return true;
}

bool cQNChunkFile::ReadChunk(void* buffer, u32 bufSize) {
    if (!buffer || bufSize < kQNChunkHeaderSize || !m_file.IsOpen() || m_damaged || !m_chunkValid) {
        return false;
    }
    u8* out = static_cast<u8*>(buffer);
    PutKey(out, m_chunkKey);
    QNPutU32(out + kKeyBytes, m_chunkSize);
    const u32 count = std::min(bufSize - kQNChunkHeaderSize, m_chunkSize);
    const bool read = SeekTo(m_chunkPos) && m_file.Read(out + kQNChunkHeaderSize, count);
    SeekTo(m_chunkPos);
    return read;
}

bool cQNChunkFile::ReadChunkData(void* buffer, u32 count) {
    if (!m_file.IsOpen() || m_damaged || !m_chunkValid || (count > 0 && !buffer)) {
        return false;
    }
    // Asking for more than the chunk holds is no failure: a request of 100 from a chunk of size 40
    // reads 24 and answers true, so the caller needs GetChunkDataSize to know how much came.
    const u32 n = std::min(count, GetChunkDataSize());
    const bool read = SeekTo(m_chunkPos + kQNChunkHeaderSize) && m_file.Read(buffer, n);
    SeekTo(m_chunkPos);
    return read;
}

// Leaves the file position on the chunk's data, so that ReadRaw can take it in pieces; ReadRaw
// itself knows no chunk end.
bool cQNChunkFile::SkipChunkHeader() {
    return m_file.IsOpen() && m_chunkValid && SeekTo(m_chunkPos + kQNChunkHeaderSize);
}

// ---- the walk -------------------------------------------------------------------------

cQNChunkFile::sChunkState cQNChunkFile::SaveChunk() const {
    return {m_chunkPos, m_chunkKey, m_chunkSize, m_chunkIndex, m_chunkValid};
}

void cQNChunkFile::RestoreChunk(const sChunkState& state) {
    m_chunkPos = state.pos;
    m_chunkKey = state.key;
    m_chunkSize = state.size;
    m_chunkIndex = state.index;
    m_chunkValid = state.valid;
}

// True tells only that the walk could start; whether a first chunk is there is in m_chunkValid,
// which Find and CopyLiveChunks test on top.
bool cQNChunkFile::First() {
    if (!m_file.IsOpen() || m_damaged) {
        return false;
    }
    m_chunkIndex = 0;
    m_chunkPos = kQNChunkFileHeaderSize;
    SeekTo(m_chunkPos);
    ReadChunkHeader();
    return true;
}

bool cQNChunkFile::Next() {
    // A size of 0 would lead back to the same chunk for ever.
    if (!m_file.IsOpen() || m_damaged || !m_chunkValid || m_chunkSize < 1 ||
        m_chunkSize > kQNChunkMaxSize) {
        return false;
    }
    const sChunkState current = SaveChunk();
    // Sizes count the header, so the size alone leads to the next chunk: offset 28 and size 40
    // give 68.
    m_chunkPos = current.pos + current.size;
    if (ReadChunkHeader()) {
        m_chunkIndex = current.index + 1;
        return true;
    }
    // At the end of the file the cursor goes back to the last chunk rather than to nothing, so its
    // key and data can still be read.
    RestoreChunk(current);
    SeekTo(m_chunkPos);
    return false;
}

// Chunks hold no link backwards, so this walks again from the front: from index 3 it takes First
// and two Next. At index 0 it stays on the first chunk.
bool cQNChunkFile::Previous() {
    return GoTo(m_chunkIndex > 0 ? m_chunkIndex - 1 : 0);
}

// Begins at the front each time and so finds the first of several chunks with one key; FindNext
// goes on from there. A miss leaves the cursor on the last chunk reached.
bool cQNChunkFile::Find(const sQNResKey* key) {
    if (!key || !First() || !m_chunkValid) {
        return false;
    }
    while (!QNResKeyEqual(m_chunkKey, *key)) {
        if (!Next()) {
            return false;
        }
    }
    return true;
}

bool cQNChunkFile::FindNext(const sQNResKey* key) {
    if (!key) {
        return false;
    }
    do {
        if (!Next()) {
            return false;
        }
    } while (!QNResKeyEqual(m_chunkKey, *key));
    return true;
}

bool cQNChunkFile::FindKey(const sQNResKey* key) {
    return Find(key);
}

bool cQNChunkFile::GoTo(u32 index) {
    if (!First()) {
        return false;
    }
    for (u32 i = 0; i < index; ++i) {
        if (!Next()) {
            return false;
        }
    }
    return true;
}

u32 cQNChunkFile::CountChunks() {
    const bool opened = !m_file.IsOpen();
    if (opened && !OpenRead()) {
        return 0;
    }
    // Counts the moves from chunk to chunk, not the chunks: three chunks give 2, and a single
    // chunk gives 0 like an empty file.
    u32 steps = 0;
    if (First()) {
        while (Next()) {
            ++steps;
        }
        First();
    }
    if (opened) {
        Close();
    }
    return steps;
}

// ---- writing --------------------------------------------------------------------------

bool cQNChunkFile::WriteChunkRaw(u8* buffer, u32 count) {
    // The caller's buffer holds 16 + count bytes: the key already in the first 12, the data from
    // byte 16. Only the size word between them is filled in here. The largest count is 32752.
    if (!IsWriting() || !buffer || u64{count} + kQNChunkHeaderSize > kQNChunkMaxSize) {
        return false;
    }
    QNPutU32(buffer + kKeyBytes, count + kQNChunkHeaderSize);
    m_finalized = false;
    return m_file.Write(buffer, count + kQNChunkHeaderSize);
}

bool cQNChunkFile::WriteChunk(const sQNResKey* key, const void* data, u32 count) {
    if (!IsWriting() || !key || (count > 0 && !data) ||
        u64{count} + kQNChunkHeaderSize > kQNChunkMaxSize) {
        return false;
    }
    std::vector<u8> chunk(kQNChunkHeaderSize + count);
    PutKey(chunk.data(), *key);
    QNPutU32(chunk.data() + kKeyBytes, count + kQNChunkHeaderSize);
    if (count > 0) {
        std::memcpy(chunk.data() + kQNChunkHeaderSize, data, count);
    }
    m_finalized = false;
    return m_file.Write(chunk.data(), static_cast<u32>(chunk.size()));
}

// The size is not known yet, so a header with size 16 holds the place until FinishChunk writes the
// real one. Only one start offset is kept: Finalize has to end this chunk before the next
// BeginChunk.
bool cQNChunkFile::BeginChunk(const sQNResKey* key) {
    if (!IsWriting() || !key) {
        return false;
    }
    const u32 end = m_file.SeekToEnd();
    if (end == 0xFFFFFFFF) {
        return false;
    }
    m_chunkPos = end;
    m_chunkKey = *key;
    m_chunkSize = kQNChunkHeaderSize;
    if (!WriteChunk(key, nullptr, 0)) {
        return false;
    }
    m_chunkOpen = true;
    return true;
}

bool cQNChunkFile::WriteRaw(const void* buffer, u32 count) {
    if (!IsWriting() || (count > 0 && !buffer)) {
        return false;
    }
    // A begun chunk may not grow beyond what the walk can step over.
    if (m_chunkOpen && u64{m_file.GetPosition()} + count - m_chunkPos > kQNChunkMaxSize) {
        return false;
    }
    m_finalized = false;
    return count == 0 || m_file.Write(buffer, count);
}

bool cQNChunkFile::ReadRaw(void* buffer, u32 count) {
    return m_file.IsOpen() && (count == 0 || (buffer && m_file.Read(buffer, count)));
}

bool cQNChunkFile::FinishChunk() {
    // The file position marks the end of the chunk, so it must stand behind the last data byte:
    // begun at 28 with 100 bytes written, it is 144 and the size becomes 116.
    const u32 position = m_file.GetPosition();
    if (position == 0xFFFFFFFF || position < m_chunkPos) {
        return false;
    }
    m_chunkSize = position - m_chunkPos;
    u8 header[kQNChunkHeaderSize];
    PutKey(header, m_chunkKey);
    QNPutU32(header + kKeyBytes, m_chunkSize);
    m_chunkOpen = false;
    if (WriteAt(m_chunkPos, header, sizeof header)) {
        return true;
    }
    // A chunk left with the size 16 would hide everything behind it from the walk (its data
    // would be read as the next chunk): it goes.
    m_file.SetSize(m_chunkPos);
    return false;
}

// Only a chunk begun by BeginChunk is given its size: without one, the chunk at the walk's
// position is left as it is.
bool cQNChunkFile::Finalize() {
    if (!IsWriting()) {
        return false;
    }
    bool ok = !m_chunkOpen || FinishChunk();
    // Taken after FinishChunk, which may have cut the file back.
    const u32 size = FileSize();
    u8 length[4];
    QNPutU32(length, size);
    ok = WriteAt(kHeaderLengthOffset, length, 4) && ok;
    m_header[5] = size;
    m_finalized = true;
    // The header writes moved the position; later chunks go on from the end.
    if (m_file.SeekToEnd() == 0xFFFFFFFF) {
        ok = false;
    }
    return ok;
}

// Writes at the file position, which must stand on the chunk's start, as Find leaves it. The size
// stays, so the walk still steps over the erased chunk, and its room is freed by Compact.
bool cQNChunkFile::EraseCurrentKey() {
    if (!IsWriting()) {
        return false;
    }
    static const u8 zeros[kKeyBytes] = {};
    return m_file.Write(zeros, kKeyBytes);
}

// A chunk being written stays the current one, with the file position where it goes on.
bool cQNChunkFile::Delete(const sQNResKey* key) {
    if (!key || QNResKeyIsNone(*key)) {
        return false;
    }
    const bool writing = m_chunkOpen;
    const sChunkState begun = SaveChunk();
    const u32 position = m_file.GetPosition();
    bool erased = Find(key) && EraseCurrentKey();
    if (writing) {
        RestoreChunk(begun);
        erased = SeekTo(position) && erased;
    }
    return erased;
}

// ---- compaction -------------------------------------------------------------------------

// Copies every live chunk the walk reaches; false unless the walk reaches the file's end
// over well-formed chunks, so that no chunk is lost behind one it cannot step over.
bool cQNChunkFile::CopyLiveChunks(cQNChunkFile* into) {
    if (!ReadHeader() || m_header[0] != kQNChunkFileMagic || !First()) {
        return false;
    }
    const u32 size = FileSize();
    // No first chunk is accepted only for a bare header of 28 bytes; other bytes behind it would
    // be lost.
    if (!m_chunkValid) {
        return !m_damaged && size == kQNChunkFileHeaderSize;
    }
    std::vector<u8> data;
    for (;;) {
        if (m_chunkSize < kQNChunkHeaderSize || m_chunkSize > kQNChunkMaxSize) {
            return false;
        }
        if (!QNResKeyIsNone(m_chunkKey)) {
            data.resize(GetChunkDataSize());
            if (!ReadChunkData(data.data(), static_cast<u32>(data.size())) ||
                !into->WriteChunk(&m_chunkKey, data.data(), static_cast<u32>(data.size()))) {
                return false;
            }
        }
        // Reaching the size exactly proves that nothing is left over: with the last chunk at 68
        // and of size 16 the file must be 84 bytes long.
        if (u64{m_chunkPos} + m_chunkSize == size) {
            return true;
        }
        if (!Next()) {
            return false;
        }
    }
}

bool cQNChunkFile::Compact() {
    if (m_file.IsOpen() || !OpenRead()) {
        return false;
    }
    const std::string target = m_file.GetPathText();
    std::string temp;
    if (!plat::MakeTempFileBeside(target, "KX_", &temp)) {
        Close();
        return false;
    }
    cQNString tempPath(temp);
    bool ok = false;
    {
        cQNChunkFile copy(&tempPath);
        ok = copy.Create(0, 0, 0) && CopyLiveChunks(&copy);
        // Close finishes the copy's header and reports failed writes, which the destructor could
        // not pass on; the call stands first so that it runs after a failed copy too.
        ok = copy.Close() && ok;
    }
    ok = Close() && ok;
    ok = ok && plat::ReplaceFileByRename(temp, target);
    if (!ok) {
        QNDeleteFile(&tempPath);
    }
    return ok;
}

// ---- file access ------------------------------------------------------------------------

u32 cQNChunkFile::FileSize() {
    // A size that cannot be had counts as 0, so ReadChunkHeader then takes a chunk as damaged
    // rather than walking on.
    const u32 size = m_file.IsOpen() ? m_file.GetSize() : 0;
    return size == 0xFFFFFFFF ? 0 : size;
}

bool cQNChunkFile::SeekTo(u32 offset) {
    return m_file.SeekTo(offset) == offset;
}

bool cQNChunkFile::WriteAt(u32 offset, const void* bytes, u32 count) {
    return SeekTo(offset) && m_file.Write(bytes, count);
}
