// "copy": a file of resources/ taken as it stands (text files, settings files).
//   copy <TAB> output <TAB> source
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
        context.Write(entry.output, bytes);
    }
}

const sRegisterGenerator g_copy("copy", BuildCopies);

} // namespace
} // namespace pack
