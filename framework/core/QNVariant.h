// The framework's typed value: a scalar, an array of scalars, a text, a small record
// or a reference to an interface, tagged by a type code. Values are copied in and read
// back in the type they were stored with; nothing is converted.
#pragma once

#include "QNString.h"
#include "QNUnknown.h"

enum : u32 { kIID_IQNVariant = 0x60FD4D2B };

// Type codes.
enum : u32 {
    kQNVariantEmpty = 0,
    kQNVariantU8 = 1,
    kQNVariantU16 = 2,
    kQNVariantU32 = 3,
    kQNVariantU64 = 4,
    kQNVariantS8 = 5,
    kQNVariantS16 = 6,
    kQNVariantS32 = 7,
    kQNVariantS64 = 8,
    kQNVariantF32 = 9,
    kQNVariantF64 = 10,
    kQNVariantByte = 11,
    kQNVariantChar = 12,
    kQNVariantBytes = 0x8000, // an array kind is 0x8000 + its scalar kind
    kQNVariantText = 0x800C,
    kQNVariantWords4 = 0x800D,
    kQNVariantWords2 = 0x800E,
    kQNVariantWords2B = 0x800F,
    kQNVariantInterface = 0x7FFF,
    kQNVariantOwnsBlock = 0x8000, // every code with this bit holds its own block
};

class cIQNVariant : public cIQNUnknown {
public:
    virtual u32 GetType() = 0;
    virtual void SetType(u32 type) = 0;
    virtual u32 GetCount() = 0;
    virtual void SetCount(u32 count) = 0;

    virtual u8* U8Value() = 0;
    virtual const u8* GetU8() = 0;
    virtual u16* U16Value() = 0;
    virtual const u16* GetU16() = 0;
    virtual u32* U32Value() = 0;
    virtual const u32* GetU32() = 0;
    virtual u64* U64Value() = 0;
    virtual const u64* GetU64() = 0;
    virtual i8* S8Value() = 0;
    virtual const i8* GetS8() = 0;
    virtual i16* S16Value() = 0;
    virtual const i16* GetS16() = 0;
    virtual i32* S32Value() = 0;
    virtual const i32* GetS32() = 0;
    virtual i64* S64Value() = 0;
    virtual const i64* GetS64() = 0;
    virtual float* F32Value() = 0;
    virtual const float* GetF32() = 0;
    virtual double* F64Value() = 0;
    virtual const double* GetF64() = 0;
    virtual u8* ByteValue() = 0;
    virtual const u8* GetByte() = 0;
    virtual char* CharValue() = 0;
    virtual const char* GetChar() = 0;

    virtual void SetU8Array(const u8* data, u32 count) = 0;
    virtual u8* GetU8Array() = 0;
    virtual void SetU16Array(const u16* data, u32 count) = 0;
    virtual u16* GetU16Array() = 0;
    virtual void SetU32Array(const u32* data, u32 count) = 0;
    virtual u32* GetU32Array() = 0;
    virtual void SetU64Array(const u64* data, u32 count) = 0;
    virtual u64* GetU64Array() = 0;
    virtual void SetS8Array(const i8* data, u32 count) = 0;
    virtual i8* GetS8Array() = 0;
    virtual void SetS16Array(const i16* data, u32 count) = 0;
    virtual i16* GetS16Array() = 0;
    virtual void SetS32Array(const i32* data, u32 count) = 0;
    virtual i32* GetS32Array() = 0;
    virtual void SetS64Array(const i64* data, u32 count) = 0;
    virtual i64* GetS64Array() = 0;
    virtual void SetF32Array(const float* data, u32 count) = 0;
    virtual float* GetF32Array() = 0;
    virtual void SetF64Array(const double* data, u32 count) = 0;
    virtual double* GetF64Array() = 0;
    virtual void SetByteArray(const u8* data, u32 count) = 0;
    virtual u8* GetByteArray() = 0;
    // count characters, no terminating zero.
    virtual void SetText(const char* text, u32 count) = 0;
    virtual char* GetText() = 0;
    virtual void SetWords4(const u32* words) = 0;
    virtual u32* GetWords4() = 0;
    virtual void SetWords2(const u32* words) = 0;
    virtual u32* GetWords2() = 0;
    virtual void SetWords2B(const u32* words) = 0;
    virtual u32* GetWords2B() = 0;
    virtual void SetBytes(const void* data, u32 count) = 0;
    virtual void* GetBytes() = 0;
    // The variant holds one reference; the getter adds none.
    virtual void SetInterface(cIQNUnknown* object) = 0;
    virtual cIQNUnknown* GetInterface() = 0;

protected:
    ~cIQNVariant() = default;
};

class cQNVariant : public cIQNVariant {
public:
    cQNVariant() = default;
    // A text holding the string's characters.
    explicit cQNVariant(cIQNString& text);
    // That type with the value in the low bytes.
    cQNVariant(u32 value, u32 type);
    cQNVariant(const cQNVariant&) = delete;
    cQNVariant& operator=(const cQNVariant&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    // The last reference destroys the variant.
    u32 Release() override;
    u32 GetType() override;
    void SetType(u32 type) override;
    u32 GetCount() override;
    void SetCount(u32 count) override;

    u8* U8Value() override;
    const u8* GetU8() override;
    u16* U16Value() override;
    const u16* GetU16() override;
    u32* U32Value() override;
    const u32* GetU32() override;
    u64* U64Value() override;
    const u64* GetU64() override;
    i8* S8Value() override;
    const i8* GetS8() override;
    i16* S16Value() override;
    const i16* GetS16() override;
    i32* S32Value() override;
    const i32* GetS32() override;
    i64* S64Value() override;
    const i64* GetS64() override;
    float* F32Value() override;
    const float* GetF32() override;
    double* F64Value() override;
    const double* GetF64() override;
    u8* ByteValue() override;
    const u8* GetByte() override;
    char* CharValue() override;
    const char* GetChar() override;

    void SetU8Array(const u8* data, u32 count) override;
    u8* GetU8Array() override;
    void SetU16Array(const u16* data, u32 count) override;
    u16* GetU16Array() override;
    void SetU32Array(const u32* data, u32 count) override;
    u32* GetU32Array() override;
    void SetU64Array(const u64* data, u32 count) override;
    u64* GetU64Array() override;
    void SetS8Array(const i8* data, u32 count) override;
    i8* GetS8Array() override;
    void SetS16Array(const i16* data, u32 count) override;
    i16* GetS16Array() override;
    void SetS32Array(const i32* data, u32 count) override;
    i32* GetS32Array() override;
    void SetS64Array(const i64* data, u32 count) override;
    i64* GetS64Array() override;
    void SetF32Array(const float* data, u32 count) override;
    float* GetF32Array() override;
    void SetF64Array(const double* data, u32 count) override;
    double* GetF64Array() override;
    void SetByteArray(const u8* data, u32 count) override;
    u8* GetByteArray() override;
    void SetText(const char* text, u32 count) override;
    char* GetText() override;
    void SetWords4(const u32* words) override;
    u32* GetWords4() override;
    void SetWords2(const u32* words) override;
    u32* GetWords2() override;
    void SetWords2B(const u32* words) override;
    u32* GetWords2B() override;
    void SetBytes(const void* data, u32 count) override;
    void* GetBytes() override;
    void SetInterface(cIQNUnknown* object) override;
    cIQNUnknown* GetInterface() override;

    virtual ~cQNVariant();
    // Copies the other's value (a new block, or one more reference); itself is left as
    // it is.
    virtual void CopyFrom(cIQNVariant* other);
    // Frees the block or releases the interface; the variant is empty after it.
    virtual void Clear();

    u32 GetRefCount() const { return m_refCount; }

private:
    // Copies size bytes into a new block, then frees what was held: an argument that
    // points into the old block is read before it goes.
    void SetBlock(const void* data, u64 size, u32 count, u32 type);

    u32 m_type = kQNVariantEmpty;
    union {
        u64 u64v;
        u8 u8v;
        u16 u16v;
        u32 u32v;
        i8 s8v;
        i16 s16v;
        i32 s32v;
        i64 s64v;
        float f32v;
        double f64v;
        char charv;
        void* block;
        cIQNUnknown* object;
    } m_value{};
    u32 m_count = 0;
    u32 m_refCount = 0;
};
