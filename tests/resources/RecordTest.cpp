// Keys, the typed reader and writer of records, and key lists, against a record held
// in memory.
#include "ResourceTestSupport.h"

#include "framework/core/QNVariant.h"
#include "framework/resources/QNDBKeyList.h"
#include "framework/resources/QNDBRecord.h"

#include "tests/support/MemoryRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

using restest::Bytes;
using restest::Key;

using voxtest::cMemoryRecord;

// Checks the order of keys, the byte form of the values a record can hold, and the key list that
// sorts by that order. The record tests share one pattern: the memory record appends what is
// written to a vector and reads from a separate position, so the raw bytes can be compared first
// and the same values then read back in the order they were written. Damaged lengths go through
// the same readers, which have to fail before they allocate.
TEST(QNResKey, OrdersByGroupThenInstanceThenTypeUnsigned) {
    // Compared as signed numbers, group 0x80000000 would be negative and come before group 1, so
    // the cases with it tell the two readings apart. Equal keys must answer false in a strict
    // order.
    struct Case {
        sQNResKey a;
        sQNResKey b;
        bool less;
    } cases[] = {
        {Key(5, 1, 2), Key(1, 1, 3), true}, // instance decides before type
        {Key(1, 1, 3), Key(5, 1, 2), false},
        {Key(1, 1, 2), Key(5, 1, 2), true},          // then type
        {Key(9, 1, 9), Key(0, 0x80000000, 0), true}, // group 0x80000000 after group 1
        {Key(0, 0x80000000, 0), Key(9, 1, 9), false},
        {Key(7, 7, 7), Key(7, 7, 7), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QNResKeyLess(&c.a, &c.b), c.less)
            << c.a.type << "," << c.a.group << "," << c.a.instance;
    }
}

TEST(QNDBRecord, ScalarsArraysStringsAndKeysAreLittleEndian) {
    cMemoryRecord record;
    ASSERT_TRUE(record.WriteU32(0x12345678));
    EXPECT_EQ(record.bytes, Bytes({0x78, 0x56, 0x34, 0x12}));

    // Clearing the bytes is enough here because nothing has been read yet and the read position is
    // still 0.
    record.bytes.clear();
    cQNString empty;
    ASSERT_TRUE(record.WriteString(&empty));
    EXPECT_EQ(record.bytes, Bytes({0, 0, 0, 0}));
    // The text starts out filled so that reading an empty string must be seen to replace it.
    cQNString text("unchanged");
    ASSERT_TRUE(record.ReadString(&text));
    EXPECT_EQ(text.Text(), "");

    // Every width written then read back, in order, with nothing between.
    record.Reset();
    // The values are picked to expose a wrong width or a lost sign: 0xFFFF, negative numbers, and
    // -1e300, which would not survive a trip through a float. The fractions are exact in binary,
    // so they can be compared with ==.
    const u16 u16s[] = {1, 0xFFFF};
    const i16 s16s[] = {-2, 3};
    const u32 u32s[] = {0xDEADBEEF, 0};
    const i32 s32s[] = {-5, 6};
    const float f32s[] = {1.5f, -0.25f};
    const double f64s[] = {3.25, -1e300};
    const u8 u8s[] = {1, 2, 3};
    const i8 s8s[] = {-1, 2};
    cQNString hello("hello");
    const sQNResKey key = Key(0x2026960B, 0x63DE4715, 5);
    // The chain stops at the first write that fails, and its order is the layout of the record;
    // the reads below have to follow it exactly, as nothing in the bytes marks a field.
    ASSERT_TRUE(record.WriteU8(0xAB) && record.WriteS8(-7) && record.WriteU16(0xBEEF) &&
                record.WriteS16(-300) && record.WriteS32(-70000) && record.WriteF32(2.5f) &&
                record.WriteF64(-6.125) && record.WriteU8Array(u8s, 3) &&
                record.WriteS8Array(s8s, 2) && record.WriteU16Array(u16s, 2) &&
                record.WriteS16Array(s16s, 2) && record.WriteU32Array(u32s, 2) &&
                record.WriteS32Array(s32s, 2) && record.WriteF32Array(f32s, 2) &&
                record.WriteF64Array(f64s, 2) && record.WriteString(&hello) &&
                record.WriteKey(&key) && record.WriteRaw(u32s, 2, 4));
    // The widths add up to 104 bytes. Arrays are stored without a count, so the 3 bytes of u8s
    // take 3; the string alone has a length in front, 4 + 5. The last 8 bytes are the raw ones and
    // the 12 before them the key.
    EXPECT_EQ(record.bytes.size(),
              1u + 1 + 2 + 2 + 4 + 4 + 8 + 3 + 2 + 4 + 4 + 8 + 8 + 8 + 16 + 4 + 5 + 12 + 8);
    // The key's field order: type, group, instance.
    EXPECT_EQ(std::vector<u8>(record.bytes.end() - 20, record.bytes.end() - 8),
              Bytes({0x0B, 0x96, 0x26, 0x20, 0x15, 0x47, 0xDE, 0x63, 5, 0, 0, 0}));

    u8 a;
    i8 b;
    u16 c;
    i16 d;
    i32 e;
    float f;
    double g;
    u8 u8r[3];
    i8 s8r[2];
    u16 u16r[2];
    i16 s16r[2];
    u32 u32r[2];
    i32 s32r[2];
    float f32r[2];
    double f64r[2];
    cQNString s;
    sQNResKey k;
    u32 raw[2];
    // The array counts come from the caller, since the record does not hold them. A wrong count
    // would shift the fields that follow.
    ASSERT_TRUE(record.ReadU8(&a) && record.ReadS8(&b) && record.ReadU16(&c) &&
                record.ReadS16(&d) && record.ReadS32(&e) && record.ReadF32(&f) &&
                record.ReadF64(&g) && record.ReadU8Array(u8r, 3) && record.ReadS8Array(s8r, 2) &&
                record.ReadU16Array(u16r, 2) && record.ReadS16Array(s16r, 2) &&
                record.ReadU32Array(u32r, 2) && record.ReadS32Array(s32r, 2) &&
                record.ReadF32Array(f32r, 2) && record.ReadF64Array(f64r, 2) &&
                record.ReadString(&s) && record.ReadKey(&k) && record.ReadRaw(raw, 2, 4));
    EXPECT_EQ(a, 0xAB);
    EXPECT_EQ(b, -7);
    EXPECT_EQ(c, 0xBEEF);
    EXPECT_EQ(d, -300);
    EXPECT_EQ(e, -70000);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(g, -6.125);
    EXPECT_EQ(std::memcmp(u8r, u8s, 3), 0);
    EXPECT_EQ(std::memcmp(s8r, s8s, 2), 0);
    EXPECT_EQ(std::memcmp(u16r, u16s, 4), 0);
    EXPECT_EQ(std::memcmp(s16r, s16s, 4), 0);
    EXPECT_EQ(std::memcmp(u32r, u32s, 8), 0);
    EXPECT_EQ(std::memcmp(s32r, s32s, 8), 0);
    EXPECT_EQ(std::memcmp(f32r, f32s, 8), 0);
    EXPECT_EQ(std::memcmp(f64r, f64s, 16), 0);
    EXPECT_EQ(s.Text(), "hello");
    EXPECT_TRUE(QNResKeyEqual(k, key));
    EXPECT_EQ(std::memcmp(raw, u32s, 8), 0);
    EXPECT_FALSE(record.ReadU8(&a)); // at the end

    // Skip of 0 answers at once; longer skips drop bytes.
    cMemoryRecord skip(Bytes({1, 2, 3}));
    EXPECT_TRUE(skip.Skip(0));
    // The record counts how often its bytes are asked for, so 0 shows that the empty skip did not
    // touch them.
    EXPECT_EQ(skip.reads, 0);
    EXPECT_TRUE(skip.Skip(2));
    EXPECT_TRUE(skip.ReadU8(&a));
    EXPECT_EQ(a, 3);
    EXPECT_FALSE(skip.Skip(1));
}

// Writes variants, checks the bytes of two of them, and reads them back into new objects that the
// caller has to release.
TEST(QNDBRecord, VariantFormsRoundTrip) {
    // 0x8003 holding {1, 2}
    cMemoryRecord record;
    cQNVariant* pair = new cQNVariant();
    pair->AddRef();
    const u32 values[] = {1, 2};
    pair->SetU32Array(values, 2);
    ASSERT_TRUE(record.WriteVariant(pair));
    pair->Release();
    // Type code, element count, then the elements: 4 + 4 + 2 x 4 = 16 bytes. Unlike the plain
    // arrays of the record, this form stores its count, so the reader can size the new variant
    // from it.
    EXPECT_EQ(record.bytes, Bytes({0x03, 0x80, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
    cQNVariant* back = nullptr;
    ASSERT_TRUE(record.ReadVariant(&back));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetType(), 0x8003u);
    ASSERT_EQ(back->GetCount(), 2u);
    EXPECT_EQ(back->GetU32Array()[0], 1u);
    EXPECT_EQ(back->GetU32Array()[1], 2u);
    back->Release();

    // 7 holding -1
    record.Reset();
    cQNVariant minusOne(static_cast<u32>(-1), kQNVariantS32);
    ASSERT_TRUE(record.WriteVariant(&minusOne));
    // A scalar has no count: the type code is followed directly by the value, 8 bytes in total.
    EXPECT_EQ(record.bytes, Bytes({7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_TRUE(record.ReadVariant(&back));
    EXPECT_EQ(back->GetType(), 7u);
    EXPECT_EQ(*back->GetS32(), -1);
    back->Release();

    // Every other form: scalars of each width, text, the small records, raw bytes.
    record.Reset();
    cQNVariant u8v(0xAB, kQNVariantU8), u16v(0xBEEF, kQNVariantU16), f32v;
    *f32v.F32Value() = 1.25f;
    f32v.SetType(kQNVariantF32);
    cQNVariant f64v;
    *f64v.F64Value() = -2.5;
    f64v.SetType(kQNVariantF64);
    cQNString text("abc");
    cQNVariant textv(text);
    cQNVariant words;
    const u32 four[] = {1, 2, 3, 4};
    words.SetWords4(four);
    cQNVariant raw;
    raw.SetBytes("xyz", 3);
    cQNVariant doubles;
    const double ds[] = {0.5, 8};
    doubles.SetF64Array(ds, 2);
    cQNVariant* all[] = {&u8v, &u16v, &f32v, &f64v, &textv, &words, &raw, &doubles};
    for (cQNVariant* v : all) {
        ASSERT_TRUE(record.WriteVariant(v)) << v->GetType();
    }
    // The types alone are compared here. A form that read too few or too many bytes would shift
    // the next type code, and the position check after the loop covers the last one.
    for (cQNVariant* v : all) {
        ASSERT_TRUE(record.ReadVariant(&back)) << v->GetType();
        EXPECT_EQ(back->GetType(), v->GetType());
        back->Release();
    }
    EXPECT_EQ(record.position, record.bytes.size());

    // 0x7FFF has no value form: its code is written and the answer is false.
    record.Reset();
    cQNVariant pointer;
    pointer.SetType(kQNVariantInterface);
    EXPECT_FALSE(record.WriteVariant(&pointer));
    EXPECT_EQ(record.bytes, Bytes({0xFF, 0x7F, 0, 0}));
    // Reading a code without a value form hands out nothing.
    back = reinterpret_cast<cQNVariant*>(&record);
    EXPECT_FALSE(record.ReadVariant(&back));
    EXPECT_EQ(back, nullptr);
}

// Lengths from the record are checked against the bytes left before anything is
// allocated; the program runs with a cap on allocations, so a claim that got through
// would end the run.
TEST(QNDBRecord, HostileLengthsFailWithoutAllocatingTheirClaim) {
    // The u32 array case is built around overflow: 0x40000001 x 4 is 4 in 32 bits, and exactly 4
    // bytes follow, so a size check done in 32 bits would pass. The string past 1024 bytes claims
    // 0x1001 = 4097 and has one.
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        bool variant;
    } cases[] = {
        {"string of 0xFFFFFFFF bytes", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}), false},
        {"string longer than the bytes left", Bytes({5, 0, 0, 0, 'a', 'b', 'c', 'd'}), false},
        {"string past 1024 bytes, short", Bytes({0x01, 0x10, 0, 0, 'a'}), false},
        {"u32 array of 0x40000001 elements", Bytes({3, 0x80, 0, 0, 1, 0, 0, 0x40, 9, 9, 9, 9}),
         true},
        {"raw bytes claiming 4 GB", Bytes({0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1}), true},
        {"f64 array short by one", Bytes({0x0A, 0x80, 0, 0, 2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}),
         true},
        {"text of 0xFFFFFFF0 bytes", Bytes({0x0C, 0x80, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF}), true},
        {"scalar cut short", Bytes({8, 0, 0, 0, 1, 2, 3}), true},
    };
    for (Case& c : cases) {
        cMemoryRecord record(c.bytes);
        if (c.variant) {
            // The two readers differ in what they leave behind on failure: a variant pointer is
            // set to null, while a string keeps the text it had.
            cQNVariant* out = reinterpret_cast<cQNVariant*>(&record);
            EXPECT_FALSE(record.ReadVariant(&out)) << c.name;
            EXPECT_EQ(out, nullptr) << c.name;
        } else {
            cQNString text("kept");
            EXPECT_FALSE(record.ReadString(&text)) << c.name;
            EXPECT_EQ(text.Text(), "kept") << c.name;
        }
    }
    // Array operations whose byte count would wrap 32 bits fail instead of moving less.
    cMemoryRecord record(Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
    u32 small[2];
    // In 32 bits this is 4 bytes, and 0x80000001 x 2 in the next call is 2. Both would fit the 8
    // bytes there are, so a wrapped size would look like a successful read.
    EXPECT_FALSE(record.ReadU32Array(small, 0x40000001));
    EXPECT_FALSE(record.ReadRaw(small, 0x80000001, 2));
    EXPECT_FALSE(record.WriteU32Array(small, 0x40000001));
    EXPECT_FALSE(record.Skip(9));
    // None of the refused reads and skips may use up bytes, so the position is still at the start.
    EXPECT_EQ(record.position, 0u);
}

// Keys go in from last to first and one of them twice, so the sorted order and the count of 3 must
// come from the list itself.
TEST(QNDBKeyList, KeepsOneOfEachKeyInOrder) {
    cQNDBKeyList list;
    const sQNResKey a = Key(5, 1, 2);
    const sQNResKey b = Key(1, 1, 3);
    const sQNResKey c = Key(0, 0x80000000, 0);
    EXPECT_TRUE(list.AddKey(&c));
    EXPECT_TRUE(list.AddKey(&b));
    EXPECT_TRUE(list.AddKey(&a));
    EXPECT_TRUE(list.AddKey(&a));
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_TRUE(QNResKeyEqual(*list.KeyAt(0), a));
    EXPECT_TRUE(QNResKeyEqual(*list.KeyAt(1), b));
    EXPECT_TRUE(QNResKeyEqual(*list.KeyAt(2), c));
    EXPECT_EQ(list.KeyAt(3), nullptr);

    const sQNResKey missing = Key(9, 9, 9);
    // Removing a key that is not there answers true and changes nothing, just as adding one
    // already present does.
    EXPECT_TRUE(list.RemoveKey(&missing));
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_TRUE(list.RemoveKey(&b));
    EXPECT_FALSE(list.Contains(&b));
    EXPECT_TRUE(list.Contains(&c));

    cQNDBKeyList other;
    other.AddKey(&b);
    other.AddKey(&a);
    // The other list brings back b, removed above, and a, which is already here, so the merge ends
    // with three keys and not four.
    EXPECT_TRUE(list.AddAll(&other));
    std::vector<sQNResKey> seen;
    // The callback captures nothing, so the vector reaches it through the context pointer.
    list.ForEach(
        [](const sQNResKey* key, void* context) {
            static_cast<std::vector<sQNResKey>*>(context)->push_back(*key);
            return false; // the answer is not used: the walk goes on
        },
        &seen);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(QNResKeyEqual(seen[0], a) && QNResKeyEqual(seen[1], b) &&
                QNResKeyEqual(seen[2], c));
    EXPECT_TRUE(list.Clear());
    EXPECT_EQ(list.GetCount(), 0u);

    void* out = nullptr;
    EXPECT_TRUE(list.QueryInterface(kIID_IQNDBKeyList, &out));
    EXPECT_EQ(out, static_cast<cIQNDBKeyList*>(&list));
    EXPECT_TRUE(list.QueryInterface(kIID_IQNUnknown, &out));
    EXPECT_FALSE(list.QueryInterface(kIID_IQNDBRecord, &out));
    // The two successful queries each added a reference and the refused one did not, so two are
    // given back. The list is a local variable, hence the release that does not delete it.
    list.ReleaseNoDelete();
    list.ReleaseNoDelete();
}

} // namespace
