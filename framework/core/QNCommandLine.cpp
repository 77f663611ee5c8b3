/*
 * Splits a command line into arguments in the constructor and answers searches and switch lookups
 * over that list. Lookups go from the front and stop at the first match; the option methods hand
 * over what follows the switch. The trimmed text is kept beside the arguments, and copying
 * replaces both but leaves each object its own reference count.
 */
#include "QNCommandLine.h"

#include <cstring>

namespace {

bool IsSwitchChar(char c) {
    return c == '/' || c == '-' || c == '\\';
}

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

char ToUpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

} // namespace

cQNCommandLine::cQNCommandLine(const char* text) : m_text(text) {
    m_text.Trim();
    Split();
}

cQNCommandLine::cQNCommandLine(const cQNCommandLine& other)
    : cIQNUnknown(), m_args(other.m_args), m_text(other.m_text) {}

cQNCommandLine& cQNCommandLine::operator=(const cQNCommandLine& other) {
    CopyFrom(other);
    return *this;
}

void cQNCommandLine::CopyFrom(const cQNCommandLine& other) {
    m_args = other.m_args;
    m_text = other.m_text;
}

void cQNCommandLine::AddArgument(std::string arg) {
    // Only a pair around the whole argument is removed, so /f"a b" keeps its quotes. A lone quote
    // is both front and back: the first removal empties it, and the inner check prevents a second.
    if (arg.size() >= 1 && arg.front() == '"' && arg.back() == '"') {
        arg.pop_back();
        if (!arg.empty()) {
            arg.erase(0, 1);
        }
    }
    m_args.emplace_back(arg);
}

void cQNCommandLine::Split() {
    const std::string& text = m_text.Text();
    if (text.empty()) {
        return;
    }
    size_t s = 0;
    // Quotes seen since the argument began; a separator splits only while this is even, that is,
    // outside quotes.
    u32 q = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            ++q;
        } else if (IsSeparator(c) && q % 2 == 0) {
            AddArgument(text.substr(s, i - s));
            q = 0;
            size_t next = i + 1;
            // Only blanks are skipped as a run; two tabs in a row yield an empty argument.
            while (next < text.size() && text[next] == ' ') {
                ++next;
            }
            s = next;
            // The loop's own increment then lands on the first character of the next argument.
            i = next - 1;
        }
    }
    // What follows the last separator is the last argument, even if a quote was never closed.
    AddArgument(text.substr(s));
}

bool cQNCommandLine::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    if (iid != kIID_IQNUnknown && iid != kIID_QNCommandLine) {
        return false;
    }
    *out = static_cast<cIQNUnknown*>(this);
    AddRef();
    return true;
}

u32 cQNCommandLine::AddRef() {
    return ++m_count;
}

u32 cQNCommandLine::Release() {
    // The count starts at 0, so releasing an object that was never referenced deletes it too.
    // Release therefore suits only objects made with new.
    if (m_count <= 1) {
        m_count = 0;
        delete this;
        return 0;
    }
    return --m_count;
}

// The pointer belongs to the stored argument and lasts until that argument changes or the list is
// replaced.
const char* cQNCommandLine::GetArg(u32 i) {
    return i < m_args.size() ? m_args[i].c_str() : nullptr;
}

u32 cQNCommandLine::GetCount() {
    return static_cast<u32>(m_args.size());
}

i32 cQNCommandLine::FindExact(cIQNString* text) {
    if (!text) {
        return -1;
    }
    cQNString wanted(text);
    for (size_t i = 0; i < m_args.size(); ++i) {
        if (m_args[i].Text() == wanted.Text()) {
            return static_cast<i32>(i);
        }
    }
    return -1;
}

i32 cQNCommandLine::Find(cIQNString* text, bool caseSensitive) {
    if (!text || text->Length() == 0) {
        return -1;
    }
    cQNString wanted(text);
    if (!caseSensitive) {
        wanted.ToUpper();
    }
    for (size_t i = 0; i < m_args.size(); ++i) {
        // Works on a copy, so that upper-casing leaves the stored argument alone.
        cQNString arg = m_args[i];
        if (!caseSensitive) {
            arg.ToUpper();
        }
        if (arg.Text().find(wanted.Text()) != std::string::npos) {
            return static_cast<i32>(i);
        }
    }
    return -1;
}

bool cQNCommandLine::GetOption(char letter, cIQNString* out, bool stripQuotes) {
    for (const cQNString& arg : m_args) {
        const std::string& a = arg.Text();
        if (a.size() < 2 || !IsSwitchChar(a[0]) || ToUpperAscii(a[1]) != ToUpperAscii(letter)) {
            continue;
        }
        // A bare switch counts as found but leaves out as it was, so true does not mean that out
        // was filled.
        if (a.size() == 2) {
            return true;
        }
        std::string value = a.substr(2);
        // Four characters are switch, letter and two quotes; fewer could let one quote serve as
        // both ends.
        if (stripQuotes && a.size() >= 4 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (out) {
            cQNString v(value);
            out->AssignFrom(&v);
        }
        return true;
    }
    return false;
}

// Unlike GetOption this compares with case, and it passes over a switch that has no value.
bool cQNCommandLine::GetNamedOption(cIQNString* name, cIQNString* out, bool stripQuotes) {
    if (!name || name->Length() == 0) {
        return false;
    }
    cQNString wanted(name);
    const std::string& n = wanted.Text();
    for (const cQNString& arg : m_args) {
        const std::string& a = arg.Text();
        // A switch, the name, a colon and at least one more character.
        if (a.size() < n.size() + 3 || !IsSwitchChar(a[0]) || a.compare(1, n.size(), n) != 0 ||
            a[1 + n.size()] != ':') {
            continue;
        }
        // Skips the switch character, the name and the colon: for lang and /lang:de the value
        // starts at 6 and is de.
        std::string value = a.substr(n.size() + 2);
        if (stripQuotes && value.size() >= 2 && IsQuote(value.front()) && IsQuote(value.back())) {
            value = value.substr(1, value.size() - 2);
        }
        if (out) {
            cQNString v(value);
            out->AssignFrom(&v);
        }
        return true;
    }
    return false;
}

bool cQNCommandLine::GetText(cIQNString* out) {
    if (out) {
        out->AssignFrom(&m_text);
    }
    return true;
}

cQNString* cQNCommandLine::GetArgString(u32 i) {
    return i < m_args.size() ? &m_args[i] : nullptr;
}
