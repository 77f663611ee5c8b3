/*
 * Supplies the resource tests with keys, record bytes, host files and a running framework. The
 * byte builders return plain vectors that PutRecord stores through a segment and GetRecord reads
 * back, both by way of the stream that Serial obtains. Multi-byte numbers are laid out in
 * little-endian order. Framework setup hides behind static initializers, so repeated calls do
 * nothing more.
 */
#include "ResourceTestSupport.h"

#include "editor/app/EditorClassDirector.h"
#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNFramework.h"
#include "framework/host/QNRunFramework.h"

#include "platform/PlatPaths.h"

#include <filesystem>
#include <fstream>
#include <iterator>

// An allocation sized from hostile file data fails loudly instead of passing unseen.
extern "C" const char* __asan_default_options() {
    // AddressSanitizer looks this function up by name at startup, hence the C linkage. Larger
    // single requests than 256 MB then count as errors.
    return "max_allocation_size_mb=256";
}

namespace restest {

sQNResKey Key(u32 type, u32 group, u32 instance) {
    sQNResKey key;
    key.type = type;
    key.group = group;
    key.instance = instance;
    return key;
}

// Takes int so that numbers and character literals can be mixed in one list. Each value keeps its
// low eight bits.
std::vector<u8> Bytes(std::initializer_list<int> values) {
    std::vector<u8> bytes;
    for (int value : values) {
        bytes.push_back(static_cast<u8>(value));
    }
    return bytes;
}

std::vector<u8> Text(const std::string& text) {
    return std::vector<u8>(text.begin(), text.end());
}

std::vector<u8> U32s(std::initializer_list<u32> values) {
    std::vector<u8> bytes;
    for (u32 v : values) {
        for (int i = 0; i < 4; ++i) {
            // Lowest byte first: 0x01020304 becomes 04 03 02 01.
            bytes.push_back(static_cast<u8>(v >> (8 * i)));
        }
    }
    return bytes;
}

std::vector<u8> Cat(std::initializer_list<std::vector<u8>> parts) {
    std::vector<u8> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::vector<u8> ReadHostFile(const std::string& hostPath) {
    // Opening at the end makes tellg return the file size. A file that cannot be opened gives an
    // empty vector, just like an empty file.
    std::ifstream in(hostPath, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    std::vector<u8> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void WriteHostFile(const std::string& hostPath, const std::vector<u8>& bytes) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string Win(const std::string& hostPath) {
    return plat::MapToWindowsPath(hostPath, false);
}

// Names come in no particular order, and subfolders are not entered.
std::vector<std::string> FolderNames(const std::string& hostFolder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(hostFolder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Returns null for a null record or a failed query. Otherwise the caller owns a reference and must
// release it.
cIQNDBSerialRecord* Serial(cIQNDBRecord* record) {
    cIQNDBSerialRecord* stream = nullptr;
    if (!record ||
        !record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&stream))) {
        return nullptr;
    }
    return stream;
}

bool PutRecord(cIQNDBSegment* segment, const sQNResKey& key, const std::vector<u8>& bytes) {
    cIQNDBRecord* record = nullptr;
    if (!segment->CreateRecord(&key, &record)) {
        return false;
    }
    cIQNDBSerialRecord* stream = Serial(record);
    bool written = stream && stream->WriteU8Array(bytes.data(), static_cast<u32>(bytes.size()));
    if (stream) {
        stream->Release();
    }
    if (!written) {
        // Aborts instead of closing, so a failed write is not stored as a finished record.
        segment->AbortRecord(&record);
        return false;
    }
    return segment->CloseRecord(&record);
}

bool GetRecord(cIQNDBSegment* segment, const sQNResKey& key, std::vector<u8>* out) {
    cIQNDBRecord* record = nullptr;
    if (!segment->OpenRecord(&key, &record)) {
        return false;
    }
    cIQNDBSerialRecord* stream = Serial(record);
    u32 size = 0;
    bool ok = stream && stream->GetSize(&size);
    if (ok) {
        out->assign(size, 0);
        ok = stream->ReadU8Array(out->data(), size);
    }
    if (stream) {
        stream->Release();
    }
    // Closes the record on the failure path too. The return value reflects the read alone.
    segment->CloseRecord(&record);
    return ok;
}

void EnsureFramework() {
    static bool ready = [] {
        cQNFramework* framework = QNNewFramework();
        // The framework is installed before COM is initialized, and the editor classes join last.
        QNSetFramework(framework);
        framework->GetCOM()->Initialize();
        EnsureEditorClasses();
        return true;
    }();
    (void)ready;
}

void EnsureEditorClasses() {
    static bool added = [] {
        QNCOMModule()->AddChild(GetEditorClassDirector());
        return true;
    }();
    (void)added;
}

} // namespace restest
