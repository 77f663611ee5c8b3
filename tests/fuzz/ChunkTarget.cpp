/*
 * Writes the input as a chunk file and takes it through reading, deletion and compaction. A first
 * walk gathers the chunk keys, which then drive record reads through the file segment. After the
 * first live chunk is deleted, a second walk sets down what compaction has to keep. A successful
 * compaction is walked again and compared with that, while a refused one must leave the file's
 * bytes as they were.
 */
#include "FuzzFile.h"
#include "FuzzTargets.h"

#include "framework/resources/QNChunkFile.h"
#include "framework/resources/QNDBSegmentFileDB.h"

#include "platform/PlatPaths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace voxfuzz {

namespace {

// Walk measures this same path, so the chunk file it is given must be the one stored here.
const std::string& HostFile() {
    static const std::string file = FuzzFile("chunk", "input.qiff");
    return file;
}

std::vector<u8> ReadFile(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A copy of one chunk, so that contents can be compared after the file has been rewritten.
struct sChunk {
    sQNResKey key;
    std::vector<u8> data;
};

// The live chunks of the walk, and whether it reached the end of the file.
bool Walk(cQNChunkFile* file, std::vector<sChunk>* live, std::vector<sQNResKey>* keys) {
    if (!file->OpenRead()) {
        return false;
    }
    const bool first = file->First();
    // A file of only its header has nothing more to reach.
    bool reachedEnd = first && !file->HasChunk() && !file->IsDamaged() &&
                      std::filesystem::file_size(HostFile()) == kQNChunkFileHeaderSize;
    u32 steps = 0;
    if (first && file->HasChunk()) {
        do {
            sQNResKey key;
            file->GetChunkKey(&key);
            keys->push_back(key);
            // The raw start of the chunk is read only to exercise ReadChunk; the bytes are not
            // used.
            u8 head[20];
            file->ReadChunk(head, sizeof head);
            std::vector<u8> data(file->GetChunkDataSize());
            file->ReadChunkData(data.data(), static_cast<u32>(data.size()));
            // A chunk with the none key counts as dead: it is in keys but not in live.
            if (!QNResKeyIsNone(key)) {
                live->push_back({key, data});
            }
            // Set anew at each chunk, so the last one decides. The sum is formed in 64 bits
            // because a damaged size could wrap it: 0xFFFFFFF0 + 0x20 would become 0x10 in 32
            // bits.
            reachedEnd = u64{file->GetChunkPos()} + file->GetChunkSize() ==
                         std::filesystem::file_size(HostFile());
            if (++steps > (1u << 16)) {
                std::abort(); // every step moves forward by at least one byte
            }
        } while (file->Next());
    }
    // These answers are not checked; the calls only have to get through a possibly damaged file.
    file->CountChunks();
    file->IsLengthValid();
    file->HasId0();
    for (const sQNResKey& key : *keys) {
        file->Find(&key);
        file->FindNext(&key);
    }
    file->Close();
    return reachedEnd;
}

} // namespace

int ChunkTarget(const uint8_t* data, size_t size) {
    const std::string& host = HostFile();
    {
        std::ofstream out(host, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    cQNString path(plat::MapToWindowsPath(host, false));
    std::vector<sChunk> live;
    std::vector<sQNResKey> keys;
    {
        cQNChunkFile file(&path);
        Walk(&file, &live, &keys);
    }
    // The segment over it: every record read until its reads stop.
    {
        auto* segment = new cQNDBSegmentFileDB();
        segment->AddRef();
        segment->Open(1, &path, true);
        for (const sQNResKey& key : keys) {
            cIQNDBRecord* record = nullptr;
            if (!segment->OpenRecord(&key, &record)) {
                continue;
            }
            cIQNDBSerialRecord* stream = nullptr;
            if (record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&stream))) {
                u8 byte = 0;
                u32 count = 0;
                // Reading a byte at a time makes the record's own end stop the loop; more than
                // 32768 bytes counts as a runaway.
                while (stream->ReadU8(&byte)) {
                    if (++count > 0x8000) {
                        std::abort(); // reads stop at the chunk's end
                    }
                }
                stream->Release();
            }
            segment->CloseRecord(&record);
        }
        segment->Release();
    }
    // Delete the first live chunk, then compact: the live chunks come back in order, or the
    // file is left as it was.
    {
        cQNChunkFile file(&path);
        if (!live.empty() && file.OpenAppend() && file.Delete(&live.front().key)) {
            live.erase(live.begin());
        }
        file.Close();
    }
    // Taken after the deletion, so a refused compaction is held against the file as Compact found
    // it.
    const std::vector<u8> before = ReadFile(host);
    std::vector<sChunk> expected;
    std::vector<sQNResKey> ignored;
    {
        cQNChunkFile file(&path);
        const bool whole = Walk(&file, &expected, &ignored);
        if (file.Compact()) {
            std::vector<sChunk> after;
            std::vector<sQNResKey> afterKeys;
            const bool complete = Walk(&file, &after, &afterKeys);
            // Compaction may succeed only if the walk before it reached the file's end, and it
            // must drop the dead chunks: a walk with 3 keys and 2 live chunks has to become one
            // with 2 of each. An empty result is not asked to reach the end.
            if (!whole || after.size() != expected.size() || afterKeys.size() != after.size() ||
                (!after.empty() && !complete)) {
                std::abort();
            }
            for (size_t i = 0; i < after.size(); ++i) {
                if (!QNResKeyEqual(after[i].key, expected[i].key) ||
                    after[i].data != expected[i].data) {
                    std::abort();
                }
            }
        } else if (ReadFile(host) != before) {
            std::abort();
        }
    }
    return 0;
}

} // namespace voxfuzz
