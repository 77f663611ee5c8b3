// The framework's file object and the free functions for whole files and paths.
#pragma once

#include "QNString.h"
#include "QNUnknown.h"

#include "platform/PlatFiles.h"

enum : u32 {
    kIID_IQNFile = 0xE0203645,
};

// The file object's last error: these three, or the system's own code.
enum : u32 {
    kQNFileErrorNone = 0x20000000,
    kQNFileErrorExists = 0x20000001,
    kQNFileErrorAccessDenied = 0x20000002,
};

// Open: access bits, modes (create new, create always, open existing, open always,
// truncate existing) and share bits.
enum : u32 {
    kQNFileRead = 1,
    kQNFileWrite = 2,
    kQNFileCreateNew = 0,
    kQNFileCreateAlways = 1,
    kQNFileOpenExisting = 2,
    kQNFileOpenAlways = 3,
    kQNFileTruncateExisting = 4,
    kQNFileShareRead = 1,
    kQNFileShareWrite = 2,
};

class cIQNFile : public cIQNUnknown {
public:
    virtual bool Open(u8 access, u32 mode, u8 share) = 0;
    virtual bool IsOpen() = 0;
    virtual bool Close() = 0;
    virtual u32 GetPosition() = 0;
    virtual u32 GetSize() = 0;
    virtual bool SetSize(u32 size) = 0;
    virtual u32 SeekToBegin() = 0;
    virtual u32 SeekToEnd() = 0;
    virtual u32 SeekRelative(i32 offset) = 0;
    virtual u32 SeekTo(u32 offset) = 0;
    virtual u32 Seek(i32 offset, u32 origin) = 0;
    virtual bool Read(void* buffer, u32 count) = 0;
    virtual bool ReadSome(void* buffer, u32* count) = 0;
    virtual bool Write(const void* buffer, u32 count) = 0;
    virtual bool WriteSome(const void* buffer, u32* count) = 0;
    virtual bool Flush() = 0;
    virtual bool Delete() = 0;
    virtual bool Rename(cIQNString* newPath) = 0;
    virtual bool Exists() = 0;
    virtual bool CopyFromFile(cIQNFile* source, bool overwrite) = 0;
    virtual bool CopyFromPath(cIQNString* sourcePath, bool overwrite) = 0;
    virtual cIQNString* GetPathString() = 0;
    virtual void GetPath(cIQNString* out) = 0;
    virtual const char* GetPathText() = 0;
    virtual void SetPathText(const char* path) = 0;
    virtual void SetPath(cIQNString* path) = 0;

protected:
    ~cIQNFile() = default;
};

class cQNFile : public cIQNFile {
public:
    cQNFile();
    explicit cQNFile(cIQNString* path);
    explicit cQNFile(const char* path);
    cQNFile(const cQNFile&) = delete;
    cQNFile& operator=(const cQNFile&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Open(u8 access, u32 mode, u8 share) override;
    bool IsOpen() override;
    bool Close() override;
    u32 GetPosition() override;
    u32 GetSize() override;
    bool SetSize(u32 size) override;
    u32 SeekToBegin() override;
    u32 SeekToEnd() override;
    u32 SeekRelative(i32 offset) override;
    u32 SeekTo(u32 offset) override;
    u32 Seek(i32 offset, u32 origin) override;
    bool Read(void* buffer, u32 count) override;
    bool ReadSome(void* buffer, u32* count) override;
    bool Write(const void* buffer, u32 count) override;
    bool WriteSome(const void* buffer, u32* count) override;
    bool Flush() override;
    bool Delete() override;
    bool Rename(cIQNString* newPath) override;
    bool Exists() override;
    bool CopyFromFile(cIQNFile* source, bool overwrite) override;
    bool CopyFromPath(cIQNString* sourcePath, bool overwrite) override;
    cIQNString* GetPathString() override;
    void GetPath(cIQNString* out) override;
    const char* GetPathText() override;
    void SetPathText(const char* path) override;
    void SetPath(cIQNString* path) override;
    virtual ~cQNFile();

    // The last error word: 0x20000000 until a system call fails.
    u32 GetLastError() const { return m_lastError; }

private:
    void RecordError(u32 systemError);

    cQNString m_path;
    bool m_open = false;
    plat::FileHandle m_handle = plat::kInvalidFileHandle;
    u32 m_count = 0;
    u32 m_lastError = kQNFileErrorNone;
};

bool QNFileExists(cIQNString* path);
bool QNIsFileWritable(cIQNString* path);
bool QNDeleteFile(cIQNString* path);
// The two steps of a safe save: a new empty file named "KX_" + a random part beside the
// path (so that the rename stays on its file system), and the finished, closed file put in
// place of the target by a rename (plat::MakeTempFileBeside, plat::ReplaceFileByRename).
bool QNMakeTempFileBeside(cIQNString* path, cQNString* out);
bool QNReplaceFileByRename(cIQNString* replacement, cIQNString* target);
// False for a folder or a read-only file: what a delete could not remove.
bool QNIsReplaceable(cIQNString* path);
bool QNMoveFile(cIQNString* from, cIQNString* to);
bool QNCopyFile(cIQNString* from, cIQNString* to, bool overwrite);
// Makes an empty "KX_" file in the system's temporary folder; the caller deletes it.
bool QNMakeTempFileName(cIQNString* out);
// The drive and directory of the path, with the closing separator.
bool QNGetPathDirectory(cIQNString* path, cIQNString* out);
// The drive of the path and a '\' ("C:\"); false when the path has no drive.
bool QNGetPathRoot(cIQNString* path, cIQNString* out);
bool QNGetVolumeLabel(cIQNString* path, cIQNString* out);

void QNMemCopy(void* destination, const void* source, u32 count);
void QNMemSet(void* destination, u8 value, u32 count);
