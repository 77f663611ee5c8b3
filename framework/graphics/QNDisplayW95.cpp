/*
 * Starts the display, switches between window and full screen, and drives each frame. Init lists
 * the drivers, picks one, settles the mode against the desktop and the driver's list, prepares the
 * window, and only then lets the display buffer create its surfaces. The settings live in
 * file-level variables, so they can be made first and are read by the constructor and Init.
 * PresentFrame lifts the old software cursor, lets the windows draw, draws the cursor again and
 * presents. Shutdown goes the opposite way, leaving full screen while the device still exists.
 */
#include "QNDisplayW95.h"

#include "QNBuffer.h"
#include "QNErrorCheck.h"

#include "framework/core/QNCommandLine.h"
#include "framework/core/QNFramework.h"
#include "platform/PlatMessageBox.h"
#include "platform/PlatSystem.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The application's settings, made before the display starts.
struct sSettings {
    sQNDisplayMode requestedMode;
    bool windowed = false;
    // In bytes; handed to the display buffer, which gives up video memory if this much would not
    // remain.
    u32 textureReserve = 0;
    // Switched off by Init for a window or by the command line, and it stays off for a later Init
    // in the same process.
    bool flipping = true;
};

sSettings g_settings;
// A GUID in its first 16 bytes or a text, which may fill all 32.
u8 g_requestedDriver[32] = {};

plat::DisplayGuid GuidOf(const u8* bytes) {
    plat::DisplayGuid guid;
    // The argument must have at least 16 readable bytes; copying them avoids any demand on its
    // alignment.
    std::memcpy(guid.bytes, bytes, sizeof guid.bytes);
    return guid;
}

bool IsZeroGuid(const u8* bytes) {
    return GuidOf(bytes).IsZero();
}

// A named option's value with its quotes taken off, or false.
bool NamedOption(cQNCommandLine* line, const char* name, cQNString* value) {
    if (!line) {
        return false;
    }
    cQNString key(name);
    return line->GetNamedOption(&key, value, true);
}

float Rate(const std::vector<float>& times, bool full, float scale) {
    // Until the ring has been filled once its unused places are still 0 and would make the rate
    // too high, so 0 is reported.
    if (!full) {
        return 0.0f;
    }
    float sum = 0.0f;
    for (float t : times) {
        sum += t;
    }
    // The scale is the number of frames times 1000, so times in milliseconds give frames per
    // second: ten times of 20 add up to 200, and 10000 / 200 is 50. A sum of 0 gives 0 instead of
    // a division by zero.
    return sum > 0.0f ? scale / sum : 0.0f;
}

} // namespace

// The service part --------------------------------------------------------------------------

cQNDisplay::cQNDisplay() : cQNSystemService(kPriorityDisplay) {}

cQNDisplay::~cQNDisplay() = default;

bool cQNDisplay::Init() {
    // Fetched here because the derived Init reaches the command line through it and therefore
    // calls this one first.
    m_framework = QNFramework();
    return true;
}

// Construction --------------------------------------------------------------------------------

cQNDisplayW95::cQNDisplayW95(cIQNMainWindow* mainWindow)
    : m_frameTimes10(10, 0.0f), m_frameTimes100(100, 0.0f), m_frameTimes1000(1000, 0.0f) {
    m_windowRect = {0, 0, static_cast<i32>(g_settings.requestedMode.width),
                    static_cast<i32>(g_settings.requestedMode.height)};
    m_mainWindow = mainWindow;
}

cQNDisplayW95::~cQNDisplayW95() {
    // The main window outlives the display: it must not keep the display buffer.
    if (m_mainWindow) {
        m_mainWindow->SetDisplayBuffer(nullptr);
        m_mainWindow = nullptr;
    }
    // The surfaces were made by the device, so they are released before it.
    m_displayBuffer.Shutdown();
    if (m_device) {
        m_device->Release();
        m_device = nullptr;
    }
    ReleaseDrivers();
    QNBufferSystemDisplayGone(this);
    plat::CloseDisplayIfUnused();
}

void cQNDisplayW95::ResetSettingsForTesting() {
    g_settings = sSettings{};
    std::memset(g_requestedDriver, 0, sizeof g_requestedDriver);
}

bool cQNDisplayW95::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNDisplay) {
        *out = static_cast<cIQNDisplay*>(this);
        // Both interfaces are handed out counted, and each cast picks the matching base, whose
        // address may differ from that of the object.
        AddRef();
        return true;
    }
    if (out && iid == kIID_IQNDirectDrawDisplay) {
        *out = static_cast<cIQNDirectDrawDisplay*>(this);
        AddRef();
        return true;
    }
    return cQNSystemService::QueryInterface(iid, out);
}

u32 cQNDisplayW95::AddRef() {
    return cQNSystemService::AddRef();
}

// The framework object owns the display.
u32 cQNDisplayW95::Release() {
    return ReleaseNoDelete();
}

// Start-up ------------------------------------------------------------------------------------

void cQNDisplayW95::DetectDirectXVersion() {
    // Both values stay 0 when the system cannot be asked or is too old for the cases below.
    m_directXVersion = 0;
    m_platform = 0;
    plat::OsVersionInfo version{};
    if (!plat::GetVersionEx(&version)) {
        return;
    }
    // The roads that probed libraries by bare name are not taken: an NT family system
    // above version 4, and a late Windows 95 build, have the newest version anyway.
    if (version.platformId == 2) {
        if (version.majorVersion < 4) {
            return;
        }
        m_platform = 2;
        // The high byte is the major version and the low byte the minor one: 0x200 stands for 2.0
        // and 0x501 for 5.1.
        m_directXVersion = version.majorVersion == 4 ? 0x200 : 0x501;
        return;
    }
    // On this family the upper half of the build number repeats the version, so only the lower 16
    // bits are compared.
    if ((version.buildNumber & 0xFFFF) > 1353) {
        m_platform = 1;
        m_directXVersion = 0x501;
    }
}

bool cQNDisplayW95::EnumerateDrivers() {
    // Frees the devices of an earlier listing, so the method can be called again.
    ReleaseDrivers();
    std::vector<plat::DisplayDriverInfo> found;
    if (!QNDDCheck(plat::EnumerateDisplayDrivers(&found))) {
        return false;
    }
    for (const plat::DisplayDriverInfo& info : found) {
        sQNDisplayDriver driver;
        driver.name.Assign(info.name.c_str());
        driver.description.Assign(info.description.c_str());
        std::memcpy(driver.guid, info.guid.bytes, sizeof driver.guid);
        plat::DisplayDevice* probe = nullptr;
        // A device is opened for a moment to ask for better names and the version. If that fails,
        // the driver keeps the enumerated texts and stays in the list. A zero GUID is passed as
        // null, which selects the primary display.
        if (plat::CreateDisplayDevice(info.guid.IsZero() ? nullptr : &info.guid, &probe) ==
            plat::kSurfaceOk) {
            plat::DisplayDeviceIdentifier identifier;
            if (probe->GetDeviceIdentifier(&identifier) == plat::kSurfaceOk) {
                driver.name.Assign(identifier.driver.c_str());
                driver.description.Assign(identifier.description.c_str());
                driver.version = identifier.version;
            }
            probe->Release();
        }
        m_drivers.push_back(driver);
    }
    // The second pass opens the devices that the list keeps; m_drivers owns them until
    // ReleaseDrivers.
    for (sQNDisplayDriver& driver : m_drivers) {
        const plat::DisplayGuid guid = GuidOf(driver.guid);
        if (!QNDDCheck(
                plat::CreateDisplayDevice(guid.IsZero() ? nullptr : &guid, &driver.directDraw))) {
            driver.directDraw = nullptr;
            // One driver that cannot be opened fails the whole start. Those opened before it
            // remain in the list and are freed with it.
            return false;
        }
    }
    return true;
}

bool cQNDisplayW95::EnumerateModes() {
    for (sQNDisplayDriver& driver : m_drivers) {
        std::vector<plat::DisplayMode> modes;
        // Needs the devices opened by EnumerateDrivers; a single driver without modes to report
        // ends the start.
        if (!driver.directDraw || !QNDDCheck(driver.directDraw->EnumDisplayModes(&modes))) {
            return false;
        }
        for (const plat::DisplayMode& mode : modes) {
            driver.modes.push_back({mode.width, mode.height, mode.bits});
        }
    }
    return true;
}

void cQNDisplayW95::ChooseDriver() {
    // The first driver is the answer when nothing matches. The list must not be empty, which Init
    // checks beforehand.
    m_currentDriver = m_drivers.front();
    // The copy must not carry the device pointer, because the list owns that reference and would
    // leave it dangling here.
    m_currentDriver.directDraw = nullptr;
    // The value holds a GUID or a text; the text may fill all 32 bytes without a zero.
    const u8* value = g_requestedDriver;
    const std::string text(reinterpret_cast<const char*>(value),
                           strnlen(reinterpret_cast<const char*>(value), 32));
    for (const sQNDisplayDriver& driver : m_drivers) {
        // The same bytes are tried both ways: the first 16 as a GUID, and all up to the first zero
        // as a part of the description. The first driver that fits either way wins.
        const bool byGuid = std::memcmp(driver.guid, value, sizeof driver.guid) == 0;
        const bool byText =
            !text.empty() && driver.description.Text().find(text) != std::string::npos;
        if (byGuid || byText) {
            m_currentDriver = driver;
            m_currentDriver.directDraw = nullptr;
            return;
        }
    }
}

bool cQNDisplayW95::Init() {
    sQNPixelFormat format;
    m_displayBuffer.cQNBuffer::GetPixelFormat(&format);
    DetectDirectXVersion();
    cQNDisplay::Init();
    cQNCommandLine* line = m_framework ? m_framework->GetCommandLine() : nullptr;
    m_fullScreen = !g_settings.windowed;

    cQNString value;
    if (line && line->GetOption('v', &value, true) && value.Text() == "SysRAM") {
        // Has to happen before the display buffer's Init, which reads this choice when it decides
        // on the memory.
        SetSystemMemoryBuffers(true);
    }
    if (NamedOption(line, "flipping", &value)) {
        // Lower case first, so that OFF works as well as off.
        value.ToLower();
        if (value.StartsWith("off", 3)) {
            g_settings.flipping = false;
        }
    }

    if (!EnumerateDrivers() || m_drivers.empty() || !EnumerateModes()) {
        return false;
    }
    ChooseDriver();

    const bool primary = IsZeroGuid(m_currentDriver.guid);
    const plat::DisplayGuid guid = GuidOf(m_currentDriver.guid);
    // A second device besides the one in the list: this one is used for drawing and has its own
    // release.
    if (!QNDDCheck(plat::CreateDisplayDevice(primary ? nullptr : &guid, &m_device))) {
        m_device = nullptr;
        return false;
    }
    m_secondaryDriver = !primary;
    m_device->GetCaps(&m_caps);
    plat::DisplayDeviceIdentifier identifier;
    // The identifier query doubles as a test for the newer interface; GetVideoMemory depends on
    // the outcome.
    m_hasInterface4 = m_device->GetDeviceIdentifier(&identifier) == plat::kSurfaceOk;
    // The system's cursor is used only on the primary display, and the option below can give it up
    // there too.
    m_systemCursorUsable = primary;

    if (NamedOption(line, "cursor", &value) && value.Text() == "bmp") {
        plat::ShowCursor(false);
        m_systemCursorUsable = false;
    }

    GetDesktopMode(&m_desktopMode);

    // The full-screen rule: a window only where the desktop can hold it as asked.
    const sQNDisplayMode& requested = g_settings.requestedMode;
    if (!m_fullScreen) {
        // A window needs the primary driver, the same colour depth and a desktop at least as
        // large. A request for 640 by 480 in 16 bits on a 1024 by 768 desktop in 32 bits therefore
        // goes to full screen.
        if (m_secondaryDriver || m_desktopMode.bits != requested.bits ||
            m_desktopMode.width < requested.width || m_desktopMode.height < requested.height) {
            m_fullScreen = true;
        }
    }
    m_windowRect = {0, 0, static_cast<i32>(requested.width), static_cast<i32>(requested.height)};
    if (m_fullScreen) {
        const sQNDisplayDriver* lister = nullptr;
        for (const sQNDisplayDriver& driver : m_drivers) {
            if (std::memcmp(driver.guid, m_currentDriver.guid, sizeof driver.guid) == 0) {
                lister = &driver;
                break;
            }
        }
        // Full screen is kept only if the driver lists exactly this width, height and depth.
        // Otherwise a window is used after all, even where the test above had ruled it out.
        const bool listed =
            lister && std::any_of(lister->modes.begin(), lister->modes.end(), [&](const auto& m) {
                return m.width == requested.width && m.height == requested.height &&
                       m.bits == requested.bits;
            });
        if (!listed) {
            m_fullScreen = false;
        }
    }

    // The window has to exist before the cooperative level is set, since that call needs its
    // handle.
    if (!m_mainWindow || !m_mainWindow->InitWindow()) {
        return false;
    }
    m_mainWindow->SetDisplayBuffer(&m_displayBuffer);
    SetCooperativeLevel(false);
    if (m_fullScreen) {
        // SetFullScreen returns at once when the state already matches, so the flag is lowered
        // first. It comes back only if the mode switch succeeds, which the next test relies on.
        m_fullScreen = false;
        SetFullScreen(true);
    }
    // A window never flips, also when the full-screen mode was refused.
    if (!m_fullScreen) {
        // With flipping requested, the display buffer would present to its colour surface and the
        // frame would never reach the window's primary.
        g_settings.flipping = false;
    }
    // Comes before the buffer's Init, which asks the display about full screen and system memory.
    m_displayBuffer.SetDisplay(this);
    // One buffer and no Z buffer: the depth of 16 is given, but the 0 after the buffer count makes
    // the display buffer drop it.
    if (!m_displayBuffer.Init(requested.width, requested.height, g_settings.flipping, format,
                              nullptr, sQNZFormat{16}, 1, 0, g_settings.textureReserve)) {
        return false;
    }
    if (!m_fullScreen) {
        m_mainWindow->OnMoveOrSize();
    }
    m_state = 0;
    return true;
}

void cQNDisplayW95::SetFullScreen(bool on) {
    if (on == m_fullScreen) {
        return;
    }
    // Taken after the comparison above; it keeps two mode switches from overlapping.
    cQNAutoLock<cQNCriticalSection> hold(m_modeLock);
    if (m_state != 1) {
        // The surfaces belong to the old mode and are released before it changes.
        m_displayBuffer.Suspend();
    }
    SetCooperativeLevel(on);
    // Starts as an error, so that a missing device takes the same way out as a refused mode.
    i32 result = plat::kDisplayNoDriver;
    if (m_device) {
        if (on) {
            sQNPixelFormat format;
            m_displayBuffer.cQNBuffer::GetPixelFormat(&format);
            result = m_device->SetDisplayMode(m_displayBuffer.GetWidth(),
                                              m_displayBuffer.GetHeight(), format.bits);
        } else {
            result = m_device->RestoreDisplayMode();
        }
    }
    if (!QNDDCheck(result)) {
        return;
    }
    // Changed only after the device has accepted, so m_fullScreen describes the real state and
    // callers can test it for success.
    m_fullScreen = on;
    // State 2 is set by Shutdown, which is about to release the buffer and must not have it
    // resumed here.
    if (m_state != 2) {
        m_displayBuffer.RefreshMemoryPlacement();
        m_displayBuffer.Resume();
    }
    if (m_mainWindow) {
        if (on) {
            m_mainWindow->SetFullScreenStyle();
        } else {
            m_mainWindow->SetWindowedStyle();
        }
    }
}

// Shut-down -----------------------------------------------------------------------------------

void cQNDisplayW95::ReleaseDrivers() {
    for (sQNDisplayDriver& driver : m_drivers) {
        if (driver.directDraw) {
            driver.directDraw->Release();
            // Cleared after the release, so no entry keeps a pointer to a device that has been
            // given back.
            driver.directDraw = nullptr;
        }
    }
    m_drivers.clear();
}

bool cQNDisplayW95::Shutdown() {
    // Set first, because SetFullScreen below reads it and then leaves the display buffer
    // suspended.
    m_state = 2;
    if (m_mainWindow) {
        m_mainWindow->ShutdownWindow();
    }
    // Must come while m_device still exists, as restoring the desktop's mode goes through it.
    SetFullScreen(false);
    if (m_mainWindow) {
        m_mainWindow->SetDisplayBuffer(nullptr);
    }
    m_displayBuffer.Shutdown();
    if (m_device) {
        m_device->Release();
        m_device = nullptr;
    }
    ReleaseDrivers();
    plat::CloseDisplayIfUnused();
    return true;
}

// Frames --------------------------------------------------------------------------------------

bool cQNDisplayW95::PresentFrame() {
    // While GDI mode is on, the screen belongs to a message box or the like: nothing is drawn, and
    // the caller still hears success.
    if (m_gdiCount != 0) {
        return true;
    }
    if (m_displayBuffer.RefreshValid()) {
        // The old cursor is taken off before the windows draw; otherwise it would be left behind
        // wherever they do not repaint.
        RestoreUnderCursor();
        if (m_mainWindow) {
            m_mainWindow->UpdateWindows();
        }
        DrawSoftwareCursor();
    }
    // Presented even when the buffer was not valid for drawing; the result is not passed on.
    m_displayBuffer.Present();
    return true;
}

void cQNDisplayW95::RestoreUnderCursor() {
    const sQNRect r = m_cursorRect;
    // Forgotten at once, so that whatever happens below the same pixels are not put back a second
    // time.
    m_cursorRect = {0, 0, 0, 0};
    const size_t n = static_cast<size_t>(r.right - r.left) * static_cast<size_t>(r.bottom - r.top);
    // The saved pixels are used only if both copies have exactly the rectangle's size and it still
    // lies inside the buffer, which may have become smaller since.
    if (n == 0 || n != m_underCursor.size() || n != m_drawnCursor.size() ||
        r.right > static_cast<i32>(m_displayBuffer.GetWidth()) ||
        r.bottom > static_cast<i32>(m_displayBuffer.GetHeight()) || !m_displayBuffer.Lock(0x40)) {
        return;
    }
    // Only where the cursor's pixels still stand: a frame drawn there since keeps its own.
    bool untouched = true;
    // Counts row by row, in the order in which DrawSoftwareCursor stored the pixels; the two loops
    // must stay alike.
    size_t i = 0;
    for (i32 y = r.top; y < r.bottom && untouched; ++y) {
        for (i32 x = r.left; x < r.right && untouched; ++x, ++i) {
            untouched = m_displayBuffer.GetPixel(static_cast<u32>(x), static_cast<u32>(y)) ==
                        m_drawnCursor[i];
        }
    }
    // All or nothing: a single changed pixel means something was drawn there, and then none of the
    // old background is put back.
    if (untouched) {
        i = 0;
        for (i32 y = r.top; y < r.bottom; ++y) {
            for (i32 x = r.left; x < r.right; ++x, ++i) {
                m_displayBuffer.PutPixel(static_cast<u32>(x), static_cast<u32>(y),
                                         m_underCursor[i]);
            }
        }
    }
    m_displayBuffer.Unlock(0x40);
}

void cQNDisplayW95::DrawSoftwareCursor() {
    if (!m_cursorImage || m_cursorHideCount != 0 || !m_mainWindow) {
        return;
    }
    const sQNRect source{0, 0, m_cursorWidth, m_cursorHeight};
    i32 mouseX = 0;
    i32 mouseY = 0;
    m_mainWindow->GetMousePosition(&mouseX, &mouseY);
    // The hot spot is the point of the image that lies on the mouse position, so the image starts
    // that far up and left of it.
    const i32 x = mouseX - m_cursorHotX;
    const i32 y = mouseY - m_cursorHotY;
    const sQNRect dest{x, y, x + m_cursorWidth, y + m_cursorHeight};
    // Only the visible part can be saved. A 32 by 32 image at (-5, -3) covers {-5, -3, 27, 29},
    // and {0, 0, 27, 29} of it is kept.
    const sQNRect r{std::max(dest.left, 0), std::max(dest.top, 0),
                    std::min(dest.right, static_cast<i32>(m_displayBuffer.GetWidth())),
                    std::min(dest.bottom, static_cast<i32>(m_displayBuffer.GetHeight()))};
    const bool visible = r.left < r.right && r.top < r.bottom;
    // Reads the visible rectangle into the given list. It returns false with an empty list when
    // nothing is visible or the lock fails.
    const auto copy = [&](std::vector<u32>& out) {
        out.clear();
        if (!visible || !m_displayBuffer.Lock(0x40)) {
            return false;
        }
        for (i32 py = r.top; py < r.bottom; ++py) {
            for (i32 px = r.left; px < r.right; ++px) {
                out.push_back(m_displayBuffer.GetPixel(static_cast<u32>(px), static_cast<u32>(py)));
            }
        }
        m_displayBuffer.Unlock(0x40);
        return true;
    };
    // The background has to be read before the blit; the second copy, after it, records how the
    // cursor really looks on the buffer, for the comparison on the next frame.
    const bool saved = copy(m_underCursor);
    if (m_displayBuffer.Lock(0x10)) {
        m_displayBuffer.Blit(m_cursorImage, &source, &dest, nullptr);
        m_displayBuffer.Unlock(0x10);
    }
    if (saved && copy(m_drawnCursor)) {
        // Set only when both copies exist. Otherwise it stays empty and the next frame restores
        // nothing.
        m_cursorRect = r;
    }
}

void cQNDisplayW95::WaitForVerticalBlank() {
    if (!m_device) {
        return;
    }
    bool inBlank = false;
    // Polls without giving up the processor. It ends when the blank begins, and also on a device
    // error, which would otherwise keep it here for good.
    while (m_device->GetVerticalBlankStatus(&inBlank) == plat::kSurfaceOk && !inBlank) {
    }
}

i32 cQNDisplayW95::EnterGDIMode() {
    ++m_gdiCount;
    // Only the outermost call flips; nested ones just count. Each call needs its LeaveGDIMode,
    // since PresentFrame stays idle until the count is back at 0.
    if (m_fullScreen && m_gdiCount == 1) {
        m_displayBuffer.FlipToGDISurface();
    }
    return m_gdiCount;
}

i32 cQNDisplayW95::LeaveGDIMode() {
    return --m_gdiCount;
}

i32 cQNDisplayW95::ShowMessageBox(cIQNString& text, cIQNString& caption) {
    if (m_fullScreen) {
        // Done here as well, because EnterGDIMode does not flip when GDI mode is already on.
        m_displayBuffer.FlipToGDISurface();
    }
    EnterGDIMode();
    // The texts come from resources: exactly their own bytes, converted by the layer.
    const char* textData = text.Data();
    const char* captionData = caption.Data();
    // The length is given explicitly, so a text need not end in a zero byte; null data becomes an
    // empty text.
    const std::string textBytes(textData ? textData : "", textData ? text.Length() : 0);
    const std::string captionBytes(captionData ? captionData : "",
                                   captionData ? caption.Length() : 0);
    const i32 answer = plat::MessageBox(captionBytes, textBytes, plat::kMbOk | plat::kMbTopMost);
    LeaveGDIMode();
    return answer;
}

// Buffers and colours -------------------------------------------------------------------------

cQNBuffer* cQNDisplayW95::NewBuffer() {
    return new (std::nothrow) cQNBuffer();
}

bool cQNDisplayW95::CreateBuffer(cQNBuffer** out) {
    if (!out) {
        return false;
    }
    *out = NewBuffer();
    // On lack of memory the caller's pointer is null, not left as it was.
    if (!*out) {
        return false;
    }
    (*out)->AddRef();
    return true;
}

bool cQNDisplayW95::CreateBuffer(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    cQNBuffer* buffer = NewBuffer();
    if (!buffer) {
        return false;
    }
    // The query supplies the caller's reference. A buffer without the wanted interface has no
    // holder, so it is deleted here.
    if (!buffer->QueryInterface(iid, out)) {
        *out = nullptr;
        delete buffer;
        return false;
    }
    return true;
}

bool cQNDisplayW95::IsSystemMemoryBuffers() {
    return m_systemMemoryBuffers;
}

void cQNDisplayW95::SetSystemMemoryBuffers(bool on) {
    m_systemMemoryBuffers = on;
}

cIQNDisplayBuffer* cQNDisplayW95::GetDisplayBuffer() {
    return &m_displayBuffer;
}

sQNPixelFormat* cQNDisplayW95::GetPixelFormat(sQNPixelFormat* out) {
    m_displayBuffer.cQNBuffer::GetPixelFormat(out);
    return out;
}

u32 cQNDisplayW95::MakeColor(u8 r, u8 g, u8 b) {
    return m_displayBuffer.RGBToPixel(r, g, b);
}

bool cQNDisplayW95::RGBToPixelOut(u16* out, u8 r, u8 g, u8 b) {
    return m_displayBuffer.RGBToPixelOut(out, r, g, b);
}

bool cQNDisplayW95::PixelToRGB(u16 pixel, u8* r, u8* g, u8* b) {
    return m_displayBuffer.PixelToRGB(pixel, r, g, b);
}

bool cQNDisplayW95::ConvertPixel(u16* pixel, u32 from, u32 to) {
    return m_displayBuffer.ConvertPixel(pixel, from, to);
}

bool cQNDisplayW95::IsPalettized() {
    sQNPixelFormat format;
    GetPixelFormat(&format);
    return format.code == 2 || format.code == 3;
}

// Modes, window and settings ------------------------------------------------------------------

sQNDisplayMode* cQNDisplayW95::GetDesktopMode(sQNDisplayMode* out) {
    if (!out) {
        return out;
    }
    plat::DisplayMode mode;
    // If the desktop cannot be asked, the caller gets a default mode and no error.
    if (plat::GetDesktopMode(&mode)) {
        *out = {mode.width, mode.height, mode.bits};
    } else {
        *out = sQNDisplayMode{};
    }
    return out;
}

sQNDisplayMode* cQNDisplayW95::GetRequestedMode(sQNDisplayMode* out) {
    if (out) {
        *out = g_settings.requestedMode;
    }
    return out;
}

bool cQNDisplayW95::IsFullScreen() {
    return m_fullScreen;
}

void cQNDisplayW95::GetWindowRect(sQNRect* out) {
    if (out) {
        *out = m_windowRect;
    }
}

void cQNDisplayW95::SetRequestedMode(const sQNDisplayMode* mode) {
    if (mode) {
        g_settings.requestedMode = *mode;
    }
}

void cQNDisplayW95::SetReservedFlag(u8 value) {
    m_reservedFlag = value;
}

void cQNDisplayW95::SetWindowed(bool windowed) {
    g_settings.windowed = windowed;
}

void cQNDisplayW95::SetTextureMemoryReserve(u32 bytes) {
    g_settings.textureReserve = bytes;
}

void cQNDisplayW95::SetRequestedDriver(const u8* value) {
    if (value) {
        // Copies all 32 bytes whatever the text's length, so the caller must provide a buffer of
        // that size. Null clears the wish.
        std::memcpy(g_requestedDriver, value, sizeof g_requestedDriver);
    } else {
        std::memset(g_requestedDriver, 0, sizeof g_requestedDriver);
    }
}

cIQNWin* cQNDisplayW95::GetMainWindow() {
    return m_mainWindow ? m_mainWindow->GetWindow() : nullptr;
}

cIQNMainWindow* cQNDisplayW95::GetMainWindowObject() {
    return m_mainWindow;
}

// Memory, versions and drivers ----------------------------------------------------------------

u32 cQNDisplayW95::GetFreeVideoMemory(u32 kind) {
    return GetVideoMemory(kind, true);
}

u32 cQNDisplayW95::GetTotalVideoMemory(u32 kind) {
    return GetVideoMemory(kind, false);
}

u32 cQNDisplayW95::GetVideoMemory(u32 kind, bool free) {
    if (!m_device) {
        return 0;
    }
    // Kind 0 asks for texture memory, 1 for Z-buffer memory, and any other value for plain
    // offscreen memory.
    const u32 caps = kind == 0   ? plat::kVidMemTexture
                     : kind == 1 ? plat::kVidMemZBuffer
                                 : plat::kVidMemOffscreen;
    u32 answer = 0;
    u32 total = 0;
    u32 available = 0;
    if (m_device->GetAvailableVidMem(caps, &total, &available) == plat::kSurfaceOk) {
        answer = free ? available : total;
    }
    // The newer interface counts the desktop's own memory out of the total.
    if (m_hasInterface4 &&
        m_device->GetAvailableVidMem(caps, &total, &available) == plat::kSurfaceOk) {
        sQNDisplayMode desktop;
        GetDesktopMode(&desktop);
        // The desktop's share is added back to the total only: 1024 by 768 in 16 bits adds 1572864
        // bytes. The free amount is reported as it is. This second answer replaces the first.
        answer = free ? available : total + desktop.width * desktop.height * desktop.bits / 8;
    }
    return answer;
}

void cQNDisplayW95::Reserved22() {}

bool cQNDisplayW95::GetDirectXVersion(u32* major, u32* minor) {
    // Splits the stored number into its two bytes: 0x501 gives 5 and 1. Either pointer may be
    // null.
    if (major) {
        *major = m_directXVersion / 256;
    }
    if (minor) {
        *minor = m_directXVersion % 256;
    }
    return true;
}

u32 cQNDisplayW95::GetDriverCount() {
    return static_cast<u32>(m_drivers.size());
}

bool cQNDisplayW95::DriverText(const sQNDisplayDriver& driver, cIQNString* text,
                               cIQNString* description) {
    cQNString line;
    // The version packs four 16-bit numbers, highest first: 0x0004000500020001 is printed as
    // 4.05.02.0001.
    cQNString::Format(&line, "%s, %d.%02d.%02d.%04d", driver.name.c_str(),
                      static_cast<int>((driver.version >> 48) & 0xFFFF),
                      static_cast<int>((driver.version >> 32) & 0xFFFF),
                      static_cast<int>((driver.version >> 16) & 0xFFFF),
                      static_cast<int>(driver.version & 0xFFFF));
    if (text) {
        text->Assign(line.c_str());
    }
    if (description) {
        description->Assign(driver.description.c_str());
    }
    return true;
}

bool cQNDisplayW95::GetDriverText(cIQNString* text, cIQNString* description, u32 index) {
    if (index >= m_drivers.size()) {
        return false;
    }
    return DriverText(m_drivers[index], text, description);
}

bool cQNDisplayW95::GetCurrentDriverText(cIQNString* text, cIQNString* description) {
    // Uses the copy made by ChooseDriver, so it does not need the driver list to be still filled.
    return DriverText(m_currentDriver, text, description);
}

// Cursor and statistics -----------------------------------------------------------------------

i32 cQNDisplayW95::ShowSoftwareCursor(bool show) {
    // Showing lowers the count and hiding raises it. The cursor is drawn only at exactly 0, so
    // calls must be paired; a surplus show hides it too.
    m_cursorHideCount += show ? -1 : 1;
    return m_cursorHideCount;
}

void cQNDisplayW95::SetCursor(cQNBuffer* image, u16 hotX, u16 hotY) {
    // Just the pointer is stored and no reference is taken, so the image has to live as long as it
    // is the cursor. Null stops the drawing.
    m_cursorImage = image;
    if (image) {
        m_cursorWidth = static_cast<u16>(image->GetWidth());
        m_cursorHeight = static_cast<u16>(image->GetHeight());
        m_cursorHotX = hotX;
        m_cursorHotY = hotY;
    }
}

bool cQNDisplayW95::IsSystemCursorUsable() {
    return m_systemCursorUsable;
}

void cQNDisplayW95::GetStatistics(float* out) {
    if (out) {
        // The caller's array must have room for as many values as m_statistics holds.
        std::copy(std::begin(m_statistics), std::end(m_statistics), out);
    }
}

void cQNDisplayW95::GetFrameRate10(float* out) {
    if (out) {
        *out = Rate(m_frameTimes10, m_frameTimesFull10, 10000.0f);
    }
}

void cQNDisplayW95::GetFrameRate100(float* out) {
    if (out) {
        *out = Rate(m_frameTimes100, m_frameTimesFull100, 100000.0f);
    }
}

void cQNDisplayW95::GetFrameRate1000(float* out) {
    if (out) {
        *out = Rate(m_frameTimes1000, m_frameTimesFull1000, 1000000.0f);
    }
}

void* cQNDisplayW95::Reserved43() {
    return nullptr;
}

void* cQNDisplayW95::Reserved44() {
    return nullptr;
}

void* cQNDisplayW95::Reserved45() {
    return nullptr;
}

void cQNDisplayW95::Reserved46(QNWord) {}

void cQNDisplayW95::Reserved47(QNWord) {}

void cQNDisplayW95::Reserved48(QNWord) {}

void cQNDisplayW95::Reserved49(QNWord) {}

void cQNDisplayW95::Reserved50() {}

u32 cQNDisplayW95::Reserved51() {
    return 0;
}

// The DirectDraw side -------------------------------------------------------------------------

cIQNDisplay* cQNDisplayW95::GetDisplay() {
    return this;
}

bool cQNDisplayW95::Reserved5() {
    return true;
}

bool cQNDisplayW95::IsBufferInVideoMemory() {
    return m_displayBuffer.IsInVideoMemory();
}

plat::SurfaceDevice* cQNDisplayW95::GetDirectDraw() {
    // No reference is added. The pointer is null before a successful Init and after Shutdown, so
    // callers have to test it.
    return m_device;
}

plat::SurfaceCaps* cQNDisplayW95::GetCaps() {
    return &m_caps;
}

void cQNDisplayW95::SetCooperativeLevel(bool fullScreen) {
    if (m_device) {
        // Full screen needs the exclusive level for changing the mode and flipping; a window
        // shares the screen at the normal level.
        m_device->SetCooperativeLevel(plat::GetMainWindowHandle(),
                                      fullScreen ? plat::kCoopExclusive | plat::kCoopFullScreen
                                                 : plat::kCoopNormal);
    }
}

void cQNDisplayW95::RefreshCooperativeLevel() {
    SetCooperativeLevel(m_fullScreen);
}

bool cQNDisplayW95::IsPrimaryDriver() {
    return IsZeroGuid(m_currentDriver.guid);
}

bool cQNDisplayW95::IsSecondaryDriver() {
    // Known only once Init has created the device, whereas IsPrimaryDriver looks at the chosen
    // driver's GUID.
    return m_secondaryDriver;
}

void cQNDisplayW95::RedrawAll() {
    if (m_mainWindow) {
        m_mainWindow->InvalidateAll();
    }
}

std::vector<sQNDisplayDriver>* cQNDisplayW95::GetDrivers() {
    // The live list, not a copy: pointers into it become invalid when the drivers are listed again
    // or released.
    return &m_drivers;
}

sQNDisplayDriver* cQNDisplayW95::GetCurrentDriver() {
    return &m_currentDriver;
}
