// Packed segments: records kept in one growing block of memory (their bytes, then a
// directory of keys and offsets), stored compressed as one record of a parent segment.
#pragma once

#include "QNDBSegment.h"

#include <map>
#include <memory>
#include <vector>

enum : u32 {
    kIID_IQNDBPackedRecord = 0x035B2D97,
    // The block packed with the codec's functions, or with the codec's compressor object.
    kQNPackedMethodLZ = 0x65,
    kQNPackedMethodCompressor = 0x67,
};

class cIQNDBPackedRecord : public cIQNUnknown {
public:
    virtual const sQNResKey* GetKey() = 0;
    virtual bool GetSize(u32* out) = 0;
    virtual bool Read(void* buffer, u32 byteCount) = 0;
    virtual bool Write(const void* buffer, u32 byteCount) = 0;
    virtual bool IsWriter() = 0;
    // A writer in the block learns where its bytes now lie and how much room it has there.
    virtual bool Rebase(u8* pointer, u32 room) = 0;
    // Puts the record's bytes at pointer (a buffered writer copies them there; the writer in
    // the block answers whether it already lies there).
    virtual bool PlaceAt(u8* pointer, u32 room) = 0;
    virtual bool IsBuffered() = 0;

protected:
    ~cIQNDBPackedRecord() = default;
};

class cQNDBSegmentPacked;

// A reader pointing into the block, or the one writer that writes straight into it.
class cQNDBPackedRecord : public cQNDBRecord, public cIQNDBPackedRecord {
public:
    cQNDBPackedRecord(cQNDBSegmentPacked* segment, const sQNResKey* key, u8* pointer, u32 room,
                      bool isWriter);

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    const sQNResKey* GetKey() override;
    bool GetSize(u32* out) override;
    bool Read(void* buffer, u32 byteCount) override;
    bool Write(const void* buffer, u32 byteCount) override;
    bool IsWriter() override;
    bool Rebase(u8* pointer, u32 room) override;
    bool PlaceAt(u8* pointer, u32 room) override;
    bool IsBuffered() override;

    u8* GetDataPointer() const { return m_start; }
    // The block is gone: every later read or write fails.
    void Detach();

protected:
    u64 GetBytesLeft() override;

private:
    u32 Written() const { return static_cast<u32>(m_cursor - m_start); }

    cQNDBSegmentPacked* m_segment;
    u8* m_start;
    u8* m_cursor;
    bool m_isWriter;
    u32 m_remaining;
    u32 m_room;
};

// A writer opened while another writes into the block: its bytes wait in chunks.
class cQNDBBufferedRecord : public cQNDBRecord, public cIQNDBPackedRecord {
public:
    explicit cQNDBBufferedRecord(const sQNResKey* key);

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    const sQNResKey* GetKey() override;
    bool GetSize(u32* out) override;
    bool Read(void* buffer, u32 byteCount) override;
    bool Write(const void* buffer, u32 byteCount) override;
    bool IsWriter() override;
    bool Rebase(u8* pointer, u32 room) override;
    bool PlaceAt(u8* pointer, u32 room) override;
    bool IsBuffered() override;

    u8* GetDataPointer() const { return nullptr; }

protected:
    u64 GetBytesLeft() override;

private:
    std::vector<std::vector<u8>> m_chunks;
    u64 m_total = 0;
};

class cQNDBSegmentPacked : public cQNDBSegment {
public:
    explicit cQNDBSegmentPacked(u32 method);
    ~cQNDBSegmentPacked() override;

    // Loads the block for reading from a parent record of the form {u32 method, string
    // version, u32 P, u32 U, P bytes of a compressor block}.
    bool LoadFromRecord(const sQNResKey* key, cIQNDBSerialRecord* record);
    // A new block for writing: capacity (at least 8) bytes, growing by growStep (at least 1).
    bool CreateEmpty(const sQNResKey* key, u32 capacity, u32 growStep);
    // Writes a new segment into the parent record and unloads it; a segment loaded for
    // reading only unloads.
    bool SaveToRecord(cIQNDBSerialRecord* record);

    bool Open(u32 segmentId, cIQNString* path, bool literalPath) override;
    bool Close() override;
    u32 GetSegmentId() override;
    bool GetKeys(cIQNDBKeyList* list) override;
    bool OpenStore(bool openExisting, bool create) override;

    // Adds at least extra bytes to the block of a new segment, in steps of growStep; the
    // writer in the block follows it.
    bool GrowBy(u64 extra);

    // What the segment holds, for inspection.
    bool IsLoaded() const { return m_loaded; }
    bool IsNew() const { return m_isNew; }
    u32 GetMethod() const { return m_method; }
    u32 GetPackedSize() const { return m_packedSize; }
    u32 GetAllocated() const { return m_allocated; }
    u32 GetUsed() const { return m_used; }
    const u8* GetBlock() const { return m_block; }
    cQNString GetVersion() const { return m_version; }

protected:
    bool DoOpenRecord(const sQNResKey* key, cIQNDBRecord** out) override;
    bool DoCloseRecord(cIQNDBRecord** record) override;
    bool DoAbortRecord(cIQNDBRecord** record) override;
    bool DoHasRecord(const sQNResKey* key) override;
    bool DoCreateRecord(const sQNResKey* key, cIQNDBRecord** out) override;
    bool DoCreateRecordAlt(const sQNResKey* key, cIQNDBRecord** out) override;
    bool DoDeleteRecord(const sQNResKey* key) override;

private:
    using Directory = std::map<sQNResKey, u32, sQNResKeyOrder>;

    // The record behind an interface the segment handed out, or null.
    cIQNDBPackedRecord* Find(cIQNDBRecord* record, std::vector<cIQNDBPackedRecord*>* list,
                             size_t* at);
    bool Commit(cQNDBPackedRecord* writer);
    // Places every closed buffered writer behind the block's records; all or none.
    bool Flush();
    bool KeyInUse(const sQNResKey& key);
    bool ReadPacked(cIQNDBSerialRecord* record, u32 packed, u32 known, std::vector<u8>* out);
    bool Pack(std::vector<u8>* out, u32* packed);
    void Unload();

    sQNResKey m_key;
    u32 m_method;
    u32 m_packedSize = 0;
    cQNString m_version;
    bool m_loaded = false;
    bool m_isNew = false;
    u32 m_capacity = 0;
    u32 m_growStep = 0;
    u32 m_allocated = 0;
    u32 m_used = 0;
    u8* m_block = nullptr;
    // Each list holds one reference to each of its records.
    std::vector<cIQNDBPackedRecord*> m_openRecords;
    cQNDBPackedRecord* m_current = nullptr;
    std::vector<cIQNDBPackedRecord*> m_closedRecords;
    Directory m_directory;
};
