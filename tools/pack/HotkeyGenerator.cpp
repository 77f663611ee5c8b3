// "hotkeys": a hotkey table file, lines "ctrl alt shift key = id a b c" each ended by CR LF,
// made from readable names.
//   hotkeys <TAB> output <TAB> bindings <TAB> messages
// The messages table has rows "name <TAB> id <TAB> a <TAB> b <TAB> c" (numbers decimal or
// "0x" hexadecimal). The bindings table has rows "key <TAB> message name", in the order
// the file lists them; a key is any of "Ctrl+", "Alt+" and "Shift+" followed by a key name:
// a letter, a digit, F1 to F24, a name of the table below, or a virtual key as "0x" and
// hexadecimal digits. A key may be bound only once.
#include "PackBuilder.h"

#include <map>

namespace pack {
namespace {

const std::map<std::string, uint32_t>& NamedKeys() {
    static const std::map<std::string, uint32_t> keys = {
        {"Backspace", 0x08},      {"Tab", 0x09},          {"Enter", 0x0D},
        {"Escape", 0x1B},         {"Space", 0x20},        {"PageUp", 0x21},
        {"PageDown", 0x22},       {"End", 0x23},          {"Home", 0x24},
        {"Left", 0x25},           {"Up", 0x26},           {"Right", 0x27},
        {"Down", 0x28},           {"Insert", 0x2D},       {"Delete", 0x2E},
        {"NumpadMultiply", 0x6A}, {"NumpadPlus", 0x6B},   {"NumpadMinus", 0x6D},
        {"NumpadPeriod", 0x6E},   {"NumpadDivide", 0x6F}, {"Semicolon", 0xBA},
        {"Equals", 0xBB},         {"Comma", 0xBC},        {"Minus", 0xBD},
        {"Period", 0xBE},         {"Slash", 0xBF},        {"Backquote", 0xC0},
        {"LeftBracket", 0xDB},    {"Backslash", 0xDC},    {"RightBracket", 0xDD},
        {"Quote", 0xDE},
    };
    return keys;
}

struct sKey {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    uint32_t virtualKey = 0;
};

bool ParseKey(std::string text, sKey* out) {
    for (;;) {
        if (text.rfind("Ctrl+", 0) == 0) {
            out->ctrl = true;
            text.erase(0, 5);
        } else if (text.rfind("Alt+", 0) == 0) {
            out->alt = true;
            text.erase(0, 4);
        } else if (text.rfind("Shift+", 0) == 0) {
            out->shift = true;
            text.erase(0, 6);
        } else {
            break;
        }
    }
    if (text.size() == 1 &&
        ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= '0' && text[0] <= '9'))) {
        out->virtualKey = static_cast<uint8_t>(text[0]);
        return true;
    }
    if (text.size() >= 2 && text[0] == 'F' && text[1] != '0' &&
        text.find_first_not_of("0123456789", 1) == std::string::npos && text.size() <= 3) {
        const int number = std::stoi(text.substr(1));
        if (number >= 1 && number <= 24) {
            out->virtualKey = 0x70 + static_cast<uint32_t>(number - 1);
            return true;
        }
        return false;
    }
    if (text.rfind("Numpad", 0) == 0 && text.size() == 7 && text[6] >= '0' && text[6] <= '9') {
        out->virtualKey = 0x60 + static_cast<uint32_t>(text[6] - '0');
        return true;
    }
    auto named = NamedKeys().find(text);
    if (named != NamedKeys().end()) {
        out->virtualKey = named->second;
        return true;
    }
    uint32_t raw = 0;
    if (text.rfind("0x", 0) == 0 && ParseNumber(text, &raw) && raw > 0 && raw < 256) {
        out->virtualKey = raw;
        return true;
    }
    return false;
}

void BuildHotkeys(const std::vector<sEntry>& entries, cContext& context) {
    for (const sEntry& entry : entries) {
        if (entry.fields.size() < 2) {
            context.Fail(&entry, "hotkeys needs a bindings table and a messages table");
            continue;
        }
        std::vector<sRow> bindings;
        std::vector<sRow> messages;
        if (!ReadTable(context.Source(entry.fields[0]), &bindings) ||
            !ReadTable(context.Source(entry.fields[1]), &messages)) {
            context.Fail(&entry, "cannot read " + entry.fields[0] + " or " + entry.fields[1]);
            continue;
        }
        bool ok = true;
        std::map<std::string, std::string> words; // name -> "id a b c"
        for (const sRow& row : messages) {
            const std::string where = entry.fields[1] + ":" + std::to_string(row.line);
            uint32_t values[4] = {};
            bool good = row.fields.size() == 5 && !row.fields[0].empty();
            for (int i = 0; good && i < 4; ++i) {
                good = ParseNumber(row.fields[1 + i], &values[i]);
            }
            if (!good) {
                context.Fail(&entry, where + ": a message is a name, an id and three words");
                ok = false;
                continue;
            }
            const std::string text = std::to_string(values[0]) + " " + std::to_string(values[1]) +
                                     " " + std::to_string(values[2]) + " " +
                                     std::to_string(values[3]);
            if (!words.emplace(row.fields[0], text).second) {
                context.Fail(&entry, where + ": the message " + row.fields[0] + " is named twice");
                ok = false;
            }
        }
        std::string file;
        std::map<uint32_t, std::string> bound; // key code -> the binding's line
        for (const sRow& row : bindings) {
            const std::string where = entry.fields[0] + ":" + std::to_string(row.line);
            sKey key;
            if (row.fields.size() != 2 || !ParseKey(row.fields[0], &key)) {
                context.Fail(&entry, where + ": a binding is a key, a tab and a message name");
                ok = false;
                continue;
            }
            auto message = words.find(row.fields[1]);
            if (message == words.end()) {
                context.Fail(&entry, where + ": no message is named " + row.fields[1]);
                ok = false;
                continue;
            }
            const uint32_t code = (key.virtualKey << 16) | (key.ctrl ? 2u : 0u) |
                                  (key.alt ? 4u : 0u) | (key.shift ? 1u : 0u);
            if (!bound.emplace(code, where).second) {
                context.Fail(&entry,
                             where + ": " + row.fields[0] + " is bound already at " + bound[code]);
                ok = false;
                continue;
            }
            file += std::to_string(key.ctrl ? 1 : 0) + " " + std::to_string(key.alt ? 1 : 0) + " " +
                    std::to_string(key.shift ? 1 : 0) + " " + std::to_string(key.virtualKey) +
                    " = " + message->second + "\r\n";
        }
        if (ok) {
            context.Write(entry.output, file);
        }
    }
}

const sRegisterGenerator g_hotkeys("hotkeys", BuildHotkeys);

} // namespace
} // namespace pack
