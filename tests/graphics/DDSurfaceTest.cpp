/*
 * Checks how the colour and Z-buffer wrappers drive the surface layer beneath them: nested locks,
 * restoring after loss, memory fallback, pixel format detection and blit flags. The tests on
 * surfaces run on the fixture's display and compare the wrapper's own state with what the layer
 * surface or the device's request counter reports. Both counters run on from earlier work, so
 * tests read them before an action and compare the difference. Where a test needs other display
 * switches it calls Start again before it makes its surfaces. The last test covers the
 * result-checking helpers and needs no display.
 */
#include "tests/support/TestDisplay.h"

#include "framework/graphics/QNDD3DSurface.h"
#include "framework/graphics/QNDDZBufferSurface.h"
#include "framework/graphics/QNErrorCheck.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using voxtest::GraphicsTest;

// A buffer that counts the Resume calls of the surfaces it owns.
class cResumeCounter : public cQNBuffer {
public:
    bool Resume() override {
        ++resumes;
        return true;
    }
    int resumes = 0;
};

// A colour wrapper over a layer surface made with a pixel format of the test's choosing.
class cAdoptedSurface : public cQNDD3DSurface {
public:
    // Replaces the held pointer without releasing an earlier one or adding a reference, so use it
    // once, on a wrapper that was never created.
    void Adopt(plat::Surface* surface) { m_surface = surface; }
};

// Create writes the layout it chose back into the format it is given: code 4 goes in, and 7 or 5
// comes out depending on the display. Each surface therefore gets a fresh copy.
sQNPixelFormat Format16() {
    return sQNPixelFormat(4);
}

using DDSurfaceTest = GraphicsTest;

// The wrapper counts each Lock, but the layer surface is locked once: three calls give counts of 3
// and 1.
TEST_F(DDSurfaceTest, LocksNestOverOneLayerLock) {
    cQNDD3DSurface surface;
    sQNPixelFormat format = Format16();
    ASSERT_TRUE(surface.Create(8, 8, &format, 0, false));
    EXPECT_EQ(format.code, 7u);
    EXPECT_TRUE(surface.Unlock()); // nothing locked: true, nothing done
    EXPECT_EQ(surface.GetLockCount(), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(surface.Lock());
    }
    EXPECT_EQ(surface.GetLockCount(), 3);
    EXPECT_EQ(surface.GetSurface()->GetLockCount(), 1u);
    EXPECT_NE(surface.GetBits(), nullptr);
    EXPECT_TRUE(surface.Unlock());
    EXPECT_TRUE(surface.Unlock());
    // Two of three locks are gone, so the layer must still be locked; the last Unlock releases it.
    EXPECT_EQ(surface.GetSurface()->GetLockCount(), 1u);
    EXPECT_TRUE(surface.Unlock());
    EXPECT_EQ(surface.GetSurface()->GetLockCount(), 0u);
    EXPECT_EQ(surface.GetLockCount(), 0);
}

TEST_F(DDSurfaceTest, RestoringKeepsTheLocksClearsAndTellsOwnerAndDisplay) {
    cQNDD3DSurface surface;
    sQNPixelFormat format = Format16();
    ASSERT_TRUE(surface.Create(4, 4, &format, 0, false));
    cResumeCounter owner;
    surface.SetOwner(&owner);
    ASSERT_TRUE(surface.Lock());
    ASSERT_TRUE(surface.Lock());
    // Fills every pixel with a nonzero value, so that the zeros read after Restore prove the
    // surface was cleared.
    for (i32 y = 0; y < 4; ++y) {
        for (i32 x = 0; x < 4; ++x) {
            surface.SetPixel(x, y, 0x1234);
        }
    }
    surface.GetSurface()->MarkLostForTesting();
    const int redraws = Display().GetRedrawCount();
    ASSERT_TRUE(surface.Restore());
    // Both wrapper locks outlive the loss and the layer is locked again once, which is why the
    // pixels can be read below without another Lock.
    EXPECT_EQ(surface.GetLockCount(), 2);
    EXPECT_EQ(surface.GetSurface()->GetLockCount(), 1u);
    const sQNPoint corner{3, 3};
    EXPECT_EQ(surface.GetPixel(&corner), 0);
    EXPECT_EQ(surface.GetPixel(0, 0), 0);
    EXPECT_EQ(owner.resumes, 1);
    EXPECT_EQ(Display().GetRedrawCount(), redraws + 1);
    // The owner is declared after the surface and so destroyed before it; detaching it here keeps
    // the surface from holding a dead pointer.
    surface.SetOwner(nullptr);
    surface.Unlock();
    surface.Unlock();
}

// Each operation meets a lost surface and must restore it by itself and still report success. For
// a blit this holds whether the target or the source was lost.
TEST_F(DDSurfaceTest, LockBltAndFillRestoreALostSurfaceOnceAndSucceed) {
    enum Op { kLock, kBltLostTarget, kBltLostSource, kFill };
    for (Op op : {kLock, kBltLostTarget, kBltLostSource, kFill}) {
        SCOPED_TRACE(op);
        cQNDD3DSurface a;
        cQNDD3DSurface b;
        sQNPixelFormat fa = Format16();
        sQNPixelFormat fb = Format16();
        ASSERT_TRUE(a.Create(4, 4, &fa, 0, false));
        ASSERT_TRUE(b.Create(4, 4, &fb, 0, false));
        // The blit below copies from b to a, so b is lost only in the source case.
        cQNDD3DSurface& lost = op == kBltLostSource ? b : a;
        lost.GetSurface()->MarkLostForTesting();
        const int redraws = Display().GetRedrawCount();
        bool done = false;
        switch (op) {
        case kLock:
            done = a.Lock() && a.Unlock();
            break;
        case kBltLostTarget:
        case kBltLostSource:
            done = a.Blt(&b, nullptr, nullptr);
            break;
        case kFill:
            done = a.Fill(0x55, nullptr);
            break;
        }
        EXPECT_TRUE(done);
        EXPECT_FALSE(lost.GetSurface()->IsLost());
        // One redraw request per restore: a difference of 2 would mean the surface was restored
        // twice.
        EXPECT_EQ(Display().GetRedrawCount(), redraws + 1);
    }
}

TEST_F(DDSurfaceTest, ZCreationRefusesDepthZeroAndASecondCreateWithoutALayerCall) {
    cQNDDZBufferSurface z;
    plat::SurfaceDevice& device = Display().Device();
    const u32 requests = device.GetCreateRequestCount();
    const sQNZFormat none{0};
    EXPECT_FALSE(z.Create(8, 8, &none, 0));
    // With the top bit set this depth is negative when read as signed. It is refused like zero,
    // before any request reaches the device.
    const sQNZFormat negative{0x80000000u};
    EXPECT_FALSE(z.Create(8, 8, &negative, 0));
    EXPECT_EQ(device.GetCreateRequestCount(), requests);
    const sQNZFormat depth{16};
    ASSERT_TRUE(z.Create(8, 8, &depth, 0));
    EXPECT_EQ(device.GetCreateRequestCount(), requests + 1);
    // The buffer already holds a surface, so the call fails and the request count stays where it
    // was.
    EXPECT_FALSE(z.Create(8, 8, &depth, 0));
    EXPECT_EQ(device.GetCreateRequestCount(), requests + 1);
    EXPECT_EQ(z.GetDepth(), 16u);

    // Attached to a colour surface it detaches itself, and a depth fill writes 16 bits.
    cQNDD3DSurface colour;
    sQNPixelFormat format = Format16();
    ASSERT_TRUE(colour.Create(8, 8, &format, 0, false));
    ASSERT_TRUE(colour.AttachZ(&z));
    // AttachZ is called on the colour side; this call tells the Z buffer which surface it belongs
    // to before Detach is used.
    z.SetAttachedTo(&colour);
    EXPECT_EQ(colour.GetSurface()->GetAttachedZBuffer(), z.GetSurface());
    EXPECT_TRUE(z.Detach());
    EXPECT_EQ(colour.GetSurface()->GetAttachedZBuffer(), nullptr);
    // Detach has already removed the Z buffer, so there is nothing left to delete and the answer
    // is false.
    EXPECT_FALSE(colour.DeleteAttachedSurface(&z));
    EXPECT_TRUE(z.Fill(0x12345678, nullptr));
    ASSERT_TRUE(z.Lock());
    // Only the low 16 bits of the fill value 0x12345678 are kept, giving 0x5678. Reading the last
    // pixel also shows that a null rectangle fills the whole surface.
    EXPECT_EQ(z.GetPixel(7, 7), 0x5678);
    z.Unlock();
}

TEST_F(DDSurfaceTest, MemoryTypesFallBackToSystemMemory) {
    struct Case {
        bool secondary;
        bool systemMemory;
        i32 memoryType;
        bool created;
        // Counts every attempt, refused ones included: type 1 on the primary driver takes 3, while
        // type 3 gives up after 1 because it has no fallback.
        u32 requests;
        bool texture; // the caps asked for
    };
    const Case cases[] = {
        {false, false, 0, true, 1, false},
        {false, false, 1, true, 3, false}, // video, non-local, system
        {false, false, 2, true, 3, false},
        {false, false, 4, true, 2, false}, // non-local, system
        {false, false, 3, false, 1, false},
        {false, true, 3, true, 1, false}, // forced into system memory
        {true, false, 1, true, 1, false},
        {true, false, 3, false, 1, true}, // a texture in video memory only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "secondary " << c.secondary << ", system "
                                        << c.systemMemory << ", type " << c.memoryType);
        voxtest::sDisplaySwitches switches;
        switches.secondaryDriver = c.secondary;
        switches.systemMemoryBuffers = c.systemMemory;
        Start(switches);
        // Read after Start, so that surfaces made while the display starts are not counted.
        const u32 before = Display().Device().GetCreateRequestCount();
        cQNDD3DSurface surface;
        sQNPixelFormat format = Format16();
        EXPECT_EQ(surface.Create(8, 8, &format, c.memoryType, false), c.created);
        EXPECT_EQ(Display().Device().GetCreateRequestCount() - before, c.requests);
        EXPECT_EQ(surface.GetSurface() != nullptr, c.created);
        EXPECT_EQ(surface.IsCreated(), c.created);
        // Holds in every row, whatever type was asked for: the surface either ended up in system
        // memory or was not created.
        EXPECT_EQ(surface.GetMemoryType(), 0);
        EXPECT_FALSE(surface.IsInLocalVideoMemory());
        // Checked for failed creations too: in the last row the description still shows the
        // texture request although no surface exists.
        EXPECT_EQ((surface.GetDesc().caps & plat::kSurfaceTexture) != 0, c.texture);
        if (c.created) {
            EXPECT_TRUE(surface.GetDesc().caps & plat::kSurfaceSystemMemory);
        }
    }
}

TEST_F(DDSurfaceTest, PixelFormatsFromBitCountsAndMasks) {
    struct Case {
        u32 bits;
        u32 red, green, blue;
        // True means that the format could be read, not that it was recognised: the 0x0F00,
        // 0x00F0, 0x000F row answers true with code 0 and depth 0.
        bool answer;
        u32 code;
        u32 depth;
    };
    const Case cases[] = {
        {16, 0x7C00, 0x03E0, 0x001F, true, 5, 16},
        {16, 0xFC00, 0x03E0, 0x001F, true, 6, 16},
        {16, 0xF800, 0x07E0, 0x001F, true, 7, 16},
        {16, 0xF800, 0x07C0, 0x003F, true, 8, 16},
        {16, 0x0F00, 0x00F0, 0x000F, true, 0, 0},
        {8, 0, 0, 0, true, 3, 8},
        {4, 0, 0, 0, true, 2, 4},
        {32, 0, 0, 0, true, 10, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, red " << c.red);
        plat::SurfaceDesc desc;
        desc.width = 2;
        desc.height = 2;
        desc.hasPixelFormat = true;
        desc.pixelFormat.flags = plat::kPixelRgb;
        desc.pixelFormat.bitCount = c.bits;
        desc.pixelFormat.redMask = c.red;
        desc.pixelFormat.greenMask = c.green;
        desc.pixelFormat.blueMask = c.blue;
        plat::Surface* made = nullptr;
        ASSERT_EQ(Display().Device().CreateSurface(&desc, &made), plat::kSurfaceOk);
        cAdoptedSurface surface;
        surface.Adopt(made);
        // Starts from code 9, which no row expects, so an output left unwritten would fail the
        // checks.
        sQNPixelFormat out(9);
        plat::SurfacePixelFormat pf;
        EXPECT_EQ(surface.GetPixelFormat(&out, &pf), c.answer);
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.bits, PixelFormatBits(c.code));
        EXPECT_EQ(surface.GetDepth(), c.depth);
        // The layer's own bit count is reported even for an unrecognised layout, where the
        // wrapper's depth is 0.
        EXPECT_EQ(pf.bitCount, c.bits);
    }
    // Surfaces made without a format take the device's layout.
    for (bool layout555 : {false, true}) {
        voxtest::sDisplaySwitches switches;
        switches.layout555 = layout555;
        Start(switches);
        cQNDD3DSurface surface;
        sQNPixelFormat format = Format16();
        ASSERT_TRUE(surface.Create(4, 4, &format, 1, false));
        EXPECT_EQ(format.code, layout555 ? 5u : 7u);
        EXPECT_EQ(format.bits, 16u);
    }
}

TEST_F(DDSurfaceTest, BlitStatesBecomeTheLayersBlitDescription) {
    struct Case {
        const char* name;
        bool zBlits;
        // In order: colour key, Z constant, flags. The rows show flag 0x2 for the key, 0x4 and 0x8
        // for the left-right and up-down mirrors, and 0x20 to 0x200 for Z.
        sQNBlitState state;
        // The base class always asks for a raster operation and uses the plain source key flag.
        // The device class leaves the operation out and uses the override flag, hence two columns.
        u32 baseFlags;
        u32 deviceFlags;
        u32 effects;
        // Flag 0x40 gives 2, 0x80 gives 4 and 0x100 gives 8. With 0x80 and 0x40 together the
        // result is 4, so 0x80 wins.
        u32 zOp;
        u32 zConst;
    };
    using namespace plat;
    const u32 rop = kBltRop;
    const Case cases[] = {
        {"nothing", false, {0, 0, 0}, rop, 0, 0, 0, 0},
        {"key", false, {0x1F, 0, 0x2}, rop | kBltKeySource, kBltKeySourceOverride, 0, 0, 0},
        {"mirrors",
         false,
         {0, 0, 0xC},
         rop | kBltEffects,
         kBltEffects,
         kBltMirrorLeftRight | kBltMirrorUpDown,
         0,
         0},
        {"Z flags without Z blits", false, {0, 9, 0x3E0}, rop, 0, 0, 0, 0},
        {"Z less or equal", true, {0, 0, 0x80 | 0x40}, rop | kBltZBuffer, kBltZBuffer, 0, 4, 0},
        {"Z less", true, {0, 0, 0x40}, rop | kBltZBuffer, kBltZBuffer, 0, 2, 0},
        {"Z always", true, {0, 0, 0x100}, rop | kBltZBuffer, kBltZBuffer, 0, 8, 0},
        {"Z constant",
         true,
         {0, 77, 0x200},
         rop | kBltZBuffer | kBltZDestConst,
         kBltZBuffer | kBltZDestConst,
         0,
         0,
         77},
        {"Z without a test", true, {0, 0, 0x20}, rop | kBltZBuffer, kBltZBuffer, 0, 0, 0},
        {"key, mirror and Z",
         true,
         {0x1F, 0, 0x2 | 0x4 | 0x80},
         rop | kBltKeySource | kBltEffects | kBltZBuffer,
         kBltKeySourceOverride | kBltEffects | kBltZBuffer,
         kBltMirrorLeftRight,
         4,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        voxtest::sDisplaySwitches switches;
        switches.zBlits = c.zBlits;
        Start(switches);
        // Without Z blits the Z part of a state is dropped entirely: flags 0x3E0 with constant 9
        // leave no Z flag, comparison or constant.
        EXPECT_EQ(QNGetBufferSystem().noZBlits, !c.zBlits);
        cQNDDSurface base;
        base.SetBlitState(&c.state);
        EXPECT_EQ(base.GetBltFlags(), c.baseFlags);
        EXPECT_EQ(base.GetBltFx().effects, c.effects);
        EXPECT_EQ(base.GetBltFx().rop, kRopSourceCopy);
        EXPECT_EQ(base.GetBltFx().zOpCode, c.zOp);
        EXPECT_EQ(base.GetBltFx().zDestConst, c.zConst);
        cQNDD3DSurface device;
        device.SetBlitState(&c.state);
        EXPECT_EQ(device.GetBltFlags(), c.deviceFlags);
        EXPECT_EQ(device.GetBltFx().effects, c.effects);
        EXPECT_EQ(device.GetBltFx().rop, 0u);
        EXPECT_EQ(device.GetBltFx().zOpCode, c.zOp);
        EXPECT_EQ(device.GetBltFx().zDestConst, c.zConst);
        // The key is one colour, so both ends of the range are equal; without flag 0x2 both are 0,
        // even if the state holds a key.
        const u32 key = (c.state.flags & 0x2) ? c.state.keyLow : 0;
        EXPECT_EQ(device.GetBltFx().keyLow, key);
        EXPECT_EQ(device.GetBltFx().keyHigh, key);
    }
}

TEST_F(DDSurfaceTest, ZBuffersBlitsAreRefusedByTheLayer) {
    voxtest::sDisplaySwitches switches;
    switches.zBlits = true;
    Start(switches);
    cQNDD3DSurface a;
    cQNDD3DSurface b;
    sQNPixelFormat fa = Format16();
    sQNPixelFormat fb = Format16();
    ASSERT_TRUE(a.Create(4, 4, &fa, 0, false));
    ASSERT_TRUE(b.Create(4, 4, &fb, 0, false));
    const sQNBlitState zTested{0, 0, 0x80};
    // The state is set on the source b, yet it makes the blit called on a fail. After ClearZBlit
    // the same call succeeds, so the Z test alone caused the refusal.
    b.SetBlitState(&zTested);
    EXPECT_FALSE(a.Blt(&b, nullptr, nullptr));
    b.ClearZBlit();
    EXPECT_TRUE(a.Blt(&b, nullptr, nullptr));
}

TEST(ErrorCheck, SucceedsOnlyWithTheExpectedResult) {
    cQNDDErrorCheck failed(plat::kSurfaceBusy);
    failed.SetExpected(0);
    failed.Check();
    EXPECT_FALSE(failed.Succeeded());
    EXPECT_EQ(failed.GetResult(), plat::kSurfaceBusy);
    // Succeeded compares with the expected value current at the call, so changing it turns the
    // same stored result into a success without another Check.
    failed.SetExpected(plat::kSurfaceBusy);
    EXPECT_TRUE(failed.Succeeded());
    EXPECT_TRUE(QNDDCheck(plat::kSurfaceOk));
    EXPECT_FALSE(QNDDCheck(plat::kSurfaceLost));

    cQNWin32ErrorCheck ok(true);
    EXPECT_EQ(ok.GetResult(), 0);
    errno = 0; // a failure that left no error code behind is still a failure
    cQNWin32ErrorCheck bad(false);
    EXPECT_NE(bad.GetResult(), 0);
    EXPECT_FALSE(bad.Succeeded());
    errno = ENOENT;
    // The result carries errno through: ENOENT is 2.
    EXPECT_EQ(cQNWin32ErrorCheck(false).GetResult(), 2);
}

} // namespace
