/*
 * Makes a uniquely named folder with mkdtemp, fills it on request and removes the whole tree in
 * the destructor.
 */
#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace voxtest {

TempFolder::TempFolder() {
    const char* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/voxtest-XXXXXX";
    char* made = mkdtemp(pattern.data());
    m_path = made ? made : pattern;
}

TempFolder::~TempFolder() {
    // With an error_code, a failed removal is not thrown, as an exception must not leave a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void TempFolder::MakeFile(const std::string& relative, const std::string& contents) {
    std::filesystem::path path = std::filesystem::path(m_path) / relative;
    // The stream creates no folders itself.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

void TempFolder::MakeFolder(const std::string& relative) {
    std::filesystem::create_directories(std::filesystem::path(m_path) / relative);
}

} // namespace voxtest
