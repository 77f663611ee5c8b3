// The "QIFF" chunk file and the chunk-file segment: the byte format, the walk and its limits,
// deletion and compaction (beside the file, never losing it), and records over chunks.
#include "ResourceTestSupport.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNDirectoriesW95.h"
#include "framework/core/QNFramework.h"
#include "framework/resources/QNChunkFile.h"
#include "framework/resources/QNDBSegmentFileDB.h"

#include "platform/PlatFiles.h"
#include "platform/PlatPaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using restest::Bytes;
using restest::Cat;
using restest::Key;
using restest::ReadHostFile;
using restest::Serial;
using restest::Text;
using restest::U32s;
using restest::Win;
using restest::WriteHostFile;

// The header takes 28 bytes: the four-byte tag and six 32-bit values. The length counts the whole
// file, header included, so a file without chunks says 28.
std::vector<u8> Header(u32 length, u32 id0 = 0, u32 id1 = 0, u32 id2 = 0) {
    return Cat({Text("QIFF"), U32s({3, id0, id1, id2, length, 1})});
}

// The size field counts the chunk's own 16-byte header, three key values and the size, as well as
// the data: "alpha" gives 5 + 16 = 21.
std::vector<u8> Chunk(const sQNResKey& key, const std::vector<u8>& data) {
    return Cat(
        {U32s({key.type, key.group, key.instance, static_cast<u32>(data.size() + 16)}), data});
}

// A whole file: the header with its length, then the chunks.
std::vector<u8> File(std::initializer_list<std::vector<u8>> chunks) {
    std::vector<u8> body = Cat(chunks);
    return Cat({Header(static_cast<u32>(28 + body.size())), body});
}

// Members are built in the order declared, and each needs the one before: host is made from
// folder, and path from host. The file itself does not exist until a test writes it.
struct Fixture {
    voxtest::TempFolder folder;
    std::string host = folder.Path() + "/chunks.qiff";
    cQNString path = cQNString(Win(host));
};

const sQNResKey kA = {1, 2, 3};
const sQNResKey kB = {4, 5, 6};
const sQNResKey kC = {7, 8, 9};

TEST(QNChunkFile, WritesThe54ByteFileAndWalksIt) {
    Fixture f;
    {
        cQNChunkFile file(&f.path);
        ASSERT_TRUE(file.Create(0, 0, 0));
        EXPECT_EQ(file.GetMode(), 2u);
        // The chunk is begun without saying how long it will be. Its size and the file length in
        // the header therefore have to be right by the time Close returns.
        ASSERT_TRUE(file.BeginChunk(&kA));
        ASSERT_TRUE(file.WriteRaw(Text("0123456789").data(), 10));
        ASSERT_TRUE(file.Close());
        EXPECT_EQ(file.GetMode(), 2u); // Close keeps the mode
    }
    // 28 bytes of header, 16 of chunk header and 10 of data make 54; the chunk's own size is 26.
    const auto expected = Cat({Header(54), U32s({1, 2, 3, 26}), Text("0123456789")});
    EXPECT_EQ(ReadHostFile(f.host), expected);

    cQNChunkFile file(&f.path);
    // The length can be checked without opening the file first, and the check leaves it closed.
    EXPECT_TRUE(file.IsLengthValid());
    EXPECT_FALSE(file.HasId0());
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.OpenRead());
    EXPECT_EQ(file.GetMode(), 1u);
    sQNResKey key;
    // OpenRead already stands on the first chunk, so its key and sizes can be asked for without a
    // call to First.
    EXPECT_TRUE(QNResKeyEqual(*file.GetChunkKey(&key), kA));
    EXPECT_EQ(file.GetChunkSize(), 26u);
    EXPECT_EQ(file.GetChunkDataSize(), 10u);
    // The first 20 bytes of a chunk: its key and size, then the first 4 bytes of the chunk.
    u8 twenty[20];
    ASSERT_TRUE(file.ReadChunk(twenty, 20));
    EXPECT_EQ(std::vector<u8>(twenty, twenty + 20), Cat({U32s({1, 2, 3, 26}), U32s({1})}));
    u8 small[15];
    // A buffer below 16 bytes cannot take the key and size, so the read is refused.
    EXPECT_FALSE(file.ReadChunk(small, 15));
    u8 data[32] = {};
    // Asking for more than the chunk holds succeeds and delivers the 10 bytes there are; nothing
    // but zero is seen behind them.
    ASSERT_TRUE(file.ReadChunkData(data, 32));
    EXPECT_EQ(std::vector<u8>(data, data + 10), Text("0123456789"));
    EXPECT_EQ(data[10], 0);
    EXPECT_FALSE(file.Next());
    // Find searches from the front, so it succeeds even after the walk has run out of chunks.
    EXPECT_TRUE(file.Find(&kA));
    EXPECT_FALSE(file.Find(&kB));
    // Writes need the writing mode.
    EXPECT_FALSE(file.WriteChunk(&kB, "x", 1));
    EXPECT_FALSE(file.BeginChunk(&kB));
    EXPECT_FALSE(file.EraseCurrentKey());
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadHostFile(f.host), expected);
}

TEST(QNChunkFile, DeletionZeroesTheKeyAndTheWalkStepsOverIt) {
    Fixture f;
    WriteHostFile(f.host, File({Chunk(kA, Text("first")), Chunk(kB, Text("second"))}));
    {
        cQNChunkFile file(&f.path);
        ASSERT_TRUE(file.OpenAppend());
        EXPECT_FALSE(file.Delete(&kC));
        const sQNResKey none;
        // A zeroed key is the mark of a deleted chunk, so it cannot be used to name one.
        EXPECT_FALSE(file.Delete(&none));
        ASSERT_TRUE(file.Delete(&kA));
        ASSERT_TRUE(file.Close());
    }
    const auto bytes = ReadHostFile(f.host);
    // Bytes 28 to 43 are the first chunk's header. The key is gone but the size, 5 + 16 = 21, must
    // stay: the walk needs it to reach the chunk behind.
    EXPECT_EQ(std::vector<u8>(bytes.begin() + 28, bytes.begin() + 44), U32s({0, 0, 0, 21}));
    cQNChunkFile file(&f.path);
    ASSERT_TRUE(file.OpenRead());
    EXPECT_FALSE(file.Find(&kA));
    ASSERT_TRUE(file.Find(&kB));
    // A deleted chunk keeps its place in the numbering, so the second chunk is still at index 1.
    EXPECT_EQ(file.GetChunkIndex(), 1u);
    EXPECT_EQ(file.CountChunks(), 1u); // n - 1 steps
    ASSERT_TRUE(file.GoTo(1));
    // Stepping back lands on the deleted chunk at index 0; only searches by key pass it by.
    ASSERT_TRUE(file.Previous());
    EXPECT_EQ(file.GetChunkIndex(), 0u);
    // FindNext looks behind the current chunk: from index 0 it reaches kB at index 1, and from
    // there nothing is left to find.
    EXPECT_TRUE(file.FindNext(&kB));
    EXPECT_FALSE(file.FindNext(&kB));
}

TEST(QNChunkFile, TheWalkStopsAtChunksItCannotStepOver) {
    Fixture f;
    // A first chunk of 0x8001 bytes that holds them all: it is found, nothing behind it is.
    WriteHostFile(f.host, File({Chunk(kA, std::vector<u8>(0x8001 - 16, 7)), Chunk(kB, {})}));
    cQNChunkFile big(&f.path);
    ASSERT_TRUE(big.OpenRead());
    // The chunk is one byte over the 0x8000 that a step may cover. Next is then tried twice, to
    // show that a refused step does not move the walk on.
    EXPECT_TRUE(big.First());
    EXPECT_FALSE(big.Next());
    EXPECT_FALSE(big.Next());
    EXPECT_FALSE(big.Find(&kB));
    EXPECT_EQ(big.CountChunks(), 0u);
    big.Close();

    // A chunk that reaches 4 bytes past the end marks the file damaged.
    auto damaged = File({Chunk(kA, Text("abcd"))});
    // Byte 28 + 12 is the low byte of the first chunk's size. It goes from 20 to 24 while only 20
    // bytes follow the file header.
    damaged[28 + 12] += 4;
    WriteHostFile(f.host, damaged);
    cQNChunkFile file(&f.path);
    ASSERT_TRUE(file.OpenRead());
    EXPECT_TRUE(file.IsDamaged());
    EXPECT_FALSE(file.Next());
    u8 buffer[64];
    // The buffer is large enough for the chunk, so it is the damage that makes both reads fail.
    EXPECT_FALSE(file.ReadChunk(buffer, sizeof buffer));
    EXPECT_FALSE(file.ReadChunkData(buffer, sizeof buffer));
    EXPECT_FALSE(file.First());
    file.Close();

    // No chunks: nothing to count or find; three chunks: two steps.
    WriteHostFile(f.host, File({}));
    // The file is closed here: CountChunks opens it for itself, sees the contents just written,
    // and leaves it closed again.
    EXPECT_EQ(file.CountChunks(), 0u);
    WriteHostFile(f.host, File({Chunk(kA, {}), Chunk(kB, Text("b")), Chunk(kC, Text("cc"))}));
    EXPECT_EQ(file.CountChunks(), 2u);
    EXPECT_FALSE(file.IsOpen());
}

TEST(QNChunkFile, ChunksTooLargeToWalkAreNotWritten) {
    Fixture f;
    cQNChunkFile file(&f.path);
    ASSERT_TRUE(file.Create(0, 0, 0));
    // The most data one chunk can carry: 0x8000 - 16 bytes, which with the header make exactly
    // 0x8000.
    const std::vector<u8> most(0x8000 - 16, 1);
    std::vector<u8> raw(0x8000 + 1, 0);
    EXPECT_FALSE(file.WriteChunk(&kA, most.data(), static_cast<u32>(most.size() + 1)));
    // The count passed to WriteChunkRaw leaves out the 16 header bytes. 0x8000 - 15 would make a
    // chunk of 0x8001, while 0x8000 - 16 below adds exactly 0x8000 to the file.
    EXPECT_FALSE(file.WriteChunkRaw(raw.data(), 0x8000 - 15));
    ASSERT_TRUE(file.WriteChunk(&kA, most.data(), static_cast<u32>(most.size())));
    ASSERT_TRUE(file.WriteChunkRaw(raw.data(), 0x8000 - 16));
    // A begun chunk takes at most 0x8000 bytes, its header included.
    ASSERT_TRUE(file.BeginChunk(&kB));
    ASSERT_TRUE(file.WriteRaw(most.data(), 0x4000));
    // Header and first write already take 0x4010 bytes, so 0x4000 - 15 more would reach 0x8001.
    // The refusal leaves the chunk usable: the next write, one byte shorter, fills it to the
    // limit.
    EXPECT_FALSE(file.WriteRaw(most.data(), 0x4000 - 15));
    ASSERT_TRUE(file.WriteRaw(most.data(), 0x4000 - 16));
    EXPECT_FALSE(file.WriteRaw(most.data(), 1));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadHostFile(f.host).size(), 28u + 3 * 0x8000);
    ASSERT_TRUE(file.OpenRead());
    // Two steps lead across three chunks, so chunks of exactly 0x8000 bytes can still be walked.
    EXPECT_EQ(file.CountChunks(), 2u);
    ASSERT_TRUE(file.Find(&kB));
    EXPECT_EQ(file.GetChunkSize(), 0x8000u);
}

TEST(QNChunkFile, ForeignFilesAreNeverOverwritten) {
    Fixture f;
    // Two of these are shorter than the four-byte tag. "QIF" even begins like it, yet must not be
    // taken for an empty file or a chunk file.
    for (const auto& foreign : {Text("not a chunk file at all"), Text("QIF"), Text("Q")}) {
        WriteHostFile(f.host, foreign);
        cQNChunkFile file(&f.path);
        EXPECT_FALSE(file.Create(0, 0, 0));
        EXPECT_FALSE(file.OpenAppend());
        EXPECT_FALSE(file.IsOpen());
        EXPECT_FALSE(file.Compact());
        EXPECT_EQ(ReadHostFile(f.host), foreign);
    }
    // Missing and empty files get a fresh header; a chunk file keeps its chunks.
    std::filesystem::remove(f.host);
    {
        cQNChunkFile file(&f.path);
        // Close is not called here; the header has to be in the file once the object is gone.
        // OpenAppend gives a new file the ids 1, 1, 1, while Create below uses those it is passed.
        ASSERT_TRUE(file.OpenAppend());
    }
    EXPECT_EQ(ReadHostFile(f.host), Header(28, 1, 1, 1));
    WriteHostFile(f.host, {});
    {
        cQNChunkFile file(&f.path);
        ASSERT_TRUE(file.Create(5, 6, 7));
    }
    EXPECT_EQ(ReadHostFile(f.host), Header(28, 5, 6, 7));
    const auto chunks = File({Chunk(kA, Text("kept"))});
    WriteHostFile(f.host, chunks);
    {
        // Created and closed without a chunk: only the header changes.
        cQNChunkFile file(&f.path);
        // These ids are the ones File writes, so the whole file can be compared byte for byte
        // afterwards.
        ASSERT_TRUE(file.Create(0, 0, 0));
        ASSERT_TRUE(file.Close());
        EXPECT_TRUE(file.HasChunk());
    }
    EXPECT_EQ(ReadHostFile(f.host), chunks);
}

TEST(QNChunkFile, FinishingReportsFailedWrites) {
    Fixture f;
    // Each round fails one later write. Once nth is larger than the number of writes Close makes,
    // nothing fails and the loop ends with a good file.
    for (u32 nth = 1;; ++nth) {
        std::filesystem::remove(f.host);
        cQNChunkFile file(&f.path);
        ASSERT_TRUE(file.Create(0, 0, 0));
        ASSERT_TRUE(file.BeginChunk(&kA));
        ASSERT_TRUE(file.WriteRaw(Text("data").data(), 4));
        // Set only after the data is written, so that the count covers nothing but the writes made
        // by Close.
        plat::FailNthWriteForTesting(nth);
        const bool closed = file.Close();
        // Zero switches the failure off again, before the checks and the next round write
        // anything.
        plat::FailNthWriteForTesting(0);
        if (closed) {
            EXPECT_EQ(ReadHostFile(f.host), Cat({Header(48), Chunk(kA, Text("data"))}));
            EXPECT_GT(nth, 2u); // both of its writes were failed once
            break;
        }
        ASSERT_LT(nth, 5u);
    }
}

TEST(QNChunkFile, CompactionKeepsTheLiveChunks) {
    Fixture f;
    auto deleted = Chunk(kB, Text("gone"));
    // Clears the 12 key bytes and keeps the size behind them, which is how a deleted chunk looks
    // in the file.
    std::fill(deleted.begin(), deleted.begin() + 12, 0);
    // The header is wrong on purpose, with length 0 and ids of 9. Compaction has to write a new
    // one: zero ids and the length 28 + 21 + 22 = 71.
    WriteHostFile(f.host, Cat({Header(0, 9, 9, 9), Chunk(kA, Text("alpha")), deleted,
                               Chunk(kC, Text("gamma!"))}));
    cQNChunkFile file(&f.path);
    ASSERT_TRUE(file.Compact());
    EXPECT_EQ(ReadHostFile(f.host), File({Chunk(kA, Text("alpha")), Chunk(kC, Text("gamma!"))}));
    // The folder holds just the one file, so no working copy was left behind.
    EXPECT_EQ(restest::FolderNames(f.folder.Path()), std::vector<std::string>{"chunks.qiff"});
    // An open file is not compacted.
    ASSERT_TRUE(file.OpenRead());
    EXPECT_FALSE(file.Compact());
    file.Close();
    // A file without chunks compacts to its header.
    WriteHostFile(f.host, Header(28, 1, 2, 3));
    ASSERT_TRUE(file.Compact());
    // The ids 1, 2, 3 are not carried over: a compacted file has zero ids.
    EXPECT_EQ(ReadHostFile(f.host), Header(28));
}

TEST(QNChunkFile, CompactionThatCannotReachTheEndOrFinishLeavesTheFile) {
    Fixture f;
    auto zero = Chunk(kB, Text("hides"));
    // The size is 5 + 16 = 21, which fits in its low byte, so clearing that byte makes the whole
    // field 0.
    zero[12] = 0; // size 0 ends the walk: the chunk behind it is out of reach
    // In each case some bytes cannot be reached by walking. Copying only the chunks that were
    // reached would lose the rest, such as kC in the first case, so Compact has to refuse and
    // change nothing.
    const std::vector<u8> cases[] = {
        Cat({Header(0), Chunk(kA, Text("a")), zero, Chunk(kC, Text("c"))}),
        File({Chunk(kA, Text("a")), Chunk(kB, std::vector<u8>(0x8001, 1))}),
        Cat({File({Chunk(kA, Text("a"))}), Bytes({1, 2, 3})}), // a cut header behind
        Cat({Header(0), Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0})}), // < 16
    };
    for (const auto& bytes : cases) {
        WriteHostFile(f.host, bytes);
        cQNChunkFile file(&f.path);
        EXPECT_FALSE(file.Compact());
        EXPECT_EQ(ReadHostFile(f.host), bytes);
        EXPECT_EQ(restest::FolderNames(f.folder.Path()), std::vector<std::string>{"chunks.qiff"});
    }
    // Every write failed in turn, then a full disk: the file stays byte for byte.
    const auto good = File({Chunk(kA, Text("alpha")), Chunk(kB, Text("beta"))});
    // The failing write moves on by one each round until compaction needs fewer than nth writes
    // and succeeds. The limit of ten stops the loop if it never does.
    for (u32 nth = 1;; ++nth) {
        WriteHostFile(f.host, good);
        cQNChunkFile file(&f.path);
        plat::FailNthWriteForTesting(nth);
        const bool compacted = file.Compact();
        plat::FailNthWriteForTesting(0);
        EXPECT_EQ(restest::FolderNames(f.folder.Path()), std::vector<std::string>{"chunks.qiff"});
        EXPECT_EQ(ReadHostFile(f.host), good); // nothing to drop: the same bytes either way
        if (compacted) {
            break;
        }
        ASSERT_LT(nth, 10u);
    }
    WriteHostFile(f.host, good);
    cQNChunkFile file(&f.path);
    plat::SetDiskFullForTesting(true);
    EXPECT_FALSE(file.Compact());
    plat::SetDiskFullForTesting(false);
    EXPECT_EQ(ReadHostFile(f.host), good);
    EXPECT_EQ(restest::FolderNames(f.folder.Path()), std::vector<std::string>{"chunks.qiff"});
}

// The system's temporary folder is often another file system: the copy is made beside the
// file, so it can always be renamed over it.
TEST(QNChunkFile, CompactionIgnoresTheTemporaryFolder) {
    // Works beside the test program rather than in the temporary folder, so that the file and
    // TMPDIR can lie on different file systems. The process id in the name keeps parallel runs
    // apart.
    const std::string tree = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    const std::string folder = tree + "/chunk-compact-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string host = folder + "/tree.qiff";
    auto deleted = Chunk(kB, Text("gone"));
    std::fill(deleted.begin(), deleted.begin() + 12, 0);
    WriteHostFile(host, File({Chunk(kA, Text("alpha")), deleted}));
    const char* before = std::getenv("TMPDIR");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    const std::string saved = before ? before : "";
    setenv("TMPDIR", "/dev/shm", 1);
    struct stat treeStat {};
    struct stat shmStat {};
    stat(folder.c_str(), &treeStat);
    stat("/dev/shm", &shmStat);
    // Recorded, not required: on some machines both folders may share a file system, and
    // compaction has to work there too.
    RecordProperty("other file system", treeStat.st_dev != shmStat.st_dev ? "yes" : "no");
    cQNString path(Win(host));
    cQNChunkFile file(&path);
    // The result is held back until TMPDIR is restored, so that later tests find the environment
    // as it was.
    const bool compacted = file.Compact();
    // A variable that was not set has to be removed again; setting it to an empty string would not
    // be the same.
    if (before) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    EXPECT_TRUE(compacted);
    EXPECT_EQ(ReadHostFile(host), File({Chunk(kA, Text("alpha"))}));
    EXPECT_EQ(restest::FolderNames(folder), std::vector<std::string>{"tree.qiff"});
    std::filesystem::remove_all(folder);
}

// ---- the chunk-file segment ----------------------------------------------------------------

bool Put(cIQNDBSegment* segment, const sQNResKey& key, const std::vector<u8>& bytes) {
    return restest::PutRecord(segment, key, bytes);
}

// Reads exactly count bytes of the record.
bool Get(cIQNDBSegment* segment, const sQNResKey& key, u32 count, std::vector<u8>* out) {
    cIQNDBRecord* record = nullptr;
    if (!segment->OpenRecord(&key, &record)) {
        return false;
    }
    cIQNDBSerialRecord* stream = Serial(record);
    // Sized and cleared before the read, so bytes from an earlier call cannot pass for the
    // record's own.
    out->assign(count, 0);
    const bool ok = stream && stream->ReadU8Array(out->data(), count);
    if (stream) {
        stream->Release();
    }
    // Closed whether or not the read worked. The segment allows one open record at a time, so one
    // left open here would make the next OpenRecord fail.
    segment->CloseRecord(&record);
    return ok;
}

// Adds the framework to the file fixture; it has to be up before Make asks QNCOM for an instance.
// The caller owns the segment that Make returns and ends with Release.
struct SegmentFixture : Fixture {
    SegmentFixture() { restest::EnsureFramework(); }
    cQNDBSegmentFileDB* Make() {
        cIQNDBSegment* made = nullptr;
        EXPECT_TRUE(QNCOM()->CreateInstance(kCLSID_QNDBSegmentFileDB, kIID_IQNDBSegment,
                                            reinterpret_cast<void**>(&made)));
        // The cast down from the interface holds because the class id asked for is that of
        // cQNDBSegmentFileDB.
        return static_cast<cQNDBSegmentFileDB*>(made);
    }
};

TEST(QNDBSegmentFileDB, OpensBelowTheDataFolderAndKnowsItsKeys) {
    SegmentFixture f;
    const std::string data = QNGetDirectories()->GetDataDirectory();
    const std::string relative = "chunkdb-" + std::to_string(getpid()) + ".qiff";
    std::string host;
    u32 error = 0;
    // The segment is given a name relative to the data folder, while the test writes through the
    // host file system, so the full Windows path is mapped first.
    ASSERT_TRUE(plat::MapToHostPath(data + relative, &host, &error));
    auto deleted = Chunk(kB, Text("gone"));
    std::fill(deleted.begin(), deleted.begin() + 12, 0);
    WriteHostFile(host, File({Chunk(kA, Text("alpha")), deleted, Chunk(kC, Text("gamma"))}));

    cQNDBSegmentFileDB* segment = f.Make();
    cQNString path(relative);
    // With false, the relative name is looked up below the data folder, as GetPath shows; the
    // other tests pass true with a full path.
    EXPECT_TRUE(segment->Open(7, &path, false));
    EXPECT_EQ(segment->GetSegmentId(), 7u);
    EXPECT_EQ(segment->GetPath().Text(), data + relative);
    EXPECT_TRUE(segment->HasRecord(&kA));
    EXPECT_TRUE(segment->HasRecord(&kC));
    EXPECT_FALSE(segment->HasRecord(&kB));
    cQNDBKeyList keys;
    ASSERT_TRUE(segment->GetKeys(&keys));
    // Three chunks are in the file, but the deleted one has no key to list.
    EXPECT_EQ(keys.GetCount(), 2u);
    EXPECT_TRUE(segment->Close());
    std::vector<u8> back;
    // Close does not end the segment's use: a record can still be opened and read afterwards.
    ASSERT_TRUE(Get(segment, kC, 5, &back));
    EXPECT_EQ(back, Text("gamma"));
    // Its size is not known.
    cIQNDBRecord* record = nullptr;
    ASSERT_TRUE(segment->OpenRecord(&kA, &record));
    cIQNDBSerialRecord* stream = Serial(record);
    // Starts at a value that cannot be mistaken for the result, so the check shows that the
    // failing call sets it to 0.
    u32 size = 99;
    EXPECT_FALSE(stream->GetSize(&size));
    EXPECT_EQ(size, 0u);
    // One record at a time; reads stop at the chunk's end.
    cIQNDBRecord* second = nullptr;
    EXPECT_FALSE(segment->OpenRecord(&kC, &second));
    u8 bytes[6];
    // A read past the end fails as a whole and uses up nothing: the next call still gets all 5
    // bytes, and only then is the record exhausted.
    EXPECT_FALSE(stream->ReadU8Array(bytes, 6));
    EXPECT_TRUE(stream->ReadU8Array(bytes, 5));
    EXPECT_FALSE(stream->ReadU8(bytes));
    stream->Release();
    EXPECT_TRUE(segment->CloseRecord(&record));
    EXPECT_EQ(record, nullptr);
    segment->Release();
    std::filesystem::remove(host);

    // A file that cannot be read opens as nothing.
    segment = f.Make();
    cQNString missing(Win(f.folder.Path() + "/missing.qiff"));
    // The failed Open leaves an object that can still be called; it just has no records.
    EXPECT_FALSE(segment->Open(1, &missing, true));
    EXPECT_FALSE(segment->HasRecord(&kA));
    EXPECT_FALSE(segment->OpenRecord(&kA, &record));
    segment->Release();
}

TEST(QNDBSegmentFileDB, ReplacementTakesEffectOnlyWhenTheNewChunkIsFinished) {
    SegmentFixture f;
    WriteHostFile(f.host, File({Chunk(kA, Text("old A")), Chunk(kB, Text("old B"))}));
    cQNDBSegmentFileDB* segment = f.Make();
    ASSERT_TRUE(segment->Open(0, &f.path, true));

    // An aborted replacement leaves the stored record readable.
    cIQNDBRecord* record = nullptr;
    ASSERT_TRUE(segment->CreateRecord(&kA, &record));
    cIQNDBSerialRecord* stream = Serial(record);
    ASSERT_TRUE(stream->WriteU8Array(Text("new A").data(), 5));
    // The stream is a reference of its own on the record, given back before the record is aborted
    // or closed.
    stream->Release();
    ASSERT_TRUE(segment->AbortRecord(&record));
    std::vector<u8> back;
    ASSERT_TRUE(Get(segment, kA, 5, &back));
    EXPECT_EQ(back, Text("old A"));

    // A closed one is read from the new chunk; the old chunk's key is zeroed.
    ASSERT_TRUE(Put(segment, kA, Text("new A")));
    ASSERT_TRUE(Get(segment, kA, 5, &back));
    EXPECT_EQ(back, Text("new A"));
    ASSERT_TRUE(Get(segment, kB, 5, &back));
    EXPECT_EQ(back, Text("old B"));
    auto dead = Chunk(kA, Text("old A"));
    std::fill(dead.begin(), dead.begin() + 12, 0);
    auto aborted = Chunk(kA, Text("new A"));
    std::fill(aborted.begin(), aborted.begin() + 12, 0);
    // Both attempts were appended behind the old chunks, and the aborted one stays as a dead
    // chunk. With four chunks of 21 bytes the file is 28 + 84 = 112 bytes long.
    const auto replaced = File({dead, Chunk(kB, Text("old B")), aborted, Chunk(kA, Text("new A"))});
    EXPECT_EQ(ReadHostFile(f.host), replaced);

    // An aborted new key is listed until the segment is opened again, yet cannot be read.
    ASSERT_TRUE(segment->CreateRecord(&kC, &record));
    ASSERT_TRUE(segment->AbortRecord(&record));
    EXPECT_TRUE(segment->HasRecord(&kC));
    EXPECT_FALSE(segment->OpenRecord(&kC, &record));
    // Opening again, without a Close before it, builds the key list anew from the file, where the
    // aborted chunk has no key.
    ASSERT_TRUE(segment->Open(0, &f.path, true));
    EXPECT_FALSE(segment->HasRecord(&kC));

    // Compaction through the segment's own interface.
    cIQNDBSegmentFileDB* own = nullptr;
    ASSERT_TRUE(segment->QueryInterface(kIID_IQNDBSegmentFileDB, reinterpret_cast<void**>(&own)));
    ASSERT_TRUE(own->Compact());
    // QueryInterface added a reference, which is returned here; the segment itself is released at
    // the end.
    own->Release();
    EXPECT_EQ(ReadHostFile(f.host), File({Chunk(kB, Text("old B")), Chunk(kA, Text("new A"))}));
    // The chunk has moved from offset 28 + 63 = 91 to 28 + 21 = 49, so the segment must not go by
    // the old place.
    ASSERT_TRUE(Get(segment, kA, 5, &back));
    EXPECT_EQ(back, Text("new A"));
    segment->Release();
}

TEST(QNDBSegmentFileDB, FailuresOnTheWayToTheDiskAreReported) {
    SegmentFixture f;
    WriteHostFile(f.host, File({Chunk(kA, Text("kept"))}));
    cQNDBSegmentFileDB* segment = f.Make();
    ASSERT_TRUE(segment->Open(0, &f.path, true));
    // A record that would not fit a walkable chunk cannot be written.
    cIQNDBRecord* record = nullptr;
    ASSERT_TRUE(segment->CreateRecord(&kB, &record));
    cIQNDBSerialRecord* stream = Serial(record);
    // With the 16 header bytes this would be 0x8010, over the 0x8000 a chunk may have.
    const std::vector<u8> large(0x8000, 1);
    EXPECT_FALSE(stream->WriteU8Array(large.data(), static_cast<u32>(large.size())));
    stream->Release();
    ASSERT_TRUE(segment->AbortRecord(&record));

    // A finish that cannot write says so, and the stored record stays the one read.
    const auto stored = File({Chunk(kA, Text("kept")), Chunk(kB, Text("other"))});
    // File and segment are set up afresh each round, since the round before left its unfinished
    // chunk behind.
    for (u32 nth = 1;; ++nth) {
        WriteHostFile(f.host, stored);
        ASSERT_TRUE(segment->Open(0, &f.path, true));
        ASSERT_TRUE(segment->CreateRecord(&kA, &record));
        stream = Serial(record);
        ASSERT_TRUE(stream->WriteU8Array(Text("newer").data(), 5));
        stream->Release();
        // Set after the record's data is written, so the failure falls on the writes that finish
        // the record.
        plat::FailNthWriteForTesting(nth);
        const bool closed = segment->CloseRecord(&record);
        plat::FailNthWriteForTesting(0);
        // The pointer is cleared on failure too, so the caller has nothing left to close or abort.
        EXPECT_EQ(record, nullptr);
        std::vector<u8> back;
        // The length follows the version expected: 5 for "newer", 4 for "kept". Asking for 5 bytes
        // of the old record would fail at its end.
        ASSERT_TRUE(Get(segment, kA, closed ? 5 : 4, &back)) << nth;
        EXPECT_EQ(back, Text(closed ? "newer" : "kept")) << nth;
        ASSERT_TRUE(Get(segment, kB, 5, &back)) << nth;
        EXPECT_EQ(back, Text("other")) << nth;
        if (closed) {
            break;
        }
        ASSERT_LT(nth, 6u);
    }
    // Deletes only while a record is being written, and the record goes on where it was.
    EXPECT_FALSE(segment->DeleteRecord(&kA));
    ASSERT_TRUE(segment->CreateRecord(&kC, &record));
    stream = Serial(record);
    ASSERT_TRUE(stream->WriteU8Array(Text("par").data(), 3));
    // Zeroing the key of kB writes to an earlier part of the file. The position must then return
    // to the end of the open chunk, or "tly" would not follow "par".
    EXPECT_TRUE(segment->DeleteRecord(&kB));
    ASSERT_TRUE(stream->WriteU8Array(Text("tly").data(), 3));
    stream->Release();
    ASSERT_TRUE(segment->CloseRecord(&record));
    std::vector<u8> partly;
    ASSERT_TRUE(Get(segment, kC, 6, &partly));
    EXPECT_EQ(partly, Text("partly"));
    // Opened again so that the answers come from the file and not from a list kept in memory.
    ASSERT_TRUE(segment->Open(0, &f.path, true));
    EXPECT_FALSE(segment->HasRecord(&kB));
    EXPECT_TRUE(segment->HasRecord(&kA));
    // The zero key is never a record.
    const sQNResKey none;
    EXPECT_FALSE(segment->OpenRecord(&none, &record));
    EXPECT_FALSE(segment->CreateRecord(&none, &record));
    segment->Release();

    // A foreign file takes no record.
    WriteHostFile(f.host, Text("foreign"));
    segment = f.Make();
    // The result of Open is left unchecked; what counts is that no record can be created and that
    // the file keeps its bytes.
    segment->Open(0, &f.path, true);
    EXPECT_FALSE(segment->CreateRecord(&kA, &record));
    segment->Release();
    EXPECT_EQ(ReadHostFile(f.host), Text("foreign"));
}

} // namespace
