/*
 * Checks cQNVariant, a tagged value that holds a scalar, a text, an array, a small record or an
 * interface: its type codes, its counts and who owns the memory. Setters copy the data they are
 * given and free what was held before, while an interface is shared by taking a reference. Counted
 * makes those references visible, since its count can be read and it raises a flag outside itself
 * when it dies. A test that needs the object after the variant let go takes a reference of its own
 * first.
 */
#include "framework/core/QNVariant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// An object that counts its references and notes when it is destroyed.
class Counted final : public cIQNUnknown {
public:
    explicit Counted(bool* destroyed) : m_destroyed(destroyed) {}
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return ++count; }
    u32 Release() override {
        // The flag is raised before the delete because m_destroyed is a member, and a literal 0 is
        // returned because count is gone by then.
        if (--count == 0) {
            *m_destroyed = true;
            delete this;
            return 0;
        }
        return count;
    }
    // Starts at zero, so the first holder brings it to 1 and an object handed straight to a
    // variant belongs to that variant alone.
    u32 count = 0;

private:
    // Private, so that only Release can destroy the object and a stack instance does not compile.
    ~Counted() = default;
    bool* m_destroyed;
};

std::string TextOf(cQNVariant& v) {
    // Takes the length from the count instead of looking for a terminator.
    return std::string(v.GetText(), v.GetCount());
}

TEST(QNVariant, ConstructedValues) {
    cQNString five("hello");
    cQNVariant text(five);
    EXPECT_EQ(text.GetType(), kQNVariantText);
    EXPECT_EQ(text.GetCount(), 5u);
    EXPECT_EQ(TextOf(text), "hello");

    cQNVariant number(0xFFFFFFFF, kQNVariantU32);
    EXPECT_EQ(number.GetType(), 3u);
    EXPECT_EQ(*number.GetU32(), 0xFFFFFFFFu);
    // Read as 64 bits the value stays 0xFFFFFFFF: the upper half is zero, not filled from the sign
    // bit.
    EXPECT_EQ(*number.GetU64(), 0xFFFFFFFFull);
    EXPECT_EQ(number.GetCount(), 0u);
    EXPECT_EQ(number.GetRefCount(), 0u);

    cQNVariant empty;
    EXPECT_EQ(empty.GetType(), 0u);
    EXPECT_EQ(empty.GetCount(), 0u);
    *empty.F64Value() = 2.5;
    EXPECT_EQ(*empty.GetF64(), 2.5);
    EXPECT_EQ(empty.GetType(), 0u); // the value pointers change no type
}

TEST(QNVariant, ArraysRecordsAndBytes) {
    cQNVariant v;
    const u8 none[1] = {9};
    v.SetU8Array(none, 0);
    EXPECT_EQ(v.GetType(), 0x8001u);
    EXPECT_EQ(v.GetCount(), 0u);
    // An empty array still has its type and a non-null pointer, which sets it apart from a cleared
    // variant.
    EXPECT_NE(v.GetU8Array(), nullptr);

    const i16 shorts[3] = {-1, 2, -3};
    v.SetS16Array(shorts, 3);
    EXPECT_EQ(v.GetType(), 0x8006u);
    EXPECT_EQ(std::memcmp(v.GetS16Array(), shorts, sizeof shorts), 0);
    EXPECT_NE(v.GetS16Array(), shorts); // copied

    const double doubles[2] = {1.5, -2.25};
    v.SetF64Array(doubles, 2);
    EXPECT_EQ(v.GetType(), 0x800Au);
    EXPECT_EQ(v.GetF64Array()[1], -2.25);

    const u32 words[4] = {1, 2, 3, 0xDEADBEEF};
    v.SetWords4(words);
    EXPECT_EQ(v.GetType(), 0x800Du);
    // The size of this record follows from its type, so the count stays 0.
    EXPECT_EQ(v.GetCount(), 0u);
    EXPECT_EQ(v.GetWords4()[3], 0xDEADBEEFu);
    v.SetWords2B(words);
    EXPECT_EQ(v.GetType(), 0x800Fu);
    EXPECT_EQ(v.GetWords2B()[1], 2u);

    v.SetBytes("a\0b", 3);
    EXPECT_EQ(v.GetType(), 0x8000u);
    EXPECT_EQ(std::memcmp(v.GetBytes(), "a\0b", 3), 0);

    v.Clear();
    // The second Clear finds nothing to free and must leave the variant just as empty.
    v.Clear();
    EXPECT_EQ(v.GetType(), 0u);
    EXPECT_EQ(v.GetCount(), 0u);
    EXPECT_EQ(v.GetBytes(), nullptr);
}

TEST(QNVariant, EverySetterFreesWhatItReplaced) {
    // Run under LeakSanitizer: a block or reference left behind fails the run.
    bool destroyed = false;
    Counted* object = new Counted(&destroyed);
    // The test's own reference keeps the object alive each time the variant drops its one.
    object->AddRef();
    auto* v = new cQNVariant();
    v->AddRef();
    const u64 values[4] = {1, 2, 3, 4};
    // The second round makes the first setter replace the interface that the first round left
    // behind, so that change is covered as well.
    for (int round = 0; round < 2; ++round) {
        v->SetU8Array(reinterpret_cast<const u8*>(values), 4);
        v->SetU16Array(reinterpret_cast<const u16*>(values), 4);
        v->SetU32Array(reinterpret_cast<const u32*>(values), 4);
        v->SetU64Array(values, 4);
        v->SetS8Array(reinterpret_cast<const i8*>(values), 4);
        v->SetS16Array(reinterpret_cast<const i16*>(values), 4);
        v->SetS32Array(reinterpret_cast<const i32*>(values), 4);
        v->SetS64Array(reinterpret_cast<const i64*>(values), 4);
        v->SetF32Array(reinterpret_cast<const float*>(values), 4);
        v->SetF64Array(reinterpret_cast<const double*>(values), 4);
        v->SetByteArray(reinterpret_cast<const u8*>(values), 4);
        v->SetText("text", 4);
        v->SetWords4(reinterpret_cast<const u32*>(values));
        v->SetWords2(reinterpret_cast<const u32*>(values));
        v->SetWords2B(reinterpret_cast<const u32*>(values));
        v->SetBytes(values, 32);
        v->SetInterface(object);
        // One reference is the test's and one the variant's. In the second round a 3 would mean
        // that the array setter had not released the object.
        EXPECT_EQ(object->count, 2u);
        // A pointer-wide slot: the object's address comes back whole.
        EXPECT_EQ(v->GetInterface(), object);
    }
    v->SetText("x", 1);
    EXPECT_EQ(object->count, 1u);
    v->SetInterface(object);
    EXPECT_EQ(v->Release(), 0u); // destroys the variant, which releases the object
    EXPECT_EQ(object->count, 1u);
    object->Release();
    EXPECT_TRUE(destroyed);
}

TEST(QNVariant, Interfaces) {
    bool firstGone = false;
    bool secondGone = false;
    Counted* first = new Counted(&firstGone);
    Counted* second = new Counted(&secondGone);
    first->AddRef();
    second->AddRef();
    {
        cQNVariant v;
        v.SetInterface(first);
        EXPECT_EQ(v.GetType(), 0x7FFFu);
        EXPECT_EQ(first->count, 2u);
        v.SetInterface(second);
        EXPECT_EQ(first->count, 1u);
        EXPECT_EQ(second->count, 2u);

        cQNVariant copy;
        copy.CopyFrom(&v);
        EXPECT_EQ(copy.GetInterface(), second);
        // The test, v and copy hold one reference each.
        EXPECT_EQ(second->count, 3u);
    }
    EXPECT_EQ(second->count, 1u); // both variants released it
    first->Release();
    second->Release();
    EXPECT_TRUE(firstGone);
    EXPECT_TRUE(secondGone);
}

TEST(QNVariant, SettingTheHeldInterfaceAgainKeepsIt) {
    bool destroyed = false;
    Counted* object = new Counted(&destroyed);
    cQNVariant v;
    v.SetInterface(object); // the variant's reference is the only one
    ASSERT_EQ(object->count, 1u);
    // Releasing the old reference before taking the new one would bring the count from 1 to 0 and
    // destroy the object being set.
    v.SetInterface(object);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(object->count, 1u);
    EXPECT_EQ(v.GetInterface(), object);
    v.Clear();
    EXPECT_TRUE(destroyed);
}

TEST(QNVariant, SettersReadTheirArgumentBeforeFreeing) {
    cQNVariant v;
    v.SetText("abcdef", 6);
    // The argument points into the variant's own block, so the copy has to be made before that
    // block is freed. Skipping one of six characters leaves the five of "bcdef".
    v.SetText(v.GetText() + 1, v.GetCount() - 1);
    EXPECT_EQ(TextOf(v), "bcdef");
    const u32 words[4] = {10, 20, 30, 40};
    v.SetU32Array(words, 4);
    v.SetU32Array(v.GetU32Array() + 2, 2);
    EXPECT_EQ(v.GetCount(), 2u);
    EXPECT_EQ(v.GetU32Array()[0], 30u);
    EXPECT_EQ(v.GetU32Array()[1], 40u);
    v.SetWords4(words);
    // The source may also lie in a block of another type: one word into 10, 20, 30, 40 the pair
    // starts at 20.
    v.SetWords2(v.GetWords4() + 1);
    EXPECT_EQ(v.GetWords2()[0], 20u);
    v.SetBytes("0123456789", 10);
    v.SetBytes(static_cast<char*>(v.GetBytes()) + 8, 2);
    EXPECT_EQ(std::memcmp(v.GetBytes(), "89", 2), 0);
}

TEST(QNVariant, CopyFrom) {
    cQNVariant text;
    text.SetText("abc", 3);
    // Copying onto itself must not free the text before it has been read.
    text.CopyFrom(&text);
    EXPECT_EQ(text.GetType(), kQNVariantText);
    EXPECT_EQ(TextOf(text), "abc");

    bool destroyed = false;
    Counted* object = new Counted(&destroyed);
    cQNVariant holder;
    holder.SetInterface(object);
    // The holder has the only reference, so releasing first would destroy the object here too.
    holder.CopyFrom(&holder);
    EXPECT_EQ(object->count, 1u);
    EXPECT_EQ(holder.GetInterface(), object);

    cQNVariant copy;
    copy.CopyFrom(&text);
    EXPECT_EQ(TextOf(copy), "abc");
    // The copy owns a block of its own.
    EXPECT_NE(copy.GetText(), text.GetText());

    // Scalars copy as many bytes as their kind has.
    cQNVariant scalar;
    *scalar.U64Value() = 0x1122334455667788ull;
    // SetType changes the code and leaves the eight bytes as they are. As U16 only the two low
    // bytes, 0x7788, are copied, and the rest of the target reads as zero although it held a text
    // before.
    scalar.SetType(kQNVariantU16);
    copy.CopyFrom(&scalar);
    EXPECT_EQ(copy.GetType(), kQNVariantU16);
    EXPECT_EQ(*copy.GetU64(), 0x7788ull);
    scalar.SetType(kQNVariantF64);
    copy.CopyFrom(&scalar);
    EXPECT_EQ(*copy.GetU64(), 0x1122334455667788ull);
    // An unknown code keeps only type and count.
    scalar.SetType(0x4444);
    scalar.SetCount(7);
    copy.CopyFrom(&scalar);
    EXPECT_EQ(copy.GetType(), 0x4444u);
    EXPECT_EQ(copy.GetCount(), 7u);
    // The target held a full 64-bit value from the copy before, so the zero shows that its slot
    // was cleared.
    EXPECT_EQ(*copy.GetU64(), 0u);
    // Makes the variant empty again before its destructor runs.
    scalar.SetType(0);
    scalar.SetCount(0);
}

TEST(QNVariant, References) {
    // The count starts at 0: AddRef makes it 1 and the successful QueryInterface 2, while the
    // refused one adds nothing. The last Release destroys the variant, so no delete follows.
    auto* v = new cQNVariant(5, kQNVariantS32);
    EXPECT_EQ(v->AddRef(), 1u);
    void* out = nullptr;
    EXPECT_TRUE(v->QueryInterface(kIID_IQNVariant, &out));
    EXPECT_EQ(out, static_cast<cIQNVariant*>(v));
    EXPECT_FALSE(v->QueryInterface(0x1234, &out));
    EXPECT_EQ(v->Release(), 1u); // from a count of 2: kept
    EXPECT_EQ(*v->GetS32(), 5);
    EXPECT_EQ(v->Release(), 0u);
}

} // namespace
