// A record over a byte vector for tests and fuzz targets: reads stop at its end, writes
// append.
#pragma once

#include "framework/resources/QNDBRecord.h"

#include <cstring>
#include <vector>

namespace voxtest {

// Serves reads from a cursor that starts at the front of the vector, while writes go to the back
// and leave the cursor alone, so written bytes become readable after those already waiting.
class cMemoryRecord : public cQNDBRecord {
public:
    explicit cMemoryRecord(std::vector<u8> bytes = {}) : bytes(std::move(bytes)) {}

    bool GetSize(u32* out) override {
        *out = static_cast<u32>(bytes.size());
        return true;
    }
    bool Read(void* buffer, u32 count) override {
        // Counted before the range check, so refused reads count too.
        ++reads;
        // With 10 bytes and position 8, a count of 3 fails and moves nothing; 2 succeeds.
        if (position + count > bytes.size()) {
            return false;
        }
        if (count > 0) {
            std::memcpy(buffer, bytes.data() + position, count);
        }
        position += count;
        return true;
    }
    bool Write(const void* buffer, u32 count) override {
        const u8* data = static_cast<const u8*>(buffer);
        bytes.insert(bytes.end(), data, data + count);
        return true;
    }

    void Reset() {
        bytes.clear();
        position = 0;
        reads = 0;
    }

    std::vector<u8> bytes;
    size_t position = 0;
    int reads = 0;

protected:
    u64 GetBytesLeft() override { return bytes.size() - position; }
};

} // namespace voxtest
