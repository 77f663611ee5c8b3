/*
 * Builds WAVE and XA files as byte vectors in memory, and writes such vectors to disk. Integers go
 * out low byte first through two small helpers, and chunks are nested by finishing the inner body
 * before wrapping it. The XA encoder runs the same decoding step that defines the format, so its
 * predictions rest on decoded values and not on the source samples. Sample patterns and random
 * blocks come from seeded integer generators, so equal arguments repeat the same noise.
 */
#include "SoundFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace soundgen {

namespace {

// Bits above 16 are dropped: 0x1234 goes out as 34 12 whatever the host's byte order.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A negative claimed size stands for the real one. The pad byte follows the real body size and is
// not counted in the size field: 5 bytes of body give a size of 5 and 6 bytes of output. An
// enclosing chunk does count it, as part of its own body.
void Chunk(std::vector<uint8_t>& out, uint32_t id, const std::vector<uint8_t>& body,
           int64_t claimed = -1) {
    Put32(out, id);
    Put32(out, static_cast<uint32_t>(claimed >= 0 ? claimed : static_cast<int64_t>(body.size())));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) {
        out.push_back(0);
    }
}

// Prediction weights by filter number: filter 0 predicts nothing, filter 1 uses the last sample, 2
// and 3 the last two.
constexpr double kK0[4] = {0.0, 60.0 / 64.0, 115.0 / 64.0, 98.0 / 64.0};
constexpr double kK1[4] = {0.0, 0.0, -52.0 / 64.0, -55.0 / 64.0};

} // namespace

// The code is scaled by 2^(12 - shift) and added to the prediction. With filter 1, shift 10, code
// 3 and p1 = 64: 60 + 12 = 72. The result is not clamped to 16 bits, so the history can run beyond
// them.
int32_t XAChannel::Decode(int filter, int shift, int code) {
    const double d = shift <= 12 ? static_cast<double>(code * (1 << (12 - shift))) : 0.0;
    const double k0 = filter < 4 ? kK0[filter] : 0.0;
    const double k1 = filter < 4 ? kK1[filter] : 0.0;
    const int64_t r = static_cast<int64_t>(std::nearbyint(k0 * p1 + k1 * p2 + d));
    // The casts through unsigned types keep the low 32 bits of the sum.
    const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
    // p2 must take the old p1 before p1 is replaced.
    p2 = p1;
    p1 = s;
    return s;
}

std::vector<int16_t> Pattern16(uint16_t channels, uint32_t frames, uint32_t seed, int amplitude) {
    std::vector<int16_t> out;
    out.reserve(static_cast<size_t>(frames) * channels);
    uint32_t noise = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint16_t c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            // Each channel has a higher pitch than the one before; the seed picks one of seven
            // pitch offsets.
            const double tone = std::sin(i * (0.031 + 0.017 * c + 0.003 * (seed % 7))) * amplitude;
            // The upper half is used because the low bits of such a generator repeat after short
            // periods. The result spans -1000 to 1000 and is then scaled with the amplitude: at
            // 6000 it is halved.
            const int jitter = static_cast<int>((noise >> 16) % 2001) - 1000;
            out.push_back(static_cast<int16_t>(
                std::clamp(static_cast<int>(tone) + jitter * amplitude / 12000, -32768, 32767)));
        }
    }
    return out;
}

std::vector<uint8_t> Pattern(uint16_t bits, uint16_t channels, uint32_t frames, uint32_t seed) {
    const std::vector<int16_t> samples = Pattern16(channels, frames, seed);
    std::vector<uint8_t> out;
    for (int16_t s : samples) {
        if (bits == 8) {
            // 8-bit WAVE samples are unsigned around 128: -32768 becomes 0, 0 becomes 128, 32767
            // becomes 255.
            out.push_back(static_cast<uint8_t>((s >> 8) + 128));
        } else {
            Put16(out, static_cast<uint16_t>(s));
        }
    }
    return out;
}

// The overrides and the claimed size change header fields only; the sample bytes stay as they are.
std::vector<uint8_t> MakeWave(const WaveSpec& recipe) {
    const uint16_t align = recipe.alignOverride
                               ? recipe.alignOverride
                               : static_cast<uint16_t>(recipe.channels * recipe.bits / 8);
    const uint32_t average = recipe.averageOverride ? recipe.averageOverride : recipe.rate * align;
    std::vector<uint8_t> fmt;
    Put16(fmt, recipe.tag);
    Put16(fmt, recipe.channels);
    Put32(fmt, recipe.rate);
    Put32(fmt, average);
    Put16(fmt, align);
    Put16(fmt, recipe.bits);
    fmt.resize(recipe.fmtSize, 0);
    // Bytes 16 and 17 hold the size of the format extension: 0 for 18, 22 for 40.
    if (recipe.fmtSize >= 18) {
        fmt[16] = static_cast<uint8_t>(recipe.fmtSize - 18);
    }
    std::vector<uint8_t> body;
    Put32(body, recipe.riffForm);
    if (recipe.junkBeforeFmt) {
        Chunk(body, FourCC("JUNK"), std::vector<uint8_t>(12, 0));
    }
    Chunk(body, FourCC("fmt "), fmt);
    if (recipe.listBeforeData) {
        std::vector<uint8_t> list;
        Put32(list, FourCC("INFO"));
        std::vector<uint8_t> name = {'v', 'o', 'x', 0};
        Chunk(list, FourCC("INAM"), name);
        Chunk(body, FourCC("LIST"), list);
    }
    if (recipe.oddBeforeData) {
        Chunk(body, FourCC("odd "), std::vector<uint8_t>{1, 2, 3, 4, 5});
    }
    if (!recipe.noData) {
        // The rate doubles as the pattern's seed.
        const std::vector<uint8_t> samples =
            recipe.samples.empty()
                ? Pattern(recipe.bits, recipe.channels, recipe.frames, recipe.rate)
                : recipe.samples;
        Chunk(body, FourCC("data"), samples, recipe.claimedDataSize);
    }
    std::vector<uint8_t> out;
    Chunk(out, FourCC("RIFF"), body);
    return out;
}

// Tries each allowed filter and shift for every block and channel, keeping the pair with the least
// squared error. Channels must be 1 or 2, the size of the state arrays, and maxFilter at most 3,
// the last weight.
std::vector<uint8_t> EncodeXA(const XASpec& recipe) {
    const uint32_t channels = recipe.channels;
    const size_t frames = recipe.samples.size() / channels;
    // Rounds up: 90 frames take 4 blocks. No samples give no blocks, which leaves just the header.
    const size_t blocks = (frames + 27) / 28;
    std::vector<uint8_t> data;
    XAChannel state[2];
    for (size_t b = 0; b < blocks; ++b) {
        uint8_t headers[2] = {};
        int codes[2][28] = {};
        for (uint32_t c = 0; c < channels; ++c) {
            double bestError = std::numeric_limits<double>::infinity();
            for (int f = 0; f <= recipe.maxFilter; ++f) {
                for (int s = 0; s <= recipe.maxShift; ++s) {
                    XAChannel trial = state[c];
                    int trialCodes[28];
                    double error = 0;
                    for (int i = 0; i < 28; ++i) {
                        const size_t frame = b * 28 + i;
                        const int target =
                            frame < frames ? recipe.samples[frame * channels + c] : 0;
                        const double predicted = kK0[f] * trial.p1 + kK1[f] * trial.p2;
                        // Shifts 13 to 15 add nothing: any code does.
                        const int code =
                            s > 12 ? 0
                                   : static_cast<int>(std::clamp(
                                         std::nearbyint((target - predicted) / (1 << (12 - s))),
                                         -8.0, 7.0));
                        trialCodes[i] = code;
                        const int32_t got = trial.Decode(f, s, code);
                        // Values past 16 bits would wrap: never choose them.
                        const double miss = got > 32767 || got < -32768 ? 1e18 : 0.0;
                        error += (got - target) * double(got - target) + miss;
                    }
                    // On a tie the earlier pair stays, so a silent block gets header 0.
                    if (error < bestError) {
                        bestError = error;
                        headers[c] = static_cast<uint8_t>(f << 4 | s);
                        std::copy(trialCodes, trialCodes + 28, codes[c]);
                    }
                }
            }
            // The trials worked on copies; replaying the winner moves the real history on for the
            // next block.
            for (int i = 0; i < 28; ++i) {
                state[c].Decode(headers[c] >> 4, headers[c] & 0xF, codes[c][i]);
            }
        }
        for (uint32_t c = 0; c < channels; ++c) {
            data.push_back(headers[c]);
        }
        // Two codes of one channel share a byte, the earlier in the high half: 5 and -3 give 0x5D.
        // A block is thus 15 bytes per channel.
        for (int i = 0; i < 28; i += 2) {
            for (uint32_t c = 0; c < channels; ++c) {
                data.push_back(
                    static_cast<uint8_t>((codes[c][i] & 0xF) << 4 | (codes[c][i + 1] & 0xF)));
            }
        }
    }
    std::vector<uint8_t> out;
    out.insert(out.end(), recipe.magic, recipe.magic + 4);
    const uint32_t decoded = static_cast<uint32_t>(blocks * 28 * channels * 2);
    Put32(out, recipe.claimedSize >= 0 ? static_cast<uint32_t>(recipe.claimedSize) : decoded);
    Put16(out, 1);
    Put16(out, channels);
    Put32(out, recipe.rate);
    Put32(out, recipe.rate * channels * 2);
    Put16(out, channels * 2);
    Put16(out, 16);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> RandomXA(const XASpec& recipe, uint32_t blocks, uint32_t seed) {
    XASpec header = recipe;
    header.samples.clear();
    // Without samples the encoder would write a decoded size of 0, so it is set here: 4 stereo
    // blocks give 448.
    header.claimedSize = static_cast<int64_t>(blocks) * 28 * recipe.channels * 2;
    std::vector<uint8_t> out = EncodeXA(header);
    uint32_t state = seed * 2654435761u + 7;
    for (uint32_t b = 0; b < blocks; ++b) {
        for (uint32_t i = 0; i < 15u * recipe.channels; ++i) {
            state = state * 1664525u + 1013904223u;
            uint8_t byte = static_cast<uint8_t>(state >> 24);
            if (i < recipe.channels) {
                byte &= 0x3F; // filters 0 to 3, any shift
            }
            out.push_back(byte);
        }
    }
    return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    const bool ok =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first so that it also runs after a failed write; buffered bytes may fail
    // only there.
    return std::fclose(file) == 0 && ok;
}

} // namespace soundgen
