#include "FuzzTargets.h"

#include "editor/model/TextureLibrary.h"

#include <algorithm>
#include <cstdlib>

namespace voxfuzz {

int PaletteLayoutTarget(const uint8_t* data, size_t size) {
    std::vector<sPaletteCell> cells;
    cTextureLibrary::ParsePaletteLayout(reinterpret_cast<const char*>(data), size, &cells);
    // At most one cell a line, and a name never longer than its line.
    const size_t lines = static_cast<size_t>(std::count(data, data + size, '\n')) + 1;
    if (cells.size() > lines) {
        std::abort();
    }
    for (const sPaletteCell& cell : cells) {
        if (cell.name.Size() > size) {
            std::abort();
        }
    }
    return 0;
}

} // namespace voxfuzz
