// What the probes that compare a screenshot with their display buffer share: binary PPM
// files of 8-bit channels, a rectangle of a buffer written as one, and the comparison.
#pragma once

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

struct sPpmImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// A binary PPM of 8-bit channels; false for anything else.
inline bool ReadPpm(const char* path, sPpmImage* out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    if (!(in >> magic >> out->width >> out->height >> maximum) || magic != "P6" || maximum != 255 ||
        out->width <= 0 || out->height <= 0 || out->width > 10000 || out->height > 10000) {
        return false;
    }
    in.get();
    out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(out->rgb.data()),
                                     static_cast<std::streamsize>(out->rgb.size())));
}

// Compares a screenshot's crop with the dump, one 5/6-bit step allowed per channel, and
// checks that the dump holds both ink and its most frequent colour (the background).
inline int ComparePpm(const char* name, const char* shotPath, const char* dumpPath) {
    sPpmImage shot;
    sPpmImage dump;
    if (!ReadPpm(shotPath, &shot) || !ReadPpm(dumpPath, &dump) || shot.width != dump.width ||
        shot.height != dump.height) {
        std::fprintf(stderr, "%s: the images cannot be compared\n", name);
        return 1;
    }
    std::map<int, long> counts;
    for (size_t i = 0; i < dump.rgb.size(); i += 3) {
        ++counts[dump.rgb[i] << 16 | dump.rgb[i + 1] << 8 | dump.rgb[i + 2]];
    }
    int most = 0;
    long best = -1;
    for (const auto& [colour, n] : counts) {
        if (n > best) {
            most = colour;
            best = n;
        }
    }
    const int panel[3] = {most >> 16, (most >> 8) & 0xFF, most & 0xFF};
    long ink = 0;
    long background = 0;
    for (size_t i = 0; i < dump.rgb.size(); i += 3) {
        bool same = true;
        for (int k = 0; k < 3; ++k) {
            const int step = k == 1 ? 4 : 8;
            if (std::abs(shot.rgb[i + k] - dump.rgb[i + k]) > step) {
                std::fprintf(stderr, "%s: (%zu, %zu) shows %d %d %d, the buffer %d %d %d\n", name,
                             i / 3 % dump.width, i / 3 / dump.width, shot.rgb[i], shot.rgb[i + 1],
                             shot.rgb[i + 2], dump.rgb[i], dump.rgb[i + 1], dump.rgb[i + 2]);
                return 1;
            }
            same = same && dump.rgb[i + k] == panel[k];
        }
        (same ? background : ink) += 1;
    }
    std::printf("%s: %ld ink and %ld background pixels match\n", name, ink, background);
    return ink > 0 && background > 0 ? 0 : 1;
}

inline bool WritePpm(const char* path, cQNDisplayW95* display, cQNBuffer* buffer,
                     const sQNRect& r) {
    if (!buffer->Lock(0x80)) {
        return false;
    }
    std::ostringstream out;
    out << "P6\n" << (r.right - r.left) << " " << (r.bottom - r.top) << "\n255\n";
    for (i32 y = r.top; y < r.bottom; ++y) {
        for (i32 x = r.left; x < r.right; ++x) {
            u8 rgb[3];
            display->PixelToRGB(
                static_cast<u16>(buffer->GetPixel(static_cast<u32>(x), static_cast<u32>(y))),
                &rgb[0], &rgb[1], &rgb[2]);
            out.write(reinterpret_cast<const char*>(rgb), 3);
        }
    }
    buffer->Unlock(0x80);
    std::ofstream file(path, std::ios::binary);
    file << out.str();
    return static_cast<bool>(file);
}
