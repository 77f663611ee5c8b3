/*
 * Keeps records in an indexed parent file and bundles groups of them into packed sub-segments,
 * each of which is itself one record of that parent. A reader opens the file, loads the
 * sub-segments listed in the header record, then looks a key up in the parent first and in the
 * sub-segments after it. A writer creates the file, starts or selects a sub-segment to direct new
 * records into, and has the header and sub-segments stored when the segment closes. Every record
 * handed out is remembered with the segment that made it, so that closing or aborting goes back to
 * that owner.
 */
#include "QNDBSegmentMemory.h"

#include <algorithm>

namespace {

sQNResKey HeaderKey() {
    sQNResKey key;
    key.type = kQNMemorySegmentKey;
    key.group = kQNMemorySegmentKey;
    key.instance = 0;
    return key;
}

// The caller owns the returned reference and releases it before ending the record. A null record,
// or one without the serial interface, gives null.
cIQNDBSerialRecord* Serial(cIQNDBRecord* record) {
    cIQNDBSerialRecord* stream = nullptr;
    if (!record ||
        !record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&stream))) {
        return nullptr;
    }
    return stream;
}

} // namespace

cQNDBSegmentMemory::cQNDBSegmentMemory() = default;

cQNDBSegmentMemory::~cQNDBSegmentMemory() {
    // A writer's header and sub-segments are stored as Close would store them.
    Close();
    // Saving a writer's sub-segments empties this list, so what remains are records opened for
    // reading, or a writer's records when its header could not be stored. The record goes before
    // its owner, whose reference has kept the segment object alive until now.
    for (sOpenRecord& open : m_openRecords) {
        open.record->Release();
        open.owner->Release();
    }
}

bool cQNDBSegmentMemory::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNDBSegmentMemory) {
        *out = static_cast<cIQNDBSegmentMemory*>(this);
        AddRef();
        return true;
    }
    return cQNDBSegment::QueryInterface(iid, out);
}

// Both base classes declare the counting methods. Forwarding to cQNDBSegment gives one count,
// whichever interface pointer is held.
u32 cQNDBSegmentMemory::AddRef() {
    return cQNDBSegment::AddRef();
}

u32 cQNDBSegmentMemory::Release() {
    return cQNDBSegment::Release();
}

// ---- the parent file ----------------------------------------------------------------

void cQNDBSegmentMemory::ReleaseParent() {
    // The file is closed explicitly because an entry in m_openRecords can hold another reference
    // to the parent, in which case Release alone would not end it.
    if (m_parent) {
        m_parent->Close();
        m_parent->Release();
        m_parent = nullptr;
    }
}

bool cQNDBSegmentMemory::Open(u32 segmentId, cIQNString* path, bool literalPath) {
    cQNAutoLock<cQNLockable> lock(*this);
    ReleaseParent();
    // The sub-segments of the file held before go with it.
    for (sSubSegment& sub : m_subSegments) {
        if (sub.segment) {
            sub.segment->Release();
        }
    }
    m_subSegments.clear();
    m_subSegmentCount = 0;
    m_current = nullptr;
    m_writable = false;
    // The former file is already gone at this point, so a failed open leaves the segment without a
    // parent. m_parent is set once the new file has opened.
    auto* parent = new cQNDBSegmentIndexedFile();
    parent->AddRef();
    if (!parent->Open(segmentId, path, literalPath)) {
        parent->Release();
        return false;
    }
    m_parent = parent;
    return true;
}

bool cQNDBSegmentMemory::OpenExisting(cIQNString* path) {
    cQNAutoLock<cQNLockable> lock(*this);
    // Open takes the same lock again, so the lock has to let one thread enter it more than once.
    if (!Open(0, path, true)) {
        return false;
    }
    // A file without a readable header is not kept.
    const sQNResKey key = HeaderKey();
    cIQNDBRecord* record = nullptr;
    bool ok = m_parent->OpenRecord(&key, &record);
    if (ok) {
        cIQNDBSerialRecord* stream = Serial(record);
        // Being able to read the method is the whole test here. Its value is checked, and the
        // sub-segment keys are read, when OpenPackedSegments runs.
        u32 method = 0;
        ok = stream && stream->ReadU32(&method);
        if (stream) {
            stream->Release();
        }
        m_parent->CloseRecord(&record);
        if (ok) {
            m_method = method;
        }
    }
    if (!ok) {
        ReleaseParent();
    }
    return ok;
}

bool cQNDBSegmentMemory::Create(cIQNString* path) {
    cQNAutoLock<cQNLockable> lock(*this);
    const bool opened = Open(0, path, true);
    // This must follow Open, which clears the flag.
    m_writable = true;
    return opened;
}

bool cQNDBSegmentMemory::GetPath(cIQNString* out) {
    cQNAutoLock<cQNLockable> lock(*this);
    return m_parent && m_parent->GetPath(out);
}

u32 cQNDBSegmentMemory::GetMethod() {
    return m_parent ? m_method : 0;
}

u32 cQNDBSegmentMemory::GetSegmentId() {
    return m_parent ? m_parent->GetSegmentId() : 0;
}

bool cQNDBSegmentMemory::OpenStore(bool openExisting, bool create) {
    cQNAutoLock<cQNLockable> lock(*this);
    if ((openExisting && create) || !m_parent) {
        return false;
    }
    // The path is copied out first, because both calls below release the parent before they open
    // the file again.
    cQNString path;
    m_parent->GetPath(&path);
    if (openExisting) {
        return OpenExisting(&path);
    }
    return create && Create(&path);
}

bool cQNDBSegmentMemory::GetKeys(cIQNDBKeyList* list) {
    cQNAutoLock<cQNLockable> lock(*this);
    if (!m_parent) {
        return false;
    }
    bool ok = m_parent->GetKeys(list);
    for (sSubSegment& sub : m_subSegments) {
        if (sub.segment && !sub.segment->GetKeys(list)) {
            ok = false; // a packed segment reports no keys
        }
    }
    return ok;
}

// ---- sub-segments ---------------------------------------------------------------------

bool cQNDBSegmentMemory::ReadHeader() {
    // The header holds the method, the number of sub-segments and then one key for each. The keys
    // are appended with a null segment, to be loaded by OpenPackedSegments, which calls this while
    // the list is empty.
    const sQNResKey key = HeaderKey();
    cIQNDBRecord* record = nullptr;
    if (!m_parent->OpenRecord(&key, &record)) {
        return false;
    }
    cIQNDBSerialRecord* stream = Serial(record);
    u32 method = 0;
    u32 count = 0;
    bool ok = stream && stream->ReadU32(&method) &&
              (method == kQNPackedMethodLZ || method == kQNPackedMethodCompressor) &&
              stream->ReadU32(&count);
    // Entries arrive one by one: a count the record cannot hold fails at its end.
    for (u32 i = 0; ok && i < count; ++i) {
        sQNResKey subKey;
        ok = stream->ReadKey(&subKey);
        if (ok) {
            m_subSegments.push_back({nullptr, subKey});
        }
    }
    if (stream) {
        stream->Release();
    }
    if (ok) {
        m_method = method;
        m_parent->CloseRecord(&record);
    } else {
        // Keys read before the failure are dropped too, so the next attempt finds an empty list
        // and reads the header afresh.
        m_subSegments.clear();
        m_parent->AbortRecord(&record);
    }
    return ok;
}

bool cQNDBSegmentMemory::OpenPackedSegments() {
    cQNAutoLock<cQNLockable> lock(*this);
    if (!m_parent || m_writable) {
        return false;
    }
    // A later call keeps the list and loads just the entries that are still null, so sub-segments
    // that failed can be tried again without disturbing those already loaded.
    if (m_subSegments.empty() && !ReadHeader()) {
        return false;
    }
    bool all = true;
    for (sSubSegment& sub : m_subSegments) {
        if (sub.segment) {
            continue;
        }
        cIQNDBRecord* record = nullptr;
        if (!m_parent->OpenRecord(&sub.key, &record)) {
            all = false;
            continue;
        }
        auto* packed = new cQNDBSegmentPacked(m_method);
        packed->AddRef();
        cIQNDBSerialRecord* stream = Serial(record);
        const bool loaded = stream && packed->LoadFromRecord(&sub.key, stream);
        if (stream) {
            stream->Release();
        }
        if (loaded) {
            // The packed segment now holds its own unpacked block, so the parent's record is no
            // longer needed. The reference taken above passes to the list.
            m_parent->CloseRecord(&record);
            sub.segment = packed;
        } else {
            m_parent->AbortRecord(&record);
            packed->Release();
            all = false;
        }
    }
    return all;
}

bool cQNDBSegmentMemory::BeginPackedSegment(sQNResKey* outKey, u32 capacity, u32 growStep) {
    cQNAutoLock<cQNLockable> lock(*this);
    if (!m_writable || !m_parent) {
        return false;
    }
    sQNResKey key;
    key.type = kQNMemorySegmentKey;
    key.group = kQNMemorySegmentKey;
    // Instance 0 belongs to the header record, so the first sub-segment gets 1, the second 2. The
    // counter moves on after success alone, and a failed start uses up no number.
    key.instance = m_subSegmentCount + 1;
    auto* packed = new cQNDBSegmentPacked(m_method);
    packed->AddRef();
    if (!packed->CreateEmpty(&key, capacity, growStep)) {
        packed->Release();
        return false;
    }
    m_subSegments.push_back({packed, key});
    m_current = packed;
    if (outKey) {
        *outKey = key;
    }
    ++m_subSegmentCount;
    return true;
}

bool cQNDBSegmentMemory::SelectPackedSegment(const sQNResKey* key) {
    cQNAutoLock<cQNLockable> lock(*this);
    if (!m_writable || !key) {
        return false;
    }
    for (sSubSegment& sub : m_subSegments) {
        // This returns to a sub-segment begun earlier, whose block is still in memory, so records
        // can be added to several of them in turn.
        if (sub.segment && QNResKeyEqual(sub.key, *key)) {
            m_current = sub.segment;
            return true;
        }
    }
    return false;
}

bool cQNDBSegmentMemory::EndPackedSegment() {
    cQNAutoLock<cQNLockable> lock(*this);
    if (!m_writable || !m_current) {
        return false;
    }
    // The sub-segment stays in the list until Close stores it. New records go straight to the
    // parent from here on.
    m_current = nullptr;
    return true;
}

// ---- records --------------------------------------------------------------------------

bool cQNDBSegmentMemory::DoOpenRecord(const sQNResKey* key, cIQNDBRecord** out) {
    if (!m_parent || !key || !out) {
        return false;
    }
    // The first hit wins: a key in both the parent and a sub-segment opens the parent's record,
    // and among sub-segments the earlier one in the header. Entries not loaded are passed over.
    cIQNDBSegment* owner = m_parent;
    bool found = m_parent->OpenRecord(key, out);
    for (size_t i = 0; !found && i < m_subSegments.size(); ++i) {
        if (m_subSegments[i].segment) {
            owner = m_subSegments[i].segment;
            found = owner->OpenRecord(key, out);
        }
    }
    if (!found) {
        return false;
    }
    (*out)->AddRef();
    // The list holds its own references to the record and to its owner, so both outlive the
    // caller's handling until EndRecord lets them go.
    owner->AddRef();
    m_openRecords.push_back({*out, owner});
    return true;
}

bool cQNDBSegmentMemory::DoCreateRecord(const sQNResKey* key, cIQNDBRecord** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    if (!m_parent || !m_writable) {
        return false;
    }
    // The choice is made once, at creation. Selecting another sub-segment afterwards does not move
    // a record already open, as the owner is stored beside it.
    cIQNDBSegment* owner = m_current ? static_cast<cIQNDBSegment*>(m_current) : m_parent;
    if (!owner->CreateRecord(key, out)) {
        return false;
    }
    (*out)->AddRef();
    owner->AddRef();
    m_openRecords.push_back({*out, owner});
    return true;
}

bool cQNDBSegmentMemory::DoCreateRecordAlt(const sQNResKey* key, cIQNDBRecord** out) {
    return DoCreateRecord(key, out);
}

// The owner's own answer is passed on: a record it could not store is not reported stored.
bool cQNDBSegmentMemory::EndRecord(cIQNDBRecord** record, bool store) {
    if (!record || !*record) {
        return false;
    }
    auto it = std::find_if(m_openRecords.begin(), m_openRecords.end(),
                           [&](const sOpenRecord& open) { return open.record == *record; });
    if (it == m_openRecords.end()) {
        return false;
    }
    // The entry is copied because erasing invalidates the iterator. Its reference also keeps the
    // record alive while the owner gives up the others, and is released whatever the owner
    // answers.
    const sOpenRecord open = *it;
    m_openRecords.erase(it);
    const bool ended = store ? open.owner->CloseRecord(record) : open.owner->AbortRecord(record);
    open.record->Release();
    open.owner->Release();
    return ended;
}

bool cQNDBSegmentMemory::DoCloseRecord(cIQNDBRecord** record) {
    return EndRecord(record, true);
}

bool cQNDBSegmentMemory::DoAbortRecord(cIQNDBRecord** record) {
    return EndRecord(record, false);
}

bool cQNDBSegmentMemory::DoHasRecord(const sQNResKey* key) {
    if (!m_parent) {
        return false;
    }
    if (m_parent->HasRecord(key)) {
        return true;
    }
    return std::any_of(m_subSegments.begin(), m_subSegments.end(), [&](const sSubSegment& sub) {
        return sub.segment && sub.segment->HasRecord(key);
    });
}

bool cQNDBSegmentMemory::DoDeleteRecord(const sQNResKey*) {
    return false;
}

// ---- closing ------------------------------------------------------------------------

bool cQNDBSegmentMemory::WriteHeader() {
    // The record is made in the parent directly, so it never lands in the current sub-segment and
    // is not tracked in m_openRecords. Fields go out in the order ReadHeader expects.
    const sQNResKey key = HeaderKey();
    cIQNDBRecord* record = nullptr;
    if (!m_parent->CreateRecord(&key, &record)) {
        return false;
    }
    cIQNDBSerialRecord* stream = Serial(record);
    bool ok = stream && stream->WriteU32(m_method) &&
              stream->WriteU32(static_cast<u32>(m_subSegments.size()));
    for (size_t i = 0; ok && i < m_subSegments.size(); ++i) {
        ok = stream->WriteKey(&m_subSegments[i].key);
    }
    if (stream) {
        stream->Release();
    }
    if (!ok) {
        m_parent->AbortRecord(&record);
        return false;
    }
    return m_parent->CloseRecord(&record);
}

bool cQNDBSegmentMemory::SaveSubSegments() {
    bool ok = true;
    // Records still open are stored first, each by its owner.
    while (!m_openRecords.empty()) {
        // EndRecord removes the entry even when the owner reports failure, so the loop ends.
        // Sub-segment records have to be ended before their block is packed below.
        cIQNDBRecord* record = m_openRecords.front().record;
        if (!DoCloseRecord(&record)) {
            ok = false;
        }
    }
    for (sSubSegment& sub : m_subSegments) {
        if (!sub.segment) {
            continue;
        }
        // m_current holds no reference of its own and would dangle after the release below.
        if (m_current == sub.segment) {
            m_current = nullptr;
        }
        cIQNDBRecord* record = nullptr;
        bool saved = false;
        if (m_parent->CreateRecord(&sub.key, &record)) {
            cIQNDBSerialRecord* stream = Serial(record);
            saved = stream && sub.segment->SaveToRecord(stream);
            if (stream) {
                stream->Release();
            }
            if (saved) {
                saved = m_parent->CloseRecord(&record);
            } else {
                m_parent->AbortRecord(&record);
            }
        }
        // One failure does not stop the others: each sub-segment is tried and then released, and
        // the result is true if all were stored.
        ok = ok && saved;
        sub.segment->Release();
        sub.segment = nullptr;
    }
    m_subSegments.clear();
    return ok;
}

bool cQNDBSegmentMemory::Close() {
    cQNAutoLock<cQNLockable> lock(*this);
    bool ok = true;
    if (m_parent && m_writable) {
        // The header comes first because it needs the list of keys, which SaveSubSegments empties.
        // If the header fails, the sub-segments are released below without being stored.
        ok = WriteHeader() && SaveSubSegments();
    }
    // This serves readers and failed writers. On a segment already closed nothing is left to do,
    // and the result is true.
    for (sSubSegment& sub : m_subSegments) {
        if (sub.segment) {
            sub.segment->Release();
        }
    }
    m_subSegments.clear();
    m_current = nullptr;
    m_writable = false;
    ReleaseParent();
    return ok;
}
