// The program's command line, split into arguments once at start-up.
#pragma once

#include "QNString.h"

#include <vector>

enum : u32 { kIID_QNCommandLine = 0xA31E539C };

class cQNCommandLine : public cIQNUnknown {
public:
    cQNCommandLine() = default;
    explicit cQNCommandLine(const char* text);
    cQNCommandLine(const cQNCommandLine& other);
    cQNCommandLine& operator=(const cQNCommandLine& other);

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    virtual const char* GetArg(u32 i);
    virtual u32 GetCount();
    virtual i32 FindExact(cIQNString* text);
    // Index of the first argument that contains the text anywhere, or -1, also for empty text;
    // FindExact wants the whole argument in the same case.
    virtual i32 Find(cIQNString* text, bool caseSensitive);
    virtual bool GetNamedOption(cIQNString* name, cIQNString* out, bool stripQuotes);
    virtual bool GetOption(char letter, cIQNString* out, bool stripQuotes);
    virtual bool GetText(cIQNString* out);
    virtual ~cQNCommandLine() = default;
    // Points into the object's own list, so a change made through it shows in later lookups; null
    // past the end.
    virtual cQNString* GetArgString(u32 i);

    // Copies the arguments and the text of another command line.
    void CopyFrom(const cQNCommandLine& other);

private:
    void Split();
    void AddArgument(std::string arg);

    // Starts at 0: the first reference has to be taken with AddRef.
    u32 m_count = 0;
    std::vector<cQNString> m_args;
    // Still has the quotes that splitting removes from the arguments.
    cQNString m_text;
};
