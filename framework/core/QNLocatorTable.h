// Text entries "scheme://host/rest" through which libraries announce things to the program.
#pragma once

#include "QNString.h"

#include <map>
#include <string>
#include <utility>

enum : u32 { kIID_IQNLocatorTable = 0xA237613C };

// Called for each entry of a scheme; its answer is not used.
using QNLocatorCallback = bool (*)(const cQNString* host, const cQNString* rest, void* context);

class cIQNLocatorTable : public cIQNUnknown {
public:
    virtual bool Add(cIQNString* text) = 0;
    virtual bool Remove(cIQNString* text) = 0;
    virtual bool Find(const char* scheme, cIQNString* host, cIQNString* rest) = 0;
    virtual bool Compose(const char* scheme, cIQNString* host, cIQNString* rest,
                         cIQNString* out) = 0;
    virtual bool ForEach(const char* scheme, QNLocatorCallback callback, void* context) = 0;

protected:
    ~cIQNLocatorTable() = default;
};

class cQNLocatorTable : public cIQNLocatorTable {
public:
    cQNLocatorTable() = default;
    cQNLocatorTable(const cQNLocatorTable&) = delete;
    cQNLocatorTable& operator=(const cQNLocatorTable&) = delete;
    virtual ~cQNLocatorTable() = default;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    // A text without "://", or without the '/' after the host, is refused.
    bool Add(cIQNString* text) override;
    // Takes out the first entry equal in scheme, host and rest; answers whether there was one.
    bool Remove(cIQNString* text) override;
    bool Find(const char* scheme, cIQNString* host, cIQNString* rest) override;
    bool Compose(const char* scheme, cIQNString* host, cIQNString* rest, cIQNString* out) override;
    bool ForEach(const char* scheme, QNLocatorCallback callback, void* context) override;

private:
    // Entries of one scheme keep the order in which they were added.
    std::multimap<std::string, std::pair<cQNString, cQNString>> m_entries;
    u32 m_count = 0;
};
