// The windows tests' ground: a framework whose display runs on a scripted 16-bit screen,
// its main window shown as the root, the window manager started; and a probe window that
// fills its draw rect with its colour and logs every event it is handed.
#pragma once

#include "framework/sound/QNSnd.h"
#include "framework/sound/QNSoundSystem.h"
#include "framework/windows/QNWin.h"
#include "framework/windows/QNWinMainW95.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinResourceManager.h"
#include "platform/PlatProcessor.h"
#include "tests/support/DisplayFixture.h"
#include "tests/support/TempFolder.h"

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

class cIQNFont;

inline bool operator==(const sQNRect& a, const sQNRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& out, const sQNRect& r) {
    return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace voxtest {

// An event as the receiving window's DoMessage saw it.
struct sEvent {
    cQNWin* window;
    u32 type;
    QNWord a = 0;
    QNWord b = 0;
    QNWord c = 0;
    bool operator==(const sEvent& other) const = default;
};
std::ostream& operator<<(std::ostream& out, const sEvent& event);

QNWord W(const cQNWin* window);
QNWord N(i32 value);

class cProbeWin : public cQNWin {
public:
    explicit cProbeWin(std::vector<sEvent>* log = nullptr, u16 colour = 0);

    bool DoMessage(const sQNMessage* event) override;
    bool Init() override;
    bool Draw() override;
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnLButtonDown(i32 x, i32 y, u32 buttons) override;
    bool OnMouseMove(i32 x, i32 y, u32 buttons) override;
    bool OnMouseWheel(i32 x, i32 y, u32 buttons, i32 amount) override;
    bool OnChar(u8 character) override;

    std::vector<sEvent>* log;
    u16 fill;
    bool initAnswer = true;
    bool acceptKeys = true;
    int draws = 0;
    // The last handler arguments.
    i32 x = 0;
    i32 y = 0;
    u32 buttons = 0;
    i32 amount = 0;
    // Runs before the base handles an event (null: nothing).
    std::function<void(cProbeWin*, const sQNMessage*)> before;
};

// A sound of the sound system's registry that records its plays; it belongs to the test,
// so its last Release only counts.
class cRecordingSound : public cQNSnd {
public:
    explicit cRecordingSound(u32 id) : id(id) { SetId(id); }

    u32 AddRef() override { return ++refs; }
    u32 Release() override {
        ++releases;
        return refs > 0 ? --refs : 0;
    }
    bool Play(i32 volume, bool loop, i32 mode) override;
    u32 GetId() override { return id; }

    struct sPlay {
        i32 volume;
        bool loop;
        i32 mode;
        bool operator==(const sPlay&) const = default;
    };
    u32 id;
    u32 refs = 1;
    u32 releases = 0;
    std::vector<sPlay> plays;
};

// The clock behind the stopwatches, stepped by the test: installed for its lifetime.
class cTestClock : public plat::MachineProbe {
public:
    cTestClock() { m_previous = plat::SetMachineProbe(this); }
    ~cTestClock() override { plat::SetMachineProbe(m_previous); }
    cTestClock(const cTestClock&) = delete;
    cTestClock& operator=(const cTestClock&) = delete;

    plat::u64 ReadPerformanceCounter() override { return m_ticks; }
    void Advance(u32 ms) { m_ticks += static_cast<plat::u64>(ms) * 10000; }

private:
    // Never 0: a stopwatch started at 0 counts as stopped.
    plat::u64 m_ticks = 1000000000;
    plat::MachineProbe* m_previous = nullptr;
};

class WindowsTest : public DisplayFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the display with these options (SetUp starts it without any), in a window or
    // full screen.
    void Restart(const std::string& options, bool windowed = true);

    cQNWinMainW95& Root() { return *m_framework->GetMainWindowObject(); }
    cQNWinManager& Manager() { return *cQNWinManager::GetInstance(); }
    // A probe window with the rect, added to the parent (none: left alone); the test keeps
    // one reference until its end.
    cProbeWin* Make(cQNWin* parent, const sQNRect& rect, u16 colour = 0);
    // Keeps a reference to a window made elsewhere until the end.
    cQNWin* Keep(cQNWin* window);
    // Routes a mouse event at a root point; answers the route's answer.
    bool Mouse(u32 type, i32 x, i32 y, u32 buttons = 0);
    bool KeyEvent(u32 type, u32 key, u32 modifiers = 0);

    cQNWinResourceManager& Resources() { return *cQNWinResourceManager::GetInstance(); }
    cQNSoundSystem& Sounds() { return *m_framework->GetSoundSystem(); }
    // The tests' bitmapped font (cells 3 wide, advance 6, so n characters measure 6n - 3)
    // with glyphs of the given height, made through the font service and held to the end.
    cIQNFont* TestFont(i32 height = 8);
    // The tests' code-page font of code page 932 (narrow cells 8 + 1, wide 12 + 2, lines of
    // 15), made through the font service and held to the end.
    cIQNFont* CodePageFont();
    // A 16-bit buffer of the display's layout, filled with the colour, held to the end.
    cQNBuffer* MakeBuffer(i32 width, i32 height, u16 colour = 0);
    u16 PixelAt(cQNBuffer* buffer, i32 x, i32 y);

    std::vector<sEvent> m_log;
    std::vector<cQNWin*> m_kept;
    std::vector<cIQNFont*> m_fonts;
    std::vector<cQNBuffer*> m_buffers;
    std::unique_ptr<TempFolder> m_folder;
};

} // namespace voxtest
