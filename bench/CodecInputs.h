// The four inputs of the codec benchmarks, also packed in shortened form by the codec's
// tests: random bytes, words, a rendered 5-6-5 picture and two letters.
#pragma once

#include "SpritePicture.h"

#include "framework/core/QNTypes.h"

#include <random>
#include <string>
#include <vector>

namespace codecinputs {

// The fixed seed gives the same bytes on each run; a byte is the low eight bits of one draw.
inline std::vector<u8> RandomBytes(size_t size = 4 << 20) {
    std::mt19937 random(1);
    std::vector<u8> bytes(size);
    for (auto& b : bytes) {
        b = static_cast<u8>(random());
    }
    return bytes;
}

inline std::vector<u8> Words(size_t size = 4 << 20) {
    static const char* const kWords[] = {
        "the",    "of",       "and",    "to",      "in",      "is",     "was",   "for",    "that",
        "with",   "as",       "on",     "by",      "at",      "from",   "house", "roof",   "wall",
        "street", "block",    "tower",  "brick",   "window",  "door",   "stone", "garden", "city",
        "park",   "river",    "bridge", "market",  "square",  "corner", "north", "south",  "east",
        "west",   "building", "editor", "texture", "palette", "column", "lot",   "sprite"};
    std::mt19937 random(2);
    std::vector<u8> text;
    // The last pass can start at size - 1 and add the eight letters of "building" and a separator,
    // ending at size + 8, so the 16 spare bytes keep the buffer from being reallocated.
    text.reserve(size + 16);
    while (text.size() < size) {
        const std::string word = kWords[random() % std::size(kWords)];
        text.insert(text.end(), word.begin(), word.end());
        const u32 pick = random() % 16;
        // Of 16 equally likely picks one gives a newline, one a comma and 14 a space.
        text.push_back(pick == 0 ? '\n' : pick == 1 ? ',' : ' ');
    }
    // Cuts the overshoot, possibly in mid-word, so the length is exact.
    text.resize(size);
    return text;
}

// Rows [firstRow, endRow) of the 1024 x 1024 sprite-like picture of 5-6-5 pixels.
inline std::vector<u8> Picture(int firstRow = 0, int endRow = 1024) {
    constexpr int kSide = 1024;
    const std::vector<u16> pixels = SpritePicture(kSide, kSide);
    std::vector<u8> bytes;
    // Starting with size_t keeps the product out of int. The rows must lie within 0 to 1024, since
    // the index is not checked.
    for (size_t i = size_t{1} * firstRow * kSide; i < size_t{1} * endRow * kSide; ++i) {
        // Low byte first: 0xF81F is stored as 1F, F8.
        bytes.push_back(static_cast<u8>(pixels[i]));
        bytes.push_back(static_cast<u8>(pixels[i] >> 8));
    }
    return bytes;
}

inline std::vector<u8> TwoLetters(size_t size = 1 << 20) {
    std::mt19937 random(4);
    std::vector<u8> bytes(size);
    for (auto& b : bytes) {
        // The index is 0 or 1, so the literal's closing null is not picked.
        b = "ab"[random() % 2];
    }
    return bytes;
}

} // namespace codecinputs
