// Packed segments and the memory segment: the block's bytes, readers and writers, growth,
// hostile parent records, and the memory segment's header and sub-segments in a file.
#include "ResourceTestSupport.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/resources/QNDBSegmentMemory.h"
#include "framework/resources/QNDBSegmentPacked.h"
#include "framework/resources/QNLZCompressor.h"

#include "tests/support/MemoryRecord.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using restest::Bytes;
using restest::Cat;
using voxtest::cMemoryRecord;

using restest::GetRecord;
using restest::Key;
using restest::PutRecord;
using restest::Serial;
using restest::Text;
using restest::U32s;
using restest::Win;

// Builds expected bytes by hand and compares them with what the segments write, then feeds good
// and damaged bytes back through the loaders. The helpers nest: Block lays out records and their
// directory, LZBlock compresses that, and ParentRecord puts method, version and sizes in front.
// The same pieces serve the second half, where the memory segment keeps a header and packed
// sub-segments as records of an indexed file. A packed segment has to be created before it takes
// records and saved or closed before another object reads the result, so most tests run write,
// save, reload in that order.
constexpr u32 kType = 0x62B9DA24;

// The parent record's form: method, version string, P, U, then P bytes.
std::vector<u8> ParentRecord(u32 method, u32 packed, u32 unpacked, const std::vector<u8>& block) {
    // The 4 after the method word is the length of the version text, so the fields before the
    // block take 4 + 4 + 4 + 4 + 4 = 20 bytes.
    return Cat({U32s({method, 4}), Text("0.90"), U32s({packed, unpacked}), block});
}

// The compressor block of the codec for the bytes: u32 P, then the stream.
std::vector<u8> LZBlock(const std::vector<u8>& bytes) {
    // Data that does not compress can come out longer than it went in, so the buffer is larger
    // than the input. For 29 bytes it is 32 + 1004 = 1036, with the first 4 kept for the length
    // word.
    std::vector<u8> out(bytes.size() * 10 / 9 + 1004);
    const u32 fast = 1;
    const u32 n = QNCompress(bytes.data(), static_cast<i32>(bytes.size()), out.data() + 4, &fast);
    out.resize(n + 4);
    // The length word counts itself: a stream of n bytes is stored as n + 4, which is also the P
    // that the parent record carries for this block.
    const auto length = U32s({n + 4});
    std::copy(length.begin(), length.end(), out.begin());
    return out;
}

// A block of records {bytes at offset}, directory behind them.
std::vector<u8> Block(const std::vector<std::pair<sQNResKey, std::vector<u8>>>& records) {
    std::vector<u8> data;
    std::vector<u8> directory;
    for (const auto& [key, bytes] : records) {
        // The offset is taken before the record's bytes are appended, so it points at their start;
        // the 8 is the two header words. Records "first" and "second" get offsets 8 and 13.
        directory =
            Cat({directory,
                 U32s({key.type, key.group, key.instance, static_cast<u32>(8 + data.size())})});
        data = Cat({data, bytes});
    }
    // The second header word is where the directory starts. With "first" and "second" that is 8 +
    // 5 + 6 = 19, and two entries of 16 bytes end the block at 51. Entries stay in the caller's
    // order while a segment saves its directory in key order, so records meant for a byte
    // comparison must be passed in key order.
    return Cat({U32s({static_cast<u32>(records.size()), static_cast<u32>(8 + data.size())}), data,
                directory});
}

bool Put(cIQNDBSegment* segment, const sQNResKey& key, const std::vector<u8>& bytes) {
    return PutRecord(segment, key, bytes);
}

// Reads what a reader holds from its offset on (to the end of the block).
bool ReadAll(cIQNDBSegment* segment, const sQNResKey& key, std::vector<u8>* out) {
    return GetRecord(segment, key, out);
}

// Pins the layout down to the byte: 8 bytes of header, 5 of text and one directory entry of 16
// make 29, with the directory at 13.
TEST(QNDBSegmentPacked, OneRecordMakesThe29ByteBlockInEitherMethod) {
    restest::EnsureFramework();
    const sQNResKey key = Key(kType, 0x11, 0x22);
    std::vector<u8> records[2];
    for (u32 method : {kQNPackedMethodLZ, kQNPackedMethodCompressor}) {
        // The segment lives on the heap under the one reference taken here, which the Release at
        // the end of the loop body gives up.
        auto* segment = new cQNDBSegmentPacked(method);
        segment->AddRef();
        const sQNResKey parent = Key(0x035F62A4, 0x035F62A4, 1);
        ASSERT_TRUE(segment->CreateEmpty(&parent, 4096, 4096));
        // The id is expected to equal the instance of the parent key, which is 1 here.
        EXPECT_EQ(segment->GetSegmentId(), 1u);
        ASSERT_TRUE(Put(segment, key, Text("hello")));
        cMemoryRecord out;
        ASSERT_TRUE(segment->SaveToRecord(&out));
        // Saving also unloads the segment, yet its version and packed size must still be readable,
        // as the checks after this one need them.
        EXPECT_FALSE(segment->IsLoaded());
        EXPECT_EQ(segment->GetVersion().Text(), "0.90");

        const auto block = Cat({U32s({1, 13}), Text("hello"), U32s({kType, 0x11, 0x22, 8})});
        ASSERT_EQ(block.size(), 29u);
        const auto lz = LZBlock(block);
        EXPECT_EQ(out.bytes, ParentRecord(method, static_cast<u32>(lz.size()), 29, lz));
        EXPECT_EQ(segment->GetPackedSize(), lz.size());
        records[method == kQNPackedMethodLZ ? 0 : 1] = out.bytes;
        segment->Release();
    }
    // The two methods differ only in the method word.
    EXPECT_EQ(std::vector<u8>(records[0].begin() + 4, records[0].end()),
              std::vector<u8>(records[1].begin() + 4, records[1].end()));
}

// Takes one segment from two writers open at once to a saved block, then loads that block into a
// second segment to check the layout and the rules for readers.
TEST(QNDBSegmentPacked, WritersInPlaceAndBufferedAndTheirReaders) {
    restest::EnsureFramework();
    cQNDBSegmentPacked writer(kQNPackedMethodLZ);
    const sQNResKey self = Key(0x035F62A4, 0x035F62A4, 3);
    // The first size just holds the two header words, so the first byte written already makes the
    // block grow, and it grows in steps of 8.
    ASSERT_TRUE(writer.CreateEmpty(&self, 8, 8));
    const sQNResKey a = Key(kType, 1, 1), b = Key(kType, 1, 2), c = Key(kType, 1, 3);
    // The first writes in the block; the second, opened meanwhile, waits in chunks.
    cIQNDBRecord* first = nullptr;
    cIQNDBRecord* second = nullptr;
    ASSERT_TRUE(writer.CreateRecord(&a, &first));
    ASSERT_TRUE(writer.CreateRecord(&b, &second));
    cIQNDBPackedRecord* packed = nullptr;
    // The packed interface is asked for just to learn which way the writer works. A successful
    // query adds a reference, so it is released before the next one is fetched into the same
    // pointer.
    ASSERT_TRUE(first->QueryInterface(kIID_IQNDBPackedRecord, reinterpret_cast<void**>(&packed)));
    EXPECT_FALSE(packed->IsBuffered());
    packed->Release();
    ASSERT_TRUE(second->QueryInterface(kIID_IQNDBPackedRecord, reinterpret_cast<void**>(&packed)));
    EXPECT_TRUE(packed->IsBuffered());
    packed->Release();
    // Neither key can be taken again, and nothing can be opened for reading.
    cIQNDBRecord* other = nullptr;
    EXPECT_FALSE(writer.CreateRecord(&a, &other));
    EXPECT_FALSE(writer.CreateRecord(&b, &other));
    EXPECT_FALSE(writer.OpenRecord(&a, &other));

    // Growth in several steps of 8 under both writers keeps every byte.
    std::vector<u8> firstBytes, secondBytes;
    for (int i = 0; i < 40; ++i) {
        // Pieces are 1 to 7 bytes long and change letter from one to the next, so writes straddle
        // the 8-byte steps and a lost or misplaced byte shows. For i = 27 the piece is seven times
        // 'B', and it goes to the second writer because 27 is odd.
        const auto piece = Text(std::string(1 + i % 7, static_cast<char>('A' + i % 26)));
        cIQNDBSerialRecord* stream = Serial(i % 2 ? second : first);
        ASSERT_TRUE(stream->WriteU8Array(piece.data(), static_cast<u32>(piece.size())));
        stream->Release();
        auto& into = i % 2 ? secondBytes : firstBytes;
        into.insert(into.end(), piece.begin(), piece.end());
    }
    // The block's writer closes at 8; the buffered one then goes right behind it.
    EXPECT_FALSE(writer.HasRecord(&a));
    ASSERT_TRUE(writer.CloseRecord(&first));
    EXPECT_EQ(first, nullptr);
    EXPECT_TRUE(writer.HasRecord(&a));
    ASSERT_TRUE(writer.CloseRecord(&second));
    EXPECT_TRUE(writer.HasRecord(&b));
    // A buffered writer closed while another writes in the block waits for the save; an
    // aborted writer leaves nothing, and its room and key are free again.
    const sQNResKey d = Key(kType, 1, 4), e = Key(kType, 1, 5);
    cIQNDBRecord* dropped = nullptr;
    cIQNDBRecord* waiting = nullptr;
    // The order of these two calls decides their roles: d is opened while nobody writes in the
    // block and gets it, so e, opened second, has to be buffered.
    ASSERT_TRUE(writer.CreateRecord(&d, &dropped));
    ASSERT_TRUE(writer.CreateRecord(&e, &waiting));
    cIQNDBSerialRecord* stream = Serial(dropped);
    ASSERT_TRUE(stream->WriteU32(0xDEADBEEF));
    stream->Release();
    stream = Serial(waiting);
    ASSERT_TRUE(stream->WriteU32(0x0E0E0E0E));
    stream->Release();
    ASSERT_TRUE(writer.CloseRecord(&waiting));
    // The record already counts as present although its bytes have not been placed in the block
    // yet.
    EXPECT_TRUE(writer.HasRecord(&e));
    ASSERT_TRUE(writer.AbortRecord(&dropped));
    EXPECT_FALSE(writer.HasRecord(&d));
    EXPECT_FALSE(writer.AbortRecord(&dropped));
    // The abort gave d's room back, so c is written there while e still waits in its chunks. That
    // is why c comes before e in the saved block although e was opened and closed first.
    ASSERT_TRUE(Put(&writer, c, Text("last")));
    EXPECT_GT(writer.GetAllocated(), 8u);
    // The size starts at 8 and grows by whole steps of 8, so it stays a multiple of 8 whatever
    // lengths were written.
    EXPECT_EQ(writer.GetAllocated() % 8, 0u);
    cMemoryRecord parent;
    ASSERT_TRUE(writer.SaveToRecord(&parent));

    cQNDBSegmentPacked reader(kQNPackedMethodLZ);
    cMemoryRecord stored(parent.bytes);
    ASSERT_TRUE(reader.LoadFromRecord(&self, &stored));
    const auto blockEnd = reader.GetUsed();
    // The block: a at 8, b behind it, c where d was, e placed at the save, then the
    // directory in key order.
    const u32 atB = 8 + static_cast<u32>(firstBytes.size());
    // The loop gave 78 bytes to the first writer and 77 to the second, so b starts at 86, c at
    // 163, e at 167 and the directory at 171. Four entries of 16 bytes then end the block at 235.
    const u32 atC = atB + static_cast<u32>(secondBytes.size());
    const u32 atE = atC + 4;
    const u32 directory = atE + 4;
    EXPECT_EQ(std::vector<u8>(reader.GetBlock(), reader.GetBlock() + blockEnd),
              Cat({U32s({4, directory}), firstBytes, secondBytes, Text("last"), U32s({0x0E0E0E0E}),
                   U32s({kType, 1, 1, 8, kType, 1, 2, atB, kType, 1, 3, atC, kType, 1, 5, atE})}));
    // A reader reaches to the end of the block, the directory included.
    std::vector<u8> back;
    ASSERT_TRUE(ReadAll(&reader, c, &back));
    // Behind c's own 4 bytes come the 4 of e and 64 of directory: 72 in total, or 235 - 163. A
    // directory entry holds an offset but no length, so a caller must know from the data where its
    // record ends.
    EXPECT_EQ(back.size(), blockEnd - atC);
    EXPECT_EQ(std::vector<u8>(back.begin(), back.begin() + 4), Text("last"));
    ASSERT_TRUE(ReadAll(&reader, b, &back));
    EXPECT_EQ(std::vector<u8>(back.begin(), back.begin() + static_cast<long>(secondBytes.size())),
              secondBytes);
    // Readers: no writes, no reads past the end; a reading segment creates nothing.
    cIQNDBRecord* record = nullptr;
    ASSERT_TRUE(reader.OpenRecord(&c, &record));
    cIQNDBSerialRecord* readStream = Serial(record);
    EXPECT_FALSE(readStream->WriteU8(1));
    u8 tail[64];
    EXPECT_FALSE(readStream->ReadU8Array(tail, blockEnd - atC + 1));
    readStream->Release();
    EXPECT_TRUE(reader.CloseRecord(&record));
    EXPECT_EQ(record, nullptr);
    EXPECT_FALSE(reader.CreateRecord(&self, &record));
    EXPECT_FALSE(reader.HasRecord(&d));
    // Saving a reading segment only unloads it.
    cMemoryRecord untouched;
    EXPECT_TRUE(reader.SaveToRecord(&untouched));
    EXPECT_TRUE(untouched.bytes.empty());
    EXPECT_FALSE(reader.IsLoaded());
    // Loaded twice, or created while loaded, is refused.
    cMemoryRecord again(parent.bytes);
    ASSERT_TRUE(reader.LoadFromRecord(&self, &again));
    cMemoryRecord twice(parent.bytes);
    EXPECT_FALSE(reader.LoadFromRecord(&self, &twice));
    EXPECT_FALSE(reader.CreateEmpty(&self, 64, 64));
}

// Tries three limits without using much memory until the last: a step that overflows, sizes that
// make no sense, and a block too long for the packer.
TEST(QNDBSegmentPacked, GrowthThatCannotBeHadFailsAndSays) {
    const sQNResKey self = Key(0x035F62A4, 0x035F62A4, 4);
    const sQNResKey a = Key(kType, 2, 1), b = Key(kType, 2, 2);
    // Steps so large that one more passes 32 bits: nothing is allocated for them.
    cQNDBSegmentPacked segment(kQNPackedMethodLZ);
    // The block starts at 16 bytes, and one more step would make 16 + 0xFFFFFFF8 = 0x100000008,
    // which does not fit in 32 bits.
    ASSERT_TRUE(segment.CreateEmpty(&self, 16, 0xFFFFFFF8u));
    cIQNDBRecord* inBlock = nullptr;
    cIQNDBRecord* buffered = nullptr;
    ASSERT_TRUE(segment.CreateRecord(&a, &inBlock));
    ASSERT_TRUE(segment.CreateRecord(&b, &buffered));
    // The block has room for 8 bytes and cannot grow.
    const std::vector<u8> twelve(12, 1);
    cIQNDBSerialRecord* stream = Serial(inBlock);
    EXPECT_TRUE(stream->WriteU32(1));
    // Of the 8 free bytes 4 are used, so 12 more would need growth. The refused write must not
    // spoil the record, which is closed below and still present at the end.
    EXPECT_FALSE(stream->WriteU8Array(twelve.data(), 12));
    stream->Release();
    stream = Serial(buffered);
    // Chunks are separate from the block, so this write succeeds; the lack of room does not show
    // until the close tries to move the 12 bytes behind the 12 already used of 16.
    EXPECT_TRUE(stream->WriteU8Array(twelve.data(), 12));
    stream->Release();
    ASSERT_TRUE(segment.CloseRecord(&inBlock));
    // The flush cannot make room: the close says so and the record is not there.
    EXPECT_FALSE(segment.CloseRecord(&buffered));
    // The pointer is cleared even when the close fails, so the caller has nothing left to close or
    // abort and learns of the loss from the answer alone.
    EXPECT_EQ(buffered, nullptr);
    EXPECT_FALSE(segment.HasRecord(&b));
    EXPECT_TRUE(segment.HasRecord(&a));

    // Bad sizes are refused at creation.
    cQNDBSegmentPacked bad(kQNPackedMethodLZ);
    // 7 bytes cannot hold the two header words, and with a step of 0 the block could not grow.
    EXPECT_FALSE(bad.CreateEmpty(&self, 7, 8));
    EXPECT_FALSE(bad.CreateEmpty(&self, 8, 0));

    // A block of 2^24 bytes or more cannot be packed: the save writes nothing.
    cQNDBSegmentPacked large(kQNPackedMethodLZ);
    ASSERT_TRUE(large.CreateEmpty(&self, 8, 1 << 20));
    // With the 8 header bytes in front, this record brings the block to exactly 2^24 bytes, and
    // the directory entry adds 16 more.
    ASSERT_TRUE(Put(&large, a, std::vector<u8>((1 << 24) - 8, 7)));
    cMemoryRecord parent;
    EXPECT_FALSE(large.SaveToRecord(&parent));
    EXPECT_TRUE(parent.bytes.empty());
}

// Damages a good record in one place per case and expects a segment with nothing loaded. Loading
// the undamaged record afterwards shows that the refusals come from the damage and not from the
// way the records are built.
TEST(QNDBSegmentPacked, HostileParentRecordsFailBeforeTheyAllocate) {
    restest::EnsureFramework();
    const sQNResKey self = Key(0x035F62A4, 0x035F62A4, 5);
    const sQNResKey a = Key(kType, 3, 1);
    const auto block = Block({{a, Text("payload")}});
    const auto lz = LZBlock(block);
    const u32 p = static_cast<u32>(lz.size());
    const u32 u = static_cast<u32>(block.size());
    // A block whose entry count wraps 16 x n + offset in 32 bits.
    auto wrapping = block;
    // 16 x 0x10000000 is 2^32, which is 0 in 32 bits. A bounds check done in 32 bits would see a
    // directory of no bytes and accept the count.
    const auto count = U32s({0x10000000});
    std::copy(count.begin(), count.end(), wrapping.begin());
    const auto wrappingLZ = LZBlock(wrapping);
    auto tooShort = lz;
    // The case that uses this lowers P to the shortened size, so the record's own fields agree.
    // The length word inside the stream still gives the old size.
    tooShort.resize(lz.size() - 3);
    struct Case {
        const char* name;
        std::vector<u8> record;
    } cases[] = {
        {"method 0x66", ParentRecord(0x66, p, u, lz)},
        {"P past the record", ParentRecord(0x65, p + 1, u, lz)},
        {"P far past the record", ParentRecord(0x65, 0xFFFFFFF0u, u, lz)},
        {"U one too large", ParentRecord(0x65, p, u + 1, lz)},
        {"U one too small", ParentRecord(0x67, p, u - 1, lz)},
        {"a huge U", ParentRecord(0x65, p, 0xFFFFFFFFu, lz)},
        {"a stream of another size", ParentRecord(0x65, p, u, LZBlock(Cat({block, Text("x")})))},
        {"the stream cut short",
         ParentRecord(0x65, static_cast<u32>(tooShort.size()), u, tooShort)},
        {"an entry count that wraps",
         ParentRecord(0x65, static_cast<u32>(wrappingLZ.size()), u, wrappingLZ)},
        {"no block at all", ParentRecord(0x65, 0, 0, {})},
        {"the fields cut short", U32s({0x65, 4})},
    };
    for (const Case& c : cases) {
        cQNDBSegmentPacked segment(kQNPackedMethodLZ);
        cMemoryRecord record(c.record);
        EXPECT_FALSE(segment.LoadFromRecord(&self, &record)) << c.name;
        EXPECT_FALSE(segment.IsLoaded()) << c.name;
        // A failed load must not leave part of a directory behind, so the key is looked up as well
        // as the loaded state.
        EXPECT_FALSE(segment.HasRecord(&a)) << c.name;
    }
    // The good record loads with either method word, and entries that point into the
    // directory are left out.
    for (u32 method : {kQNPackedMethodLZ, kQNPackedMethodCompressor}) {
        cQNDBSegmentPacked segment(kQNPackedMethodLZ);
        cMemoryRecord record(ParentRecord(method, p, u, lz));
        ASSERT_TRUE(segment.LoadFromRecord(&self, &record));
        // The segment was constructed with the LZ method in both passes; the method word found in
        // the record replaces it.
        EXPECT_EQ(segment.GetMethod(), method);
        std::vector<u8> back;
        ASSERT_TRUE(ReadAll(&segment, a, &back));
        // Just the first 7 bytes are compared, because the reader goes on through the directory:
        // the block is 31 bytes long and the record starts at 8, so 23 come back.
        EXPECT_EQ(std::vector<u8>(back.begin(), back.begin() + 7), Text("payload"));
    }
    auto inside = Block({{a, Text("payload")}});
    // The last word of the block is the offset of its one entry. It changes from 8 to 31 - 16 =
    // 15, the start of the directory. The load still succeeds, but the entry is dropped.
    const auto pointer = U32s({static_cast<u32>(inside.size() - 16)});
    std::copy(pointer.begin(), pointer.end(), inside.end() - 4);
    cQNDBSegmentPacked segment(kQNPackedMethodLZ);
    const auto insideLZ = LZBlock(inside);
    cMemoryRecord record(ParentRecord(0x65, static_cast<u32>(insideLZ.size()),
                                      static_cast<u32>(inside.size()), insideLZ));
    ASSERT_TRUE(segment.LoadFromRecord(&self, &record));
    EXPECT_FALSE(segment.HasRecord(&a));
}

// ---- the memory segment ------------------------------------------------------------------

struct MemoryFixture {
    MemoryFixture() { restest::EnsureFramework(); }
    // The order of these members matters, since they are initialized as declared: host is built
    // from folder, and path from host.
    voxtest::TempFolder folder;
    std::string host = folder.Path() + "/memory.ixf";
    cQNString path = cQNString(Win(host));

    cQNDBSegmentMemory* Make() {
        cIQNDBSegmentMemory* made = nullptr;
        // Creation goes through the class id rather than a constructor, so the registration is
        // tested too. The cast back to the concrete class holds because this id stands for that
        // class. The reference belongs to the caller, who must release it.
        EXPECT_TRUE(QNCOM()->CreateInstance(kCLSID_QNDBSegmentMemory, kIID_IQNDBSegmentMemory,
                                            reinterpret_cast<void**>(&made)));
        return static_cast<cQNDBSegmentMemory*>(made);
    }
};

// Writes two records into a packed sub-segment and one beside it, then reads the file twice: as a
// plain indexed file to check the exact bytes, and as a memory segment to check what callers see.
TEST(QNDBSegmentMemory, WritesAHeaderAndSubSegmentsAndReadsThemBack) {
    MemoryFixture f;
    const sQNResKey one = Key(kType, 7, 1), two = Key(kType, 7, 2), three = Key(kType, 7, 3);
    const sQNResKey sub = Key(0x035F62A4, 0x035F62A4, 1);
    {
        cQNDBSegmentMemory* memory = f.Make();
        ASSERT_TRUE(memory->Create(&f.path));
        // 103 is 0x67, the word that the header and the sub-segment are both expected to start
        // with further down.
        EXPECT_EQ(memory->GetMethod(), 103u);
        sQNResKey begun;
        ASSERT_TRUE(memory->BeginPackedSegment(&begun, 4096, 4096));
        // The memory segment chooses the key and hands it back. Numbering starts at instance 1, as
        // instance 0 of the same type and group is the header's key.
        EXPECT_TRUE(QNResKeyEqual(begun, sub));
        ASSERT_TRUE(Put(memory, one, Text("first")));
        ASSERT_TRUE(Put(memory, two, Text("second")));
        // From here no sub-segment is current, so a second end is refused and the third record
        // goes to the parent file directly.
        ASSERT_TRUE(memory->EndPackedSegment());
        EXPECT_FALSE(memory->EndPackedSegment());
        // A key never begun selects nothing and leaves the current one as it was (none).
        const sQNResKey never = Key(0x035F62A4, 0x035F62A4, 9);
        EXPECT_FALSE(memory->SelectPackedSegment(&never));
        ASSERT_TRUE(Put(memory, three, Text("third")));
        EXPECT_TRUE(memory->HasRecord(&one));
        EXPECT_TRUE(memory->HasRecord(&three));
        EXPECT_FALSE(memory->DeleteRecord(&three));
        // The next block opens the same path through another object, so the header and the
        // sub-segment must have reached the file by then.
        ASSERT_TRUE(memory->Close());
        EXPECT_FALSE(memory->HasParent());
        memory->Release();
    }
    // The parent file: the third record, the header and the packed sub-segment.
    {
        cQNDBSegmentIndexedFile file;
        ASSERT_TRUE(file.Open(0, &f.path, true));
        // The first two records do not count here: they exist inside the packed sub-segment, which
        // is a single entry of the file.
        EXPECT_EQ(file.GetEntryCount(), 3u);
        std::vector<u8> back;
        ASSERT_TRUE(GetRecord(&file, three, &back));
        EXPECT_EQ(back, Text("third"));
        const sQNResKey header = Key(0x035F62A4, 0x035F62A4, 0);
        ASSERT_TRUE(GetRecord(&file, header, &back));
        // Method, number of sub-segments, then 12 bytes of key for the one there is: 20 bytes in
        // total.
        EXPECT_EQ(back, U32s({103, 1, 0x035F62A4, 0x035F62A4, 1}));
        ASSERT_TRUE(GetRecord(&file, sub, &back));
        const auto block = Block({{one, Text("first")}, {two, Text("second")}});
        const auto lz = LZBlock(block);
        EXPECT_EQ(back, ParentRecord(103, static_cast<u32>(lz.size()),
                                     static_cast<u32>(block.size()), lz));
    }
    // Read back: the sub-segments add their records; Open alone serves the parent's.
    {
        cQNDBSegmentMemory* memory = f.Make();
        ASSERT_TRUE(memory->OpenExisting(&f.path));
        EXPECT_EQ(memory->GetMethod(), 103u);
        // OpenExisting has read the method from the header, but the records inside sub-segments
        // stay out of reach until OpenPackedSegments has loaded them.
        EXPECT_FALSE(memory->HasRecord(&one));
        ASSERT_TRUE(memory->OpenPackedSegments());
        EXPECT_EQ(memory->GetSubSegmentCount(), 1u);
        std::vector<u8> back;
        for (auto [key, text] : {std::pair{one, "first"}, {two, "second"}, {three, "third"}}) {
            ASSERT_TRUE(GetRecord(memory, key, &back)) << text;
            // The comparison stops at the length of the text because a record from a packed block
            // runs on to the block's end: "first" comes back as 51 - 8 = 43 bytes.
            EXPECT_EQ(std::vector<u8>(back.begin(), back.begin() + std::strlen(text)), Text(text));
        }
        // Reading is all it does.
        cIQNDBRecord* record = nullptr;
        EXPECT_FALSE(memory->CreateRecord(&one, &record));
        EXPECT_FALSE(memory->BeginPackedSegment(nullptr, 64, 64));
        cQNString path;
        ASSERT_TRUE(memory->GetPath(&path));
        EXPECT_EQ(path.Text(), f.path.Text());
        ASSERT_TRUE(memory->Close());
        memory->Release();

        memory = f.Make();
        ASSERT_TRUE(memory->Open(5, &f.path, true));
        EXPECT_EQ(memory->GetSegmentId(), 5u);
        EXPECT_FALSE(memory->HasRecord(&one));
        EXPECT_FALSE(memory->OpenRecord(&two, &record));
        ASSERT_TRUE(GetRecord(memory, three, &back));
        // This record is compared whole, since it comes from the indexed file, which returns
        // exactly the bytes stored.
        EXPECT_EQ(back, Text("third"));
        memory->Release();
    }
}

// Opens an indexed file that has no header record, calls the rest of the interface on the segment
// left without a parent, and compares the file's bytes to show that no call changed it.
TEST(QNDBSegmentMemory, WithoutAHeaderThereIsNoParent) {
    MemoryFixture f;
    {
        cQNDBSegmentIndexedFile file;
        ASSERT_TRUE(file.Create(&f.path));
        ASSERT_TRUE(Put(&file, Key(kType, 8, 1), Text("plain")));
    }
    // The block above has ended, so the object that wrote the file is gone before its bytes are
    // taken for comparison.
    const auto before = restest::ReadHostFile(f.host);
    cQNDBSegmentMemory* memory = f.Make();
    EXPECT_FALSE(memory->OpenExisting(&f.path));
    EXPECT_FALSE(memory->HasParent());
    EXPECT_EQ(memory->GetMethod(), 0u);
    EXPECT_EQ(memory->GetSegmentId(), 0u);
    const sQNResKey key = Key(kType, 8, 1);
    cIQNDBRecord* record = nullptr;
    EXPECT_FALSE(memory->OpenRecord(&key, &record));
    EXPECT_FALSE(memory->HasRecord(&key));
    EXPECT_FALSE(memory->CreateRecord(&key, &record));
    EXPECT_FALSE(memory->OpenPackedSegments());
    EXPECT_FALSE(memory->OpenStore(true, false));
    cQNString path;
    EXPECT_FALSE(memory->GetPath(&path));
    // Closing without a parent still answers true, unlike the other operations tried here.
    EXPECT_TRUE(memory->Close());
    memory->Release();
    EXPECT_EQ(restest::ReadHostFile(f.host), before);
}

TEST(QNDBSegmentMemory, BadHeadersAndSubSegmentsFailOpenPackedSegments) {
    MemoryFixture f;
    const sQNResKey header = Key(0x035F62A4, 0x035F62A4, 0);
    const sQNResKey sub1 = Key(0x035F62A4, 0x035F62A4, 1);
    const sQNResKey sub2 = Key(0x035F62A4, 0x035F62A4, 2);
    const sQNResKey a = Key(kType, 9, 1);
    const auto block = Block({{a, Text("kept")}});
    const auto lz = LZBlock(block);
    const auto good =
        ParentRecord(0x65, static_cast<u32>(lz.size()), static_cast<u32>(block.size()), lz);
    // A count of 2 needs 8 + 2 x 12 = 32 bytes of header, but the short one has 20. The last
    // header is sound and names both sub-segments, so its failure comes from the second one's
    // record.
    struct Case {
        const char* name;
        std::vector<u8> header;
        bool keepsA; // the first sub-segment still loads
    } cases[] = {
        {"method 0x66", U32s({0x66, 1, 0x035F62A4, 0x035F62A4, 1}), false},
        {"a short header", U32s({0x65, 2, 0x035F62A4, 0x035F62A4, 1}), false},
        {"a count no record can hold", U32s({0x65, 0xFFFFFFFF, 0x035F62A4, 0x035F62A4, 1}), false},
        {"a sub-segment that fails",
         U32s({0x65, 2, 0x035F62A4, 0x035F62A4, 1, 0x035F62A4, 0x035F62A4, 2}), true},
    };
    for (const Case& c : cases) {
        // Each case builds its file anew. On the first pass there is nothing to remove, which this
        // call reports by its result and not by an exception.
        std::filesystem::remove(f.host);
        {
            cQNDBSegmentIndexedFile file;
            ASSERT_TRUE(file.Create(&f.path));
            ASSERT_TRUE(Put(&file, header, c.header));
            ASSERT_TRUE(Put(&file, sub1, good));
            // This record holds a method word and a version of length 0 and then ends, so there is
            // no P or U to read.
            ASSERT_TRUE(Put(&file, sub2, U32s({0x65, 0})));
        }
        cQNDBSegmentMemory* memory = f.Make();
        // Opening succeeds in each case because the header record exists; its contents are not
        // refused until the sub-segments are opened.
        ASSERT_TRUE(memory->OpenExisting(&f.path)) << c.name;
        EXPECT_FALSE(memory->OpenPackedSegments()) << c.name;
        // A sub-segment loaded before the failure stays usable, so a false answer from
        // OpenPackedSegments does not mean that nothing was loaded.
        EXPECT_EQ(memory->HasRecord(&a), c.keepsA) << c.name;
        memory->Release();
    }
}

} // namespace
