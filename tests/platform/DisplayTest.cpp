/*
 * Runs the display layer against a real device: driver and mode lists, the single main window and
 * its messages, blits and flips of the primary surface, the cursor count and signals. The fixture
 * creates a device for each test, and a test opens a window before it asks for a primary surface.
 * Messages sent during a window call go straight to a recording procedure and its shared list,
 * while system events wait in the queue until a test peeks them. The signal test stands outside
 * the fixture and works in child processes.
 */
#include "platform/PlatDisplay.h"
#include "platform/PlatQueue.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace plat;

// Global because the window procedure is a plain function with no room for a test's own state.
// SetUp empties it, so no test sees another's messages.
std::vector<u32> g_received;

// Keeps only the message number; the parameters of sent messages are not checked through this
// list.
Word Recording(WindowHandle, u32 message, Word, Word) {
    g_received.push_back(message);
    return 0;
}

// The real display on SDL's offscreen driver, as every test runs.
class PlatDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_received.clear();
        // The queue outlives a single test, so anything left in it would be read as this test's
        // own.
        ClearMessageQueue();
        // If this fails, the test body is skipped but TearDown still runs, which is why it checks
        // both pointers for null.
        ASSERT_EQ(CreateDisplayDevice(nullptr, &m_device), kSurfaceOk);
    }
    void TearDown() override {
        // A test that destroys its window itself must clear m_window or open another, or the old
        // handle would be destroyed a second time here.
        if (m_window) {
            DestroyWindow(m_window);
        }
        if (m_device) {
            m_device->Release();
        }
        // Comes after the window and the device are gone, since it closes the display only when
        // nothing uses it. The queue is emptied last to catch messages from the teardown itself.
        CloseDisplayIfUnused();
        ClearMessageQueue();
    }
    WindowHandle Open(u32 width, u32 height, bool fullScreenForm = false) {
        // The handle is overwritten even when creation fails, so destroy an open window before
        // calling this again.
        m_window = CreateMainWindow({"Test", width, height, fullScreenForm}, Recording);
        return m_window;
    }
    Surface* Primary(u32 extraCaps = 0, u32 backBuffers = 0) {
        SurfaceDesc desc;
        // No size is given: the primary takes that of the window. The caller owns the result and
        // must release it before the device goes.
        desc.caps = kSurfacePrimary | extraCaps;
        desc.backBufferCount = backBuffers;
        Surface* surface = nullptr;
        // ASSERT cannot be used in a function that returns a value, so callers check the pointer
        // for null themselves.
        EXPECT_EQ(m_device->CreateSurface(&desc, &surface), kSurfaceOk);
        return surface;
    }
    Surface* Offscreen(u32 width, u32 height, u16 value) {
        SurfaceDesc desc;
        desc.width = width;
        desc.height = height;
        desc.caps = kSurfaceOffscreen | kSurfaceSystemMemory;
        Surface* surface = nullptr;
        EXPECT_EQ(m_device->CreateSurface(&desc, &surface), kSurfaceOk);
        // A null rectangle fills the whole surface, with a raw 16-bit pixel value. The caller
        // releases the surface.
        surface->Fill(nullptr, kFillColor, value);
        return surface;
    }

    DisplayDevice* m_device = nullptr;
    WindowHandle m_window = nullptr;
};

TEST_F(PlatDisplayTest, OneDriverWhoseModesComeAtTheDesktopsDepthAndAt16Bits) {
    std::vector<DisplayDriverInfo> drivers;
    ASSERT_EQ(EnumerateDisplayDrivers(&drivers), kSurfaceOk);
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_TRUE(drivers[0].guid.IsZero());
    EXPECT_EQ(drivers[0].name, "offscreen");
    DisplayDeviceIdentifier identifier;
    // The device offers no identifier, and callers have to cope with the refusal.
    EXPECT_NE(m_device->GetDeviceIdentifier(&identifier), kSurfaceOk);

    DisplayMode desktop;
    ASSERT_TRUE(GetDesktopMode(&desktop));
    EXPECT_EQ(desktop.bits, 32u) << "bytes per pixel x 8";
    std::vector<DisplayMode> modes;
    ASSERT_EQ(m_device->EnumDisplayModes(&modes), kSurfaceOk);
    ASSERT_FALSE(modes.empty());
    for (const DisplayMode& mode : modes) {
        EXPECT_GT(mode.width, 0u);
        EXPECT_TRUE(mode.bits == desktop.bits || mode.bits == 16) << mode.bits;
        const auto count = std::count(modes.begin(), modes.end(), mode);
        EXPECT_EQ(count, 1);
        // Every listed size must also be offered at 16 bits, once. For a 16-bit mode this finds
        // the mode itself.
        const DisplayMode at16{mode.width, mode.height, 16};
        EXPECT_EQ(std::count(modes.begin(), modes.end(), at16), 1);
    }

    // Both start at 1 so that the zeros below prove the call wrote them.
    u32 total = 1;
    u32 free = 1;
    EXPECT_EQ(m_device->GetAvailableVidMem(kVidMemTexture, &total, &free), kSurfaceOk);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(free, 0u);
    EXPECT_EQ(m_device->WaitForVerticalBlank(), kSurfaceOk);
    EXPECT_EQ(m_device->FlipToGDISurface(), kSurfaceOk);
}

TEST_F(PlatDisplayTest, TheWindowIsToldItsSizeWhenMadeAndItsDestructionAtOnce) {
    ASSERT_NE(Open(320, 200), nullptr);
    // Both messages arrive while the window is being created, before anything reads the queue, and
    // in this order.
    EXPECT_EQ(g_received, (std::vector<u32>{kMsgSize, kMsgMove}));
    EXPECT_EQ(GetMainWindowHandle(), m_window);
    EXPECT_EQ(CreateMainWindow({"Second", 10, 10, false}, Recording), nullptr) << "one window";
    SurfaceRect client;
    ASSERT_TRUE(GetClientRect(m_window, &client));
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    EXPECT_FALSE(GetRendererName().empty());

    // A close request is queued and not sent. The peek below filters on that one number, so other
    // waiting messages cannot get in its way.
    ASSERT_TRUE(PushCloseRequest(m_window));
    Message message;
    ASSERT_TRUE(PeekMessage(&message, m_window, kMsgClose, kMsgClose, true));
    EXPECT_EQ(message.window, m_window);

    g_received.clear();
    EXPECT_TRUE(DestroyWindow(m_window));
    // The destruction message is sent before DestroyWindow returns, so no peek is needed.
    EXPECT_EQ(g_received, (std::vector<u32>{kMsgDestroy}));
    // Stops TearDown from destroying the window again.
    m_window = nullptr;
    EXPECT_EQ(GetMainWindowHandle(), nullptr);
    EXPECT_EQ(CreateMainWindow({"Empty", 0, 0, false}, Recording), nullptr);
    EXPECT_EQ(g_received.size(), 1u) << "a refused creation sends nothing";
}

TEST_F(PlatDisplayTest, SystemEventsBecomeMessagesWithTheSystemsNumbers) {
    ASSERT_NE(Open(320, 200), nullptr);
    Message message;
    // Drains what opening the window left behind, so that the first case sees only its own
    // messages.
    while (PeekMessage(&message, nullptr, 0, 0, true)) {
    }
    struct Case {
        WindowEvent event;
        i32 x, y;
        // Each tuple is the message number, wParam and lParam. Mouse positions pack x into the low
        // 16 bits of lParam and y into the high 16.
        std::vector<std::tuple<u32, Word, Word>> messages;
    } cases[] = {
        {WindowEvent::Expose, 0, 0, {{kMsgPaint, 0, 0}}},
        {WindowEvent::FocusGained, 0, 0, {{kMsgActivate, 1, 0}, {kMsgActivateApp, 1, 0}}},
        {WindowEvent::FocusLost, 0, 0, {{kMsgActivate, 0, 0}, {kMsgActivateApp, 0, 0}}},
        {WindowEvent::Close, 0, 0, {{kMsgClose, 0, 0}}},
        {WindowEvent::Motion, 17, 33, {{kMsgMouseMove, 0, 17 | 33 << 16}}},
        // Outside the frame (letterbox bars): on its edge.
        {WindowEvent::Motion, -4, 500, {{kMsgMouseMove, 0, 0 | 199 << 16}}},
        // The wheel at the last position, 120 a notch in the high word.
        {WindowEvent::Wheel, 0, 2, {{kMsgMouseWheel, Word(240) << 16, 0 | 199 << 16}}},
        {WindowEvent::Wheel, 0, -1, {{kMsgMouseWheel, Word(0xFF88) << 16, 0 | 199 << 16}}},
    };
    // The order of the cases matters: the wheel events carry the position left by the last motion,
    // (-4, 500) held to (0, 199) in a 320 x 200 window. Two notches give 240, and one notch back
    // gives -120, which is 0xFF88 in 16 bits.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.event));
        ASSERT_TRUE(PushWindowEvent(m_window, c.event, c.x, c.y));
        std::vector<std::tuple<u32, Word, Word>> got;
        // Reads until the queue is empty, so an extra message fails the comparison as surely as a
        // missing one.
        while (PeekMessage(&message, nullptr, 0, 0, true)) {
            EXPECT_EQ(message.window, m_window);
            got.emplace_back(message.message, message.wParam, message.lParam);
        }
        EXPECT_EQ(got, c.messages);
    }
}

TEST_F(PlatDisplayTest, FullScreenOnlyAtAListedModeAndFromTheFullScreenForm) {
    DisplayMode desktop;
    ASSERT_TRUE(GetDesktopMode(&desktop));
    ASSERT_NE(Open(desktop.width, desktop.height, true), nullptr);
    // One pixel wider than the desktop stands for a size that is not in the mode list.
    EXPECT_EQ(m_device->SetDisplayMode(desktop.width + 1, desktop.height, 16), kDisplayModeRefused);
    EXPECT_EQ(m_device->SetDisplayMode(desktop.width, desktop.height, 16), kSurfaceOk);
    EXPECT_EQ(m_device->RestoreDisplayMode(), kSurfaceOk);
    // A window made in its windowed form shows its own surface: it has nothing to scale
    // a frame up with.
    ASSERT_TRUE(DestroyWindow(m_window));
    ASSERT_NE(Open(desktop.width, desktop.height), nullptr);
    // The same mode was accepted above, so only the form of the window can be the reason for the
    // refusal.
    EXPECT_EQ(m_device->SetDisplayMode(desktop.width, desktop.height, 16), kDisplayModeRefused);
}

TEST_F(PlatDisplayTest, PrimaryBlitsAreClippedByAClipperAndRefusedWithoutOne) {
    SurfaceDesc none;
    none.caps = kSurfacePrimary;
    Surface* missing = nullptr;
    // A primary needs a window to show itself in. On failure the output pointer stays null.
    EXPECT_EQ(m_device->CreateSurface(&none, &missing), kDisplayNoWindow);
    EXPECT_EQ(missing, nullptr);
    ASSERT_NE(Open(200, 100), nullptr);
    Surface* primary = Primary();
    ASSERT_NE(primary, nullptr);
    SurfaceDesc desc;
    primary->GetSurfaceDesc(&desc);
    EXPECT_EQ(desc.width, 200u);
    EXPECT_EQ(desc.height, 100u);
    u8* bits = nullptr;
    i32 pitch = 0;
    EXPECT_EQ(primary->Lock(&bits, &pitch), kSurfaceUnsupported) << "no memory to lock";
    Surface* source = Offscreen(50, 50, 0x1234);

    // Same size as the 50 x 50 source but reaching past the top left corner, so clipping is the
    // only thing in question and no scaling is involved.
    const SurfaceRect outside{-10, -10, 40, 40};
    EXPECT_EQ(primary->Blt(&outside, source, nullptr, 0, nullptr), kSurfaceInvalidRect);
    Clipper* clipper = nullptr;
    ASSERT_EQ(m_device->CreateClipper(&clipper), kSurfaceOk);
    clipper->SetWindow(m_window);
    ASSERT_EQ(primary->SetClipper(clipper), kSurfaceOk);
    // The test gives up its reference before the blits, which therefore rely on the one the
    // primary holds.
    clipper->Release();
    EXPECT_EQ(primary->Blt(&outside, source, nullptr, 0, nullptr), kSurfaceOk);
    // Starts at x = 300 in a window 200 wide, so nothing is left to draw; that counts as success.
    const SurfaceRect away{300, 0, 350, 50};
    EXPECT_EQ(primary->Blt(&away, source, nullptr, 0, nullptr), kSurfaceOk) << "clipped away";
    // Twice the source's size but wholly inside the window: the stretch alone is refused.
    const SurfaceRect stretched{0, 0, 100, 100};
    EXPECT_EQ(primary->Blt(&stretched, source, nullptr, 0, nullptr), kSurfaceUnsupported);
    BltFx fx;
    // The clipper is set and this rectangle has just been accepted, so the refusal comes from the
    // colour key.
    fx.keyLow = fx.keyHigh = 0x1234;
    EXPECT_EQ(primary->Blt(&outside, source, nullptr, kBltKeySourceOverride, &fx),
              kSurfaceUnsupported);
    EXPECT_EQ(primary->Fill(nullptr, kFillColor, 0), kSurfaceOk);
    source->Release();
    primary->Release();
}

TEST_F(PlatDisplayTest, AFlipExchangesTheFrontAndTheBackBuffer) {
    ASSERT_NE(Open(64, 32), nullptr);
    Surface* front = Primary(kSurfaceFlip | kSurfaceComplex, 1);
    ASSERT_NE(front, nullptr);
    Surface* back = nullptr;
    ASSERT_EQ(front->GetAttachedSurface(kSurfaceBackBuffer, &back), kSurfaceOk);
    // Reads the top left pixel through a lock. The unlock matters, since a surface that is still
    // locked refuses to flip.
    auto pixel = [](Surface* s) {
        u8* bits = nullptr;
        i32 pitch = 0;
        s->Lock(&bits, &pitch);
        const u16 v = *reinterpret_cast<u16*>(bits);
        s->Unlock();
        return v;
    };
    ASSERT_EQ(back->Fill(nullptr, kFillColor, 0x00FF), kSurfaceOk);
    ASSERT_EQ(front->Flip(nullptr), kSurfaceOk);
    // The pixels change places but the surface objects keep their roles: front now shows 0x00FF,
    // and back holds the 0 that front had before.
    EXPECT_EQ(pixel(front), 0x00FF);
    EXPECT_EQ(pixel(back), 0);
    EXPECT_EQ(back->Flip(nullptr), kSurfaceInvalidParams) << "only the front flips";
    u8* bits = nullptr;
    i32 pitch = 0;
    ASSERT_EQ(front->Lock(&bits, &pitch), kSurfaceOk);
    // A flip would swap the memory away from under the pointer that the lock handed out.
    EXPECT_EQ(front->Flip(nullptr), kSurfaceBusy);
    front->Unlock();
    // Drops only the reference that GetAttachedSurface gave. The front still holds the back
    // buffer, so it can be read until the front is released.
    back->Release(); // goes with its front
    EXPECT_EQ(pixel(back), 0);
    front->Release();
}

TEST_F(PlatDisplayTest, TheCursorCountsShowsAndHides) {
    // Each call returns the new count, which starts at 0; the cursor is visible while it is 0 or
    // more. The calls balance, so the count ends where it began.
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_EQ(ShowCursor(false), -2);
    EXPECT_EQ(ShowCursor(true), -1);
    EXPECT_EQ(ShowCursor(true), 0);
    EXPECT_EQ(ShowCursor(true), 1);
    EXPECT_EQ(ShowCursor(false), 0);
}

// While the display is open, SIGTERM and SIGINT end the run through the quit message.
TEST(PlatDisplaySignals, TermAndIntBecomeTheQuitMessageWithZero) {
    for (int signal : {SIGTERM, SIGINT}) {
        // A child process takes the signal, so a signal that kills it cannot end the whole test
        // run.
        auto result = voxtest::RunInChild([signal] {
            std::vector<DisplayDriverInfo> drivers;
            // Listing the drivers opens the display, which must happen before the signal is
            // raised. The exit codes tell the failures apart: 2 for no display, 3 for a quit
            // message with a value other than 0, 4 for no quit message.
            if (EnumerateDisplayDrivers(&drivers) != kSurfaceOk) {
                return 2;
            }
            std::raise(signal);
            Message message;
            // The bound turns a quit message that never comes into a failure where an open loop
            // would hang.
            for (int i = 0; i < 1000; ++i) {
                if (PeekMessage(&message, nullptr, 0, 0, true) && message.message == kMsgQuit) {
                    return static_cast<int>(message.wParam) == 0 ? 0 : 3;
                }
            }
            return 4;
        });
        // False if the signal killed the child, in which case the status below says nothing about
        // the quit message.
        EXPECT_TRUE(result.exited) << signal;
        EXPECT_EQ(result.status, 0) << signal;
    }
}

} // namespace
