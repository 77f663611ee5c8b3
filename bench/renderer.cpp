// The 3-D device and the block renderer on one core.
//
// Triangles: small ones (8 to 32 pixels a side) in triangles/s, a large one (a 256 x 256
// square as a fan) in pixels/s, flat opaque, flat blended and bilinear; the large opaque
// one beside memset of the same bytes.
//
// Frames: a full 32 x 32 lot built through cBuilding (ground tiles, a 32 x 32 x 8 block of
// cubes whose top layer cycles through the 16 shapes, hidden faces dropped), scale 8,
// 1024 x 768 5-6-5, drawn in column order: flat with outlines, textured with point
// sampling, textured trilinear; and DrawCellSolid of every cell. Where OSMesa is found the
// same run replays each frame's device calls through llvmpipe on one thread (one draw per
// primitive, glFinish a frame) for the ratio.
#include "editor/model/BlockRenderer.h"
#include "editor/model/Building.h"
#include "editor/model/TextureEntry.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "platform/PlatDevice3D.h"
#include "tests/support/ScriptedFramework.h"

#if defined(VOX_HAVE_OSMESA)
#include "tests/support/GLReplay.h"
#endif

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr u32 kWidth = 1024;
constexpr u32 kHeight = 768;

// A vertex record as the device reads it, with one coordinate set.
struct sVertex {
    float x, y, z, rhw;
    u32 diffuse;
    float u, v;
};

constexpr u32 kFlat = plat::kVertexTransformed | plat::kVertexDiffuse;
constexpr u32 kTextured = kFlat | plat::kVertexOneTexture;

// A 1024 x 768 5-6-5 surface with a device on it.
class cDeviceTarget {
public:
    // When a step fails the pointer it should set stays null. Prepare checks the device and
    // BM_LargeSquareMemset the surface, so a failure here ends as a skipped benchmark.
    cDeviceTarget() {
        plat::SurfaceDesc desc;
        desc.width = kWidth;
        desc.height = kHeight;
        desc.caps = plat::kSurfaceOffscreen | plat::kSurface3DDevice;
        m_surfaces.CreateSurface(&desc, &m_surface);
        if (m_surface) {
            m_surfaces.CreateDevice3D(m_surface, &m_device);
        }
    }
    // The device goes before the texture and the surfaces it works with. All of them were made by
    // m_surfaces, which is a member and so is destroyed only after this body.
    ~cDeviceTarget() {
        if (m_device) {
            m_device->Release();
        }
        if (m_texture) {
            m_texture->Release();
        }
        if (m_textureTop) {
            m_textureTop->Release();
        }
        if (m_surface) {
            m_surface->Release();
        }
    }
    plat::Device3D* Device() { return m_device; }
    plat::Surface* Surface() { return m_surface; }

    // A 64 x 64 texture of noise in seven levels.
    plat::Texture* Texture() {
        // The texture is made once, and later calls return the same one; the target keeps the
        // reference and releases it.
        if (m_texture) {
            return m_texture;
        }
        // Seven levels take 64 down to 1: 64, 32, 16, 8, 4, 2, 1.
        plat::SurfaceDesc desc = plat::MipTextureDesc(64, 64, 7);
        if (m_surfaces.CreateSurface(&desc, &m_textureTop) != plat::kSurfaceOk) {
            return nullptr;
        }
        std::mt19937 random(5);
        // The walk starts at the largest level and asks each for the next smaller one. The last
        // level has none, and that failed request is what ends the loop. Each level is filled with
        // its own noise, so it is not a reduced copy of the one above.
        for (plat::Surface* level = m_textureTop; level;) {
            plat::SurfaceDesc d;
            level->GetSurfaceDesc(&d);
            u8* bits = nullptr;
            i32 pitch = 0;
            level->Lock(&bits, &pitch);
            for (u32 y = 0; y < d.height; ++y) {
                for (u32 x = 0; x < d.width; ++x) {
                    const u32 v = static_cast<u32>(random()) | 0xFF000000u;
                    // Rows are found through the pitch, which may be larger than width * 4. The
                    // alpha byte was set to 255 above, so the noise is opaque.
                    std::memcpy(bits + static_cast<i64>(y) * pitch + x * 4, &v, 4);
                }
            }
            level->Unlock();
            plat::Surface* next = nullptr;
            if (level->GetAttachedSurface(plat::kSurfaceTexture | plat::kSurfaceMipMap, &next) !=
                plat::kSurfaceOk) {
                break;
            }
            level = next;
        }
        m_textureTop->QueryTexture(&m_texture);
        return m_texture;
    }

private:
    plat::SurfaceDevice m_surfaces;
    plat::Surface* m_surface = nullptr;
    plat::Device3D* m_device = nullptr;
    plat::Surface* m_textureTop = nullptr;
    plat::Texture* m_texture = nullptr;
};

enum eShading { kOpaque, kBlended, kBilinear };

// The device with the shading's states, or null (the run then fails).
plat::Device3D* Prepare(cDeviceTarget& t, eShading shading, benchmark::State& state) {
    plat::Device3D* d = t.Device();
    if (!d) {
        state.SkipWithError("no device");
        return nullptr;
    }
    if (shading == kBlended) {
        // The result is source + destination * (1 - alpha), which expects a colour already
        // multiplied by its alpha. ColourOf gives 0x80604020 for this: no channel exceeds the
        // alpha of 128, so red over white is about 96 + 127 = 223 and the sum cannot overflow.
        d->SetRenderState(plat::kStateAlphaBlendEnable, 1);
        d->SetRenderState(plat::kStateSourceBlend, plat::kBlendOne);
        d->SetRenderState(plat::kStateDestBlend, plat::kBlendInverseSourceAlpha);
    }
    if (shading == kBilinear) {
        d->SetTexture(0, t.Texture());
        d->SetTextureStageState(0, plat::kStageColorOp, plat::kOpAddSigned);
        d->SetTextureStageState(0, plat::kStageColorArg2, plat::kArgDiffuse);
        d->SetTextureStageState(0, plat::kStageMagFilter, plat::kFilterLinear);
        d->SetTextureStageState(0, plat::kStageMinFilter, plat::kFilterLinear);
    }
    return d;
}

// The records of the shading's vertex format: with its coordinates only when textured.
std::vector<u8> Records(const sVertex* vertices, size_t count, eShading shading) {
    // Four floats and the colour make 20 bytes, and two coordinates bring them to 28. This choice
    // has to agree with FormatOf, because the device finds the next vertex from the format alone.
    const size_t stride = shading == kBilinear ? 28 : 20;
    std::vector<u8> records;
    for (size_t i = 0; i < count; ++i) {
        const u8* b = reinterpret_cast<const u8*>(&vertices[i]);
        records.insert(records.end(), b, b + stride);
    }
    return records;
}

u32 ColourOf(eShading shading) {
    return shading == kBlended ? 0x80604020 : 0xFF806040;
}

u32 FormatOf(eShading shading) {
    return shading == kBilinear ? kTextured : kFlat;
}

const char* ShadingName(eShading shading) {
    return shading == kOpaque ? "flat opaque" : (shading == kBlended ? "flat blended" : "bilinear");
}

void BM_SmallTriangles(benchmark::State& state) {
    const eShading shading = static_cast<eShading>(state.range(0));
    cDeviceTarget t;
    plat::Device3D* d = Prepare(t, shading, state);
    if (!d) {
        return;
    }
    // Clockwise triangles with sides of 8 to 32 pixels, spread over the target.
    std::mt19937 random(3);
    // Keeping 40 pixels free on the right leaves room for the widest side: x is below 984, so a
    // triangle ends before 1016. The y values come from the same range, scaled by 768 / 1024.
    std::uniform_real_distribution<float> at(0, kWidth - 40);
    std::uniform_real_distribution<float> side(8, 32);
    std::vector<sVertex> vertices;
    for (int i = 0; i < 4096; ++i) {
        const float x = at(random), y = at(random) * kHeight / kWidth;
        const float w = side(random), h = side(random);
        const u32 colour = ColourOf(shading);
        vertices.push_back({x, y, 0, kWidth, colour, 0, 0});
        // The coordinate grows by 1 every 16 pixels, so the 64 texels of the texture fall on 16
        // pixels along u whatever the triangle's size. A width of 32 gives u = 2, which needs the
        // texture to repeat.
        vertices.push_back({x + w, y + h * 0.25f, 0, kWidth, colour, w / 16, 0.25f});
        vertices.push_back({x + w * 0.3f, y + h, 0, kWidth, colour, 0.3f, h / 16});
    }
    const u32 format = FormatOf(shading);
    const std::vector<u8> records = Records(vertices.data(), vertices.size(), shading);
    const u32 stride = format == kTextured ? 28 : 20;
    // The scene is opened once around all iterations, so its cost is not part of the time per
    // triangle.
    d->BeginScene();
    u64 drawn = 0;
    for (auto _ : state) {
        for (u32 i = 0; i < vertices.size(); i += 3) {
            // One call per triangle, so the rate includes the device's work for each call. The
            // offset is in bytes: the third triangle starts at vertex 6, which is byte 120 in the
            // flat format and byte 168 in the textured one.
            d->DrawPrimitive(plat::kPrimitiveTriangleList, format, &records[i * stride], 3);
        }
        drawn += vertices.size() / 3;
    }
    d->EndScene();
    state.SetLabel(ShadingName(shading));
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SmallTriangles)
    ->Arg(kOpaque)
    ->Arg(kBlended)
    ->Arg(kBilinear)
    ->Unit(benchmark::kMillisecond);

void BM_LargeSquare(benchmark::State& state) {
    const eShading shading = static_cast<eShading>(state.range(0));
    cDeviceTarget t;
    plat::Device3D* d = Prepare(t, shading, state);
    if (!d) {
        return;
    }
    const u32 colour = ColourOf(shading);
    // The corners run clockwise, and the fan makes the triangles 0-1-2 and 0-2-3 of them. The
    // sides are 356 - 100 = 256 pixels, and coordinates up to 4 repeat the 64 texels four times,
    // so one texel falls on one pixel.
    const sVertex square[4] = {{100, 100, 0, kWidth, colour, 0, 0},
                               {356, 100, 0, kWidth, colour, 4, 0},
                               {356, 356, 0, kWidth, colour, 4, 4},
                               {100, 356, 0, kWidth, colour, 0, 4}};
    const u32 format = FormatOf(shading);
    const std::vector<u8> records = Records(square, 4, shading);
    d->BeginScene();
    for (auto _ : state) {
        d->DrawPrimitive(plat::kPrimitiveTriangleFan, format, records.data(), 4);
    }
    d->EndScene();
    state.SetLabel(ShadingName(shading));
    // A 5-6-5 pixel has two bytes, so one square is 131,072 bytes. BM_LargeSquareMemset reports
    // with the same formula, so that the two rates can be compared directly.
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * 256 * 256 * 2);
    state.counters["pixels/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 256 * 256, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LargeSquare)
    ->Arg(kOpaque)
    ->Arg(kBlended)
    ->Arg(kBilinear)
    ->Unit(benchmark::kMicrosecond);

// The same 256 rows of 512 bytes the large square writes, with memset.
void BM_LargeSquareMemset(benchmark::State& state) {
    cDeviceTarget t;
    u8* bits = nullptr;
    i32 pitch = 0;
    // The test for a null surface comes first, so Lock is not called when the target could not be
    // made. The lock is then held across all iterations, which leaves memset alone in the time.
    if (!t.Surface() || t.Surface()->Lock(&bits, &pitch) != plat::kSurfaceOk) {
        state.SkipWithError("no surface");
        return;
    }
    for (auto _ : state) {
        for (i32 y = 100; y < 356; ++y) {
            // The square starts at x = 100, which is byte 200 of the row, and its 256 pixels take
            // 512 bytes.
            std::memset(bits + static_cast<i64>(y) * pitch + 200, 0x5A, 512);
        }
        benchmark::ClobberMemory();
    }
    t.Surface()->Unlock();
    state.SetBytesProcessed(static_cast<i64>(state.iterations()) * 256 * 256 * 2);
    state.counters["pixels/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 256 * 256, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LargeSquareMemset)->Unit(benchmark::kMicrosecond);

// ---- Frames of a full lot ------------------------------------------------------------------

enum eFrame { kFlatOutlines, kTexturedPoint, kTexturedTrilinear, kSolid };

const char* FrameName(eFrame frame) {
    switch (frame) {
    case kFlatOutlines:
        return "flat with outlines";
    case kTexturedPoint:
        return "textured point";
    case kTexturedTrilinear:
        return "textured trilinear";
    default:
        return "DrawCellSolid of every cell";
    }
}

struct BuildingRelease {
    void operator()(cBuilding* building) const { building->Release(); }
};
using BuildingRef = std::unique_ptr<cBuilding, BuildingRelease>;

// Ground tiles under a 32 x 32 x 8 block of cubes (z 1 to 8), the top layer cycling
// through the 16 shapes; every face painted with the texture, every fourth face also with
// the decal.
BuildingRef MakeLot(cTextureEntry* texture, cTextureEntry* decal) {
    cBuilding* b = new cBuilding(32, 16);
    b->AddRef();
    b->FillGroundLayer();
    u32 faces = 0;
    for (i32 x = 0; x < 32; ++x) {
        for (i32 y = 0; y < 32; ++y) {
            for (i32 z = 1; z <= 8; ++z) {
                sBlockCell cell;
                const u32 k = static_cast<u32>(x * 32 + y);
                // k numbers the columns from 0 to 1023. In the top layer column 37 gets shape 37 %
                // 16 = 5 and rotation 37 / 16 % 4 = 2, so the 64 pairs of shape and rotation each
                // occur 16 times over the lot.
                cell.SetShape(z == 8 ? k % 16 : 0);
                cell.SetRotation(z == 8 ? k / 16 % 4 : 0);
                cell.SetZ(static_cast<u32>(z));
                // The face count runs on through all cells and is not reset, so the decals fall on
                // every fourth face of the whole lot.
                for (u8 face = 0; face < kBlockPaintedFaces; ++face, ++faces) {
                    b->SetFaceTextureParam(cell, face, texture, static_cast<u8>(k & 0x33));
                    if (faces % 4 == 0) {
                        b->SetFaceDecal(cell, face, decal);
                    }
                }
                b->SetCell({x, y, z}, cell);
            }
        }
    }
    return BuildingRef(b);
}

// A 64 x 64 picture made on the display: stones, or a ring on a transparent ground.
cQNBuffer* MakePicture(cIQNDisplay* display, bool ring) {
    cQNBuffer* image = nullptr;
    display->CreateBuffer(&image);
    if (!image || !image->Init(64, 64, sQNPixelFormat(10), nullptr, {}, 0, false) ||
        !image->Lock(0x40)) {
        return image;
    }
    for (u32 y = 0; y < 64; ++y) {
        u32* row =
            reinterpret_cast<u32*>(image->GetBits() + static_cast<u64>(y) * image->GetPitch());
        for (u32 x = 0; x < 64; ++x) {
            if (ring) {
                // The centre of 64 pixels lies between pixels 31 and 32, hence 31.5. A pixel
                // belongs to the ring when its distance from there is between 15 and 25; the
                // others are zero in alpha as well, which is what makes the ground transparent.
                const float dx = x - 31.5f, dy = y - 31.5f;
                const bool on = std::abs(std::sqrt(dx * dx + dy * dy) - 20.0f) < 5.0f;
                row[x] = on ? 0xFFE0C020 : 0x00000000;
            } else {
                // Every 16th row is a joint, and the upright joints are 32 pixels apart, moved by
                // 16 in every second course: x = 0 and 32 in rows 0 to 15, x = 16 and 48 in rows
                // 16 to 31.
                const bool mortar = y % 16 == 0 || (x + (y / 16 % 2) * 16) % 32 == 0;
                // The remainder is 0 to 8, so at most 0x101008 is added, giving 0xFFA05840. No
                // channel overflows into the next one.
                row[x] = mortar ? 0xFFC0C0B0 : 0xFF904838 + ((x * 7 + y * 3) % 9) * 0x020201;
            }
        }
    }
    image->Unlock(0x40);
    return image;
}

// The lot in column order, x outer, each column bottom up.
void DrawLot(cBlockRenderer& r, const cBuilding& b, eFrame frame) {
    constexpr i32 s = 8;
    const sQNPoint centre{512, 200};
    for (i32 x = 0; x < 32; ++x) {
        for (i32 y = 0; y < 32; ++y) {
            // A column is a chain of cell indexes that starts at its head and ends at index 0, so
            // an empty column has the head 0 and draws nothing.
            for (u32 at = b.GetColumnHeads()[x][y]; at; at = b.GetCell(at).GetNext()) {
                const sBlockCell& cell = b.GetCell(at);
                const i32 z = static_cast<i32>(cell.GetZ());
                // A step in y moves 8 pixels right and 4 down, a step in x 8 left and 4 down, and
                // a step in z 8 up. The cell at x 3, y 5, z 2 lands at 512 + 16 = 528 and 199 + 4
                // * 8 / 2 = 215. The scale here has to match the 8 that BM_LotFrame gives the
                // renderer.
                const sQNPoint pos{centre.x + (y - x) * s, centre.y - 1 + (x + y - 2 * z) * s / 2};
                if (frame == kSolid) {
                    r.DrawCellSolid(pos, cell);
                } else if (frame == kFlatOutlines) {
                    r.DrawCellFlat(pos, cell);
                } else {
                    r.DrawCell(pos, cell);
                }
            }
        }
    }
}

#if defined(VOX_HAVE_OSMESA)
// Every call the device took, kept for replaying.
class cRecording : public plat::Device3DRecorder {
public:
    struct Call {
        u32 kind; // 0 render state, 1 stage state, 2 texture, 3 draw
        u32 a, b, c;
        plat::Texture* texture;
        // An offset rather than a pointer, because m_bytes moves its storage as it grows.
        size_t offset; // draws: where their vertices lie in m_bytes
    };
    void OnRenderState(u32 state, u32 value) override {
        m_calls.push_back({0, state, value, 0, nullptr, 0});
    }
    void OnStageState(u32 stage, u32 state, u32 value) override {
        m_calls.push_back({1, stage, state, value, nullptr, 0});
    }
    void OnTexture(u32 stage, plat::Texture* texture) override {
        // The pointer is kept without taking a reference, so the textures must live until the last
        // Replay.
        m_calls.push_back({2, stage, 0, 0, texture, 0});
    }
    void OnDraw(u32 type, u32 format, const void* vertices, u32 count) override {
        // A vertex has 20 bytes and 8 more for each pair of texture coordinates. The result must
        // equal the record size the device was given, or the copy below would take the wrong
        // number of bytes.
        const u32 stride = (format & plat::kVertexTwoTextures)  ? 36
                           : (format & plat::kVertexOneTexture) ? 28
                                                                : 20;
        const u8* b = static_cast<const u8*>(vertices);
        // The offset is read before the vertices are appended, which makes it the start of this
        // draw's bytes. They are copied because the caller may reuse its buffer once the draw
        // returns.
        m_calls.push_back({3, type, format, count, nullptr, m_bytes.size()});
        m_bytes.insert(m_bytes.end(), b, b + static_cast<size_t>(stride) * count);
    }
    // The calls go out in the order they came in, since each draw depends on the states and
    // textures set before it. Nothing in the recording changes, so it can be replayed many times.
    void Replay(voxtest::cGLReplay& gl) const {
        for (const Call& c : m_calls) {
            switch (c.kind) {
            case 0:
                gl.SetRenderState(c.a, c.b);
                break;
            case 1:
                gl.SetStageState(c.a, c.b, c.c);
                break;
            case 2:
                gl.SetTexture(c.a, c.texture);
                break;
            default:
                gl.Draw(c.a, c.b, &m_bytes[c.offset], c.c);
                break;
            }
        }
    }
    size_t Draws() const {
        size_t n = 0;
        for (const Call& c : m_calls) {
            n += c.kind == 3;
        }
        return n;
    }

private:
    std::vector<Call> m_calls;
    std::vector<u8> m_bytes;
};
#endif

void BM_LotFrame(benchmark::State& state) {
    const eFrame frame = static_cast<eFrame>(state.range(0));
    cIQNDisplay* display = voxtest::ScriptedFramework()->GetMemberDisplay();
    cQNBuffer* target = nullptr;
    display->CreateBuffer(&target);
    if (!target || !target->Init(kWidth, kHeight, sQNPixelFormat(7), nullptr, {}, 0, false)) {
        state.SkipWithError("no target");
        return;
    }
    // Declared before the lot and the renderer, so these two entries are destroyed after both of
    // them.
    cTextureEntry texture, decal;
    cQNBuffer* stones = MakePicture(display, false);
    cQNBuffer* ring = MakePicture(display, true);
    texture.SetImage(stones);
    decal.SetImage(ring);
    stones->Release();
    ring->Release();
    BuildingRef lot = MakeLot(&texture, &decal);
    auto r = std::make_unique<cBlockRenderer>();
    r->SetScale(8);
    r->SetTextureSlots(lot->GetTextureSlots());
    // The comparison binds before the conditional, so the second argument is 0 for the flat and
    // solid frames and 3 for the two textured ones.
    r->ComputeLighting(0, frame == kFlatOutlines || frame == kSolid ? 0 : 3);
    r->SetTarget(target);
    r->SetFiltering(frame == kTexturedTrilinear);
    r->m_drawOutlines = frame == kFlatOutlines;
    const u32 background = 0x39E7;
    u32 primitives = 0;
    for (auto _ : state) {
        // The background is written into the buffer directly and under its own lock, which is
        // given back before the renderer begins its scene.
        target->Lock(1);
        target->FillAll(background, nullptr);
        target->Unlock(1);
        r->BeginScene();
        DrawLot(*r, *lot, frame);
        // Read while the scene is still open. Each frame overwrites the value, so the counter
        // shows the primitives of one frame and not their sum.
        r->GetStats(&primitives, nullptr, nullptr, nullptr, nullptr);
        r->EndScene();
    }
    state.SetLabel(FrameName(frame));
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["primitives"] = primitives;

#if defined(VOX_HAVE_OSMESA)
    // The same frame's device calls through llvmpipe, timed over as many frames.
    cRecording recording;
    // One extra frame is recorded after the timed loop, so that recording does not slow the
    // measured frames. The recorder is taken off again before the recording goes out of scope, or
    // the device would keep a dangling pointer.
    r->GetDevice()->SetRecorder(&recording);
    r->BeginScene();
    DrawLot(*r, *lot, frame);
    r->EndScene();
    r->GetDevice()->SetRecorder(nullptr);
    voxtest::cGLReplay gl(kWidth, kHeight);
    if (gl.IsReady()) {
        // The background fill does not pass through the device and is missing from the recording,
        // so each replayed frame starts from these pixels instead.
        const std::vector<u16> clear(static_cast<size_t>(kWidth) * kHeight,
                                     static_cast<u16>(background));
        const int frames = 20;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            gl.SetPixels(clear);
            recording.Replay(gl);
            // OpenGL may put work off, so waiting for the end of each frame keeps all of its
            // drawing inside the measured time.
            gl.Finish();
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double glRate = frames / seconds;
        state.counters["llvmpipe frames/s"] = glRate;
        state.counters["draws"] = static_cast<double>(recording.Draws());
    }
#endif
    // The renderer lives until the end of the function, so it lets go of the target before the
    // buffer is released.
    r->SetTarget(nullptr);
    target->Release();
}
BENCHMARK(BM_LotFrame)
    ->Arg(kFlatOutlines)
    ->Arg(kTexturedPoint)
    ->Arg(kTexturedTrilinear)
    ->Arg(kSolid)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
