// The framework's exception: thrown only for fatal framework failures.
#pragma once

#include "QNString.h"

class cIQNException : public cIQNUnknown {
public:
    virtual const char* GetMessage() = 0;
    virtual const char* GetFile() = 0;
    virtual u32 GetLine() = 0;
    // Public and virtual, so whoever holds only the interface can destroy the exception, and
    // Release deletes the whole object.
    virtual ~cIQNException() = default;
};

class cKXException : public cIQNException {
public:
    explicit cKXException(const cQNString& message);
    cKXException(const cQNString& message, const cQNString& file, u32 line);
    cKXException(const cKXException& other);
    cKXException& operator=(const cKXException&) = delete;
    ~cKXException() override = default;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    const char* GetMessage() override;
    const char* GetFile() override;
    u32 GetLine() override;

private:
    // Starts at 0, so the creator holds no reference: the first AddRef makes it 1, and the Release
    // that matches it deletes the object.
    u32 m_count = 0;
    cQNString m_message;
    cQNString m_file;
    u32 m_line = 0;
};
