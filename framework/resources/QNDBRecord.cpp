/*
 * Turns typed values into plain byte reads and writes, which the derived record classes supply.
 * Scalars go straight to Read and Write, while arrays and raw blocks pass through ReadElements and
 * WriteElements, which guard the byte count. Strings and variants carry their own length or type
 * code, and reading them checks a stored length against GetBytesLeft before memory is taken for
 * it. A read or write that fails partway does not move the stream back. The file also holds the
 * reference counting and interface lookup that records share.
 */
#include "QNDBRecord.h"

#include "framework/core/QNVariant.h"

#include <bit>
#include <cstring>
#include <vector>

// Records hold numbers as their little-endian bytes; this build moves them as they lie
// in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

// Strings and skips of up to this many bytes use a buffer on the stack; from 1025 bytes on they
// use the heap.
constexpr u32 kStackBufferSize = 1024;

// The width of a variant scalar's value form; 0 for a code without one.
u32 ScalarWidth(u32 code) {
    // Zero doubles as the answer "not a scalar", on which ReadVariant and WriteVariant go on to
    // try the array, text and word forms.
    switch (code) {
    case kQNVariantU8:
    case kQNVariantS8:
    case kQNVariantByte:
    case kQNVariantChar:
        return 1;
    case kQNVariantU16:
    case kQNVariantS16:
        return 2;
    case kQNVariantU32:
    case kQNVariantS32:
    case kQNVariantF32:
        return 4;
    case kQNVariantU64:
    case kQNVariantS64:
    case kQNVariantF64:
        return 8;
    default:
        return 0;
    }
}

// Where a scalar of that code lives in the variant.
void* ScalarSlot(cQNVariant* variant, u32 code) {
    // The cases must match those of ScalarWidth. ReadVariant and WriteVariant pass this address on
    // without a null check, so a code with a width but no slot would hand null to Read or Write.
    switch (code) {
    case kQNVariantU8:
        return variant->U8Value();
    case kQNVariantS8:
        return variant->S8Value();
    case kQNVariantByte:
        return variant->ByteValue();
    case kQNVariantChar:
        return variant->CharValue();
    case kQNVariantU16:
        return variant->U16Value();
    case kQNVariantS16:
        return variant->S16Value();
    case kQNVariantU32:
        return variant->U32Value();
    case kQNVariantS32:
        return variant->S32Value();
    case kQNVariantF32:
        return variant->F32Value();
    case kQNVariantU64:
        return variant->U64Value();
    case kQNVariantS64:
        return variant->S64Value();
    case kQNVariantF64:
        return variant->F64Value();
    default:
        return nullptr;
    }
}

// Stores count elements of the array code (0x8000 to 0x800B) into the variant.
void StoreArray(cQNVariant* variant, u32 code, const u8* data, u32 count) {
    // Subtracting kQNVariantBytes turns an array code into the scalar code of its elements, so one
    // set of constants serves both. A code that matches no case is stored as raw bytes.
    switch (code - kQNVariantBytes) {
    case kQNVariantU8:
        variant->SetU8Array(data, count);
        break;
    case kQNVariantU16:
        // The casts need data aligned for the element type; ReadVariant passes the start of a
        // vector's heap block, which is.
        variant->SetU16Array(reinterpret_cast<const u16*>(data), count);
        break;
    case kQNVariantU32:
        variant->SetU32Array(reinterpret_cast<const u32*>(data), count);
        break;
    case kQNVariantU64:
        variant->SetU64Array(reinterpret_cast<const u64*>(data), count);
        break;
    case kQNVariantS8:
        variant->SetS8Array(reinterpret_cast<const i8*>(data), count);
        break;
    case kQNVariantS16:
        variant->SetS16Array(reinterpret_cast<const i16*>(data), count);
        break;
    case kQNVariantS32:
        variant->SetS32Array(reinterpret_cast<const i32*>(data), count);
        break;
    case kQNVariantS64:
        variant->SetS64Array(reinterpret_cast<const i64*>(data), count);
        break;
    case kQNVariantF32:
        variant->SetF32Array(reinterpret_cast<const float*>(data), count);
        break;
    case kQNVariantF64:
        variant->SetF64Array(reinterpret_cast<const double*>(data), count);
        break;
    case kQNVariantByte:
        variant->SetByteArray(data, count);
        break;
    default:
        variant->SetBytes(data, count);
        break;
    }
}

// The element width of an array code, 1 for raw bytes; 0 for any other code.
u32 ArrayWidth(u32 code) {
    if (code == kQNVariantBytes) {
        return 1;
    }
    // For example, kQNVariantBytes + kQNVariantF64 gives 8. A code inside the range whose scalar
    // has no width gives 0 and so counts as no array.
    if (code > kQNVariantBytes && code <= kQNVariantBytes + kQNVariantByte) {
        return ScalarWidth(code - kQNVariantBytes);
    }
    return 0;
}

// The number of u32 words of the small records.
u32 WordCount(u32 code) {
    // These forms store no count in the stream, because the code alone fixes it: four words take
    // 16 bytes, two words 8.
    if (code == kQNVariantWords4) {
        return 4;
    }
    if (code == kQNVariantWords2 || code == kQNVariantWords2B) {
        return 2;
    }
    return 0;
}

} // namespace

// ---- cQNDBRecordCore ---------------------------------------------------------------

cQNDBRecordCore::cQNDBRecordCore(const sQNResKey* key) {
    // Without a key the record keeps the default one until SetKey is called.
    if (key) {
        m_key = *key;
    }
}

bool cQNDBRecordCore::QueryInterface(u32 iid, void** out) {
    // A request for the base interface is answered with the cIQNDBRecord pointer, so asking
    // through either interface of a record gives the same address. The reference added here
    // belongs to the caller.
    if (!out || (iid != kIID_IQNDBRecord && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = static_cast<cIQNDBRecord*>(this);
    AddRef();
    return true;
}

u32 cQNDBRecordCore::AddRef() {
    return QNCountedAddRef(m_refCount);
}

u32 cQNDBRecordCore::Release() {
    // A release at count 1, or on a record that was never referenced, falls through to the delete;
    // no member may be touched after that.
    if (m_refCount > 1) {
        return QNCountedRelease(m_refCount);
    }
    QNCountedRelease(m_refCount);
    delete this;
    return 0;
}

const sQNResKey* cQNDBRecordCore::GetKey() {
    // Points into the record itself: it shows a later SetKey and is valid only while the record
    // lives.
    return &m_key;
}

u32 cQNDBRecordCore::GetRefCount() {
    return m_refCount;
}

void cQNDBRecordCore::SetKey(const sQNResKey* key) {
    // Null resets the key to its default and does not keep the old one.
    m_key = key ? *key : sQNResKey{};
}

// ---- cQNDBRecord: object model -------------------------------------------------------

bool cQNDBRecord::QueryInterface(u32 iid, void** out) {
    // The serial interface is a separate base with its own address, so the caller must use the
    // pointer as the interface it asked for. Other ids go on to the core.
    if (out && iid == kIID_IQNDBSerialRecord) {
        *out = static_cast<cIQNDBSerialRecord*>(this);
        AddRef();
        return true;
    }
    return cQNDBRecordCore::QueryInterface(iid, out);
}

// Both interfaces of a record declare AddRef and Release; sending them to the core keeps one count
// whichever interface the caller holds.
u32 cQNDBRecord::AddRef() {
    return cQNDBRecordCore::AddRef();
}

u32 cQNDBRecord::Release() {
    return cQNDBRecordCore::Release();
}

const sQNResKey* cQNDBRecord::GetKey() {
    return cQNDBRecordCore::GetKey();
}

// ---- cQNDBRecord: typed reads ----------------------------------------------------------

// count x width is taken in 64 bits: a count that would wrap the byte count fails.
bool cQNDBRecord::ReadElements(void* buffer, u32 count, u32 width) {
    // For example, 0x40000000 elements of width 4 make 0x100000000 bytes, which in 32 bits would
    // wrap to 0 and pass as an empty read.
    const u64 bytes = u64{count} * width;
    if (bytes > 0xFFFFFFFFu) {
        return false;
    }
    return Read(buffer, static_cast<u32>(bytes));
}

bool cQNDBRecord::WriteElements(const void* buffer, u32 count, u32 width) {
    // The same limit holds for writing: 0x20000000 doubles would need 0x100000000 bytes, so the
    // call fails before anything is written.
    const u64 bytes = u64{count} * width;
    if (bytes > 0xFFFFFFFFu) {
        return false;
    }
    return Write(buffer, static_cast<u32>(bytes));
}

// Arrays take the checked path through ReadElements, while single values have a fixed size and
// call Read directly.
bool cQNDBRecord::ReadU8Array(u8* buffer, u32 count) {
    return ReadElements(buffer, count, 1);
}
bool cQNDBRecord::ReadU8(u8* out) {
    return Read(out, 1);
}
bool cQNDBRecord::ReadS8Array(i8* buffer, u32 count) {
    return ReadElements(buffer, count, 1);
}
bool cQNDBRecord::ReadS8(i8* out) {
    return Read(out, 1);
}
bool cQNDBRecord::ReadU16Array(u16* buffer, u32 count) {
    return ReadElements(buffer, count, 2);
}
bool cQNDBRecord::ReadU16(u16* out) {
    return Read(out, 2);
}
bool cQNDBRecord::ReadS16Array(i16* buffer, u32 count) {
    return ReadElements(buffer, count, 2);
}
bool cQNDBRecord::ReadS16(i16* out) {
    return Read(out, 2);
}
bool cQNDBRecord::ReadU32Array(u32* buffer, u32 count) {
    return ReadElements(buffer, count, 4);
}
bool cQNDBRecord::ReadU32(u32* out) {
    return Read(out, 4);
}
bool cQNDBRecord::ReadF32Array(float* buffer, u32 count) {
    return ReadElements(buffer, count, 4);
}
bool cQNDBRecord::ReadF32(float* out) {
    return Read(out, 4);
}
bool cQNDBRecord::ReadS32Array(i32* buffer, u32 count) {
    return ReadElements(buffer, count, 4);
}
bool cQNDBRecord::ReadS32(i32* out) {
    return Read(out, 4);
}
bool cQNDBRecord::ReadF64Array(double* buffer, u32 count) {
    return ReadElements(buffer, count, 8);
}
bool cQNDBRecord::ReadF64(double* out) {
    return Read(out, 8);
}

// Reads a u32 length and then that many bytes, the layout WriteString produces. No terminator is
// stored or expected.
bool cQNDBRecord::ReadString(cIQNString* out) {
    u32 length = 0;
    if (!ReadU32(&length)) {
        return false;
    }
    // A damaged length such as 0xFFFFFFFF fails here, before the heap buffer is sized from it.
    if (length > GetBytesLeft()) {
        return false;
    }
    char stack[kStackBufferSize];
    std::vector<char> heap;
    char* bytes = stack;
    if (length > kStackBufferSize) {
        heap.resize(length);
        bytes = heap.data();
    }
    if (!Read(bytes, length)) {
        return false;
    }
    // With a null out the string is still read, which moves the stream past it.
    if (out) {
        out->Assign(bytes, length);
    }
    return true;
}

bool cQNDBRecord::ReadKey(sQNResKey* out) {
    // Read into a local first, so the caller's key stays unchanged if the stream ends after one or
    // two of the three words. A full key takes 12 bytes.
    sQNResKey key;
    if (!ReadU32(&key.type) || !ReadU32(&key.group) || !ReadU32(&key.instance)) {
        return false;
    }
    if (out) {
        *out = key;
    }
    return true;
}

// Reads a type code and then the form that code calls for, trying scalar, array, text and words in
// turn. On success the caller receives a new variant holding one reference, which it must release;
// on failure out is null.
bool cQNDBRecord::ReadVariant(cQNVariant** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    u32 code = 0;
    if (!ReadU32(&code)) {
        return false;
    }
    cQNVariant* variant = new cQNVariant();
    // Holds the one reference that either passes to the caller or is dropped by the Release on
    // failure.
    variant->AddRef();
    bool ok = false;
    if (u32 width = ScalarWidth(code)) {
        // The value is read straight into the variant's own storage, and the type is set only once
        // the bytes have arrived.
        ok = Read(ScalarSlot(variant, code), width);
        if (ok) {
            variant->SetType(code);
        }
    } else if (u32 elementWidth = ArrayWidth(code)) {
        u32 count = 0;
        if (ReadU32(&count)) {
            // Taken in 64 bits so that a large count cannot wrap to a small size and pass the
            // check. Three F64 elements need 24 bytes to be left.
            const u64 bytes = u64{count} * elementWidth;
            if (bytes <= GetBytesLeft()) {
                std::vector<u8> data(static_cast<size_t>(bytes));
                ok = Read(data.data(), static_cast<u32>(bytes));
                if (ok) {
                    StoreArray(variant, code, data.data(), count);
                }
            }
        }
    } else if (code == kQNVariantText) {
        cQNString text;
        ok = ReadString(&text);
        if (ok) {
            variant->SetText(text.Data(), text.Length());
        }
    } else if (u32 words = WordCount(code)) {
        // Sized for the largest word form; the two-word forms fill only the first half.
        u32 values[4] = {};
        ok = ReadU32Array(values, words);
        if (ok) {
            if (code == kQNVariantWords4) {
                variant->SetWords4(values);
            } else if (code == kQNVariantWords2) {
                variant->SetWords2(values);
            } else {
                variant->SetWords2B(values);
            }
        }
    }
    // Also reached for a code that none of the forms knows, since ok is then still false.
    if (!ok) {
        variant->Release();
        return false;
    }
    *out = variant;
    return true;
}

// ---- cQNDBRecord: typed writes --------------------------------------------------------

bool cQNDBRecord::WriteU8Array(const u8* buffer, u32 count) {
    return WriteElements(buffer, count, 1);
}
bool cQNDBRecord::WriteU8(u8 value) {
    return Write(&value, 1);
}
bool cQNDBRecord::WriteS8Array(const i8* buffer, u32 count) {
    return WriteElements(buffer, count, 1);
}
bool cQNDBRecord::WriteS8(i8 value) {
    return Write(&value, 1);
}
bool cQNDBRecord::WriteU16Array(const u16* buffer, u32 count) {
    return WriteElements(buffer, count, 2);
}
bool cQNDBRecord::WriteU16(u16 value) {
    return Write(&value, 2);
}
bool cQNDBRecord::WriteS16Array(const i16* buffer, u32 count) {
    return WriteElements(buffer, count, 2);
}
bool cQNDBRecord::WriteS16(i16 value) {
    return Write(&value, 2);
}
bool cQNDBRecord::WriteU32Array(const u32* buffer, u32 count) {
    return WriteElements(buffer, count, 4);
}
bool cQNDBRecord::WriteU32(u32 value) {
    return Write(&value, 4);
}
bool cQNDBRecord::WriteF32Array(const float* buffer, u32 count) {
    return WriteElements(buffer, count, 4);
}
bool cQNDBRecord::WriteF32(float value) {
    return Write(&value, 4);
}
bool cQNDBRecord::WriteS32Array(const i32* buffer, u32 count) {
    return WriteElements(buffer, count, 4);
}
bool cQNDBRecord::WriteS32(i32 value) {
    return Write(&value, 4);
}
bool cQNDBRecord::WriteF64Array(const double* buffer, u32 count) {
    return WriteElements(buffer, count, 8);
}
bool cQNDBRecord::WriteF64(double value) {
    return Write(&value, 8);
}

// Null is refused, so an empty string has to be passed as a string of length 0, which writes just
// the length.
bool cQNDBRecord::WriteString(cIQNString* text) {
    if (!text) {
        return false;
    }
    const u32 length = text->Length();
    // The text "abc" becomes the bytes 3, 0, 0, 0 and then its three characters, 7 bytes in all.
    return WriteU32(length) && Write(text->Data(), length);
}

bool cQNDBRecord::WriteKey(const sQNResKey* key) {
    if (!key) {
        return false;
    }
    // The order type, group, instance must stay the same as in ReadKey.
    return WriteU32(key->type) && WriteU32(key->group) && WriteU32(key->instance);
}

// Writes the layout that ReadVariant takes back: the code, then a count for arrays and text, then
// the values. A U32 scalar takes 8 bytes, an array of three U16 values 4 + 4 + 6 = 14.
bool cQNDBRecord::WriteVariant(cQNVariant* value) {
    if (!value) {
        return false;
    }
    const u32 code = value->GetType();
    if (!WriteU32(code)) {
        return false;
    }
    if (u32 width = ScalarWidth(code)) {
        return Write(ScalarSlot(value, code), width);
    }
    if (u32 elementWidth = ArrayWidth(code)) {
        // Counts elements, not bytes; WriteElements multiplies by the width.
        const u32 count = value->GetCount();
        return WriteU32(count) && WriteElements(value->GetBytes(), count, elementWidth);
    }
    if (code == kQNVariantText) {
        const u32 count = value->GetCount();
        return WriteU32(count) && Write(value->GetText(), count);
    }
    if (u32 words = WordCount(code)) {
        // Each word form has its own getter, matching the setter ReadVariant picks for the same
        // code.
        const u32* values = code == kQNVariantWords4   ? value->GetWords4()
                            : code == kQNVariantWords2 ? value->GetWords2()
                                                       : value->GetWords2B();
        return WriteU32Array(values, words);
    }
    return false;
}

// Moves forward by reading into a scratch buffer, as Read is the only way this class has to
// advance. Zero succeeds without touching the stream, even where a read would fail.
bool cQNDBRecord::Skip(u32 byteCount) {
    if (byteCount == 0) {
        return true;
    }
    // Checked before the heap buffer below is sized from byteCount.
    if (byteCount > GetBytesLeft()) {
        return false;
    }
    char stack[kStackBufferSize];
    if (byteCount <= kStackBufferSize) {
        return Read(stack, byteCount);
    }
    std::vector<char> heap(byteCount);
    return Read(heap.data(), byteCount);
}

// Gives callers the checked element read with a width of their own: 3 elements of 12 bytes read
// 36. The bytes are not converted, so a structure arrives as it was stored.
bool cQNDBRecord::ReadRaw(void* buffer, u32 count, u32 elementSize) {
    return ReadElements(buffer, count, elementSize);
}

bool cQNDBRecord::WriteRaw(const void* buffer, u32 count, u32 elementSize) {
    return WriteElements(buffer, count, elementSize);
}
