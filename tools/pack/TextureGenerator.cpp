// "texture": a texture drawn by code from its row of a recipe table, written as a ".bmp"
// or ".tga" file in the row's encoding.
//   texture <TAB> output <TAB> recipe table
// Each row of the table (tab separated): output, size ("64x64"), encoding ("bmp8",
// "bmp24-topdown", "tga32-rle-topleft", ...), recipe, colours (RRGGBB, blank separated),
// seed.
// "palette-layout": a palette layout ".plt" from a text of its lines, each written with CR LF.
//   palette-layout <TAB> output <TAB> source
#include "PackBuilder.h"

#include "tools/imagewrite/ImageWrite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace pack {
namespace {

using imagewrite::sImage;

// Turns rows of a recipe table into finished texture files, and source texts into palette layouts.
// A row is parsed into a recipe, its size is checked against the kind of output, and its recipe
// name picks a drawing function, which fills a fresh image through a canvas holding that image and
// the recipe. The image is then encoded and handed to the context. The pattern comes from a hash
// of position and seed, with no random generator or stored state, so the same row gives the same
// picture. The size check has to come before the drawing, because several drawings take remainders
// by a fraction of the width.
struct sRecipe {
    std::string output;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string encoding;
    std::string name;
    std::vector<uint32_t> colours;
    uint32_t seed = 0;
    std::string where;
};

// Drawing ----------------------------------------------------------------------------------

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    // Unsigned arithmetic wraps modulo 2^32, which the mixing relies on; signed types would
    // overflow here.
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u + 0x9E3779B9u;
    // A product carries changes only towards higher bits, so the two shifts fold high bits back
    // down. The noise functions keep just the low 16 bits of the result and depend on that.
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// A value from 0 to 1 that tiles with the picture's own size.
float Noise(const sImage& image, uint32_t x, uint32_t y, uint32_t seed) {
    // The low 16 bits divided by 65535 include both ends: 0xFFFF gives exactly 1, so callers that
    // scale the value to an index must handle the top.
    return static_cast<float>(Hash(x % image.width, y % image.height, seed) & 0xFFFF) / 65535.0f;
}

// Noise that changes smoothly over cells of the given side.
float Smooth(const sImage& image, uint32_t x, uint32_t y, uint32_t cell, uint32_t seed) {
    // Number of lattice cells across the picture. Corners wrap at this count, so the noise tiles
    // when the cell divides the size: at width 64 and cell 8, x = 63 blends corner 7 with corner 8
    // % 8 = 0, the one the left edge starts from. The minimum of 1 avoids a zero divisor when the
    // cell is larger than the picture; the noise is then constant in that direction.
    const uint32_t cw = std::max(1u, image.width / cell);
    const uint32_t ch = std::max(1u, image.height / cell);
    const float fx = static_cast<float>(x) / cell;
    const float fy = static_cast<float>(y) / cell;
    // Splits the position into a corner and a fraction: x = 10 with cell 8 gives 1.25, so x0 = 1
    // and tx = 0.25, three parts of corner 1 to one part of corner 2.
    const uint32_t x0 = static_cast<uint32_t>(fx);
    const uint32_t y0 = static_cast<uint32_t>(fy);
    const float tx = fx - x0;
    const float ty = fy - y0;
    const auto at = [&](uint32_t cx, uint32_t cy) {
        return static_cast<float>(Hash(cx % cw, cy % ch, seed) & 0xFFFF) / 65535.0f;
    };
    const float top = at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx;
    const float bottom = at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx;
    return top * (1 - ty) + bottom * ty;
}

// The shift is 16 for red, 8 for green and 0 for blue.
uint32_t Channel(uint32_t c, int shift) {
    return (c >> shift) & 0xFF;
}

// Rounds and then limits each channel, so brightening saturates instead of spilling into the
// neighbouring channel: 240 * 1.12 = 268.8 becomes 255. The bounds are long because lround returns
// long and clamp needs a single type.
uint32_t Rgb(float r, float g, float b, uint32_t alpha = 0xFF) {
    const auto clamp = [](float v) {
        return static_cast<uint32_t>(std::clamp(std::lround(v), 0l, 255l));
    };
    return alpha << 24 | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

// a moved toward b by t (0 to 1), opaque.
uint32_t Mix(uint32_t a, uint32_t b, float t) {
    // The alpha of both inputs is ignored, which is why callers can pass a plain 0xFFFFFF for
    // white.
    const auto m = [&](int s) {
        return static_cast<float>(Channel(a, s)) * (1 - t) + static_cast<float>(Channel(b, s)) * t;
    };
    return Rgb(m(16), m(8), m(0));
}

// The colour with its brightness scaled.
uint32_t Shade(uint32_t c, float factor, uint32_t alpha = 0xFF) {
    // The alpha of c is dropped and replaced by the argument, so a translucent result must ask for
    // it here or go through WithAlpha afterwards.
    return Rgb(Channel(c, 16) * factor, Channel(c, 8) * factor, Channel(c, 0) * factor, alpha);
}

// Replaces the alpha and leaves the colour as it is; nothing is blended or premultiplied.
uint32_t WithAlpha(uint32_t c, uint32_t alpha) {
    return (c & 0x00FFFFFFu) | alpha << 24;
}

// What a drawing function works with. It holds references only, so the image and the recipe must
// outlive it.
struct sCanvas {
    sImage& image;
    const sRecipe& recipe;
    // Opaque.
    uint32_t Colour(size_t i) const {
        // A row may list no colours; mid grey stands in, so the index below never meets an empty
        // list.
        if (recipe.colours.empty()) {
            return 0xFF808080u;
        }
        // An index past the end takes the last colour: with two colours given, Colour(2) equals
        // Colour(1). The colours are read as RRGGBB, so the alpha is set here.
        return 0xFF000000u | recipe.colours[std::min(i, recipe.colours.size() - 1)];
    }
    // The salt gives one drawing several independent values at the same pixel. Keep salts below
    // 31: seed 1 with salt 31 would repeat seed 2 with salt 0.
    float N(uint32_t x, uint32_t y, uint32_t salt = 0) const {
        return Noise(image, x, y, recipe.seed * 31 + salt);
    }
    float S(uint32_t x, uint32_t y, uint32_t cell, uint32_t salt = 0) const {
        return Smooth(image, x, y, cell, recipe.seed * 31 + salt);
    }
    // Cell noise, one value per cell of the 16-pixel tile.
    float Cell(uint32_t cx, uint32_t cy, uint32_t salt = 0) const {
        // Unlike N and S this does not wrap, so a drawing whose cells cross the right edge must
        // reduce cx itself.
        return static_cast<float>(Hash(cx, cy, recipe.seed * 31 + salt) & 0xFFFF) / 65535.0f;
    }
};

using Drawing = void (*)(sCanvas& c);

// Smooth patches between colours 2 and 0, never less than 35% of colour 0. About a tenth of the
// pixels become blades in colour 1, and some 15% of the others are darkened; each test has its own
// salt so the two do not follow each other.
void Grass(sCanvas& c) {
    for (uint32_t y = 0; y < c.image.height; ++y) {
        for (uint32_t x = 0; x < c.image.width; ++x) {
            uint32_t colour = Mix(c.Colour(2), c.Colour(0), 0.35f + 0.65f * c.S(x, y, 8));
            if (c.N(x, y, 1) > 0.9f) {
                colour = c.Colour(1);
            } else if (c.N(x, y, 2) > 0.85f) {
                colour = Shade(colour, 0.8f);
            }
            c.image.At(x, y) = colour;
        }
    }
}

// Every second row of stones is shifted by half a stone.
void Gravel(sCanvas& c) {
    for (uint32_t y = 0; y < c.image.height; ++y) {
        for (uint32_t x = 0; x < c.image.width; ++x) {
            // Stones of four pixels, each a grey of its own, darker at their lower edge.
            const uint32_t cx = (x + ((y / 4) % 2) * 2) / 4 % (c.image.width / 4);
            // The remainder in cx joins a stone cut by the right edge to its other half on the
            // left: at width 16 in a shifted row, x = 14 gives 16 / 4 % 4 = 0, the same stone as x
            // = 0.
            const uint32_t cy = y / 4;
            const float v = c.Cell(cx, cy);
            uint32_t colour = v < 0.33f ? c.Colour(0) : v < 0.66f ? c.Colour(1) : c.Colour(2);
            if (y % 4 == 3 || (x + ((y / 4) % 2) * 2) % 4 == 3) {
                colour = Shade(colour, 0.7f);
            }
            c.image.At(x, y) = Shade(colour, 0.9f + 0.2f * c.N(x, y));
        }
    }
}

// Without grain inside the slabs this makes at most nine colours: four shades, each with or
// without a speck, and the grout. That fits an 8-bit palette without LimitColours.
void Paving(sCanvas& c) {
    // Slabs of eight pixels in four shades, with grout between: few colours.
    for (uint32_t y = 0; y < c.image.height; ++y) {
        for (uint32_t x = 0; x < c.image.width; ++x) {
            if (x % 8 == 7 || y % 8 == 7) {
                c.image.At(x, y) = c.Colour(1);
                continue;
            }
            // Cell can return exactly 1, which would give a fifth step; the remainder folds it
            // back to 0. The steps give brightness 0.82, 0.88, 0.94 and 1.00.
            const uint32_t step = static_cast<uint32_t>(c.Cell(x / 8, y / 8) * 4) % 4;
            const uint32_t speck = c.N(x, y) > 0.9f ? 1 : 0;
            c.image.At(x, y) = Shade(c.Colour(0), 0.82f + 0.06f * step - 0.1f * speck);
        }
    }
}

// Courses of eight rows, odd ones shifted by half a tab. Each tab has its own tone, up to 60% of
// the way to colour 1.
void Shingles(sCanvas& c) {
    for (uint32_t y = 0; y < c.image.height; ++y) {
        for (uint32_t x = 0; x < c.image.width; ++x) {
            const uint32_t row = y / 8;
            const uint32_t tab = (x + (row % 2) * 4) / 8;
            const float v = c.Cell(tab % (c.image.width / 8), row);
            uint32_t colour = Mix(c.Colour(0), c.Colour(1), v * 0.6f);
            // Each tab lightens downwards, from 0.8 on its first row to about 1.01 on its seventh.
            // The eighth row is then replaced by the dark joint, so this must come before that
            // test.
            colour = Shade(colour, 0.8f + 0.25f * (y % 8) / 7.0f);
            if (y % 8 == 7 || (x + (row % 2) * 4) % 8 == 0) {
                colour = Shade(c.Colour(0), 0.45f);
            }
            c.image.At(x, y) = Shade(colour, 0.95f + 0.1f * c.N(x, y));
        }
    }
}

void RoofTiles(sCanvas& c) {
    for (uint32_t y = 0; y < c.image.height; ++y) {
        for (uint32_t x = 0; x < c.image.width; ++x) {
            // Curved tiles: light on their crown, dark in the troughs and under each course.
            const float across = static_cast<float>(x % 8) / 8.0f;
            // Half a sine wave over the eight pixels of a tile: 0.65 at its left edge, 1.10 at x %
            // 8 == 4. Multiplied by the course factor, the darkest pixel is 0.39.
            const float crown = 0.65f + 0.45f * std::sin(across * 3.14159265f);
            const float course = (y % 8) < 2 ? 0.6f : 1.0f;
            const uint32_t colour = Mix(c.Colour(0), c.Colour(1), c.S(x, y, 16) * 0.5f);
            c.image.At(x, y) = WithAlpha(Shade(colour, crown * course), 0xFF);
        }
    }
}

// The light column right after each dark seam makes the sheet edge look raised. The grain is
// applied last so that it covers the seams too.
void FlatRoof(sCanvas& c) {
    for (uint32_t y = 0; y < c.image.height; ++y) {
        for (uint32_t x = 0; x < c.image.width; ++x) {
            uint32_t colour = Mix(c.Colour(0), c.Colour(1), c.S(x, y, 8) * 0.5f);
            if (x % 16 == 0) {
                colour = Shade(colour, 0.75f); // seams of the sheets
            } else if (x % 16 == 1) {
                colour = Shade(colour, 1.12f);
            }
            c.image.At(x, y) = Shade(colour, 0.93f + 0.14f * c.N(x, y));
        }
    }
}

// The same half-shifted bond as the bricks, but with no grain per pixel: a colour belongs to a
// whole slate. A 64x64 picture has at most 8 * 16 slate colours and one joint colour, 129 in all.
void Slate(sCanvas& c) {
    for (uint32_t y = 0; y < c.image.height; ++y) {
        for (uint32_t x = 0; x < c.image.width; ++x) {
            const uint32_t row = y / 4;
            const uint32_t sx = x + (row % 2) * 4;
            uint32_t colour =
                Mix(c.Colour(0), c.Colour(1), c.Cell(sx / 8 % (c.image.width / 8), row));
            if (y % 4 == 3 || sx % 8 == 7) {
                colour = Shade(c.Colour(0), 0.5f);
            }
            c.image.At(x, y) = colour;
        }
    }
}

void Bricks(sCanvas& c) {
    for (uint32_t y = 0; y < c.image.height; ++y) {
        for (uint32_t x = 0; x < c.image.width; ++x) {
            const uint32_t course = y / 4;
            // Odd courses shift by half a brick. The shifted x is used for both the joint and the
            // brick number, so the two stay aligned.
            const uint32_t bx = x + (course % 2) * 4;
            if (y % 4 == 3 || bx % 8 == 7) {
                c.image.At(x, y) = Shade(c.Colour(1), 0.92f + 0.16f * c.N(x, y));
                continue;
            }
            const float v = c.Cell(bx / 8 % (c.image.width / 8), course);
            // Each brick has one tone, at most 70% of the way to colour 2, so colour 0 stays
            // visible in all of them. Colour 1 is the mortar.
            const uint32_t brick = Mix(c.Colour(0), c.Colour(2), v * 0.7f);
            c.image.At(x, y) = Shade(brick, 0.88f + 0.2f * c.N(x, y, 5));
        }
    }
}

// Blocks of 16 by 8 pixels including their joint, odd courses shifted by half a block. Colour 1 is
// the joint and is left without grain.
void Stone(sCanvas& c) {
    for (uint32_t y = 0; y < c.image.height; ++y) {
        for (uint32_t x = 0; x < c.image.width; ++x) {
            const uint32_t course = y / 8;
            const uint32_t sx = x + (course % 2) * 8;
            if (y % 8 == 7 || sx % 16 == 15) {
                c.image.At(x, y) = c.Colour(1);
                continue;
            }
            // The remainder needs a width of at least 16, or it would divide by zero; the size
            // check in BuildTextures guarantees that.
            const float v = c.Cell(sx / 16 % (c.image.width / 16), course);
            const uint32_t stone = Mix(c.Colour(0), c.Colour(2), v);
            // Light from the top left of each block.
            const float edge = (y % 8 == 0 || sx % 16 == 0) ? 1.15f : 1.0f;
            c.image.At(x, y) = Shade(stone, edge * (0.9f + 0.2f * c.S(x, y, 4, 7)));
        }
    }
}

// Planks are three pixels wide with a dark groove in the fourth column, and their brightness
// cycles through 0.90, 0.96 and 1.02.
void Planks(sCanvas& c) {
    for (uint32_t y = 0; y < c.image.height; ++y) {
        for (uint32_t x = 0; x < c.image.width; ++x) {
            const uint32_t plank = x / 4;
            if (x % 4 == 3) {
                c.image.At(x, y) = Shade(c.Colour(0), 0.55f);
                continue;
            }
            // Grain: stripes along the plank, shifted per plank.
            const float grain = c.S(plank * 5 + x % 4, y, 4, plank % 4);
            const uint32_t wood = Mix(c.Colour(0), c.Colour(1), grain);
            c.image.At(x, y) = Shade(wood, 0.9f + 0.06f * (plank % 3));
        }
    }
}

void Siding(sCanvas& c) {
    // One function serves two recipe names, so the name decides the board height. A new alias in
    // Recipes gets the 4-pixel board unless it is tested here too.
    const uint32_t board = c.recipe.name == "clapboard" ? 8 : 4;
    for (uint32_t y = 0; y < c.image.height; ++y) {
        for (uint32_t x = 0; x < c.image.width; ++x) {
            // With 4-pixel boards the rows are 0.85, 0.90 and 0.95, then the 0.6 shadow.
            float light = 0.85f + 0.15f * (y % board) / static_cast<float>(board - 1);
            if (y % board == board - 1) {
                light = 0.6f; // the shadow under each board
            }
            const uint32_t colour = Mix(c.Colour(0), c.Colour(1), c.S(x, y, 16) * 0.3f);
            c.image.At(x, y) = Shade(colour, light * (0.97f + 0.06f * c.N(x, y)));
        }
    }
}

void Glass(sCanvas& c) {
    for (uint32_t y = 0; y < c.image.height; ++y) {
        for (uint32_t x = 0; x < c.image.width; ++x) {
            if (x % 16 < 2 || y % 16 < 2) {
                c.image.At(x, y) = c.Colour(1); // the glazing bars, opaque
                continue;
            }
            // Translucent panes with a diagonal gleam.
            const uint32_t d = (x % 16 + y % 16) % 16;
            const uint32_t pane = d < 3 ? Mix(c.Colour(0), 0xFFFFFF, 0.5f) : c.Colour(0);
            c.image.At(x, y) =
                WithAlpha(Shade(pane, 0.95f + 0.1f * c.S(x, y, 8)), d < 3 ? 200 : 150);
        }
    }
}

void Plaster(sCanvas& c) {
    for (uint32_t y = 0; y < c.image.height; ++y) {
        for (uint32_t x = 0; x < c.image.width; ++x) {
            // The weights add up to 1, so v stays a valid mixing share.
            const float v = 0.6f * c.S(x, y, 4) + 0.4f * c.N(x, y);
            c.image.At(x, y) = Mix(c.Colour(0), c.Colour(1), v);
        }
    }
}

void Render(sCanvas& c) {
    for (uint32_t y = 0; y < c.image.height; ++y) {
        for (uint32_t x = 0; x < c.image.width; ++x) {
            // Sampled at x = 0, so a whole row shares the value and the streaks run horizontally;
            // the pixel noise breaks them up.
            const float streak = c.S(0, y, 2, 3);
            const float v = 0.5f * streak + 0.5f * c.N(x, y);
            c.image.At(x, y) = Mix(c.Colour(0), c.Colour(1), v * 0.7f);
        }
    }
}

void Mottle(sCanvas& c) {
    // Blotches in a handful of steps between two colours.
    for (uint32_t y = 0; y < c.image.height; ++y) {
        for (uint32_t x = 0; x < c.image.width; ++x) {
            // Five steps: 0, 0.25, 0.5, 0.75 and 1. A noise value of exactly 1 gives 1.25, which
            // the minimum below brings back.
            const float v = std::floor(c.S(x, y, 4) * 5.0f) / 4.0f;
            c.image.At(x, y) = Mix(c.Colour(0), c.Colour(1), std::min(v, 1.0f));
        }
    }
}

// Decals: a transparent picture with the object in it. A fourth colour is the ground of
// a decal written without alpha (a bitmap).
void Clear(sCanvas& c) {
    // The list length is tested because Colour(3) would answer a shorter list with its last
    // colour. The alpha stays 0, so an encoding with alpha still shows the ground as transparent.
    const uint32_t ground = c.recipe.colours.size() > 3 ? c.Colour(3) & 0x00FFFFFFu : 0;
    std::fill(c.image.pixels.begin(), c.image.pixels.end(), ground);
}

// Right and bottom are exclusive and cut to the picture. Pixels are overwritten, not blended, so
// the order of calls decides what is on top.
void Box(sCanvas& c, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom,
         uint32_t colour) {
    for (uint32_t y = top; y < bottom && y < c.image.height; ++y) {
        for (uint32_t x = left; x < right && x < c.image.width; ++x) {
            c.image.At(x, y) = colour;
        }
    }
}

// The frame is filled as a solid box first and the panes are written into it; pixels the pane loop
// skips remain as the frame and the cross bars. At 64x64 the frame covers x 8 to 55 and y 8 to 53,
// and the panes start three pixels inside.
void Window(sCanvas& c) {
    Clear(c);
    const uint32_t w = c.image.width;
    const uint32_t h = c.image.height;
    const uint32_t l = w / 8;
    const uint32_t r = w - w / 8;
    const uint32_t t = h / 8;
    const uint32_t b = h - h / 6;
    Box(c, l, t, r, b, WithAlpha(c.Colour(0), 0xFF)); // frame
    const uint32_t mx = (l + r) / 2;
    const uint32_t my = (t + b) / 2;
    for (uint32_t y = t + 3; y < b - 3; ++y) {
        for (uint32_t x = l + 3; x < r - 3; ++x) {
            if ((x >= mx - 1 && x <= mx) || (y >= my - 1 && y <= my)) {
                continue; // the cross bars
            }
            const bool gleam = (x - l + (b - y)) % 12 < 2;
            c.image.At(x, y) = WithAlpha(gleam ? Mix(c.Colour(1), 0xFFFFFF, 0.6f) : c.Colour(1),
                                         gleam ? 230 : 180);
        }
    }
    // The sill is two pixels wider than the frame on each side. At height 16 it would end at row
    // 17, and Box cuts it.
    Box(c, l - 2, b, r + 2, b + 3, WithAlpha(c.Colour(2), 0xFF)); // sill
}

void Door(sCanvas& c) {
    Clear(c);
    const uint32_t w = c.image.width;
    const uint32_t h = c.image.height;
    const uint32_t l = w / 5;
    const uint32_t r = w - w / 5;
    const uint32_t t = h / 10;
    // Runs to the bottom edge with no sill, and the leaf drawn next covers its middle, so the
    // frame shows only at the sides and the top.
    Box(c, l - 2, t - 2, r + 2, h, WithAlpha(c.Colour(1), 0xFF)); // frame
    for (uint32_t y = t; y < h; ++y) {
        for (uint32_t x = l; x < r; ++x) {
            c.image.At(x, y) = Shade(c.Colour(0), 0.92f + 0.12f * c.S(x, y, 4));
        }
    }
    // Two sunk panels and the knob.
    const uint32_t pl = l + 3;
    const uint32_t pr = r - 3;
    const uint32_t mid = (t + h) / 2;
    // At 32x64 t is 6 and mid is 35, so the panels span rows 9 to 32 and 37 to 60. A dark top and
    // left edge with a light bottom edge makes them look sunken.
    for (auto [pt, pb] : {std::pair{t + 3, mid - 2}, std::pair{mid + 2, h - 3}}) {
        Box(c, pl, pt, pr, pt + 1, Shade(c.Colour(0), 0.6f));
        Box(c, pl, pt + 1, pl + 1, pb, Shade(c.Colour(0), 0.6f));
        Box(c, pl + 1, pb - 1, pr, pb, Shade(c.Colour(0), 1.25f));
    }
    Box(c, r - 5, mid - 1, r - 3, mid + 1, WithAlpha(c.Colour(2), 0xFF));
}

void Shutter(sCanvas& c) {
    Clear(c);
    const uint32_t w = c.image.width;
    const uint32_t h = c.image.height;
    // Two louvred leaves with the window's gap between them.
    for (auto [l, r] : {std::pair{w / 8, w / 2 - 2}, std::pair{w / 2 + 2, w - w / 8}}) {
        Box(c, l, h / 10, r, h - h / 10, WithAlpha(c.Colour(1), 0xFF));
        for (uint32_t y = h / 10 + 2; y < h - h / 10 - 2; ++y) {
            for (uint32_t x = l + 2; x < r - 2; ++x) {
                c.image.At(x, y) = Shade(c.Colour(0), y % 3 == 0 ? 0.65f : 1.0f);
            }
        }
    }
}

void Sign(sCanvas& c) {
    Clear(c);
    const uint32_t w = c.image.width;
    const uint32_t h = c.image.height;
    const uint32_t t = h / 3;
    const uint32_t b = h - h / 3;
    Box(c, 1, t, w - 1, b, WithAlpha(c.Colour(1), 0xFF)); // the board's edge
    Box(c, 3, t + 2, w - 3, b - 2, WithAlpha(c.Colour(0), 0xFF));
    // Letters: blocks of strokes, drawn from the seed.
    for (uint32_t x = 6; x + 4 < w - 5; x += 5) {
        for (uint32_t y = t + 5; y < b - 5; ++y) {
            for (uint32_t k = 0; k < 4; ++k) {
                // Each of the four low hash bits switches one column on or off. Halving the row
                // makes the strokes two pixels high.
                const uint32_t bit = Hash(x / 5, (y - t - 5) / 2, c.recipe.seed) >> k & 1;
                if (bit) {
                    c.image.At(x + k, y) = WithAlpha(c.Colour(2), 0xFF);
                }
            }
        }
    }
    // Translucent shadow under the board.
    Box(c, 3, b, w - 1, b + 2, 0x60000000u);
}

// The names a table row may use in its recipe field. A new drawing becomes available by adding it
// here; a name not found fails its entry in BuildTextures.
const std::map<std::string, Drawing>& Recipes() {
    static const std::map<std::string, Drawing> recipes = {
        {"grass", Grass},       {"gravel", Gravel},       {"paving", Paving},
        {"shingles", Shingles}, {"rooftiles", RoofTiles}, {"flatroof", FlatRoof},
        {"slate", Slate},       {"bricks", Bricks},       {"stone", Stone},
        {"planks", Planks},     {"siding", Siding},       {"clapboard", Siding},
        {"glass", Glass},       {"plaster", Plaster},     {"render", Render},
        {"mottle", Mottle},     {"window", Window},       {"door", Door},
        {"shutter", Shutter},   {"sign", Sign},
    };
    return recipes;
}

// At most 256 colours for an 8-bit file: each channel to six steps when there are more.
void LimitColours(sImage& image) {
    // Alpha is left out of the count. Counting stops at the 257th colour, as the exact number no
    // longer matters.
    std::set<uint32_t> colours;
    for (uint32_t p : image.pixels) {
        colours.insert(p & 0x00FFFFFFu);
        if (colours.size() > 256) {
            break;
        }
    }
    if (colours.size() <= 256) {
        return;
    }
    for (uint32_t& p : image.pixels) {
        // Rounds to the nearest multiple of 51: 100 gives 627 / 255 = 2, so 102. Six steps in
        // three channels make at most 216 colours.
        const auto step = [&](int s) { return (Channel(p, s) * 5 + 127) / 255 * 51; };
        p = 0xFF000000u | step(16) << 16 | step(8) << 8 | step(0);
    }
}

// The rows of a recipe table by output, or false with a message.
bool ReadRecipes(const std::filesystem::path& path, std::map<std::string, sRecipe>* out,
                 std::string* error) {
    // The first bad row ends the reading, with the rows before it already in out. If two rows name
    // the same output, the later one replaces the earlier.
    std::vector<sRow> rows;
    if (!ReadTable(path, &rows)) {
        *error = "cannot read " + path.string();
        return false;
    }
    for (const sRow& row : rows) {
        const std::vector<std::string>& f = row.fields;
        sRecipe recipe;
        recipe.where = path.filename().string() + ":" + std::to_string(row.line);
        unsigned w = 0;
        unsigned h = 0;
        // Fields after the sixth are ignored. The bound of 1024 also keeps the pixel count of one
        // picture to about a million.
        if (f.size() < 6 || std::sscanf(f[1].c_str(), "%ux%u", &w, &h) != 2 || w == 0 || h == 0 ||
            w > 1024 || h > 1024) {
            *error = recipe.where + ": a row needs output, size, encoding, recipe, colours, seed";
            return false;
        }
        recipe.output = f[0];
        recipe.width = w;
        recipe.height = h;
        recipe.encoding = f[2];
        recipe.name = f[3];
        std::stringstream colours(f[4]);
        for (std::string hex; colours >> hex;) {
            // stoul throws when there is no number or it is too large, here and for the seed. The
            // caller must catch that, as the reader in BuildTextures does.
            recipe.colours.push_back(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
        }
        recipe.seed = static_cast<uint32_t>(std::stoul(f[5]));
        (*out)[recipe.output] = recipe;
    }
    return true;
}

// A failing entry is reported or skipped and the loop goes on, so one run can show several errors.
void BuildTextures(const std::vector<sEntry>& entries, cContext& context) {
    std::map<std::string, std::map<std::string, sRecipe>> tables;
    // The library holds one texture per file name, whatever its folder: a second one of that
    // name would not load. Names differing only in case count as one.
    std::map<std::string, std::string> names;
    for (const sEntry& entry : entries) {
        std::string name = std::filesystem::path(entry.output).filename().string();
        // The cast through unsigned char is needed because tolower is undefined for negative
        // values. The extension remains part of the name, so "a.bmp" and "A.BMP" clash but "a.bmp"
        // and "a.tga" do not.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The name stays taken even if its first entry fails further down.
        auto [first, fresh] = names.emplace(name, entry.where);
        if (!fresh) {
            context.Fail(&entry, "a texture of this name is made by " + first->second);
            continue;
        }
        // Wraps ReadRecipes so that a thrown number error becomes a false result with a message,
        // like its other failures.
        const auto read = [&](const std::filesystem::path& path,
                              std::map<std::string, sRecipe>* rows, std::string* error) {
            try {
                return ReadRecipes(path, rows, error);
            } catch (const std::exception&) {
                *error = "a colour or seed of " + entry.fields[0] + " is no number";
                return false;
            }
        };
        const sRecipe* row = FindRecipe(entry, context, &tables, read, false);
        if (!row) {
            continue;
        }
        const sRecipe& recipe = *row;
        // Paints are square powers of two; decals are whole cells of the palette's grid.
        const bool paint = entry.output.rfind("Res/Paints/", 0) == 0;
        // Only the width is tested, since a paint must be square anyway: 64 & 63 is 0, while 48 &
        // 47 is 32.
        const bool powerOfTwo = (recipe.width & (recipe.width - 1)) == 0;
        // Either branch leaves a width of at least 16, zero having been refused by ReadRecipes, so
        // the drawings can divide by width / 16.
        if (paint ? recipe.width != recipe.height || !powerOfTwo || recipe.width < 16
                  : recipe.width % 16 != 0 || recipe.height % 16 != 0) {
            context.Fail(&entry, recipe.where + ": " + std::to_string(recipe.width) + "x" +
                                     std::to_string(recipe.height) +
                                     (paint ? " is not a square power of two of 16 or more"
                                            : " is not whole cells of 16"));
            continue;
        }
        auto drawing = Recipes().find(recipe.name);
        if (drawing == Recipes().end()) {
            context.Fail(&entry, recipe.where + ": no recipe \"" + recipe.name + "\"");
            continue;
        }
        sImage image(recipe.width, recipe.height);
        sCanvas canvas{image, recipe};
        drawing->second(canvas);
        // Must follow the drawing and precede the encoding: an 8-bit file has room for 256 palette
        // entries. Other encodings keep their full colours.
        if (recipe.encoding.rfind("bmp8", 0) == 0) {
            LimitColours(image);
        }
        std::vector<uint8_t> bytes;
        if (!imagewrite::WriteEncoded(image, recipe.encoding, &bytes)) {
            context.Fail(&entry, recipe.where + ": cannot write encoding " + recipe.encoding);
            continue;
        }
        context.Write(entry.output, bytes);
    }
}

// Puts the tabs back between the fields that ReadTable split, so empty fields keep their place.
// The last line ends in CR LF as well.
void BuildPalettes(const std::vector<sEntry>& entries, cContext& context) {
    for (const sEntry& entry : entries) {
        if (entry.fields.empty()) {
            context.Fail(&entry, "palette-layout needs a source text");
            continue;
        }
        std::vector<sRow> rows;
        if (!ReadTable(context.Source(entry.fields[0]), &rows)) {
            context.Fail(&entry, "cannot read " + context.Source(entry.fields[0]).string());
            continue;
        }
        std::string text;
        for (const sRow& row : rows) {
            for (size_t i = 0; i < row.fields.size(); ++i) {
                text += (i ? "\t" : "") + row.fields[i];
            }
            text += "\r\n";
        }
        context.Write(entry.output, text);
    }
}

// Ties the first word of an entry line to the function that builds it. The objects are never used
// by name; constructing them is their whole purpose.
const sRegisterGenerator g_texture("texture", BuildTextures);
const sRegisterGenerator g_paletteLayout("palette-layout", BuildPalettes);

} // namespace
} // namespace pack
