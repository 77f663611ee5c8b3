/*
 * Reads tab-separated tables from the source tree and turns the manifest's rows into entries that
 * tests can filter by kind or decode as art. ReadTable yields numbered rows, Manifest converts
 * them once and keeps the result for the life of the process, and EntriesOf hands out copies of
 * the matching ones. ArtOf decodes a single entry from its output path and first two fields.
 */
#include "PackManifest.h"

#include "platform/PlatPaths.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

namespace packtest {

namespace {

// Empty fields are kept, so "a\t\tb" gives "a", "" and "b". The result has at least one field,
// which is what lets Manifest read f[0] unchecked.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

} // namespace

std::vector<sRow> ReadTable(const std::string& relative) {
    std::vector<sRow> out;
    std::ifstream in(SourceFolder() + "resources/" + relative);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Skipped lines are counted too, so a row's number is its line in the file.
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        out.push_back({number, SplitTabs(line)});
    }
    return out;
}

const std::vector<sEntry>& Manifest() {
    static const std::vector<sEntry> entries = [] {
        std::vector<sEntry> out;
        for (const sRow& row : ReadTable("manifest.tsv")) {
            const std::vector<std::string>& f = row.fields;
            sEntry e;
            e.kind = f[0];
            e.output = f.size() > 1 ? f[1] : "";
            // The min keeps the start inside the vector: a row of one field gets an empty list
            // instead of an iterator past the end.
            e.fields.assign(f.begin() + std::min<size_t>(2, f.size()), f.end());
            e.line = row.line;
            out.push_back(e);
        }
        return out;
    }();
    return entries;
}

std::vector<sEntry> EntriesOf(const std::string& kind) {
    std::vector<sEntry> out;
    for (const sEntry& e : Manifest()) {
        if (e.kind == kind) {
            out.push_back(e);
        }
    }
    return out;
}

std::string DataFolder() {
    return std::string(VOX_DATA_FOLDER) + "/";
}

std::string WindowsDataFolder() {
    return plat::MapToWindowsPath(DataFolder(), true);
}

std::string SourceFolder() {
    return std::string(VOX_SOURCE_FOLDER) + "/";
}

std::vector<uint8_t> ReadFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

sArt ArtOf(const sEntry& entry) {
    static const std::map<std::string, uint32_t> groups = {{"Sys", 0x82B9B75B},
                                                           {"Dlg", 0xC2BF3646},
                                                           {"42DEC7D2_QuarnCtrls", 0x42DEC7D2},
                                                           {"C3EF9CED_Thumbnails", 0xC3EF9CED},
                                                           {"83F0E3A4_ESUI", 0x83F0E3A4},
                                                           {"C41602B3_CBUI", 0xC41602B3},
                                                           {"6410B233_Main", 0x6410B233}};
    sArt art;
    const size_t slash = entry.output.rfind('/');
    // With a single slash, as in "Sys/0000001A.x", this is npos; before + 1 then wraps to 0 and
    // the group name is still "Sys".
    const size_t before = entry.output.rfind('/', slash - 1);
    auto group = groups.find(entry.output.substr(before + 1, slash - before - 1));
    art.group = group == groups.end() ? 0 : group->second;
    art.instance =
        static_cast<uint32_t>(std::stoul(entry.output.substr(slash + 1, 8), nullptr, 16));
    // A missing field throws from at(), while text that does not match leaves the sizes at 0.
    std::sscanf(entry.fields.at(0).c_str(), "%ux%u", &art.width, &art.height);
    std::sscanf(entry.fields.at(1).c_str(), "%ux%u", &art.columns, &art.rows);
    return art;
}

} // namespace packtest
