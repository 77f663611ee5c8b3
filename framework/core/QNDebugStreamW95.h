// The framework's in-memory log with a small command interpreter.
#pragma once

#include "QNString.h"
#include "QNSystemService.h"

#include <deque>
#include <vector>

enum : u32 { kCLSID_QNDebugStream = 0xC07320D3 };

// A command run by typing its name as the first word of a line.
class cIQNDebugCommand {
public:
    virtual void GetName(cIQNString& out) = 0;
    virtual void GetUsage(cIQNString& out) = 0;
    // The whole line as typed.
    virtual void Run(const char* line) = 0;

protected:
    ~cIQNDebugCommand() = default;
};

class cQNDebugCommand : public cIQNDebugCommand {
public:
    cQNDebugCommand(const cQNString& name, const cQNString& usage);
    virtual ~cQNDebugCommand();

    void GetName(cIQNString& out) override;
    void GetUsage(cIQNString& out) override;
    void Run(const char* line) override;

private:
    cQNString m_name;
    cQNString m_usage;
};

class cIQNDebugStream : public cIQNUnknown {
public:
    virtual void WriteString(const cIQNString& text) = 0;
    virtual bool Write(const char* text) = 0;
    virtual cIQNDebugStream& operator<<(const cIQNString& text) = 0;
    virtual cIQNDebugStream& operator<<(const char* text) = 0;
    // The stream takes no reference on a command and never deletes one.
    virtual void AddCommand(cIQNDebugCommand* command) = 0;
    virtual void RemoveCommand(cIQNDebugCommand* command) = 0;
    virtual void ExecuteCommand(const cIQNString& line) = 0;
    // Writes the log into an existing regular file from its start, one line feed after
    // each line; false when there is no such file.
    virtual bool SaveToFile(const cIQNString& path) = 0;

protected:
    ~cIQNDebugStream() = default;
};

class cQNDebugStream : public cIQNDebugStream, public cQNSystemService {
public:
    cQNDebugStream();
    ~cQNDebugStream() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    // Never deletes: the framework object owns the stream.
    u32 Release() override;
    void WriteString(const cIQNString& text) override;
    bool Write(const char* text) override;
    cIQNDebugStream& operator<<(const cIQNString& text) override;
    cIQNDebugStream& operator<<(const char* text) override;
    void AddCommand(cIQNDebugCommand* command) override;
    void RemoveCommand(cIQNDebugCommand* command) override;
    void ExecuteCommand(const cIQNString& line) override;
    bool SaveToFile(const cIQNString& path) override;

    bool Init() override;
    bool Tick(u32 n) override;
    void Install() override;
    bool Shutdown() override;

    virtual bool Reserved1(u32);
    virtual bool Reserved2();
    virtual bool Reserved3();
    // Lists the commands, framed, or only those named filter.
    virtual void ListCommands(const char* filter);
    // Words are runs of characters other than the blank; answers their number.
    virtual u32 SplitLine(const cIQNString& line, std::vector<cQNString>& words);

    // The log, oldest line first; the last line is the open one.
    u32 GetLineCount();
    cQNString GetLine(u32 i);

private:
    void TrimLog();

    std::deque<cQNString> m_lines;
    std::vector<cIQNDebugCommand*> m_commands;
};

class cQNDebugStreamW95 : public cQNDebugStream {
public:
    // There is no window to show the log in.
    virtual bool SetFont(const cIQNString& face, i32 size);
    virtual void Show();
    virtual void Hide();

    bool IsShown() const { return m_shown; }

private:
    bool m_shown = false;
};
