// The chunk-file segment: its records are the chunks of one chunk file, a record's key its
// chunk's key and its bytes the chunk's data.
#pragma once

#include "QNChunkFile.h"
#include "QNDBKeyList.h"
#include "QNDBSegment.h"

#include <memory>

enum : u32 {
    kCLSID_QNDBSegmentFileDB = 0x00199925,
    kIID_IQNDBSegmentFileDB = 0x40674664,
};

class cIQNDBSegmentFileDB : public cIQNUnknown {
public:
    virtual bool Compact() = 0;

protected:
    ~cIQNDBSegmentFileDB() = default;
};

class cQNDBSegmentFileDB;

// Reads run from the chunk's first data byte to its end; writes go to the chunk begun for
// the record.
class cQNDBFileDBRecord : public cQNDBRecord {
public:
    // A reader of the data [dataStart, dataEnd), or a writer (both 0).
    cQNDBFileDBRecord(cQNDBSegmentFileDB* segment, const sQNResKey* key, u32 dataStart,
                      u32 dataEnd);

    bool GetSize(u32* out) override;
    bool Read(void* buffer, u32 byteCount) override;
    bool Write(const void* buffer, u32 byteCount) override;

    // The segment let go of the record: every later read or write fails.
    void Detach() { m_segment = nullptr; }
    cQNDBSegmentFileDB* GetSegment() const { return m_segment; }

protected:
    u64 GetBytesLeft() override;

private:
    cQNDBSegmentFileDB* m_segment;
    u32 m_position;
    u32 m_dataEnd;
};

class cQNDBSegmentFileDB : public cQNDBSegment, public cIQNDBSegmentFileDB {
public:
    cQNDBSegmentFileDB();
    explicit cQNDBSegmentFileDB(cIQNString* path);
    ~cQNDBSegmentFileDB() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;

    bool Open(u32 segmentId, cIQNString* path, bool literalPath) override;
    bool Close() override;
    u32 GetSegmentId() override;
    bool GetKeys(cIQNDBKeyList* list) override;
    bool OpenStore(bool openExisting, bool create) override;
    bool Compact() override;

    // What the segment holds, for inspection.
    const cQNString& GetPath() const { return m_path; }
    cQNChunkFile* GetChunkFile() const { return m_chunkFile.get(); }

protected:
    bool DoOpenRecord(const sQNResKey* key, cIQNDBRecord** out) override;
    bool DoCloseRecord(cIQNDBRecord** record) override;
    bool DoAbortRecord(cIQNDBRecord** record) override;
    bool DoHasRecord(const sQNResKey* key) override;
    bool DoCreateRecord(const sQNResKey* key, cIQNDBRecord** out) override;
    bool DoCreateRecordAlt(const sQNResKey* key, cIQNDBRecord** out) override;
    bool DoDeleteRecord(const sQNResKey* key) override;

private:
    friend class cQNDBFileDBRecord;

    // Zeroes the keys of the chunks before the new one that carry its key.
    bool RetireEarlierChunks(const sQNResKey& key, u32 newChunk);
    void DropRecord();

    cQNString m_path;
    u32 m_segmentId = 0;
    std::unique_ptr<cQNChunkFile> m_chunkFile;
    cQNDBKeyList m_keys;
    bool m_writing = false;
    // The one record in use (all records share the chunk file's position).
    cQNDBFileDBRecord* m_record = nullptr;
};
