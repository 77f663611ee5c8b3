// The framework's reference-counted text object and its small text helpers.
#pragma once

#include "QNUnknown.h"

#include <string>

// Lets callers share text through a counted interface without depending on the class that stores
// it.
class cIQNString : public cIQNUnknown {
public:
    virtual void Assign(const char* text, u32 length) = 0;
    virtual void Assign(const char* text) = 0;
    virtual const char* CStr() = 0;
    // Read this together with Length: an implementation may return null when the length is 0, as
    // cQNString does.
    virtual const char* Data() = 0;
    virtual u32 Length() = 0;
    virtual bool Equals(cIQNString* other) = 0;
    virtual void AssignFrom(cIQNString* other) = 0;
    virtual ~cIQNString() = default;
};

// Serves both as a plain value and as a counted heap object. The count starts at 0 and Release
// deletes the object, so Release must not be called on one that lives on the stack or inside
// another object.
class cQNString : public cIQNString {
public:
    cQNString() = default;
    // Not explicit, so literals convert wherever a cQNString is expected.
    cQNString(const char* text);
    cQNString(const char* text, u32 length);
    cQNString(const std::string& text);
    // Copies the text and takes no reference on other.
    cQNString(cIQNString* other);
    cQNString(const cQNString& other);
    cQNString& operator=(const cQNString& other);
    ~cQNString() override = default;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    void Assign(const char* text, u32 length) override;
    void Assign(const char* text) override;
    const char* CStr() override;
    const char* Data() override;
    u32 Length() override;
    bool Equals(cIQNString* other) override;
    void AssignFrom(cIQNString* other) override;

    // Helpers (non-virtual).
    cQNString NextToken(const char* separator);
    cQNString Left(u32 n) const;
    cQNString Right(u32 n) const;
    cQNString Mid(u32 pos, u32 n) const;
    cQNString& Append(const char* text);
    // Compares the first n characters of s; an s shorter than n does not match, and n = 0 matches
    // any text.
    bool StartsWith(const char* s, u32 n) const;
    bool EndsWith(const char* s, u32 n) const;
    void ToLower();
    void ToUpper();
    void TrimLeft();
    void TrimRight();
    void Trim();
    char CharAt(u32 i) const;

    // Formats into a buffer of 32768 bytes and keeps at most 32768 characters.
    static cQNString* Format(cQNString* out, const char* format, ...)
        __attribute__((format(printf, 2, 3)));

    // These accessors work on const objects, which the interface's non-const CStr and Length
    // cannot. The pointer holds only until the text changes.
    const char* c_str() const { return m_text.c_str(); }
    const std::string& Text() const { return m_text; }
    u32 Size() const { return static_cast<u32>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }

private:
    std::string m_text;
    u32 m_count = 0;
};
