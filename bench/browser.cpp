// The building browser off screen: its construction over a generated settings file of 400
// key buildings and a thumbnail cache of 400 pictures of 112 x 112, beside reading the same
// records with the image file and turning their spans into buffers alone; and the save of
// a set of 50 slots from lot-2 ".bld" files, beside copying the same record bytes with
// plain reads, writes, fsync and rename.
#include "editor/app/BuildingBrowser.h"
#include "editor/app/KeyBuildingList.h"
#include "editor/model/Building.h"
#include "editor/model/BuildingFile.h"
#include "editor/model/TextureLibrary.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/resources/QNDBRecord.h"
#include "framework/resources/QNImageFile.h"
#include "framework/resources/QNLZCompressor.h"
#include "framework/resources/QNSpanImage.h"
#include "platform/PlatPaths.h"
#include "tests/support/ScriptedFramework.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

constexpr u32 kKeys = 400;
constexpr u32 kSetSlots = 50;

// Appends the low byte first whatever the machine's byte order: 112 becomes 70 00 00 00 in hex.
void PutLE32(std::vector<u8>& out, u32 value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<u8>(value >> (8 * i)));
    }
}

// A 112 x 112 picture of its own for each seed, keyed magenta around a block.
bool PictureRecord(u32 seed, std::vector<u8>* out) {
    u16 key = 0;
    QNRGBToPixel16(7, 255, 0, 255, &key);
    auto* buffer = new cQNBuffer();
    // The lock is tried only after Init has succeeded, and either failure gives up the buffer's
    // one reference before leaving.
    if (!buffer->Init(112, 112, sQNPixelFormat(7), nullptr, sQNZFormat{}, 0, false) ||
        !buffer->Lock(0x40)) {
        buffer->Release();
        return false;
    }
    for (u32 y = 0; y < 112; ++y) {
        for (u32 x = 0; x < 112; ++x) {
            // The block covers columns 17 to 95 and ends at row 103. Its top edge moves with the
            // seed, from row 9 for seed 0 to row 28 for seed 19, so the pictures differ in shape
            // as well as in colour.
            const bool inside = x > 16 && x < 96 && y > 8 + seed % 20 && y < 104;
            // The mask clears bits 11 and 5. Magenta in 5-6-5 is 0xF81F, which has bit 11 set, so
            // with that key no pixel of the block can be taken for background.
            buffer->PutPixel(x, y,
                             inside ? static_cast<u16>((x * 37 + y * 11 + seed) & 0xF7DF) : key);
        }
    }
    buffer->Unlock(0x40);
    // The key has to be on the buffer before the spans are built from it.
    buffer->SetColorKey(key);
    cQNSpanImage span;
    const bool built = span.BuildFromBuffer(buffer);
    // The buffer is released on success and failure alike. The block read below belongs to the
    // span image, which stays in scope until the function returns.
    buffer->Release();
    const u8* block = span.GetSpanData();
    if (!built || !block) {
        return false;
    }
    // The block's first four bytes, low byte first, give its whole length, which is the count
    // handed to the compressor.
    const u32 total = static_cast<u32>(block[0]) | static_cast<u32>(block[1]) << 8 |
                      static_cast<u32>(block[2]) << 16 | static_cast<u32>(block[3]) << 24;
    // Leaves room for data that grows when packed: a block of 8,000 bytes gets 8,000 + 1,000 +
    // 1,024 = 10,024.
    std::vector<u8> stream(total + total / 8 + 1024);
    const u32 fast = 1;
    const u32 length = QNCompress(block, static_cast<i32>(total), stream.data(), &fast);
    if (length == 0) {
        return false;
    }
    // The output is touched only once compression has succeeded, so a failure leaves it as it was.
    // Four bytes and four 32-bit values make a header of 20 bytes, and the compressed stream
    // follows it.
    out->assign({7, 1, 0, 0});
    PutLE32(*out, kQNImageLZBlock);
    PutLE32(*out, 112);
    PutLE32(*out, 112);
    PutLE32(*out, length + 4);
    out->insert(out->end(), stream.begin(), stream.begin() + length);
    return true;
}

// Builds a temporary data folder with the key settings and the thumbnail cache, and removes it
// when destroyed. The benchmarks reach it through Fixture(), so they work on the same files.
struct sFixture {
    std::string folder;
    std::string data;

    sFixture() {
        voxtest::ScriptedFramework();
        // The process id in the name keeps two runs at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() /
                 ("voxbench-browser-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder + "/Sys");
        std::filesystem::create_directories(folder + "/Res/UI/Shared");
        // Ends in a backslash because relative paths are appended to it directly.
        data = plat::MapToWindowsPath(folder, false) + "\\";
        std::ofstream ini(folder + "/Sys/BuildingKeys.INI");
        ini << "[KeysToTheCity]\r\n";
        // The third number of a key is 5000 + i, the same as in the thumbnail written for it
        // below. Letter and digit go round in fours: i = 5 writes 5005=C,2.
        for (u32 i = 0; i < kKeys; ++i) {
            ini << "1448627010,1448607745," << 5000 + i << "="
                << "RCIO"[i % 4] << "," << 1 + i % 4 << "\r\n";
        }
        // Closing flushes the text, so that a later reader finds the whole list.
        ini.close();
        cQNString cache(data + "Res\\UI\\Shared\\VOXNail.dat");
        cQNDBSegmentIndexedFile file;
        file.Create(&cache);
        for (u32 i = 0; i < kKeys; ++i) {
            std::vector<u8> bytes;
            PictureRecord(i, &bytes);
            const sQNResKey key{0, kBrowserThumbnailSegment, 5000 + i};
            cIQNDBRecord* record = nullptr;
            if (!file.CreateRecord(&key, &record)) {
                continue;
            }
            cIQNDBSerialRecord* serial = nullptr;
            // The query hands out a second reference to the record, which is given back before the
            // file closes the record.
            record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&serial));
            serial->WriteU8Array(bytes.data(), static_cast<u32>(bytes.size()));
            serial->Release();
            file.CloseRecord(&record);
        }
        // The cache is closed here, before a browser or an image file opens it.
        file.Close();
    }
    ~sFixture() { std::filesystem::remove_all(folder); }
    std::string Path(const std::string& name) const {
        return plat::MapToWindowsPath(folder + "/" + name, false);
    }
};

// Built on the first call and kept until the process ends. The benchmarks call it before their
// timed loops, so making the files is not part of a figure.
sFixture& Fixture() {
    static sFixture fixture;
    return fixture;
}

void BM_BrowserConstruction(benchmark::State& state) {
    sFixture& fixture = Fixture();
    size_t slots = 0;
    for (auto _ : state) {
        // The key list is shared by the whole process; without the clearing, a round would start
        // with the list left by the one before.
        KeyBuildings().Clear();
        auto* browser = new cBuildingBrowser(cQNString(fixture.data));
        browser->AddRef();
        // Reset in each round, so the counter reports the slots of one browser and not a sum over
        // the rounds.
        slots = 0;
        for (u32 zone = 0; zone < 4; ++zone) {
            slots += browser->GetZoneEntries(zone).size();
        }
        browser->Release();
    }
    state.counters["slots"] = static_cast<double>(slots);
}
BENCHMARK(BM_BrowserConstruction)->Unit(benchmark::kMillisecond);

// The yardstick: the same 400 records read and drawn into buffers, nothing else.
void BM_ReadPicturesAlone(benchmark::State& state) {
    sFixture& fixture = Fixture();
    for (auto _ : state) {
        auto* file = new cQNImageFile();
        file->AddRef();
        cQNString path(fixture.data + "Res\\UI\\Shared\\VOXNail.dat");
        file->Init(kBrowserThumbnailSegment, &path, true);
        for (u32 i = 0; i < kKeys; ++i) {
            const sQNResKey key{0, kBrowserThumbnailSegment, 5000 + i};
            cIQNBuffer* image = nullptr;
            if (file->ReadImage(&image, &key) && image) {
                cIQNBuffer* picture = nullptr;
                // The cast is unchecked: it relies on the cache holding span blocks, as
                // PictureRecord writes them.
                static_cast<cQNSpanImage*>(image)->QNSpanDataToBuffer(&picture, nullptr);
                if (picture) {
                    picture->Release();
                }
                // Both the image and the picture made from it are released before the next record
                // is read, so the references do not pile up over the 400 keys.
                image->Release();
            }
        }
        file->Shutdown();
        file->Release();
    }
}
BENCHMARK(BM_ReadPicturesAlone)->Unit(benchmark::kMillisecond);

// A browser whose first zone holds 50 assigned slots, each backed by a building file in the shared
// folder. The two benchmarks below keep one each and write the same file names.
struct sSetFixture {
    cTextureLibrary library;
    cBuildingBrowser* browser = nullptr;

    sSetFixture() {
        // Calling this inside the constructor completes the folder's fixture first. Statics are
        // destroyed in reverse order, so the browser is released while the folder still exists.
        sFixture& fixture = Fixture();
        auto* building = new cBuilding(16, 64);
        building->AddRef();
        building->FillGroundLayer();
        cIQNDisplay* display = voxtest::ScriptedFramework()->GetMemberDisplay();
        cQNBuffer* thumbnail = nullptr;
        display->CreateBuffer(&thumbnail);
        thumbnail->Init(200, 200, sQNPixelFormat(7), nullptr, {}, 0, false);
        KeyBuildings().Clear();
        // Marks the emptied list as loaded, so the browser made next does not start with the 400
        // generated keys. Its slots are added by hand in the loop.
        KeyBuildings().SetLoaded(true);
        browser = new cBuildingBrowser(cQNString(fixture.data + "none\\"));
        browser->AddRef();
        for (u32 i = 0; i < kSetSlots; ++i) {
            const std::string name = "b" + std::to_string(i) + ".bld";
            cBuildingFile file(&library);
            file.Create(fixture.Path(name).c_str());
            file.WriteModel(BuildingModelKey(), *building);
            sModelInfo info;
            info.lotSize = 2;
            info.buildingName = cQNString(name);
            file.WriteModelInfo(BuildingInfoKey(), info);
            file.WriteThumbnail(BuildingThumbnailKey(), thumbnail);
            file.Close();
            sBrowserEntry entry;
            // Numbers from 7000 stay clear of the 5000 to 5399 used by the thumbnail cache.
            entry.key = {0, kBrowserThumbnailSegment, 7000 + i};
            entry.lotSize = 2;
            browser->ZoneEntries(0).push_back(entry);
            // The order matters: the entry must be in the list before its index is selected, and
            // the preview must be loaded before it is assigned to the selected slot. Index i is
            // the entry just added because the zone starts empty.
            browser->SetCurrentIndex(static_cast<i32>(i));
            browser->LoadPreview(cQNString(fixture.Path(name)));
            browser->AssignPreview();
        }
        thumbnail->Release();
        building->Release();
    }
    ~sSetFixture() { browser->Release(); }
};

void BM_SetSave(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the 50 files are then written once.
    static sSetFixture set;
    const cQNString path(Fixture().Path("set.bst"));
    for (auto _ : state) {
        if (!set.browser->SaveSelection(path)) {
            state.SkipWithError("the save failed");
            break;
        }
    }
}
BENCHMARK(BM_SetSave)->Unit(benchmark::kMillisecond);

// The yardstick: the three records of each file read whole and written one after another
// into a new file, fsync, rename.
void BM_CopyRecordBytesAlone(benchmark::State& state) {
    static sSetFixture set;
    sFixture& fixture = Fixture();
    std::vector<std::vector<u8>> records;
    for (auto _ : state) {
        // Emptied inside the loop, so that every round reads the files again and the figure covers
        // reading as well as writing.
        records.clear();
        for (u32 i = 0; i < kSetSlots; ++i) {
            cBuildingFile file;
            file.Open(fixture.Path("b" + std::to_string(i) + ".bld").c_str());
            for (const sQNResKey& key :
                 {BuildingModelKey(), BuildingInfoKey(), BuildingThumbnailKey()}) {
                // The pointer to the last element is used before the next emplace_back, which may
                // move the elements.
                records.emplace_back();
                file.ReadRecordBytes(&key, &records.back());
            }
            file.Close();
        }
        // In the same folder as the final name, so that the rename stays within one file system.
        const std::string temp = fixture.folder + "/copy.tmp";
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (const std::vector<u8>& bytes : records) {
            if (write(fd, bytes.data(), bytes.size()) < 0) {
                state.SkipWithError("write failed");
            }
        }
        // The bytes are forced to disk before the rename. In the other order, a crash could leave
        // the final name on a file whose contents had not arrived.
        fsync(fd);
        close(fd);
        // Replaces the result of the previous round, if there is one.
        std::filesystem::rename(temp, fixture.folder + "/copy.bst");
    }
}
BENCHMARK(BM_CopyRecordBytesAlone)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
