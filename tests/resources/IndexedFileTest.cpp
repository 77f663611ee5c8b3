// The indexed segment file: its byte format, growth, deletion and compaction, path
// templates, hostile files, failures on the way to the disk, and a seeded random run.
#include "ResourceTestSupport.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNDirectoriesW95.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNVariant.h"
#include "framework/resources/QNDBSegmentIndexedFile.h"

#include "platform/PlatFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace {

using restest::Bytes;
using restest::Cat;
using restest::GetRecord;
using restest::Key;
using restest::PutRecord;
using restest::ReadHostFile;
using restest::Serial;
using restest::Text;
using restest::U32s;
using restest::Win;
using restest::WriteHostFile;

constexpr u32 kType = 0x2026960B;

// A segment on a file of the test folder.
struct Fixture {
    voxtest::TempFolder folder;
    std::string host = folder.Path() + "/segment.ixf";
    cQNString path = cQNString(Win(host));
};

// A hand-made file: the magic, entries {group, instance, type, offset, size}, then more.
std::vector<u8> Entry(u32 group, u32 instance, u32 type, u32 offset, u32 size) {
    return U32s({group, instance, type, offset, size});
}
const std::vector<u8> kMagic = Bytes({0xD7, 0x81, 0xC3, 0x80});
const std::vector<u8> kTerminator(20, 0);

std::vector<u8> Slice(const std::vector<u8>& bytes, size_t from, size_t count) {
    if (from >= bytes.size()) {
        return {};
    }
    return std::vector<u8>(bytes.begin() + from,
                           bytes.begin() + std::min(bytes.size(), from + count));
}

TEST(QNDBSegmentIndexedFile, FirstRecordMakesTheIndexAreaByteForByte) {
    Fixture f;
    cQNDBSegmentIndexedFile segment;
    ASSERT_TRUE(segment.Create(&f.path));
    const auto payload = Text("nine byte");
    ASSERT_TRUE(PutRecord(&segment, Key(0x2026960B, 0x63DE4715, 5), payload));
    ASSERT_TRUE(segment.Close());
    const auto file = ReadHostFile(f.host);
    ASSERT_EQ(file.size(), 20493u);
    EXPECT_EQ(Slice(file, 0, 4), kMagic);
    EXPECT_EQ(Slice(file, 4, 40), Cat({Bytes({0x15, 0x47, 0xDE, 0x63, 0x05, 0, 0,    0, 0x0B, 0x96,
                                              0x26, 0x20, 0x04, 0x50, 0,    0, 0x09, 0, 0,    0}),
                                       kTerminator}));
    EXPECT_EQ(Slice(file, 20484, 9), payload);
    EXPECT_EQ(std::count(file.begin() + 44, file.begin() + 20484, 0), 20440);

    cQNDBSegmentIndexedFile again;
    ASSERT_TRUE(again.Open(7, &f.path, true));
    EXPECT_EQ(again.GetSegmentId(), 7u);
    std::vector<u8> back;
    ASSERT_TRUE(GetRecord(&again, Key(0x2026960B, 0x63DE4715, 5), &back));
    EXPECT_EQ(back, payload);
    const sQNResKey key = Key(0x2026960B, 0x63DE4715, 5);
    EXPECT_EQ(again.GetRecordExtent(&key), 9u);
}

// The 1024th entry moves the data area up by 20480 bytes.
TEST(QNDBSegmentIndexedFile, IndexGrowsAtThe1024thEntry) {
    Fixture f;
    cQNDBSegmentIndexedFile segment;
    ASSERT_TRUE(segment.Create(&f.path));
    for (u32 i = 0; i < 1023; ++i) {
        ASSERT_TRUE(PutRecord(&segment, Key(kType, 1, i), U32s({i})));
    }
    u32 offset = 0;
    const sQNResKey first = Key(kType, 1, 0);
    ASSERT_TRUE(segment.GetEntry(&first, &offset, nullptr));
    EXPECT_EQ(offset, 20484u);
    ASSERT_TRUE(PutRecord(&segment, Key(kType, 1, 1023), U32s({1023})));
    for (u32 i = 0; i < 1024; ++i) {
        const sQNResKey key = Key(kType, 1, i);
        ASSERT_TRUE(segment.GetEntry(&key, &offset, nullptr));
        EXPECT_EQ(offset, 40964u + 4 * i) << i;
    }
    ASSERT_TRUE(segment.Close());
    const auto file = ReadHostFile(f.host);
    EXPECT_EQ(file.size(), 40964u + 4 * 1024);
    cQNDBSegmentIndexedFile again;
    ASSERT_TRUE(again.Open(0, &f.path, true));
    EXPECT_EQ(again.GetEntryCount(), 1024u);
    for (u32 i = 0; i < 1024; ++i) {
        std::vector<u8> back;
        ASSERT_TRUE(GetRecord(&again, Key(kType, 1, i), &back));
        EXPECT_EQ(back, U32s({i}));
    }
}

TEST(QNDBSegmentIndexedFile, GrowthOfSizeZeroRecordsAndOfDeletedEntries) {
    {
        // 1023 records of size 0: a 20484-byte file grows to 40964 before the new bytes.
        Fixture f;
        cQNDBSegmentIndexedFile segment;
        ASSERT_TRUE(segment.Create(&f.path));
        for (u32 i = 0; i < 1023; ++i) {
            ASSERT_TRUE(PutRecord(&segment, Key(kType, 2, i), {}));
        }
        ASSERT_TRUE(segment.Close());
        EXPECT_EQ(ReadHostFile(f.host).size(), 20484u);
        ASSERT_TRUE(segment.Create(&f.path));
        ASSERT_TRUE(PutRecord(&segment, Key(kType, 2, 1023), Text("new")));
        ASSERT_TRUE(segment.Close());
        const auto file = ReadHostFile(f.host);
        ASSERT_EQ(file.size(), 40967u);
        EXPECT_EQ(Slice(file, 4 + 20 * 1023, 20), Entry(2, 1023, kType, 40964, 3));
        EXPECT_EQ(Slice(file, 4 + 20 * 1024, 20), kTerminator);
        EXPECT_EQ(Slice(file, 40964, 3), Text("new"));
    }
    {
        // 1023 entries, some marked deleted: the growth writes only the live ones from
        // offset 4, raised by 20480, and the new entry and terminator follow at once.
        Fixture f;
        cQNDBSegmentIndexedFile segment;
        ASSERT_TRUE(segment.Create(&f.path));
        for (u32 i = 0; i < 1023; ++i) {
            ASSERT_TRUE(PutRecord(&segment, Key(kType, 3, i), U32s({i, i})));
        }
        for (u32 i = 0; i < 1023; i += 3) {
            const sQNResKey key = Key(kType, 3, i);
            ASSERT_TRUE(segment.DeleteRecord(&key));
        }
        EXPECT_EQ(segment.GetEntryCount(), 1023u);
        ASSERT_TRUE(PutRecord(&segment, Key(kType, 3, 5000), Text("tail")));
        ASSERT_TRUE(segment.Close());
        const auto file = ReadHostFile(f.host);
        const u32 live = 1023 - 341;
        // Live entries in key order (the index's own order), each 20480 further out.
        u32 slot = 0;
        for (u32 i = 0; i < 1023; ++i) {
            if (i % 3 == 0) {
                continue;
            }
            EXPECT_EQ(Slice(file, 4 + 20 * slot, 20), Entry(3, i, kType, 20484 + 8 * i + 20480, 8))
                << i;
            ++slot;
        }
        ASSERT_EQ(slot, live);
        const u32 end = static_cast<u32>(40964 + 8 * 1023);
        EXPECT_EQ(Slice(file, 4 + 20 * live, 20), Entry(3, 5000, kType, end, 4));
        EXPECT_EQ(Slice(file, 4 + 20 * (live + 1), 20), kTerminator);
        cQNDBSegmentIndexedFile again;
        ASSERT_TRUE(again.Open(0, &f.path, true));
        EXPECT_EQ(again.GetEntryCount(), live + 1);
        for (u32 i = 0; i < 1023; ++i) {
            std::vector<u8> back;
            EXPECT_EQ(GetRecord(&again, Key(kType, 3, i), &back), i % 3 != 0) << i;
            if (i % 3 != 0) {
                EXPECT_EQ(back, U32s({i, i}));
            }
        }
        std::vector<u8> tail;
        ASSERT_TRUE(GetRecord(&again, Key(kType, 3, 5000), &tail));
        EXPECT_EQ(tail, Text("tail"));
    }
}

TEST(QNDBSegmentIndexedFile, DeletionMarksInUseAndCompactsWhenClosed) {
    Fixture f;
    const sQNResKey a = Key(kType, 4, 1), b = Key(kType, 4, 2), c = Key(kType, 4, 3),
                    d = Key(kType, 4, 4);
    {
        cQNDBSegmentIndexedFile segment;
        ASSERT_TRUE(segment.Create(&f.path));
        ASSERT_TRUE(PutRecord(&segment, a, Text("alpha")));
        ASSERT_TRUE(PutRecord(&segment, b, Text("bravo!")));
        ASSERT_TRUE(PutRecord(&segment, c, Text("charlie")));
        ASSERT_TRUE(segment.DeleteRecord(&b));
        EXPECT_FALSE(segment.HasRecord(&b));
        EXPECT_FALSE(segment.DeleteRecord(&b));
    }
    auto file = ReadHostFile(f.host);
    EXPECT_EQ(Slice(file, 24, 20), std::vector<u8>(20, 0xFF));
    EXPECT_EQ(file.size(), 20484u + 18);
    {
        // One record less; the next goes into the slot behind the mark.
        cQNDBSegmentIndexedFile segment;
        ASSERT_TRUE(segment.Open(0, &f.path, true));
        EXPECT_EQ(segment.GetEntryCount(), 3u);
        EXPECT_FALSE(segment.HasRecord(&b));
        ASSERT_TRUE(segment.Create(&f.path));
        ASSERT_TRUE(PutRecord(&segment, d, Text("delta")));
    }
    const auto after = ReadHostFile(f.host);
    EXPECT_EQ(Slice(after, 0, 64), Slice(file, 0, 64));
    EXPECT_EQ(Slice(after, 64, 20), Entry(4, 4, kType, 20484 + 18, 5));
    EXPECT_EQ(Slice(after, 84, 20), kTerminator);

    // With nothing open, deleting the middle record cuts its range out of the file.
    Fixture g;
    {
        cQNDBSegmentIndexedFile segment;
        ASSERT_TRUE(segment.Create(&g.path));
        ASSERT_TRUE(PutRecord(&segment, a, Text("alpha")));
        ASSERT_TRUE(PutRecord(&segment, b, Text("bravo!")));
        ASSERT_TRUE(PutRecord(&segment, c, Text("charlie")));
        // A record of size 0 at the same offset as the next removes no bytes.
        ASSERT_TRUE(PutRecord(&segment, d, {}));
        ASSERT_TRUE(PutRecord(&segment, Key(kType, 4, 5), Text("echo")));
    }
    const size_t before = ReadHostFile(g.host).size();
    cQNDBSegmentIndexedFile segment;
    ASSERT_TRUE(segment.Open(0, &g.path, true));
    ASSERT_TRUE(segment.DeleteRecord(&b));
    EXPECT_EQ(ReadHostFile(g.host).size(), before - 6);
    u32 offset = 0;
    ASSERT_TRUE(segment.GetEntry(&c, &offset, nullptr));
    EXPECT_EQ(offset, 20484u + 5);
    ASSERT_TRUE(segment.DeleteRecord(&d));
    EXPECT_EQ(ReadHostFile(g.host).size(), before - 6);
    EXPECT_EQ(segment.GetEntryCount(), 3u);
    for (auto [key, text] : {std::pair{a, "alpha"}, {c, "charlie"}, {Key(kType, 4, 5), "echo"}}) {
        std::vector<u8> back;
        ASSERT_TRUE(GetRecord(&segment, key, &back));
        EXPECT_EQ(back, Text(text));
    }
    cQNDBSegmentIndexedFile reopened;
    ASSERT_TRUE(reopened.Open(0, &g.path, true));
    EXPECT_EQ(reopened.GetEntryCount(), 3u);
    EXPECT_FALSE(reopened.HasRecord(&b));
    EXPECT_FALSE(reopened.HasRecord(&d));
    // Nothing is left beside the file.
    EXPECT_EQ(restest::FolderNames(g.folder.Path()), std::vector<std::string>{"segment.ixf"});
}

TEST(QNDBSegmentIndexedFile, PathTemplatesExpand) {
    restest::EnsureFramework();
    const std::string data = QNGetDirectories()->GetDataDirectory();
    const std::string plugin = QNGetDirectories()->GetPluginDirectory();
    cQNString language;
    QNGetLocale()->GetLanguageName(language, 0);
    ASSERT_FALSE(language.IsEmpty());
    struct Case {
        const char* path;
        bool literal;
        std::string expanded;
    } cases[] = {
        {"%DataDirectory%Res\\UI\\Shared\\VOXNail.dat", false,
         data + "Res\\UI\\Shared\\VOXNail.dat"},
        {"X:\\dropped\\%DataDirectory%Res\\a.dat", false, data + "Res\\a.dat"},
        {"%PluginDirectory%Sprites\\b.dat", false, plugin + "PlugIn\\Sprites\\b.dat"},
        {"Res\\Sprites\\c.DAT", false, data + "Res\\Sprites\\c.DAT"},
        {"Res\\Text\\%Language%\\VOXStringsMain.IXF", false,
         data + "Res\\Text\\" + language.Text() + "\\VOXStringsMain.IXF"},
        {"C:\\Data\\%Language%\\d.ixf", true, "C:\\Data\\%Language%\\d.ixf"},
    };
    for (const Case& c : cases) {
        cQNDBSegmentIndexedFile segment;
        cQNString path(c.path);
        EXPECT_TRUE(segment.Open(1, &path, c.literal)) << c.path; // missing: an empty segment
        cQNString out;
        EXPECT_TRUE(segment.GetPath(&out));
        EXPECT_EQ(out.Text(), c.expanded) << c.path;
    }
}

TEST(QNDBSegmentIndexedFile, OpenRefusesFilesThatAreNoSegment) {
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        bool opens;
    } cases[] = {
        {"wrong magic", Cat({Bytes({0xD7, 0x81, 0xC3, 0x81}), kTerminator}), false},
        {"one byte", Bytes({0xD7}), false},
        {"three bytes", Bytes({0xD7, 0x81, 0xC3}), false},
        {"exactly the magic", kMagic, false},
        {"empty", {}, true},
        {"magic and terminator", Cat({kMagic, kTerminator}), true},
    };
    for (const Case& c : cases) {
        Fixture f;
        WriteHostFile(f.host, c.bytes);
        cQNDBSegmentIndexedFile segment;
        EXPECT_EQ(segment.Open(0, &f.path, true), c.opens) << c.name;
        EXPECT_EQ(segment.IsOpen(), c.opens) << c.name;
        // A retry answers the same, and nothing writes into a file that is no segment.
        EXPECT_EQ(segment.Open(0, &f.path, true), c.opens) << c.name;
        if (!c.opens) {
            EXPECT_FALSE(segment.Create(&f.path)) << c.name;
            cIQNDBRecord* record = nullptr;
            const sQNResKey key = Key(kType, 1, 1);
            EXPECT_FALSE(segment.CreateRecord(&key, &record)) << c.name;
            EXPECT_EQ(ReadHostFile(f.host), c.bytes) << c.name;
        }
    }
    Fixture missing;
    cQNDBSegmentIndexedFile segment;
    EXPECT_TRUE(segment.Open(0, &missing.path, true));
    EXPECT_FALSE(segment.OpenStore(true, false));
    EXPECT_FALSE(segment.OpenStore(true, true));
}

// A segment created and closed without a record writes the empty index area, so that it
// opens again; a hand-made file of only the magic is still refused.
TEST(QNDBSegmentIndexedFile, EmptySegmentReopens) {
    Fixture f;
    {
        cQNDBSegmentIndexedFile segment;
        ASSERT_TRUE(segment.Create(&f.path));
        ASSERT_TRUE(segment.Close());
    }
    const auto file = ReadHostFile(f.host);
    ASSERT_EQ(file.size(), 20484u);
    EXPECT_EQ(Slice(file, 0, 4), kMagic);
    cQNDBSegmentIndexedFile segment;
    EXPECT_TRUE(segment.Open(0, &f.path, true));
    cQNDBKeyList keys;
    EXPECT_TRUE(segment.GetKeys(&keys));
    EXPECT_EQ(keys.GetCount(), 0u);
    // The same after an aborted record, through OpenStore.
    Fixture g;
    cQNDBSegmentIndexedFile store(&g.path);
    ASSERT_TRUE(store.Open(0, &g.path, true));
    ASSERT_TRUE(store.OpenStore(false, true));
    cIQNDBRecord* record = nullptr;
    const sQNResKey key = Key(kType, 1, 1);
    ASSERT_TRUE(store.CreateRecord(&key, &record));
    ASSERT_TRUE(store.AbortRecord(&record));
    ASSERT_TRUE(store.Close());
    EXPECT_EQ(ReadHostFile(g.host).size(), 20484u);
}

// Creating a record of a stored key replaces it only when the new one is closed.
TEST(QNDBSegmentIndexedFile, ReplacementHappensOnClose) {
    Fixture f;
    const sQNResKey key = Key(kType, 5, 1);
    const sQNResKey other = Key(kType, 5, 2);
    cQNDBSegmentIndexedFile segment;
    ASSERT_TRUE(segment.Create(&f.path));
    ASSERT_TRUE(PutRecord(&segment, key, Text("old")));
    ASSERT_TRUE(PutRecord(&segment, other, Text("other")));

    cIQNDBRecord* record = nullptr;
    ASSERT_TRUE(segment.CreateRecord(&key, &record));
    cIQNDBSerialRecord* stream = Serial(record);
    ASSERT_TRUE(stream->WriteU8Array(Text("never").data(), 5));
    stream->Release();
    EXPECT_TRUE(segment.HasRecord(&key));
    ASSERT_TRUE(segment.AbortRecord(&record));
    EXPECT_EQ(record, nullptr);
    std::vector<u8> back;
    ASSERT_TRUE(GetRecord(&segment, key, &back));
    EXPECT_EQ(back, Text("old"));

    // Closed, the new record is appended and the old entry marked.
    ASSERT_TRUE(PutRecord(&segment, key, Text("new!")));
    ASSERT_TRUE(GetRecord(&segment, key, &back));
    EXPECT_EQ(back, Text("new!"));
    ASSERT_TRUE(segment.Close());
    const auto file = ReadHostFile(f.host);
    EXPECT_EQ(Slice(file, 4, 20), std::vector<u8>(20, 0xFF));
    EXPECT_EQ(Slice(file, 44, 20), Entry(5, 1, kType, 20484 + 8, 4));
    ASSERT_TRUE(segment.Open(0, &f.path, true));
    ASSERT_TRUE(GetRecord(&segment, key, &back));
    EXPECT_EQ(back, Text("new!"));
    ASSERT_TRUE(GetRecord(&segment, other, &back));
    EXPECT_EQ(back, Text("other"));

    // When the mark cannot be written the key keeps its old record, as the file does.
    ASSERT_TRUE(segment.Create(&f.path));
    ASSERT_TRUE(segment.CreateRecord(&key, &record));
    stream = Serial(record);
    ASSERT_TRUE(stream->WriteU8Array(Text("newest").data(), 6));
    stream->Release();
    plat::FailNthWriteForTesting(3); // the bytes, the entry, then the mark
    EXPECT_FALSE(segment.CloseRecord(&record));
    plat::FailNthWriteForTesting(0);
    ASSERT_TRUE(GetRecord(&segment, key, &back));
    EXPECT_EQ(back, Text("new!"));
    ASSERT_TRUE(segment.Close());
    ASSERT_TRUE(segment.Open(0, &f.path, true));
    ASSERT_TRUE(GetRecord(&segment, key, &back));
    EXPECT_EQ(back, Text("new!"));
}

// Whichever write of a close fails, the key reads its old or its new bytes and every other
// record is whole: the bytes go before the entry and the entry before the mark.
// A whole file as the writer places it: the entries from slot 0, the terminator, zeros up
// to dataStart, then the data.
std::vector<u8> Placed(const std::vector<std::vector<u8>>& entries, u32 dataStart,
                       const std::vector<u8>& data) {
    std::vector<u8> file = kMagic;
    for (const auto& entry : entries) {
        file = Cat({file, entry});
    }
    file = Cat({file, kTerminator});
    file.resize(dataStart, 0);
    return Cat({file, data});
}

// Replaced while nothing else is in use, a record takes the place that deleting the old one
// and appending the new one gives: no dead bytes, no marked slot, however often it is saved.
TEST(QNDBSegmentIndexedFile, AReplacementWhileNothingIsInUseLeavesNoDeadSpace) {
    Fixture f;
    const sQNResKey a = Key(kType, 3, 1), b = Key(kType, 3, 2), c = Key(kType, 3, 3);
    const auto bytesA = std::vector<u8>(10, 'A'), bytesB = std::vector<u8>(20, 'B'),
               bytesC = std::vector<u8>(30, 'C'), newB = std::vector<u8>(5, 'b');
    {
        cQNDBSegmentIndexedFile segment;
        ASSERT_TRUE(segment.Open(0, &f.path, true));
        ASSERT_TRUE(PutRecord(&segment, a, bytesA));
        ASSERT_TRUE(PutRecord(&segment, b, bytesB));
        ASSERT_TRUE(PutRecord(&segment, c, bytesC));
        ASSERT_TRUE(PutRecord(&segment, b, newB));
        EXPECT_EQ(segment.GetEntryCount(), 3u);
        std::vector<u8> back;
        ASSERT_TRUE(GetRecord(&segment, b, &back));
        EXPECT_EQ(back, newB);
    }
    const auto expected = Placed({Entry(3, 1, kType, 20484, 10), Entry(3, 3, kType, 20494, 30),
                                  Entry(3, 2, kType, 20524, 5)},
                                 20484, Cat({bytesA, bytesC, newB}));
    ASSERT_EQ(expected.size(), 20529u);
    EXPECT_EQ(ReadHostFile(f.host), expected);
    EXPECT_EQ(restest::FolderNames(f.folder.Path()), std::vector<std::string>{"segment.ixf"});

    // Saved again and again, the file keeps its size.
    cQNDBSegmentIndexedFile segment;
    ASSERT_TRUE(segment.Open(0, &f.path, true));
    EXPECT_EQ(segment.GetEntryCount(), 3u);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(PutRecord(&segment, a, std::vector<u8>(10, static_cast<u8>(i))));
    }
    EXPECT_EQ(ReadHostFile(f.host).size(), 20529u);
    std::vector<u8> back;
    ASSERT_TRUE(GetRecord(&segment, c, &back));
    EXPECT_EQ(back, bytesC);

    // Each failed write of that way leaves the stored record or stores the new one, in one
    // whole file with nothing beside it.
    for (u32 nth = 1; nth < 12; ++nth) {
        const auto next = std::vector<u8>(12, static_cast<u8>('a' + nth));
        ASSERT_TRUE(GetRecord(&segment, a, &back));
        plat::FailNthWriteForTesting(nth);
        const bool closed = PutRecord(&segment, a, next);
        plat::FailNthWriteForTesting(0);
        cQNDBSegmentIndexedFile again;
        ASSERT_TRUE(again.Open(0, &f.path, true)) << nth;
        std::vector<u8> stored;
        ASSERT_TRUE(GetRecord(&again, a, &stored)) << nth;
        EXPECT_EQ(stored, closed ? next : back) << nth;
        ASSERT_TRUE(GetRecord(&again, c, &stored)) << nth;
        EXPECT_EQ(stored, bytesC) << nth;
        EXPECT_EQ(restest::FolderNames(f.folder.Path()), std::vector<std::string>{"segment.ixf"})
            << nth;
    }
    // On a full disk neither way can store it: the file stays as it was.
    const auto before = ReadHostFile(f.host);
    plat::SetDiskFullForTesting(true);
    EXPECT_FALSE(PutRecord(&segment, a, std::vector<u8>(40, 'z')));
    plat::SetDiskFullForTesting(false);
    EXPECT_EQ(ReadHostFile(f.host), before);
    EXPECT_EQ(restest::FolderNames(f.folder.Path()), std::vector<std::string>{"segment.ixf"});
}

// At the growth point the new record still takes the place of a delete and an append: the
// old record goes first, so the index does not grow and the reopened file counts 1023
// entries.
TEST(QNDBSegmentIndexedFile, AReplacementAtTheGrowthPointTakesTheDeleteAndAppendPlacement) {
    Fixture f;
    cQNDBSegmentIndexedFile segment;
    ASSERT_TRUE(segment.Open(0, &f.path, true));
    for (u32 i = 0; i < 1023; ++i) {
        ASSERT_TRUE(PutRecord(&segment, Key(kType, 4, i), U32s({i})));
    }
    const std::vector<u8> replacement = Text("replaced");
    ASSERT_TRUE(PutRecord(&segment, Key(kType, 4, 500), replacement));
    EXPECT_EQ(segment.GetEntryCount(), 1023u);

    std::vector<std::vector<u8>> entries;
    std::vector<u8> data;
    for (u32 i = 0; i < 1023; ++i) {
        if (i != 500) {
            entries.push_back(Entry(4, i, kType, static_cast<u32>(20484 + data.size()), 4));
            data = Cat({data, U32s({i})});
        }
    }
    entries.push_back(Entry(4, 500, kType, static_cast<u32>(20484 + data.size()), 8));
    EXPECT_EQ(ReadHostFile(f.host), Placed(entries, 20484, Cat({data, replacement})));

    cQNDBSegmentIndexedFile reopened;
    ASSERT_TRUE(reopened.Open(0, &f.path, true));
    EXPECT_EQ(reopened.GetEntryCount(), 1023u);
    std::vector<u8> back;
    ASSERT_TRUE(GetRecord(&reopened, Key(kType, 4, 500), &back));
    EXPECT_EQ(back, replacement);
    for (u32 i = 0; i < 1023; i += 73) {
        if (i != 500) {
            ASSERT_TRUE(GetRecord(&reopened, Key(kType, 4, i), &back));
            EXPECT_EQ(back, U32s({i}));
        }
    }
}

TEST(QNDBSegmentIndexedFile, EveryFailedWriteOfACloseLeavesAWholeFile) {
    const sQNResKey key = Key(kType, 6, 1);
    const sQNResKey other = Key(kType, 6, 2);
    for (u32 nth = 1;; ++nth) {
        Fixture f;
        cQNDBSegmentIndexedFile segment;
        ASSERT_TRUE(segment.Create(&f.path));
        ASSERT_TRUE(PutRecord(&segment, key, Text("old")));
        ASSERT_TRUE(PutRecord(&segment, other, Text("other")));
        plat::FailNthWriteForTesting(nth);
        const bool closed = PutRecord(&segment, key, Text("replacement"));
        plat::FailNthWriteForTesting(0);
        ASSERT_TRUE(segment.Close());
        cQNDBSegmentIndexedFile again;
        ASSERT_TRUE(again.Open(0, &f.path, true)) << nth;
        std::vector<u8> back;
        ASSERT_TRUE(GetRecord(&again, key, &back)) << nth;
        EXPECT_EQ(back, Text(closed ? "replacement" : "old")) << nth;
        ASSERT_TRUE(GetRecord(&again, other, &back)) << nth;
        EXPECT_EQ(back, Text("other")) << nth;
        if (closed) {
            break;
        }
        ASSERT_LT(nth, 10u);
    }
}

TEST(QNDBSegmentIndexedFile, FailuresAreReported) {
    Fixture f;
    const sQNResKey key = Key(kType, 7, 1);
    {
        cQNDBSegmentIndexedFile segment;
        ASSERT_TRUE(segment.Create(&f.path));
        ASSERT_TRUE(PutRecord(&segment, key, Text("stored")));
    }
    const auto before = ReadHostFile(f.host);
    cQNDBSegmentIndexedFile segment(&f.path);
    ASSERT_TRUE(segment.Open(0, &f.path, true));
    ASSERT_TRUE(segment.OpenStore(true, false)); // a read-only access
    // A record cannot be stored through it: the close says so and the index gains nothing.
    const sQNResKey added = Key(kType, 7, 2);
    EXPECT_FALSE(PutRecord(&segment, added, Text("lost")));
    EXPECT_FALSE(segment.HasRecord(&added));
    // Nor can the in-use delete write its mark: the key stays.
    EXPECT_FALSE(segment.DeleteRecord(&key));
    EXPECT_TRUE(segment.HasRecord(&key));
    ASSERT_TRUE(segment.Close());
    EXPECT_EQ(ReadHostFile(f.host), before);
    // The all-zero key would end the index: it is refused.
    ASSERT_TRUE(segment.Create(&f.path));
    cIQNDBRecord* record = nullptr;
    const sQNResKey none = Key(0, 0, 0);
    EXPECT_FALSE(segment.CreateRecord(&none, &record));
    EXPECT_FALSE(segment.CreateRecordAlt(&none, &record));
    EXPECT_EQ(record, nullptr);
}

// A full disk during the growth fails before any byte or entry has changed.
TEST(QNDBSegmentIndexedFile, GrowthOnAFullDiskTouchesNothing) {
    Fixture f;
    cQNDBSegmentIndexedFile segment;
    ASSERT_TRUE(segment.Create(&f.path));
    for (u32 i = 0; i < 1023; ++i) {
        ASSERT_TRUE(PutRecord(&segment, Key(kType, 8, i), U32s({i})));
    }
    ASSERT_TRUE(segment.Close());
    const auto before = ReadHostFile(f.host);
    ASSERT_TRUE(segment.Create(&f.path));
    plat::SetDiskFullForTesting(true);
    EXPECT_FALSE(PutRecord(&segment, Key(kType, 8, 1023), U32s({1023})));
    plat::SetDiskFullForTesting(false);
    ASSERT_TRUE(segment.Close());
    EXPECT_EQ(ReadHostFile(f.host), before);
    ASSERT_TRUE(segment.Open(0, &f.path, true));
    for (u32 i = 0; i < 1023; i += 101) {
        std::vector<u8> back;
        ASSERT_TRUE(GetRecord(&segment, Key(kType, 8, i), &back));
        EXPECT_EQ(back, U32s({i}));
    }
}

// 600 bytes that name their record.
std::vector<u8> Named(u32 i) {
    std::vector<u8> bytes(600);
    for (u32 k = 0; k < bytes.size(); ++k) {
        bytes[k] = static_cast<u8>(i * 7 + k + (k >> 8) * 13);
    }
    return bytes;
}

// A file of 1023 records of 600 bytes, instances 0 to 1022: the next store grows the index.
void WriteFullIndex(Fixture& f) {
    cQNDBSegmentIndexedFile segment;
    ASSERT_TRUE(segment.Create(&f.path));
    for (u32 i = 0; i < 1023; ++i) {
        ASSERT_TRUE(PutRecord(&segment, Key(kType, 10, i), Named(i)));
    }
    ASSERT_TRUE(segment.Close());
}

// Whichever write of the store that grows the index fails, every stored record reads its
// own bytes, in the open segment and after reopening, and records deleted in use, before
// the store or after it failed, stay deleted.
TEST(QNDBSegmentIndexedFile, AFailedGrowthKeepsEveryRecordAndEveryDeletion) {
    Fixture full;
    WriteFullIndex(full);
    for (const u32 deletions : {0u, 10u}) {
        u32 nth = 1;
        for (;; ++nth) {
            Fixture f;
            std::filesystem::copy_file(full.host, f.host);
            cQNDBSegmentIndexedFile segment;
            ASSERT_TRUE(segment.Create(&f.path));
            std::set<u32> deleted;
            for (u32 i = 0; i < deletions; ++i) {
                const sQNResKey key = Key(kType, 10, i * 100);
                ASSERT_TRUE(segment.DeleteRecord(&key));
                deleted.insert(i * 100);
            }
            plat::FailNthWriteForTesting(nth);
            const bool stored = PutRecord(&segment, Key(kType, 10, 1023), Named(1023));
            plat::FailNthWriteForTesting(0);
            if (deletions > 0) {
                const sQNResKey late = Key(kType, 10, 1020);
                EXPECT_TRUE(segment.DeleteRecord(&late));
                deleted.insert(1020);
            }
            auto wrongRecords = [&](cQNDBSegmentIndexedFile& s) {
                u32 wrong = 0;
                for (u32 i = 0; i < 1024; ++i) {
                    const sQNResKey key = Key(kType, 10, i);
                    const bool expected = i < 1023 ? deleted.count(i) == 0 : stored;
                    std::vector<u8> back;
                    if (s.HasRecord(&key) != expected ||
                        (expected && (!GetRecord(&s, key, &back) || back != Named(i)))) {
                        ++wrong;
                    }
                }
                return wrong;
            };
            EXPECT_EQ(wrongRecords(segment), 0u) << deletions << " deleted, write " << nth;
            ASSERT_TRUE(segment.Close());
            cQNDBSegmentIndexedFile again;
            ASSERT_TRUE(again.Open(0, &f.path, true));
            EXPECT_EQ(wrongRecords(again), 0u) << deletions << " deleted, write " << nth;
            EXPECT_EQ(restest::FolderNames(f.folder.Path()),
                      std::vector<std::string>{"segment.ixf"});
            if (stored) {
                break;
            }
            ASSERT_LT(nth, 40u);
        }
        // The growth wrote the head and the data in pieces before the store could succeed.
        EXPECT_GT(nth, 3u);
    }
}

// A first save that fails leaves no magic alone behind: the next save takes the file.
TEST(QNDBSegmentIndexedFile, AFailedFirstSaveLeavesAFileTheNextSaveTakes) {
    const sQNResKey key = Key(kType, 11, 1);
    for (const bool fullFromTheStart : {false, true}) {
        Fixture f;
        {
            cQNDBSegmentIndexedFile segment;
            if (fullFromTheStart) {
                plat::SetDiskFullForTesting(true);
                EXPECT_FALSE(segment.Create(&f.path));
            } else {
                ASSERT_TRUE(segment.Create(&f.path));
                plat::SetDiskFullForTesting(true);
            }
            EXPECT_FALSE(PutRecord(&segment, key, Text("first save")));
            EXPECT_TRUE(segment.Close());
            plat::SetDiskFullForTesting(false);
        }
        const size_t left = ReadHostFile(f.host).size();
        EXPECT_TRUE(left == 0 || left == 20484) << left;
        cQNDBSegmentIndexedFile segment;
        ASSERT_TRUE(segment.Create(&f.path)) << fullFromTheStart;
        ASSERT_TRUE(PutRecord(&segment, key, Text("second save")));
        ASSERT_TRUE(segment.Close());
        ASSERT_TRUE(segment.Open(0, &f.path, true));
        std::vector<u8> back;
        ASSERT_TRUE(GetRecord(&segment, key, &back));
        EXPECT_EQ(back, Text("second save"));
    }
}

// Reads the rest of an open record in pieces of at most `piece` bytes.
bool ReadRest(cIQNDBRecord* record, u32 count, u32 piece, std::vector<u8>* out) {
    cIQNDBSerialRecord* stream = Serial(record);
    bool ok = stream != nullptr;
    for (u32 done = 0; ok && done < count;) {
        const u32 n = std::min(piece, count - done);
        std::vector<u8> bytes(n);
        ok = stream->ReadU8Array(bytes.data(), n);
        out->insert(out->end(), bytes.begin(), bytes.end());
        done += n;
    }
    if (stream) {
        stream->Release();
    }
    return ok;
}

// A record open for reading goes on with its own bytes when a store grows the index, also
// a record replaced meanwhile (its old bytes stay as dead space and move with the rest).
TEST(QNDBSegmentIndexedFile, AnOpenRecordReadsItsOwnBytesAcrossAGrowth) {
    Fixture f;
    WriteFullIndex(f);
    cQNDBSegmentIndexedFile segment;
    ASSERT_TRUE(segment.Create(&f.path));
    const sQNResKey reading = Key(kType, 10, 900);
    const sQNResKey replaced = Key(kType, 10, 5);
    cIQNDBRecord* first = nullptr;
    cIQNDBRecord* second = nullptr;
    ASSERT_TRUE(segment.OpenRecord(&reading, &first));
    ASSERT_TRUE(segment.OpenRecord(&replaced, &second));
    std::vector<u8> firstBytes;
    std::vector<u8> secondBytes;
    ASSERT_TRUE(ReadRest(first, 100, 100, &firstBytes));
    ASSERT_TRUE(ReadRest(second, 10, 10, &secondBytes));
    ASSERT_TRUE(PutRecord(&segment, replaced, Text("new bytes")));
    ASSERT_TRUE(PutRecord(&segment, Key(kType, 10, 1023), Named(1023)));
    u32 offset = 0;
    ASSERT_TRUE(segment.GetEntry(&reading, &offset, nullptr));
    ASSERT_GT(offset, 40964u); // the growth moved the data
    ASSERT_TRUE(ReadRest(first, 500, 500, &firstBytes));
    ASSERT_TRUE(ReadRest(second, 590, 590, &secondBytes));
    EXPECT_EQ(firstBytes, Named(900));
    EXPECT_EQ(secondBytes, Named(5));
    // Past its end the record still refuses to read.
    std::vector<u8> more;
    EXPECT_FALSE(ReadRest(first, 1, 1, &more));
    ASSERT_TRUE(segment.CloseRecord(&first));
    ASSERT_TRUE(segment.CloseRecord(&second));
    std::vector<u8> back;
    ASSERT_TRUE(GetRecord(&segment, replaced, &back));
    EXPECT_EQ(back, Text("new bytes"));
    ASSERT_TRUE(segment.Close());

    // A record that outlives its segment reads nothing and touches nothing.
    auto* gone = new cQNDBSegmentIndexedFile();
    gone->AddRef();
    ASSERT_TRUE(gone->Open(0, &f.path, true));
    cIQNDBRecord* orphan = nullptr;
    ASSERT_TRUE(gone->OpenRecord(&reading, &orphan));
    gone->Release();
    EXPECT_FALSE(ReadRest(orphan, 1, 1, &more));
    orphan->Release();
}

// One thread loads records in small pieces while another saves into the same segment past
// two growths: every load reads the bytes of its own record.
TEST(QNDBSegmentIndexedFile, LoadingWhileSavingReadsEveryRecordWhole) {
    Fixture f;
    cQNDBSegmentIndexedFile segment;
    ASSERT_TRUE(segment.Create(&f.path));
    for (u32 i = 0; i < 1000; ++i) {
        ASSERT_TRUE(PutRecord(&segment, Key(kType, 12, i), Named(i)));
    }
    std::atomic<bool> saving{true};
    std::atomic<u32> saved{0};
    std::thread saver([&] {
        for (u32 i = 1000; i < 2100; ++i) {
            if (!PutRecord(&segment, Key(kType, 12, i), Named(i))) {
                break;
            }
            saved = i + 1 - 1000;
        }
        saving = false;
    });
    u32 loads = 0;
    u32 wrong = 0;
    std::mt19937 random(33);
    while (saving || loads < 50) {
        const u32 i = random() % 1000;
        const sQNResKey key = Key(kType, 12, i);
        cIQNDBRecord* record = nullptr;
        if (!segment.OpenRecord(&key, &record)) {
            ++wrong;
            continue;
        }
        std::vector<u8> bytes;
        if (!ReadRest(record, 600, 37, &bytes) || bytes != Named(i)) {
            ++wrong;
        }
        segment.CloseRecord(&record);
        ++loads;
    }
    saver.join();
    EXPECT_EQ(saved.load(), 1100u);
    EXPECT_EQ(wrong, 0u) << "of " << loads << " loads";
    EXPECT_EQ(segment.GetEntryCount(), 2100u);
}

// A compaction that cannot finish leaves the file and the index as they were, and no
// temporary file behind.
TEST(QNDBSegmentIndexedFile, FailedCompactionKeepsTheFile) {
    Fixture f;
    const sQNResKey a = Key(kType, 9, 1), b = Key(kType, 9, 2);
    {
        cQNDBSegmentIndexedFile segment;
        ASSERT_TRUE(segment.Create(&f.path));
        ASSERT_TRUE(PutRecord(&segment, a, Text("first")));
        ASSERT_TRUE(PutRecord(&segment, b, Text("second")));
    }
    const auto before = ReadHostFile(f.host);
    cQNDBSegmentIndexedFile segment;
    ASSERT_TRUE(segment.Open(0, &f.path, true));
    plat::SetDiskFullForTesting(true);
    EXPECT_FALSE(segment.DeleteRecord(&a));
    plat::SetDiskFullForTesting(false);
    EXPECT_TRUE(segment.HasRecord(&a));
    EXPECT_EQ(ReadHostFile(f.host), before);
    EXPECT_EQ(restest::FolderNames(f.folder.Path()), std::vector<std::string>{"segment.ixf"});

    // The file open elsewhere in the process cannot be replaced either.
    cQNFile holder(&f.path);
    ASSERT_TRUE(
        holder.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead | kQNFileShareWrite));
    EXPECT_FALSE(segment.DeleteRecord(&a));
    holder.Close();
    EXPECT_EQ(ReadHostFile(f.host), before);
    EXPECT_EQ(restest::FolderNames(f.folder.Path()), std::vector<std::string>{"segment.ixf"});
    std::vector<u8> back;
    ASSERT_TRUE(GetRecord(&segment, b, &back));
    EXPECT_EQ(back, Text("second"));

    // Once the file is free the delete goes through and keeps the file's permission bits.
    std::filesystem::permissions(f.host, std::filesystem::perms(0640));
    ASSERT_TRUE(segment.DeleteRecord(&a));
    EXPECT_EQ(std::filesystem::status(f.host).permissions(), std::filesystem::perms(0640));
    ASSERT_TRUE(GetRecord(&segment, b, &back));
    EXPECT_EQ(back, Text("second"));
}

// A foreign file whose data lies right behind its terminator (the format allows it).
TEST(QNDBSegmentIndexedFile, TightForeignIndexAreaKeepsEveryRecord) {
    const auto tight = Cat({kMagic, Entry(1, 1, kType, 64, 5), Entry(1, 2, kType, 69, 5),
                            kTerminator, Text("first"), Text("other")});
    {
        // Appending writes slots 2 and 3, where the data lies: it is moved up first.
        Fixture f;
        WriteHostFile(f.host, tight);
        cQNDBSegmentIndexedFile segment;
        ASSERT_TRUE(segment.Create(&f.path));
        ASSERT_TRUE(PutRecord(&segment, Key(kType, 1, 3), Text("third")));
        ASSERT_TRUE(segment.Close());
        ASSERT_TRUE(segment.Open(0, &f.path, true));
        for (auto [i, text] : {std::pair{1u, "first"}, {2u, "other"}, {3u, "third"}}) {
            std::vector<u8> back;
            ASSERT_TRUE(GetRecord(&segment, Key(kType, 1, i), &back));
            EXPECT_EQ(back, Text(text));
        }
    }
    {
        // A compaction keeps the bytes of the records that remain.
        Fixture f;
        WriteHostFile(f.host, tight);
        cQNDBSegmentIndexedFile segment;
        ASSERT_TRUE(segment.Open(0, &f.path, true));
        const sQNResKey first = Key(kType, 1, 1);
        ASSERT_TRUE(segment.DeleteRecord(&first));
        cQNDBSegmentIndexedFile again;
        ASSERT_TRUE(again.Open(0, &f.path, true));
        std::vector<u8> back;
        ASSERT_TRUE(GetRecord(&again, Key(kType, 1, 2), &back));
        EXPECT_EQ(back, Text("other"));
        EXPECT_FALSE(again.HasRecord(&first));
    }
}

TEST(QNDBSegmentIndexedFile, HostileFilesGiveTheFormatsAnswers) {
    const std::vector<u8> data = Text("0123456789");
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        bool opens;
        u32 entryCount;
        // For each key instance: whether a full read of its stated size works.
        std::map<u32, bool> fullRead;
    } cases[] = {
        {"truncated entry", Cat({kMagic, Slice(Entry(1, 1, kType, 44, 1), 0, 12)}), false, 0, {}},
        {"no terminator",
         Cat({kMagic, Entry(1, 1, kType, 44, 1), Entry(1, 2, kType, 44, 1)}),
         false,
         0,
         {}},
        {"entry past the end",
         Cat({kMagic, Entry(1, 1, kType, 44, 100), kTerminator, data}),
         true,
         1,
         {{1, false}}},
        {"size 0xFFFFFFFE",
         Cat({kMagic, Entry(1, 1, kType, 44, 0xFFFFFFFE), kTerminator, data}),
         true,
         1,
         {{1, false}}},
        {"offset beyond 4 GB",
         Cat({kMagic, Entry(1, 1, kType, 0xFFFFFFF0, 0x100), kTerminator}),
         true,
         1,
         {{1, false}}},
        {"offset inside the index",
         Cat({kMagic, Entry(1, 1, kType, 4, 20), kTerminator}),
         true,
         1,
         {{1, true}}},
        {"duplicate keys",
         Cat({kMagic, Entry(1, 1, kType, 64, 4), Entry(1, 1, kType, 68, 6), kTerminator, data}),
         true,
         2,
         {{1, true}}},
        {"all-zero entry mid-index",
         Cat({kMagic, Entry(1, 1, kType, 84, 2), kTerminator, Entry(1, 2, kType, 86, 2),
              kTerminator, data}),
         true,
         1,
         {{1, true}}},
        {"deleted entry",
         Cat({kMagic, std::vector<u8>(20, 0xFF), Entry(1, 2, kType, 64, 3), kTerminator, data}),
         true,
         2,
         {{2, true}}},
    };
    for (Case& c : cases) {
        Fixture f;
        WriteHostFile(f.host, c.bytes);
        cQNDBSegmentIndexedFile segment;
        ASSERT_EQ(segment.Open(0, &f.path, true), c.opens) << c.name;
        if (!c.opens) {
            continue;
        }
        EXPECT_EQ(segment.GetEntryCount(), c.entryCount) << c.name;
        cQNDBKeyList keys;
        segment.GetKeys(&keys);
        EXPECT_EQ(keys.GetCount(), c.fullRead.size()) << c.name;
        for (auto [instance, full] : c.fullRead) {
            const sQNResKey key = Key(kType, 1, instance);
            cIQNDBRecord* record = nullptr;
            ASSERT_TRUE(segment.OpenRecord(&key, &record)) << c.name;
            cIQNDBSerialRecord* stream = Serial(record);
            u32 size = 0;
            stream->GetSize(&size);
            std::vector<u8> bytes(std::min<u32>(size, 4096));
            if (size <= 4096) {
                EXPECT_EQ(stream->ReadU8Array(bytes.data(), size), full) << c.name;
            } else {
                EXPECT_FALSE(full);
            }
            cQNString text;
            EXPECT_FALSE(stream->ReadString(&text) && text.Length() > 100) << c.name;
            stream->Release();
            segment.CloseRecord(&record);
            segment.GetRecordExtent(&key);
        }
        if (std::string(c.name) == "offset inside the index") {
            std::vector<u8> back;
            ASSERT_TRUE(GetRecord(&segment, Key(kType, 1, 1), &back));
            EXPECT_EQ(back, Entry(1, 1, kType, 4, 20)); // the bytes the format names
        }
        if (std::string(c.name) == "duplicate keys") {
            std::vector<u8> back;
            ASSERT_TRUE(GetRecord(&segment, Key(kType, 1, 1), &back));
            EXPECT_EQ(back, Text("0123")); // the first entry wins
        }
        // Writes into a copy answer without harm.
        ASSERT_TRUE(segment.Create(&f.path));
        PutRecord(&segment, Key(kType, 1, 1), Text("new"));
        PutRecord(&segment, Key(kType, 1, 9), Text("more"));
        const sQNResKey first = Key(kType, 1, 1);
        segment.DeleteRecord(&first);
        segment.Close();
        segment.Open(0, &f.path, true);
        const sQNResKey ninth = Key(kType, 1, 9);
        segment.DeleteRecord(&ninth);
    }
}

// A key held twice by a foreign file: a replacement or a delete takes both entries, so that
// the shadow does not answer the key at the next Open.
TEST(QNDBSegmentIndexedFile, DuplicateKeysGoTogether) {
    const auto twice = Cat({kMagic, Entry(1, 1, kType, 64, 4), Entry(1, 1, kType, 68, 6),
                            kTerminator, Text("0123456789")});
    const sQNResKey key = Key(kType, 1, 1);
    for (bool replace : {true, false}) {
        Fixture f;
        WriteHostFile(f.host, twice);
        cQNDBSegmentIndexedFile segment;
        ASSERT_TRUE(segment.Create(&f.path));
        if (replace) {
            ASSERT_TRUE(PutRecord(&segment, key, Text("new")));
        } else {
            ASSERT_TRUE(segment.DeleteRecord(&key));
        }
        ASSERT_TRUE(segment.Close());
        ASSERT_TRUE(segment.Open(0, &f.path, true));
        std::vector<u8> back;
        EXPECT_EQ(GetRecord(&segment, key, &back), replace);
        if (replace) {
            EXPECT_EQ(back, Text("new"));
        }
    }
}

// Reads of a record stop at its end; lengths inside it are checked against what is left.
TEST(QNDBSegmentIndexedFile, RecordReadsStopAtTheRecordsEnd) {
    Fixture f;
    const auto bytes =
        Cat({kMagic, Entry(1, 1, kType, 104, 4), Entry(1, 2, kType, 108, 8),
             Entry(1, 3, kType, 116, 12), Entry(1, 4, kType, 128, 8), kTerminator, U32s({7}),
             U32s({0xFFFFFFFF, 0}), Cat({U32s({0x8003, 0x40000001}), U32s({1})}),
             Cat({U32s({20}), Text("abcd")})});
    WriteHostFile(f.host, bytes);
    cQNDBSegmentIndexedFile segment;
    ASSERT_TRUE(segment.Open(0, &f.path, true));
    auto open = [&](u32 instance) {
        const sQNResKey key = Key(kType, 1, instance);
        cIQNDBRecord* record = nullptr;
        EXPECT_TRUE(segment.OpenRecord(&key, &record));
        return record;
    };
    cIQNDBRecord* record = open(1);
    cIQNDBSerialRecord* stream = Serial(record);
    u32 value = 0;
    EXPECT_TRUE(stream->ReadU32(&value));
    EXPECT_EQ(value, 7u);
    EXPECT_FALSE(stream->ReadU32(&value)); // the next record's bytes are not this one's
    u8 byte = 0;
    EXPECT_FALSE(stream->ReadU8(&byte));
    stream->Release();
    EXPECT_TRUE(segment.CloseRecord(&record));

    record = open(2);
    stream = Serial(record);
    cQNString text("kept");
    EXPECT_FALSE(stream->ReadString(&text));
    EXPECT_EQ(text.Text(), "kept");
    stream->Release();
    segment.CloseRecord(&record);

    record = open(3);
    stream = Serial(record);
    cQNVariant* variant = reinterpret_cast<cQNVariant*>(&segment);
    EXPECT_FALSE(stream->ReadVariant(&variant));
    EXPECT_EQ(variant, nullptr);
    stream->Release();
    segment.CloseRecord(&record);

    record = open(4);
    stream = Serial(record);
    EXPECT_FALSE(stream->ReadString(&text)); // 20 claimed, 4 in the record
    EXPECT_FALSE(stream->Skip(5));
    stream->Release();
    segment.CloseRecord(&record);
    EXPECT_EQ(segment.GetAccessCount(), 0u);
}

// Creates, replaces, aborts, deletes (in use and closed) and reopens against a model,
// past the growth points of 1024 and 2048 entries.
TEST(QNDBSegmentIndexedFile, SeededRandomRunMatchesAModel) {
    Fixture f;
    std::mt19937 random(20240611);
    std::map<sQNResKey, std::vector<u8>, sQNResKeyOrder> model;
    auto bytesOf = [&](u32 size) {
        std::vector<u8> bytes(size);
        for (auto& b : bytes) {
            b = static_cast<u8>(random());
        }
        return bytes;
    };
    auto sizeOf = [&]() -> u32 {
        const u32 pick = random() % 100;
        if (pick < 5) {
            return 0;
        }
        if (pick < 92) {
            return random() % 200;
        }
        return random() % (64 * 1024 + 1);
    };
    auto pickKey = [&]() {
        auto it = model.begin();
        std::advance(it, random() % model.size());
        return it->first;
    };
    u32 nextInstance = 0;
    bool passed1024 = false;
    bool passed2048 = false;
    auto check = [&](cQNDBSegmentIndexedFile& segment) {
        const u64 fileSize = std::filesystem::file_size(f.host);
        std::vector<std::pair<u64, u64>> ranges;
        for (const auto& [key, expected] : model) {
            std::vector<u8> back;
            ASSERT_TRUE(GetRecord(&segment, key, &back)) << key.instance;
            ASSERT_EQ(back, expected) << key.instance;
            u32 offset = 0;
            u32 size = 0;
            ASSERT_TRUE(segment.GetEntry(&key, &offset, &size));
            ASSERT_GE(offset, 4 + 20 * (u64{segment.GetEntryCount()} + 1));
            ASSERT_LE(u64{offset} + size, fileSize);
            if (size > 0) {
                ranges.emplace_back(offset, u64{offset} + size);
            }
        }
        std::sort(ranges.begin(), ranges.end());
        for (size_t i = 1; i < ranges.size(); ++i) {
            ASSERT_LE(ranges[i - 1].second, ranges[i].first);
        }
        cQNDBKeyList keys;
        segment.GetKeys(&keys);
        ASSERT_EQ(keys.GetCount(), model.size());
    };
    // Reopened: the index is read again from the file, then checked through one access.
    auto reopen = [&](cQNDBSegmentIndexedFile& segment) {
        ASSERT_TRUE(segment.Close());
        ASSERT_TRUE(segment.Open(0, &f.path, true));
        ASSERT_TRUE(segment.Create(&f.path));
        ASSERT_NO_FATAL_FAILURE(check(segment));
    };
    cQNDBSegmentIndexedFile segment;
    ASSERT_TRUE(segment.Create(&f.path));
    for (int op = 0; op < 3600; ++op) {
        const u32 kind = random() % 100;
        if (kind < 75 || model.empty()) {
            const sQNResKey key = Key(kType, random() % 4, nextInstance++);
            auto bytes = bytesOf(sizeOf());
            ASSERT_TRUE(PutRecord(&segment, key, bytes));
            model[key] = bytes;
        } else if (kind < 87) {
            const sQNResKey key = pickKey();
            auto bytes = bytesOf(sizeOf());
            ASSERT_TRUE(PutRecord(&segment, key, bytes));
            model[key] = bytes;
        } else if (kind < 91) { // an abort keeps the stored record
            const sQNResKey key = pickKey();
            cIQNDBRecord* record = nullptr;
            ASSERT_TRUE(segment.CreateRecord(&key, &record));
            auto bytes = bytesOf(sizeOf());
            cIQNDBSerialRecord* stream = Serial(record);
            stream->WriteU8Array(bytes.data(), static_cast<u32>(bytes.size()));
            stream->Release();
            ASSERT_TRUE(segment.AbortRecord(&record));
        } else if (kind < 98) {
            const sQNResKey key = pickKey();
            ASSERT_TRUE(segment.DeleteRecord(&key));
            model.erase(key);
        } else if (kind < 99) {
            // A delete with nothing open compacts the file.
            const sQNResKey key = pickKey();
            ASSERT_TRUE(segment.Close());
            ASSERT_TRUE(segment.Open(0, &f.path, true));
            ASSERT_TRUE(segment.DeleteRecord(&key));
            model.erase(key);
            ASSERT_NO_FATAL_FAILURE(reopen(segment));
        } else {
            ASSERT_NO_FATAL_FAILURE(reopen(segment));
        }
        passed1024 = passed1024 || segment.GetEntryCount() >= 1024;
        passed2048 = passed2048 || segment.GetEntryCount() >= 2048;
    }
    ASSERT_TRUE(segment.Close());
    ASSERT_TRUE(segment.Open(0, &f.path, true));
    check(segment);
    EXPECT_TRUE(passed1024);
    EXPECT_TRUE(passed2048);
}

TEST(QNDBSegmentIndexedFile, MadeByClassIdAndAnsweringItsInterfaces) {
    restest::EnsureFramework();
    cIQNDBSegment* segment = nullptr;
    ASSERT_TRUE(QNCOM()->CreateInstance(kCLSID_QNDBSegmentIndexedFile, kIID_IQNDBSegment,
                                        reinterpret_cast<void**>(&segment)));
    cIQNDBSegmentFile* file = nullptr;
    ASSERT_TRUE(segment->QueryInterface(kIID_IQNDBSegmentFile, reinterpret_cast<void**>(&file)));
    Fixture f;
    ASSERT_TRUE(file->Create(&f.path));
    ASSERT_TRUE(PutRecord(segment, Key(kType, 1, 1), Text("x")));
    cIQNDBRecord* record = nullptr;
    const sQNResKey key = Key(kType, 1, 1);
    ASSERT_TRUE(segment->OpenRecord(&key, &record));
    cIQNDBIndexedFileRecord* chunks = nullptr;
    EXPECT_TRUE(
        record->QueryInterface(kIID_IQNDBIndexedFileRecord, reinterpret_cast<void**>(&chunks)));
    EXPECT_FALSE(chunks->IsNew());
    chunks->Release();
    EXPECT_TRUE(QNResKeyEqual(*record->GetKey(), key));
    EXPECT_TRUE(segment->CloseRecord(&record));
    file->Release();
    EXPECT_EQ(segment->Release(), 0u);
}

} // namespace
