// "strings": a string table, an indexed segment file written with the framework's own
// writer, one string resource (type 0x2026960B) per row of its sources.
//   strings <TAB> output <TAB> source table <TAB> group
// Several lines may name one output: their tables are gathered into that one file, and an
// id may appear only once among them. A source table has rows "id <TAB> text", optionally
// followed by <TAB> arguments <TAB> font <TAB> room <TAB> where (the tests measure the
// text in the font against the room); ids are decimal or "0x" hexadecimal, and in texts
// "\n", "\r", "\t" and "\\" stand for a line feed, a carriage return, a tab and a
// backslash. Texts are UTF-8 in the source and stored in code page 1252; a text that 1252
// cannot hold fails. A text is a format only when its arguments say how many "%s" its
// caller fills in: any other "%" would read an argument that is not there.
#include "PackBuilder.h"

#include "framework/core/QNString.h"
#include "framework/resources/QNDBSegmentIndexedFile.h"
#include "framework/resources/QNStringResource.h"
#include "platform/PlatPaths.h"
#include "platform/PlatText.h"

#include <map>

namespace pack {
namespace {

// The id that stands for "no string": a table must not answer it.
const uint32_t kNoString = 0xFFFFFFFF;

// Empty when every "%" of the text starts one of exactly the given number of "%s".
std::string CheckPlaceholders(const std::string& text, uint32_t arguments) {
    uint32_t found = 0;
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
        if (at + 1 >= text.size() || text[at + 1] != 's') {
            return "holds a \"%\" that is not \"%s\"";
        }
        ++found;
    }
    if (found != arguments) {
        return "holds " + std::to_string(found) + " \"%s\" where its caller gives " +
               std::to_string(arguments);
    }
    return {};
}

bool Unescape(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out->push_back(text[i]);
            continue;
        }
        if (++i == text.size()) {
            return false;
        }
        switch (text[i]) {
        case 'n':
            out->push_back('\n');
            break;
        case 'r':
            out->push_back('\r');
            break;
        case 't':
            out->push_back('\t');
            break;
        case '\\':
            out->push_back('\\');
            break;
        default:
            return false;
        }
    }
    return true;
}

struct sTable {
    uint32_t group = 0;
    const sEntry* first = nullptr;
    std::map<uint32_t, std::string> strings; // written in ascending id
};

bool WriteTable(const std::string& output, const sTable& table, cContext& context) {
    const std::string temp = context.TempFor(output).string();
    std::filesystem::remove(temp);
    cQNString path(plat::MapToWindowsPath(temp, false));
    auto* segment = new cQNDBSegmentIndexedFile();
    segment->AddRef();
    bool ok = segment->Create(&path);
    cQNStringResourceFactory* factory = new cQNStringResourceFactory();
    factory->AddRef();
    for (const auto& [id, text] : table.strings) {
        if (!ok) {
            break;
        }
        const sQNResKey key{kQNResTypeString, table.group, id};
        cIQNPersistResource* resource = nullptr;
        ok = factory->CreateResource(kQNResTypeString, kIID_IQNPersistResource,
                                     reinterpret_cast<void**>(&resource));
        if (resource) {
            *resource->GetKey() = key; // the factory writes what is a string by its key
        }
        cIQNString* string = nullptr;
        ok = ok && resource->QueryInterface(kIID_IQNString, reinterpret_cast<void**>(&string));
        if (string) {
            string->Assign(text.data(), static_cast<u32>(text.size()));
            string->Release();
        }
        cIQNDBRecord* record = nullptr;
        ok = ok && segment->CreateRecord(&key, &record);
        cIQNDBSerialRecord* stream = nullptr;
        ok =
            ok && record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&stream));
        ok = ok && factory->DoWrite(resource, stream);
        if (stream) {
            stream->Release();
        }
        if (record) {
            ok = segment->CloseRecord(&record) && ok;
        }
        if (resource) {
            resource->Release();
        }
    }
    factory->Release();
    ok = segment->Close() && ok;
    segment->Release();
    if (!ok) {
        context.Fail(table.first, "cannot write the string table " + temp);
        return false;
    }
    return context.Commit(output);
}

void BuildStringTables(const std::vector<sEntry>& entries, cContext& context) {
    std::map<std::string, sTable> tables;
    for (const sEntry& entry : entries) {
        uint32_t group = 0;
        if (entry.fields.size() < 2 || !ParseNumber(entry.fields[1], &group)) {
            context.Fail(&entry, "strings needs a source table and a group");
            continue;
        }
        sTable& table = tables[entry.output];
        if (!table.first) {
            table.first = &entry;
            table.group = group;
        } else if (table.group != group) {
            context.Fail(&entry, "one string table has one group");
            continue;
        }
        std::vector<sRow> rows;
        const std::string source = entry.fields[0];
        if (!ReadTable(context.Source(source), &rows)) {
            context.Fail(&entry, "cannot read " + context.Source(source).string());
            continue;
        }
        for (const sRow& row : rows) {
            const std::string where = source + ":" + std::to_string(row.line);
            uint32_t id = 0;
            std::string text;
            uint32_t arguments = 0;
            if (row.fields.size() < 2 || row.fields.size() > 6 ||
                !ParseNumber(row.fields[0], &id) || !Unescape(row.fields[1], &text) ||
                (row.fields.size() > 2 && !row.fields[2].empty() &&
                 !ParseNumber(row.fields[2], &arguments))) {
                context.Fail(&entry, where + ": a row is an id, a tab and a text, then "
                                             "optionally arguments, font, room and where");
                continue;
            }
            if (id == kNoString) {
                context.Fail(&entry, where + ": the id " + row.fields[0] + " means no string");
                continue;
            }
            const std::string stored = plat::Utf8ToCodePage(text, 1252);
            if (plat::CodePageToUtf8(stored, 1252) != text) {
                context.Fail(&entry, where + ": the text of " + row.fields[0] +
                                         " holds a character code page 1252 does not have");
                continue;
            }
            const std::string placeholders = CheckPlaceholders(stored, arguments);
            if (!placeholders.empty()) {
                context.Fail(&entry, where + ": the text of " + row.fields[0] + " " + placeholders);
                continue;
            }
            text = stored;
            if (!table.strings.emplace(id, text).second) {
                context.Fail(&entry, where + ": the id " + row.fields[0] + " is given twice");
            }
        }
    }
    for (const auto& [output, table] : tables) {
        WriteTable(output, table, context);
    }
}

const sRegisterGenerator g_strings("strings", BuildStringTables);

} // namespace
} // namespace pack
