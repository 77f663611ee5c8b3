/*
 * Plays the display system from a script held in public fields: answers come from drivers, desktop
 * and the fail switches, and effects land in other fields for a test to read. The screen is a
 * vector of 16-bit pixels sized by CreateWindow, so a window has to come before UpdateScreen and
 * FillScreen. Input and close requests pushed by a test wait until PumpEvents hands them to the
 * platform layer.
 */
#include "ScriptedDisplay.h"

#include "platform/PlatKeyboard.h"

#include <algorithm>
#include <cstring>

namespace voxtest {

plat::DisplayGuid Guid(plat::u8 n) {
    plat::DisplayGuid guid;
    guid.bytes[0] = n;
    // With the last byte set too, even Guid(0) differs from the all-zero primary GUID.
    guid.bytes[15] = 0xEE;
    return guid;
}

cScriptedDisplay::cScriptedDisplay() {
    plat::SetDisplaySystemForTesting(this);
    // Each script decides afresh whether the main window's class registers.
    plat::ResetWindowClassesForTesting();
}

cScriptedDisplay::~cScriptedDisplay() {
    // Clears the one shared slot whichever object filled it, so two scripts must not overlap in
    // time.
    plat::SetDisplaySystemForTesting(nullptr);
}

sScriptedDriver cScriptedDisplay::Primary(std::vector<plat::DisplayMode> modes) {
    sScriptedDriver driver;
    driver.modes = std::move(modes);
    return driver;
}

const sScriptedDriver* cScriptedDisplay::Find(const plat::DisplayGuid& guid) const {
    for (const sScriptedDriver& driver : drivers) {
        if (driver.guid == guid) {
            return &driver;
        }
    }
    return nullptr;
}

bool cScriptedDisplay::EnumerateDrivers(std::vector<plat::DisplayDriverInfo>* out) {
    if (failEnumeration) {
        return false;
    }
    for (const sScriptedDriver& driver : drivers) {
        out->push_back({driver.guid, driver.name, driver.description});
    }
    // A script without drivers reports failure, as failEnumeration does.
    return !drivers.empty();
}

bool cScriptedDisplay::OpenDriver(const plat::DisplayGuid& guid) {
    const sScriptedDriver* driver = Find(guid);
    return driver && !driver->failOpen;
}

bool cScriptedDisplay::GetDeviceIdentifier(const plat::DisplayGuid& guid,
                                           plat::DisplayDeviceIdentifier* out) {
    const sScriptedDriver* driver = Find(guid);
    if (!driver || !driver->identifier) {
        return false;
    }
    *out = *driver->identifier;
    return true;
}

bool cScriptedDisplay::ListModes(const plat::DisplayGuid& guid,
                                 std::vector<plat::DisplayMode>* out) {
    const sScriptedDriver* driver = Find(guid);
    if (!driver || driver->failModes) {
        return false;
    }
    *out = driver->modes;
    return true;
}

bool cScriptedDisplay::GetDesktopMode(plat::DisplayMode* out) {
    *out = desktop;
    return true;
}

bool cScriptedDisplay::CreateWindow(const std::string& titleUtf8, plat::u32 w, plat::u32 h,
                                    bool fullScreenForm_, plat::u32) {
    if (failWindow) {
        return false;
    }
    windowExists = true;
    createdFullScreenForm = fullScreenForm_;
    // This one follows later SetWindowForm calls, while createdFullScreenForm keeps the form at
    // creation.
    fullScreenForm = fullScreenForm_;
    title = titleUtf8;
    width = w;
    height = h;
    screen.assign(static_cast<size_t>(w) * h, 0x1111); // never black before it is cleared
    return true;
}

void cScriptedDisplay::DestroyWindow() {
    // Screen, size and title stay, so a test can still read them.
    windowExists = false;
}

bool cScriptedDisplay::EnterFullScreen(plat::u32 w, plat::u32 h, plat::u32 bits) {
    // Noted before the failure switch, so a refused mode can be checked too.
    askedMode = plat::DisplayMode{w, h, bits};
    if (failFullScreen) {
        return false;
    }
    fullScreen = true;
    return true;
}

bool cScriptedDisplay::UpdateScreen(const plat::u8* bits, plat::i32 pitch,
                                    const plat::SurfaceRect& source, plat::i32 x, plat::i32 y) {
    // pitch counts bytes, width counts pixels, and right and bottom are exclusive. With
    // source.left 10, source.right 30 and source.top 20, and x 5, y 6, row 20 lands in screen row
    // 6, columns 5 to 24. Nothing is clipped, so both areas must fit their buffers.
    for (plat::i32 row = source.top; row < source.bottom; ++row) {
        const auto* from =
            reinterpret_cast<const plat::u16*>(bits + static_cast<long>(row) * pitch);
        std::copy(from + source.left, from + source.right,
                  screen.begin() + static_cast<long>(y + row - source.top) * width + x);
    }
    ++updates;
    return true;
}

bool cScriptedDisplay::FillScreen(const plat::SurfaceRect& rect, plat::u16 value) {
    for (plat::i32 row = rect.top; row < rect.bottom; ++row) {
        std::fill(screen.begin() + static_cast<long>(row) * width + rect.left,
                  screen.begin() + static_cast<long>(row) * width + rect.right, value);
    }
    ++updates;
    return true;
}

void cScriptedDisplay::PumpEvents() {
    // Close requests go out before any input, even input pushed earlier.
    for (; m_closeRequests > 0; --m_closeRequests) {
        plat::PostToMainWindow(plat::kMsgClose, 0, 0);
    }
    std::vector<sPushed> input;
    // Taken out of the queue first, so input pushed during handling waits for the next pump and
    // cannot upset the loop.
    input.swap(m_input);
    using Kind = plat::InputEvent::Kind;
    for (const sPushed& pushed : input) {
        const plat::InputEvent& event = pushed.event;
        if (pushed.motion) {
            plat::NoteMousePosition(event.x, event.y);
            // The low 16 bits hold x, the next 16 y: x 300 and y 200 give 0x00C8012C.
            plat::PostToMainWindow(
                plat::kMsgMouseMove, plat::MouseKeyFlags(),
                static_cast<plat::Word>((static_cast<plat::u32>(event.x) & 0xFFFF) |
                                        (static_cast<plat::u32>(event.y) & 0xFFFF) << 16));
            // A motion's kind is only a default, so it must not reach the switch.
            continue;
        }
        switch (event.kind) {
        case Kind::KeyDown:
        case Kind::KeyUp:
            plat::TranslateKeyInput(event.scancode, event.keycode, event.kind == Kind::KeyDown,
                                    event.repeat);
            break;
        case Kind::Text:
            plat::TranslateTextInput(event.text);
            break;
        case Kind::ButtonDown:
        case Kind::ButtonUp:
            plat::TranslateButtonInput(event.button, event.kind == Kind::ButtonDown, event.x,
                                       event.y);
            break;
        case Kind::Editing:
            break;
        }
    }
}

bool cScriptedDisplay::PushInput(const plat::InputEvent& event) {
    if (!windowExists || event.kind == plat::InputEvent::Kind::Editing) {
        return false;
    }
    m_input.push_back({event, false});
    return true;
}

bool cScriptedDisplay::PushEvent(plat::WindowEvent event, plat::i32 x, plat::i32 y) {
    if (event == plat::WindowEvent::Motion && windowExists) {
        plat::InputEvent motion;
        // Positions stay in the frame's pixels.
        motion.x = std::clamp<plat::i32>(x, 0, std::max<plat::i32>(0, width - 1));
        // The signed maximum covers a zero size: 0 - 1 wraps around as unsigned, becomes -1 as
        // i32, and the upper bound stays 0. At height 480, y 500 becomes 479.
        motion.y = std::clamp<plat::i32>(y, 0, std::max<plat::i32>(0, height - 1));
        m_input.push_back({motion, true});
        return true;
    }
    // A motion without a window ends here and is refused, while Close is accepted without one.
    if (event != plat::WindowEvent::Close) {
        return false;
    }
    ++m_closeRequests;
    return true;
}

} // namespace voxtest
