/*
 * Checks how a buffer gets its pixels back after its surface is lost, and that the temporary file
 * of one mode is deleted in time. A buffer whose surface claims video memory is put into a mode,
 * the surface is marked lost, and an ordinary lock, fill or clear then triggers the restore. Mode
 * 2 brings back a copy, mode 1 asks a callback, and mode 3 owns the file. The fixture points
 * TMPDIR at its own folder first, so that the file can be found there.
 */
#include "tests/support/TestDisplay.h"

#include "framework/core/QNString.h"
#include "framework/graphics/QNDD3DSurface.h"
#include "platform/PlatPaths.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

using voxtest::GraphicsTest;
using voxtest::Paint;
using voxtest::Pixels;

// The layer never hands out video memory; this colour surface says it lies there, so that
// the buffer keeps a backing store for it.
class cVideoLikeSurface : public cQNDD3DSurface {
public:
    bool Create(u32 width, u32 height, sQNPixelFormat* format, i32 memoryType,
                bool texture) override {
        if (!cQNDD3DSurface::Create(width, height, format, memoryType, texture)) {
            return false;
        }
        // Set only after the base Create has succeeded, so that nothing it stores in these two
        // fields can win over them.
        m_memoryType = 1;
        m_inLocalVideoMemory = true;
        return true;
    }
};

class cVideoLikeBuffer : public cQNBuffer {
public:
    bool AllocSurfaces() override {
        // The surface is put in place before CreateSurfaces runs; if that fails, the pointer is
        // cleared after the delete so that the buffer does not keep a dangling one.
        m_colourSurface = new cVideoLikeSurface();
        if (!CreateSurfaces()) {
            m_colourSurface->Release();
            delete m_colourSurface;
            m_colourSurface = nullptr;
            return false;
        }
        return true;
    }
};

class BackingStoreTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        // The value is copied into a string because setenv may invalidate getenv's pointer;
        // m_hadTmp keeps an unset variable apart from an empty one.
        const char* old = std::getenv("TMPDIR");
        m_hadTmp = old != nullptr;
        m_oldTmp = old ? old : "";
        setenv("TMPDIR", m_folder.Path().c_str(), 1);
    }
    void TearDown() override {
        GraphicsTest::TearDown();
        if (m_hadTmp) {
            setenv("TMPDIR", m_oldTmp.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

    cQNBuffer* MakeVideoLike(u32 w, u32 h) {
        cQNBuffer* buffer = Keep(new cVideoLikeBuffer());
        // EXPECT and not ASSERT, which would need a function returning void.
        EXPECT_TRUE(buffer->Init(w, h, sQNPixelFormat(4), nullptr, {}, 1, false));
        return buffer;
    }

    // A null name and a path that does not resolve both give an empty string, which Exists counts
    // as no file.
    static std::string HostPath(const cQNString* name) {
        std::string host;
        return name && plat::ResolveExistingPath(name->Text(), &host, nullptr) ? host : "";
    }

    static bool Exists(const std::string& host) {
        struct stat st;
        return !host.empty() && stat(host.c_str(), &st) == 0;
    }

    voxtest::TempFolder m_folder;

private:
    bool m_hadTmp = false;
    std::string m_oldTmp;
};

TEST_F(BackingStoreTest, ACopyBringsTheContentsBackAfterALoss) {
    cQNBuffer* buffer = MakeVideoLike(6, 4);
    EXPECT_TRUE(buffer->IsInVideoMemory());
    buffer->SetBackingMode(2);
    ASSERT_EQ(buffer->GetBackingMode(), 2);
    cQNBuffer* copy = buffer->GetBackingCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetColorSurface()->GetMemoryType(), 0);

    // Values run from 1 to 0x306, none of them 0 and no two alike, so a cleared or shifted restore
    // shows.
    Paint(buffer, [](u32 x, u32 y) { return 0x100 * y + x + 1; });
    const std::vector<u32> painted = Pixels(buffer);
    ASSERT_TRUE(buffer->SaveContents());
    EXPECT_EQ(Pixels(copy), painted);

    // The next lock finds the surface lost: it is restored and the copy comes back.
    buffer->GetColorSurface()->GetSurface()->MarkLostForTesting();
    const int redraws = Display().GetRedrawCount();
    ASSERT_TRUE(buffer->Lock(0x40));
    ASSERT_TRUE(buffer->Unlock(0x40));
    EXPECT_EQ(Pixels(buffer), painted);
    EXPECT_EQ(Display().GetRedrawCount(), redraws + 1);

    // Without the copy, mode 0 leaves the restored surface cleared.
    buffer->SetBackingMode(0);
    EXPECT_EQ(buffer->GetBackingCopy(), nullptr);
    buffer->GetColorSurface()->GetSurface()->MarkLostForTesting();
    ASSERT_TRUE(buffer->FillRect(0x55, nullptr, nullptr)); // a fill restores and retries
    EXPECT_EQ(Pixels(buffer), std::vector<u32>(24, 0x55));
}

TEST_F(BackingStoreTest, TheRestoreCallbackGetsItsTwoWordsBack) {
    // A lambda without captures carries no state, so the address of this struct travels as the
    // first word. The second word has its low 32 bits set to show that none is lost.
    struct sSeen {
        int calls = 0;
        QNWord second = 0;
    } seen;
    cQNBuffer* buffer = MakeVideoLike(4, 4);
    buffer->SetRestoreCallback(
        [](QNWord a, QNWord b) {
            sSeen* s = reinterpret_cast<sSeen*>(a);
            ++s->calls;
            s->second = b;
            return true;
        },
        reinterpret_cast<QNWord>(&seen), 0xFFFFFFFFu);
    EXPECT_EQ(buffer->GetBackingMode(), 1);
    EXPECT_TRUE(buffer->SaveContents());
    buffer->GetColorSurface()->GetSurface()->MarkLostForTesting();
    // The clear meets the lost surface and calls back once; Resume calls back again though no new
    // loss was marked.
    ASSERT_TRUE(buffer->Clear(1));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.second, 0xFFFFFFFFu);
    EXPECT_TRUE(buffer->Resume());
    EXPECT_EQ(seen.calls, 2);
}

TEST_F(BackingStoreTest, TheTemporaryFileGoesWithItsMode) {
    cQNBuffer* buffer = MakeVideoLike(4, 4);
    buffer->SetBackingMode(3);
    ASSERT_EQ(buffer->GetBackingMode(), 3);
    const std::string first = HostPath(buffer->GetBackingFile());
    ASSERT_TRUE(Exists(first));
    // The 5 is the length of "/QNB_".
    EXPECT_EQ(first.substr(0, m_folder.Path().size() + 5), m_folder.Path() + "/QNB_");
    struct stat st;
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    // Only the owner may read and write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(buffer->SaveContents());
    EXPECT_FALSE(buffer->Resume());

    buffer->SetBackingMode(0);
    EXPECT_FALSE(Exists(first));
    EXPECT_EQ(buffer->GetBackingFile(), nullptr);

    // Chosen before the surfaces exist, the mode is entered when they are made; leaving it
    // by shutting down, or by dying, deletes the file.
    cQNBuffer* early = Keep(new cVideoLikeBuffer());
    early->SetBackingMode(3);
    ASSERT_TRUE(early->Init(4, 4, sQNPixelFormat(4), nullptr, {}, 1, false));
    const std::string second = HostPath(early->GetBackingFile());
    ASSERT_TRUE(Exists(second));
    EXPECT_TRUE(early->Shutdown());
    EXPECT_FALSE(Exists(second));

    // Not passed to Keep: the Release below has to be the one that ends the buffer.
    cQNBuffer* dying = new cVideoLikeBuffer();
    ASSERT_TRUE(dying->Init(4, 4, sQNPixelFormat(4), nullptr, {}, 1, false));
    dying->SetBackingMode(3);
    const std::string third = HostPath(dying->GetBackingFile());
    ASSERT_TRUE(Exists(third));
    EXPECT_NE(third, first);
    dying->Release();
    EXPECT_FALSE(Exists(third));
}

} // namespace
