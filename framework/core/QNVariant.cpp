/*
 * Holds one value of many kinds in a union beside a type code, and that code decides what is
 * owned: with bit 0x8000 the union is a pointer to a heap block, with kQNVariantInterface it is a
 * counted reference, and otherwise it is plain data. Array, text and record setters go through
 * SetBlock, which copies the input, empties the variant with Clear and then stores the new block,
 * count and type. CopyFrom reads another variant through its interface and hands the data to the
 * matching setter. The getters check no type, so callers have to know it beforehand.
 */
#include "QNVariant.h"

#include <cstring>

// The member initialisers make this an empty variant before the body runs, so the Clear inside
// SetText finds nothing to free.
cQNVariant::cQNVariant(cIQNString& text) {
    SetText(text.Data(), text.Length());
}

// The value is widened to 64 bits, so the upper bytes are zero. The type has to be a scalar code,
// because under an owning one Clear would take the number for a pointer.
cQNVariant::cQNVariant(u32 value, u32 type) : m_type(type) {
    m_value.u64v = value;
}

cQNVariant::~cQNVariant() {
    Clear();
}

// A refused id or a null out leaves *out untouched; a granted one comes with a new reference,
// which the caller gives back with Release.
bool cQNVariant::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNVariant && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = static_cast<cIQNVariant*>(this);
    AddRef();
    return true;
}

u32 cQNVariant::AddRef() {
    return QNCountedAddRef(m_refCount);
}

// The count starts at 0, so a variant on which AddRef was not called, such as a local one, is not
// deleted here. The last reference goes through QNCountedRelease before the delete so that the
// module's count falls too; the 0 is a constant because m_refCount is gone by then.
u32 cQNVariant::Release() {
    if (m_refCount == 1) {
        QNCountedRelease(m_refCount);
        delete this;
        return 0;
    }
    return QNCountedRelease(m_refCount);
}

u32 cQNVariant::GetType() {
    return m_type;
}

// Changes the code and leaves the value as it is. Clear chooses how to free by this code, so a
// change must not cross between owning and plain kinds while a value is held.
void cQNVariant::SetType(u32 type) {
    m_type = type;
}

u32 cQNVariant::GetCount() {
    return m_count;
}

// Alters the number alone; the block keeps its size. CopyFrom takes this count as the number of
// elements to read, so it must not exceed what the block holds.
void cQNVariant::SetCount(u32 count) {
    m_count = count;
}

// This and the accessors up to GetChar give the address of the union itself, in pairs for writing
// and reading. Writing through the pointer changes neither type nor count.
u8* cQNVariant::U8Value() {
    return &m_value.u8v;
}
const u8* cQNVariant::GetU8() {
    return &m_value.u8v;
}
u16* cQNVariant::U16Value() {
    return &m_value.u16v;
}
const u16* cQNVariant::GetU16() {
    return &m_value.u16v;
}
u32* cQNVariant::U32Value() {
    return &m_value.u32v;
}
const u32* cQNVariant::GetU32() {
    return &m_value.u32v;
}
u64* cQNVariant::U64Value() {
    return &m_value.u64v;
}
const u64* cQNVariant::GetU64() {
    return &m_value.u64v;
}
i8* cQNVariant::S8Value() {
    return &m_value.s8v;
}
const i8* cQNVariant::GetS8() {
    return &m_value.s8v;
}
i16* cQNVariant::S16Value() {
    return &m_value.s16v;
}
const i16* cQNVariant::GetS16() {
    return &m_value.s16v;
}
i32* cQNVariant::S32Value() {
    return &m_value.s32v;
}
const i32* cQNVariant::GetS32() {
    return &m_value.s32v;
}
i64* cQNVariant::S64Value() {
    return &m_value.s64v;
}
const i64* cQNVariant::GetS64() {
    return &m_value.s64v;
}
float* cQNVariant::F32Value() {
    return &m_value.f32v;
}
const float* cQNVariant::GetF32() {
    return &m_value.f32v;
}
double* cQNVariant::F64Value() {
    return &m_value.f64v;
}
const double* cQNVariant::GetF64() {
    return &m_value.f64v;
}
u8* cQNVariant::ByteValue() {
    return &m_value.u8v;
}
const u8* cQNVariant::GetByte() {
    return &m_value.u8v;
}
char* cQNVariant::CharValue() {
    return &m_value.charv;
}
const char* cQNVariant::GetChar() {
    return &m_value.charv;
}

// If new throws, the old value is still whole. Clear resets type and count, which is why they are
// set after it. A size of 0 still gives a block for Clear to free, and with null data the block is
// made without its bytes being written.
void cQNVariant::SetBlock(const void* data, u64 size, u32 count, u32 type) {
    u8* block = new u8[size];
    if (size > 0 && data) {
        std::memcpy(block, data, size);
    }
    Clear();
    m_value.block = block;
    m_count = count;
    m_type = type;
}

// The typed array setters differ in element size and code. Three u16 values, for example, become a
// block of 6 bytes with count 3 and type 0x8002.
void cQNVariant::SetU8Array(const u8* data, u32 count) {
    SetBlock(data, u64{count} * sizeof *data, count, kQNVariantBytes + kQNVariantU8);
}
// Hands out the variant's own block, not a copy. The pointer is good until the next setter or
// Clear, and is null on an empty variant.
u8* cQNVariant::GetU8Array() {
    return static_cast<u8*>(m_value.block);
}
void cQNVariant::SetU16Array(const u16* data, u32 count) {
    SetBlock(data, u64{count} * sizeof *data, count, kQNVariantBytes + kQNVariantU16);
}
u16* cQNVariant::GetU16Array() {
    return static_cast<u16*>(m_value.block);
}
// The count is widened before the multiplication: 0x40000000 elements of 4 bytes are 0x100000000
// bytes, which 32 bits would cut to 0.
void cQNVariant::SetU32Array(const u32* data, u32 count) {
    SetBlock(data, u64{count} * sizeof *data, count, kQNVariantBytes + kQNVariantU32);
}
u32* cQNVariant::GetU32Array() {
    return static_cast<u32*>(m_value.block);
}
void cQNVariant::SetU64Array(const u64* data, u32 count) {
    SetBlock(data, u64{count} * sizeof *data, count, kQNVariantBytes + kQNVariantU64);
}
u64* cQNVariant::GetU64Array() {
    return static_cast<u64*>(m_value.block);
}
void cQNVariant::SetS8Array(const i8* data, u32 count) {
    SetBlock(data, u64{count} * sizeof *data, count, kQNVariantBytes + kQNVariantS8);
}
i8* cQNVariant::GetS8Array() {
    return static_cast<i8*>(m_value.block);
}
void cQNVariant::SetS16Array(const i16* data, u32 count) {
    SetBlock(data, u64{count} * sizeof *data, count, kQNVariantBytes + kQNVariantS16);
}
i16* cQNVariant::GetS16Array() {
    return static_cast<i16*>(m_value.block);
}
void cQNVariant::SetS32Array(const i32* data, u32 count) {
    SetBlock(data, u64{count} * sizeof *data, count, kQNVariantBytes + kQNVariantS32);
}
i32* cQNVariant::GetS32Array() {
    return static_cast<i32*>(m_value.block);
}
void cQNVariant::SetS64Array(const i64* data, u32 count) {
    SetBlock(data, u64{count} * sizeof *data, count, kQNVariantBytes + kQNVariantS64);
}
i64* cQNVariant::GetS64Array() {
    return static_cast<i64*>(m_value.block);
}
void cQNVariant::SetF32Array(const float* data, u32 count) {
    SetBlock(data, u64{count} * sizeof *data, count, kQNVariantBytes + kQNVariantF32);
}
float* cQNVariant::GetF32Array() {
    return static_cast<float*>(m_value.block);
}
void cQNVariant::SetF64Array(const double* data, u32 count) {
    SetBlock(data, u64{count} * sizeof *data, count, kQNVariantBytes + kQNVariantF64);
}
double* cQNVariant::GetF64Array() {
    return static_cast<double*>(m_value.block);
}
void cQNVariant::SetByteArray(const u8* data, u32 count) {
    SetBlock(data, u64{count} * sizeof *data, count, kQNVariantBytes + kQNVariantByte);
}
u8* cQNVariant::GetByteArray() {
    return static_cast<u8*>(m_value.block);
}
// A character is one byte, so the count serves as the size too.
void cQNVariant::SetText(const char* text, u32 count) {
    SetBlock(text, count, count, kQNVariantText);
}
char* cQNVariant::GetText() {
    return static_cast<char*>(m_value.block);
}

// The records have no count.
void cQNVariant::SetWords4(const u32* words) {
    // Sixteen bytes are four u32 words, so a non-null argument must point to at least four of
    // them.
    SetBlock(words, 16, 0, kQNVariantWords4);
}
u32* cQNVariant::GetWords4() {
    return static_cast<u32*>(m_value.block);
}
// Same layout as SetWords2B, two words of 4 bytes; the type code is what keeps the two kinds
// apart.
void cQNVariant::SetWords2(const u32* words) {
    SetBlock(words, 8, 0, kQNVariantWords2);
}
u32* cQNVariant::GetWords2() {
    return static_cast<u32*>(m_value.block);
}
void cQNVariant::SetWords2B(const u32* words) {
    SetBlock(words, 8, 0, kQNVariantWords2B);
}
u32* cQNVariant::GetWords2B() {
    return static_cast<u32*>(m_value.block);
}

void cQNVariant::SetBytes(const void* data, u32 count) {
    SetBlock(data, count, count, kQNVariantBytes);
}
void* cQNVariant::GetBytes() {
    return m_value.block;
}

// The new reference comes first: releasing the old value may drop the last other
// reference to the object that is set again.
void cQNVariant::SetInterface(cIQNUnknown* object) {
    if (object) {
        object->AddRef();
    }
    Clear();
    // A null object is stored as well: the type is then kQNVariantInterface with a null pointer,
    // which Clear tests before it releases.
    m_value.object = object;
    m_type = kQNVariantInterface;
}

cIQNUnknown* cQNVariant::GetInterface() {
    return m_value.object;
}

// kQNVariantInterface is 0x7FFF and lacks the 0x8000 bit, so an interface does not reach the
// delete. Blocks are deleted as u8 arrays because SetBlock made them so, whatever their element
// type. After the reset a second Clear finds nothing to free.
void cQNVariant::Clear() {
    if (m_type & kQNVariantOwnsBlock) {
        delete[] static_cast<u8*>(m_value.block);
    } else if (m_type == kQNVariantInterface && m_value.object) {
        m_value.object->Release();
    }
    m_type = kQNVariantEmpty;
    m_count = 0;
    m_value.u64v = 0;
}

void cQNVariant::CopyFrom(cIQNVariant* other) {
    if (!other || other == static_cast<cIQNVariant*>(this)) {
        return;
    }
    const u32 type = other->GetType();
    const u32 count = other->GetCount();
    switch (type) {
    case kQNVariantBytes + kQNVariantU8:
        SetU8Array(other->GetU8Array(), count);
        break;
    case kQNVariantBytes + kQNVariantU16:
        SetU16Array(other->GetU16Array(), count);
        break;
    case kQNVariantBytes + kQNVariantU32:
        SetU32Array(other->GetU32Array(), count);
        break;
    case kQNVariantBytes + kQNVariantU64:
        SetU64Array(other->GetU64Array(), count);
        break;
    case kQNVariantBytes + kQNVariantS8:
        SetS8Array(other->GetS8Array(), count);
        break;
    case kQNVariantBytes + kQNVariantS16:
        SetS16Array(other->GetS16Array(), count);
        break;
    case kQNVariantBytes + kQNVariantS32:
        SetS32Array(other->GetS32Array(), count);
        break;
    case kQNVariantBytes + kQNVariantS64:
        SetS64Array(other->GetS64Array(), count);
        break;
    case kQNVariantBytes + kQNVariantF32:
        SetF32Array(other->GetF32Array(), count);
        break;
    case kQNVariantBytes + kQNVariantF64:
        SetF64Array(other->GetF64Array(), count);
        break;
    case kQNVariantBytes + kQNVariantByte:
        SetByteArray(other->GetByteArray(), count);
        break;
    case kQNVariantText:
        SetText(other->GetText(), count);
        break;
    case kQNVariantWords4:
        SetWords4(other->GetWords4());
        break;
    case kQNVariantWords2:
        SetWords2(other->GetWords2());
        break;
    case kQNVariantWords2B:
        SetWords2B(other->GetWords2B());
        break;
    case kQNVariantBytes:
        SetBytes(other->GetBytes(), count);
        break;
    // Both variants then refer to one object, each with its own reference.
    case kQNVariantInterface:
        SetInterface(other->GetInterface());
        break;
    default: {
        // Scalars: as many bytes of the value as the kind has; other codes keep only
        // their type and count.
        static const u8 kSizes[13] = {0, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 1, 1};
        // Bytes beyond the kind's size stay zero: from a kQNVariantU16, 2 bytes are copied and 6
        // remain 0. The range test keeps other codes from indexing past kSizes.
        u64 value = 0;
        if (type >= 1 && type <= 12) {
            std::memcpy(&value, other->GetU64(), kSizes[type]);
        }
        Clear();
        m_type = type;
        m_count = count;
        m_value.u64v = value;
        break;
    }
    }
    // The setters keep the count of arrays; records and interfaces take the other's too.
    m_count = count;
}
