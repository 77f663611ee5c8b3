/*
 * Keeps a debug log of bounded length in memory and runs text commands against registered command
 * objects. Text enters the log through Write, which holds the lock, cuts at line feeds and drops
 * the oldest lines beyond the limit. ExecuteCommand matches the first word of a line with the
 * command names; help and command listings are written to the same log. The command list holds
 * bare pointers and takes no references, so a command has to be removed before it is destroyed.
 */
#include "QNDebugStreamW95.h"

#include "platform/PlatFiles.h"

#include <algorithm>
#include <string_view>

namespace {

// The open last line counts too, even while it is empty.
constexpr size_t kMaxLines = 2500;

const char kFrame[] = "\n***************************\n";

// The interface's texts are read without changing them.
cQNString Copy(const cIQNString& text) {
    return cQNString(const_cast<cIQNString*>(&text));
}

} // namespace

cQNDebugCommand::cQNDebugCommand(const cQNString& name, const cQNString& usage)
    : m_name(name), m_usage(usage) {}

cQNDebugCommand::~cQNDebugCommand() = default;

void cQNDebugCommand::GetName(cIQNString& out) {
    out.Assign(m_name.c_str(), m_name.Size());
}

void cQNDebugCommand::GetUsage(cIQNString& out) {
    out.Assign(m_usage.c_str(), m_usage.Size());
}

void cQNDebugCommand::Run(const char*) {}

cQNDebugStream::cQNDebugStream() : cQNSystemService(kPriorityDebugStream) {}

cQNDebugStream::~cQNDebugStream() = default;

bool cQNDebugStream::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNDebugStream) {
        *out = static_cast<cIQNDebugStream*>(this);
        AddRef();
        return true;
    }
    return cQNSystemService::QueryInterface(iid, out);
}

u32 cQNDebugStream::AddRef() {
    return cQNSystemService::AddRef();
}

u32 cQNDebugStream::Release() {
    return ReleaseNoDelete();
}

void cQNDebugStream::WriteString(const cIQNString& text) {
    cQNString copy = Copy(text);
    Write(copy.c_str());
}

void cQNDebugStream::TrimLog() {
    // Write calls this with the lock held after adding lines, so the oldest go first and the open
    // line at the back stays.
    while (m_lines.size() > kMaxLines) {
        m_lines.pop_front();
    }
}

// Lines are kept without their line feed; the last line stays open for further text.
bool cQNDebugStream::Write(const char* text) {
    cQNAutoLock<cQNLockable> lock(m_lock);
    // A null text counts as empty and changes nothing.
    std::string_view rest(text ? text : "");
    while (!rest.empty()) {
        if (rest.front() == '\n') {
            // The feed closes the open line; the new empty one takes whatever is written next.
            m_lines.emplace_back();
            TrimLog();
            rest.remove_prefix(1);
            continue;
        }
        // The open line is taken out, extended and put back. With ab open, writing "c\nd" first
        // stores abc and an empty line, then the next round turns that empty line into d.
        std::string current;
        if (!m_lines.empty()) {
            current = m_lines.back().Text();
            m_lines.pop_back();
        }
        size_t feed = rest.find('\n');
        if (feed == std::string_view::npos) {
            current.append(rest);
            m_lines.emplace_back(current);
            TrimLog();
            break;
        }
        current.append(rest.substr(0, feed));
        m_lines.emplace_back(current);
        m_lines.emplace_back();
        TrimLog();
        rest.remove_prefix(feed + 1);
    }
    return true;
}

cIQNDebugStream& cQNDebugStream::operator<<(const cIQNString& text) {
    WriteString(text);
    return *this;
}

cIQNDebugStream& cQNDebugStream::operator<<(const char* text) {
    Write(text);
    return *this;
}

void cQNDebugStream::AddCommand(cIQNDebugCommand* command) {
    // Duplicates are not filtered: a command added twice is listed twice and runs twice, and
    // RemoveCommand takes out both entries.
    m_commands.push_back(command);
}

void cQNDebugStream::RemoveCommand(cIQNDebugCommand* command) {
    m_commands.erase(std::remove(m_commands.begin(), m_commands.end(), command), m_commands.end());
}

void cQNDebugStream::ExecuteCommand(const cIQNString& line) {
    cQNString copy = Copy(line);
    std::vector<cQNString> words;
    if (SplitLine(copy, words) == 0) {
        return;
    }
    const std::string& first = words[0].Text();
    // Answered before the commands are searched, so a registered command of either name is not
    // reached from here.
    if (first == "help" || first == "Help") {
        for (cIQNDebugCommand* command : m_commands) {
            cQNString name;
            cQNString usage;
            command->GetName(name);
            command->GetUsage(usage);
            Write((name.Text() + " " + usage.Text() + "\n").c_str());
        }
        return;
    }
    // A command may remove itself while it runs.
    std::vector<cIQNDebugCommand*> commands = m_commands;
    // The copy still holds commands that were removed during the loop, so a running command must
    // not destroy one that comes later.
    for (cIQNDebugCommand* command : commands) {
        cQNString name;
        command->GetName(name);
        if (name.Text() == first) {
            // Passes the whole line, name included, so the command splits off its own arguments.
            // The loop goes on, and every command of that name runs.
            command->Run(copy.c_str());
        }
    }
}

bool cQNDebugStream::SaveToFile(const cIQNString& path) {
    std::string bytes;
    {
        // The lock covers only the gathering of the text; it is released before the file is
        // written, so that writers to the log do not wait for the disk.
        cQNAutoLock<cQNLockable> lock(m_lock);
        for (const cQNString& line : m_lines) {
            bytes += line.Text();
            // The open last line gets a feed as well: a log filled with "a\n" is saved as "a\n\n".
            bytes += '\n';
        }
    }
    // Only into an existing regular file: a missing file, a folder or a symbolic link
    // planted under the name answers false and nothing is written.
    return plat::WriteIntoExistingFile(Copy(path).Text(), bytes);
}

// The log is usable from construction on, so the service steps from here to Reserved3 have nothing
// to do, and those with a result report success.
bool cQNDebugStream::Init() {
    return true;
}

bool cQNDebugStream::Tick(u32) {
    return true;
}

void cQNDebugStream::Install() {}

bool cQNDebugStream::Shutdown() {
    return true;
}

bool cQNDebugStream::Reserved1(u32) {
    return true;
}

bool cQNDebugStream::Reserved2() {
    return true;
}

bool cQNDebugStream::Reserved3() {
    return true;
}

void cQNDebugStream::ListCommands(const char* filter) {
    // Write takes this lock again further down, so it has to be re-entrant for the owning thread.
    cQNAutoLock<cQNLockable> lock(m_lock);
    const bool all = !filter || !*filter;
    if (all) {
        Write(kFrame);
        Write("Current Commands:\n");
    }
    for (cIQNDebugCommand* command : m_commands) {
        cQNString name;
        cQNString usage;
        command->GetName(name);
        command->GetUsage(usage);
        // A filter has to equal the whole name, case included; a null or empty one lists all
        // commands between two frames.
        if (all || name.Text() == filter) {
            cQNString entry;
            cQNString::Format(&entry, "%s - usage: %s", name.c_str(), usage.c_str());
            Write(entry.c_str());
        }
    }
    if (all) {
        Write(kFrame);
    }
}

// Appends to words without clearing it, but counts only the words of this line. Only blanks
// separate, and a run of them counts as one: "  say  hi" gives 2, while a tab stays part of its
// word.
u32 cQNDebugStream::SplitLine(const cIQNString& line, std::vector<cQNString>& words) {
    cQNAutoLock<cQNLockable> lock(m_lock);
    const std::string text = Copy(line).Text();
    u32 n = 0;
    size_t p = 0;
    while (p < text.size()) {
        size_t start = text.find_first_not_of(' ', p);
        if (start == std::string::npos) {
            break;
        }
        size_t end = text.find(' ', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        words.emplace_back(text.substr(start, end - start));
        ++n;
        p = end;
    }
    return n;
}

u32 cQNDebugStream::GetLineCount() {
    cQNAutoLock<cQNLockable> lock(m_lock);
    return static_cast<u32>(m_lines.size());
}

cQNString cQNDebugStream::GetLine(u32 i) {
    cQNAutoLock<cQNLockable> lock(m_lock);
    // Returned by value, so the text stays good after the lock is gone and the line is dropped;
    // past the end it is an empty string.
    return i < m_lines.size() ? m_lines[i] : cQNString();
}

bool cQNDebugStreamW95::SetFont(const cIQNString&, i32) {
    return false;
}

void cQNDebugStreamW95::Show() {
    m_shown = true;
    Write("Debug Window Shown.\n");
}

void cQNDebugStreamW95::Hide() {
    // Written before the flag falls, the reverse of Show, so both messages are logged while
    // m_shown is true.
    Write("Debug Window Hidden.\n");
    m_shown = false;
}
