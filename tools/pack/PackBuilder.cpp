#include "PackBuilder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace pack {

namespace {

std::vector<sGenerator>& Generators() {
    static std::vector<sGenerator> generators;
    return generators;
}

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

cContext::cContext(std::filesystem::path sources, std::filesystem::path out)
    : m_sources(std::move(sources)), m_out(std::move(out)) {}

std::filesystem::path cContext::Source(const std::string& relative) const {
    return m_sources / relative;
}

std::filesystem::path cContext::Output(const std::string& relative) const {
    return m_out / relative;
}

std::filesystem::path cContext::TempFor(const std::string& relative) const {
    std::filesystem::path target = Output(relative);
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    return target.parent_path() / (".pack-" + target.filename().string() + ".tmp");
}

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
        if (value > 0xFFFFFFFFull) {
            return false;
        }
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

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
    std::filesystem::path target = Output(relative);
    std::filesystem::path temp = TempFor(relative);
    std::error_code error;
    bool sameTarget = false;
    bool haveOld = false;
    std::vector<uint8_t> old = ReadFileBytes(target, &haveOld);
    if (haveOld) {
        bool haveNew = false;
        std::vector<uint8_t> fresh = ReadFileBytes(temp, &haveNew);
        sameTarget = haveNew && fresh == old;
    }
    if (sameTarget) {
        std::filesystem::remove(temp, error);
    } else {
        std::filesystem::rename(temp, target, error);
        if (error) {
            Fail(nullptr, "cannot place " + target.string() + ": " + error.message());
            return false;
        }
    }
    m_written.push_back(relative);
    return true;
}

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
        return 1;
    }
    std::map<std::string, std::vector<sEntry>> byKind;
    std::string name = std::filesystem::path(manifest).filename().string();
    for (sRow& row : rows) {
        std::vector<std::string>& fields = row.fields;
        sEntry entry;
        entry.where = name + ":" + std::to_string(row.line);
        if (fields.size() < 2 || fields[0].empty() || fields[1].empty()) {
            context.Fail(&entry, "a line needs a kind and an output");
            continue;
        }
        entry.kind = fields[0];
        entry.output = fields[1];
        entry.fields.assign(fields.begin() + 2, fields.end());
        byKind[entry.kind].push_back(std::move(entry));
    }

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
    if (context.Failed()) {
        return 1;
    }
    if (!stamp.empty()) {
        std::string list;
        std::vector<std::string> written = context.Written();
        std::sort(written.begin(), written.end());
        for (const std::string& file : written) {
            list += file + "\n";
        }
        std::ofstream stampFile(stamp, std::ios::trunc);
        stampFile << list;
    }
    return 0;
}
