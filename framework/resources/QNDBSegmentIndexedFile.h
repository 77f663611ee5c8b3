// The indexed segment file: one file holding a magic number, an index of 20-byte
// entries and the records' bytes.
#pragma once

#include "QNDBSegment.h"

#include "framework/core/QNFile.h"

#include <initializer_list>
#include <map>
#include <vector>

enum : u32 {
    kCLSID_QNDBSegmentIndexedFile = 0x80C381D7,
    kQNIndexedFileMagic = 0x80C381D7,
    kIID_IQNDBSegmentFile = 0xC2420840,
    kIID_IQNDBIndexedFileRecord = 0x20E485D4,
};

class cIQNDBSegmentFile : public cIQNUnknown {
public:
    virtual bool Open(u32 segmentId, cIQNString* path, bool literalPath) = 0;
    virtual bool GetPath(cIQNString* out) = 0;
    virtual bool Close() = 0;
    virtual bool OpenExisting(cIQNString* path) = 0;
    virtual bool Create(cIQNString* path) = 0;
    virtual ~cIQNDBSegmentFile() = default;
};

// The callback's false stops the walk.
using QNDBChunkCallback = bool (*)(const void* bytes, u32 length, void* context);

// What a record of an indexed file offers beside its byte stream: its written chunks.
class cIQNDBIndexedFileRecord : public cIQNUnknown {
public:
    virtual bool GetSize(u32* out) = 0;
    virtual bool Read(void* buffer, u32 byteCount) = 0;
    virtual bool ForEachChunk(QNDBChunkCallback callback, void* context) = 0;
    virtual bool IsNew() = 0;

protected:
    ~cIQNDBIndexedFileRecord() = default;
};

class cQNDBSegmentIndexedFile;

class cQNDBIndexedFileRecord : public cQNDBRecord, public cIQNDBIndexedFileRecord {
public:
    // A record to read (isNew false: the entry's offset and size) or a new one to write.
    cQNDBIndexedFileRecord(cQNDBSegmentIndexedFile* segment, const sQNResKey* key, bool isNew,
                           u32 offset, u32 size);
    ~cQNDBIndexedFileRecord() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool GetSize(u32* out) override;
    bool Read(void* buffer, u32 byteCount) override;
    bool Write(const void* buffer, u32 byteCount) override;
    bool ForEachChunk(QNDBChunkCallback callback, void* context) override;
    bool IsNew() override;

    virtual void Init(const sQNResKey* key, u32 offset, u32 size);
    virtual u32 GetBufferedSize();

    cQNDBSegmentIndexedFile* GetSegment() const { return m_segment; }

protected:
    u64 GetBytesLeft() override;

private:
    friend class cQNDBSegmentIndexedFile;

    // The segment moved the file's bytes from `from` on up by shift: the rest of the record
    // follows them; a record whose next byte lay below them reads nothing more.
    void FollowMove(u64 from, u64 shift);

    // Null once the segment is gone.
    cQNDBSegmentIndexedFile* m_segment;
    // Small writes share a chunk; nothing reads chunk boundaries.
    std::vector<std::vector<u8>> m_chunks;
    u64 m_bufferedSize = 0;
    bool m_isNew = false;
    u32 m_position = 0;
    u32 m_storedSize = 0;
    // Where reads stop: the entry's end, within the 32-bit offset range.
    u64 m_end = 0;
};

class cQNDBSegmentIndexedFile : public cQNDBSegment, public cIQNDBSegmentFile {
public:
    cQNDBSegmentIndexedFile();
    explicit cQNDBSegmentIndexedFile(cIQNString* path);
    ~cQNDBSegmentIndexedFile() override;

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

    virtual bool ReadAt(void* buffer, u32 byteCount, u32* position);
    virtual u32 GetRecordExtent(const sQNResKey* key);

    // The writer's index end for n entries: 4 + 20480 x (n / 1024 + 1).
    static u64 IndexEnd(u32 entryCount);

    // What the index holds, for inspection.
    bool IsOpen() const { return m_isOpen; }
    u32 GetEntryCount() const { return m_entryCount; }
    u32 GetAccessCount() const { return m_accessCount; }
    bool GetEntry(const sQNResKey* key, u32* offset, u32* size);
    // The whole record of the key, its size held against the bytes that the file has behind
    // its offset before room is made for it. False when the key is absent or its bytes
    // cannot all be read.
    bool ReadRecordBytes(const sQNResKey* key, std::vector<u8>* out);

protected:
    bool DoOpenRecord(const sQNResKey* key, cIQNDBRecord** out) override;
    bool DoCloseRecord(cIQNDBRecord** record) override;
    bool DoAbortRecord(cIQNDBRecord** record) override;
    bool DoHasRecord(const sQNResKey* key) override;
    bool DoCreateRecord(const sQNResKey* key, cIQNDBRecord** out) override;
    bool DoCreateRecordAlt(const sQNResKey* key, cIQNDBRecord** out) override;
    bool DoDeleteRecord(const sQNResKey* key) override;

    virtual bool BeginAccess(bool write);
    virtual bool EndAccess();
    // Stores a new record: its bytes at the end of the file, then its entry and the
    // terminator, making room in the index area first when it is full.
    virtual bool AppendIndexEntry(cIQNDBSerialRecord* record);

    cQNFile m_file;

private:
    friend class cQNDBIndexedFileRecord;

    struct sEntry {
        u32 offset;
        u32 size;
    };
    using Index = std::map<sQNResKey, sEntry, sQNResKeyOrder>;
    // Bytes [begin, end) of the file; empty when end is not above begin.
    struct sRange {
        u64 begin;
        u64 end;
    };

    bool LoadIndex();
    void ExpandPath(cIQNString* path, bool literalPath, cQNString* out);
    // The file's size while it is open, else 0.
    u64 OpenFileSize();
    bool WriteAt(u64 position, const void* bytes, u64 count);
    bool WriteZeros(u64 position, u64 count);
    // Writes the segment anew under a "KX_" name beside it (the magic, the entries in the
    // index's order, a terminator, zeros up to dataStart, then the ranges of the current
    // file one after another) and renames that over the segment. Until the rename the
    // segment's file stays whole; on any failure it is as it was and no temporary file is
    // left. An open file object is closed for the rename and opened again as it was.
    bool ReplaceFile(const Index& entries, u64 dataStart, std::initializer_list<sRange> ranges);
    // ReplaceFile's two steps: the file written beside the segment (removed again on a
    // failure), then renamed over it.
    bool WriteBeside(const Index& entries, u64 dataStart, std::initializer_list<sRange> ranges,
                     std::string* tempPath);
    bool RenameOver(const std::string& tempPath);
    // Moves the bytes [from, fileSize) up by shift, raises every offset by shift and drops
    // the deleted entries, in a file written beside the segment; the index and the records
    // open for reading follow only once it has replaced the segment.
    bool MoveDataUp(u64 from, u64 shift, u64 fileSize);
    // Overwrites the live entries of the key among the first slots with 0xFF bytes.
    bool MarkDeleted(const sQNResKey* key, u32 slots);
    bool Compact(const sQNResKey* key);
    // What a compaction without the key writes: the index, where the data begins, and the
    // two ranges of the file that it keeps.
    bool PlanCompaction(const sQNResKey* key, u64 fileSize, Index* compacted, u64* dataStart,
                        sRange kept[2]);
    // Stores a record that replaces one of the index where deleting the old one and then
    // appending the new one would put it (nothing else being in use).
    bool ReplaceInCopy(cIQNDBSerialRecord* record);
    // The lowest record offset (none: the largest u64), kept between appends.
    u64 LowestOffset();

    bool m_isOpen = false;
    bool m_writable = false;
    cQNString m_path;
    u32 m_segmentId = 0;
    u32 m_accessCount = 0;
    u32 m_entryCount = 0;
    Index m_index;
    u64 m_lowest = 0;
    bool m_lowestKnown = false;
    // The records handed out for reading and not yet destroyed: they follow a move.
    std::vector<cQNDBIndexedFileRecord*> m_readers;
};
