// A file of the fuzz target's own, in a folder of this process under the temporary folder.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace voxfuzz {

inline std::string FuzzFile(const std::string& target, const std::string& name) {
    std::random_device entropy;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("voxfuzz-" + target + "-" + std::to_string(entropy()));
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

} // namespace voxfuzz
