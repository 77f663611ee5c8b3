// The display of a framework object over a scripted display system, started with a
// command line and a requested mode.
#pragma once

#include "framework/graphics/QNDisplayW95.h"
#include "framework/host/QNFrameworkW95.h"
#include "tests/support/ScriptedDisplay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace voxtest {

struct sStart {
    std::string options;               // after the program path
    sQNDisplayMode mode{640, 480, 16}; // requested
    bool windowed = true;
    u32 textureReserve = 0;
    const u8* driver = nullptr; // 32 bytes
};

class DisplayFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The script's desktop is 1920 x 1080 x 16 with one primary driver listing every
    // mode used here at 32 and 16 bits, unless the test changes it before Start.
    bool Start(const sStart& start);
    void Stop();

    cQNDisplayW95& Display() { return *m_framework->GetMemberDisplay(); }
    cQNDisplayBuffer& Buffer() { return *Display().GetMemberDisplayBuffer(); }
    // Fills the whole display buffer.
    void FillBuffer(u16 value);
    u16 BufferPixel(u32 x, u32 y);
    // Runs what waits on the message queue through the window procedures.
    void DispatchAll();

    std::unique_ptr<cScriptedDisplay> m_script;
    cQNFrameworkW95* m_framework = nullptr;
    bool m_stopped = true;
};

// The display's two 16-bit layouts as a test parameter:
// INSTANTIATE_TEST_SUITE_P(Layouts, Fixture, BothLayouts(), LayoutName).
testing::internal::ParamGenerator<u32> BothLayouts();
std::string LayoutName(const testing::TestParamInfo<u32>& info);

} // namespace voxtest
