/*
 * Reads and writes the entries of an INI file in two ways. Single keys and key lists go through
 * the platform's profile calls, while EnumSection parses the file itself with an index from
 * upper-case section names to file offsets. The index and the open file are kept between
 * enumerations, so each write and each change of name first drops both through CloseParse. Binary
 * values are stored as hex text, converted by the two free functions at the end.
 */
#include "QNIniFile.h"

#include "platform/PlatProfile.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Passed as the default answer to tell a missing key from an empty value. A stored value must
// therefore differ from this text, or it reads as missing.
const char kNotFound[] = "NOT FOUND";
const char kNoEntries[] = "NO ENTRIES";
constexpr u32 kIntMissing = 0xF000000F;
constexpr u32 kLinePiece = 40;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Removes spaces only, so a tab at the end stays. A text of nothing but spaces becomes empty.
void TrimTrailingBlanks(std::string& text) {
    size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
}

} // namespace

cQNIniFile::cQNIniFile() = default;

cQNIniFile::cQNIniFile(const cQNString& fileName) : m_fileName(fileName) {}

cQNIniFile::~cQNIniFile() {
    CloseParse();
}

// The offsets in the index belong to the file as it was, so index and handle are dropped together.
// The next EnumSection opens the file and builds both again.
void cQNIniFile::CloseParse() {
    if (m_file.IsOpen()) {
        m_file.Close();
    }
    m_sectionIndex.clear();
    m_indexLoaded = false;
}

void cQNIniFile::SetFileName(const cQNString& fileName) {
    CloseParse();
    m_fileName = fileName;
}

cIQNString* cQNIniFile::GetFileName() {
    return &m_fileName;
}

// A write replaces the file through a new one, so the own parse lets go of the old file
// and reads the new one at its next enumeration.
bool cQNIniFile::WriteString(const cQNString& section, const cQNString& key,
                             const cQNString& value) {
    if (section.IsEmpty() || key.IsEmpty()) {
        return false;
    }
    CloseParse();
    // An empty value is passed as null, which the Windows profile call takes as an order to remove
    // the key.
    return plat::WritePrivateProfileString(
        section.c_str(), key.c_str(), value.IsEmpty() ? nullptr : value.c_str(), m_fileName.Text());
}

bool cQNIniFile::ReadString(const cQNString& section, const cQNString& key, cQNString& value) {
    std::vector<char> buffer(1024);
    for (;;) {
        const u32 size = static_cast<u32>(buffer.size());
        u32 length = plat::GetPrivateProfileString(section.c_str(), key.c_str(), kNotFound,
                                                   buffer.data(), size, m_fileName.Text());
        // A cut-off value fills the buffer and reports its size less 1, for example 1023 of 1024.
        // The buffer is then doubled and the read repeated. A value of exactly 1023 characters
        // costs one extra round and is read whole.
        if (length != size - 1) {
            break;
        }
        buffer.assign(buffer.size() * 2, '\0');
    }
    value = cQNString(buffer.data());
    if (std::strcmp(value.c_str(), kNotFound) == 0) {
        value = cQNString();
        return false;
    }
    return true;
}

// Answers true once the section is found, even when it has no entries, and false when the file
// cannot be opened or the section is not there. The callback gets pointers to local strings that
// last only for the call.
bool cQNIniFile::EnumSection(const cQNString& section, QNIniEnumCallback callback, void* context) {
    if (!m_indexLoaded) {
        m_sectionIndex.clear();
        if (!m_file.IsOpen()) {
            m_file.SetPath(&m_fileName);
            if (!m_file.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead)) {
                return false;
            }
        }
        BuildSectionIndex();
        m_indexLoaded = true;
    }
    cQNString name(section);
    // The index holds upper-case names, so the search ignores case.
    name.ToUpper();
    auto it = m_sectionIndex.find(name.Text());
    if (it == m_sectionIndex.end()) {
        return false;
    }
    // The offset is that of the header line itself, so the first ReadLine only steps over it. The
    // size is taken anew before that, since ReadLine uses m_fileSize as its limit.
    m_file.SeekTo(it->second);
    m_fileSize = m_file.GetSize();
    cQNString line;
    if (!ReadLine(line)) {
        return true;
    }
    while (m_file.GetPosition() < m_fileSize) {
        if (!ReadLine(line)) {
            break;
        }
        const std::string& text = line.Text();
        if (text.empty() || text[0] == ';') {
            continue;
        }
        if (text[0] == '[') {
            break;
        }
        // A line without '=' or with an empty key or value ends the enumeration, unlike blank
        // lines and comments, which are skipped. Only spaces at the end are cut: "A = b" gives the
        // key "A" and the value " b".
        size_t equals = text.find('=');
        if (equals == std::string::npos) {
            break;
        }
        std::string key = text.substr(0, equals);
        std::string value = text.substr(equals + 1);
        TrimTrailingBlanks(key);
        TrimTrailingBlanks(value);
        if (key.empty() || value.empty()) {
            break;
        }
        if (callback) {
            cQNString keyText(key);
            cQNString valueText(value);
            callback(&keyText, &valueText, context);
        }
    }
    return true;
}

// A null key makes the profile call list the section's key names, each closed by a null character.
// Every value is then read on its own through ReadString.
bool cQNIniFile::EnumSectionKeys(const cQNString& section, QNIniEnumCallback callback,
                                 void* context) {
    std::vector<char> buffer(2048);
    u32 length = 0;
    for (;;) {
        const u32 size = static_cast<u32>(buffer.size());
        length = plat::GetPrivateProfileString(section.c_str(), nullptr, kNoEntries, buffer.data(),
                                               size, m_fileName.Text());
        // A cut-off list reports the buffer size less 2, not less 1 as for a single value: 2046
        // for 2048. The buffer then grows by 2048 and the list is read again.
        if (length != size - 2) {
            break;
        }
        buffer.assign(buffer.size() + 2048, '\0');
    }
    if (length == 0 || std::strcmp(buffer.data(), kNoEntries) == 0) {
        return false;
    }
    u32 position = 0;
    while (position < length) {
        const char* key = buffer.data() + position;
        const size_t keyLength = strnlen(key, length - position);
        if (keyLength == 0) {
            break;
        }
        cQNString keyText(key, static_cast<u32>(keyLength));
        cQNString value;
        if (ReadString(section, keyText, value) && callback) {
            callback(&keyText, &value, context);
        }
        // Steps over the name and its null. With the names "A" and "BC" the positions run 0, 2 and
        // 5.
        position += static_cast<u32>(keyLength) + 1;
    }
    return true;
}

bool cQNIniFile::WriteInt(const cQNString& section, const cQNString& key, i32 value) {
    if (section.IsEmpty() || key.IsEmpty()) {
        return false;
    }
    // The longest number, -2147483648, needs 11 characters and a null.
    char text[16];
    std::snprintf(text, sizeof text, "%" PRId32, value);
    CloseParse();
    return plat::WritePrivateProfileString(section.c_str(), key.c_str(), text, m_fileName.Text());
}

bool cQNIniFile::WriteBinary(const cQNString& section, const cQNString& key, const void* data,
                             u32 count) {
    if (count == 0 || !data) {
        return false;
    }
    CloseParse();
    // Two digits for each byte, so 3 bytes give 6 characters. The cast comes before the doubling
    // so that the product is not cut to 32 bits, and the string supplies the closing null that
    // QNBytesToHex does not write.
    std::string text(static_cast<size_t>(count) * 2, '0');
    QNBytesToHex(static_cast<const u8*>(data), count, text.data());
    return plat::WritePrivateProfileString(section.c_str(), key.c_str(), text.c_str(),
                                           m_fileName.Text());
}

bool cQNIniFile::ReadInt(const cQNString& section, const cQNString& key, u32* out) {
    u32 value = plat::GetPrivateProfileInt(section.c_str(), key.c_str(),
                                           static_cast<i32>(kIntMissing), m_fileName.Text());
    if (value == kIntMissing) {
        return false;
    }
    // out may be null when the caller only wants to know whether the key is there.
    if (out) {
        *out = value;
    }
    return true;
}

// Answers the number of bytes stored, 0 on any failure. After a 0 the buffer may still have been
// written to, because a wrong digit is noticed only while converting.
u32 cQNIniFile::ReadBinary(const cQNString& section, const cQNString& key, void* buffer,
                           u32 capacity) {
    cQNString text;
    if (!buffer || !ReadString(section, key, text)) {
        return 0;
    }
    // Text longer than the buffer is cut to fit: with 10 digits and a capacity of 4, 8 digits are
    // used and 4 bytes come out. The 64-bit product cannot wrap for a large capacity.
    const u64 digits = std::min<u64>(text.Size(), static_cast<u64>(capacity) * 2);
    if (digits == 0 || digits % 2 != 0) {
        return 0;
    }
    if (!QNHexToBytes(text.c_str(), static_cast<u32>(digits), static_cast<u8*>(buffer))) {
        return 0;
    }
    return static_cast<u32>(digits / 2);
}

// The block comes from malloc, so the caller must release it with free. On a failure out is null
// and the answer is 0.
u32 cQNIniFile::ReadBinaryAlloc(const cQNString& section, const cQNString& key, void** out) {
    if (!out) {
        return 0;
    }
    *out = nullptr;
    cQNString text;
    if (!ReadString(section, key, text)) {
        return 0;
    }
    const u32 digits = text.Size();
    if (digits == 0 || digits % 2 != 0) {
        return 0;
    }
    u8* block = static_cast<u8*>(std::malloc(digits / 2));
    if (!block) {
        return 0;
    }
    if (!QNHexToBytes(text.c_str(), digits, block)) {
        std::free(block);
        return 0;
    }
    *out = block;
    return digits / 2;
}

bool cQNIniFile::BuildSectionIndex() {
    if (!m_file.IsOpen()) {
        return false;
    }
    m_file.SeekToBegin();
    m_fileSize = m_file.GetSize();
    for (;;) {
        // Taken before the line is read, so the index points at the header and not behind it.
        const u32 start = m_file.GetPosition();
        if (start == 0xFFFFFFFF || start >= m_fileSize) {
            break;
        }
        cQNString line;
        if (!ReadLine(line)) {
            break;
        }
        const std::string& text = line.Text();
        if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
            cQNString name(text.substr(1, text.size() - 2));
            name.ToUpper();
            // emplace leaves an existing entry alone, so the first of two sections with the same
            // name is the one enumerated.
            m_sectionIndex.emplace(name.Text(), start);
        }
    }
    return true;
}

// Reads in pieces of 40 bytes up to a line end: a carriage return (with the line feed that
// follows it) or a line feed alone, so files saved with either convention read the same.
// Only bytes actually read make the line: a file that has shrunk since its size was taken
// ends the line, and a read that brings nothing ends the enumeration.
bool cQNIniFile::ReadLine(cQNString& out) {
    std::string line;
    out = cQNString();
    const u32 start = m_file.GetPosition();
    if (start == 0xFFFFFFFF) {
        return false;
    }
    u32 position = start;
    for (;;) {
        const u32 remaining = position < m_fileSize ? m_fileSize - position : 0;
        const bool last = remaining <= kLinePiece;
        const u32 want = last ? remaining : kLinePiece;
        // Two bytes more than a piece, for the line end that may be added below.
        char piece[kLinePiece + 2];
        u32 got = want;
        if (want == 0 || !m_file.ReadSome(piece, &got) || got == 0) {
            out = cQNString(line);
            return false;
        }
        u32 length = got;
        // The last line of a file may lack a line end, so one is added in memory and the search
        // below always finds an end there.
        if (last || got < want) {
            piece[length++] = '\r';
            piece[length++] = '\n';
        }
        u32 at = 0;
        while (at < length && piece[at] != '\r' && piece[at] != '\n') {
            ++at;
        }
        if (at == length) {
            // No line end in the whole piece: keep it and read on. A piece with the added line end
            // cannot come here, so length equals got.
            line.append(piece, length);
            position += got;
            continue;
        }
        line.append(piece, at);
        // A bare line feed is the whole line end; a carriage return takes the line feed after it.
        bool lineFeed = false;
        if (piece[at] == '\r') {
            if (at + 1 < length) {
                lineFeed = piece[at + 1] == '\n';
            } else {
                // The carriage return was the last byte of the piece, so one more byte must be
                // read to see whether a line feed follows.
                char next = 0;
                u32 one = 1;
                lineFeed = m_file.ReadSome(&next, &one) && one == 1 && next == '\n';
            }
        }
        // The pieces read ahead of the line, so the position is set back to the start of the next
        // one. A line "a=b" at 100 with both end characters leads to 100 + 3 + 1 + 1 = 105. After
        // a last line without an end, the position lies past the file size, which stops the
        // callers' loops.
        m_file.SeekTo(start + static_cast<u32>(line.size()) + 1 + (lineFeed ? 1 : 0));
        out = cQNString(line);
        return true;
    }
}

bool cQNIniFile::HasSection(const cQNString& section) {
    // The contents do not matter, only whether anything was copied, so a tiny buffer will do. A
    // section without entries answers false.
    char buffer[4];
    return plat::GetPrivateProfileSection(section.c_str(), buffer, sizeof buffer,
                                          m_fileName.Text()) > 0;
}

// Reads base 16 when the text starts with 0x or holds a letter from a to f anywhere, otherwise
// base 10: "12" gives 12, "1A" gives 26 and "0x10" gives 16. Reading stops at the first character
// that is no digit of the base, and null or no digits give 0.
u32 QNStringToInteger(const char* text) {
    if (!text) {
        return 0;
    }
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
    } else {
        for (const char* p = text; *p; ++p) {
            if ((*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F')) {
                base = 16;
                break;
            }
        }
    }
    const char* p = text;
    while (IsSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) {
        p += 2;
    }
    u64 value = 0;
    bool overflow = false;
    for (;; ++p) {
        int digit = HexDigit(*p);
        if (digit < 0 || digit >= base) {
            break;
        }
        value = value * static_cast<u64>(base) + static_cast<u64>(digit);
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            // Holding the value at the 32-bit limit keeps the 64-bit product from wrapping however
            // many digits follow. The flag makes the result 0xFFFFFFFF whatever the sign.
            value = 0xFFFFFFFFull;
        }
    }
    if (overflow) {
        return 0xFFFFFFFF;
    }
    const u32 magnitude = static_cast<u32>(value);
    // A negative number is answered in two's complement, so "-1" gives 0xFFFFFFFF.
    return negative ? 0u - magnitude : magnitude;
}

// out must have room for 2 * count characters, and no closing null is written. The byte 0x3F
// becomes "3F".
void QNBytesToHex(const u8* data, u32 count, char* out) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (u32 i = 0; i < count; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0xF];
    }
}

// An odd number of digits is refused before anything is written. A wrong digit counts as 0 and the
// conversion goes on, so "G5" stores 0x05 and the answer is false.
bool QNHexToBytes(const char* text, u32 digits, u8* out) {
    if (digits % 2 != 0) {
        return false;
    }
    bool valid = true;
    for (u32 i = 0; i < digits / 2; ++i) {
        int high = HexDigit(text[2 * i]);
        int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            valid = false;
        }
        out[i] = static_cast<u8>(((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low));
    }
    return valid;
}
