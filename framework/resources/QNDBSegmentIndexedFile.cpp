#include "QNDBSegmentIndexedFile.h"

#include "QNByteOrder.h"

#include "platform/PlatFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr u32 kEntrySize = 20;
constexpr u32 kSlotsPerBlock = 1024;
constexpr u32 kIndexBlock = kSlotsPerBlock * kEntrySize; // 20480
constexpr u64 kOffsetLimit = 0xFFFFFFFFu;
constexpr u32 kDeleted = 0xFFFFFFFF;
// Data moves and copies go through a buffer of this size, never the whole area.
constexpr u32 kMoveBlock = 256 * 1024;
// Chunks of small writes grow to this size before a new one starts.
constexpr size_t kChunkSize = 64 * 1024;

void PutEntry(u8* at, const sQNResKey& key, u32 offset, u32 size) {
    QNPutU32(at, key.group);
    QNPutU32(at + 4, key.instance);
    QNPutU32(at + 8, key.type);
    QNPutU32(at + 12, offset);
    QNPutU32(at + 16, size);
}

sQNResKey EntryKey(const u8* at) {
    sQNResKey key;
    key.group = QNGetU32(at);
    key.instance = QNGetU32(at + 4);
    key.type = QNGetU32(at + 8);
    return key;
}

bool EntryIsDeleted(const u8* at) {
    return QNGetU32(at + 12) == kDeleted || QNGetU32(at + 16) == kDeleted;
}

} // namespace

// ---- cQNDBIndexedFileRecord ------------------------------------------------------------

cQNDBIndexedFileRecord::cQNDBIndexedFileRecord(cQNDBSegmentIndexedFile* segment,
                                               const sQNResKey* key, bool isNew, u32 offset,
                                               u32 size)
    : cQNDBRecord(key), m_segment(segment) {
    if (isNew) {
        m_isNew = true;
    } else {
        Init(key, offset, size);
    }
}

cQNDBIndexedFileRecord::~cQNDBIndexedFileRecord() {
    if (m_segment) {
        cQNAutoLock<cQNLockable> lock(*m_segment);
        std::erase(m_segment->m_readers, this);
    }
}

bool cQNDBIndexedFileRecord::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNDBIndexedFileRecord) {
        *out = static_cast<cIQNDBIndexedFileRecord*>(this);
        AddRef();
        return true;
    }
    return cQNDBRecord::QueryInterface(iid, out);
}

u32 cQNDBIndexedFileRecord::AddRef() {
    return cQNDBRecord::AddRef();
}

u32 cQNDBIndexedFileRecord::Release() {
    return cQNDBRecord::Release();
}

bool cQNDBIndexedFileRecord::GetSize(u32* out) {
    if (out) {
        *out = m_isNew ? GetBufferedSize() : m_storedSize;
    }
    return true;
}

// Reads stop at the record's end: a record never hands out its neighbour's bytes. The
// position is read under the segment's lock, since a store on another thread may move it.
bool cQNDBIndexedFileRecord::Read(void* buffer, u32 byteCount) {
    if (m_isNew || !m_segment) {
        return false;
    }
    cQNAutoLock<cQNLockable> lock(*m_segment);
    if (u64{m_position} + byteCount > m_end) {
        return false;
    }
    return m_segment->ReadAt(buffer, byteCount, &m_position);
}

bool cQNDBIndexedFileRecord::Write(const void* buffer, u32 byteCount) {
    if (byteCount == 0) {
        return true;
    }
    if (!buffer || m_bufferedSize + byteCount > kOffsetLimit) {
        return false;
    }
    const u8* bytes = static_cast<const u8*>(buffer);
    if (m_chunks.empty() || m_chunks.back().capacity() - m_chunks.back().size() < byteCount) {
        m_chunks.emplace_back();
        m_chunks.back().reserve(std::max<size_t>(kChunkSize, byteCount));
    }
    m_chunks.back().insert(m_chunks.back().end(), bytes, bytes + byteCount);
    m_bufferedSize += byteCount;
    return true;
}

bool cQNDBIndexedFileRecord::ForEachChunk(QNDBChunkCallback callback, void* context) {
    if (!callback) {
        return false;
    }
    for (const std::vector<u8>& chunk : m_chunks) {
        if (!callback(chunk.data(), static_cast<u32>(chunk.size()), context)) {
            return false;
        }
    }
    return true;
}

bool cQNDBIndexedFileRecord::IsNew() {
    return m_isNew;
}

void cQNDBIndexedFileRecord::Init(const sQNResKey* key, u32 offset, u32 size) {
    SetKey(key);
    m_position = offset;
    m_storedSize = size;
    m_end = std::min<u64>(u64{offset} + size, kOffsetLimit);
    m_chunks.clear();
    m_bufferedSize = 0;
    m_isNew = false;
}

u32 cQNDBIndexedFileRecord::GetBufferedSize() {
    return static_cast<u32>(m_bufferedSize);
}

// What is left of the record and of the file behind the position.
u64 cQNDBIndexedFileRecord::GetBytesLeft() {
    if (m_isNew || !m_segment) {
        return 0;
    }
    cQNAutoLock<cQNLockable> lock(*m_segment);
    const u64 end = std::min(m_end, m_segment->OpenFileSize());
    return end > m_position ? end - m_position : 0;
}

void cQNDBIndexedFileRecord::FollowMove(u64 from, u64 shift) {
    if (m_position >= from && u64{m_position} + shift <= kOffsetLimit) {
        m_position = static_cast<u32>(m_position + shift);
        m_end = std::min<u64>(m_end + shift, kOffsetLimit);
    } else {
        m_end = m_position;
    }
}

// ---- cQNDBSegmentIndexedFile: life and paths ----------------------------------------

cQNDBSegmentIndexedFile::cQNDBSegmentIndexedFile() = default;

cQNDBSegmentIndexedFile::cQNDBSegmentIndexedFile(cIQNString* path) : m_file(path), m_path(path) {}

cQNDBSegmentIndexedFile::~cQNDBSegmentIndexedFile() {
    Close();
    // Records still held read nothing more and no longer reach the segment.
    for (cQNDBIndexedFileRecord* reader : m_readers) {
        reader->m_segment = nullptr;
    }
}

bool cQNDBSegmentIndexedFile::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNDBSegmentFile) {
        *out = static_cast<cIQNDBSegmentFile*>(this);
        AddRef();
        return true;
    }
    return cQNDBSegment::QueryInterface(iid, out);
}

u32 cQNDBSegmentIndexedFile::AddRef() {
    return cQNDBSegment::AddRef();
}

u32 cQNDBSegmentIndexedFile::Release() {
    return cQNDBSegment::Release();
}

u64 cQNDBSegmentIndexedFile::IndexEnd(u32 entryCount) {
    return 4 + u64{kIndexBlock} * (entryCount / kSlotsPerBlock + 1);
}

void cQNDBSegmentIndexedFile::ExpandPath(cIQNString* path, bool literalPath, cQNString* out) {
    QNExpandSegmentPath(path, literalPath, true, out);
}

bool cQNDBSegmentIndexedFile::Open(u32 segmentId, cIQNString* path, bool literalPath) {
    if (m_isOpen) {
        return true;
    }
    while (m_accessCount > 0) {
        EndAccess();
    }
    m_index.clear();
    m_lowestKnown = false;
    m_entryCount = 0;
    ExpandPath(path, literalPath, &m_path);
    m_file.SetPath(&m_path);
    m_segmentId = segmentId;
    m_isOpen = true;
    if (!m_file.IsOpen() && !m_file.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead)) {
        return true; // no file: an empty segment
    }
    const bool loaded = LoadIndex();
    m_file.Close();
    if (!loaded) {
        // A file that is not a segment leaves the segment closed: nothing may write into a
        // file whose index was never read.
        m_index.clear();
        m_lowestKnown = false;
        m_entryCount = 0;
        m_isOpen = false;
    }
    return loaded;
}

// Reads the magic and the entries up to the terminator, a block at a time.
bool cQNDBSegmentIndexedFile::LoadIndex() {
    if (m_file.SeekToBegin() != 0) {
        return false;
    }
    const u32 size = m_file.GetSize();
    if (size == 0) {
        return true;
    }
    u8 magic[4];
    if (size == 0xFFFFFFFF || !m_file.Read(magic, 4) || QNGetU32(magic) != kQNIndexedFileMagic) {
        return false;
    }
    std::vector<u8> block(kIndexBlock);
    u32 count = 0;
    for (;;) {
        u32 got = kIndexBlock;
        if (!m_file.ReadSome(block.data(), &got)) {
            return false;
        }
        const u32 entries = got / kEntrySize;
        for (u32 i = 0; i < entries; ++i) {
            const u8* entry = block.data() + i * kEntrySize;
            const sQNResKey key = EntryKey(entry);
            if (QNResKeyIsNone(key)) {
                m_entryCount = count;
                return true;
            }
            ++count;
            if (!EntryIsDeleted(entry)) {
                m_index.try_emplace(key, sEntry{QNGetU32(entry + 12), QNGetU32(entry + 16)});
            }
        }
        // The file ended inside an entry or before the terminator.
        if (got < kIndexBlock) {
            return false;
        }
    }
}

bool cQNDBSegmentIndexedFile::Close() {
    if (m_isOpen) {
        while (m_accessCount > 0) {
            EndAccess();
        }
        if (m_file.IsOpen()) {
            m_file.Close();
        }
        m_index.clear();
        m_lowestKnown = false;
        m_entryCount = 0;
        m_isOpen = false;
    }
    return true;
}

u32 cQNDBSegmentIndexedFile::GetSegmentId() {
    return m_segmentId;
}

bool cQNDBSegmentIndexedFile::GetKeys(cIQNDBKeyList* list) {
    if (!list) {
        return false;
    }
    cQNAutoLock<cQNLockable> lock(*this);
    for (const auto& [key, entry] : m_index) {
        list->AddKey(&key);
    }
    return true;
}

bool cQNDBSegmentIndexedFile::OpenStore(bool openExisting, bool create) {
    if (openExisting && !create) {
        return OpenExisting(&m_path);
    }
    if (!openExisting && create) {
        return Create(&m_path);
    }
    return false;
}

bool cQNDBSegmentIndexedFile::GetPath(cIQNString* out) {
    if (out) {
        out->AssignFrom(&m_path);
    }
    return true;
}

bool cQNDBSegmentIndexedFile::OpenExisting(cIQNString* path) {
    if (m_isOpen) {
        return BeginAccess(false);
    }
    if (!path || !QNFileExists(path)) {
        return false;
    }
    return Open(0, path, true) && BeginAccess(false);
}

bool cQNDBSegmentIndexedFile::Create(cIQNString* path) {
    if (!m_isOpen) {
        cQNString own(path);
        if (!Open(0, &own, true)) {
            return false;
        }
    }
    return BeginAccess(true);
}

bool cQNDBSegmentIndexedFile::GetEntry(const sQNResKey* key, u32* offset, u32* size) {
    auto it = key ? m_index.find(*key) : m_index.end();
    if (it == m_index.end()) {
        return false;
    }
    if (offset) {
        *offset = it->second.offset;
    }
    if (size) {
        *size = it->second.size;
    }
    return true;
}

bool cQNDBSegmentIndexedFile::ReadRecordBytes(const sQNResKey* key, std::vector<u8>* out) {
    if (!key || !out) {
        return false;
    }
    cQNAutoLock<cQNLockable> lock(*this);
    auto it = m_index.find(*key);
    if (it == m_index.end() || !BeginAccess(false)) {
        return false;
    }
    const u64 fileSize = OpenFileSize();
    u32 position = it->second.offset;
    const u32 size = it->second.size;
    bool ok = position <= fileSize && size <= fileSize - position;
    if (ok) {
        out->resize(size);
        ok = size == 0 || ReadAt(out->data(), size, &position);
    }
    EndAccess();
    if (!ok) {
        out->clear();
    }
    return ok;
}

// ---- file access ----------------------------------------------------------------------

bool cQNDBSegmentIndexedFile::BeginAccess(bool write) {
    if (m_file.IsOpen()) {
        ++m_accessCount;
        return true;
    }
    bool ok = false;
    if (!write) {
        ok = m_file.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead);
    } else if (m_file.Open(kQNFileRead | kQNFileWrite, kQNFileOpenAlways, kQNFileShareRead)) {
        // A new or empty file gets the magic and the empty index area in one write, so
        // that a failure or a crash leaves an empty file or an empty segment, never a
        // magic alone (which no Open accepts).
        std::vector<u8> head(m_file.GetSize() == 0 ? 4 + kIndexBlock : 4, 0);
        QNPutU32(head.data(), kQNIndexedFileMagic);
        ok = m_file.SeekToBegin() == 0 && m_file.Write(head.data(), static_cast<u32>(head.size()));
        if (!ok) {
            if (head.size() > 4) {
                m_file.SetSize(0);
            }
            m_file.Close();
        }
    }
    if (!ok) {
        return false;
    }
    m_writable = write;
    ++m_accessCount;
    return true;
}

bool cQNDBSegmentIndexedFile::EndAccess() {
    if (m_accessCount == 0) {
        return true;
    }
    if (--m_accessCount > 0) {
        return true;
    }
    bool ok = true;
    m_writable = false;
    if (m_file.IsOpen() && !m_file.Close()) {
        ok = false;
    }
    return ok;
}

u64 cQNDBSegmentIndexedFile::OpenFileSize() {
    if (!m_file.IsOpen()) {
        return 0;
    }
    const u32 size = m_file.GetSize();
    return size == 0xFFFFFFFF ? 0 : size;
}

bool cQNDBSegmentIndexedFile::ReadAt(void* buffer, u32 byteCount, u32* position) {
    if (!position) {
        return false;
    }
    cQNAutoLock<cQNLockable> lock(*this);
    const u32 at = *position;
    if (!m_file.IsOpen() || m_file.SeekTo(at) != at) {
        return false;
    }
    *position = at + byteCount;
    return m_file.Read(buffer, byteCount);
}

bool cQNDBSegmentIndexedFile::WriteAt(u64 position, const void* bytes, u64 count) {
    if (position + count > kOffsetLimit) {
        return false;
    }
    const u32 at = static_cast<u32>(position);
    return m_file.SeekTo(at) == at && m_file.Write(bytes, static_cast<u32>(count));
}

bool cQNDBSegmentIndexedFile::WriteZeros(u64 position, u64 count) {
    static const std::vector<u8> zeros(kMoveBlock, 0);
    while (count > 0) {
        const u64 piece = std::min<u64>(count, zeros.size());
        if (!WriteAt(position, zeros.data(), piece)) {
            return false;
        }
        position += piece;
        count -= piece;
    }
    return true;
}

u32 cQNDBSegmentIndexedFile::GetRecordExtent(const sQNResKey* key) {
    cQNAutoLock<cQNLockable> lock(*this);
    auto it = key ? m_index.find(*key) : m_index.end();
    if (it == m_index.end() || !BeginAccess(false)) {
        return 0;
    }
    const u64 fileSize = OpenFileSize();
    EndAccess();
    const u64 start = it->second.offset;
    u64 stop = fileSize;
    for (const auto& [other, entry] : m_index) {
        if (&other != &it->first && entry.offset > start && entry.offset <= fileSize) {
            stop = std::min<u64>(stop, entry.offset);
        }
    }
    return stop > start ? static_cast<u32>(stop - start) : 0;
}

// ---- records ---------------------------------------------------------------------------

bool cQNDBSegmentIndexedFile::DoOpenRecord(const sQNResKey* key, cIQNDBRecord** out) {
    if (!key || !out) {
        return false;
    }
    auto it = m_index.find(*key);
    if (it == m_index.end() || !BeginAccess(false)) {
        return false;
    }
    auto* record = new cQNDBIndexedFileRecord(this, key, false, it->second.offset, it->second.size);
    record->AddRef();
    m_readers.push_back(record);
    *out = static_cast<cIQNDBRecord*>(record);
    return true;
}

// The record of the key is replaced only when the new one is closed: an abort, or a
// failed write, leaves it as it was.
bool cQNDBSegmentIndexedFile::DoCreateRecord(const sQNResKey* key, cIQNDBRecord** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    // The all-zero key would end the index and hide every entry behind it.
    if (!key || QNResKeyIsNone(*key) || !m_isOpen || !BeginAccess(true)) {
        return false;
    }
    auto* record = new cQNDBIndexedFileRecord(this, key, true, 0, 0);
    record->AddRef();
    *out = static_cast<cIQNDBRecord*>(record);
    return true;
}

bool cQNDBSegmentIndexedFile::DoCreateRecordAlt(const sQNResKey* key, cIQNDBRecord** out) {
    return DoCreateRecord(key, out);
}

bool cQNDBSegmentIndexedFile::DoCloseRecord(cIQNDBRecord** record) {
    if (!record || !*record) {
        return false;
    }
    auto* own = dynamic_cast<cQNDBIndexedFileRecord*>(*record);
    if (!own || own->GetSegment() != this) {
        return false;
    }
    *record = nullptr;
    // A record that replaces another while nothing else is in use leaves no dead space;
    // otherwise (or when that cannot be written) it is appended and the old entry marked.
    bool stored = !own->IsNew();
    if (!stored && m_accessCount == 1 && m_writable && m_index.count(*own->GetKey()) > 0) {
        stored = ReplaceInCopy(own);
    }
    stored = stored || AppendIndexEntry(own);
    own->Release();
    EndAccess();
    return stored;
}

bool cQNDBSegmentIndexedFile::DoAbortRecord(cIQNDBRecord** record) {
    if (!record || !*record) {
        return false;
    }
    auto* own = dynamic_cast<cQNDBIndexedFileRecord*>(*record);
    if (!own || own->GetSegment() != this) {
        return false;
    }
    *record = nullptr;
    own->Release();
    EndAccess();
    return true;
}

bool cQNDBSegmentIndexedFile::DoHasRecord(const sQNResKey* key) {
    return key && m_index.count(*key) > 0;
}

bool cQNDBSegmentIndexedFile::AppendIndexEntry(cIQNDBSerialRecord* record) {
    if (!record || !m_file.IsOpen() || !m_writable) {
        return false;
    }
    cIQNDBIndexedFileRecord* chunks = nullptr;
    if (!record->QueryInterface(kIID_IQNDBIndexedFileRecord, reinterpret_cast<void**>(&chunks))) {
        return false;
    }
    struct sRelease {
        cIQNDBIndexedFileRecord* p;
        ~sRelease() { p->Release(); }
    } release{chunks};
    const sQNResKey key = *record->GetKey();
    u32 size = 0;
    record->GetSize(&size);

    u32 n = m_entryCount;
    const u64 end = IndexEnd(n);
    const u32 reported = m_file.GetSize();
    if (reported == 0xFFFFFFFF) {
        return false;
    }
    u64 fileSize = reported;
    if (fileSize < end) {
        if (!WriteZeros(fileSize, end - fileSize)) {
            return false;
        }
        fileSize = end;
    }

    // Room for the entry and the terminator in slots n and n + 1. A full area grows by a
    // block; a foreign file whose data lies right behind its terminator is first given the
    // writer's layout, so that the two slots overwrite no record.
    const u64 lowest = LowestOffset();
    u64 from = end;
    u64 shift = 0;
    if ((n + 1) % kSlotsPerBlock == 0) {
        from = std::min(end, lowest);
        shift = end - from + kIndexBlock;
    } else if (lowest < 4 + u64{kEntrySize} * (n + 2)) {
        from = lowest;
        shift = end - from;
    }
    if (shift > 0) {
        if (!MoveDataUp(from, shift, fileSize)) {
            return false;
        }
        fileSize += shift;
        n = m_entryCount;
    }
    if (fileSize + size > kOffsetLimit) {
        return false;
    }

    // The bytes go first: a failure leaves only dead bytes behind the last record.
    struct sWriter {
        cQNDBSegmentIndexedFile* self;
        u64 position;
    } writer{this, fileSize};
    if (m_file.SeekTo(static_cast<u32>(fileSize)) != fileSize) {
        return false;
    }
    const bool written = chunks->ForEachChunk(
        [](const void* bytes, u32 length, void* context) {
            auto* w = static_cast<sWriter*>(context);
            w->position += length;
            return w->self->m_file.Write(bytes, length);
        },
        &writer);
    if (!written || writer.position != fileSize + size) {
        return false;
    }
    u8 entries[2 * kEntrySize] = {};
    PutEntry(entries, key, static_cast<u32>(fileSize), size);
    if (!WriteAt(4 + u64{kEntrySize} * n, entries, sizeof entries)) {
        return false;
    }
    m_entryCount = n + 1;

    // The old record of the key goes as an in-use delete would take it now. While its mark
    // is missing the file still answers the old record (the first entry wins), and so does
    // the index.
    const bool replaces = m_index.count(key) > 0;
    if (replaces && !MarkDeleted(&key, n)) {
        return false;
    }
    m_index[key] = sEntry{static_cast<u32>(fileSize), size};
    if (replaces) {
        m_lowestKnown = false;
    } else {
        m_lowest = std::min(m_lowest, fileSize);
    }
    return true;
}

u64 cQNDBSegmentIndexedFile::LowestOffset() {
    if (!m_lowestKnown) {
        m_lowest = std::numeric_limits<u64>::max();
        for (const auto& [key, entry] : m_index) {
            m_lowest = std::min<u64>(m_lowest, entry.offset);
        }
        m_lowestKnown = true;
    }
    return m_lowest;
}

bool cQNDBSegmentIndexedFile::MoveDataUp(u64 from, u64 shift, u64 fileSize) {
    Index moved;
    for (const auto& [key, entry] : m_index) {
        const u64 offset = entry.offset + shift;
        if (offset > kOffsetLimit) {
            return false;
        }
        moved.emplace_hint(moved.end(), key, sEntry{static_cast<u32>(offset), entry.size});
    }
    if (!ReplaceFile(moved, from + shift, {{from, fileSize}})) {
        return false;
    }
    m_index = std::move(moved);
    m_lowestKnown = false;
    m_entryCount = static_cast<u32>(m_index.size());
    for (cQNDBIndexedFileRecord* reader : m_readers) {
        reader->FollowMove(from, shift);
    }
    return true;
}

bool cQNDBSegmentIndexedFile::ReplaceFile(const Index& entries, u64 dataStart,
                                          std::initializer_list<sRange> ranges) {
    std::string tempPath;
    return WriteBeside(entries, dataStart, ranges, &tempPath) && RenameOver(tempPath);
}

bool cQNDBSegmentIndexedFile::WriteBeside(const Index& entries, u64 dataStart,
                                          std::initializer_list<sRange> ranges,
                                          std::string* tempPath) {
    const u64 headSize = 4 + u64{kEntrySize} * (entries.size() + 1);
    u64 total = dataStart;
    for (const sRange& range : ranges) {
        total += range.end > range.begin ? range.end - range.begin : 0;
    }
    if (dataStart < headSize || total > kOffsetLimit) {
        return false;
    }
    if (!plat::MakeTempFileBeside(m_path.Text(), "KX_", tempPath)) {
        return false;
    }
    cQNString tempName(*tempPath);
    cQNFile out(&tempName);
    bool ok = out.Open(kQNFileWrite, kQNFileTruncateExisting, 0);
    if (ok) {
        std::vector<u8> head(static_cast<size_t>(headSize), 0);
        QNPutU32(head.data(), kQNIndexedFileMagic);
        u8* at = head.data() + 4;
        for (const auto& [key, entry] : entries) {
            PutEntry(at, key, entry.offset, entry.size);
            at += kEntrySize;
        }
        ok = out.Write(head.data(), static_cast<u32>(head.size()));
        static const std::vector<u8> zeros(kMoveBlock, 0);
        for (u64 left = dataStart - headSize; ok && left > 0;) {
            const u32 piece = static_cast<u32>(std::min<u64>(left, zeros.size()));
            ok = out.Write(zeros.data(), piece);
            left -= piece;
        }
    }
    const bool wasOpen = m_file.IsOpen();
    if (ok && total > dataStart && !wasOpen) {
        ok = m_file.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead);
    }
    std::vector<u8> buffer;
    for (const sRange& range : ranges) {
        if (!ok || range.end <= range.begin) {
            continue;
        }
        buffer.resize(static_cast<size_t>(std::min<u64>(kMoveBlock, range.end - range.begin)));
        const u32 first = static_cast<u32>(range.begin);
        ok = m_file.SeekTo(first) == first;
        for (u64 position = range.begin; ok && position < range.end;) {
            const u32 piece = static_cast<u32>(std::min<u64>(buffer.size(), range.end - position));
            ok = m_file.Read(buffer.data(), piece) && out.Write(buffer.data(), piece);
            position += piece;
        }
    }
    if (!wasOpen && m_file.IsOpen()) {
        m_file.Close();
    }
    if (out.IsOpen() && !out.Close()) {
        ok = false;
    }
    if (!ok) {
        QNDeleteFile(&tempName);
    }
    return ok;
}

bool cQNDBSegmentIndexedFile::RenameOver(const std::string& tempPath) {
    cQNString tempName(tempPath);
    // The segment's own handle would keep the rename from replacing the file.
    const bool wasOpen = m_file.IsOpen();
    if (wasOpen) {
        m_file.Close();
    }
    // A rename that stands although the folder could not be flushed has replaced the file
    // all the same: the caller must then take the new index.
    const bool ok = plat::ReplaceFileByRename(tempPath, m_path.Text()) || !QNFileExists(&tempName);
    // A file that cannot be opened again leaves the accesses without a file: their reads and
    // writes fail and say so.
    if (wasOpen) {
        m_file.Open(m_writable ? kQNFileRead | kQNFileWrite : kQNFileRead, kQNFileOpenExisting,
                    kQNFileShareRead);
    }
    if (!ok) {
        QNDeleteFile(&tempName);
    }
    return ok;
}

// Every live entry of the key among the first slots is marked (a foreign file may hold the
// key twice; a shadow left unmarked would answer the key at the next Open). The marks go
// from the last to the first, so that a failure leaves the key answering its record.
bool cQNDBSegmentIndexedFile::MarkDeleted(const sQNResKey* key, u32 slots) {
    if (!m_file.IsOpen()) {
        return false;
    }
    std::vector<u64> found;
    std::vector<u8> block(kIndexBlock);
    u64 slot = 0;
    bool ended = false;
    while (!ended && slot < slots) {
        const u32 at = static_cast<u32>(4 + slot * kEntrySize);
        if (m_file.SeekTo(at) != at) {
            return false;
        }
        u32 got = kIndexBlock;
        if (!m_file.ReadSome(block.data(), &got)) {
            return false;
        }
        const u32 entries = got / kEntrySize;
        for (u32 i = 0; i < entries && slot < slots; ++i, ++slot) {
            const u8* entry = block.data() + i * kEntrySize;
            const sQNResKey entryKey = EntryKey(entry);
            if (QNResKeyIsNone(entryKey)) {
                ended = true;
                break;
            }
            if (QNResKeyEqual(entryKey, *key) && !EntryIsDeleted(entry)) {
                found.push_back(slot);
            }
        }
        if (got < kIndexBlock && !ended && slot < slots) {
            return false;
        }
    }
    u8 mark[kEntrySize];
    std::memset(mark, 0xFF, sizeof mark);
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        if (!m_writable || !WriteAt(4 + *it * kEntrySize, mark, sizeof mark)) {
            return false;
        }
    }
    return true;
}

bool cQNDBSegmentIndexedFile::DoDeleteRecord(const sQNResKey* key) {
    if (!key) {
        return false;
    }
    auto it = m_index.find(*key);
    if (it == m_index.end()) {
        return false;
    }
    if (m_accessCount > 0) {
        // In use: the entry is marked in place; the bytes stay as dead space.
        if (!MarkDeleted(key, m_entryCount)) {
            return false;
        }
        m_index.erase(it);
        m_lowestKnown = false;
        return true;
    }
    return Compact(key);
}

// Writes the file without the record under a "KX_" name beside it and renames that over
// the original: until the rename the original stays whole, and on any failure the file
// and the index are as they were.
bool cQNDBSegmentIndexedFile::Compact(const sQNResKey* key) {
    if (!BeginAccess(true)) {
        return false;
    }
    const u64 fileSize = OpenFileSize();
    EndAccess();
    Index compacted;
    u64 dataStart = 0;
    sRange kept[2];
    if (!PlanCompaction(key, fileSize, &compacted, &dataStart, kept) ||
        !ReplaceFile(compacted, dataStart, {kept[0], kept[1]})) {
        return false;
    }
    m_index = std::move(compacted);
    m_lowestKnown = false;
    m_entryCount = static_cast<u32>(m_index.size());
    return true;
}

bool cQNDBSegmentIndexedFile::PlanCompaction(const sQNResKey* key, u64 fileSize, Index* compacted,
                                             u64* dataStart, sRange kept[2]) {
    auto removed = m_index.find(*key);
    if (removed == m_index.end()) {
        return false;
    }
    const u64 start = removed->second.offset;

    // The range to remove runs to the next record, taking the dead space behind it.
    u64 stop = fileSize;
    bool sharedStart = false;
    u64 lowest = IndexEnd(m_entryCount);
    for (auto it = m_index.begin(); it != m_index.end(); ++it) {
        if (it == removed) {
            continue;
        }
        const u64 offset = it->second.offset;
        lowest = std::min(lowest, offset);
        if (offset == start) {
            sharedStart = true;
        } else if (offset > start && offset <= fileSize) {
            stop = std::min(stop, offset);
        }
    }
    if (sharedStart || start >= fileSize) {
        stop = start;
    }
    // Every byte of every remaining record is kept: the copy starts at the writer's index
    // end or at the lowest record, whichever comes first, and the data is placed behind
    // the new index.
    const u64 copyFrom = lowest;
    const u32 remaining = static_cast<u32>(m_index.size() - 1);
    const u64 indexBytes = u64{kEntrySize} * (remaining + 1);
    const u64 outStart = std::max(copyFrom, 4 + indexBytes);
    const u64 cutFrom = std::max(start, copyFrom);
    const u64 cutTo = std::min(std::max(stop, cutFrom), std::max(fileSize, cutFrom));
    auto newOffset = [&](u64 offset) {
        const u64 cut = std::clamp(offset, cutFrom, cutTo) - cutFrom;
        return outStart + (offset - copyFrom) - cut;
    };
    compacted->clear();
    for (auto it = m_index.begin(); it != m_index.end(); ++it) {
        if (it == removed) {
            continue;
        }
        const u64 offset = newOffset(it->second.offset);
        if (offset > kOffsetLimit) {
            return false;
        }
        compacted->emplace(it->first, sEntry{static_cast<u32>(offset), it->second.size});
    }
    *dataStart = outStart;
    kept[0] = {copyFrom, std::min(cutFrom, fileSize)};
    kept[1] = {cutTo, fileSize};
    return true;
}

// The file that deleting the old record and then storing the new one writes: the old record
// compacted away as a delete does when nothing is in use, then the new one appended, both in
// a file written beside the segment. Only the rename replaces the segment, so until then the stored
// record stays whole; on any failure the segment is as it was.
bool cQNDBSegmentIndexedFile::ReplaceInCopy(cIQNDBSerialRecord* record) {
    const sQNResKey key = *record->GetKey();
    Index compacted;
    u64 dataStart = 0;
    sRange kept[2];
    std::string tempPath;
    if (!PlanCompaction(&key, OpenFileSize(), &compacted, &dataStart, kept) ||
        !WriteBeside(compacted, dataStart, {kept[0], kept[1]}, &tempPath)) {
        return false;
    }
    cQNString tempName(tempPath);
    Index stored;
    u32 entries = 0;
    bool ok = false;
    {
        cQNDBSegmentIndexedFile copy;
        if (copy.Open(0, &tempName, true) && copy.BeginAccess(true)) {
            ok = copy.AppendIndexEntry(record);
            ok = copy.EndAccess() && ok;
        }
        stored = copy.m_index;
        entries = copy.m_entryCount;
        copy.Close();
    }
    if (!ok || !RenameOver(tempPath)) {
        QNDeleteFile(&tempName);
        return false;
    }
    m_index = std::move(stored);
    m_entryCount = entries;
    m_lowestKnown = false;
    return true;
}
