/*
 * Splits the input into a header and a parent record and runs the parent through two routes:
 * loaded straight into a packed segment, and stored in a file as a sub-segment that a memory
 * segment opens. The first route collects the directory's keys, and the second looks up the same
 * keys. If the packed segment refuses the record, the memory segment is still opened but no keys
 * are read from it.
 */
#include "FuzzFile.h"
#include "FuzzTargets.h"

#include "framework/resources/QNDBSegmentMemory.h"
#include "framework/resources/QNDBSegmentPacked.h"
#include "tests/support/MemoryRecord.h"

#include "platform/PlatPaths.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace voxfuzz {

namespace {

const std::string& HostFile() {
    static const std::string file = FuzzFile("packed", "memory.ixf");
    return file;
}

// The block's count, directory offset and key fields are read with this, as little-endian values
// at any alignment.
u32 GetU32(const u8* at) {
    return u32{at[0]} | (u32{at[1]} << 8) | (u32{at[2]} << 16) | (u32{at[3]} << 24);
}

// Instance 0 carries the memory segment's header and instance 1 the parent record; type and group
// are the same for both.
sQNResKey SubKey(u32 instance) {
    sQNResKey key;
    key.type = kQNMemorySegmentKey;
    key.group = kQNMemorySegmentKey;
    key.instance = instance;
    return key;
}

// Reads the record to its end: exactly GetSize bytes are there, and not one more.
void ReadToEnd(cIQNDBSegment* segment, const sQNResKey& key) {
    cIQNDBRecord* record = nullptr;
    // A key that does not open is accepted; the checks apply to records that do.
    if (!segment->OpenRecord(&key, &record)) {
        return;
    }
    cIQNDBSerialRecord* stream = nullptr;
    if (record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&stream))) {
        u32 size = 0;
        stream->GetSize(&size);
        std::vector<u8> bytes(size);
        u8 more = 0;
        // The single byte is tried only after the bulk read succeeds, so it starts exactly at the
        // announced end and has to fail.
        if (!stream->ReadU8Array(bytes.data(), size) || stream->ReadU8(&more)) {
            std::abort();
        }
        stream->Release();
    }
    segment->CloseRecord(&record);
}

bool Put(cIQNDBSegment* segment, const sQNResKey& key, const u8* bytes, size_t count) {
    cIQNDBRecord* record = nullptr;
    if (!segment->CreateRecord(&key, &record)) {
        return false;
    }
    cIQNDBSerialRecord* stream = nullptr;
    if (record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&stream))) {
        stream->WriteU8Array(bytes, static_cast<u32>(count));
        stream->Release();
    }
    // The answer is that of CloseRecord; a record without a serial interface is closed with
    // nothing written to it.
    return segment->CloseRecord(&record);
}

} // namespace

int PackedTarget(const uint8_t* data, size_t size) {
    // Two bytes are needed for the length prefix, which also keeps size - 2 below from wrapping.
    if (size < 2 || size > (1u << 20)) {
        return 0;
    }
    // u16 length of the memory segment's header, the header, then a parent record.
    const size_t headerLength = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    // Ten bytes that begin 05 00 give a header of 5 bytes and a parent of 3. If the prefix claims
    // 500, the header is cut to the 8 bytes left and the parent is empty.
    const u8* header = data + 2;
    const u8* parent = header + headerLength;
    const size_t parentLength = size - 2 - headerLength;

    // The packed segment alone: every key of its directory read to its end.
    std::vector<sQNResKey> keys;
    {
        cQNDBSegmentPacked packed(kQNPackedMethodLZ);
        voxtest::cMemoryRecord record(std::vector<u8>(parent, parent + parentLength));
        const sQNResKey self = SubKey(1);
        if (packed.LoadFromRecord(&self, &record)) {
            const u8* block = packed.GetBlock();
            const u64 count = GetU32(block);
            const u64 directory = GetU32(block + 4);
            // The directory has 16 bytes per entry, so 3 entries at offset 40 need 88 bytes. In 32
            // bits a count of 0x10000000 would multiply to 0 and pass, hence the u64 values.
            if (16 * count + directory > packed.GetUsed()) {
                std::abort(); // a loaded block's directory fits it
            }
            for (u64 i = 0; i < count; ++i) {
                // The key takes the first 12 of the entry's 16 bytes.
                const u8* entry = block + directory + 16 * i;
                sQNResKey key;
                key.type = GetU32(entry);
                key.group = GetU32(entry + 4);
                key.instance = GetU32(entry + 8);
                keys.push_back(key);
                ReadToEnd(&packed, key);
            }
            voxtest::cMemoryRecord untouched;
            // Nothing was changed since the load, so saving has to succeed without writing a byte.
            if (!packed.SaveToRecord(&untouched) || !untouched.bytes.empty()) {
                std::abort();
            }
        }
    }

    // The same record as the first sub-segment of a memory segment behind the header.
    const std::string host = HostFile();
    std::error_code ignored;
    // The path is the same for each input of the process, so the previous input's file is cleared
    // first; having none to remove is no error.
    std::filesystem::remove(host, ignored);
    cQNString path(plat::MapToWindowsPath(host, false));
    {
        cQNDBSegmentIndexedFile file;
        if (!file.Create(&path) || !Put(&file, SubKey(0), header, headerLength) ||
            !Put(&file, SubKey(1), parent, parentLength)) {
            return 0;
        }
    }
    auto* memory = new cQNDBSegmentMemory();
    memory->AddRef();
    if (memory->OpenExisting(&path)) {
        memory->OpenPackedSegments();
        for (const sQNResKey& key : keys) {
            memory->HasRecord(&key);
            ReadToEnd(memory, key);
        }
        memory->Close();
    }
    memory->Release();
    return 0;
}

} // namespace voxfuzz
