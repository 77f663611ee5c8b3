// Text drawing and font rasterising.
//
// DrawText: a 600-byte paragraph drawn with DrawWrapped into a 1024 x 768 16-bit buffer in
// "main10.fbf" (kind 1: 8-bit sheet, ConvertBlit through the palette) and in a kind-2
// copy of it (16-bit sheet, keyed surface blits), beside the same glyphs rendered once
// from the layer's coverage into cached 16-bit cells and copied with a plain keyed loop
// to the same places.
//
// Rasterise: a system font's 256-glyph sheet at sizes 12 and 24, beside the layer
// rendering the same codes alone.
#include "BenchDisplay.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/graphics/QNFont.h"
#include "framework/graphics/QNPalette.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "framework/windows/QNWinMainW95.h"
#include "platform/PlatFont.h"
#include "platform/PlatText.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// Times text drawing and font rasterising against one framework that Open() creates on first use
// and keeps until exit. Both DrawWrapped benchmarks go through DrawWith and differ only in the
// font file, the second being a converted copy written to the temporary folder. The drawing
// reference prepares its cells and glyph positions before its timed loop, so that loop only copies
// pixels. The rasterising benchmarks instead build a new font in each pass. Setup failures are
// reported through SkipWithError, which ends that benchmark without a result.
const char kParagraph[] =
    "The building editor keeps every block of a lot in columns of cells, and each face of a "
    "block takes a texture, a colour or a decal. Construction planes slice through the model "
    "so that the inner floors can be painted, and the view turns to each compass direction "
    "or looks down from the top. Finished buildings are rendered once for each of the four "
    "rotations, resampled to a half, a quarter, an eighth and a sixteenth of their size, and "
    "stored as compressed images with magenta as the transparent key colour. The sprite "
    "description lists the frames, and the game reads them as they are. Save often: 600";
// The array size includes the terminating zero, hence the subtraction here and wherever the text
// length is passed.
static_assert(sizeof kParagraph - 1 == 600, "the paragraph is 600 bytes");

// One framework with its display and font service open, for the whole run.
class cOpenDisplay : public cBenchDisplay {
public:
    // The base class is constructed first, so the display is set up before the font manager is
    // initialised. Destruction runs the other way: Shutdown is called while the base is still
    // alive.
    cOpenDisplay() : cBenchDisplay(1024, 768, 16) { Framework().GetMemberFontManager()->Init(); }
    ~cOpenDisplay() { Framework().GetMemberFontManager()->Shutdown(); }

    // Returns a buffer filled with a light background, or null when creation or Init fails. The
    // caller owns the result and must Release it. The fill happens once, so later passes of a
    // benchmark draw over the text of earlier ones.
    cQNBuffer* NewTarget() {
        cQNBuffer* target = nullptr;
        if (!Display().CreateBuffer(&target) ||
            !target->Init(1024, 768, sQNPixelFormat(4), nullptr, sQNZFormat{}, 0, false)) {
            return nullptr;
        }
        target->Lock(1);
        target->FillAll(Display().MakeColor(218, 221, 255), nullptr);
        target->Unlock(1);
        return target;
    }
};

cOpenDisplay& Open() {
    static cOpenDisplay open;
    return open;
}

const std::string kMainFont = std::string(VOX_DATA_FOLDER) + "/Res/Text/English/main10.fbf";

// A file that cannot be opened yields an empty vector, which callers detect by its size.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// The kind-2 copy: every index becomes its 5-6-5 palette entry, index 0 the magenta key.
std::string MakeKind2Copy() {
    // The file is taken as a 16-byte header, one index byte per pixel, 512 bytes of palette (256
    // entries of two bytes) and a 5120-byte tail. Anything of another size is rejected with an
    // empty path.
    const std::vector<uint8_t> in = ReadAll(kMainFont);
    if (in.size() < 16) {
        return {};
    }
    u32 header[4];
    std::memcpy(header, in.data(), 16);
    // The cast widens the first factor, so the product is computed in size_t and not in 32 bits.
    const size_t pixels = static_cast<size_t>(header[1]) * header[2];
    if (in.size() != 16 + pixels + 512 + 5120) {
        return {};
    }
    const uint8_t* palette = in.data() + 16 + pixels;
    std::vector<uint8_t> out(in.begin(), in.begin() + 16);
    // Byte 12 is the low byte of the fourth header word and holds the kind. The sheet dimensions
    // stay valid because the pixel count does not change.
    out[12] = 2;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t index = in[16 + i];
        // Palette entries are stored low byte first: bytes 0x34 and 0x12 combine to 0x1234. The
        // key 0xF81F is full red and full blue without green.
        const u16 v = index == 0
                          ? 0xF81F
                          : static_cast<u16>(palette[2 * index] | palette[2 * index + 1] << 8);
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    // The palette is left out, since the pixels now carry their colours; the tail follows
    // unchanged. The result is 16 + 2 * pixels + 5120 bytes long.
    out.insert(out.end(), in.begin() + 16 + pixels + 512, in.end());
    const std::string path =
        (std::filesystem::temp_directory_path() / "bench-main10-kind2.fbf").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return path;
}

// Gives the initialised font to the caller, or null if Init fails, in which case the font is
// destroyed here.
std::unique_ptr<cQNFont> LoadFont(const std::string& path) {
    cQNString name(path);
    auto font = std::make_unique<cQNFont>(&name, true);
    return font->Init() ? std::move(font) : nullptr;
}

// Glyphs drawn per paragraph: every byte but the line feeds.
double GlyphsPerParagraph() {
    // Spaces count as glyphs too. The paragraph has no line feed, so the result is 600.
    double n = 0;
    for (const char* p = kParagraph; *p; ++p) {
        n += *p != '\n';
    }
    return n;
}

void DrawWith(benchmark::State& state, const std::string& path) {
    if (!Open().Started()) {
        state.SkipWithError("the display did not start");
        return;
    }
    std::unique_ptr<cQNFont> font = LoadFont(path);
    cQNBuffer* target = Open().NewTarget();
    if (!font || !target) {
        state.SkipWithError("main10.fbf did not load (build the default pack first)");
        return;
    }
    // Leaves a margin of 8 pixels on each side of the 1024 x 768 target, giving 1008 x 752 for the
    // text.
    const sQNRect rect{8, 8, 1016, 760};
    for (auto _ : state) {
        font->DrawWrapped(target, &rect, kParagraph, sizeof kParagraph - 1);
    }
    // kIsRate divides the total by the elapsed time: 1000 iterations in half a second would report
    // 1,200,000 glyphs per second.
    state.counters["glyphs/s"] =
        benchmark::Counter(GlyphsPerParagraph() * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    target->Release();
}

void BM_DrawTextKind1(benchmark::State& state) {
    DrawWith(state, kMainFont);
}

void BM_DrawTextKind2(benchmark::State& state) {
    // The benchmark library may call this function several times while it settles the iteration
    // count; the static makes the conversion happen once, outside the timed loop.
    static const std::string copy = MakeKind2Copy();
    DrawWith(state, copy);
}

// The reference: cells of 16-bit pixels made once from the layer's coverage, quantised
// into the font's palette, copied with a keyed loop to the places DrawWrapped draws at.
void BM_DrawTextReference(benchmark::State& state) {
    if (!Open().Started()) {
        state.SkipWithError("the display did not start");
        return;
    }
    std::unique_ptr<cQNFont> font = LoadFont(kMainFont);
    auto face = plat::CoverageFont::Open("DejaVu Sans", false, 11); // main10's recipe
    cQNBuffer* target = Open().NewTarget();
    if (!font || !face || !target) {
        state.SkipWithError("main10.fbf or its face did not load");
        return;
    }
    struct sCell {
        i32 width = 0;
        i32 height = 0;
        std::vector<u16> pixels; // 0: no ink
    };
    const i32 ascent = face->GetAscent();
    const i32 line = ascent + face->GetDescent();
    std::vector<sCell> cells(256);
    // Codes below 32, and those that fail to render, keep a cell of zero width and height, which
    // the copy loop passes over without drawing.
    for (u32 c = 32; c < 256; ++c) {
        plat::GlyphCoverage g;
        if (!face->Render(plat::CodePointOfByte(static_cast<u8>(c), 1252), &g)) {
            continue;
        }
        sCell& cell = cells[c];
        // Ink may reach past the advance, so the wider extent counts: advance 6, left 1 and width
        // 7 give a cell 8 wide.
        cell.width = std::max(g.advance, g.left + g.width);
        cell.height = line;
        cell.pixels.assign(static_cast<size_t>(cell.width) * line, 0);
        for (i32 y = 0; y < g.rows; ++y) {
            for (i32 x = 0; x < g.width; ++x) {
                // top is measured upwards from the baseline, so an ascent of 11 and a top of 8 put
                // the first glyph row in cell row 3. The bounds test below drops ink outside the
                // cell, such as that of a negative left.
                const i32 row = ascent - g.top + y;
                const i32 column = g.left + x;
                const u8 v = g.grey[static_cast<size_t>(y) * g.width + x];
                if (v && row >= 0 && row < line && column >= 0 && column < cell.width) {
                    u32 colour = 0;
                    // Maps coverage to palette entries 1 to 16 with rounding, strongest ink first:
                    // 255 gives 1, 128 gives 8 and 1 gives 16. Zero coverage is skipped above and
                    // stays the key.
                    font->GetOwnPalette()->GetEntry(1 + ((255 - v) * 15 + 127) / 255, &colour);
                    // Setting the lowest bit turns a black entry into 1 and changes other colours
                    // by at most one step of blue.
                    cell.pixels[static_cast<size_t>(row) * cell.width + column] =
                        static_cast<u16>(colour | 1); // never 0, the key
                }
            }
        }
    }
    // The places DrawWrapped puts each glyph at.
    struct sPlace {
        u8 code;
        i32 x, y;
    };
    std::vector<sPlace> places;
    const sQNRect rect{8, 8, 1016, 760};
    const char* text = kParagraph;
    i32 left = sizeof kParagraph - 1;
    // Ends when the text is used up or the next line would start at or below the bottom edge,
    // whichever comes first.
    for (i32 y = rect.top; left > 0 && y < rect.bottom; y += font->GetLineHeight()) {
        const i32 k = font->BreakLine(text, left, rect.right - rect.left);
        i32 x = rect.left;
        for (i32 i = 0; i < k; ++i) {
            const u8 c = static_cast<u8>(text[i]);
            // A line feed is part of the k bytes consumed but takes no place and does not move x.
            if (c != '\n') {
                places.push_back({c, x, y});
                x += font->GetAdvance(c);
            }
        }
        // text and left move together, so left stays the number of bytes remaining from text.
        text += k;
        left -= k;
    }
    // One lock spans the whole loop, so locking is not part of the measured copy. The bits pointer
    // and pitch are fetched under it and used only until the Unlock.
    target->Lock(0x40);
    u8* bits = target->GetBits();
    const size_t pitch = target->GetPitch();
    for (auto _ : state) {
        for (const sPlace& p : places) {
            const sCell& cell = cells[p.code];
            for (i32 y = 0; y < cell.height; ++y) {
                // The pitch is in bytes, so the row offset is added before the cast; p.x is in
                // pixels and is added after it.
                u16* row =
                    reinterpret_cast<u16*>(bits + static_cast<size_t>(p.y + y) * pitch) + p.x;
                const u16* src = cell.pixels.data() + static_cast<size_t>(y) * cell.width;
                for (i32 x = 0; x < cell.width; ++x) {
                    if (src[x] != 0) {
                        row[x] = src[x];
                    }
                }
            }
        }
        // Makes the compiler treat the pixels as observed, so it cannot drop stores that the next
        // pass repeats.
        benchmark::ClobberMemory();
    }
    target->Unlock(0x40);
    state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(places.size()) *
                                                        static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    target->Release();
}

void BM_Rasterise(benchmark::State& state) {
    if (!Open().Started()) {
        state.SkipWithError("the display did not start");
        return;
    }
    const u32 size = static_cast<u32>(state.range(0));
    const u32 white = Open().Display().MakeColor(255, 255, 255);
    // Construction, Init and destruction of the font all fall within the timed pass; only the
    // colour is worked out beforehand.
    for (auto _ : state) {
        cQNFont font(1, size, 0, white);
        if (!font.Init()) {
            state.SkipWithError("the font did not rasterise");
            return;
        }
    }
}

// The layer alone: the face made at the size (it renders the 256 codes) and each code
// drawn into its scratch bitmap.
void BM_RasteriseLayerAlone(benchmark::State& state) {
    plat::FontRequest request;
    request.face = "Arial";
    request.height = static_cast<i32>(state.range(0));
    for (auto _ : state) {
        // Creating the face is timed along with the 256 draws, matching the new font per pass in
        // BM_Rasterise.
        auto font = plat::SystemFont::Create(request);
        if (!font) {
            state.SkipWithError("no face");
            return;
        }
        for (u32 c = 0; c < 256; ++c) {
            font->DrawChar(static_cast<u8>(c));
        }
        benchmark::DoNotOptimize(font->IsInk(0, 0));
    }
}

BENCHMARK(BM_DrawTextKind1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawTextKind2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawTextReference)->Unit(benchmark::kMicrosecond);
// Each Arg registers a separate run, and its value arrives as state.range(0), the font size.
BENCHMARK(BM_Rasterise)->Arg(12)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasteriseLayerAlone)->Arg(12)->Arg(24)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
