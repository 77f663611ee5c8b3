// A record over a byte vector, for the tests and the fuzz targets: writes append, reads start
// at the front and stop at the end.
#pragma once

#include "framework/resources/QNDBRecord.h"

#include <cstring>
#include <vector>

namespace restest {

class cBytesRecord : public cQNDBRecord {
public:
    cBytesRecord() = default;
    explicit cBytesRecord(std::vector<u8> bytes) : m_bytes(std::move(bytes)) {}

    bool GetSize(u32* out) override {
        if (out) {
            *out = static_cast<u32>(m_bytes.size());
        }
        return true;
    }
    bool Read(void* buffer, u32 byteCount) override {
        if (byteCount > m_bytes.size() - m_position) {
            return false;
        }
        if (byteCount > 0) {
            std::memcpy(buffer, m_bytes.data() + m_position, byteCount);
        }
        m_position += byteCount;
        return true;
    }
    bool Write(const void* buffer, u32 byteCount) override {
        const u8* bytes = static_cast<const u8*>(buffer);
        m_bytes.insert(m_bytes.end(), bytes, bytes + byteCount);
        return true;
    }

    const std::vector<u8>& Bytes() const { return m_bytes; }
    size_t Position() const { return m_position; }

protected:
    u64 GetBytesLeft() override { return m_bytes.size() - m_position; }

private:
    std::vector<u8> m_bytes;
    size_t m_position = 0;
};

} // namespace restest
