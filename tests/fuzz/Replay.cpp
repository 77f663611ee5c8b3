// Feeds every file of the given folders to a fuzz target's entry function, so that the
// sanitizer build runs the seed corpus without libFuzzer.
//   fuzz_replay TARGET FOLDER...
#include "FuzzTargets.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Pairs a name given on the command line with the function that takes one input; main compares the
// names exactly.
struct sTarget {
    const char* name;
    int (*entry)(const uint8_t*, size_t);
};

// One row per fuzz target, named as in CMakeLists.txt.
const sTarget kTargets[] = {
    {"lz", voxfuzz::LZTarget},
    {"hotkeys", voxfuzz::HotkeyTarget},
    {"segment", voxfuzz::SegmentTarget},
    {"packed", voxfuzz::PackedTarget},
    {"chunk", voxfuzz::ChunkTarget},
    {"bmp", voxfuzz::BMPTarget},
    {"palette", voxfuzz::PaletteTarget},
    {"imagefile", voxfuzz::ImageFileTarget},
    {"span", voxfuzz::SpanTarget},
    {"sprite", voxfuzz::SpriteTarget},
    {"spriteindex", voxfuzz::SpriteIndexTarget},
    {"font", voxfuzz::FontTarget},
    {"cursor", voxfuzz::CursorTarget},
    {"wave", voxfuzz::WaveTarget},
    {"xa", voxfuzz::XATarget},
    {"codecbmp", voxfuzz::CodecBmpTarget},
    {"codectga", voxfuzz::CodecTgaTarget},
    {"plt", voxfuzz::PaletteLayoutTarget},
    {"settings", voxfuzz::SettingsTarget},
    {"buildingmodel", voxfuzz::BuildingModelTarget},
    {"buildingfile", voxfuzz::BuildingFileTarget},
    {"buildingset", voxfuzz::BuildingSetTarget},
    {"keyline", voxfuzz::KeyLineTarget},
    {"browserset", voxfuzz::BrowserSetTarget},
    {"buildingops", voxfuzz::BuildingOperationsTarget},
};

} // namespace

// Exits with 2 for bad arguments or an unknown target, 1 if no input was found and 0 otherwise. A
// target that detects a broken rule aborts the process, so it never gets as far as an exit code
// from here.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: fuzz_replay TARGET FOLDER...\n";
        return 2;
    }
    const std::string target = argv[1];
    int (*entry)(const uint8_t*, size_t) = nullptr;
    // The loop runs on after a match, which is harmless while the names in the table differ.
    for (const sTarget& row : kTargets) {
        if (target == row.name) {
            entry = row.entry;
        }
    }
    if (!entry) {
        std::cerr << "fuzz_replay: no target " << target << "\n";
        return 2;
    }
    int inputs = 0;
    for (int i = 2; i < argc; ++i) {
        // Goes one level deep, without entering subfolders. A folder that cannot be opened makes
        // the iterator throw, which ends the run.
        for (const auto& file : std::filesystem::directory_iterator(argv[i])) {
            std::ifstream in(file.path(), std::ios::binary);
            // The extra parentheses around the first iterator keep the line from being parsed as a
            // function declaration.
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
            // The target's return value carries no verdict and is dropped. An empty file is passed
            // on with size 0.
            entry(bytes.data(), bytes.size());
            ++inputs;
        }
    }
    std::cout << "fuzz_replay: " << inputs << " inputs through " << target << "\n";
    // Folders without files count as a failure, so that an empty corpus does not look like a pass.
    return inputs > 0 ? 0 : 1;
}
