/*
 * Exercises cQNBuffer through its whole life: reference counting, set-up, locking, Z access,
 * colour keys, cloning and backing modes, along with the shared buffer system and the temporary
 * file maker. Buffers come either from Make, already initialised, or from Keep around a bare
 * object on which the test calls Init itself. Init depends on the state behind QNGetBufferSystem,
 * which Start sets up from a display and its switches, so a buffer cannot be initialised before
 * that. Direct pixel and Z access sits between Lock or LockZ and the matching unlock with the same
 * flag. The tests that touch temporary files redirect TMPDIR, which is process-wide, and put it
 * back at the end.
 */
#include "tests/support/TestDisplay.h"

#include "framework/core/QNString.h"
#include "framework/graphics/QNDD3DSurface.h"
#include "framework/graphics/QNDDZBufferSurface.h"
#include "platform/PlatPaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

namespace {

using voxtest::GraphicsTest;
using voxtest::Paint;
using voxtest::PixelAt;
using voxtest::Pixels;

using BufferTest = GraphicsTest;

// Records its own destruction.
class cRecordingBuffer : public cQNBuffer {
public:
    // The flag is borrowed and must outlive the buffer, because the destructor writes through it.
    explicit cRecordingBuffer(bool* destroyed) : m_destroyed(destroyed) {}
    ~cRecordingBuffer() override { *m_destroyed = true; }

private:
    bool* m_destroyed;
};

// A new buffer has its count off, so a lone Release returns 0 and deletes it. With counting on,
// only the fall from 1 to 0 deletes. These buffers are not passed to Keep because Release already
// ends their life.
TEST_F(BufferTest, ReleaseDestroysWhenTheCountIsOffOrFallsFromOne) {
    bool destroyed = false;
    cQNBuffer* buffer = new cRecordingBuffer(&destroyed);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_TRUE(destroyed);

    // For k = 3, AddRef returns 1, 2, 3, then Release returns 2, 1 with the object alive, and the
    // last one returns 0 and destroys it.
    for (u32 k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        destroyed = false;
        buffer = new cRecordingBuffer(&destroyed);
        for (u32 i = 1; i <= k; ++i) {
            EXPECT_EQ(buffer->AddRef(), i);
        }
        for (u32 i = k; i > 1; --i) {
            EXPECT_EQ(buffer->Release(), i - 1);
            EXPECT_FALSE(destroyed);
        }
        EXPECT_EQ(buffer->Release(), 0u);
        EXPECT_TRUE(destroyed);
    }

    destroyed = false;
    buffer = new cRecordingBuffer(&destroyed);
    void* out = nullptr;
    // The refused query must not count. The two successful ones below each add a reference, so the
    // first Release returns 1; a reference leaked here would make it 2.
    EXPECT_FALSE(buffer->QueryInterface(0x12345, &out));
    ASSERT_TRUE(buffer->QueryInterface(kIID_IQNBuffer, &out));
    // The result is a void pointer, so it is compared with the address of the interface part,
    // which need not equal the address of the whole object.
    EXPECT_EQ(out, static_cast<cIQNBuffer*>(buffer));
    ASSERT_TRUE(buffer->QueryInterface(kIID_IQNUnknown, &out));
    EXPECT_EQ(buffer->Release(), 1u);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_TRUE(destroyed);
}

TEST_F(BufferTest, InitNeedsASizeAndRunsOnceUntilShutdown) {
    cQNBuffer* buffer = Keep(new cQNBuffer());
    // A zero width or height is refused and leaves the buffer uninitialised, so the same object
    // can still be set up below.
    EXPECT_FALSE(buffer->Init(0, 8, sQNPixelFormat(4), nullptr, {}, 0, false));
    EXPECT_FALSE(buffer->Init(8, 0, sQNPixelFormat(4), nullptr, {}, 0, false));
    EXPECT_FALSE(buffer->IsInitialized());
    EXPECT_EQ(buffer->GetColorSurface(), nullptr);
    ASSERT_TRUE(buffer->Init(8, 6, sQNPixelFormat(4), nullptr, {}, 1, false));
    EXPECT_TRUE(buffer->IsInitialized());
    sQNPixelFormat format;
    // The format asked for as 4 is reported as code 7 with 16 bits here. The last check of this
    // test repeats the request under layout555 and gets code 5.
    EXPECT_EQ(buffer->GetPixelFormat(&format)->code, 7u);
    const cQNBuffer* constBuffer = buffer;
    EXPECT_EQ(constBuffer->GetPixelFormat(&format)->bits, 16u);
    // A second Init fails even with identical arguments; Shutdown has to come first.
    EXPECT_FALSE(buffer->Init(8, 6, sQNPixelFormat(4), nullptr, {}, 1, false));
    EXPECT_FALSE(buffer->IsInVideoMemory());
    EXPECT_TRUE(buffer->RefreshValid());
    sQNRect rect;
    // GetRect fills the caller's rectangle and returns that same pointer, which lets calls be
    // chained.
    EXPECT_EQ(buffer->GetRect(&rect), &rect);
    EXPECT_EQ(rect.right, 8);
    EXPECT_EQ(buffer->GetRectPtr()->bottom, 6);

    EXPECT_TRUE(buffer->Shutdown());
    EXPECT_FALSE(buffer->IsInitialized());
    EXPECT_EQ(buffer->GetColorSurface(), nullptr);
    EXPECT_FALSE(buffer->RefreshValid());
    // After Shutdown the object accepts a new size and format, so nothing from the first set-up
    // may linger.
    EXPECT_TRUE(buffer->Init(4, 4, sQNPixelFormat(3), nullptr, {}, 0, false));
    EXPECT_EQ(buffer->GetBitsPerPixel(), 8u);

    // A size beyond memory fails cleanly and leaves no surface.
    cQNBuffer* huge = Keep(new cQNBuffer());
    // 100000 x 100000 is 10,000,000,000 pixels, more than a 32-bit count can hold, so the size
    // arithmetic is under test as well as the allocation.
    EXPECT_FALSE(huge->Init(100000, 100000, sQNPixelFormat(10), nullptr, {16}, 0, false));
    EXPECT_FALSE(huge->IsInitialized());
    EXPECT_EQ(huge->GetColorSurface(), nullptr);
    EXPECT_EQ(huge->GetZSurface(), nullptr);
    EXPECT_FALSE(huge->Lock(0x40));
    EXPECT_FALSE(huge->FillAll(0, nullptr));

    voxtest::sDisplaySwitches switches;
    switches.layout555 = true;
    Start(switches);
    cQNBuffer* old = Make(8, 8, 4);
    EXPECT_EQ(old->GetPixelFormat(&format)->code, 5u);
}

// Flags 0x40 and 0x80 give access to the memory, while 0x1 and 0x10 do not. One lock count covers
// both the colour and the Z side, but each side remembers its own flags.
TEST_F(BufferTest, AccessLocksShutOutSurfaceWorkAndNestPerFlag) {
    cQNBuffer* buffer = Make(8, 8, 4, 16);
    cQNBuffer* source = Make(8, 8, 4);
    EXPECT_FALSE(buffer->Unlock(0x40)); // no Lock yet
    EXPECT_FALSE(buffer->UnlockZ(0x40));
    EXPECT_FALSE(buffer->IsLocked());
    EXPECT_EQ(buffer->GetBits(), nullptr);

    ASSERT_TRUE(buffer->Lock(0x40));
    EXPECT_NE(buffer->GetBits(), nullptr);
    // While 0x40 is held, a different flag is refused on the colour side and on the Z side alike,
    // and so are fills and blits.
    EXPECT_FALSE(buffer->Lock(0x10));
    EXPECT_FALSE(buffer->LockZ(0x10));
    EXPECT_FALSE(buffer->FillAll(1, nullptr));
    EXPECT_FALSE(buffer->Blit(source, nullptr, nullptr, nullptr));
    // Repeating the flag already held nests. The buffer counts 2, yet the surface beneath stays
    // locked once, so only the last Unlock may release it.
    ASSERT_TRUE(buffer->Lock(0x40));
    EXPECT_EQ(buffer->GetLockCount(), 2);
    EXPECT_EQ(buffer->GetColorSurface()->GetSurface()->GetLockCount(), 1u);
    EXPECT_FALSE(buffer->Unlock(0x80)); // never locked with 0x80: nothing changes
    EXPECT_EQ(buffer->GetLockCount(), 2);
    EXPECT_TRUE(buffer->Unlock(0x40));
    EXPECT_EQ(buffer->GetLockFlags(), 0x40u); // the second Lock(0x40) still holds it
    EXPECT_NE(buffer->GetBits(), nullptr);
    EXPECT_TRUE(buffer->Unlock(0x40));
    EXPECT_FALSE(buffer->IsLocked());
    EXPECT_EQ(buffer->GetLockFlags(), 0u);
    EXPECT_EQ(buffer->GetColorSurface()->GetSurface()->GetLockCount(), 0u);
    // One Unlock too many fails and leaves the count at 0 instead of driving it negative.
    EXPECT_FALSE(buffer->Unlock(0x40));
    EXPECT_EQ(buffer->GetLockCount(), 0);

    // Fills and blits run under the non-access locks.
    for (u32 flags : {0x1u, 0x10u}) {
        ASSERT_TRUE(buffer->Lock(flags));
        // These locks succeed without opening the memory, which is why there is no pointer to the
        // pixels and surface work can go on.
        EXPECT_EQ(buffer->GetBits(), nullptr);
        EXPECT_TRUE(buffer->FillAll(0x1234, nullptr));
        EXPECT_TRUE(buffer->Blit(source, nullptr, nullptr, nullptr));
        EXPECT_TRUE(buffer->Unlock(flags));
    }

    // The Z side opens the Z memory and shares the count.
    ASSERT_TRUE(buffer->LockZ(0x40));
    EXPECT_TRUE(buffer->IsZLocked());
    EXPECT_NE(buffer->GetZBits(), nullptr);
    EXPECT_EQ(buffer->GetBits(), nullptr);
    EXPECT_EQ(buffer->GetLockCount(), 1);
    EXPECT_FALSE(buffer->Unlock(0x40)); // the colour side holds nothing
    EXPECT_TRUE(buffer->UnlockZ(0x40));
    EXPECT_FALSE(buffer->IsZLocked());
    EXPECT_EQ(buffer->GetZPitch(), buffer->GetPitch());
}

TEST_F(BufferTest, SizesBackingAndKeys) {
    // The expected sizes fit a width rounded up to four pixels: one 16-bit pixel takes 4 x 2 = 8
    // bytes, and a 16-bit Z-buffer doubles that. Below, a width of 5 becomes 8 pixels x 4 bytes x
    // 2 rows = 64.
    EXPECT_EQ(Make(1, 1, 4)->GetMemorySize(), 8u);
    EXPECT_EQ(Make(1, 1, 4, 16)->GetMemorySize(), 16u);
    EXPECT_EQ(Make(5, 2, 10)->GetMemorySize(), 8u * 4 * 2);
    cQNBuffer* nibbles = Make(7, 3, 2);
    // Bytes per pixel is zero for this format, so code must not use it as a divisor or a step. The
    // pitch still covers 7 bytes, which gives Paint one byte for each x; pixel (6, 2) then holds 6
    // + 16 * 2 = 38.
    EXPECT_EQ(nibbles->GetBytesPerPixel(), 0u);
    EXPECT_GE(nibbles->GetPitch(), 7u);
    Paint(nibbles, [](u32 x, u32 y) { return x + 16 * y; }); // byte-wise, inside the pitch
    EXPECT_EQ(PixelAt(nibbles, 6, 2), 38u);

    cQNBuffer* buffer = Make(8, 8, 4);
    buffer->SetBackingMode(2);
    EXPECT_EQ(buffer->GetBackingMode(), 0);
    EXPECT_EQ(buffer->GetBackingCopy(), nullptr);
    // The callback returns false, yet the mode stays 0 and both SaveContents and Resume report
    // success.
    buffer->SetRestoreCallback([](QNWord, QNWord) { return false; }, 1, 2);
    EXPECT_EQ(buffer->GetBackingMode(), 0);
    EXPECT_TRUE(buffer->SaveContents());
    EXPECT_TRUE(buffer->Resume());

    // The marker value shows that GetColorKey leaves its output untouched when no key is set.
    u32 key = 0xDEAD;
    EXPECT_FALSE(buffer->GetColorKey(&key));
    EXPECT_EQ(key, 0xDEADu);
    // The 55 is there to be cleared: SetColorKey zeroes keyHigh and adds 0x002 and 0x200 while
    // keeping the caller's 0x010, giving 0x212.
    sQNBlitState state{0, 55, 0x010};
    buffer->SetBlitState(&state);
    EXPECT_TRUE(buffer->SetColorKey(0xF81F));
    EXPECT_TRUE(buffer->IsColorKeyOn());
    EXPECT_EQ(buffer->GetBlitStatePtr()->keyHigh, 0u);
    EXPECT_EQ(buffer->GetBlitStatePtr()->flags, 0x010u | 0x002u | 0x200u);
    EXPECT_TRUE(buffer->GetColorKey(&key));
    EXPECT_EQ(key, 0xF81Fu);
    Paint(buffer, [](u32 x, u32) { return x == 3 ? 0xF81F : 0; });
    ASSERT_TRUE(buffer->Lock(0x80));
    EXPECT_TRUE(buffer->IsKeyPixel(3, 0));
    EXPECT_FALSE(buffer->IsKeyPixel(2, 0));
    // Row 8 is one past the last row of an 8-high buffer; the answer is false, not a read beyond
    // the memory.
    EXPECT_FALSE(buffer->IsKeyPixel(3, 8)); // outside
    buffer->Unlock(0x80);
    state.keyHigh = 9;
    // Plants a nonzero value so that the zero checked below must come from ColorKeyOff, which also
    // takes 0x002 out of 0x212 and leaves 0x210.
    buffer->GetBlitStatePtr()->keyHigh = 9;
    EXPECT_TRUE(buffer->ColorKeyOff());
    EXPECT_FALSE(buffer->IsColorKeyOn());
    EXPECT_EQ(buffer->GetBlitStatePtr()->keyHigh, 0u);
    sQNBlitState copy;
    EXPECT_EQ(buffer->GetBlitState(&copy)->flags, 0x210u);
}

TEST_F(BufferTest, CloneKeepsMemoryTypePixelsAndZWithoutAReference) {
    cQNBuffer* buffer = Make(6, 5, 4, 16, 4);
    Paint(buffer, [](u32 x, u32 y) { return 0x100 * y + x; });
    ASSERT_TRUE(buffer->LockZ(0x40));
    for (u32 y = 0; y < 5; ++y) {
        for (u32 x = 0; x < 6; ++x) {
            // Gives each position its own Z value, so a shifted or swapped row would show in the
            // comparison; (5, 4) holds 1000 + 40 + 5 = 1045.
            buffer->PutZ(x, y, 1000 + 10 * y + x);
        }
    }
    EXPECT_EQ(buffer->GetZ(5, 4), 1045u);
    ASSERT_TRUE(buffer->UnlockZ(0x40));

    cQNBuffer* copy = nullptr;
    // 0xFFFFFFFF asks for the source's own memory type, here 4, rather than naming one.
    ASSERT_TRUE(buffer->Clone(&copy, 0xFFFFFFFFu));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetMemoryType(), 4u);
    EXPECT_EQ(Pixels(copy), Pixels(buffer));
    EXPECT_EQ(cQNBuffer::CompareZBuffers(copy, buffer), 0);
    EXPECT_EQ(copy->AddRef(), 1u); // the count was off
    // Falling from 1 destroys the copy, so it must not be used after this line.
    EXPECT_EQ(copy->Release(), 0u);

    // A junk non-null pointer, never dereferenced, proves that a failed Clone writes null to its
    // output.
    cQNBuffer* none = reinterpret_cast<cQNBuffer*>(1);
    cQNBuffer* empty = Keep(new cQNBuffer());
    EXPECT_FALSE(empty->Clone(&none, 0));
    EXPECT_EQ(none, nullptr);
}

TEST_F(BufferTest, ZValuesRoundTripThroughFillsAndCopies) {
    cQNBuffer* a = Make(9, 7, 4, 16);
    cQNBuffer* b = Make(9, 7, 4, 16);
    cQNBuffer* plain = Make(9, 7, 4);
    EXPECT_TRUE(a->HasZBuffer());
    EXPECT_FALSE(plain->HasZBuffer());
    EXPECT_FALSE(plain->ClearZ(1));
    EXPECT_EQ(a->GetZSurface()->GetSurface(),
              a->GetColorSurface()->GetSurface()->GetAttachedZBuffer());

    // Only the low 16 bits fit, so 0x12345 is stored as 0x2345.
    ASSERT_TRUE(a->ClearZ(0x12345));
    // Right and bottom are exclusive: (4, 3) is inside and takes 0x7777, while (5, 3) keeps the
    // cleared value.
    const sQNRect part{2, 1, 5, 4};
    ASSERT_TRUE(a->FillZRect(0x7777, &part));
    ASSERT_TRUE(a->LockZ(0x80));
    EXPECT_EQ(a->GetZ(0, 0), 0x2345u);
    EXPECT_EQ(a->GetZ(4, 3), 0x7777u);
    EXPECT_EQ(a->GetZ(5, 3), 0x2345u);
    a->UnlockZ(0x80);

    // CompareZBuffers returns the number of differing values, here all 63. Zero means equal, and
    // -1 means one of the two has no Z-buffer, so the result cannot be read as a plain true or
    // false.
    EXPECT_EQ(cQNBuffer::CompareZBuffers(a, b), 9 * 7);
    ASSERT_TRUE(b->CopyZBuffer(a));
    EXPECT_EQ(cQNBuffer::CompareZBuffers(a, b), 0);
    ASSERT_TRUE(b->LockZ(0x40));
    b->PutZ(8, 6, 1);
    b->UnlockZ(0x40);
    EXPECT_EQ(cQNBuffer::CompareZBuffers(a, b), 1);
    EXPECT_FALSE(b->CopyZBuffer(plain));
    EXPECT_EQ(cQNBuffer::CompareZBuffers(a, plain), -1);
    EXPECT_EQ(cQNBuffer::CompareZBuffers(plain, a), -1);

    // A Z source smaller than this Z-buffer is refused before anything is read.
    cQNBuffer* small = Make(4, 7, 4, 16);
    cQNBuffer* short_ = Make(9, 3, 4, 16);
    // One source is too narrow (4 against 9) and the other too short (3 against 7), so each
    // dimension is checked by itself. A larger source is accepted, as the last line shows.
    EXPECT_FALSE(a->CopyZBits(small, 0));
    EXPECT_FALSE(a->CopyZBits(short_, 0));
    EXPECT_TRUE(small->CopyZBits(a, 0));
}

TEST_F(BufferTest, StartupTakesTheDisplaysSwitches) {
    // Without a display (no framework here) nothing changes.
    QNBufferSystemResetForTesting();
    QNBufferSystemStartup(nullptr);
    EXPECT_FALSE(QNGetBufferSystem().started);
    EXPECT_EQ(QNGetBufferSystem().display, nullptr);
    {
        cQNBuffer* buffer = Keep(new cQNBuffer());
        // Init fails while the system has no display, and the attempt must not mark the system as
        // started.
        EXPECT_FALSE(buffer->Init(4, 4, sQNPixelFormat(4), nullptr, {}, 0, false));
        EXPECT_FALSE(QNGetBufferSystem().started);
    }
    // A display without surface access changes nothing either.
    class cNoAccess : public cQNDisplayW95 {
    public:
        bool QueryInterface(u32 iid, void** out) override {
            // Refuses just the surface access interface and passes other ids on, so the display is
            // otherwise ordinary.
            return iid != kIID_IQNDirectDrawDisplay && cQNDisplayW95::QueryInterface(iid, out);
        }
    } noAccess;
    QNBufferSystemStartup(&noAccess);
    EXPECT_FALSE(QNGetBufferSystem().started);

    struct Case {
        voxtest::sDisplaySwitches switches;
        QNBlendFunction blend;
    };
    // Turns on no switch, then each one alone, then all together, so a switch wired to the wrong
    // setting shows up. Only the fourth selects QNBlend555.
    const Case cases[] = {
        {{false, false, false, false}, QNBlend565}, {{true, false, false, false}, QNBlend565},
        {{false, true, false, false}, QNBlend565},  {{false, false, true, false}, QNBlend565},
        {{false, false, false, true}, QNBlend555},  {{true, true, true, true}, QNBlend555},
    };
    for (const Case& c : cases) {
        Start(c.switches);
        const sQNBufferSystem& system = QNGetBufferSystem();
        EXPECT_TRUE(system.started);
        EXPECT_EQ(system.systemMemoryBuffers, c.switches.systemMemoryBuffers);
        // The system stores this switch inverted: zBlits on means noZBlits off.
        EXPECT_EQ(system.noZBlits, !c.switches.zBlits);
        EXPECT_EQ(system.secondaryDriver, c.switches.secondaryDriver);
        EXPECT_EQ(system.blend, c.blend);
        EXPECT_TRUE(system.isNT);
        // The display is held with one reference.
        EXPECT_EQ(Display().GetRefCount(), 1u);
    }
    // A second start-up releases the first display's reference.
    cQNDisplayW95& first = Display();
    Start({});
    // Reads the first display after its count has reached 0, so the test relies on that release
    // not destroying the object.
    EXPECT_EQ(first.GetRefCount(), 0u);
}

TEST(BufferTempFile, MadeExclusivelyPrivateAndDistinct) {
    voxtest::TempFolder folder;
    const char* old = std::getenv("TMPDIR");
    // Copied before setenv, because the pointer from getenv may not survive a change to the
    // variable.
    const std::string saved = old ? old : "";
    setenv("TMPDIR", folder.Path().c_str(), 1);
    cQNString first;
    cQNString second;
    EXPECT_TRUE(QNMakeTempFileName(&first));
    EXPECT_TRUE(QNMakeTempFileName(&second));
    EXPECT_FALSE(QNMakeTempFileName(nullptr));
    EXPECT_NE(first.Text(), second.Text());
    for (const cQNString* made : {&first, &second}) {
        const std::string& path = made->Text();
        // The made path uses backslashes. If there were none, rfind would give npos, and adding 1
        // wraps to 0, so the whole string would be taken as the name.
        const std::string name = path.substr(path.rfind('\\') + 1);
        EXPECT_EQ(name.substr(0, 4), "QNB_");
        std::string host;
        // Turns the path into one the host can open, and succeeds only if the file already exists,
        // so making a name also creates its file.
        ASSERT_TRUE(plat::ResolveExistingPath(path, &host, nullptr));
        EXPECT_EQ(host.substr(0, folder.Path().size()), folder.Path());
        struct stat st;
        ASSERT_EQ(stat(host.c_str(), &st), 0);
        // Owner read and write only; the mask drops the file type bits from st_mode.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
    }
    // An unset variable and an empty one are different states, so a TMPDIR that was absent is
    // removed again, not set to an empty string.
    if (old) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

int CountEntries(const std::string& folder) {
    int count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            // Each comparison adds 0 or 1, leaving out the two entries for the folder itself and
            // its parent. A folder that cannot be opened also gives 0.
            count += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
        }
        closedir(dir);
    }
    return count;
}

TEST_F(BufferTest, BackingModesLeaveNoTemporaryFileBehind) {
    voxtest::TempFolder folder;
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", folder.Path().c_str(), 1);
    {
        // Before the surfaces exist, a mode waits for them; system memory then drops it.
        cQNBuffer* early = Keep(new cQNBuffer());
        // With no surfaces yet, the mode is only remembered and no file is made; Init then resets
        // it to 0, and later requests are turned down at once.
        early->SetBackingMode(3);
        EXPECT_EQ(early->GetBackingMode(), 3);
        EXPECT_EQ(early->GetBackingFile(), nullptr);
        ASSERT_TRUE(early->Init(8, 8, sQNPixelFormat(4), nullptr, {}, 1, false));
        EXPECT_EQ(early->GetBackingMode(), 0);
        early->SetBackingMode(3);
        EXPECT_EQ(early->GetBackingMode(), 0);
        cQNBuffer* copy = nullptr;
        ASSERT_TRUE(early->Clone(&copy, 0xFFFFFFFFu));
        copy->SetBackingMode(2);
        // The clone's count is off, so this single Release destroys it before the folder is
        // counted.
        copy->Release();
        EXPECT_TRUE(early->Shutdown());
        // After Shutdown, asking for mode 2 must not create a backing copy that nothing would
        // release.
        early->SetBackingMode(2);
        EXPECT_EQ(early->GetBackingCopy(), nullptr);
    }
    EXPECT_EQ(CountEntries(folder.Path()), 0);
    if (old) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

} // namespace
