// Segments: stores of keyed records, with the locking base of every segment kind.
#pragma once

#include "QNDBKeyList.h"
#include "QNDBRecord.h"

#include "framework/core/QNLockable.h"
#include "framework/core/QNString.h"

enum : u32 { kIID_IQNDBSegment = 0xC019963E };

class cIQNDBSegment : public cIQNUnknown {
public:
    virtual bool Open(u32 segmentId, cIQNString* path, bool literalPath) = 0;
    virtual bool Close() = 0;
    virtual u32 GetSegmentId() = 0;
    virtual bool GetKeys(cIQNDBKeyList* list) = 0;
    virtual bool OpenStore(bool openExisting, bool create) = 0;
    virtual bool OpenRecord(const sQNResKey* key, cIQNDBRecord** out) = 0;
    virtual bool CloseRecord(cIQNDBRecord** record) = 0;
    virtual bool AbortRecord(cIQNDBRecord** record) = 0;
    virtual bool HasRecord(const sQNResKey* key) = 0;
    virtual bool CreateRecord(const sQNResKey* key, cIQNDBRecord** out) = 0;
    virtual bool CreateRecordAlt(const sQNResKey* key, cIQNDBRecord** out) = 0;
    virtual bool DeleteRecord(const sQNResKey* key) = 0;

protected:
    ~cIQNDBSegment() = default;
};

// The record operations take the segment's lock around the kind's own Do operation.
class cQNDBSegment : public cIQNDBSegment, public cQNLockable {
public:
    cQNDBSegment() = default;
    virtual ~cQNDBSegment();

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool OpenRecord(const sQNResKey* key, cIQNDBRecord** out) override;
    bool CloseRecord(cIQNDBRecord** record) override;
    bool AbortRecord(cIQNDBRecord** record) override;
    bool HasRecord(const sQNResKey* key) override;
    bool CreateRecord(const sQNResKey* key, cIQNDBRecord** out) override;
    bool CreateRecordAlt(const sQNResKey* key, cIQNDBRecord** out) override;
    bool DeleteRecord(const sQNResKey* key) override;

    u32 GetRefCount() const { return m_refCount; }

protected:
    virtual bool DoOpenRecord(const sQNResKey* key, cIQNDBRecord** out) = 0;
    virtual bool DoCloseRecord(cIQNDBRecord** record) = 0;
    virtual bool DoAbortRecord(cIQNDBRecord** record) = 0;
    virtual bool DoHasRecord(const sQNResKey* key) = 0;
    virtual bool DoCreateRecord(const sQNResKey* key, cIQNDBRecord** out) = 0;
    virtual bool DoCreateRecordAlt(const sQNResKey* key, cIQNDBRecord** out) = 0;
    virtual bool DoDeleteRecord(const sQNResKey* key) = 0;

private:
    u32 m_refCount = 0;
};

// A segment's path: unless literalPath, "%DataDirectory%" (everything up to and including
// it) becomes the data folder, else "%PluginDirectory%" the plug-in folder and "PlugIn\",
// else the data folder goes in front when dataInFront; then the first "%Language%" becomes
// the current language's folder name.
void QNExpandSegmentPath(cIQNString* path, bool literalPath, bool dataInFront, cQNString* out);
