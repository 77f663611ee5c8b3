// The record of a directory segment: one loose file, read in place, created new, or
// replaced through a "KX_" file beside it that takes the file's place when it is closed.
#pragma once

#include "QNDBRecord.h"

#include "framework/core/QNFile.h"

enum : u32 { kIID_IQNDBFileRecord = 0xA2438BDB };

// Modes of Open.
enum : u32 {
    kQNFileRecordRead = 1,
    kQNFileRecordReplace = 2,
    kQNFileRecordCreate = 3,
};

class cIQNDBFileRecord : public cIQNUnknown {
public:
    virtual bool GetSize(u32* out) = 0;
    virtual bool Read(void* buffer, u32 byteCount) = 0;
    virtual bool Write(const void* buffer, u32 byteCount) = 0;
    virtual bool Open(const sQNResKey* key, cQNString* path, u32 mode) = 0;
    virtual bool Close() = 0;
    virtual bool Abort() = 0;

protected:
    ~cIQNDBFileRecord() = default;
};

class cQNDBFileRecord : public cIQNDBFileRecord, public cQNDBRecord {
public:
    cQNDBFileRecord() = default;
    // A record still open is aborted first.
    ~cQNDBFileRecord() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    // The file's size while the record is open.
    bool GetSize(u32* out) override;
    // Only in mode 1.
    bool Read(void* buffer, u32 byteCount) override;
    // Only in modes 2 and 3.
    bool Write(const void* buffer, u32 byteCount) override;
    // Mode 1 opens the file to read, mode 3 creates it (it must not exist), mode 2 needs
    // the file and writes into a new "KX_" file beside it instead.
    bool Open(const sQNResKey* key, cQNString* path, u32 mode) override;
    // In mode 2 the written file replaces the old one (its permission bits kept).
    bool Close() override;
    // In mode 2 the written file is deleted and the old one stays as it was.
    bool Abort() override;

    bool IsOpen() const { return m_isOpen; }

protected:
    u64 GetBytesLeft() override;

private:
    cQNFile m_file;
    cQNString m_target; // mode 2: the file that the written one replaces
    u32 m_mode = 0;
    bool m_isOpen = false;
};
