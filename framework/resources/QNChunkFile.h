// The "QIFF" chunk file: a 28-byte header, then chunks of a 16-byte header (a key and the
// chunk's size, header included) and their data, walked from the front.
#pragma once

#include "QNResKey.h"

#include "framework/core/QNFile.h"

enum : u32 {
    kQNChunkFileMagic = 0x46464951, // "QIFF"
    kQNChunkFileHeaderSize = 28,
    kQNChunkHeaderSize = 16,
    // The walk steps over chunks of 1 to this many bytes only.
    kQNChunkMaxSize = 0x8000,
    kQNChunkModeNone = 0,
    kQNChunkModeRead = 1,
    kQNChunkModeWrite = 2,
};

class cQNChunkFile {
public:
    cQNChunkFile();
    explicit cQNChunkFile(cIQNString* path);
    cQNChunkFile(const cQNChunkFile&) = delete;
    cQNChunkFile& operator=(const cQNChunkFile&) = delete;
    virtual ~cQNChunkFile();

    virtual cIQNString* GetPathString();
    virtual void SetPath(cIQNString* path);
    virtual bool OpenRead();
    // An existing file that is not empty and is no chunk file is left as it is: false.
    virtual bool Create(u32 id0, u32 id1, u32 id2);
    virtual bool OpenAppend();
    virtual bool IsOpen();
    // Finishes a written file (the chunk begun last, the header's length) and closes it;
    // false when a write of that failed.
    virtual bool Close();
    virtual sQNResKey* GetChunkKey(sQNResKey* out);
    virtual void SetChunkKey(const sQNResKey* key);
    virtual u32 GetChunkSize();
    virtual u32 GetChunkDataSize();
    virtual u32 GetChunkIndex();
    virtual bool IsLengthValid();
    virtual bool ReadHeader();
    virtual bool ReadChunkHeader();
    virtual bool HasId0();
    virtual bool HasId1();
    virtual bool HasId2();
    // The current chunk's key and size, then min(bufSize - 16, size) of its bytes from its
    // start; a buffer of fewer than 16 bytes answers false.
    virtual bool ReadChunk(void* buffer, u32 bufSize);
    virtual bool ReadChunkData(void* buffer, u32 count);
    virtual bool First();
    virtual bool Next();
    virtual bool Previous();
    virtual bool Find(const sQNResKey* key);
    virtual bool FindNext(const sQNResKey* key);
    // The table's second Find: the same as Find.
    virtual bool FindKey(const sQNResKey* key);
    virtual bool GoTo(u32 index);
    virtual u32 CountChunks();
    // Chunks the walk could not step over (more than 0x8000 bytes) are refused.
    virtual bool WriteChunkRaw(u8* buffer, u32 count);
    virtual bool WriteChunk(const sQNResKey* key, const void* data, u32 count);
    virtual bool InitHeader(u32 id0, u32 id1, u32 id2);
    virtual bool Finalize();
    virtual bool EraseCurrentKey();
    virtual bool Delete(const sQNResKey* key);
    // Rewrites the closed file without its deleted chunks: the copy is made beside it and
    // renamed over it. A file whose walk does not reach its end is left as it is: false.
    virtual bool Compact();
    virtual u32 GetMode();
    virtual bool SkipChunkHeader();
    virtual bool BeginChunk(const sQNResKey* key);
    virtual bool ReadRaw(void* buffer, u32 count);
    virtual bool WriteRaw(const void* buffer, u32 count);

    // The current chunk's offset and whether the walk stands on a chunk whose header was
    // read; whether the file was found damaged.
    u32 GetChunkPos() const { return m_chunkPos; }
    bool HasChunk() const { return m_chunkValid; }
    bool IsDamaged() const { return m_damaged; }

private:
    struct sChunkState {
        u32 pos;
        sQNResKey key;
        u32 size;
        u32 index;
        bool valid;
    };
    sChunkState SaveChunk() const;
    void RestoreChunk(const sChunkState& state);
    bool OpenForWriting();
    // Whether the header's word at slot (2 to 4: id0 to id2) is not 0; opens the closed
    // file for reading and closes it again.
    bool HasId(u32 slot);
    bool IsWriting();
    u32 FileSize();
    bool SeekTo(u32 offset);
    bool WriteAt(u32 offset, const void* bytes, u32 count);
    bool FinishChunk();
    bool CopyLiveChunks(cQNChunkFile* into);

    u32 m_chunkPos = kQNChunkFileHeaderSize;
    sQNResKey m_chunkKey;
    u32 m_chunkSize = 0;
    u32 m_chunkIndex = 0;
    bool m_chunkValid = false;
    u32 m_mode = kQNChunkModeNone;
    bool m_finalized = false;
    bool m_damaged = false;
    // A chunk begun by BeginChunk and not finished yet.
    bool m_chunkOpen = false;
    u32 m_header[7] = {};
    cQNFile m_file;
};
