// The directory segment: names and keys, reading, replacing, creating and deleting files,
// the extension table and its locator entries.
#include "ResourceTestSupport.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNFramework.h"
#include "framework/resources/QNDBKeyList.h"
#include "framework/resources/QNDBSegmentDirectory.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using restest::Bytes;
using restest::Key;
using restest::ReadHostFile;
using restest::Serial;
using restest::Win;
using restest::WriteHostFile;

// Runs a directory segment over a real temporary folder and compares its answers with the files on
// disk. Files are normally placed first and the segment opened after, because opening turns file
// names into keys: the type comes from the extension, the group from the id given to Open and the
// instance from eight hexadecimal digits. Records are then opened or created by key and ended with
// CloseRecord or AbortRecord. New bytes collect in a file beside the old one and take its place
// only on CloseRecord.
constexpr u32 kImage = 0x62B9DA24;
constexpr u32 kPal = 0x5E2;
constexpr u32 kGroup = 0x82B9B75B;

class DirectorySegmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        restest::EnsureFramework();
        // The fixture holds one reference, which TearDown gives back before the folder member is
        // destroyed.
        segment = new cQNDBSegmentDirectory();
        segment->AddRef();
        cQNString bmp("bmp");
        ASSERT_TRUE(segment->GetExtensionTable()->AddType(kImage, &bmp));
    }
    void TearDown() override { segment->Release(); }

    std::string Host(const std::string& name) { return folder.Path() + "/" + name; }

    // Returns the result instead of asserting, so that a test can clean up before it judges. The
    // path ends in a backslash, which marks it as a folder.
    bool OpenFolder() {
        cQNString path(Win(folder.Path()) + "\\");
        return segment->Open(kGroup, &path, true);
    }

    // Looks on the disk, not in the segment, for the files that stand beside a record while it is
    // being replaced; they are known by their prefix KX_.
    std::vector<std::string> TempFiles() {
        std::vector<std::string> found;
        for (const std::string& name : restest::FolderNames(folder.Path())) {
            // With the start position 0, rfind can match only at the front of the name.
            if (name.rfind("KX_", 0) == 0) {
                found.push_back(name);
            }
        }
        return found;
    }

    // Serial hands out a counted stream, released here on success and failure alike. The record
    // itself stays open, and the caller still has to close or abort it. A record without a stream
    // gives false.
    bool Write(cIQNDBRecord* record, const std::vector<u8>& bytes) {
        cIQNDBSerialRecord* stream = Serial(record);
        const bool ok = stream && stream->Write(bytes.data(), static_cast<u32>(bytes.size()));
        if (stream) {
            stream->Release();
        }
        return ok;
    }

    voxtest::TempFolder folder;
    cQNDBSegmentDirectory* segment = nullptr;
};

// Checks the naming rule twice, first on split names through ParseFileName and then on a scanned
// folder. Instance 0 can stand for "no key" in the cases because the name 00000000 gives none
// either.
TEST_F(DirectorySegmentTest, FileNamesGiveKeysOnlyForEightHexDigitsAndAKnownType) {
    struct sCase {
        const char* base;
        const char* extension;
        u32 instance; // 0: no key
    };
    // Case does not matter, and text after the eighth digit is ignored: 0000002aTitle still gives
    // 0x2a, which is 42. Seven digits, or a character that is not hexadecimal among the first
    // eight, give nothing, and the extension must match whole.
    for (const sCase& c : {sCase{"0000002a", "bmp", 42},
                           {"0000002A", "BMP", 42},
                           {"0000002aTitle", "bmp", 42},
                           {"FFFFFFFF", "bmp", 0xFFFFFFFF},
                           {"2a", "bmp", 0},
                           {"0000002", "bmp", 0},
                           {"0000002g", "bmp", 0},
                           {"x000002a", "bmp", 0},
                           {"00000000", "bmp", 0},
                           {"0000002a", "txt", 0},
                           {"0000002a", "bmpx", 0}}) {
        SCOPED_TRACE(std::string(c.base) + "." + c.extension);
        cQNString base(c.base);
        cQNString extension(c.extension);
        sQNResKey key;
        ASSERT_EQ(segment->ParseFileName(&base, &extension, &key), c.instance != 0);
        if (c.instance) {
            // The name alone leaves the group 0; the segment's own id appears only in the keys of
            // an opened folder.
            EXPECT_TRUE(QNResKeyEqual(key, Key(kImage, 0, c.instance)));
        }
    }

    folder.MakeFile("0000002a.bmp", "lower");
    folder.MakeFile("0000002A.BMP", "upper");
    folder.MakeFile("2a.bmp", "short");
    folder.MakeFile("00000000.bmp", "zero");
    folder.MakeFile("00000007.txt", "no type");
    folder.MakeFile("readme", "no extension");
    folder.MakeFolder("00000009.bmp.d");
    ASSERT_TRUE(OpenFolder());
    cQNDBKeyList keys;
    ASSERT_TRUE(segment->GetKeys(&keys));
    // Both spellings of 2a come to instance 42 and share one key, and the other entries give none,
    // so the count is 1.
    ASSERT_EQ(keys.GetCount(), 1u);
    EXPECT_TRUE(QNResKeyEqual(*keys.KeyAt(0), Key(kImage, kGroup, 42)));
    // The short name "2a.bmp" gave no key: the only key is the eight-digit one.

    // The first of the two spellings in the listing is the record's file.
    cQNDirectoryList listing(cQNString(Win(folder.Path())), true);
    std::string first;
    // The expected spelling is taken from a listing instead of being assumed; the loop ends once
    // first is filled.
    for (u32 i = 0; i < listing.GetEntryCount() && first.empty(); ++i) {
        const std::string name = listing.GetEntry(i)->GetName().Text();
        if (name == "0000002a.bmp" || name == "0000002A.BMP") {
            first = name;
        }
    }
    const sQNResKey key = Key(kImage, kGroup, 42);
    cQNString name;
    ASSERT_TRUE(segment->FindFileName(&key, &name));
    EXPECT_EQ(name.Text(), first);
    cQNString path;
    ASSERT_TRUE(segment->GetRecordPath(&key, &path));
    EXPECT_EQ(path.Text(), Win(folder.Path()) + "\\" + first);
    cIQNDBRecord* record = nullptr;
    ASSERT_TRUE(segment->OpenRecord(&key, &record));
    std::vector<u8> bytes;
    // Closing also clears the caller's pointer, so a second close through it has nothing to work
    // on.
    EXPECT_TRUE(segment->CloseRecord(&record));
    EXPECT_EQ(record, nullptr);
    ASSERT_TRUE(restest::GetRecord(segment, key, &bytes));
    // The two files differ in content, so the bytes show which one was opened.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), first == "0000002a.bmp" ? "lower" : "upper");
}

TEST_F(DirectorySegmentTest, KeysOfOneGroupAndOneOpenRecordEach) {
    folder.MakeFile("00000001.bmp", "one");
    folder.MakeFile("00000002.bmp", "two");
    ASSERT_TRUE(OpenFolder());
    sQNResKey key;
    ASSERT_TRUE(segment->NewKey(kImage, &key));
    EXPECT_TRUE(QNResKeyEqual(key, Key(kImage, kGroup, 3)));
    // Gives 4 although no record was created under 3: a number once handed out is not offered
    // again.
    ASSERT_TRUE(segment->NewKey(kImage, &key));
    EXPECT_EQ(key.instance, 4u);

    const sQNResKey one = Key(kImage, kGroup, 1);
    // This key and the next differ from a good one in a single field, the group here and the type
    // there.
    const sQNResKey otherGroup = Key(kImage, kGroup + 1, 1);
    const sQNResKey noType = Key(kPal, kGroup, 1);
    EXPECT_TRUE(segment->HasRecord(&one));
    EXPECT_FALSE(segment->HasRecord(&otherGroup));
    EXPECT_FALSE(segment->HasRecord(&noType));
    cIQNDBRecord* record = nullptr;
    cIQNDBRecord* second = nullptr;
    EXPECT_FALSE(segment->OpenRecord(&otherGroup, &second));
    EXPECT_FALSE(segment->OpenRecord(&noType, &second));
    ASSERT_TRUE(segment->OpenRecord(&one, &record));
    // While a key's record is open, neither a second reading nor a replacement can start on it.
    EXPECT_FALSE(segment->OpenRecord(&one, &second));
    EXPECT_FALSE(segment->CreateRecord(&one, &second));

    // Reading: the size, the bytes, and no writes.
    cIQNDBSerialRecord* stream = Serial(record);
    u32 size = 0;
    ASSERT_TRUE(stream->GetSize(&size));
    EXPECT_EQ(size, 3u);
    u8 text[3] = {};
    EXPECT_TRUE(stream->Read(text, 3));
    EXPECT_EQ(std::string(text, text + 3), "one");
    // The three bytes are used up, so even one more fails instead of giving a short read.
    EXPECT_FALSE(stream->Read(text, 1));
    EXPECT_FALSE(stream->Write(text, 1));
    stream->Release();
    // A record the segment did not hand out is not closed.
    cQNDBFileRecord foreign;
    // The object lives on the stack, so it holds a reference that keeps its count from falling to
    // zero.
    foreign.AddRef();
    cIQNDBRecord* foreignRecord = &foreign;
    EXPECT_FALSE(segment->CloseRecord(&foreignRecord));
    EXPECT_FALSE(segment->AbortRecord(&foreignRecord));
    EXPECT_TRUE(segment->CloseRecord(&record));
    // The pointer was cleared by the close above, so this is the null case.
    EXPECT_FALSE(segment->CloseRecord(&record));
    // The key is free again after the close, and a record opened for reading may be ended by an
    // abort too.
    ASSERT_TRUE(segment->OpenRecord(&one, &record));
    EXPECT_TRUE(segment->AbortRecord(&record));

    // A closed segment holds nothing.
    EXPECT_TRUE(segment->Close());
    // The file is still on disk; what went away is the segment's knowledge of it.
    EXPECT_FALSE(segment->HasRecord(&one));
    cQNDBKeyList keys;
    EXPECT_FALSE(segment->GetKeys(&keys));
    EXPECT_FALSE(segment->OpenRecord(&one, &record));
    EXPECT_TRUE(segment->GetPath()->IsEmpty());
}

TEST_F(DirectorySegmentTest, ReplacingGoesThroughAFileBesideTheOldOne) {
    const std::vector<u8> old = Bytes({1, 2, 3, 4, 5});
    WriteHostFile(Host("00000005.bmp"), old);
    ::chmod(Host("00000005.bmp").c_str(), 0640);
    ASSERT_TRUE(OpenFolder());
    const sQNResKey key = Key(kImage, kGroup, 5);

    // Written, then aborted: the old file as it was, nothing left beside it.
    cIQNDBRecord* record = nullptr;
    ASSERT_TRUE(segment->CreateRecord(&key, &record));
    // The file beside the old one exists from CreateRecord on, before a byte is written.
    EXPECT_EQ(TempFiles().size(), 1u);
    EXPECT_TRUE(Write(record, Bytes({9, 9})));
    EXPECT_TRUE(Write(record, Bytes({8})));
    // Readers of the real name see the old bytes for as long as the record is open.
    EXPECT_EQ(ReadHostFile(Host("00000005.bmp")), old);
    EXPECT_TRUE(segment->AbortRecord(&record));
    EXPECT_EQ(ReadHostFile(Host("00000005.bmp")), old);
    EXPECT_TRUE(TempFiles().empty());

    // A record open for replacing does not read.
    ASSERT_TRUE(segment->CreateRecord(&key, &record));
    cIQNDBSerialRecord* stream = Serial(record);
    u8 byte = 0;
    EXPECT_FALSE(stream->Read(&byte, 1));
    stream->Release();
    EXPECT_TRUE(Write(record, Bytes({7, 7, 7})));
    EXPECT_TRUE(segment->CloseRecord(&record));
    // Three bytes replace five, with no tail of the old contents left.
    EXPECT_EQ(ReadHostFile(Host("00000005.bmp")), Bytes({7, 7, 7}));
    EXPECT_TRUE(TempFiles().empty());
    struct stat info {};
    ASSERT_EQ(::stat(Host("00000005.bmp").c_str(), &info), 0);
    // The new file takes over the permissions of the one it replaces. The mask drops the file type
    // bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // A segment closed with a record open aborts it.
    ASSERT_TRUE(segment->CreateRecord(&key, &record));
    EXPECT_TRUE(Write(record, Bytes({1})));
    // The byte written above is dropped, so the contents stay 7, 7, 7.
    EXPECT_TRUE(segment->Close());
    EXPECT_EQ(ReadHostFile(Host("00000005.bmp")), Bytes({7, 7, 7}));
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(DirectorySegmentTest, CreatingNeedsANameAndDeletingKeepsTheKeyUntilReopened) {
    folder.MakeFile("00000003.bmp", "three");
    ASSERT_TRUE(OpenFolder());
    const sQNResKey three = Key(kImage, kGroup, 3);
    const sQNResKey missing = Key(kImage, kGroup, 4);
    cIQNDBRecord* record = nullptr;
    // No rule names a new file, and an existing one is not created again.
    EXPECT_FALSE(segment->CreateRecordAlt(&missing, &record));
    EXPECT_FALSE(segment->CreateRecordAlt(&three, &record));
    // CreateRecord only replaces: it needs a file name the segment already knows for the key.
    EXPECT_FALSE(segment->CreateRecord(&missing, &record));
    EXPECT_EQ(record, nullptr);
    EXPECT_TRUE(TempFiles().empty());

    // The file that went away after the scan is no longer replaced.
    std::filesystem::remove(Host("00000003.bmp"));
    // The key is still known from the scan, but the file must be there as well, and the failure
    // leaves no file behind.
    EXPECT_FALSE(segment->CreateRecord(&three, &record));
    EXPECT_TRUE(TempFiles().empty());
    folder.MakeFile("00000003.bmp", "three");

    EXPECT_TRUE(segment->DeleteRecord(&three));
    EXPECT_FALSE(std::filesystem::exists(Host("00000003.bmp")));
    // HasRecord answers from the scanned keys, so true does not prove that a file exists. The
    // second delete fails for want of the file.
    EXPECT_TRUE(segment->HasRecord(&three));
    EXPECT_FALSE(segment->DeleteRecord(&three));
    EXPECT_FALSE(segment->DeleteRecord(&missing));
    // Opening again scans the folder anew, and that is what drops the key.
    EXPECT_TRUE(OpenFolder());
    EXPECT_FALSE(segment->HasRecord(&three));
}

TEST_F(DirectorySegmentTest, ExtensionTablesAndTheirLocatorItems) {
    cQNDBExtensionTable* table = segment->GetExtensionTable();
    cQNString other("png");
    EXPECT_FALSE(table->AddType(kImage, &other)); // the first extension stays
    cQNString pal("pal");
    EXPECT_TRUE(table->AddType(kPal, &pal));
    u32 type = 0;
    cQNString upper("BMP");
    // Extensions are found whatever their case.
    EXPECT_TRUE(table->TypeForExtension(&upper, &type));
    EXPECT_EQ(type, kImage);
    cQNString extension;
    // Group and instance stay 0, since the type is enough to find an extension.
    sQNResKey key = Key(kPal, 0, 0);
    EXPECT_TRUE(table->ExtensionForType(&key, &extension));
    EXPECT_EQ(extension.Text(), "pal");

    cQNDBExtensionTable* copy = nullptr;
    ASSERT_TRUE(segment->CloneExtensionTable(&copy));
    EXPECT_NE(copy, table);
    EXPECT_TRUE(copy->ExtensionForType(&key, &extension));
    void* asTable = nullptr;
    // Each successful query adds a reference and the refused one adds none. With the reference
    // from the clone call that makes three, hence the three releases below.
    EXPECT_TRUE(copy->QueryInterface(kIID_QNDBExtensionTable, &asTable));
    EXPECT_TRUE(copy->QueryInterface(kIID_IQNUnknown, &asTable));
    EXPECT_FALSE(copy->QueryInterface(kIID_IQNDBSegment, &asTable));
    copy->Release();
    copy->Release();
    copy->Release();

    // Items of the scheme "dbdfseg": hexadecimal with 0x or a letter, else decimal.
    cQNDBExtensionTable items;
    // Where two items name one type, the first stays: 0X5E2 is 1506, so pal wins over plt, and
    // 0x1F is 31, so one wins over two. 62b9da24 is read as hexadecimal because of its letters.
    // Neither "12:" nor "12g:z" leaves an entry, which the cases for 12 and 0x12 check.
    items.AddItems("62b9da24:bmp,0X5E2:pal,1506:plt,,nocolon,:x,12:,0x:y,12g:z,99999999999:w,"
                   "0x1F:one,31:two,7:seven");
    struct sCase {
        u32 type;
        const char* extension; // null: none
    };
    for (const sCase& c : {sCase{kImage, "bmp"},
                           {0x5E2, "pal"},
                           {0x1F, "one"},
                           {7, "seven"},
                           {12, nullptr},
                           {0x12, nullptr}}) {
        SCOPED_TRACE(c.type);
        key = Key(c.type, 0, 0);
        cQNString found;
        ASSERT_EQ(items.ExtensionForType(&key, &found), c.extension != nullptr);
        if (c.extension) {
            EXPECT_EQ(found.Text(), c.extension);
        }
    }

    // A locator entry fills every segment's table when it opens.
    cQNLocatorTable* locator = QNFramework()->GetLocatorTable();
    // 1506 is decimal for kPal, and a0 is hexadecimal for its letter, so it gives the type 0xA0.
    cQNString entry("dbdfseg://art/1506:pal,a0:dat");
    ASSERT_TRUE(locator->Add(&entry));
    folder.MakeFile("00000001.pal");
    folder.MakeFile("00000001.dat");
    // The result is kept and checked only after the entry is removed. The locator table belongs to
    // the framework, and a failed assertion here would leave the entry to later tests.
    const bool opened = OpenFolder();
    locator->Remove(&entry);
    ASSERT_TRUE(opened);
    const sQNResKey palette = Key(kPal, kGroup, 1);
    const sQNResKey data = Key(0xA0, kGroup, 1);
    EXPECT_TRUE(segment->HasRecord(&palette));
    EXPECT_TRUE(segment->HasRecord(&data));
    // Close empties the table.
    segment->Close();
    key = Key(kImage, 0, 0);
    // The bmp entry came from SetUp and not from the locator, yet it is gone too, so types added
    // by hand must be added again after a Close. The table object itself stays usable.
    EXPECT_FALSE(table->ExtensionForType(&key, &extension));
}

TEST_F(DirectorySegmentTest, TheEditorMakesItByClassIdAndItsPathStaysAsGiven) {
    cIQNDBSegment* made = nullptr;
    // made and directory are two counted interfaces of one object, so each needs its own release.
    ASSERT_TRUE(QNCOM()->CreateInstance(kCLSID_QNDBSegmentDirectory, kIID_IQNDBSegment,
                                        reinterpret_cast<void**>(&made)));
    cIQNDBSegmentDirectory* directory = nullptr;
    ASSERT_TRUE(
        made->QueryInterface(kIID_IQNDBSegmentDirectory, reinterpret_cast<void**>(&directory)));
    cQNString bmp("bmp");
    EXPECT_TRUE(directory->GetExtensionTable()->AddType(kImage, &bmp));
    folder.MakeFile("0000000b.bmp", "b");
    // Without a template nothing is put in front, unlike an indexed file.
    cQNString path(Win(folder.Path()) + "\\");
    EXPECT_TRUE(directory->Open(kGroup, &path, false));
    EXPECT_EQ(directory->GetPath()->Text(), path.Text());
    EXPECT_EQ(directory->GetSegmentId(), kGroup);
    EXPECT_TRUE(made->OpenStore(true, false));
    // The file name 0000000b is hexadecimal for instance 11.
    const sQNResKey key = Key(kImage, kGroup, 11);
    EXPECT_TRUE(made->HasRecord(&key));
    directory->Release();
    made->Release();
}

} // namespace
