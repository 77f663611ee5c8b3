// The table of resource types and the file extensions that stand for them in a directory
// segment.
#pragma once

#include "QNResKey.h"

#include "framework/core/QNString.h"
#include "framework/core/QNUnknown.h"

#include <map>

enum : u32 { kIID_QNDBExtensionTable = 128 };

// The first n characters of two zero-terminated texts compared without regard to case by
// the runtime locale; the comparison ends at the end of both.
bool QNEqualNoCase(const char* a, const char* b, size_t n);

class cQNDBExtensionTable : public cQNRefCounted {
public:
    cQNDBExtensionTable() = default;

    // Answers 1 and 128.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    // One extension (without the dot) per type: false when the type has one already.
    virtual bool AddType(u32 type, cQNString* extension);
    // The first type, in type order, whose extension equals the given one over the given
    // one's length, ignoring case.
    virtual bool TypeForExtension(cIQNString* extension, u32* out);
    virtual bool ExtensionForType(const sQNResKey* key, cIQNString* out);
    virtual void Clear();
    virtual void CopyFrom(cQNDBExtensionTable* other);
    ~cQNDBExtensionTable() override = default;

    // Adds the items of a "dbdfseg" locator entry: "type:extension" separated by ",", the
    // type hexadecimal when it begins with 0x or 0X or holds a letter a to f, else decimal.
    // Items that do not read so are skipped.
    void AddItems(const std::string& items);

private:
    std::map<u32, cQNString> m_types;
};
