// The builder of the default resource pack: reads the manifest of every resource the
// system names and hands the entries of each kind to that kind's generator, which writes
// the files into the data folder of the build tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pack {

// One line of the manifest: kind, output path inside the data folder ('/' separated, the
// pack's one spelling), then the kind's own fields.
struct sEntry {
    std::string kind;
    std::string output;
    std::vector<std::string> fields;
    std::string where; // "manifest.tsv:12", for messages
};

class cContext {
public:
    cContext(std::filesystem::path sources, std::filesystem::path out);

    // A file of resources/, by its path relative to that folder.
    std::filesystem::path Source(const std::string& relative) const;
    // Where an output lands; generators that write through the framework write to
    // TempFor(output) and then call Commit(output).
    std::filesystem::path Output(const std::string& relative) const;
    std::filesystem::path TempFor(const std::string& relative) const;

    // Writes the bytes unless the file already holds exactly them, so unchanged outputs
    // keep their times; the file is replaced only once complete.
    bool Write(const std::string& relative, const std::vector<uint8_t>& bytes);
    bool Write(const std::string& relative, const std::string& text);
    bool Commit(const std::string& relative);

    // Reports a failure; the build fails once every generator has run.
    void Fail(const sEntry* entry, const std::string& message);
    bool Failed() const { return m_failed; }
    const std::vector<std::string>& Written() const { return m_written; }

private:
    std::filesystem::path m_sources;
    std::filesystem::path m_out;
    std::vector<std::string> m_written;
    bool m_failed = false;
};

// A generator takes every manifest entry of its kind at once (some kinds, such as a
// string table, gather many entries into one file).
using GeneratorFunction = void (*)(const std::vector<sEntry>& entries, cContext& context);

struct sGenerator {
    const char* kind;
    GeneratorFunction build;
};

// Each generator file registers itself with a static object of this type.
struct sRegisterGenerator {
    sRegisterGenerator(const char* kind, GeneratorFunction build);
};

// A number of a source table: decimal, or hexadecimal after "0x"; false unless the whole
// text is one number that fits 32 bits.
bool ParseNumber(const std::string& text, uint32_t* out);

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path, bool* ok = nullptr);

// The rows of a tab-separated table (the manifest, a kind's recipes): blank lines and lines
// starting with '#' are skipped and a CR before a line's end dropped; each row keeps its
// line number. False when the file cannot be read.
struct sRow {
    int line = 0;
    std::vector<std::string> fields;
};
bool ReadTable(const std::filesystem::path& path, std::vector<sRow>* out);

} // namespace pack
