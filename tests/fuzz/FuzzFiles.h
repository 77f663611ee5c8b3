// Files of the fuzz targets: one folder of this process per target under the system's
// temporary folder.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace voxfuzz {

// The host path of a file named name in a folder of its own for the target tag.
inline std::string FuzzHostFile(const char* tag, const char* name) {
    std::random_device entropy;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        (std::string("voxfuzz-") + tag + "-" + std::to_string(entropy()));
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

} // namespace voxfuzz
