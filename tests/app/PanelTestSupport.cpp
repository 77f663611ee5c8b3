/*
 * Sets up and clears away what the panel tests share. SetUp loads the user-interface library and
 * the fonts on top of the windows tests' framework. Record registers one recorder for a set of
 * message ids, and Posted pumps the server and hands out what the recorder heard.
 */
#include "PanelTestSupport.h"

#include "framework/core/QNCOM.h"
#include "framework/host/QNFrameworkW95.h"
#include "platform/PlatLibrary.h"

namespace voxtest {

void PanelTest::SetUp() {
    WindowsTest::SetUp();
    ASSERT_TRUE(m_framework->GetCOM()->AddLibrary("VeldUI.dll")) << plat::GetLastLibraryError();
    // The combo boxes and captions need their fonts.
    cIQNFont* font = TestFont(8);
    for (u32 id : {0u, 17u}) {
        Resources().SetFont(id, font);
    }
}

void PanelTest::TearDown() {
    // The recorder is a member of the test, so the server must let go of it before the framework
    // is taken down.
    for (u32 id : m_recorded) {
        Server().RemoveNotification(&m_recorder, id);
    }
    m_recorded.clear();
    WindowsTest::TearDown();
}

void PanelTest::Record(std::initializer_list<u32> ids) {
    for (u32 id : ids) {
        Server().AddNotification(&m_recorder, id);
        m_recorded.push_back(id);
    }
}

std::vector<sQNMessage> PanelTest::Posted() {
    Server().Pump(0);
    std::vector<sQNMessage> got;
    // The swap leaves the recorder empty, so the next call answers newer messages only.
    got.swap(m_recorder.messages);
    return got;
}

cIQNWinBtn* PanelTest::MakeButton(u32 id, i32 w, i32 h, bool toggle) {
    cQNBuffer* picture = MakeBuffer(4 * w, h, 0x1234);
    const sQNRect source{0, 0, 4 * w, h};
    cQNString caption;
    cIQNWinBtn* button =
        toggle ? Resources().CreateFixedToggleButton(id, &caption, picture, &source, 0)
               : Resources().CreateFixedButton(id, &caption, picture, &source, 0);
    EXPECT_NE(button, nullptr);
    button->FitSize();
    return button;
}

} // namespace voxtest
