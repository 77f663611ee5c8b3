// The hit test: points in triangles and quads, and the face that PickFace finds under
// each pixel of every shape at every rotation, against the face drawn there.
#include "RendererSupport.h"

#include "ModelSupport.h"

#include "editor/model/BlockShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using modeltest::Block;
using modeltest::RendererTest;

TEST(HitTest, PointsInTrianglesAndQuads) {
    // Clockwise on the screen, y down.
    const sFloatPoint a{0, 0}, b{4, 0}, c{0, 4}, d{4, 4};
    const float e = 1e-3f;
    struct Case {
        sFloatPoint p;
        bool inTriangle; // a, b, c
        bool inQuad;     // a, b, d, c
    };
    const Case cases[] = {
        {{0, 0}, true, true},       {{4, 0}, true, true},          {{0, 4}, true, true},
        {{4, 4}, false, true},      {{2, 0}, true, true},          {{2, 2}, true, true},
        {{0, 2}, true, true},       {{1, 1}, true, true},          {{2, -e}, false, false},
        {{-e, 2}, false, false},    {{2 + e, 2 + e}, false, true}, {{4 + e, 2}, false, false},
        {{2, 4 + e}, false, false}, {{3, 3}, false, true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(PointInTriangle(k.p, a, b, c), k.inTriangle) << k.p.x << "," << k.p.y;
        EXPECT_EQ(PointInQuad(k.p, a, b, d, c), k.inQuad) << k.p.x << "," << k.p.y;
    }
    // Counter-clockwise corners hold nothing but their edges' common points.
    EXPECT_FALSE(PointInTriangle({1, 1}, a, c, b));
    // Degenerate: corners on one line hold the points of that line, a single point
    // every point (each cross product is 0).
    const sFloatPoint m{2, 0};
    EXPECT_TRUE(PointInTriangle({3, 0}, a, m, b));
    EXPECT_FALSE(PointInTriangle({3, e}, a, m, b));
    EXPECT_TRUE(PointInTriangle({7, 7}, a, a, a));
    EXPECT_TRUE(PointInQuad({1, 0}, a, m, b, m));
    EXPECT_FALSE(PointInQuad({1, -e}, a, m, b, m));
}

TEST(HitTest, APointOnASharedEdgeGoesToTheFaceFirstInTheList) {
    cBlockRenderer r;
    r.SetScale(8);
    const sBlockCell cube = Block(0, 0, 0); // list 0 3 4
    // Midway along corners 4 (0, 0) and 7 (-8, -4): the top and the left front.
    float v[2] = {4, 2};
    EXPECT_EQ(r.PickFace(v, cube), 0);
    EXPECT_EQ(v[0], -4); // negated in place
    EXPECT_EQ(v[1], -2);
    // Along corners 4 and 0: the left and right fronts.
    float w[2] = {0, -4};
    EXPECT_EQ(r.PickFace(w, cube), 3);
    float outside[2] = {-9, 0};
    EXPECT_EQ(r.PickFace(outside, cube), 0xFF);
}

// Distance from p to the line through a and b.
float Distance(const sFloatPoint& p, const sFloatPoint& a, const sFloatPoint& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    return std::fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) / length;
}

TEST_F(RendererTest, PickFaceAnswersTheFaceDrawnUnderEveryPixel) {
    StartDisplay();
    cBlockRenderer& r = Attach(48, 48, 8);
    const sQNPoint pos{24, 28};
    u32 checked = 0;
    for (u32 shape = 0; shape < 16; ++shape) {
        for (u32 rotation = 0; rotation < 4; ++rotation) {
            SCOPED_TRACE(::testing::Message() << "shape " << shape << " rotation " << rotation);
            const sBlockCell cell = Block(shape, rotation, 0);
            const u8* list = g_blockShapes[shape].rotationFaces[rotation];
            // The front faces in colours of their own.
            struct Face {
                u8 number;
                std::vector<sFloatPoint> corners; // on the screen
                u16 pixel;
            };
            std::vector<Face> faces;
            m_target->Lock(1);
            m_target->FillAll(0, nullptr);
            m_target->Unlock(1);
            ASSERT_EQ(r.BeginScene(), 0u);
            for (u32 i = 0; i < 6 && list[i] != 0xFF; ++i) {
                const sShapeFace& f = g_blockShapes[shape].faces[list[i]];
                Face face{list[i], {}, static_cast<u16>(0x0841 * (i + 1))};
                u32 c[4];
                u32 count = 0;
                for (; count < 4 && f.corners[count] != 0xFF; ++count) {
                    c[count] = BlockRotateCorner(rotation, f.corners[count]);
                    const sFloatPoint& iso = r.GetIsoCorners()[c[count]];
                    face.corners.push_back({iso.x + pos.x, iso.y + pos.y});
                }
                const u32 colour =
                    0xFF000000u | ((i + 1) * 8) << 16 | ((i + 1) * 8) << 8 | ((i + 1) * 8);
                if (count == 3) {
                    r.DrawCornerTriangle(pos, c[0], c[1], c[2], colour);
                } else {
                    r.DrawCornerQuad(pos, c[0], c[1], c[2], c[3], colour);
                }
                faces.push_back(face);
            }
            r.EndScene();
            const std::vector<u16> pixels = Pixels(m_target);
            for (u32 y = 0; y < 48; ++y) {
                for (u32 x = 0; x < 48; ++x) {
                    const sFloatPoint p{static_cast<float>(x), static_cast<float>(y)};
                    const Face* inside = nullptr;
                    u32 containing = 0;
                    for (const Face& f : faces) {
                        const auto& c = f.corners;
                        const bool in = c.size() == 3 ? PointInTriangle(p, c[0], c[1], c[2])
                                                      : PointInQuad(p, c[0], c[1], c[2], c[3]);
                        if (!in) {
                            continue;
                        }
                        ++containing;
                        bool deep = true;
                        for (size_t k = 0; k < c.size(); ++k) {
                            deep = deep && Distance(p, c[k], c[(k + 1) % c.size()]) >= 1.0f;
                        }
                        if (deep) {
                            inside = &f;
                        }
                    }
                    if (containing != 1 || !inside) {
                        continue;
                    }
                    ASSERT_EQ(pixels[y * 48 + x], inside->pixel) << x << "," << y;
                    float v[2] = {static_cast<float>(pos.x) - p.x, static_cast<float>(pos.y) - p.y};
                    ASSERT_EQ(r.PickFace(v, cell), inside->number) << x << "," << y;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 5000u); // about 85 pixels a cell
}

} // namespace
