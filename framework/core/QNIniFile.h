// Settings files: single values through the system's profile calls, whole sections
// through the object's own parse of the file.
#pragma once

#include "QNFile.h"
#include "QNString.h"

#include <map>
#include <string>

// Called for each entry of an enumeration; the result is not used.
using QNIniEnumCallback = bool (*)(const cQNString* key, const cQNString* value, void* context);

class cQNIniFile {
public:
    cQNIniFile();
    explicit cQNIniFile(const cQNString& fileName);
    cQNIniFile(const cQNIniFile&) = delete;
    cQNIniFile& operator=(const cQNIniFile&) = delete;
    virtual ~cQNIniFile();

    void SetFileName(const cQNString& fileName);
    cIQNString* GetFileName();

    // An empty value deletes the key; an empty section or key answers false.
    bool WriteString(const cQNString& section, const cQNString& key, const cQNString& value);
    // True when the key was found; a missing key leaves value empty.
    bool ReadString(const cQNString& section, const cQNString& key, cQNString& value);
    // The own parse: each "key=value" line of the section until a line without either.
    bool EnumSection(const cQNString& section, QNIniEnumCallback callback, void* context);
    // Every key of the section, read through the system.
    bool EnumSectionKeys(const cQNString& section, QNIniEnumCallback callback, void* context);
    bool WriteInt(const cQNString& section, const cQNString& key, i32 value);
    bool WriteBinary(const cQNString& section, const cQNString& key, const void* data, u32 count);
    // False for a missing key, and out stays untouched.
    bool ReadInt(const cQNString& section, const cQNString& key, u32* out);
    // The count of bytes decoded from the hexadecimal value, 0 on failure.
    u32 ReadBinary(const cQNString& section, const cQNString& key, void* buffer, u32 capacity);
    // As ReadBinary into a block made with malloc, which the caller frees; on failure 0
    // and out is null.
    u32 ReadBinaryAlloc(const cQNString& section, const cQNString& key, void** out);
    bool BuildSectionIndex();
    // One line of the open file, without its line end; false when a read brings nothing.
    bool ReadLine(cQNString& out);
    // True when the section exists and has at least one entry.
    bool HasSection(const cQNString& section);

private:
    void CloseParse();

    cQNString m_fileName;
    bool m_indexLoaded = false;
    std::map<std::string, u32> m_sectionIndex;
    cQNFile m_file;
    u32 m_fileSize = 0;
};

// Decimal, or hexadecimal after "0x" or when any letter a-f appears; 32-bit, with the
// 32-bit runtime's clamp to 0xFFFFFFFF on overflow.
u32 QNStringToInteger(const char* text);
// Writes 2 x count upper-case digits (no closing zero).
void QNBytesToHex(const u8* data, u32 count, char* out);
// Decodes digits / 2 bytes; false when any digit is invalid or digits is odd.
bool QNHexToBytes(const char* text, u32 digits, u8* out);
