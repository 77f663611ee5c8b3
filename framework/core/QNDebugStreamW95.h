// The framework's in-memory log.
#pragma once

#include "QNString.h"
#include "QNSystemService.h"

#include <deque>

enum : u32 { kCLSID_QNDebugStream = 0xC07320D3 };

class cIQNDebugStream : public cIQNUnknown {
public:
    virtual bool Write(const char* text) = 0;
    virtual bool Hide() = 0;
    virtual bool SaveToFile(const char* path) = 0;

protected:
    ~cIQNDebugStream() = default;
};

class cQNDebugStream : public cIQNDebugStream, public cQNSystemService {
public:
    cQNDebugStream();
    ~cQNDebugStream() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Write(const char* text) override;
    bool Hide() override;
    bool SaveToFile(const char* path) override;

    bool Init() override;
    bool Shutdown() override;

    u32 GetLineCount();
    cQNString GetLine(u32 i);

private:
    std::deque<cQNString> m_lines;
};

class cQNDebugStreamW95 : public cQNDebugStream {
public:
    bool Hide() override;

private:
    bool m_shown = false;
};
