// The builder of the default resource pack: reads the manifest of every resource the
// system names and hands the entries of each kind to that kind's generator, which writes
// the files into the data folder of the build tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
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
    // Where an output lands once the whole pack is made.
    std::filesystem::path Output(const std::string& relative) const;
    // Every output is made in a staging folder beside the pack first: generators that
    // write through the framework write to TempFor(output) and then call Commit(output).
    std::filesystem::path TempFor(const std::string& relative) const;

    bool Write(const std::string& relative, const std::vector<uint8_t>& bytes);
    bool Write(const std::string& relative, const std::string& text);
    bool Commit(const std::string& relative);
    // A folder the pack holds even when nothing lies in it (a resource folder the editor
    // registers before any picture of it exists).
    void MakeFolder(const std::string& relative);

    // Once every generator succeeded: moves each staged output into place unless the
    // file there already holds exactly its bytes (so unchanged outputs keep their times),
    // and deletes what the previous pack listed and this one does not. Without it, or
    // after a failure, the staging folder goes and the previous pack stays as it was.
    bool Publish(const std::vector<std::string>& previous);
    void DropStage();

    // Reports a failure; the build fails once every generator has run.
    void Fail(const sEntry* entry, const std::string& message);
    bool Failed() const { return m_failed; }
    const std::vector<std::string>& Written() const { return m_written; }
    const std::vector<std::string>& Folders() const { return m_folders; }

private:
    std::filesystem::path m_sources;
    std::filesystem::path m_out;
    std::filesystem::path m_stage;
    std::vector<std::string> m_written;
    std::vector<std::string> m_folders;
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

// The recipe of an entry whose first field names a recipe table: each table is read once,
// by read(path, &recipes, &error), and its recipes are found by the entry's output (or by
// the output's file name). Null, with the entry failed, when the table or the recipe is
// not there.
template <class Recipe, class Reader>
const Recipe* FindRecipe(const sEntry& entry, cContext& context,
                         std::map<std::string, std::map<std::string, Recipe>>* tables, Reader read,
                         bool byFileName) {
    if (entry.fields.empty()) {
        context.Fail(&entry, entry.kind + " needs its recipe table");
        return nullptr;
    }
    auto table = tables->find(entry.fields[0]);
    if (table == tables->end()) {
        std::string error;
        std::map<std::string, Recipe> recipes;
        if (!read(context.Source(entry.fields[0]), &recipes, &error)) {
            context.Fail(&entry, error);
            return nullptr;
        }
        table = tables->emplace(entry.fields[0], std::move(recipes)).first;
    }
    const std::string name =
        byFileName ? std::filesystem::path(entry.output).filename().string() : entry.output;
    auto recipe = table->second.find(name);
    if (recipe == table->second.end()) {
        context.Fail(&entry, "no recipe for " + name + " in " + entry.fields[0]);
        return nullptr;
    }
    return &recipe->second;
}

} // namespace pack
