// The editor panels' ground: the windows tests' framework with the user-interface library
// loaded, a recording target on the message server, and buttons made from plain pictures.
#pragma once

#include "tests/windows/WindowTestSupport.h"

#include "framework/windows/QNWinBtn.h"

#include <vector>

inline bool operator==(const sQNMessage& a, const sQNMessage& b) {
    return a.id == b.id && a.a == b.a && a.b == b.b && a.c == b.c;
}
inline std::ostream& operator<<(std::ostream& out, const sQNMessage& m) {
    return out << std::hex << "{" << m.id << ", " << m.a << ", " << m.b << ", " << m.c << "}"
               << std::dec;
}

namespace voxtest {

// Records every message of the ids it is registered for, at delivery.
class cRecordingTarget : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage* m) override {
        messages.push_back(*m);
        return true;
    }
    std::vector<sQNMessage> messages;
};

class PanelTest : public WindowsTest {
protected:
    void SetUp() override;
    void TearDown() override;
    cQNMessageServer& Server() { return *m_framework->GetMessageServer(); }
    // Registers the recorder for the ids.
    void Record(std::initializer_list<u32> ids);
    // Delivers what was posted and answers what the recorder got, emptying it.
    std::vector<sQNMessage> Posted();
    // A button of the id whose picture is four cells of w x h in one colour.
    cIQNWinBtn* MakeButton(u32 id, i32 w, i32 h, bool toggle = false);

    cRecordingTarget m_recorder;
    std::vector<u32> m_recorded;
};

} // namespace voxtest
