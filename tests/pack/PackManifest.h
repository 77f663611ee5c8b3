// The pack's manifest as the tests read it, and where the built pack lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace packtest {

struct sEntry {
    std::string kind;
    std::string output; // '/' separated, inside the data folder
    std::vector<std::string> fields;
    int line = 0;
};

// The rows of a tab-separated table of resources/ (comments and blank lines skipped).
struct sRow {
    int line = 0;
    std::vector<std::string> fields;
};
std::vector<sRow> ReadTable(const std::string& relative);

// Every entry of resources/manifest.tsv.
const std::vector<sEntry>& Manifest();
std::vector<sEntry> EntriesOf(const std::string& kind);

// The build tree's data folder (host path, ending in '/') and its Windows form (ending in
// '\').
std::string DataFolder();
std::string WindowsDataFolder();
std::string SourceFolder();

std::vector<uint8_t> ReadFile(const std::string& hostPath);

// An art entry's size and cells ("WxH", "CxR").
struct sArt {
    uint32_t group = 0;
    uint32_t instance = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t columns = 0;
    uint32_t rows = 0;
};
sArt ArtOf(const sEntry& entry);

} // namespace packtest
