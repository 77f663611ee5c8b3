// Writes our own sound files, and decodes sound files with the program's readers.
//   vox_soundgen wave OUT BITS CHANNELS RATE FRAMES
//   vox_soundgen xa OUT CHANNELS RATE FRAMES MAXFILTER MAXSHIFT [MAGIC [AMPLITUDE]]
//   vox_soundgen xa-random OUT CHANNELS BLOCKS SEED   (random blocks: wraps, every shift)
//   vox_soundgen decode IN OUT     (raw little-endian samples of a WAVE or XA file)
//   vox_soundgen seeds DIR         (the fuzz targets' seeds: DIR/wave and DIR/xa)
#include "SoundFixtures.h"

#include "framework/sound/QNWave.h"
#include "framework/sound/WaveXA.h"

#include "platform/PlatPaths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// Returns 2, so a bad command line can be told from a failed job, which gives 1.
int Usage() {
    std::fprintf(stderr, "usage: vox_soundgen wave OUT BITS CHANNELS RATE FRAMES\n"
                         "       vox_soundgen xa OUT CHANNELS RATE FRAMES MAXFILTER MAXSHIFT "
                         "[MAGIC [AMPLITUDE]]\n"
                         "       vox_soundgen xa-random OUT CHANNELS BLOCKS SEED\n"
                         "       vox_soundgen decode IN OUT\n"
                         "       vox_soundgen seeds DIR\n");
    return 2;
}

// Text that does not start with a number gives 0, and anything after the digits is ignored: "12x"
// is 12.
unsigned Number(const char* text) {
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
}

// Small files of every shape the readers meet, good and bad.
bool Seeds(const std::string& dir) {
    bool ok = true;
    // Starts from the default recipe with 40 frames, and the shape changes just the fields it
    // names. The subdirectories must exist already, since opening a file does not create them.
    auto wave = [&](const char* name, const std::function<void(soundgen::WaveSpec&)>& shape) {
        soundgen::WaveSpec recipe;
        recipe.frames = 40;
        shape(recipe);
        // The write stands left of && so that one failure does not stop the remaining files, yet
        // still shows in the result.
        ok = soundgen::WriteFile(dir + "/wave/" + name, soundgen::MakeWave(recipe)) && ok;
    };
    wave("stereo16", [](auto&) {});
    // 33 one-byte samples make an odd "data" chunk, which gets a pad byte.
    wave("mono8", [](auto& s) { s.bits = 8, s.channels = 1, s.rate = 11025, s.frames = 33; });
    wave("fmt18-list", [](auto& s) { s.fmtSize = 18, s.listBeforeData = true; });
    wave("fmt40-odd", [](auto& s) { s.fmtSize = 40, s.oddBeforeData = true; });
    wave("junk", [](auto& s) { s.junkBeforeFmt = true; });
    // Only the format tag differs; the sample bytes are still the plain pattern.
    wave("adpcm", [](auto& s) { s.tag = 2; });
    wave("nodata", [](auto& s) { s.noData = true; });
    // The size field claims almost 4 GiB over 160 real bytes.
    wave("bigdata", [](auto& s) { s.claimedDataSize = 0xFFFFFFF0; });
    auto xa = [&](const char* name, uint16_t channels, uint32_t frames, int64_t claimed) {
        soundgen::XASpec recipe;
        recipe.channels = channels;
        // The frame count is also the seed, so files of different lengths carry different noise.
        recipe.samples = soundgen::Pattern16(channels, frames, frames);
        recipe.claimedSize = claimed;
        ok = soundgen::WriteFile(dir + "/xa/" + name, soundgen::EncodeXA(recipe)) && ok;
    };
    xa("mono", 1, 90, -1);
    xa("stereo", 2, 60, -1);
    // 30 frames fill two blocks, which decode to 224 bytes, far below the claimed size.
    xa("stereo-big", 2, 30, 0xFFFFFFF0);
    soundgen::XASpec random;
    random.channels = 2;
    ok = soundgen::WriteFile(dir + "/xa/random", soundgen::RandomXA(random, 4, 9)) && ok;
    return ok;
}

// The last two letters of the input name choose the reader, with or without a dot before them; a
// name ending in "Xa" goes to the WAVE reader.
int Decode(const std::string& in, const std::string& out) {
    const bool xa =
        in.size() >= 2 && (in.substr(in.size() - 2) == "xa" || in.substr(in.size() - 2) == "XA");
    std::unique_ptr<cIQNWaveReader> reader;
    if (xa) {
        reader = std::make_unique<cWaveXA>();
    } else {
        reader = std::make_unique<cQNWave>();
    }
    if (!reader->Init(plat::MapToWindowsPath(in, false).c_str())) {
        std::fprintf(stderr, "vox_soundgen: %s: error %u\n", in.c_str(), reader->GetLastError());
        return 1;
    }
    // Opened only after Init succeeds, so a refused input does not empty an existing output file.
    FILE* file = std::fopen(out.c_str(), "wb");
    if (!file) {
        return 1;
    }
    // Odd-sized reads, as a stream would make them.
    unsigned char piece[4100];
    for (;;) {
        const u32 got = reader->Read(piece, sizeof piece);
        if (got == 0) {
            break;
        }
        // Writes the count just read, as the last piece may be shorter than the buffer.
        std::fwrite(piece, 1, got, file);
    }
    return std::fclose(file) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return Usage();
    }
    const std::string command = argv[1];
    // The second argument is the output for most commands, but the directory for seeds and the
    // input for decode.
    const std::string out = argv[2];
    // The argument count must match too; a known command with a wrong count falls through to the
    // usage text.
    if (command == "wave" && argc == 7) {
        soundgen::WaveSpec recipe;
        recipe.bits = static_cast<uint16_t>(Number(argv[3]));
        recipe.channels = static_cast<uint16_t>(Number(argv[4]));
        recipe.rate = Number(argv[5]);
        recipe.frames = Number(argv[6]);
        return soundgen::WriteFile(out, soundgen::MakeWave(recipe)) ? 0 : 1;
    }
    if (command == "xa" && argc >= 8 && argc <= 10) {
        soundgen::XASpec recipe;
        recipe.channels = static_cast<uint16_t>(Number(argv[3]));
        recipe.rate = Number(argv[4]);
        // Arguments go by position, so an amplitude can be given only after a magic.
        const int amplitude = argc == 10 ? static_cast<int>(Number(argv[9])) : 12000;
        // The rate is also the pattern's seed, so changing it changes the samples as well.
        recipe.samples =
            soundgen::Pattern16(recipe.channels, Number(argv[5]), recipe.rate, amplitude);
        recipe.maxFilter = static_cast<int>(Number(argv[6]));
        recipe.maxShift = static_cast<int>(Number(argv[7]));
        if (argc >= 9) {
            // Cleared first so that a short magic is filled up with zeros: "X" must not keep the
            // default's 'A'. No terminator is needed, because the encoder copies exactly four
            // bytes.
            std::memset(recipe.magic, 0, 4);
            std::memcpy(recipe.magic, argv[8], std::min<size_t>(4, std::strlen(argv[8])));
        }
        return soundgen::WriteFile(out, soundgen::EncodeXA(recipe)) ? 0 : 1;
    }
    if (command == "xa-random" && argc == 6) {
        // The samples stay empty, since the random blocks take their place.
        soundgen::XASpec recipe;
        recipe.channels = static_cast<uint16_t>(Number(argv[3]));
        return soundgen::WriteFile(out,
                                   soundgen::RandomXA(recipe, Number(argv[4]), Number(argv[5])))
                   ? 0
                   : 1;
    }
    if (command == "seeds" && argc == 3) {
        return Seeds(out) ? 0 : 1;
    }
    if (command == "decode" && argc == 4) {
        return Decode(out, argv[3]);
    }
    return Usage();
}
