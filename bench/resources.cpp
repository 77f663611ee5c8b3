// The LZ codec and the LZO compressor object (with the library called directly) beside zlib
// on four inputs (MB/s of unpacked bytes, and the packed size over the original as
// "ratio"), and the indexed segment file with 10,000 records: write, open and a shuffled
// read of all.
#include "CodecInputs.h"

#include "framework/resources/LZOCompressor.h"
#include "framework/resources/QNDBSegmentIndexedFile.h"
#include "framework/resources/QNLZCompressor.h"

#include "platform/PlatPaths.h"

#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// The four inputs are generated together on the first call and kept until exit, so the returned
// references stay valid. Callers fetch them before their timed loop, which keeps the generation
// out of the figures. The index is not checked and has to lie in 0 to 3.
const std::vector<u8>& Input(int which) {
    static const std::vector<u8> inputs[] = {codecinputs::RandomBytes(), codecinputs::Words(),
                                             codecinputs::Picture(), codecinputs::TwoLetters()};
    return inputs[which];
}

// Same order as the array in Input, because one range value picks both the bytes and the label.
const char* const kInputNames[] = {"random4M", "words4M", "picture565", "twoLetters1M"};

// Called after the timed loop, when the iteration count is final. Packing 1,000,000 bytes to
// 250,000 gives a ratio of 0.25; a ratio above 1 means the data grew.
void Report(benchmark::State& state, size_t original, size_t packed) {
    state.SetBytesProcessed(static_cast<i64>(state.iterations() * original));
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(original);
    state.SetLabel(kInputNames[state.range(0)]);
}

// ---- LZ codec ----------------------------------------------------------------------

void LZPack(benchmark::State& state, u32 mode) {
    const auto& input = Input(static_cast<int>(state.range(0)));
    // QNCompress is given no capacity, so the buffer must be large enough beforehand, even for
    // input that grows. 900,000 bytes of input get 1,001,000 bytes of room.
    std::vector<u8> out(input.size() * 10 / 9 + 1000);
    u32 packed = 0;
    for (auto _ : state) {
        // The mode goes in by pointer: 1 from BM_LZPackFast, 0 from BM_LZPackThorough. Every pass
        // packs the same input, so the size kept from the last one stands for the run.
        packed = QNCompress(input.data(), static_cast<i32>(input.size()), out.data(), &mode);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, input.size(), packed);
}

void BM_LZPackFast(benchmark::State& state) {
    LZPack(state, 1);
}

void BM_LZPackThorough(benchmark::State& state) {
    LZPack(state, 0);
}

// Packs once in mode 1 outside the timed loop, then times the unpacking alone. The ratio reported
// is therefore that of the fast mode.
void BM_LZUnpack(benchmark::State& state) {
    const auto& input = Input(static_cast<int>(state.range(0)));
    std::vector<u8> stream(input.size() * 10 / 9 + 1000);
    const u32 fast = 1;
    const u32 packed =
        QNCompress(input.data(), static_cast<i32>(input.size()), stream.data(), &fast);
    std::vector<u8> out(input.size());
    for (auto _ : state) {
        u32 consumed = 0;
        const u32 n = QNDecompress(stream.data(), packed, &consumed, out.data(),
                                   static_cast<u32>(out.size()));
        // Comparing lengths costs next to nothing, so it can sit inside the timed loop; comparing
        // the contents has to wait until the loop is over.
        if (n != input.size()) {
            state.SkipWithError("unpacked size differs");
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Checks what the last pass left in the buffer, outside the measured time.
    if (out != input) {
        state.SkipWithError("round trip differs");
    }
    Report(state, input.size(), packed);
}

// ---- zlib --------------------------------------------------------------------------

void ZlibPack(benchmark::State& state, int level) {
    const auto& input = Input(static_cast<int>(state.range(0)));
    // compressBound gives zlib's worst case for this length, so the packed stream fits at either
    // level.
    std::vector<u8> out(compressBound(input.size()));
    uLongf packed = 0;
    for (auto _ : state) {
        // compress2 reads this as the room available and overwrites it with the packed size.
        // Without the reset, a second pass would offer just the previous packed size as room.
        packed = out.size();
        compress2(out.data(), &packed, input.data(), input.size(), level);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, input.size(), packed);
}

void BM_ZlibLevel1(benchmark::State& state) {
    ZlibPack(state, 1);
}

void BM_ZlibLevel9(benchmark::State& state) {
    ZlibPack(state, 9);
}

// The stream is packed once at level 1, so the time and the ratio both belong to a level 1 stream.
void BM_ZlibUncompress(benchmark::State& state) {
    const auto& input = Input(static_cast<int>(state.range(0)));
    std::vector<u8> stream(compressBound(input.size()));
    uLongf packed = stream.size();
    compress2(stream.data(), &packed, input.data(), input.size(), 1);
    std::vector<u8> out(input.size());
    for (auto _ : state) {
        // Capacity on entry and unpacked length on return, hence set again for each pass.
        uLongf size = out.size();
        uncompress(out.data(), &size, stream.data(), packed);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, input.size(), packed);
}

// ---- LZO: the compressor object and the library called directly -----------------------

void BM_LZOCompress(benchmark::State& state) {
    const auto& input = Input(static_cast<int>(state.range(0)));
    cLZOCompressor lzo;
    const u32 n = static_cast<u32>(input.size());
    // The compressor object states its own worst case, which has to cover whatever it adds to the
    // raw LZO stream.
    std::vector<u8> out(lzo.MaxCompressedSize(n));
    u32 packed = 0;
    for (auto _ : state) {
        if (!lzo.Compress(input.data(), n, out.data(), &packed)) {
            state.SkipWithError("compress failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, input.size(), packed);
}

void BM_LZODecompress(benchmark::State& state) {
    const auto& input = Input(static_cast<int>(state.range(0)));
    cLZOCompressor lzo;
    const u32 n = static_cast<u32>(input.size());
    std::vector<u8> block(lzo.MaxCompressedSize(n));
    u32 packed = 0;
    lzo.Compress(input.data(), n, block.data(), &packed);
    std::vector<u8> out(input.size());
    for (auto _ : state) {
        // Decompress receives a pointer to this, so each pass starts again from the full unpacked
        // size.
        u32 length = n;
        if (!lzo.Decompress(block.data(), packed, out.data(), &length)) {
            state.SkipWithError("decompress failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (out != input) {
        state.SkipWithError("round trip differs");
    }
    Report(state, input.size(), packed);
}

// Does the work of BM_LZOCompress without the object, so the gap between the two results is the
// cost of the wrapper. lzo_init has to come before any other call into the library.
void BM_LZODirectCompress(benchmark::State& state) {
    const auto& input = Input(static_cast<int>(state.range(0)));
    lzo_init();
    // Scratch memory that lzo1x_1_compress demands from its caller. It is allocated once and
    // reused, so the allocation is not timed.
    std::vector<u8> work(LZO1X_1_MEM_COMPRESS);
    // LZO's worst-case growth for data that does not pack: 1,048,576 bytes of input need 1,048,576
    // + 65,536 + 67 = 1,114,179.
    std::vector<u8> out(input.size() + input.size() / 16 + 64 + 3);
    lzo_uint packed = 0;
    for (auto _ : state) {
        lzo1x_1_compress(input.data(), input.size(), out.data(), &packed, work.data());
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, input.size(), packed + 8); // with the object's 8-byte header
}

void BM_LZODirectDecompress(benchmark::State& state) {
    const auto& input = Input(static_cast<int>(state.range(0)));
    lzo_init();
    std::vector<u8> work(LZO1X_1_MEM_COMPRESS);
    std::vector<u8> stream(input.size() + input.size() / 16 + 64 + 3);
    lzo_uint packed = 0;
    lzo1x_1_compress(input.data(), input.size(), stream.data(), &packed, work.data());
    std::vector<u8> out(input.size());
    for (auto _ : state) {
        // The safe decompressor takes this as the limit it may write up to and returns the real
        // length in it, so it must hold the buffer size before each call.
        lzo_uint length = out.size();
        // Decompression needs no work memory, hence the null last argument.
        lzo1x_decompress_safe(stream.data(), packed, out.data(), &length, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    // Adds the same 8 bytes as the direct compression does, so that the LZO ratios can be
    // compared.
    Report(state, input.size(), packed + 8);
}

// Runs a benchmark once for each range value 0, 1, 2 and 3, the indexes of Input and kInputNames.
// A fifth input would need all three places changed.
#define VOX_CODEC_BENCH(name) BENCHMARK(name)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)
VOX_CODEC_BENCH(BM_LZPackFast);
VOX_CODEC_BENCH(BM_LZPackThorough);
VOX_CODEC_BENCH(BM_LZUnpack);
VOX_CODEC_BENCH(BM_ZlibLevel1);
VOX_CODEC_BENCH(BM_ZlibLevel9);
VOX_CODEC_BENCH(BM_ZlibUncompress);
VOX_CODEC_BENCH(BM_LZOCompress);
VOX_CODEC_BENCH(BM_LZODirectCompress);
VOX_CODEC_BENCH(BM_LZODecompress);
VOX_CODEC_BENCH(BM_LZODirectDecompress);

// ---- indexed segment file ------------------------------------------------------------

constexpr u32 kRecords = 10000;
constexpr u32 kType = 0x2026960B;

// Test data and the file it is written to, which has a host path and a mapped Windows path.
// keys[i] is stored with bytes[i], so neither vector may be reordered once a file has been
// written. The destructor deletes the file.
struct Records {
    std::vector<sQNResKey> keys; // shuffled
    std::vector<std::vector<u8>> bytes;
    std::string host;
    cQNString path;
    Records() {
        // The fixed seed gives the same record sizes and key order on each run, which keeps
        // results comparable.
        std::mt19937 random(5);
        for (u32 i = 0; i < kRecords; ++i) {
            // The middle value cycles through 1 to 7 (i = 6 gives 7, i = 7 gives 1 again), and the
            // last value, i itself, makes every key unique.
            keys.push_back({kType, 1 + i % 7, i});
            // The remainder is 0 to 1008, so sizes run from 16 to 1024 bytes. The upper end is
            // also the size of the read buffer in BM_IndexedFileReadAll. The fill byte wraps:
            // record 257 is filled with 1.
            bytes.emplace_back(16 + random() % (1024 - 16 + 1), static_cast<u8>(i));
        }
        // Moves the keys but not the contents, so records are stored in an order unrelated to
        // their key numbers.
        std::shuffle(keys.begin(), keys.end(), random);
        // An unset or empty TMPDIR falls back to /tmp. The random number in the name keeps
        // simultaneous runs from sharing a file.
        const char* dir = std::getenv("TMPDIR");
        host = std::string(dir && *dir ? dir : "/tmp") + "/bench-segment-" +
               std::to_string(std::random_device()()) + ".ixf";
        path = cQNString(plat::MapToWindowsPath(host, false));
    }
    ~Records() {
        std::error_code ignored;
        // The error_code overload does not throw when the file is absent, which matters inside a
        // destructor.
        std::filesystem::remove(host, ignored);
    }
    bool Write() {
        std::error_code ignored;
        // Takes away the file of an earlier pass, so that each write starts from nothing instead
        // of adding to existing records.
        std::filesystem::remove(host, ignored);
        cQNDBSegmentIndexedFile segment;
        if (!segment.Create(&path)) {
            return false;
        }
        for (u32 i = 0; i < kRecords; ++i) {
            if (!Put(&segment, i)) {
                return false;
            }
        }
        // The result of Close counts as part of the write, so a failure there is reported like a
        // failed store.
        return segment.Close();
    }
    // Stores record i.
    bool Put(cQNDBSegmentIndexedFile* segment, u32 i) {
        cIQNDBRecord* record = nullptr;
        if (!segment->CreateRecord(&keys[i], &record)) {
            return false;
        }
        cIQNDBSerialRecord* stream = nullptr;
        // The record's contents are written through a second interface. That reference is released
        // before the record itself is closed.
        record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&stream));
        stream->WriteU8Array(bytes[i].data(), static_cast<u32>(bytes[i].size()));
        stream->Release();
        return segment->CloseRecord(&record);
    }
};

// Built on first use and shared by the segment file benchmarks; its destruction at exit removes
// the file. The benchmarks overwrite one another's file, so each one writes the contents it needs
// before relying on them.
Records& TheRecords() {
    static Records records;
    return records;
}

void BM_IndexedFileWrite(benchmark::State& state) {
    Records& records = TheRecords();
    for (auto _ : state) {
        // The measured time covers deleting the old file, creating the new one, 10,000 stores and
        // the close.
        if (!records.Write()) {
            state.SkipWithError("write failed");
        }
    }
    state.SetItemsProcessed(static_cast<i64>(state.iterations() * kRecords));
}

void BM_IndexedFileOpen(benchmark::State& state) {
    Records& records = TheRecords();
    // Needed because BM_IndexedFileGrowingStore leaves a shorter file under the same name.
    records.Write();
    for (auto _ : state) {
        // Constructed inside the loop so that each pass opens the file afresh; the segment's
        // destruction is therefore timed too.
        cQNDBSegmentIndexedFile segment;
        if (!segment.Open(0, &records.path, true) || !segment.OpenStore(true, false)) {
            state.SkipWithError("open failed");
        }
        benchmark::DoNotOptimize(segment.GetEntryCount());
    }
}

void BM_IndexedFileReadAll(benchmark::State& state) {
    Records& records = TheRecords();
    records.Write();
    cQNDBSegmentIndexedFile segment;
    segment.Open(0, &records.path, true);
    segment.OpenStore(true, false);
    // A copy is shuffled, since records.keys must stay matched with records.bytes for later
    // writes.
    std::vector<sQNResKey> order = records.keys;
    // A seed other than the constructor's, so that the reads do not follow the order in which the
    // records were stored.
    std::shuffle(order.begin(), order.end(), std::mt19937(6));
    std::vector<u8> buffer(1024);
    for (auto _ : state) {
        for (const sQNResKey& key : order) {
            cIQNDBRecord* record = nullptr;
            if (!segment.OpenRecord(&key, &record)) {
                state.SkipWithError("open record failed");
                break;
            }
            cIQNDBSerialRecord* stream = nullptr;
            record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&stream));
            u32 size = 0;
            stream->GetSize(&size);
            // The size comes from the record and is not compared with the buffer; it fits because
            // the constructor makes no record longer than 1024 bytes.
            stream->ReadU8Array(buffer.data(), size);
            stream->Release();
            segment.CloseRecord(&record);
        }
    }
    state.SetItemsProcessed(static_cast<i64>(state.iterations() * kRecords));
}

// The one store that grows the index: a file of range(0) records (the first ones of the
// write above) takes one more. The file is restored before each store, untimed.
void BM_IndexedFileGrowingStore(benchmark::State& state) {
    Records& records = TheRecords();
    const u32 count = static_cast<u32>(state.range(0));
    const std::string copy = records.host + ".grow";
    const cQNString copyPath(plat::MapToWindowsPath(copy, false));
    std::error_code ignored;
    std::filesystem::remove(records.host, ignored);
    {
        cQNDBSegmentIndexedFile segment;
        segment.Create(&records.path);
        // Stores records 0 to count - 1, which leaves index count for the timed store. The range
        // argument must therefore stay below kRecords.
        for (u32 i = 0; i < count; ++i) {
            records.Put(&segment, i);
        }
        // The segment is closed, and its scope left, before the file is copied below, so the copy
        // is taken from a finished file.
        segment.Close();
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The copy left by the previous pass already holds the extra record, so it has to be
        // overwritten to get back to count records.
        std::filesystem::copy_file(records.host, copy,
                                   std::filesystem::copy_options::overwrite_existing);
        cQNDBSegmentIndexedFile segment;
        cQNString own(copyPath);
        const bool made = segment.Create(&own);
        // From here to the next pause the clock sees the single store and its check, not the
        // copying or the opening.
        state.ResumeTiming();
        if (!made || !records.Put(&segment, count)) {
            state.SkipWithError("store failed");
            break;
        }
        // Closing is kept out of the figure. The clock is started again afterwards because the
        // next pass begins by pausing it.
        state.PauseTiming();
        segment.Close();
        state.ResumeTiming();
    }
    std::filesystem::remove(copy, ignored);
}

BENCHMARK(BM_IndexedFileWrite)->Unit(benchmark::kMillisecond);
// With 1023 the timed store adds the 1,024th record, with 9215 the 9,216th, which is 9 x 1,024.
BENCHMARK(BM_IndexedFileGrowingStore)->Arg(1023)->Arg(9215)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexedFileOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexedFileReadAll)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
