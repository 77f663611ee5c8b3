/*
 * Turns a manifest into the files of a resource pack. main checks the rows, groups the good ones
 * by kind and hands each group to the generator registered for it in a shared list. Generators
 * make their files in a staging folder through cContext, which records committed outputs and
 * failures. If nothing failed, Publish moves the staged files into place and deletes what the
 * previous pack listed and this one lacks; the stamp file, written last, carries the list to the
 * next run.
 */
#include "PackBuilder.h"
#include "PackDisplay.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace pack {

namespace {

// A function-local static exists from the first call on, so static sRegisterGenerator objects in
// other source files can add to it whatever order they are set up in.
std::vector<sGenerator>& Generators() {
    static std::vector<sGenerator> generators;
    return generators;
}

// Empty fields are kept so that columns hold their positions: a, tab, tab, b gives three fields,
// and a line without a tab gives one.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) {
            break;
        }
        start = tab + 1;
    }
    return fields;
}

} // namespace

sRegisterGenerator::sRegisterGenerator(const char* kind, GeneratorFunction build) {
    Generators().push_back({kind, build});
}

// m_stage is built from m_out because out has already been moved from; this relies on m_out being
// declared before m_stage. Dropping the stage clears leftovers of an interrupted run, which Commit
// could otherwise take for fresh outputs.
cContext::cContext(std::filesystem::path sources, std::filesystem::path out)
    : m_sources(std::move(sources)), m_out(std::move(out)), m_stage(m_out / ".pack-stage") {
    DropStage();
}

std::filesystem::path cContext::Source(const std::string& relative) const {
    return m_sources / relative;
}

std::filesystem::path cContext::Output(const std::string& relative) const {
    return m_out / relative;
}

// Makes the parent folders as well, so a caller can open the path at once. An error is dropped
// here because it shows up later, when the write fails or Commit finds no file.
std::filesystem::path cContext::TempFor(const std::string& relative) const {
    std::filesystem::path staged = m_stage / relative;
    std::error_code error;
    std::filesystem::create_directories(staged.parent_path(), error);
    return staged;
}

// Leaves *out untouched on failure; a bare 0x, a sign or a space is refused. 0x1F is read as 1,
// then 1 * 16 + 15 = 31.
bool ParseNumber(const std::string& text, uint32_t* out) {
    const bool hex = text.rfind("0x", 0) == 0;
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                              std::string::npos) {
        return false;
    }
    uint64_t value = 0;
    for (char c : digits) {
        const uint64_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * (hex ? 16 : 10) + digit;
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > 0xFFFFFFFFull) {
            return false;
        }
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

// An unreadable file and an empty one both give an empty vector; only *ok tells them apart.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    if (ok) {
        *ok = static_cast<bool>(in);
    }
    if (!in) {
        return {};
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

bool ReadTable(const std::filesystem::path& path, std::vector<sRow>* out) {
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Skipped lines count too, so the number in a message matches the line in the file.
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        out->push_back({number, SplitTabs(line)});
    }
    return true;
}

bool cContext::Write(const std::string& relative, const std::vector<uint8_t>& bytes) {
    std::filesystem::path temp = TempFor(relative);
    {
        // The stream has its own block so that the file is closed before Commit checks it and
        // Publish renames it. The flush brings out errors still held in the buffer, and a failed
        // open ends up here as well.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            Fail(nullptr, "cannot write " + temp.string());
            return false;
        }
    }
    return Commit(relative);
}

bool cContext::Write(const std::string& relative, const std::string& text) {
    return Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
}

bool cContext::Commit(const std::string& relative) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(TempFor(relative), error)) {
        Fail(nullptr, "nothing was made for " + relative);
        return false;
    }
    m_written.push_back(relative);
    return true;
}

void cContext::MakeFolder(const std::string& relative) {
    m_folders.push_back(relative);
}

void cContext::DropStage() {
    std::error_code error;
    std::filesystem::remove_all(m_stage, error);
}

bool cContext::Publish(const std::vector<std::string>& previous) {
    std::error_code error;
    for (const std::string& relative : m_written) {
        const std::filesystem::path staged = TempFor(relative);
        const std::filesystem::path target = Output(relative);
        bool haveOld = false;
        const std::vector<uint8_t> old = ReadFileBytes(target, &haveOld);
        // An unchanged output stays where it is, and its staged copy goes with DropStage. haveOld
        // keeps a missing target from passing as equal to an empty staged file.
        if (haveOld && old == ReadFileBytes(staged)) {
            continue;
        }
        std::filesystem::create_directories(target.parent_path(), error);
        std::filesystem::rename(staged, target, error);
        if (error) {
            Fail(nullptr, "cannot place " + target.string() + ": " + error.message());
            return false;
        }
    }
    for (const std::string& relative : m_folders) {
        std::filesystem::create_directories(Output(relative), error);
        if (error) {
            Fail(nullptr, "cannot make the folder " + Output(relative).string());
            return false;
        }
    }
    // A folder of the previous pack goes only when it is no longer listed and empty.
    std::vector<std::string> now = m_written;
    // The trailing slash is how the stamp file marks folders, so these names match the lines in
    // previous.
    for (const std::string& folder : m_folders) {
        now.push_back(folder + "/");
    }
    std::sort(now.begin(), now.end());
    for (const std::string& relative : previous) {
        if (!std::binary_search(now.begin(), now.end(), relative)) {
            std::filesystem::remove(Output(relative), error);
        }
    }
    DropStage();
    return true;
}

// Only records the failure and returns, so one run can report many problems; the caller has to
// skip or stop by itself.
void cContext::Fail(const sEntry* entry, const std::string& message) {
    std::fprintf(stderr, "vox_pack: %s%s%s\n", entry ? entry->where.c_str() : "", entry ? ": " : "",
                 message.c_str());
    m_failed = true;
}

} // namespace pack

int main(int argc, char** argv) {
    using namespace pack;
    std::string manifest, sources, out, stamp;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--manifest") {
            manifest = argv[i + 1];
        } else if (option == "--sources") {
            sources = argv[i + 1];
        } else if (option == "--out") {
            out = argv[i + 1];
        } else if (option == "--stamp") {
            stamp = argv[i + 1];
        }
    }
    if (manifest.empty() || sources.empty() || out.empty()) {
        std::fprintf(stderr, "usage: vox_pack --manifest FILE --sources DIR --out DIR "
                             "[--stamp FILE]\n");
        return 2;
    }

    cContext context(sources, out);
    std::vector<sRow> rows;
    if (!ReadTable(manifest, &rows)) {
        context.Fail(nullptr, "cannot read " + manifest);
        context.DropStage();
        return 1;
    }
    std::map<std::string, std::vector<sEntry>> byKind;
    std::map<std::string, std::string> outputs; // folded to lower case: the first entry

    std::string name = std::filesystem::path(manifest).filename().string();
    for (sRow& row : rows) {
        std::vector<std::string>& fields = row.fields;
        sEntry entry;
        entry.where = name + ":" + std::to_string(row.line);
        if (fields.size() < 2 || fields[0].empty() || fields[1].empty()) {
            context.Fail(&entry, "a line needs a kind and an output");
            continue;
        }
        if (fields[1][0] == '/' || fields[1].find("..") != std::string::npos ||
            fields[1].find('\\') != std::string::npos) {
            context.Fail(&entry, "an output is a '/' separated path inside the data folder");
            continue;
        }
        std::string folded = fields[1];
        for (char& c : folded) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // emplace keeps the existing entry when the key is taken, so first gives the row that
        // claimed the path: Img/A.bmp and img/a.bmp both fold to img/a.bmp, and the second is
        // refused.
        auto [first, fresh] = outputs.emplace(folded, entry.where);
        if (!fresh) {
            context.Fail(&entry, "the output " + fields[1] + " is already made by " +
                                     first->second + " (paths differing only in case clash)");
            continue;
        }
        entry.kind = fields[0];
        entry.output = fields[1];
        entry.fields.assign(fields.begin() + 2, fields.end());
        byKind[entry.kind].push_back(std::move(entry));
    }

    // Kinds run in the sorted order of the map, not in manifest order; within a kind the entries
    // keep their manifest order.
    for (auto& [kind, entries] : byKind) {
        auto& generators = Generators();
        auto found = std::find_if(generators.begin(), generators.end(),
                                  [&](const sGenerator& g) { return kind == g.kind; });
        if (found == generators.end()) {
            context.Fail(&entries.front(), "no generator for kind \"" + kind + "\"");
            continue;
        }
        found->build(entries, context);
    }
    // Comes before the failure check so that both outcomes close the display.
    CloseDisplay();
    if (context.Failed()) {
        context.DropStage();
        return 1;
    }
    // What the previous pack held, to delete what this one no longer lists.
    std::vector<std::string> previous;
    if (!stamp.empty()) {
        std::ifstream in(stamp);
        for (std::string line; std::getline(in, line);) {
            // These lines can become paths to delete, and an empty one would name the data folder
            // itself.
            if (!line.empty() && line.find("..") == std::string::npos) {
                previous.push_back(line);
            }
        }
    }
    if (!context.Publish(previous)) {
        context.DropStage();
        return 1;
    }
    // Written only after Publish succeeded: after a failure the old stamp stays, so the next run
    // still knows what the previous pack held.
    if (!stamp.empty()) {
        std::string list;
        std::vector<std::string> written = context.Written();
        for (const std::string& folder : context.Folders()) {
            written.push_back(folder + "/");
        }
        std::sort(written.begin(), written.end());
        for (const std::string& file : written) {
            list += file + "\n";
        }
        std::ofstream stampFile(stamp, std::ios::trunc);
        stampFile << list;
    }
    return 0;
}
