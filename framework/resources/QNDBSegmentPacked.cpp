/*
 * Holds a group of records in one memory block and converts it to and from a compressed parent
 * record. The block starts with an entry count and directory offset, followed by the record bytes
 * and then the directory. A loaded segment hands out readers that point straight into the block; a
 * new one lets a single writer fill the block's free end while further writers collect their bytes
 * in chunks, copied in later. Saving places what is still open, appends the directory, packs the
 * block and unloads it. Since records keep raw pointers into the block, growing it must rebase the
 * writer and freeing it must detach them.
 */
#include "QNDBSegmentPacked.h"

#include "QNByteOrder.h"

#include "QNLZCompressor.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr u32 kHeader = 8;     // entry count, directory offset
constexpr u32 kEntrySize = 16; // type, group, instance, offset
// Sizes and offsets in the block are 32 bits wide. LoadFromRecord also uses this value to mean
// that the record's size is not known.
constexpr u64 kSizeLimit = 0xFFFFFFFFu;
// A parent record whose size is not known is read in pieces of this size, so that a claimed
// length is never allocated before its bytes arrive.
constexpr u32 kReadPiece = 64 * 1024;

// The codec's compressor object, made by class id as the method asks.
cIQNCompressor* MakeCompressor() {
    // The caller releases the object. Null comes back when there is no COM object or the class
    // cannot be created.
    cIQNCOM* com = QNCOM();
    cIQNCompressor* compressor = nullptr;
    if (!com || !com->CreateInstance(kCLSID_QNLZCompressor, kIID_IQNCompressor,
                                     reinterpret_cast<void**>(&compressor))) {
        return nullptr;
    }
    return compressor;
}

} // namespace

// ---- cQNDBPackedRecord ------------------------------------------------------------------

cQNDBPackedRecord::cQNDBPackedRecord(cQNDBSegmentPacked* segment, const sQNResKey* key, u8* pointer,
                                     u32 room, bool isWriter)
    : cQNDBRecord(key), m_segment(segment), m_start(pointer), m_cursor(pointer),
      m_isWriter(isWriter), m_remaining(room), m_room(room) {}

bool cQNDBPackedRecord::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNDBPackedRecord) {
        *out = static_cast<cIQNDBPackedRecord*>(this);
        AddRef();
        return true;
    }
    return cQNDBRecord::QueryInterface(iid, out);
}

u32 cQNDBPackedRecord::AddRef() {
    return cQNDBRecord::AddRef();
}

u32 cQNDBPackedRecord::Release() {
    return cQNDBRecord::Release();
}

const sQNResKey* cQNDBPackedRecord::GetKey() {
    return cQNDBRecord::GetKey();
}

// A reader reaches to the end of the block; a writer holds what it wrote.
bool cQNDBPackedRecord::GetSize(u32* out) {
    if (out) {
        *out = m_isWriter ? Written() : m_room;
    }
    return true;
}

// A read is all or nothing: asking for 20 bytes with 12 left copies none and leaves the cursor
// where it is. A detached record fails even for zero bytes.
bool cQNDBPackedRecord::Read(void* buffer, u32 byteCount) {
    if (m_isWriter || !m_start || byteCount > m_remaining) {
        return false;
    }
    if (byteCount > 0) {
        std::memcpy(buffer, m_cursor, byteCount);
    }
    m_cursor += byteCount;
    m_remaining -= byteCount;
    return true;
}

bool cQNDBPackedRecord::Write(const void* buffer, u32 byteCount) {
    if (!m_isWriter || !m_segment) {
        return false;
    }
    if (byteCount == 0) {
        return true;
    }
    if (!buffer) {
        return false;
    }
    // The segment moves the block and rebases this writer.
    if (byteCount > m_remaining && !m_segment->GrowBy(u64{byteCount} - m_remaining)) {
        return false;
    }
    // GrowBy rebases the segment's current writer and no other, so the room is tested again before
    // copying. With 10 bytes left and 50 to write, it was asked for 40 more.
    if (!m_start || byteCount > m_remaining) {
        return false;
    }
    std::memcpy(m_cursor, buffer, byteCount);
    m_cursor += byteCount;
    m_remaining -= byteCount;
    return true;
}

bool cQNDBPackedRecord::IsWriter() {
    return m_isWriter;
}

bool cQNDBPackedRecord::Rebase(u8* pointer, u32 room) {
    // The written size is taken before the pointers change. With 30 bytes written and a new room
    // of 100, 70 remain and the cursor lands 30 behind the new start. The bytes themselves have
    // already moved with the block.
    const u32 size = Written();
    if (!m_isWriter || room < size) {
        return false;
    }
    m_remaining = room - size;
    m_room = room;
    if (pointer != m_start) {
        m_start = pointer;
        m_cursor = pointer + size;
    }
    return true;
}

bool cQNDBPackedRecord::PlaceAt(u8* pointer, u32 room) {
    // The bytes were written in place, so there is nothing to copy. This confirms that the writer
    // still starts at the block's free end, and it fails for a detached record.
    return m_start && m_start == pointer && m_room >= room;
}

bool cQNDBPackedRecord::IsBuffered() {
    return false;
}

void cQNDBPackedRecord::Detach() {
    // A user may hold the record longer than the block exists. With these fields cleared, Read and
    // Write refuse instead of touching freed memory.
    m_segment = nullptr;
    m_start = nullptr;
    m_cursor = nullptr;
    m_remaining = 0;
    m_room = 0;
}

u64 cQNDBPackedRecord::GetBytesLeft() {
    return m_isWriter ? 0 : m_remaining;
}

// ---- cQNDBBufferedRecord ----------------------------------------------------------------

cQNDBBufferedRecord::cQNDBBufferedRecord(const sQNResKey* key) : cQNDBRecord(key) {}

bool cQNDBBufferedRecord::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNDBPackedRecord) {
        *out = static_cast<cIQNDBPackedRecord*>(this);
        AddRef();
        return true;
    }
    return cQNDBRecord::QueryInterface(iid, out);
}

u32 cQNDBBufferedRecord::AddRef() {
    return cQNDBRecord::AddRef();
}

u32 cQNDBBufferedRecord::Release() {
    return cQNDBRecord::Release();
}

const sQNResKey* cQNDBBufferedRecord::GetKey() {
    return cQNDBRecord::GetKey();
}

bool cQNDBBufferedRecord::GetSize(u32* out) {
    if (out) {
        *out = static_cast<u32>(m_total);
    }
    return true;
}

bool cQNDBBufferedRecord::Read(void*, u32) {
    return false;
}

bool cQNDBBufferedRecord::Write(const void* buffer, u32 byteCount) {
    if (byteCount == 0) {
        return true;
    }
    // The limit keeps the total within 32 bits, which GetSize relies on when it narrows it.
    if (!buffer || m_total + byteCount > kSizeLimit) {
        return false;
    }
    const u8* bytes = static_cast<const u8*>(buffer);
    // Each write becomes a chunk of its own, so earlier bytes need not move and the caller's
    // buffer is free again on return.
    m_chunks.emplace_back(bytes, bytes + byteCount);
    m_total += byteCount;
    return true;
}

bool cQNDBBufferedRecord::IsWriter() {
    return true;
}

bool cQNDBBufferedRecord::Rebase(u8*, u32) {
    // The chunks live outside the block, so a move of the block changes nothing here.
    return true;
}

bool cQNDBBufferedRecord::PlaceAt(u8* pointer, u32 room) {
    // The room is checked for the whole record before the first chunk is copied, so a refusal
    // leaves the block untouched. Chunks are then joined in the order they were written.
    if (!pointer || m_total > room) {
        return false;
    }
    for (const std::vector<u8>& chunk : m_chunks) {
        std::memcpy(pointer, chunk.data(), chunk.size());
        pointer += chunk.size();
    }
    return true;
}

bool cQNDBBufferedRecord::IsBuffered() {
    return true;
}

u64 cQNDBBufferedRecord::GetBytesLeft() {
    return 0;
}

// ---- cQNDBSegmentPacked: loading and saving ---------------------------------------------

cQNDBSegmentPacked::cQNDBSegmentPacked(u32 method) : m_method(method) {}

cQNDBSegmentPacked::~cQNDBSegmentPacked() {
    Unload();
}

// The record holds the method, a version string, the packed size P, the unpacked size U and then P
// bytes. Nothing counts as loaded until the block is unpacked and its directory fits. A segment
// already filled is refused.
bool cQNDBSegmentPacked::LoadFromRecord(const sQNResKey* key, cIQNDBSerialRecord* record) {
    cQNAutoLock<cQNLockable> lock(*this);
    if (m_loaded || !key || !record) {
        return false;
    }
    m_key = *key;
    m_isNew = false;
    m_allocated = m_used = 0;
    u32 method = 0;
    u32 packed = 0;
    u32 unpacked = 0;
    cQNString version;
    if (!record->ReadU32(&method) || !record->ReadString(&version) || !record->ReadU32(&packed) ||
        !record->ReadU32(&unpacked)) {
        return false;
    }
    if (method != kQNPackedMethodLZ && method != kQNPackedMethodCompressor) {
        return false;
    }
    // The bytes the record still holds behind the four fields, when its size is known.
    u32 size = 0;
    // Three numbers and the string's length take 16 bytes, and the string's characters follow.
    // With version 0.90 the fields take 20 bytes, so a record of 120 has 100 left for the packed
    // data.
    const u64 fields = 16 + u64{version.Length()};
    const u32 known =
        record->GetSize(&size) && size >= fields ? static_cast<u32>(size - fields) : kSizeLimit;
    std::vector<u8> buffer;
    // A compressor block holds its length and at least the stream's header.
    if (packed < 9 || packed > known || !ReadPacked(record, packed, known, &buffer)) {
        return false;
    }
    // The stream announces what it unpacks to: it must be the record's U, and a block holds
    // at least its count and directory offset.
    if (unpacked < kHeader || QNUnpackedSize(buffer.data() + 4, packed - 4) != unpacked) {
        return false;
    }
    // Allocation waits until the stream's own header has agreed with the record about the unpacked
    // size.
    m_block = static_cast<u8*>(std::malloc(unpacked));
    if (!m_block) {
        return false;
    }
    bool ok = false;
    // The two methods take different views of the same buffer: the plain codec starts behind the
    // four-byte length, while the compressor object gets the length as well. Either must yield
    // exactly the announced number of bytes.
    if (method == kQNPackedMethodLZ) {
        ok = QNDecompress(buffer.data() + 4, packed - 4, nullptr, m_block, unpacked) == unpacked;
    } else if (cIQNCompressor* compressor = MakeCompressor()) {
        u32 length = unpacked;
        ok = compressor->Decompress(buffer.data(), packed, m_block, &length) && length == unpacked;
        compressor->Release();
    }
    // After a failed unpack the block's contents are undefined, so its header is not read.
    const u32 count = ok ? QNGetU32(m_block) : 0;
    const u32 directory = ok ? QNGetU32(m_block + 4) : 0;
    // The product is formed in 64 bits. A count of 0x10000000 would otherwise multiply to zero in
    // 32 bits and pass the test.
    ok = ok && u64{kEntrySize} * count + directory <= unpacked;
    if (!ok) {
        std::free(m_block);
        m_block = nullptr;
        return false;
    }
    m_allocated = m_used = unpacked;
    for (u32 i = 0; i < count; ++i) {
        const u8* entry = m_block + directory + u64{kEntrySize} * i;
        sQNResKey entryKey;
        entryKey.type = QNGetU32(entry);
        entryKey.group = QNGetU32(entry + 4);
        entryKey.instance = QNGetU32(entry + 8);
        const u32 offset = QNGetU32(entry + 12);
        // Records lie before the directory, so an entry pointing at or behind it is skipped
        // without failing the load.
        if (offset < directory) {
            m_directory.emplace(entryKey, offset); // a key already there keeps its first
        }
    }
    m_method = method;
    m_version = version;
    m_packedSize = packed;
    m_loaded = true;
    return true;
}

bool cQNDBSegmentPacked::ReadPacked(cIQNDBSerialRecord* record, u32 packed, u32 known,
                                    std::vector<u8>* out) {
    // The caller has already checked that packed does not exceed the known size, so one read of
    // the full length will do.
    if (known != kSizeLimit) {
        out->resize(packed);
        return record->ReadU8Array(out->data(), packed);
    }
    while (out->size() < packed) {
        // A length of 150000 arrives as 65536, 65536 and 18928 bytes. A record that ends early
        // fails at the piece it cannot fill.
        const u32 piece = std::min<u32>(kReadPiece, packed - static_cast<u32>(out->size()));
        const size_t at = out->size();
        out->resize(at + piece);
        if (!record->ReadU8Array(out->data() + at, piece)) {
            return false;
        }
    }
    return true;
}

bool cQNDBSegmentPacked::CreateEmpty(const sQNResKey* key, u32 capacity, u32 growStep) {
    cQNAutoLock<cQNLockable> lock(*this);
    // The capacity must at least hold the block's header, and a step of zero would make GrowBy
    // divide by zero.
    if (m_loaded || !key || capacity < kHeader || growStep == 0) {
        return false;
    }
    m_block = static_cast<u8*>(std::malloc(capacity));
    if (!m_block) {
        return false;
    }
    m_key = *key;
    m_isNew = true;
    m_capacity = capacity;
    m_growStep = growStep;
    m_allocated = capacity;
    // The first 8 bytes are reserved now and filled in by SaveToRecord, so the first record starts
    // at offset 8.
    m_used = kHeader;
    m_loaded = true;
    return true;
}

bool cQNDBSegmentPacked::SaveToRecord(cIQNDBSerialRecord* record) {
    cQNAutoLock<cQNLockable> lock(*this);
    // A segment that was loaded has nothing new to store. It is unloaded, and success is reported
    // with the record left as it was.
    if (!m_isNew) {
        Unload();
        return true;
    }
    if (!m_loaded || !record) {
        return false;
    }
    // Every record still open is stored as if it had been closed; a writer its user still
    // holds writes nothing more.
    bool ok = !m_current || Commit(m_current);
    // The writer must be out of the way before Flush, which places records at m_used and may grow
    // the block.
    if (m_current) {
        m_current->Detach();
        m_current->Release();
        m_current = nullptr;
    }
    // The list's reference moves along with each record. Flush, or Unload if the flush fails,
    // releases it.
    for (cIQNDBPackedRecord* open : m_openRecords) {
        m_closedRecords.push_back(open);
    }
    m_openRecords.clear();
    ok = ok && Flush();

    // The directory behind the records, in key order.
    u32 count = 0;
    // An empty record placed last has an offset equal to m_used and is left out, just as the
    // loader would skip it. An empty record with bytes placed after it is counted.
    for (const auto& [key, offset] : m_directory) {
        count += offset < m_used ? 1 : 0;
    }
    const u64 directorySize = u64{kEntrySize} * count;
    if (ok && u64{m_used} + directorySize > m_allocated) {
        ok = GrowBy(u64{m_used} + directorySize - m_allocated);
    }
    std::vector<u8> packed;
    u32 packedSize = 0;
    if (ok) {
        // With 100 bytes of records and two entries, the directory starts at 108 and takes 32
        // bytes, so m_used ends at 140. The offset has to be written before m_used is raised.
        QNPutU32(m_block, count);
        QNPutU32(m_block + 4, m_used);
        u8* at = m_block + m_used;
        for (const auto& [key, offset] : m_directory) {
            if (offset < m_used) {
                QNPutU32(at, key.type);
                QNPutU32(at + 4, key.group);
                QNPutU32(at + 8, key.instance);
                QNPutU32(at + 12, offset);
                at += kEntrySize;
            }
        }
        m_used += static_cast<u32>(directorySize);
        ok = Pack(&packed, &packedSize);
    }
    // Nothing is written unless the whole block was packed.
    if (ok) {
        ok = record->WriteU32(m_method) && record->WriteString(&m_version) &&
             record->WriteU32(packedSize) && record->WriteU32(m_used) &&
             record->WriteU8Array(packed.data(), packedSize);
    }
    if (ok) {
        m_packedSize = packedSize;
    }
    // The block is given up on failure too, so a segment can be saved once and a failed save
    // cannot be repeated.
    Unload();
    return ok;
}

// The block's first used bytes as a compressor block of the codec (u32 P, then the stream).
bool cQNDBSegmentPacked::Pack(std::vector<u8>* out, u32* packed) {
    // The stream's header keeps 24 bits of the length: a longer block cannot be packed.
    if (m_used >= kQNLZMaxLength) {
        return false;
    }
    if (m_method == kQNPackedMethodLZ) {
        // The buffer leaves room for data that does not shrink: 9000 bytes get 10000 plus 1000,
        // and 4 for the length in front. The stored length counts those 4 bytes as well.
        out->resize(static_cast<size_t>(m_used) * 10 / 9 + 1000 + 4);
        const u32 fast = 1;
        const u32 stream = QNCompress(m_block, static_cast<i32>(m_used), out->data() + 4, &fast);
        if (stream == 0) {
            return false;
        }
        *packed = stream + 4;
        QNPutU32(out->data(), *packed);
        m_version = cQNString("0.90");
        return true;
    }
    if (m_method != kQNPackedMethodCompressor) {
        return false;
    }
    cIQNCompressor* compressor = MakeCompressor();
    if (!compressor) {
        return false;
    }
    out->resize(compressor->MaxCompressedSize(m_used));
    compressor->GetVersionText(&m_version);
    // SaveToRecord writes as many bytes as the compressor reports, so that number must not exceed
    // the buffer.
    const bool ok =
        compressor->Compress(m_block, m_used, out->data(), packed) && *packed <= out->size();
    compressor->Release();
    return ok;
}

void cQNDBSegmentPacked::Unload() {
    // Records still held elsewhere must not reach into the freed block.
    auto drop = [](cIQNDBPackedRecord* record) {
        // Detaching comes before the release, since a user's reference may keep the record alive.
        // Buffered records own their bytes and need no detaching.
        if (auto* inBlock = dynamic_cast<cQNDBPackedRecord*>(record)) {
            inBlock->Detach();
        }
        record->Release();
    };
    if (m_current) {
        drop(m_current);
        m_current = nullptr;
    }
    for (cIQNDBPackedRecord* record : m_openRecords) {
        drop(record);
    }
    for (cIQNDBPackedRecord* record : m_closedRecords) {
        drop(record);
    }
    m_openRecords.clear();
    m_closedRecords.clear();
    m_directory.clear();
    // All fields return to their empty state, so a second call, such as the destructor's after a
    // save, finds nothing to free.
    std::free(m_block);
    m_block = nullptr;
    m_allocated = m_used = 0;
    m_loaded = false;
}

// ---- cQNDBSegmentPacked: the block -----------------------------------------------------

bool cQNDBSegmentPacked::GrowBy(u64 extra) {
    cQNAutoLock<cQNLockable> lock(*this);
    if (!m_loaded || !m_isNew || m_growStep == 0) {
        return false;
    }
    if (extra == 0) {
        return true;
    }
    // The size grows in whole steps, rounded up: 100 extra bytes with a step of 64 take two steps
    // and add 128. The sum is kept in 64 bits so that the limit test sees the true size.
    const u64 steps = (extra + m_growStep - 1) / m_growStep;
    const u64 size = u64{m_allocated} + steps * m_growStep;
    if (size > kSizeLimit) {
        return false;
    }
    // On failure the old block stays valid and m_block still points to it, so the segment remains
    // usable at its former size.
    u8* grown = static_cast<u8*>(std::realloc(m_block, static_cast<size_t>(size)));
    if (!grown) {
        return false;
    }
    m_block = grown;
    m_allocated = static_cast<u32>(size);
    // No other record needs this: a new segment opens no readers, and buffered writers do not
    // point into the block. The writer starts at m_used because nothing is placed while it is
    // open.
    if (m_current) {
        m_current->Rebase(m_block + m_used, m_allocated - m_used);
    }
    return true;
}

bool cQNDBSegmentPacked::Commit(cQNDBPackedRecord* writer) {
    u32 size = 0;
    writer->GetSize(&size);
    // This needs the writer to sit at the free end. A record of 30 bytes placed at 8 gets the
    // directory entry 8 and moves m_used to 38. On failure neither changes.
    if (!writer->PlaceAt(m_block + m_used, m_allocated - m_used)) {
        return false;
    }
    m_directory[*writer->GetKey()] = m_used;
    m_used += size;
    return true;
}

bool cQNDBSegmentPacked::Flush() {
    // Must not run while a writer is in the block, as the copies would land on its bytes at
    // m_used.
    u64 total = 0;
    for (cIQNDBPackedRecord* record : m_closedRecords) {
        u32 size = 0;
        record->GetSize(&size);
        total += size;
    }
    // Room for all records is made in one go before the first is placed. A failure therefore
    // leaves the list complete, which DoCloseRecord depends on when it takes back its last entry.
    if (u64{m_used} + total > m_allocated && !GrowBy(u64{m_used} + total - m_allocated)) {
        return false;
    }
    for (cIQNDBPackedRecord* record : m_closedRecords) {
        u32 size = 0;
        record->GetSize(&size);
        if (record->PlaceAt(m_block + m_used, m_allocated - m_used)) {
            m_directory[*record->GetKey()] = m_used;
            m_used += size;
        }
        record->Release();
    }
    m_closedRecords.clear();
    return true;
}

// ---- cQNDBSegmentPacked: segment operations ---------------------------------------------

bool cQNDBSegmentPacked::Open(u32, cIQNString*, bool) {
    // Contents arrive through LoadFromRecord or CreateEmpty, so a path is of no use here.
    return false;
}

bool cQNDBSegmentPacked::Close() {
    return false;
}

u32 cQNDBSegmentPacked::GetSegmentId() {
    return m_key.instance;
}

bool cQNDBSegmentPacked::GetKeys(cIQNDBKeyList*) {
    return false;
}

bool cQNDBSegmentPacked::OpenStore(bool, bool) {
    return false;
}

cIQNDBPackedRecord* cQNDBSegmentPacked::Find(cIQNDBRecord* record,
                                             std::vector<cIQNDBPackedRecord*>* list, size_t* at) {
    // A record of another kind, or one that is not in the list, gives null, and the callers then
    // refuse it without touching its references.
    auto* own = dynamic_cast<cIQNDBPackedRecord*>(record);
    if (!own) {
        return nullptr;
    }
    auto it = std::find(list->begin(), list->end(), own);
    if (it == list->end()) {
        return nullptr;
    }
    *at = static_cast<size_t>(it - list->begin());
    return own;
}

bool cQNDBSegmentPacked::KeyInUse(const sQNResKey& key) {
    // A key enters the directory when its bytes are placed. Writers still open or waiting must be
    // asked as well, or two records could be created under one key.
    auto same = [&](cIQNDBPackedRecord* record) { return QNResKeyEqual(*record->GetKey(), key); };
    return m_directory.count(key) > 0 || (m_current && same(m_current)) ||
           std::any_of(m_openRecords.begin(), m_openRecords.end(), same) ||
           std::any_of(m_closedRecords.begin(), m_closedRecords.end(), same);
}

bool cQNDBSegmentPacked::DoOpenRecord(const sQNResKey* key, cIQNDBRecord** out) {
    if (!key || !out || !m_loaded || m_isNew) {
        return false;
    }
    auto it = m_directory.find(*key);
    if (it == m_directory.end()) {
        return false;
    }
    // The directory stores no lengths, so the reader gets everything from its offset to the end of
    // the block. A record at 8 in a block of 140 bytes reports a size of 132, and the user has to
    // know where its own data stops.
    auto* record =
        new cQNDBPackedRecord(this, key, m_block + it->second, m_allocated - it->second, false);
    record->AddRef(); // the list's
    record->AddRef(); // the caller's
    m_openRecords.push_back(record);
    *out = static_cast<cIQNDBRecord*>(record);
    return true;
}

bool cQNDBSegmentPacked::DoCreateRecord(const sQNResKey* key, cIQNDBRecord** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    if (!key || !m_loaded || !m_isNew || KeyInUse(*key)) {
        return false;
    }
    // The first writer goes straight into the block, which saves a copy. Any created while it is
    // open are buffered, since just one record can grow at the free end.
    if (!m_current) {
        m_current = new cQNDBPackedRecord(this, key, m_block + m_used, m_allocated - m_used, true);
        m_current->AddRef();
        m_current->AddRef();
        *out = static_cast<cIQNDBRecord*>(m_current);
        return true;
    }
    auto* record = new cQNDBBufferedRecord(key);
    record->AddRef();
    record->AddRef();
    m_openRecords.push_back(record);
    *out = static_cast<cIQNDBRecord*>(record);
    return true;
}

bool cQNDBSegmentPacked::DoCreateRecordAlt(const sQNResKey* key, cIQNDBRecord** out) {
    return DoCreateRecord(key, out);
}

bool cQNDBSegmentPacked::DoCloseRecord(cIQNDBRecord** record) {
    if (!record || !*record) {
        return false;
    }
    if (m_current && *record == static_cast<cIQNDBRecord*>(m_current)) {
        cQNDBPackedRecord* writer = m_current;
        // Both references go even if the commit fails. Buffered records already closed are not
        // placed here; they wait for the next buffered close or the save.
        const bool committed = Commit(writer);
        m_current = nullptr;
        *record = nullptr;
        writer->Release(); // the segment's
        writer->Release(); // the caller's
        return committed;
    }
    size_t at = 0;
    cIQNDBPackedRecord* own = Find(*record, &m_openRecords, &at);
    if (!own) {
        return false;
    }
    m_openRecords.erase(m_openRecords.begin() + static_cast<long>(at));
    *record = nullptr;
    // A record in this list that is not buffered is a reader, with nothing to store, so closing it
    // just drops both references.
    if (!own->IsBuffered()) {
        own->Release();
        own->Release();
        return true;
    }
    // A buffered writer waits until no writer is in the block; a flush that cannot make
    // room drops it (the others wait for the save) and says so.
    m_closedRecords.push_back(own);
    own->Release(); // the caller's
    if (!m_current && !Flush()) {
        // The failed flush has left the list as it was, so the last entry is the record added
        // above.
        m_closedRecords.pop_back();
        own->Release();
        return false;
    }
    return true;
}

bool cQNDBSegmentPacked::DoAbortRecord(cIQNDBRecord** record) {
    if (!record || !*record) {
        return false;
    }
    if (m_current && *record == static_cast<cIQNDBRecord*>(m_current)) {
        // Its bytes are dropped; the next writer reuses their room.
        cQNDBPackedRecord* writer = m_current;
        // m_used moves at commit alone, so forgetting the writer is enough to give its room back.
        m_current = nullptr;
        *record = nullptr;
        writer->Release();
        writer->Release();
        return true;
    }
    size_t at = 0;
    cIQNDBPackedRecord* own = Find(*record, &m_openRecords, &at);
    if (!own) {
        return false;
    }
    m_openRecords.erase(m_openRecords.begin() + static_cast<long>(at));
    *record = nullptr;
    // One reference was the list's, the other the caller's. An aborted buffered writer takes its
    // chunks with it and never reaches the directory.
    own->Release();
    own->Release();
    return true;
}

bool cQNDBSegmentPacked::DoHasRecord(const sQNResKey* key) {
    if (!key) {
        return false;
    }
    // A record counts from the moment it is closed, even while it waits to be placed. One still
    // being written is not reported, although KeyInUse already blocks its key.
    return m_directory.count(*key) > 0 ||
           std::any_of(m_closedRecords.begin(), m_closedRecords.end(),
                       [&](cIQNDBPackedRecord* r) { return QNResKeyEqual(*r->GetKey(), *key); });
}

bool cQNDBSegmentPacked::DoDeleteRecord(const sQNResKey*) {
    return false;
}
