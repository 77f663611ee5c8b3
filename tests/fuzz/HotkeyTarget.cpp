#include "FuzzTargets.h"

#include "framework/windows/QNHotkeyTable.h"
#include "tests/support/MemoryRecord.h"

#include <algorithm>
#include <cstdlib>

namespace voxfuzz {

int HotkeyTarget(const uint8_t* data, size_t size) {
    auto* table = new cQNHotkeyTable();
    table->AddRef();
    voxtest::cMemoryRecord stream(std::vector<u8>(data, data + size));
    if (!table->Load(&stream)) {
        std::abort();
    }
    // A binding per carriage return at most, each of a key below 256 with modifier bits only.
    const size_t lines = static_cast<size_t>(std::count(data, data + size, '\r'));
    if (table->GetBindings().size() > lines) {
        std::abort();
    }
    for (const auto& [code, message] : table->GetBindings()) {
        if ((code & 0xFFFF) > 7 || (code >> 16) > 255) {
            std::abort();
        }
    }
    table->Release();
    return 0;
}

} // namespace voxfuzz
