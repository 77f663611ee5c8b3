// The display: its drivers and modes, the program's one main window and the screen that
// the primary surfaces show on. The system behind it is SDL (one driver, the window with
// its window surface or a renderer, into which the 16-bit frames are converted); tests can
// put a scripted system in its place.
#pragma once

#include "PlatFrameConvert.h"
#include "PlatQueue.h"
#include "PlatSurface.h"

#include <string>
#include <vector>

namespace plat {

struct DisplayGuid {
    u8 bytes[16] = {};
    bool IsZero() const;
    bool operator==(const DisplayGuid& other) const;
};

struct DisplayMode {
    u32 width = 0;
    u32 height = 0;
    u32 bits = 0; // bytes per pixel x 8: a desktop of 24-bit colour reads 32
    bool operator==(const DisplayMode& other) const = default;
};

// A driver as the enumeration reports it; texts in the current code page.
struct DisplayDriverInfo {
    DisplayGuid guid; // all zero: the primary display driver
    std::string name;
    std::string description;
};

// What a driver may tell of itself beyond the enumeration (SDL tells nothing).
struct DisplayDeviceIdentifier {
    std::string driver;
    std::string description;
    u64 version = 0;
};

// Results beyond the surface ones.
enum : i32 {
    kDisplayNoDriver = 20,    // no display, or a driver that cannot be opened
    kDisplayModeRefused = 21, // not in the mode list, or the system refused it
    kDisplayNoWindow = 22,
};

// Cooperative levels (recorded only).
enum : u32 {
    kCoopFullScreen = 0x1,
    kCoopNormal = 0x8,
    kCoopExclusive = 0x10,
};

// Video-memory kinds of GetAvailableVidMem (any other value: off-screen memory).
enum : u32 {
    kVidMemTexture = 0x1000,
    kVidMemZBuffer = 0x20000,
    kVidMemOffscreen = 0x40,
};

// The device object of one driver: the surface device with the display's own calls.
class DisplayDevice : public SurfaceDevice {
public:
    void Release();

    i32 EnumDisplayModes(std::vector<DisplayMode>* out);
    // SDL's drivers have none: unsupported.
    i32 GetDeviceIdentifier(DisplayDeviceIdentifier* out);
    // There is no video memory: 0 free and 0 total.
    i32 GetAvailableVidMem(u32 kind, u32* total, u32* free);
    i32 SetCooperativeLevel(WindowHandle window, u32 flags);
    u32 GetCooperativeLevel() const { return m_cooperativeLevel; }
    // Full screen at a listed mode: the main window covers the screen, and the frame of
    // width x height is scaled up to it with its proportions kept (mouse positions stay
    // in the mode's pixels). The bits only select the list entry: frames stay 16-bit.
    i32 SetDisplayMode(u32 width, u32 height, u32 bits);
    i32 RestoreDisplayMode();
    // Return at once.
    i32 GetVerticalBlankStatus(bool* inBlank);
    i32 WaitForVerticalBlank();
    i32 FlipToGDISurface();

private:
    friend i32 CreateDisplayDevice(const DisplayGuid* guid, DisplayDevice** out);
    DisplayDevice() = default;
    ~DisplayDevice() override;

    DisplayGuid m_guid;
    u32 m_cooperativeLevel = 0;
    WindowHandle m_cooperativeWindow = nullptr;
};

// Opens the display's system when needed. No display: kDisplayNoDriver.
i32 EnumerateDisplayDrivers(std::vector<DisplayDriverInfo>* out);
// Null or an all-zero GUID: the primary display driver.
i32 CreateDisplayDevice(const DisplayGuid* guid, DisplayDevice** out);
bool GetDesktopMode(DisplayMode* out);
// Closes the display's system once no device and no window is left.
void CloseDisplayIfUnused();

// The main window. Its client area is the screen's coordinate space: client-to-screen is
// the identity, so its screen rect is {0, 0, width, height} in a window as in full screen.
struct WindowDesc {
    std::string title; // current code page
    u32 width = 0;     // client size
    u32 height = 0;
    bool fullScreenForm = false; // borderless; else decorated, fixed size, centred
};

// Makes the one main window, shown, and sends its procedure the size and the move
// messages before answering; null when it cannot be made (nothing is sent then).
WindowHandle CreateMainWindow(const WindowDesc& desc, WindowProc proc);
// Sends the destroy message to the procedure, then destroys the window.
bool DestroyWindow(WindowHandle window);
bool SetWindowForm(WindowHandle window, bool fullScreen);
bool SetWindowText(WindowHandle window, const std::string& text);
bool GetClientRect(WindowHandle window, SurfaceRect* out);
WindowHandle GetMainWindowHandle();
// Default handling: nothing here needs the system's; answers 0.
Word DefWindowProc(WindowHandle window, u32 message, Word wParam, Word lParam);
// Posts a paint message to the window (null: the main window, the whole screen).
bool InvalidateRect(WindowHandle window);
// The system cursor with display-count semantics: shown while the count is 0 or more.
i32 ShowCursor(bool show);
void ReleaseCapture();
// Events pushed at the window through the system's own event queue, as the user or the
// window system would make them; the next PeekMessage turns them into messages.
enum class WindowEvent { Close, Expose, FocusGained, FocusLost, Motion, Wheel };
// x and y: the position of a motion (in the frame's pixels); y: the wheel's notches.
bool PushWindowEvent(WindowHandle window, WindowEvent event, i32 x = 0, i32 y = 0);
inline bool PushCloseRequest(WindowHandle window) {
    return PushWindowEvent(window, WindowEvent::Close);
}

// How the main window shows its frames ("" without a window): the window surface or the
// renderer's name, the format shown and whether the frames are converted into it.
std::string GetRendererName();

// Tests only, on SDL: what the main window shows now, in the form it is kept in (32-bit
// forms, or the frames' own 16-bit pixels).
struct ScreenImage {
    FrameForm form = FrameForm::Copy16;
    u32 width = 0;
    u32 height = 0;
    i32 pitch = 0;
    std::vector<u8> pixels;
};
bool ReadScreenForTesting(ScreenImage* out);
// Tests only: the 16-bit layout of the frames of the windows that SDL makes from now on.
void SetFrameLayoutForTesting(u32 layout);

// The screen of the main window, for the primary surfaces.
bool GetScreenSize(u32* width, u32* height, u32* layout);
i32 ShowOnScreen(const u8* bits, i32 pitch, const SurfaceRect& source, i32 x, i32 y);
i32 FillScreen(const SurfaceRect& rect, u16 value);

// Window message numbers the display produces.
enum : u32 {
    kMsgDestroy = 0x02,
    kMsgMove = 0x03,
    kMsgSize = 0x05,
    kMsgActivate = 0x06,
    kMsgPaint = 0x0F,
    kMsgClose = 0x10,
    kMsgActivateApp = 0x1C,
    kMsgMouseMove = 0x200,
    kMsgMouseWheel = 0x20A,
};

// What the display runs on. The real one is SDL; tests install a script.
class DisplaySystem {
public:
    virtual ~DisplaySystem() = default;

    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool EnumerateDrivers(std::vector<DisplayDriverInfo>* out) = 0;
    virtual bool OpenDriver(const DisplayGuid& guid) = 0;
    virtual bool GetDeviceIdentifier(const DisplayGuid& guid, DisplayDeviceIdentifier* out) = 0;
    virtual bool ListModes(const DisplayGuid& guid, std::vector<DisplayMode>* out) = 0;
    virtual bool GetDesktopMode(DisplayMode* out) = 0;
    virtual u32 GetLayout16() = 0;

    // The one window and its screen of width x height pixels in the layout.
    virtual bool CreateWindow(const std::string& titleUtf8, u32 width, u32 height,
                              bool fullScreenForm, u32 layout) = 0;
    virtual void DestroyWindow() = 0;
    virtual void SetWindowForm(bool fullScreen) = 0;
    virtual void SetTitle(const std::string& utf8) = 0;
    virtual bool EnterFullScreen(u32 width, u32 height, u32 bits) = 0;
    virtual void LeaveFullScreen() = 0;
    // Copies the rows into the screen at (x, y), no conversion, and shows the screen.
    virtual bool UpdateScreen(const u8* bits, i32 pitch, const SurfaceRect& source, i32 x,
                              i32 y) = 0;
    virtual bool FillScreen(const SurfaceRect& rect, u16 value) = 0;
    virtual void ShowSystemCursor(bool visible) = 0;
    virtual void ReleaseCapture() = 0;
    // Turns the system's waiting events into messages (PostToMainWindow).
    virtual void PumpEvents() = 0;
    virtual bool PushEvent(WindowEvent event, i32 x, i32 y) = 0;
    virtual std::string GetRendererName() = 0;
};

// Null puts SDL back.
void SetDisplaySystemForTesting(DisplaySystem* system);

// For the systems: posts a message to the main window (dropped without one).
void PostToMainWindow(u32 message, Word wParam, Word lParam);

} // namespace plat
