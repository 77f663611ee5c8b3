/*
 * Runs a display buffer, the frame presenting above it and the main window against a scripted
 * platform, and checks what arrives on the scripted screen. Start brings the display up from
 * options, a mode and a windowed flag; the tests then write a frame with FillBuffer or PutPixel
 * and present it. BufferPixel reads the frame being drawn and m_script->Pixel the screen, so
 * comparing the two tells a copy from a flip and a skipped present from a done one. Mouse and
 * window events are posted to a queue and take effect at DispatchAll, which therefore has to come
 * before the present or check that depends on them.
 */
#include "tests/support/DisplayFixture.h"

#include "framework/graphics/QNDDFlipSurface.h"
#include "framework/graphics/QNDDPrimarySurface.h"
#include "framework/windows/QNWinMainW95.h"
#include "platform/PlatQueue.h"

namespace {

using voxtest::DisplayFixture;
using voxtest::sStart;

using DisplayBufferTest = DisplayFixture;
using PresentFrameTest = DisplayFixture;
using MainWindowTest = DisplayFixture;

// Used both as the colour key and as a pixel value. It has to differ from kBack and from the
// cursor's 0x07E0, or the tests could not tell a skipped key pixel from a drawn one.
constexpr u16 kKey = 0xF81F;
constexpr u16 kBack = 0x0841;

// Packs a position as mouse messages carry it: x in the low 16 bits, y in the high 16. Negative
// values keep their two's complement half, so (-20, 900) becomes 0x0384FFEC and the receiver has
// to read the halves as signed to get -20 back.
plat::Word Point(i32 x, i32 y) {
    return static_cast<plat::Word>((static_cast<u32>(x) & 0xFFFF) | (static_cast<u32>(y) & 0xFFFF)
                                                                        << 16);
}

TEST_F(DisplayBufferTest, ASecondInitChangesNothing) {
    ASSERT_TRUE(Start({"", {640, 480, 16}, true}));
    cQNDDSurface* colour = Buffer().GetColorSurface();
    cQNDDSurface* primary = Buffer().GetWindowedPrimary();
    // A different size and format are asked for, yet the answer is true: an initialised buffer
    // reports success and keeps its 640 x 480 surfaces, so pointers taken before the call stay
    // current.
    EXPECT_TRUE(Buffer().Init(320, 200, true, sQNPixelFormat(4), nullptr, sQNZFormat{16}, 1, 0, 0));
    EXPECT_EQ(Buffer().GetColorSurface(), colour);
    EXPECT_EQ(Buffer().GetWindowedPrimary(), primary);
    EXPECT_EQ(Buffer().GetWidth(), 640u);
    EXPECT_FALSE(Buffer().IsFlipping());
}

TEST_F(DisplayBufferTest, SuspendedFlippingCopiesToTheFrontAndSuspendedPresentsDoNothing) {
    ASSERT_TRUE(Start({"", {640, 480, 16}, false}));
    ASSERT_TRUE(Buffer().IsFlipping());
    FillBuffer(0x0101);
    // SuspendFlipping adds its argument to a count and answers the new count. Flipping is on again
    // once the count is back at 0, so suspensions nest.
    EXPECT_EQ(Buffer().SuspendFlipping(1), 1);
    EXPECT_FALSE(Buffer().IsFlipping());
    ASSERT_TRUE(Buffer().Present());
    EXPECT_EQ(m_script->Pixel(10, 10), 0x0101);
    // After a flip the buffer would hold the previous front picture. Finding 0x0101 both here and
    // on the screen shows that the frame was copied.
    EXPECT_EQ(BufferPixel(10, 10), 0x0101) << "a copy, not a flip";
    EXPECT_EQ(Buffer().SuspendFlipping(-1), 0);
    EXPECT_TRUE(Buffer().IsFlipping());
    // If an unmatched resume took the count to -1, the next suspension would reach 0 and leave
    // flipping on.
    EXPECT_EQ(Buffer().SuspendFlipping(-1), 0) << "never below 0";
    EXPECT_TRUE(Buffer().IsFlipping());

    EXPECT_EQ(Buffer().SuspendPresent(1), 1);
    FillBuffer(0x0202);
    const int updates = m_script->updates;
    // A suspended present answers true, so callers cannot tell from the answer that nothing was
    // shown; the unchanged update count shows it.
    EXPECT_TRUE(Buffer().Present());
    EXPECT_EQ(m_script->updates, updates);
    EXPECT_EQ(m_script->Pixel(10, 10), 0x0101);
    EXPECT_EQ(Buffer().SuspendPresent(-1), 0);
    EXPECT_EQ(Buffer().SuspendPresent(-1), 0);
    // The 0x0202 frame drawn during the suspension is still in the buffer and appears with the
    // first present after it.
    ASSERT_TRUE(Buffer().Present());
    EXPECT_EQ(m_script->Pixel(10, 10), 0x0202);
}

// A key or a mirror on the display buffer is for its use as a source: every present path
// shows the frame as it is.
TEST_F(DisplayBufferTest, AKeyedOrMirroredBufferIsPresentedAsItIs) {
    struct sCase {
        const char* options;
        bool windowed;
        bool suspendFlipping;
        bool key;
        // Added to the flags already in the buffer's blit state. The table uses 0x004 and 0x008
        // alone and together as 0x00C.
        u32 flags;
    };
    // The rows cover the present paths: windowed, full screen with flipping switched off, full
    // screen with flips suspended, and flipping proper.
    const sCase cases[] = {
        {"", true, false, true, 0},
        {"", true, false, false, 0x004},
        {"", true, false, false, 0x008},
        {"-flipping:off", false, false, true, 0},
        {"-flipping:off", false, false, false, 0x00C},
        {"", false, true, true, 0x004},
        {"", false, false, true, 0x004},
    };
    // Counted up before each case, so a picture left over from the case before cannot satisfy the
    // checks. The first case draws 0x1235.
    u16 value = 0x1234;
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.options) + (c.windowed ? " windowed" : " full screen") +
                     (c.suspendFlipping ? ", flips suspended" : ""));
        // Options and mode are taken at Start, so each case needs a fresh fixture. The framework
        // tears down the last one itself, which is why the loop begins with TearDown and does not
        // end with it.
        TearDown();
        SetUp();
        ASSERT_TRUE(Start({c.options, {640, 480, 16}, c.windowed}));
        if (c.suspendFlipping) {
            Buffer().SuspendFlipping(1);
        }
        ++value;
        FillBuffer(value);
        ASSERT_TRUE(Buffer().Lock(0x40));
        // Two unlike pixels in the corner reveal both mistakes: a keyed copy would leave out the
        // one at (0, 0), and a mirrored one would carry them away from this corner.
        Buffer().PutPixel(0, 0, kKey);
        Buffer().PutPixel(1, 0, kBack);
        ASSERT_TRUE(Buffer().Unlock(0x40));
        if (c.key) {
            ASSERT_TRUE(Buffer().SetColorKey(kKey));
        }
        // Or-ing onto the current flags keeps whatever the state holds already, including anything
        // SetColorKey put there.
        Buffer().SetBlitFlags(Buffer().GetBlitStatePtr()->flags | c.flags);
        EXPECT_TRUE(Buffer().Present());
        EXPECT_EQ(m_script->Pixel(0, 0), kKey);
        EXPECT_EQ(m_script->Pixel(1, 0), kBack);
        EXPECT_EQ(m_script->Pixel(2, 0), value);
        EXPECT_EQ(m_script->Pixel(639, 479), value);
    }
}

TEST_F(DisplayBufferTest, AfterSuspendNothingIsPresentedFromTheReleasedSurfaces) {
    ASSERT_TRUE(Start({"", {640, 480, 16}, false}));
    ASSERT_TRUE(Buffer().IsFlipping());
    ASSERT_TRUE(Buffer().Suspend());
    EXPECT_EQ(Buffer().GetColorSurface(), nullptr);
    const int updates = m_script->updates;
    // The two levels answer differently once the surfaces are gone: the buffer reports failure,
    // while PresentFrame answers true, so a frame loop can run on through a suspension.
    EXPECT_FALSE(Buffer().Present());
    EXPECT_TRUE(Display().PresentFrame());
    EXPECT_EQ(m_script->updates, updates);
}

TEST_F(DisplayBufferTest, ClampingKeepsPointsOnTheBuffer) {
    ASSERT_TRUE(Start({"", {640, 480, 16}, true}));
    sQNPoint point{-5, 700};
    Buffer().ClampPoint(&point);
    // The upper limit is the size itself: 700 becomes 480, not 479. A clamped point can thus lie
    // one past the last row and fits an exclusive edge, not a pixel access.
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(point.y, 480);
    sQNRect rect{-10, 20, 900, 500};
    Buffer().ClampRect(&rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);
}

TEST_F(DisplayBufferTest, ATextureReserveBeyondVideoMemoryStillStartsInSystemMemory) {
    // The last value is the texture reserve. Being larger than the video memory there is, it
    // pushes the buffer into system memory instead of making Start fail.
    ASSERT_TRUE(Start({"", {640, 480, 16}, true, 0xFFFFFFFFu}));
    EXPECT_TRUE(Buffer().HasSurfaces());
    EXPECT_FALSE(Display().IsBufferInVideoMemory());
    EXPECT_EQ(Buffer().GetColorSurface()->GetMemoryType(), 0);
    FillBuffer(0x7777);
    EXPECT_TRUE(Buffer().Present());
    EXPECT_EQ(m_script->Pixel(639, 0), 0x7777);
}

TEST_F(DisplayBufferTest, WithFlippingAnAccessLockOpensTheFront) {
    ASSERT_TRUE(Start({"", {640, 480, 16}, false}));
    // The chain keeps separate lock counts for front and back. The cast reaches the front count
    // and confirms that the colour surface is a flip chain.
    auto* chain = dynamic_cast<cQNDDFlipSurface*>(Buffer().GetColorSurface());
    ASSERT_NE(chain, nullptr);
    ASSERT_TRUE(Buffer().LockPresent(0x40));
    EXPECT_EQ(chain->GetFrontLockCount(), 1);
    EXPECT_EQ(chain->GetLockCount(), 0) << "the back buffer stays closed";
    // While the front is open, PutPixel writes there. The pixel shows without a present, and the
    // back buffer keeps its 0 at the same place.
    Buffer().PutPixel(3, 4, 0x5A5A);
    EXPECT_FALSE(Buffer().LockPresent(0x1)) << "no surface work while the front is open";
    ASSERT_TRUE(Buffer().UnlockPresent(0x40));
    EXPECT_EQ(chain->GetFrontLockCount(), 0);
    EXPECT_EQ(m_script->Pixel(3, 4), 0x5A5A) << "what was written to the front shows";
    EXPECT_EQ(BufferPixel(3, 4), 0);
    // The same request that was refused above succeeds now, so the refusal left no lock behind.
    EXPECT_TRUE(Buffer().LockPresent(0x1));
    EXPECT_TRUE(Buffer().UnlockPresent(0x1));
}

// A 16 x 16 cursor image: key colour on its diagonal, 0x07E0 elsewhere.
cQNBuffer* MakeCursor(cQNDisplayW95& display) {
    // The caller owns the image. The tests first take it from the display with SetCursor(nullptr,
    // 0, 0) and then Release it.
    cQNBuffer* image = nullptr;
    EXPECT_TRUE(display.CreateBuffer(&image));
    EXPECT_TRUE(image->Init(16, 16, sQNPixelFormat(7), nullptr, sQNZFormat{}, 0, false));
    EXPECT_TRUE(image->Lock(0x40));
    for (u32 y = 0; y < 16; ++y) {
        for (u32 x = 0; x < 16; ++x) {
            image->PutPixel(x, y, x == y ? kKey : 0x07E0);
        }
    }
    EXPECT_TRUE(image->Unlock(0x40));
    image->SetColorKey(kKey);
    return image;
}

TEST_F(PresentFrameTest, TheSoftwareCursorIsDrawnAtTheMouseLessItsHotSpot) {
    ASSERT_TRUE(Start({"", {640, 480, 16}, true}));
    cQNBuffer* cursor = MakeCursor(Display());
    // With the hot spot (3, 3) and the mouse at (100, 50), the image's corner lands on (97, 47),
    // covering columns 97 to 112 and rows 47 to 62.
    Display().SetCursor(cursor, 3, 3);
    FillBuffer(kBack);
    plat::PostMessage(QNGetMainWindowHandle(), plat::kMsgMouseMove, 0, Point(100, 50));
    DispatchAll();
    ASSERT_TRUE(Display().PresentFrame());
    EXPECT_EQ(BufferPixel(97, 48), 0x07E0);
    EXPECT_EQ(BufferPixel(112, 47), 0x07E0);
    EXPECT_EQ(BufferPixel(97, 62), 0x07E0);
    EXPECT_EQ(BufferPixel(97, 47), kBack) << "key pixels leave the buffer as it was";
    // (105, 55) is image pixel (8, 8), on the key diagonal. The next two checks lie one column
    // outside the image on either side.
    EXPECT_EQ(BufferPixel(105, 55), kBack);
    EXPECT_EQ(BufferPixel(96, 48), kBack);
    EXPECT_EQ(BufferPixel(113, 48), kBack);
    EXPECT_EQ(m_script->Pixel(98, 47), 0x07E0) << "and presented";

    // At the corner the cursor is clipped.
    FillBuffer(kBack);
    // The image's corner is now at (-3, -3). Buffer pixel (0, 1) shows image pixel (3, 4), (0, 0)
    // shows the key pixel (3, 3), and column 12 is the image's last, 15.
    plat::PostMessage(QNGetMainWindowHandle(), plat::kMsgMouseMove, 0, Point(0, 0));
    DispatchAll();
    ASSERT_TRUE(Display().PresentFrame());
    EXPECT_EQ(BufferPixel(0, 1), 0x07E0);
    EXPECT_EQ(BufferPixel(0, 0), kBack);
    EXPECT_EQ(BufferPixel(12, 0), 0x07E0);
    EXPECT_EQ(BufferPixel(13, 0), kBack);

    // Hidden twice, it needs showing twice.
    EXPECT_EQ(Display().ShowSoftwareCursor(false), 1);
    EXPECT_EQ(Display().ShowSoftwareCursor(false), 2);
    FillBuffer(kBack);
    Display().PresentFrame();
    EXPECT_EQ(BufferPixel(0, 1), kBack);
    // One of the two hidings is still open at a count of 1, so the next frame has no cursor; it
    // returns at 0.
    EXPECT_EQ(Display().ShowSoftwareCursor(true), 1);
    Display().PresentFrame();
    EXPECT_EQ(BufferPixel(0, 1), kBack);
    EXPECT_EQ(Display().ShowSoftwareCursor(true), 0);
    Display().PresentFrame();
    EXPECT_EQ(BufferPixel(0, 1), 0x07E0);

    Display().SetCursor(nullptr, 0, 0);
    cursor->Release();
}

// Where no window draws again, the next frame shows what lay under the cursor; a frame
// drawn over the cursor since keeps its own pixels.
TEST_F(PresentFrameTest, TheSoftwareCursorLeavesNoTrail) {
    ASSERT_TRUE(Start({"", {640, 480, 16}, true}));
    cQNBuffer* cursor = MakeCursor(Display());
    Display().SetCursor(cursor, 0, 0);
    FillBuffer(kBack);
    // Posts the move, delivers it, then presents. The ASSERT inside leaves just the lambda, so the
    // checks after a failed present still run.
    const auto moveAndPresent = [&](i32 x, i32 y) {
        plat::PostMessage(QNGetMainWindowHandle(), plat::kMsgMouseMove, 0, Point(x, y));
        DispatchAll();
        ASSERT_TRUE(Display().PresentFrame());
    };
    moveAndPresent(100, 50);
    EXPECT_EQ(BufferPixel(101, 50), 0x07E0);
    // The buffer is not filled between the two frames, so kBack can come back at the old place
    // only if the pixels under the cursor were saved and restored.
    moveAndPresent(300, 200);
    EXPECT_EQ(BufferPixel(101, 50), kBack);
    EXPECT_EQ(BufferPixel(114, 63), kBack);
    EXPECT_EQ(m_script->Pixel(101, 50), kBack) << "and presented so";
    EXPECT_EQ(BufferPixel(301, 200), 0x07E0);
    // A cursor cut by the edge leaves nothing either.
    moveAndPresent(632, 476);
    // At (632, 476) just 8 x 4 pixels of the cursor fit on the buffer. Saving and restoring have
    // to use that cut area, corner pixel (639, 479) included.
    moveAndPresent(10, 10);
    EXPECT_EQ(BufferPixel(301, 200), kBack);
    EXPECT_EQ(BufferPixel(633, 476), kBack);
    EXPECT_EQ(BufferPixel(639, 479), kBack);

    // The cursor is still in the buffer at (10, 10) when the new frame covers it. Restoring the
    // saved kBack there now would punch an old patch into the new frame.
    FillBuffer(0x1234);
    moveAndPresent(200, 100);
    EXPECT_EQ(BufferPixel(11, 10), 0x1234) << "drawn over, the frame keeps its own pixels";
    EXPECT_EQ(BufferPixel(201, 100), 0x07E0);

    Display().SetCursor(nullptr, 0, 0);
    moveAndPresent(0, 0);
    EXPECT_EQ(BufferPixel(201, 100), 0x1234) << "a cursor taken away leaves nothing";
    cursor->Release();
}

TEST_F(PresentFrameTest, NothingIsPresentedOverASystemDialog) {
    ASSERT_TRUE(Start({"", {640, 480, 16}, false}));
    cQNBuffer* cursor = MakeCursor(Display());
    Display().SetCursor(cursor, 0, 0);
    // Emptied so that the message count below holds nothing but what the two EnterGDIMode calls
    // cause.
    plat::ClearMessageQueue();
    EXPECT_EQ(Display().EnterGDIMode(), 1);
    EXPECT_EQ(Display().EnterGDIMode(), 2);
    // Only the first flips to the system's surface, which repaints the screen.
    EXPECT_EQ(plat::GetQueuedMessageCount(), 1u);
    FillBuffer(kBack);
    const int updates = m_script->updates;
    EXPECT_TRUE(Display().PresentFrame());
    EXPECT_EQ(m_script->updates, updates);
    EXPECT_EQ(BufferPixel(1, 0), kBack) << "no cursor drawn";
    EXPECT_EQ(Display().LeaveGDIMode(), 1);
    // One of the two entries is still open, so the frame is skipped, yet the answer stays true.
    EXPECT_TRUE(Display().PresentFrame());
    EXPECT_EQ(m_script->updates, updates);
    EXPECT_EQ(Display().LeaveGDIMode(), 0);
    EXPECT_TRUE(Display().PresentFrame());
    EXPECT_GT(m_script->updates, updates);
    // Both the cursor, at the mouse's starting place, and the frame are back once the last entry
    // is left.
    EXPECT_EQ(m_script->Pixel(1, 0), 0x07E0);
    Display().SetCursor(nullptr, 0, 0);
    cursor->Release();
}

TEST_F(PresentFrameTest, ALostWindowedPrimarySkipsTheUpdateAndTheCursor) {
    ASSERT_TRUE(Start({"", {640, 480, 16}, true}));
    cQNBuffer* cursor = MakeCursor(Display());
    Display().SetCursor(cursor, 0, 0);
    FillBuffer(kBack);
    // Releasing the surface behind the buffer's back stands for the system losing it. RefreshValid
    // notices, and PresentFrame then leaves the cursor out but still answers true.
    Buffer().GetWindowedPrimary()->Release();
    EXPECT_FALSE(Buffer().RefreshValid());
    const int updates = m_script->updates;
    EXPECT_TRUE(Display().PresentFrame());
    EXPECT_EQ(BufferPixel(1, 0), kBack) << "no cursor";
    // The present still ran, into a primary that is gone: nothing reached the screen.
    EXPECT_EQ(m_script->updates, updates);
    Display().SetCursor(nullptr, 0, 0);
    cursor->Release();
}

TEST_F(MainWindowTest, CreationSetsTheScreenRectAndTheWindowKeepsItsMessages) {
    ASSERT_TRUE(Start({"", {800, 600, 16}, true}));
    EXPECT_TRUE(m_script->windowExists);
    EXPECT_FALSE(m_script->createdFullScreenForm);
    EXPECT_EQ(m_script->width, 800u);
    EXPECT_EQ(m_script->title, "test_graphics") << "the program's name until it has a caption";
    sQNRect rect;
    Buffer().GetScreenRect(&rect);
    EXPECT_EQ(rect.right, 800);
    EXPECT_EQ(rect.bottom, 600);
    cQNWinMainW95* window = m_framework->GetMainWindowObject();
    ASSERT_EQ(Display().GetMainWindowObject(), window);
    // The cast makes both sides base class pointers, since the window knows its buffer as a
    // cQNBuffer.
    EXPECT_EQ(window->GetOwnBuffer(), static_cast<cQNBuffer*>(&Buffer()));
    plat::WindowHandle handle = QNGetMainWindowHandle();
    ASSERT_NE(handle, nullptr);

    // A close request changes nothing; a deactivation drops the capture.
    plat::ClearMessageQueue();
    ASSERT_TRUE(plat::PushCloseRequest(handle));
    plat::Message message;
    // The final false leaves the close request in the queue, so DispatchAll still delivers it to
    // the window below.
    ASSERT_TRUE(plat::PeekMessage(&message, handle, 0, 0, false));
    EXPECT_EQ(message.message, plat::kMsgClose);
    plat::PostMessage(handle, plat::kMsgActivate, 0, 0);
    // The position comes with the wheel message. The window clamps it to its last pixel, (0, 599)
    // here, unlike ClampPoint, which allows the height itself.
    plat::PostMessage(handle, plat::kMsgMouseWheel, 0, Point(-20, 900));
    DispatchAll();
    EXPECT_TRUE(m_script->windowExists);
    // An empty queue after dispatching shows that the close request led to no quit message.
    EXPECT_EQ(plat::GetQueuedMessageCount(), 0u);
    EXPECT_EQ(m_script->captureReleases, 1);
    EXPECT_EQ(window->GetMouseX(), 0) << "clamped to the window";
    EXPECT_EQ(window->GetMouseY(), 599);

    // A caption in the code page reaches the system as UTF-8.
    cQNString caption("Caf\xE9");
    window->SetCaption(&caption);
    // The one byte E9 becomes the two bytes C3 A9, so the system title is a byte longer than the
    // caption.
    EXPECT_EQ(m_script->title, "Caf\xC3\xA9");

    // A paint message presents a frame.
    FillBuffer(0x3333);
    plat::PostMessage(handle, plat::kMsgPaint, 0, 0);
    DispatchAll();
    EXPECT_EQ(m_script->Pixel(400, 300), 0x3333);
}

TEST_F(MainWindowTest, DestroyingQuitsOnlyWhileTheWindowIsNotClosing) {
    for (bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing" : "running");
        ASSERT_TRUE(Start({}));
        plat::ClearMessageQueue();
        // Has to be set before Shutdown, because the window's destruction decides there whether to
        // post the quit message.
        Display().GetMainWindowObject()->SetClosing(closing);
        Display().Shutdown();
        EXPECT_FALSE(m_script->windowExists);
        EXPECT_EQ(QNGetMainWindowHandle(), nullptr);
        plat::Message message;
        // Peeked with a null handle, since the window is gone by now; the final true takes the
        // message off the queue.
        const bool posted = plat::PeekMessage(&message, nullptr, 0, 0, true);
        EXPECT_EQ(posted, !closing);
        if (posted) {
            EXPECT_EQ(message.message, plat::kMsgQuit);
            EXPECT_EQ(message.wParam, 0u);
        }
        Stop();
        // Settings held by the display class outlive Stop and would otherwise carry over into the
        // second round.
        cQNDisplayW95::ResetSettingsForTesting();
    }
}

TEST_F(MainWindowTest, AFailedCreationSendsNoDestroy) {
    // The window is created inside Start, so the failure has to be arranged before it.
    m_script->failWindow = true;
    plat::ClearMessageQueue();
    EXPECT_FALSE(Start({}));
    EXPECT_EQ(QNGetMainWindowHandle(), nullptr);
    EXPECT_EQ(plat::GetQueuedMessageCount(), 0u) << "no quit from a destroy message";
}

} // namespace
