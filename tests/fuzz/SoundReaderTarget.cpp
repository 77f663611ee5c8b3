/*
 * Writes the input to a temporary file and puts a wave reader or an XA reader through the same
 * sequence of calls, using their common interface. The reader's announced size is the limit
 * against which the delivered bytes are counted. An input that the reader refuses ends quietly.
 */
#include "FuzzTargets.h"

#include "framework/sound/QNWave.h"
#include "framework/sound/WaveXA.h"

#include "platform/PlatPaths.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace voxfuzz {

namespace {

// One file per process, rewritten for each input; answers its Windows-shaped path.
std::string WriteInput(const uint8_t* data, size_t size) {
    static std::string host;
    if (host.empty()) {
        const char* dir = std::getenv("TMPDIR");
        // mkstemp fills in the X characters in place and creates the file. Its descriptor is
        // closed at once because the file is opened by name for each input.
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/voxfuzz-sound-XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd < 0) {
            std::abort();
        }
        close(fd);
        host = pattern;
    }
    FILE* file = std::fopen(host.c_str(), "wb");
    // Opening with "wb" truncates, so a longer earlier input leaves no tail. fclose is checked
    // too, as buffered bytes may fail to reach the disk only then.
    if (!file || (size && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
        std::abort();
    }
    return plat::MapToWindowsPath(host, false);
}

// Init, ReadAll, odd-sized reads, a rewind, reads again; nothing may be delivered past the
// size the reader announced.
void Exercise(cIQNWaveReader& reader, const std::string& path) {
    if (!reader.Init(path.c_str())) {
        return;
    }
    const u32 size = reader.GetSize();
    u8* block = nullptr;
    u32 count = 0;
    if (reader.ReadAll(&block, &count)) {
        if (count > size) {
            std::abort();
        }
        // ReadAll hands over the block, which the caller frees.
        delete[] block;
    }
    if (!reader.ReadPrepare()) {
        return;
    }
    std::vector<u8> piece(4099);
    u64 total = 0;
    for (u32 n : {1u, 2u, 3u, 5u, 7u, 4099u, 6u, 4u}) {
        const u32 got = reader.Read(piece.data(), n);
        if (got > n) {
            std::abort();
        }
        total += got;
    }
    // With the 4127 bytes asked for above, these reads request up to 266463 bytes in all, so a
    // short sound is read well past its end.
    for (int i = 0; i < 64; ++i) {
        total += reader.Read(piece.data(), static_cast<u32>(piece.size()));
    }
    if (total > size) {
        std::abort();
    }
    // Rewinds once more after the reads have run on, and checks that reading can start again.
    reader.ReadPrepare();
    reader.Read(piece.data(), 13);
}

} // namespace

int WaveTarget(const uint8_t* data, size_t size) {
    const std::string path = WriteInput(data, size);
    cQNWave reader;
    Exercise(reader, path);
    return 0;
}

int XATarget(const uint8_t* data, size_t size) {
    const std::string path = WriteInput(data, size);
    cWaveXA reader;
    Exercise(reader, path);
    return 0;
}

} // namespace voxfuzz
