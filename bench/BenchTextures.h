// Four generated 64 x 64 textures in a library, for the benchmarks that paint buildings.
#pragma once

#include "editor/model/TextureLibrary.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"

#include <string>

// Each texture is its own gradient; their names start with the prefix.
inline void MakeBenchTextures(cTextureLibrary& library, cIQNDisplay* display,
                              const std::string& prefix, cTextureEntry* out[4]) {
    for (u32 t = 0; t < 4; ++t) {
        cQNBuffer* image = nullptr;
        display->CreateBuffer(&image);
        image->Init(64, 64, sQNPixelFormat(10), nullptr, {}, 0, false);
        image->Lock(0x40);
        for (u32 y = 0; y < 64; ++y) {
            u32* row = reinterpret_cast<u32*>(image->GetBits() + u64{y} * image->GetPitch());
            for (u32 x = 0; x < 64; ++x) {
                row[x] = 0xFF000000u | ((x * 4 + t * 60) << 16 & 0xFF0000) |
                         ((y * 4) << 8 & 0xFF00) | ((x ^ y) * 4 & 0xFF);
            }
        }
        image->Unlock(0x40);
        const sQNRect rect{0, 0, 64, 64};
        const std::string name = prefix + std::to_string(t) + ".tga";
        library.CreateEntry(library.MakeTextureId(1), 0, image, cQNString(name), rect, rect);
        out[t] = library.FindByName(cQNString(name));
    }
}
