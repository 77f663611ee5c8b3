/*
 * Stores records as chunks of a single cQNChunkFile and allows one record in use at a time,
 * because all access shares that file's position. Open builds the key list by walking the file.
 * DoOpenRecord and DoCreateRecord then open the file, position it and set m_record, and the
 * record's Read and Write go straight to the chunk file. DoCloseRecord finishes a written chunk,
 * retires older chunks of the same key and closes the file; an abort takes the same path with the
 * chunk's key zeroed. m_writing tells the two kinds of record apart.
 */
#include "QNDBSegmentFileDB.h"

#include "QNResourcePaths.h"

#include <vector>

// ---- cQNDBFileDBRecord ------------------------------------------------------------------

cQNDBFileDBRecord::cQNDBFileDBRecord(cQNDBSegmentFileDB* segment, const sQNResKey* key,
                                     u32 dataStart, u32 dataEnd)
    : cQNDBRecord(key), m_segment(segment), m_position(dataStart), m_dataEnd(dataEnd) {}

// The size is not available from this kind of record: the answer is 0 and false.
bool cQNDBFileDBRecord::GetSize(u32* out) {
    if (out) {
        *out = 0;
    }
    return false;
}

// Reads stop at the chunk's end, as the records of the indexed file stop at theirs.
bool cQNDBFileDBRecord::Read(void* buffer, u32 byteCount) {
    // The length is tested before the file is touched, so a request that is too long consumes
    // nothing. With data [100, 110), a read of 4 leaves 6 bytes, and a read of 8 then fails with
    // the position still at 104.
    if (!m_segment || m_segment->m_writing || GetBytesLeft() < byteCount ||
        !m_segment->m_chunkFile->ReadRaw(buffer, byteCount)) {
        return false;
    }
    m_position += byteCount;
    return true;
}

bool cQNDBFileDBRecord::Write(const void* buffer, u32 byteCount) {
    return m_segment && m_segment->m_writing && m_segment->m_chunkFile->WriteRaw(buffer, byteCount);
}

u64 cQNDBFileDBRecord::GetBytesLeft() {
    // The comparison keeps the unsigned subtraction from wrapping when the position is at or past
    // the end; a writer, with both at 0, has 0 left.
    return m_position < m_dataEnd ? m_dataEnd - m_position : 0;
}

// ---- cQNDBSegmentFileDB: life -----------------------------------------------------------

cQNDBSegmentFileDB::cQNDBSegmentFileDB() = default;

// Sets up the file without walking it: m_keys stays empty until Open, or until a record is closed.
cQNDBSegmentFileDB::cQNDBSegmentFileDB(cIQNString* path)
    : m_path(path), m_chunkFile(std::make_unique<cQNChunkFile>(path)) {}

cQNDBSegmentFileDB::~cQNDBSegmentFileDB() {
    DropRecord();
}

bool cQNDBSegmentFileDB::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNDBSegmentFileDB) {
        *out = static_cast<cIQNDBSegmentFileDB*>(this);
        AddRef();
        return true;
    }
    return cQNDBSegment::QueryInterface(iid, out);
}

u32 cQNDBSegmentFileDB::AddRef() {
    return cQNDBSegment::AddRef();
}

u32 cQNDBSegmentFileDB::Release() {
    return cQNDBSegment::Release();
}

// A record still held by its user reads and writes nothing from now on.
void cQNDBSegmentFileDB::DropRecord() {
    if (m_record) {
        // Detaching comes first, since the release may destroy the record.
        m_record->Detach();
        m_record->Release();
        m_record = nullptr;
    }
    m_writing = false;
}

bool cQNDBSegmentFileDB::Open(u32 segmentId, cIQNString* path, bool literalPath) {
    cQNAutoLock<cQNLockable> lock(*this);
    std::string full = path ? std::string(path->Data(), path->Length()) : std::string();
    if (!literalPath) {
        full = QNDataDirectoryText() + full;
        QNExpandLanguage(&full);
    }
    m_segmentId = segmentId;
    // The old record has to be detached before its chunk file is replaced below.
    DropRecord();
    m_path = cQNString(full);
    m_chunkFile = std::make_unique<cQNChunkFile>(&m_path);
    m_keys.Clear();
    // GetKeys takes the lock that is already held here, so the lock must allow the same thread to
    // enter twice. If the file cannot be read the answer is false, but the path and chunk file are
    // set and a record can still be created.
    return GetKeys(&m_keys);
}

bool cQNDBSegmentFileDB::Close() {
    return true;
}

u32 cQNDBSegmentFileDB::GetSegmentId() {
    return m_segmentId;
}

// The walk over the closed file; while a record is in use its file is not walked.
bool cQNDBSegmentFileDB::GetKeys(cIQNDBKeyList* list) {
    cQNAutoLock<cQNLockable> lock(*this);
    // IsOpen is tested before OpenRead, so a walk never moves the position under a record in use.
    if (!list || !m_chunkFile || m_chunkFile->IsOpen() || !m_chunkFile->OpenRead()) {
        return false;
    }
    if (m_chunkFile->First()) {
        do {
            u8 chunk[20];
            if (m_chunkFile->ReadChunk(chunk, sizeof chunk)) {
                sQNResKey key;
                m_chunkFile->GetChunkKey(&key);
                if (!QNResKeyIsNone(key)) {
                    list->AddKey(&key);
                }
            }
        } while (m_chunkFile->Next());
    }
    m_chunkFile->Close();
    return true;
}

bool cQNDBSegmentFileDB::OpenStore(bool openExisting, bool create) {
    cQNAutoLock<cQNLockable> lock(*this);
    // Exactly one flag must be set: both are refused here, and neither falls through to false at
    // the end.
    if ((openExisting && create) || !m_chunkFile || m_record) {
        return false;
    }
    if (openExisting) {
        return m_chunkFile->OpenRead();
    }
    return create && m_chunkFile->Create(0, 0, 0);
}

bool cQNDBSegmentFileDB::Compact() {
    cQNAutoLock<cQNLockable> lock(*this);
    return m_chunkFile && !m_record && m_chunkFile->Compact();
}

// ---- records --------------------------------------------------------------------------

bool cQNDBSegmentFileDB::DoOpenRecord(const sQNResKey* key, cIQNDBRecord** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    // One record at a time; the all-zero key is a deleted chunk's.
    if (!key || QNResKeyIsNone(*key) || !m_chunkFile || m_record) {
        return false;
    }
    // The order matters: Find needs the open file, and the header is skipped so that the first
    // ReadRaw meets data.
    if (!m_chunkFile->OpenRead() || !m_chunkFile->Find(key) || !m_chunkFile->SkipChunkHeader()) {
        m_chunkFile->Close();
        return false;
    }
    const u32 start = m_chunkFile->GetChunkPos() + kQNChunkHeaderSize;
    // The chunk size counts the header, so it is added to the chunk's position and not to start: a
    // chunk at 1000 of size 200 ends at 1200.
    const u32 end = m_chunkFile->GetChunkPos() + m_chunkFile->GetChunkSize();
    m_record = new cQNDBFileDBRecord(this, key, start, end);
    m_record->AddRef(); // the segment's
    m_record->AddRef(); // the caller's
    *out = static_cast<cIQNDBRecord*>(m_record);
    return true;
}

// The chunk of the key that is stored now is replaced only once the new one is finished
// (at CloseRecord): an abort leaves it readable.
bool cQNDBSegmentFileDB::DoCreateRecord(const sQNResKey* key, cIQNDBRecord** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    if (!key || QNResKeyIsNone(*key) || !m_chunkFile || m_record) {
        return false;
    }
    if (!m_chunkFile->Create(0, 0, 0) || !m_chunkFile->BeginChunk(key)) {
        m_chunkFile->Close();
        return false;
    }
    // Set only once the chunk has begun, so the failure path above leaves the segment in its
    // reading state.
    m_writing = true;
    m_record = new cQNDBFileDBRecord(this, key, 0, 0);
    // Two references as in DoOpenRecord: DoCloseRecord gives back the caller's and DropRecord the
    // segment's.
    m_record->AddRef();
    m_record->AddRef();
    *out = static_cast<cIQNDBRecord*>(m_record);
    return true;
}

bool cQNDBSegmentFileDB::DoCreateRecordAlt(const sQNResKey* key, cIQNDBRecord** out) {
    return DoCreateRecord(key, out);
}

bool cQNDBSegmentFileDB::RetireEarlierChunks(const sQNResKey& key, u32 newChunk) {
    // The earlier chunks of the key, marked from the last to the first: a failure leaves the
    // key answering the record that was stored before.
    std::vector<u32> earlier;
    // The position test stops the search before the new chunk, which carries the same key and must
    // survive.
    for (bool found = m_chunkFile->Find(&key); found && m_chunkFile->GetChunkPos() < newChunk;
         found = m_chunkFile->FindNext(&key)) {
        earlier.push_back(m_chunkFile->GetChunkIndex());
    }
    // With earlier chunks 2 and 5, chunk 5 is erased first; should chunk 2 then fail, a search
    // still meets it before the new one.
    for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
        if (!m_chunkFile->GoTo(*it) || !m_chunkFile->EraseCurrentKey()) {
            return false;
        }
    }
    return true;
}

bool cQNDBSegmentFileDB::DoCloseRecord(cIQNDBRecord** record) {
    // With no record in use m_record is null and cannot match, so closing twice fails.
    if (!record || !*record || !m_chunkFile || *record != static_cast<cIQNDBRecord*>(m_record)) {
        return false;
    }
    // Copied, because the record may be gone after the releases below.
    const sQNResKey key = *m_record->GetKey();
    m_keys.AddKey(&key);
    bool ok = true;
    if (m_writing) {
        // Position and key are taken while the new chunk is still current; the searches in
        // RetireEarlierChunks move away from it.
        const u32 newChunk = m_chunkFile->GetChunkPos();
        sQNResKey finished;
        m_chunkFile->GetChunkKey(&finished);
        ok = m_chunkFile->Finalize();
        // An aborted record is finished as a deleted chunk and replaces nothing.
        if (ok && !QNResKeyIsNone(finished)) {
            ok = RetireEarlierChunks(key, newChunk);
        }
    }
    // Close stands first in the expression so that it runs even after an earlier failure.
    ok = m_chunkFile->Close() && ok;
    m_record->Release(); // the caller's
    *record = nullptr;
    DropRecord();
    return ok;
}

bool cQNDBSegmentFileDB::DoAbortRecord(cIQNDBRecord** record) {
    if (!record || !*record || !m_chunkFile || *record != static_cast<cIQNDBRecord*>(m_record)) {
        return false;
    }
    const sQNResKey none;
    // The zeroed key is what DoCloseRecord reads back to tell an abort from a normal close, so it
    // must be set before that call.
    m_chunkFile->SetChunkKey(&none);
    return DoCloseRecord(record);
}

bool cQNDBSegmentFileDB::DoHasRecord(const sQNResKey* key) {
    // Answered from the key list in memory, without opening the file.
    return key && m_keys.Contains(key);
}

bool cQNDBSegmentFileDB::DoDeleteRecord(const sQNResKey* key) {
    // Works only while a record is being written, when DoCreateRecord has the file open for
    // writing.
    if (!m_chunkFile || !m_writing) {
        return false;
    }
    return m_chunkFile->Delete(key);
}
