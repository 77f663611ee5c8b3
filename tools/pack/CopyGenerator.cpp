// "copy": a file of resources/ taken as it stands.
//   copy <TAB> output <TAB> source
// "text": a text file of resources/ written with CR LF line ends (settings files).
//   text <TAB> output <TAB> source
// "folder": a folder of the pack that holds nothing yet.
//   folder <TAB> output
#include "PackBuilder.h"

namespace pack {
namespace {

void BuildCopies(const std::vector<sEntry>& entries, cContext& context) {
    for (const sEntry& entry : entries) {
        if (entry.fields.empty()) {
            context.Fail(&entry, "copy needs a source file");
            continue;
        }
        bool ok = false;
        std::vector<uint8_t> bytes = ReadFileBytes(context.Source(entry.fields[0]), &ok);
        if (!ok) {
            context.Fail(&entry, "cannot read " + context.Source(entry.fields[0]).string());
            continue;
        }
        if (entry.kind == "text") {
            std::vector<uint8_t> lines;
            for (uint8_t c : bytes) {
                if (c == '\n' && (lines.empty() || lines.back() != '\r')) {
                    lines.push_back('\r');
                }
                lines.push_back(c);
            }
            context.Write(entry.output, lines);
        } else {
            context.Write(entry.output, bytes);
        }
    }
}

void BuildFolders(const std::vector<sEntry>& entries, cContext& context) {
    for (const sEntry& entry : entries) {
        context.MakeFolder(entry.output);
    }
}

const sRegisterGenerator g_copy("copy", BuildCopies);
const sRegisterGenerator g_text("text", BuildCopies);
const sRegisterGenerator g_folder("folder", BuildFolders);

} // namespace
} // namespace pack
