/*
 * Writes the input to disk as an indexed file and works on it in three passes over one segment
 * object: open and read the records, open again through Create and change them while one is held
 * open, then reopen, delete one and read again. The keys collected in the first pass steer the
 * other two. Results are not compared, so trouble shows as a crash or a sanitizer report. The file
 * is removed at the end.
 */
#include "FuzzFile.h"
#include "FuzzTargets.h"

#include "framework/core/QNVariant.h"
#include "framework/resources/QNDBSegmentIndexedFile.h"

#include "platform/PlatFiles.h"
#include "platform/PlatPaths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace voxfuzz {

namespace {

// A folder of this process for the file under test.
const std::string& HostFile() {
    // Being static, the path is made once and then reused for each input of the process.
    static const std::string file = FuzzFile("segment", "input.ixf");
    return file;
}

// Typed reads, then whatever is left (up to 64 KiB).
void ReadFields(cIQNDBRecord* record) {
    cIQNDBSerialRecord* stream = nullptr;
    if (record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&stream))) {
        u32 size = 0;
        stream->GetSize(&size);
        u8 u8v;
        u16 u16v;
        u32 u32v;
        double f64v;
        sQNResKey keyv;
        cQNString text;
        cQNVariant* variant = nullptr;
        stream->ReadU8(&u8v);
        stream->ReadU16(&u16v);
        stream->ReadU32(&u32v);
        stream->ReadF64(&f64v);
        stream->ReadKey(&keyv);
        stream->ReadString(&text);
        // The variant is ours to release, but only after a successful read.
        if (stream->ReadVariant(&variant)) {
            variant->Release();
        }
        // The mask limits the skip to 65535 bytes, which can still lead past the end of a short
        // record.
        stream->Skip(u32v & 0xFFFF);
        // The size is that of the whole record, not of what is left after the typed reads. A
        // 100-byte record is thus asked for 100 more bytes, which covers a read across its end.
        std::vector<u8> rest(std::min<u32>(size, 1u << 16));
        stream->ReadU8Array(rest.data(), static_cast<u32>(rest.size()));
        stream->Release();
    }
}

void ReadRecord(cIQNDBSegment* segment, const sQNResKey& key) {
    cIQNDBRecord* record = nullptr;
    if (segment->OpenRecord(&key, &record)) {
        ReadFields(record);
        segment->CloseRecord(&record);
    }
}

// Stores the text through WriteString, replacing the record if the key is already there.
bool Put(cIQNDBSegment* segment, const sQNResKey& key, const char* text) {
    cIQNDBRecord* record = nullptr;
    if (!segment->CreateRecord(&key, &record)) {
        return false;
    }
    cIQNDBSerialRecord* stream = nullptr;
    if (record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&stream))) {
        cQNString value(text);
        stream->WriteString(&value);
        stream->Release();
    }
    return segment->CloseRecord(&record);
}

} // namespace

int SegmentTarget(const uint8_t* data, size_t size) {
    const std::string& host = HostFile();
    {
        std::ofstream out(host, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    cQNString path(plat::MapToWindowsPath(host, false));
    std::vector<sQNResKey> keys;
    {
        auto* segment = new cQNDBSegmentIndexedFile();
        segment->AddRef();
        if (segment->Open(1, &path, true)) {
            cQNDBKeyList list;
            segment->GetKeys(&list);
            // The cap of 64 keeps an input with a huge index quick. Keys are copied out because
            // the later passes use them after this opening of the segment is closed.
            for (u32 i = 0; i < list.GetCount() && i < 64; ++i) {
                keys.push_back(*list.KeyAt(i));
            }
            segment->OpenStore(true, false);
            for (const sQNResKey& key : keys) {
                ReadRecord(segment, key);
                segment->GetRecordExtent(&key);
            }
            segment->Close();

            // Writes into the copy: a new record (which grows a full index), a replacement,
            // deletes in use and closed, while a record stays open for reading.
            if (segment->Create(&path)) {
                // The last key is held open across the writes. Unless keys repeat, a list of one
                // key holds the very record that is replaced, a list of two holds the one that is
                // deleted, and a longer list holds one that is left alone.
                cIQNDBRecord* held = nullptr;
                if (!keys.empty()) {
                    segment->OpenRecord(&keys.back(), &held);
                }
                Put(segment, {0x2026960B, 0x63DE4715, 5}, "fuzz");
                if (!keys.empty()) {
                    Put(segment, keys.front(), "replaced");
                }
                if (keys.size() > 1) {
                    segment->DeleteRecord(&keys[1]);
                }
                if (held) {
                    // Read only now, after the writes and deletes, to see whether an open record
                    // copes with an index that changed under it.
                    ReadFields(held);
                    segment->CloseRecord(&held);
                }
                segment->Close();
            }
            if (keys.size() > 2 && segment->Open(1, &path, true)) {
                // The delete comes before the loop, so the loop also asks for a key that was just
                // removed.
                segment->DeleteRecord(&keys[2]);
                for (const sQNResKey& key : keys) {
                    ReadRecord(segment, key);
                }
            }
        }
        segment->Release();
    }
    std::error_code ignored;
    // Runs after the segment is released; a failed removal is ignored.
    std::filesystem::remove(host, ignored);
    return 0;
}

} // namespace voxfuzz
