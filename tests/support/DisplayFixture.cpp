/*
 * Gives each test a framework on a scripted display, with process-wide display state and the
 * message queue reset before and after. SetUp prepares the script, which a test may alter before
 * Start creates the framework and initialises the display; Stop undoes Start, and TearDown calls
 * it as well. The remaining helpers touch the buffer's pixels, drain messages and parameterise
 * tests over both 16-bit layouts.
 */
#include "tests/support/DisplayFixture.h"

#include "framework/host/QNRunFramework.h"
#include "framework/windows/QNWinMainW95.h"
#include "platform/PlatQueue.h"

namespace voxtest {

void DisplayFixture::SetUp() {
    cQNDisplayW95::ResetSettingsForTesting();
    QNBufferSystemResetForTesting();
    plat::ClearMessageQueue();
    // Destroys the old script before the new one is built; assignment alone would have both alive
    // for a moment.
    m_script.reset();
    m_script = std::make_unique<cScriptedDisplay>();
    m_script->drivers.push_back(cScriptedDisplay::Primary({}));
    for (auto [w, h] : {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}, {1280u, 1024u}}) {
        for (u32 bits : {32u, 16u}) {
            // Every size is offered at 32 bits and then 16, making eight modes.
            m_script->drivers[0].modes.push_back({w, h, bits});
        }
    }
}

void DisplayFixture::TearDown() {
    Stop();
    m_script.reset();
    QNBufferSystemResetForTesting();
    plat::ClearMessageQueue();
    cQNDisplayW95::ResetSettingsForTesting();
}

bool DisplayFixture::Start(const sStart& start) {
    m_framework = static_cast<cQNFrameworkW95*>(QNNewFramework());
    // Made the current framework before the display is configured; the settings in turn must
    // precede Init.
    QNSetFramework(m_framework);
    cQNCommandLine line(("\"C:\\Games\\Voxwright\\Voxwright\" " + start.options).c_str());
    m_framework->SetCommandLine(&line);
    cQNDisplayW95& display = Display();
    display.SetRequestedMode(&start.mode);
    display.SetWindowed(start.windowed);
    display.SetTextureMemoryReserve(start.textureReserve);
    if (start.driver) {
        display.SetRequestedDriver(start.driver);
    }
    // Cleared before Init, so Stop also cleans up after an Init that fails.
    m_stopped = false;
    return display.Init();
}

void DisplayFixture::Stop() {
    // Lets a test call Stop itself and TearDown call it again without deleting the framework
    // twice.
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    if (cIQNMainWindow* window = Display().GetMainWindowObject()) {
        window->SetClosing(true);
    }
    Display().Shutdown();
    QNDeleteFramework(m_framework);
    QNSetFramework(nullptr);
    m_framework = nullptr;
}

void DisplayFixture::FillBuffer(u16 value) {
    ASSERT_TRUE(Buffer().Lock(1));
    EXPECT_TRUE(Buffer().FillAll(value, nullptr));
    ASSERT_TRUE(Buffer().Unlock(1));
}

u16 DisplayFixture::BufferPixel(u32 x, u32 y) {
    EXPECT_TRUE(Buffer().Lock(0x80));
    const u16 value = static_cast<u16>(Buffer().GetPixel(x, y));
    // Unlock gets the same value as Lock, as in FillBuffer.
    EXPECT_TRUE(Buffer().Unlock(0x80));
    return value;
}

void DisplayFixture::DispatchAll() {
    plat::Message message;
    // The queue is asked afresh each time, so messages posted by a handler are dispatched too.
    while (plat::PeekMessage(&message, nullptr, 0, 0, true)) {
        plat::DispatchMessage(&message);
    }
}

testing::internal::ParamGenerator<u32> BothLayouts() {
    return testing::Values(plat::kLayout565, plat::kLayout555);
}

// The text becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores.
std::string LayoutName(const testing::TestParamInfo<u32>& info) {
    return info.param == plat::kLayout565 ? "565" : "555";
}

} // namespace voxtest
