// Our own sound files for tests, benchmarks and fuzz seeds: RIFF WAVE files of every
// shape the reader meets (and the damaged ones it must refuse), and an XA encoder that
// chooses a filter and a shift for each block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundgen {

constexpr uint32_t FourCC(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

struct WaveSpec {
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    uint32_t frames = 2205;
    uint32_t fmtSize = 16; // 16, 18 or 40: the bytes past 16 are zero
    uint32_t riffForm = FourCC("WAVE");
    bool listBeforeData = false; // a LIST chunk between "fmt " and "data"
    bool oddBeforeData = false;  // a chunk of odd size, with its pad byte
    bool junkBeforeFmt = false;
    bool noData = false;
    int64_t claimedDataSize = -1; // the "data" size field; -1: the real size
    uint16_t alignOverride = 0;   // 0: channels x bits / 8
    uint32_t averageOverride = 0; // 0: rate x align
    std::vector<uint8_t> samples; // empty: Pattern()
};

// Deterministic sample bytes: a tone with some noise, different in each channel.
std::vector<uint8_t> Pattern(uint16_t bits, uint16_t channels, uint32_t frames, uint32_t seed);
std::vector<int16_t> Pattern16(uint16_t channels, uint32_t frames, uint32_t seed,
                               int amplitude = 12000);

std::vector<uint8_t> MakeWave(const WaveSpec& recipe);

struct XASpec {
    uint16_t channels = 1;
    uint32_t rate = 22050;
    std::vector<int16_t> samples; // interleaved
    int maxFilter = 3;            // filters 0..maxFilter are tried
    int maxShift = 12;            // shifts 0..maxShift are tried
    char magic[4] = {'X', 'A', 0, 0};
    int64_t claimedSize = -1; // the header's decoded size; -1: what the blocks give
};

// Header and blocks; a partial last block is padded with zero codes.
std::vector<uint8_t> EncodeXA(const XASpec& recipe);

// The header of the recipe and blocks of random bytes, filters 0 to 3 and every shift: the
// decoded values wander past 16 bits.
std::vector<uint8_t> RandomXA(const XASpec& recipe, uint32_t blocks, uint32_t seed);

// The XA decoding of one code as the format defines it (the encoder's own model).
struct XAChannel {
    int32_t p1 = 0;
    int32_t p2 = 0;
    int32_t Decode(int filter, int shift, int code);
};

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace soundgen
