/*
 * Supplies the probe window, the recording sound and the fixture behind the window tests. SetUp
 * and Restart start a framework on a 640 by 480 display, and the helpers then make windows, fonts
 * and buffers in it. The fixture holds references to what these helpers make and gives them back
 * in TearDown, before the base fixture's own TearDown runs. Probe windows made by Make write to
 * m_log, the log that tests compare.
 */
#include "WindowTestSupport.h"

#include "framework/core/QNFramework.h"
#include "framework/core/QNLocale.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/graphics/QNFontManager.h"
#include "platform/PlatKeyboard.h"
#include "platform/PlatQueue.h"
#include "tests/support/FontFiles.h"

#include <string>

namespace voxtest {

std::ostream& operator<<(std::ostream& out, const sEvent& event) {
    return out << "{" << event.window << ", " << event.type << ", " << event.a << ", " << event.b
               << ", " << event.c << "}";
}

QNWord W(const cQNWin* window) {
    return reinterpret_cast<QNWord>(window);
}

// Goes through u32 so that a negative value is not sign-extended where QNWord is wider than 32
// bits: -1 becomes 0xFFFFFFFF.
QNWord N(i32 value) {
    return static_cast<QNWord>(static_cast<u32>(value));
}

cProbeWin::cProbeWin(std::vector<sEvent>* events, u16 colour) : log(events), fill(colour) {}

// Logs first, then runs the hook, then the base class. Events that the hook causes therefore
// follow this one in the log, and the hook must leave this window alive, since the base handling
// still needs it.
bool cProbeWin::DoMessage(const sQNMessage* event) {
    if (log) {
        log->push_back({this, event->id, event->a, event->b, event->c});
    }
    if (before) {
        before(this, event);
    }
    return cQNWin::DoMessage(event);
}

// The base Init runs in either case and its result is ignored, so a test can refuse a window after
// its base part has been through Init.
bool cProbeWin::Init() {
    cQNWin::Init();
    return initAnswer;
}

// Counts the call even when there is no target or the lock fails. The rectangle is relative to the
// draw target, which may be an ancestor's buffer.
bool cProbeWin::Draw() {
    ++draws;
    cQNBuffer* target = GetDrawTarget();
    if (target && target->Lock(1)) {
        target->FillRect(fill, &GetDrawRectRef(), nullptr);
        target->Unlock(1);
    }
    return true;
}

bool cProbeWin::OnKeyDown(u32, u32) {
    return acceptKeys;
}

bool cProbeWin::OnLButtonDown(i32 atX, i32 atY, u32 bits) {
    x = atX;
    y = atY;
    buttons = bits;
    return true;
}

bool cProbeWin::OnMouseMove(i32 atX, i32 atY, u32 bits) {
    x = atX;
    y = atY;
    buttons = bits;
    return true;
}

bool cProbeWin::OnMouseWheel(i32 atX, i32 atY, u32 bits, i32 turned) {
    x = atX;
    y = atY;
    buttons = bits;
    amount = turned;
    return true;
}

bool cProbeWin::OnChar(u8) {
    return true;
}

bool cRecordingSound::Play(i32 volume, bool loop, i32 mode) {
    plays.push_back({volume, loop, mode});
    return true;
}

void WindowsTest::SetUp() {
    DisplayFixture::SetUp();
    plat::ResetInputStateForTesting();
    Restart("");
}

void WindowsTest::Restart(const std::string& options, bool windowed) {
    // Windows go first, then the resources, both before the framework they were used with is
    // stopped.
    for (cQNWin* window : m_kept) {
        window->Release();
    }
    m_kept.clear();
    Resources().Shutdown();
    Stop();
    cQNDisplayW95::ResetSettingsForTesting();
    ASSERT_TRUE(Start({options, {640, 480, 16}, windowed}));
    // The object factory, as the run starts it: cursors make their bitmap loader by class.
    ASSERT_TRUE(m_framework->GetCOM()->Initialize());
    Manager().Startup();
    Root().Show();
    plat::ClearMessageQueue();
    m_log.clear();
}

void WindowsTest::TearDown() {
    // The window resources outlive every framework: what they hold goes with this one.
    Resources().Shutdown();
    for (cQNWin* window : m_kept) {
        window->Release();
    }
    m_kept.clear();
    for (cIQNFont* font : m_fonts) {
        font->Release();
    }
    m_fonts.clear();
    for (cQNBuffer* buffer : m_buffers) {
        buffer->Release();
    }
    m_buffers.clear();
    DisplayFixture::TearDown();
    plat::ResetInputStateForTesting();
}

cIQNFont* WindowsTest::TestFont(i32 height) {
    sFbfFile file = MakeTestFbf(1);
    if (height != kTestCellHeight) {
        // The same cells on rows of the new height, the ink in their top rows.
        const sFbfFile small = file;
        file.height = static_cast<u32>(8 * height);
        file.pixels.assign(static_cast<size_t>(file.width) * file.height, 0);
        for (u32 c = 0; c < 256; ++c) {
            const sFbfGlyph& from = small.glyphs[c];
            sFbfGlyph& to = file.glyphs[c];
            // The 256 glyphs stand in 8 rows of 32. With height 20, glyph 65 is in row 2 and spans
            // 40 to 60.
            to.top = static_cast<i32>(c / 32) * height;
            to.bottom = to.top + height;
            // A taller cell keeps blank rows below the copied ones, a shorter one cuts the old
            // cell off; either way the copy stays inside both cells.
            for (i32 y = 0; y < std::min(height, kTestCellHeight); ++y) {
                for (i32 x = from.left; x < from.right; ++x) {
                    file.pixels[static_cast<size_t>(to.top + y) * file.width + x] =
                        small.pixels[static_cast<size_t>(from.top + y) * small.width + x];
                }
            }
        }
    }
    if (!m_folder) {
        m_folder = std::make_unique<TempFolder>();
    }
    const std::string path = m_folder->Path() + "/font" + std::to_string(m_fonts.size()) + ".fbf";
    EXPECT_TRUE(WriteFileBytes(path, file.Bytes()));
    cQNString name(path);
    cIQNFont* font = m_framework->GetFontManager()->GetFontByFile(&name);
    EXPECT_NE(font, nullptr);
    if (font) {
        m_fonts.push_back(font);
    }
    return font;
}

cIQNFont* WindowsTest::CodePageFont() {
    if (!m_folder) {
        m_folder = std::make_unique<TempFolder>();
    }
    const std::string path = m_folder->Path() + "/font" + std::to_string(m_fonts.size()) + ".fon";
    EXPECT_TRUE(WriteFileBytes(path, MakeTestFon(932).Bytes()));
    cQNString name(path);
    // The font service makes code-page fonts while the language is one of theirs.
    cIQNLocale* locale = QNFramework()->GetLocale();
    const u32 language = locale->GetLanguage();
    // Both languages are made available: 15 for the switch, the current one so that the way back
    // works. The old language is set again before the font is checked, so a failed load does not
    // leave 15 in force.
    locale->AddAvailableLanguage(language);
    locale->AddAvailableLanguage(15);
    EXPECT_TRUE(locale->SetLanguage(15));
    cIQNFont* font = m_framework->GetFontManager()->GetFontByFile(&name);
    EXPECT_TRUE(locale->SetLanguage(language));
    EXPECT_NE(font, nullptr);
    if (font) {
        m_fonts.push_back(font);
    }
    return font;
}

cQNBuffer* WindowsTest::MakeBuffer(i32 width, i32 height, u16 colour) {
    cQNBuffer* buffer = nullptr;
    EXPECT_TRUE(Display().CreateBuffer(&buffer));
    EXPECT_TRUE(buffer->Init(static_cast<u32>(width), static_cast<u32>(height), sQNPixelFormat(4),
                             nullptr, sQNZFormat{0}, 0, false));
    m_buffers.push_back(buffer);
    EXPECT_TRUE(buffer->Lock(1));
    buffer->FillAll(colour, nullptr);
    buffer->Unlock(1);
    return buffer;
}

u16 WindowsTest::PixelAt(cQNBuffer* buffer, i32 x, i32 y) {
    EXPECT_TRUE(buffer->Lock(0x80));
    const u16 value = static_cast<u16>(buffer->GetPixel(static_cast<u32>(x), static_cast<u32>(y)));
    buffer->Unlock(0x80);
    return value;
}

// The added reference lets tests look at a window after its parent has removed or destroyed it;
// Restart and TearDown drop it.
cQNWin* WindowsTest::Keep(cQNWin* window) {
    window->AddRef();
    m_kept.push_back(window);
    return window;
}

cProbeWin* WindowsTest::Make(cQNWin* parent, const sQNRect& rect, u16 colour) {
    auto* window = new cProbeWin(&m_log, colour);
    Keep(window);
    window->SetRect(rect);
    // A null parent leaves the window loose, for tests that add it themselves.
    if (parent) {
        EXPECT_TRUE(parent->AddChild(window));
    }
    return window;
}

// Calls the router directly, past the platform queue; x and y are root coordinates and the answer
// is the router's own.
bool WindowsTest::Mouse(u32 type, i32 x, i32 y, u32 buttons) {
    sQNMessage event{type, N(x), N(y), buttons};
    return Manager().RouteMouseEvent(&event);
}

bool WindowsTest::KeyEvent(u32 type, u32 key, u32 modifiers) {
    sQNMessage event{type, key, modifiers, 0};
    return Manager().RouteKeyEvent(&event);
}

} // namespace voxtest
