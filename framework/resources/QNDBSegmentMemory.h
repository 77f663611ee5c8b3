// The memory segment: records in an indexed segment file, and groups of records packed
// into sub-segments, each stored compressed as one record of that file and listed in a
// header record.
#pragma once

#include "QNDBSegmentIndexedFile.h"
#include "QNDBSegmentPacked.h"

#include <vector>

enum : u32 {
    kCLSID_QNDBSegmentMemory = 0x835F62CF,
    kIID_IQNDBSegmentMemory = 0xA329F979,
    // The type and group of the header record (instance 0) and of every sub-segment's record.
    kQNMemorySegmentKey = 0x035F62A4,
};

class cIQNDBSegmentMemory : public cIQNUnknown {
public:
    virtual bool Open(u32 segmentId, cIQNString* path, bool literalPath) = 0;
    virtual bool Close() = 0;
    virtual bool GetPath(cIQNString* out) = 0;
    virtual bool OpenExisting(cIQNString* path) = 0;
    virtual bool Create(cIQNString* path) = 0;
    virtual u32 GetMethod() = 0;
    virtual bool OpenPackedSegments() = 0;
    virtual bool BeginPackedSegment(sQNResKey* outKey, u32 capacity, u32 growStep) = 0;
    virtual bool SelectPackedSegment(const sQNResKey* key) = 0;
    virtual bool EndPackedSegment() = 0;

protected:
    ~cIQNDBSegmentMemory() = default;
};

class cQNDBSegmentMemory : public cQNDBSegment, public cIQNDBSegmentMemory {
public:
    cQNDBSegmentMemory();
    ~cQNDBSegmentMemory() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;

    bool Open(u32 segmentId, cIQNString* path, bool literalPath) override;
    bool Close() override;
    u32 GetSegmentId() override;
    bool GetKeys(cIQNDBKeyList* list) override;
    bool OpenStore(bool openExisting, bool create) override;
    bool GetPath(cIQNString* out) override;
    bool OpenExisting(cIQNString* path) override;
    bool Create(cIQNString* path) override;
    u32 GetMethod() override;
    bool OpenPackedSegments() override;
    bool BeginPackedSegment(sQNResKey* outKey, u32 capacity, u32 growStep) override;
    bool SelectPackedSegment(const sQNResKey* key) override;
    bool EndPackedSegment() override;

    // What the segment holds, for inspection.
    bool HasParent() const { return m_parent != nullptr; }
    size_t GetSubSegmentCount() const { return m_subSegments.size(); }

protected:
    bool DoOpenRecord(const sQNResKey* key, cIQNDBRecord** out) override;
    bool DoCloseRecord(cIQNDBRecord** record) override;
    bool DoAbortRecord(cIQNDBRecord** record) override;
    bool DoHasRecord(const sQNResKey* key) override;
    bool DoCreateRecord(const sQNResKey* key, cIQNDBRecord** out) override;
    bool DoCreateRecordAlt(const sQNResKey* key, cIQNDBRecord** out) override;
    bool DoDeleteRecord(const sQNResKey* key) override;

private:
    struct sSubSegment {
        cQNDBSegmentPacked* segment; // one reference, or null while not loaded
        sQNResKey key;
    };
    struct sOpenRecord {
        cIQNDBRecord* record; // one reference
        cIQNDBSegment* owner; // one reference
    };

    // Ends a record through the segment that made it: stored, or dropped.
    bool EndRecord(cIQNDBRecord** record, bool store);
    bool ReadHeader();
    bool WriteHeader();
    bool SaveSubSegments();
    void ReleaseParent();

    cQNDBSegmentIndexedFile* m_parent = nullptr; // one reference
    std::vector<sSubSegment> m_subSegments;
    cQNDBSegmentPacked* m_current = nullptr; // one of m_subSegments, not counted again
    bool m_writable = false;
    u32 m_subSegmentCount = 0;
    u32 m_method = kQNPackedMethodCompressor;
    std::vector<sOpenRecord> m_openRecords;
};
