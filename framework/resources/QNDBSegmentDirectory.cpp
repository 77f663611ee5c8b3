/*
 * Serves the loose files of a folder as database records. Open scans the folder once, and
 * ParseFileName turns each usable name into a key of m_records, whose value is the open record or
 * null. The way back, from key to file, goes through FindFileName over the same listing, so it
 * needs a scan first. Opening a record stores its pointer in the map; EndRecord closes or aborts
 * it and sets the entry back to null. Open, Close and the destructor all pass through DropRecords,
 * which aborts what is still open.
 */
#include "QNDBSegmentDirectory.h"

#include "framework/core/QNFramework.h"

#include "platform/PlatFiles.h"

#include <cstdio>

namespace {

// Eight digits of four bits each fill a 32-bit instance exactly, so ParseFileName cannot overflow
// it.
constexpr u32 kInstanceDigits = 8;

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The locator's "dbdfseg" entries add their type and extension items.
bool AddLocatorItems(const cQNString*, const cQNString* rest, void* context) {
    if (rest) {
        // The context must be the cQNDBExtensionTable that Open passes to ForEach, since the cast
        // checks nothing.
        static_cast<cQNDBExtensionTable*>(context)->AddItems(rest->Text());
    }
    return true;
}

} // namespace

cQNDBSegmentDirectory::~cQNDBSegmentDirectory() {
    Close();
}

bool cQNDBSegmentDirectory::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNDBSegmentDirectory) {
        *out = static_cast<cIQNDBSegmentDirectory*>(this);
        AddRef();
        return true;
    }
    return cQNDBSegment::QueryInterface(iid, out);
}

// Both bases declare the counting methods; forwarding to cQNDBSegment keeps one count whichever
// interface a caller holds.
u32 cQNDBSegmentDirectory::AddRef() {
    return cQNDBSegment::AddRef();
}

u32 cQNDBSegmentDirectory::Release() {
    return cQNDBSegment::Release();
}

bool cQNDBSegmentDirectory::Open(u32 segmentId, cIQNString* path, bool literalPath) {
    DropRecords();
    m_segmentId = segmentId;
    m_isOpen = true;
    QNExpandSegmentPath(path, literalPath, false, &m_path);
    // A folder that is missing opens empty; a file where the folder should be cannot open.
    std::string folder = m_path.Text();
    // Trailing separators go so that the query names the folder itself: "data/x//" becomes
    // "data/x". The size test keeps a lone "/" intact.
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    const u32 attributes = plat::GetFileAttributes(folder);
    if (attributes != plat::kInvalidFileAttributes &&
        !(attributes & plat::kFileAttributeDirectory)) {
        m_isOpen = false;
        return false;
    }
    cIQNFramework* framework = QNFramework();
    if (cQNLocatorTable* table = framework ? framework->GetLocatorTable() : nullptr) {
        if (!table->ForEach("dbdfseg", AddLocatorItems, &m_extensions)) {
            return false;
        }
    }
    m_listing = std::make_unique<cQNDirectoryList>(m_path, true, false, false);
    for (u32 i = 0; i < m_listing->GetEntryCount(); ++i) {
        const cQNDirectoryEntry* entry = m_listing->GetEntry(i);
        cQNString base;
        cQNString extension;
        // An entry for which either part answers 0 cannot form a key and is passed over.
        if (entry->GetBaseName(base) == 0 || entry->GetExtension(extension) == 0) {
            continue;
        }
        sQNResKey key;
        // A null value means that the key is listed but has no open record.
        if (ParseFileName(&base, &extension, &key)) {
            m_records.emplace(key, nullptr); // the first entry of a key wins
        }
    }
    return true;
}

// Once the listing is gone FindFileName answers false, so no key resolves to a file until the next
// scan.
void cQNDBSegmentDirectory::DropRecords() {
    for (auto& [key, record] : m_records) {
        if (record) {
            record->Abort();
            record->Release();
        }
    }
    m_records.clear();
    m_listing.reset();
}

// Also empties the extension table, which Open by itself leaves alone. The segment id and
// m_nextInstance keep their values.
bool cQNDBSegmentDirectory::Close() {
    DropRecords();
    m_path = cQNString();
    m_isOpen = false;
    m_extensions.Clear();
    return true;
}

cQNString* cQNDBSegmentDirectory::GetPath() {
    return &m_path;
}

u32 cQNDBSegmentDirectory::GetSegmentId() {
    return m_segmentId;
}

cQNDBExtensionTable* cQNDBSegmentDirectory::GetExtensionTable() {
    return &m_extensions;
}

bool cQNDBSegmentDirectory::FindFileName(const sQNResKey* key, cIQNString* out) {
    if (!key || !out || !m_listing || key->group != m_segmentId || key->instance == 0) {
        return false;
    }
    cQNString extension;
    if (!m_extensions.ExtensionForType(key, &extension)) {
        return false;
    }
    char digits[kInstanceDigits + 1];
    // The precision pads with zeros, so instance 0x1A2B gives "00001a2b". The digits come out in
    // lower case, hence the comparison below ignores case.
    std::snprintf(digits, sizeof digits, "%8.8x", key->instance);
    for (u32 i = 0; i < m_listing->GetEntryCount(); ++i) {
        const cQNString& name = m_listing->GetEntry(i)->GetName();
        if (name.Size() >= kInstanceDigits &&
            QNEqualNoCase(name.c_str(), digits, kInstanceDigits)) {
            out->Assign(name.c_str(), name.Size());
            return true;
        }
    }
    return false;
}

bool cQNDBSegmentDirectory::GetRecordPath(const sQNResKey* key, cIQNString* out) {
    cQNString name;
    if (!out || !FindFileName(key, &name)) {
        return false;
    }
    cQNString full(m_path);
    full.Append(name.c_str());
    out->AssignFrom(&full);
    return true;
}

bool cQNDBSegmentDirectory::ParseFileName(cQNString* baseName, cQNString* extension,
                                          sQNResKey* out) {
    if (!baseName || !extension || !out || baseName->Size() < kInstanceDigits) {
        return false;
    }
    u32 type = 0;
    if (!m_extensions.TypeForExtension(extension, &type)) {
        return false;
    }
    u32 instance = 0;
    for (u32 i = 0; i < kInstanceDigits; ++i) {
        const char c = baseName->CharAt(i);
        if (!IsHexDigit(c)) {
            return false;
        }
        // IsHexDigit has passed, so anything above '9' is a letter. Setting bit 0x20 lowers it:
        // 'F' becomes 'f', which gives 15.
        const u32 digit =
            c <= '9' ? static_cast<u32>(c - '0') : static_cast<u32>((c | 0x20) - 'a' + 10);
        // The first digit ends up the most significant: "0000001F" gives 1 * 16 + 15 = 31.
        instance = instance * 16 + digit;
    }
    // Instance 0 is no valid key here: FindFileName refuses it too, and NewKey starts at 1.
    if (instance == 0) {
        return false;
    }
    *out = {type, m_segmentId, instance};
    return true;
}

bool cQNDBSegmentDirectory::NewKey(u32 type, sQNResKey* out) {
    if (!out) {
        return false;
    }
    // The counter is shared by all types and moves on even past taken keys. With instances 1 and 2
    // of a type listed, the first call for it answers 3 and the next 4, although 3 was not entered
    // in m_records. 0xFFFFFFFF is never handed out; reaching it makes every later call fail.
    while (m_nextInstance != 0xFFFFFFFF) {
        const sQNResKey key{type, m_segmentId, m_nextInstance++};
        if (m_records.count(key) == 0) {
            *out = key;
            return true;
        }
    }
    return false;
}

bool cQNDBSegmentDirectory::CloneExtensionTable(cQNDBExtensionTable** out) {
    if (!out) {
        return false;
    }
    // The caller receives the reference taken below and must release it.
    auto* table = new cQNDBExtensionTable();
    table->CopyFrom(&m_extensions);
    table->AddRef();
    *out = table;
    return true;
}

bool cQNDBSegmentDirectory::GetKeys(cIQNDBKeyList* list) {
    if (!m_isOpen || !list) {
        return false;
    }
    for (const auto& [key, record] : m_records) {
        list->AddKey(&key);
    }
    return true;
}

bool cQNDBSegmentDirectory::OpenStore(bool, bool) {
    return true;
}

bool cQNDBSegmentDirectory::DoHasRecord(const sQNResKey* key) {
    return key && m_isOpen && key->group == m_segmentId && m_records.count(*key) > 0;
}

bool cQNDBSegmentDirectory::OpenRecordAs(const sQNResKey* key, cIQNDBRecord** out, u32 mode) {
    if (!key || !out || !m_isOpen || key->group != m_segmentId) {
        return false;
    }
    auto it = m_records.find(*key);
    // A listed key passes only while its record is not open, so a key has one open record at most.
    // An unlisted key passes only in create mode.
    if (it != m_records.end() ? it->second != nullptr : mode != kQNFileRecordCreate) {
        return false;
    }
    cQNString path(m_path);
    cQNString name;
    if (FindFileName(key, &name)) {
        path.Append(name.c_str());
    }
    auto* record = new cQNDBFileRecord();
    // This one reference belongs to the map entry; the caller's pointer gets none of its own here,
    // and EndRecord or DropRecords gives it back.
    record->AddRef();
    if (!record->Open(key, &path, mode)) {
        record->Release();
        return false;
    }
    *out = static_cast<cIQNDBRecord*>(record);
    m_records[*key] = record;
    return true;
}

bool cQNDBSegmentDirectory::DoOpenRecord(const sQNResKey* key, cIQNDBRecord** out) {
    return OpenRecordAs(key, out, kQNFileRecordRead);
}

bool cQNDBSegmentDirectory::DoCreateRecord(const sQNResKey* key, cIQNDBRecord** out) {
    // Replace mode is not create mode, so OpenRecordAs accepts only a key that the scan has
    // listed.
    return OpenRecordAs(key, out, kQNFileRecordReplace);
}

bool cQNDBSegmentDirectory::DoCreateRecordAlt(const sQNResKey* key, cIQNDBRecord** out) {
    return OpenRecordAs(key, out, kQNFileRecordCreate);
}

// Searches by pointer because the caller hands back the record and not its key. The entry stays
// with a null value, so the key can be opened again.
bool cQNDBSegmentDirectory::EndRecord(cIQNDBRecord** record, bool close) {
    if (!record || !*record) {
        return false;
    }
    for (auto& [key, open] : m_records) {
        if (open && static_cast<cIQNDBRecord*>(open) == *record) {
            // The result is kept for the caller, but the record is released and both pointers are
            // cleared even when closing fails.
            const bool ok = close ? open->Close() : open->Abort();
            open->Release();
            open = nullptr;
            *record = nullptr;
            return ok;
        }
    }
    return false;
}

bool cQNDBSegmentDirectory::DoCloseRecord(cIQNDBRecord** record) {
    return EndRecord(record, true);
}

bool cQNDBSegmentDirectory::DoAbortRecord(cIQNDBRecord** record) {
    return EndRecord(record, false);
}

bool cQNDBSegmentDirectory::DoDeleteRecord(const sQNResKey* key) {
    cQNString path;
    // The path comes from the listing, so after Close, or for a file that the scan did not see,
    // nothing is deleted.
    return GetRecordPath(key, &path) && QNDeleteFile(&path);
}
