// Mip-mapped textures of the surface device: the chain's levels, their locks and blits,
// and the lifetime of the chain under its top surface and its texture handle.
#include "platform/PlatSurface.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace plat;

// Makes a 32-bit system-memory surface that belongs to the caller, who must release it.
Surface* Plain32(SurfaceDevice& device, u32 w, u32 h) {
    SurfaceDesc desc;
    desc.width = w;
    desc.height = h;
    desc.caps = kSurfaceOffscreen | kSurfaceSystemMemory;
    desc.hasPixelFormat = true;
    desc.pixelFormat.flags = kPixelRgb;
    desc.pixelFormat.bitCount = 32;
    Surface* surface = nullptr;
    EXPECT_EQ(device.CreateSurface(&desc, &surface), kSurfaceOk);
    return surface;
}

// Every level from the top by GetAttachedSurface, with its size.
std::vector<std::pair<Surface*, std::pair<u32, u32>>> Walk(Surface* top) {
    // The pointers collected are borrowed: Walk takes no reference, and they are usable only while
    // the chain lives.
    std::vector<std::pair<Surface*, std::pair<u32, u32>>> levels;
    Surface* level = top;
    while (level) {
        SurfaceDesc desc;
        EXPECT_EQ(level->GetSurfaceDesc(&desc), kSurfaceOk);
        levels.push_back({level, {desc.width, desc.height}});
        // An impossible pointer, so the null expected below must have been written by the call.
        Surface* next = reinterpret_cast<Surface*>(1);
        // Each level knows only the next smaller one, so the question is put to the level just
        // reached, not to the top.
        const i32 result = level->GetAttachedSurface(kSurfaceTexture | kSurfaceMipMap, &next);
        if (result == kSurfaceNotFound) {
            EXPECT_EQ(next, nullptr);
            break;
        }
        EXPECT_EQ(result, kSurfaceOk);
        level = next;
        // Guards against a chain that loops. Halving a 32-bit size reaches 1 within 32 levels, so
        // no proper chain gets this long.
        if (levels.size() > 40) {
            ADD_FAILURE() << "the chain does not end";
            break;
        }
    }
    return levels;
}

TEST(MipTexture, ChainsHaveHalvedLevelsThatLockAndTakeTheirOwnSizeOfBlit) {
    // Sizes halve with rounding down but never below 1: width 20 goes 10, 5, 2, and a 1x64 texture
    // keeps width 1. A chain may also stop early, as 64x64 does at 2x2 with 6 levels.
    struct Case {
        u32 w, h, levels;
        std::vector<std::pair<u32, u32>> sizes;
    } cases[] = {
        {64, 64, 6, {{64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}}},
        {64, 32, 6, {{64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}}},
        {20, 64, 4, {{20, 64}, {10, 32}, {5, 16}, {2, 8}}},
        {300, 300, 3, {{300, 300}, {150, 150}, {75, 75}}},
        {1, 64, 7, {{1, 64}, {1, 32}, {1, 16}, {1, 8}, {1, 4}, {1, 2}, {1, 1}}},
        {1, 1, 1, {{1, 1}}},
    };
    SurfaceDevice device;
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.w) + "x" + std::to_string(c.h);
        SurfaceDesc desc = MipTextureDesc(c.w, c.h, c.levels);
        Surface* top = nullptr;
        ASSERT_EQ(device.CreateSurface(&desc, &top), kSurfaceOk) << name;
        // Creation writes the top level's pitch into the descriptor; at 4 bytes per pixel it
        // cannot be less than four times the width.
        EXPECT_GE(desc.pitch, static_cast<i32>(c.w * 4)) << name;
        const auto levels = Walk(top);
        ASSERT_EQ(levels.size(), c.sizes.size()) << name;
        for (size_t j = 0; j < levels.size(); ++j) {
            EXPECT_EQ(levels[j].second, c.sizes[j]) << name << " level " << j;
            Surface* level = levels[j].first;
            const auto [w, h] = levels[j].second;
            SurfacePixelFormat format;
            level->GetPixelFormat(&format);
            EXPECT_EQ(format.bitCount, 32u);
            EXPECT_EQ(format.alphaMask, 0xFF000000u);

            // A level takes an unscaled blit of exactly its own size, so a matching source is made
            // for each one.
            Surface* source = Plain32(device, w, h);
            u8* bits = nullptr;
            i32 pitch = 0;
            ASSERT_EQ(source->Lock(&bits, &pitch), kSurfaceOk);
            for (u32 y = 0; y < h; ++y) {
                for (u32 x = 0; x < w; ++x) {
                    // Packs level, row and column into the value: level 1, (2, 3) gives
                    // 0xFF010302. Including the level shows up levels that share memory. At 300
                    // pixels the fields overlap, but the check below uses the same expression.
                    reinterpret_cast<u32*>(bits + y * pitch)[x] =
                        0xFF000000u | (j << 16) | y << 8 | x;
                }
            }
            source->Unlock();
            const SurfaceRect whole{0, 0, static_cast<i32>(w), static_cast<i32>(h)};
            EXPECT_EQ(level->Blt(&whole, source, &whole, 0, nullptr), kSurfaceOk);
            // Released before the level is read, so the pixels checked below must be the level's
            // own.
            source->Release();

            ASSERT_EQ(level->Lock(&bits, &pitch), kSurfaceOk) << name << " level " << j;
            for (u32 y = 0; y < h; ++y) {
                for (u32 x = 0; x < w; ++x) {
                    ASSERT_EQ(reinterpret_cast<u32*>(bits + y * pitch)[x],
                              0xFF000000u | (j << 16) | y << 8 | x);
                }
            }
            level->Unlock();
            // A level is not the size of the one above.
            const SurfaceRect tooLarge{0, 0, static_cast<i32>(w) + 1, static_cast<i32>(h)};
            // One column wider than the level, while the rectangle fits this source exactly, so
            // the refusal can only come from the destination.
            Surface* other = Plain32(device, w + 1, h);
            EXPECT_EQ(level->Blt(&tooLarge, other, &tooLarge, 0, nullptr), kSurfaceInvalidRect);
            other->Release();
        }
        // Frees the lower levels too, which is why none of them is released in the loop.
        top->Release();
    }
}

TEST(MipTexture, RefusedRequestsAndOtherSurfacesStayAsTheyWere) {
    SurfaceDevice device;
    // The descriptors are kept in the table so that two of them can be spoiled below before use.
    struct Case {
        const char* what;
        SurfaceDesc desc;
        i32 result;
    } cases[] = {
        {"no levels", MipTextureDesc(64, 64, 0), kSurfaceInvalidParams},
        {"more levels than halvings", MipTextureDesc(64, 64, 8), kSurfaceInvalidParams},
        {"16 bits", MipTextureDesc(64, 64, 2), kSurfaceUnsupported},
        {"not complex", MipTextureDesc(64, 64, 2), kSurfaceInvalidParams},
        {"no size", MipTextureDesc(0, 64, 1), kSurfaceInvalidParams},
    };
    // Addresses the table by position: entry 2 is the 16-bit case and entry 3 the one that is not
    // complex. Reordering the rows would break this.
    cases[2].desc.pixelFormat.bitCount = 16;
    cases[3].desc.caps &= ~kSurfaceComplex;
    for (Case& c : cases) {
        // Starts as a non-null pointer, to show that a refused creation sets the output to null.
        Surface* out = reinterpret_cast<Surface*>(1);
        EXPECT_EQ(device.CreateSurface(&c.desc, &out), c.result) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
    }

    // A plain texture and an off-screen surface have no levels and no handle.
    SurfaceDesc plain = MipTextureDesc(16, 16, 1);
    // Replaces all caps, leaving a texture without the mip-map and complex flags.
    plain.caps = kSurfaceTexture;
    Surface* texture = nullptr;
    ASSERT_EQ(device.CreateSurface(&plain, &texture), kSurfaceOk);
    Surface* next = nullptr;
    EXPECT_EQ(texture->GetAttachedSurface(kSurfaceTexture | kSurfaceMipMap, &next),
              kSurfaceInvalidParams);
    Texture* handle = reinterpret_cast<Texture*>(1);
    EXPECT_EQ(texture->QueryTexture(&handle), kSurfaceInvalidParams);
    EXPECT_EQ(handle, nullptr);
    texture->Release();
}

TEST(MipTexture, TheChainLivesWhileItsTopOrItsHandleIsHeld) {
    SurfaceDevice device;
    // Lower levels released alone do nothing; the top takes them along.
    {
        SurfaceDesc desc = MipTextureDesc(8, 8, 4);
        Surface* top = nullptr;
        ASSERT_EQ(device.CreateSurface(&desc, &top), kSurfaceOk);
        const auto levels = Walk(top);
        ASSERT_EQ(levels.size(), 4u);
        // Lower levels belong to the chain, so releasing them must neither free them nor shorten
        // it.
        levels[1].first->Release();
        levels[3].first->Release();
        EXPECT_EQ(Walk(top).size(), 4u);
        // The released level still accepts a fill, so its memory is intact and not merely still
        // listed.
        EXPECT_EQ(levels[3].first->Fill(nullptr, kFillColor, 0x12345678), kSurfaceOk);
        top->Release();
    }
    // The handle outlives the top, and the top the handle.
    for (bool topFirst : {true, false}) {
        // Three levels: 16x4, 8x2 and 4x1, the last of which is index 2.
        SurfaceDesc desc = MipTextureDesc(16, 4, 3);
        Surface* top = nullptr;
        ASSERT_EQ(device.CreateSurface(&desc, &top), kSurfaceOk);
        Texture* handle = nullptr;
        ASSERT_EQ(top->QueryTexture(&handle), kSurfaceOk);
        Texture* again = nullptr;
        // A second query returns the same handle with one more reference, so each query needs its
        // own Release.
        ASSERT_EQ(top->QueryTexture(&again), kSurfaceOk);
        EXPECT_EQ(again, handle);
        // Release returns the references left: the one from the first query.
        EXPECT_EQ(again->Release(), 1u);
        EXPECT_EQ(handle->GetSurface(), top);
        ASSERT_EQ(handle->GetLevelCount(), 3u);
        // Valid levels are 0 to 2; the index one past the end gives null.
        EXPECT_EQ(handle->GetLevel(3), nullptr);
        Surface* last = handle->GetLevel(2);
        ASSERT_NE(last, nullptr);
        // Written before the top is released, so the pixels read later prove that the memory
        // survived.
        EXPECT_EQ(last->Fill(nullptr, kFillColor, 0xFF102030), kSurfaceOk);
        if (topFirst) {
            top->Release();
            top->Release(); // a second release of the top changes nothing
        }
        TextureLevel pixels;
        // Reads through the handle without a lock, and must work even when the top has been
        // released.
        ASSERT_TRUE(handle->GetLevelPixels(2, &pixels));
        EXPECT_EQ(pixels.width, 4u);
        EXPECT_EQ(pixels.height, 1u);
        for (u32 x = 0; x < 4; ++x) {
            EXPECT_EQ(reinterpret_cast<const u32*>(pixels.bits)[x], 0xFF102030u);
        }
        EXPECT_FALSE(handle->GetLevelPixels(3, &pixels));
        if (topFirst) {
            // The last reference goes here with the top already gone, so nothing holds the chain
            // any longer.
            EXPECT_EQ(handle->Release(), 0u);
        } else {
            EXPECT_EQ(handle->Release(), 0u);
            // With the handle gone, the top alone keeps all three levels reachable until its own
            // release.
            EXPECT_EQ(Walk(top).size(), 3u);
            top->Release();
        }
    }
}

} // namespace
