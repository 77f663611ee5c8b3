// A sprite-like picture of 5-6-5 pixels for the benchmarks: a magenta key background
// around a building of flat walls, gradients, windows and a little noise.
#pragma once

#include "framework/core/QNTypes.h"

#include <random>
#include <vector>

inline std::vector<u16> SpritePicture(int width, int height) {
    std::vector<u16> pixels(static_cast<size_t>(width) * height, 0xF81F);
    auto rgb = [](int r, int g, int b) {
        return static_cast<u16>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    };
    std::mt19937 random(3);
    const int top = height / 8;
    const int bottom = height - height / 8;
    const int roof = top + 272 * height / 1024;
    const int windows = top + 292 * height / 1024;
    const int middle = width / 2;
    for (int y = top; y < bottom; ++y) {
        const int half = (y - top) / 2;
        for (int x = middle - half; x < middle + half && x < width; ++x) {
            if (x < 0) {
                continue;
            }
            u16 colour;
            if (y < roof) {
                colour = rgb(160 + (y - top) / 4, 60, 40); // the roof: a vertical gradient
            } else if (x < middle) {
                colour = rgb(200, 190, 170); // a lit wall
            } else {
                colour = rgb(120, 110, 100); // the shaded wall
            }
            if ((x / 24 + y / 32) % 5 == 0 && y > windows) {
                colour = rgb(60, 90, 140 + (x % 24) * 4); // windows with a gradient
            }
            if (random() % 64 == 0) {
                colour ^= static_cast<u16>(random() & 0x0821); // texture noise
            }
            pixels[static_cast<size_t>(y) * width + x] = colour;
        }
    }
    return pixels;
}
