// Records: one keyed byte stream of a segment, as an object and as a typed
// little-endian reader and writer.
#pragma once

#include "QNResKey.h"

#include "framework/core/QNString.h"
#include "framework/core/QNUnknown.h"

// Declared only, as pointers to it are all this header needs.
class cQNVariant;

// QueryInterface compares these ids to choose which base pointer to hand out, so they must stay
// distinct.
enum : u32 {
    kIID_IQNDBRecord = 0x4019960A,
    kIID_IQNDBSerialRecord = 0x00199627,
};

// The identity side of a record: its key and its reference count, with no access to the bytes.
class cIQNDBRecord : public cIQNUnknown {
public:
    virtual const sQNResKey* GetKey() = 0;
    virtual u32 GetRefCount() = 0;
    // Virtual because Release in the core deletes through a base of the real record class; the
    // derived destructor has to run, for instance to abort a file still open.
    virtual ~cIQNDBRecord() = default;
    // Copies the key, so the caller's may go away afterwards; null sets the default key.
    virtual void SetKey(const sQNResKey* key) = 0;
};

// Implements identity and counting once for all records. It stores no data and knows nothing of
// reading or writing.
class cQNDBRecordCore : public cIQNDBRecord {
public:
    cQNDBRecordCore() = default;
    explicit cQNDBRecordCore(const sQNResKey* key);
    // A copy would take over the reference count of the original, whose holders know nothing of
    // the copy.
    cQNDBRecordCore(const cQNDBRecordCore&) = delete;
    cQNDBRecordCore& operator=(const cQNDBRecordCore&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    // Deletes the record when the last reference goes, so a counted record must live on the heap.
    u32 Release() override;
    const sQNResKey* GetKey() override;
    u32 GetRefCount() override;
    void SetKey(const sQNResKey* key) override;

protected:
    // Starts at 0: a new record has no owner until the first AddRef.
    u32 m_refCount = 0;
    sQNResKey m_key;
};

// The stream side of a record. Operations answer false on failure, and values follow each other
// without padding or type marks, so a reader must ask for them in the order and widths they were
// written.
class cIQNDBSerialRecord : public cIQNUnknown {
public:
    // Declared in both interfaces; the single override in cQNDBRecord answers for both.
    virtual const sQNResKey* GetKey() = 0;
    virtual bool GetSize(u32* out) = 0;
    // In the array operations count is a number of elements and no count is stored in the stream,
    // so the reader has to know it.
    virtual bool ReadU8Array(u8* buffer, u32 count) = 0;
    virtual bool ReadU8(u8* out) = 0;
    virtual bool ReadS8Array(i8* buffer, u32 count) = 0;
    virtual bool ReadS8(i8* out) = 0;
    virtual bool ReadU16Array(u16* buffer, u32 count) = 0;
    virtual bool ReadU16(u16* out) = 0;
    virtual bool ReadS16Array(i16* buffer, u32 count) = 0;
    virtual bool ReadS16(i16* out) = 0;
    virtual bool ReadU32Array(u32* buffer, u32 count) = 0;
    virtual bool ReadU32(u32* out) = 0;
    virtual bool ReadF32Array(float* buffer, u32 count) = 0;
    virtual bool ReadF32(float* out) = 0;
    virtual bool ReadS32Array(i32* buffer, u32 count) = 0;
    virtual bool ReadS32(i32* out) = 0;
    virtual bool ReadF64Array(double* buffer, u32 count) = 0;
    virtual bool ReadF64(double* out) = 0;
    // Takes a length-prefixed string; a null out skips over it.
    virtual bool ReadString(cIQNString* out) = 0;
    virtual bool ReadKey(sQNResKey* out) = 0;
    // Counts in bytes. The typed reads come down to this call, so how a record kind treats a short
    // read decides how they fail.
    virtual bool Read(void* buffer, u32 byteCount) = 0;
    // The variant comes back with one reference that the caller must release.
    virtual bool ReadVariant(cQNVariant** out) = 0;
    virtual bool WriteU8Array(const u8* buffer, u32 count) = 0;
    virtual bool WriteU8(u8 value) = 0;
    virtual bool WriteS8Array(const i8* buffer, u32 count) = 0;
    virtual bool WriteS8(i8 value) = 0;
    virtual bool WriteU16Array(const u16* buffer, u32 count) = 0;
    virtual bool WriteU16(u16 value) = 0;
    virtual bool WriteS16Array(const i16* buffer, u32 count) = 0;
    virtual bool WriteS16(i16 value) = 0;
    virtual bool WriteU32Array(const u32* buffer, u32 count) = 0;
    virtual bool WriteU32(u32 value) = 0;
    virtual bool WriteF32Array(const float* buffer, u32 count) = 0;
    virtual bool WriteF32(float value) = 0;
    virtual bool WriteS32Array(const i32* buffer, u32 count) = 0;
    virtual bool WriteS32(i32 value) = 0;
    virtual bool WriteF64Array(const double* buffer, u32 count) = 0;
    virtual bool WriteF64(double value) = 0;
    virtual bool WriteString(cIQNString* text) = 0;
    virtual bool WriteKey(const sQNResKey* key) = 0;
    // The counterpart of Read for the typed writes; it takes the bytes as they lie in memory.
    virtual bool Write(const void* buffer, u32 byteCount) = 0;
    virtual bool WriteVariant(cQNVariant* value) = 0;
    virtual bool Skip(u32 byteCount) = 0;
    // For elements of a width the typed calls do not offer; the product of count and elementSize
    // must fit in 32 bits.
    virtual bool ReadRaw(void* buffer, u32 count, u32 elementSize) = 0;
    virtual bool WriteRaw(const void* buffer, u32 count, u32 elementSize) = 0;

protected:
    ~cIQNDBSerialRecord() = default;
};

// The base of every record class: every typed operation in terms of Read and Write.
class cQNDBRecord : public cIQNDBSerialRecord, public cQNDBRecordCore {
public:
    // GetSize, Read, Write and GetBytesLeft are still pure here, so a record kind must supply
    // these four before it can be created.
    cQNDBRecord() = default;
    explicit cQNDBRecord(const sQNResKey* key) : cQNDBRecordCore(key) {}

    // Adds the serial interface to the ids the core answers; a derived class checks its own id and
    // then calls this one.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    // Settles which GetKey is meant, since both bases bring one.
    const sQNResKey* GetKey() override;

    bool ReadU8Array(u8* buffer, u32 count) override;
    bool ReadU8(u8* out) override;
    bool ReadS8Array(i8* buffer, u32 count) override;
    bool ReadS8(i8* out) override;
    bool ReadU16Array(u16* buffer, u32 count) override;
    bool ReadU16(u16* out) override;
    bool ReadS16Array(i16* buffer, u32 count) override;
    bool ReadS16(i16* out) override;
    bool ReadU32Array(u32* buffer, u32 count) override;
    bool ReadU32(u32* out) override;
    bool ReadF32Array(float* buffer, u32 count) override;
    bool ReadF32(float* out) override;
    bool ReadS32Array(i32* buffer, u32 count) override;
    bool ReadS32(i32* out) override;
    bool ReadF64Array(double* buffer, u32 count) override;
    bool ReadF64(double* out) override;
    bool ReadString(cIQNString* out) override;
    bool ReadKey(sQNResKey* out) override;
    bool ReadVariant(cQNVariant** out) override;
    bool WriteU8Array(const u8* buffer, u32 count) override;
    bool WriteU8(u8 value) override;
    bool WriteS8Array(const i8* buffer, u32 count) override;
    bool WriteS8(i8 value) override;
    bool WriteU16Array(const u16* buffer, u32 count) override;
    bool WriteU16(u16 value) override;
    bool WriteS16Array(const i16* buffer, u32 count) override;
    bool WriteS16(i16 value) override;
    bool WriteU32Array(const u32* buffer, u32 count) override;
    bool WriteU32(u32 value) override;
    bool WriteF32Array(const float* buffer, u32 count) override;
    bool WriteF32(float value) override;
    bool WriteS32Array(const i32* buffer, u32 count) override;
    bool WriteS32(i32 value) override;
    bool WriteF64Array(const double* buffer, u32 count) override;
    bool WriteF64(double value) override;
    bool WriteString(cIQNString* text) override;
    bool WriteKey(const sQNResKey* key) override;
    bool WriteVariant(cQNVariant* value) override;
    bool Skip(u32 byteCount) override;
    bool ReadRaw(void* buffer, u32 count, u32 elementSize) override;
    bool WriteRaw(const void* buffer, u32 count, u32 elementSize) override;

protected:
    // The bytes that reads can still deliver. Lengths read from a record (strings,
    // variants) are checked against it before anything is allocated for them.
    virtual u64 GetBytesLeft() = 0;

private:
    // Common path of the array and raw reads, which refuses a byte count beyond 32 bits.
    bool ReadElements(void* buffer, u32 count, u32 width);
    bool WriteElements(const void* buffer, u32 count, u32 width);
};
