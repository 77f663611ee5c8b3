// The directory segment: the loose files of one folder as records. A file whose name
// begins with eight hexadecimal digits is the record of that instance, its extension names
// the type, and the segment's id is the group of every key.
#pragma once

#include "QNDBExtensionTable.h"
#include "QNDBFileRecord.h"
#include "QNDBSegment.h"

#include "framework/core/QNDirectoryList.h"

#include <map>
#include <memory>

enum : u32 {
    kCLSID_QNDBSegmentDirectory = 0xA079CE1B,
    kIID_IQNDBSegmentDirectory = 127,
};

class cIQNDBSegmentDirectory : public cIQNUnknown {
public:
    virtual bool Open(u32 segmentId, cIQNString* path, bool literalPath) = 0;
    virtual bool Close() = 0;
    virtual cQNString* GetPath() = 0;
    virtual u32 GetSegmentId() = 0;
    virtual cQNDBExtensionTable* GetExtensionTable() = 0;
    virtual bool FindFileName(const sQNResKey* key, cIQNString* out) = 0;
    virtual bool GetRecordPath(const sQNResKey* key, cIQNString* out) = 0;
    virtual bool ParseFileName(cQNString* baseName, cQNString* extension, sQNResKey* out) = 0;
    virtual bool NewKey(u32 type, sQNResKey* out) = 0;
    virtual bool CloneExtensionTable(cQNDBExtensionTable** out) = 0;

protected:
    ~cIQNDBSegmentDirectory() = default;
};

class cQNDBSegmentDirectory : public cIQNDBSegmentDirectory, public cQNDBSegment {
public:
    cQNDBSegmentDirectory() = default;
    ~cQNDBSegmentDirectory() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;

    // Scans the folder once: files added later are seen when it is opened again. The
    // extension table is kept; the records of an earlier Open are aborted.
    bool Open(u32 segmentId, cIQNString* path, bool literalPath) override;
    bool Close() override;
    cQNString* GetPath() override;
    u32 GetSegmentId() override;
    cQNDBExtensionTable* GetExtensionTable() override;
    // The first listed file whose name begins with the instance's eight digits.
    bool FindFileName(const sQNResKey* key, cIQNString* out) override;
    bool GetRecordPath(const sQNResKey* key, cIQNString* out) override;
    // A key only for a base name of eight hexadecimal digits (and more), not all 0, and an
    // extension of a known type.
    bool ParseFileName(cQNString* baseName, cQNString* extension, sQNResKey* out) override;
    bool NewKey(u32 type, sQNResKey* out) override;
    bool CloneExtensionTable(cQNDBExtensionTable** out) override;

    bool GetKeys(cIQNDBKeyList* list) override;
    // Answers true and does nothing.
    bool OpenStore(bool openExisting, bool create) override;

protected:
    bool DoOpenRecord(const sQNResKey* key, cIQNDBRecord** out) override;
    bool DoCloseRecord(cIQNDBRecord** record) override;
    bool DoAbortRecord(cIQNDBRecord** record) override;
    bool DoHasRecord(const sQNResKey* key) override;
    // Replaces the file of a key.
    bool DoCreateRecord(const sQNResKey* key, cIQNDBRecord** out) override;
    // Creates a file that must not exist yet; with no rule for naming a new file, a key
    // without a file fails.
    bool DoCreateRecordAlt(const sQNResKey* key, cIQNDBRecord** out) override;
    // The key stays until the segment is opened again.
    bool DoDeleteRecord(const sQNResKey* key) override;

private:
    // Aborts the open records and forgets every key and the listing.
    void DropRecords();
    bool OpenRecordAs(const sQNResKey* key, cIQNDBRecord** out, u32 mode);
    bool EndRecord(cIQNDBRecord** record, bool close);

    cQNString m_path;
    std::unique_ptr<cQNDirectoryList> m_listing;
    u32 m_segmentId = 0;
    cQNDBExtensionTable m_extensions;
    bool m_isOpen = false;
    u32 m_nextInstance = 1;
    std::map<sQNResKey, cQNDBFileRecord*, sQNResKeyOrder> m_records;
};
