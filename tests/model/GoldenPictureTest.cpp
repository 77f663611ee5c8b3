// Whole pictures of the renderer against committed ones: an 8 x 8 lot of ground tiles
// with one cell of each of the 16 shapes (rotation = shape mod 4) in every other column,
// placed by the construction view's projection in its column order, its faces unpainted,
// tile-textured with varied parameters, or a decal over a texture. Scale 8, 160 x 96,
// centre (80, 24): flat with outlines, textured with point sampling, textured trilinear.
//
// A picture matches within one step of 31 or 63 per channel (libraries' cosines may
// differ by a step). On a mismatch the actual picture and a map of the differences are
// written to the build tree's "golden" folder. To make the pictures anew (and look at
// them before committing):
//
//     VOX_UPDATE_GOLDEN=1 build/test/test_model --gtest_filter='GoldenPicture*'
#include "RendererSupport.h"

#include "editor/model/Building.h"
#include "editor/model/TextureEntry.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using modeltest::RendererTest;

constexpr u32 kWidth = 160;
constexpr u32 kHeight = 96;
constexpr u16 kBackground565 = 0x2945;
constexpr u16 kBackground555 = 0x14A5; // the same colour

std::string FixturePath(const std::string& name) {
    return std::string(VOX_SOURCE_DIR) + "/tests/model/fixtures/" + name;
}

std::string OutputPath(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(VOX_BINARY_DIR) / "golden";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

// 5-6-5 pixels as 8-bit RGB, each channel's bits repeated.
std::vector<u8> ToRgb(const std::vector<u16>& pixels) {
    std::vector<u8> rgb;
    for (u16 p : pixels) {
        const u32 r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        rgb.push_back(static_cast<u8>(r << 3 | r >> 2));
        rgb.push_back(static_cast<u8>(g << 2 | g >> 4));
        rgb.push_back(static_cast<u8>(b << 3 | b >> 2));
    }
    return rgb;
}

bool WritePng(const std::string& path, const std::vector<u8>& rgb) {
    return stbi_write_png(path.c_str(), kWidth, kHeight, 3, rgb.data(), kWidth * 3) != 0;
}

// The committed picture as 5-6-5 pixels; empty when it cannot be read.
std::vector<u16> ReadPng(const std::string& path) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 3);
    std::vector<u16> out;
    if (data && w == static_cast<int>(kWidth) && h == static_cast<int>(kHeight)) {
        for (size_t i = 0; i < kWidth * kHeight; ++i) {
            out.push_back(static_cast<u16>((data[i * 3] >> 3) << 11 | (data[i * 3 + 1] >> 2) << 5 |
                                           data[i * 3 + 2] >> 3));
        }
    }
    stbi_image_free(data);
    return out;
}

// Each 16 x 16 tile of its own colour, with a lighter cross in it.
u32 Tiles(u32 x, u32 y) {
    const u32 column = x / 16, row = y / 16;
    const u32 base =
        0xFF000000u | (40 + column * 50) << 16 | (60 + row * 90) << 8 | (200 - column * 40);
    const bool cross = (x % 16) == 7 || (x % 16) == 8 || (y % 16) == 7 || (y % 16) == 8;
    return cross ? base | 0x303030 : base;
}

u32 Bricks(u32 x, u32 y) {
    const bool mortar = y % 8 == 0 || (x + (y / 8 % 2) * 8) % 16 == 0;
    return mortar ? 0xFFC8C8B4 : 0xFF9C4A30 + ((x * 7 + y * 3) % 5) * 0x030200;
}

// A ring with soft edges on a transparent ground.
u32 Ring(u32 x, u32 y) {
    const float dx = x - 15.5f, dy = y - 15.5f;
    const float d = std::abs(std::sqrt(dx * dx + dy * dy) - 10.0f);
    const u32 alpha = d < 2.0f ? 255 : (d < 4.0f ? static_cast<u32>((4.0f - d) * 127) : 0);
    return alpha << 24 | 0xF0E020;
}

enum ePicture { kFlat, kPoint, kTrilinear };

class GoldenPicture : public RendererTest {
protected:
    void TearDown() override {
        Forget();
        RendererTest::TearDown();
    }
    // The lot and its textures go.
    void Forget() {
        if (m_building) {
            m_building->Release();
            m_building = nullptr;
        }
        for (cTextureEntry* entry : {&m_tiles, &m_bricks, &m_ring}) {
            entry->SetImage(nullptr);
        }
    }

    // The lot, painted with textures made on the running display.
    void MakeLot() {
        m_tiles.SetImage(MakeImage(64, 32, Tiles));
        m_bricks.SetImage(MakeImage(16, 16, Bricks));
        m_ring.SetImage(MakeImage(32, 32, Ring));
        m_building = new cBuilding(8, 4);
        m_building->AddRef();
        m_building->FillGroundLayer();
        for (u32 k = 0; k < 16; ++k) {
            sBlockCell cell;
            cell.SetShape(k);
            cell.SetRotation(k % 4);
            cell.SetZ(0);
            for (u8 face = 0; face < kBlockPaintedFaces; ++face) {
                switch ((k + face) % 3) {
                case 1:
                    m_building->SetFaceTextureParam(cell, face, &m_tiles,
                                                    static_cast<u8>((k * 16 + face * 3) & 0x31));
                    break;
                case 2:
                    m_building->SetFaceTextureParam(cell, face, &m_bricks, 0);
                    m_building->SetFaceDecalParam(cell, face, &m_ring, 0);
                    break;
                default:
                    break;
                }
            }
            m_building->SetCell({static_cast<i32>(2 * (k / 4)), static_cast<i32>(2 * (k % 4)), 0},
                                cell);
        }
        // Some ground tiles textured too.
        for (i32 x = 1; x < 8; x += 2) {
            for (i32 y = 0; y < 8; y += 3) {
                sBlockCell ground;
                ground.SetShape(kBlockGroundShape);
                ground.SetZ(0);
                m_building->SetFaceTextureParam(ground, 0, &m_bricks, 0);
                m_building->SetCell({x, y, 0}, ground);
            }
        }
    }

    std::vector<u16> Render(ePicture picture, u16 background = kBackground565) {
        cBlockRenderer& r = Attach(kWidth, kHeight, 8, background);
        r.SetTextureSlots(m_building->GetTextureSlots());
        r.ComputeLighting(0, picture == kFlat ? 0 : 3);
        r.SetFiltering(picture == kTrilinear);
        r.m_drawOutlines = picture == kFlat;
        EXPECT_EQ(r.BeginScene(), 0u);
        const sQNPoint centre{80, 24};
        constexpr i32 s = 8;
        for (i32 x = 0; x < 8; ++x) {
            for (i32 y = 0; y < 8; ++y) {
                for (u32 at = m_building->GetColumnHeads()[x][y]; at;
                     at = m_building->GetCell(at).GetNext()) {
                    const sBlockCell& cell = m_building->GetCell(at);
                    const i32 z = static_cast<i32>(cell.GetZ());
                    const sQNPoint pos{centre.x + (y - x) * s,
                                       centre.y - 1 + (x + y - 2 * z) * s / 2};
                    if (picture == kFlat) {
                        r.DrawCellFlat(pos, cell);
                    } else {
                        r.DrawCell(pos, cell);
                    }
                }
            }
        }
        r.EndScene();
        std::vector<u16> pixels = Pixels(m_target);
        r.SetTextureSlots(nullptr);
        r.SetTarget(nullptr);
        return pixels;
    }

    void Check(const std::vector<u16>& actual, const std::string& name) {
        if (std::getenv("VOX_UPDATE_GOLDEN")) {
            ASSERT_TRUE(WritePng(FixturePath(name), ToRgb(actual))) << FixturePath(name);
            return;
        }
        const std::vector<u16> expected = ReadPng(FixturePath(name));
        ASSERT_EQ(expected.size(), actual.size()) << "cannot read " << FixturePath(name);
        std::vector<u8> diff(actual.size() * 3, 0);
        u32 differing = 0;
        i32 worst = 0;
        for (size_t i = 0; i < actual.size(); ++i) {
            const u16 a = actual[i], e = expected[i];
            const i32 d = std::max({std::abs((a >> 11) - (e >> 11)),
                                    std::abs(((a >> 5) & 63) - ((e >> 5) & 63)),
                                    std::abs((a & 31) - (e & 31))});
            worst = std::max(worst, d);
            if (d > 1) {
                ++differing;
                diff[i * 3] = 255;
            } else if (d == 1) {
                diff[i * 3 + 1] = 128;
            }
        }
        if (differing > 0) {
            WritePng(OutputPath("actual-" + name), ToRgb(actual));
            WritePng(OutputPath("diff-" + name), diff);
        }
        EXPECT_EQ(differing, 0u) << name << ": " << differing << " pixels beyond one step (worst "
                                 << worst << "); see " << OutputPath("diff-" + name);
    }

    cBuilding* m_building = nullptr;
    cTextureEntry m_tiles, m_bricks, m_ring;
};

TEST_F(GoldenPicture, FlatWithOutlines) {
    StartDisplay();
    MakeLot();
    Check(Render(kFlat), "golden-flat.png");
}

TEST_F(GoldenPicture, TexturedPoint) {
    StartDisplay();
    MakeLot();
    Check(Render(kPoint), "golden-point.png");
}

TEST_F(GoldenPicture, TexturedTrilinear) {
    StartDisplay();
    MakeLot();
    Check(Render(kTrilinear), "golden-trilinear.png");
}

// The same picture on a 5-5-5 display is the 5-6-5 one with green's low bit dropped.
TEST_F(GoldenPicture, TexturedPointOnFiveFiveFive) {
    StartDisplay(plat::kLayout565);
    MakeLot();
    std::vector<u16> picture = Render(kPoint);
    Forget();
    cQNBuffer* converted = MakeTarget(kWidth, kHeight);
    ASSERT_TRUE(converted->Lock(0x40));
    for (u32 y = 0; y < kHeight; ++y) {
        for (u32 x = 0; x < kWidth; ++x) {
            converted->PutPixel(x, y, picture[y * kWidth + x]);
        }
    }
    converted->Unlock(0x40);
    ASSERT_TRUE(converted->ConvertPixels(7, 5));
    const std::vector<u16> expected = Pixels(converted);
    ReleaseAll();
    Stop();

    StartDisplay(plat::kLayout555);
    MakeLot();
    EXPECT_EQ(Render(kPoint, kBackground555), expected);
}

} // namespace
