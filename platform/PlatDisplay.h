// The display: its drivers and modes, the program's one main window and the screen that
// the primary surfaces show on. The system behind it is SDL (one driver, the window with
// its window surface or a renderer, into which the 16-bit frames are converted); tests can
// put a scripted system in its place.
#pragma once

#include "PlatCursorFile.h"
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

// Makes the one main window, hidden, and sends its procedure the size and the move
// messages before answering; null when it cannot be made (nothing is sent then). Text
// input is on while it exists.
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

// Window classes: a name and the procedure of its windows. A name registers once (again:
// false); the display system may refuse one.
bool RegisterWindowClass(const std::string& name, WindowProc proc);
bool IsWindowClassRegistered(const std::string& name);
void ResetWindowClassesForTesting();

// Window styles the main window's forms are told in.
enum : u32 {
    kStylePopup = 0x80000000,
    kStyleVisible = 0x10000000,
    kStyleCaption = 0x00C00000,
    kStyleThinBorder = 0x00800000,
    kStyleSysMenu = 0x00080000,
    kStyleMinimizeBox = 0x00020000,
    kStyleMaximizeBox = 0x00010000,
};

// The outer rect of a client rect in a style. The layer places and sizes windows by their
// client area, so the rect stays as it is; the display system may refuse.
bool AdjustWindowRect(SurfaceRect* rect, u32 style);
// CreateMainWindow with the procedure of a registered class; null for an unknown class.
WindowHandle CreateClassWindow(const std::string& className, const WindowDesc& desc);
// Windows are made hidden. Showing also raises the window and gives it the keyboard focus.
bool ShowWindow(WindowHandle window, bool show);
bool IsWindowVisible(WindowHandle window);
// The desktop's area for windows (without its panels and docks).
bool GetWorkArea(SurfaceRect* out);
// The client area's place on the desktop, and moving it.
bool GetWindowRect(WindowHandle window, SurfaceRect* out);
bool MoveWindow(WindowHandle window, i32 x, i32 y);
// One number of 0xC000 or more per name, the same for the same name; 0 for "".
u32 RegisterWindowMessage(const std::string& name);
// The system's mouse capture: mouse events keep coming to the window while a button is
// held outside it. ReleaseCapture (above) ends it.
void SetCapture(WindowHandle window);
WindowHandle GetCapture();

// The user's keys, text and buttons, pushed at the window through the system's own queue
// as a live keyboard and mouse would make them (PlatKeyboard.h turns them into messages).
struct InputEvent {
    enum class Kind { KeyDown, KeyUp, Text, ButtonDown, ButtonUp, Editing };
    Kind kind = Kind::KeyDown;
    u32 scancode = 0; // the key's place, USB usage numbers (A = 4, Enter = 40, ...)
    u32 keycode = 0;  // what the layout puts there: the character of letters and digits
    bool repeat = false;
    std::string text; // UTF-8
    u32 button = 0;   // 1 left, 2 middle, 3 right
    i32 x = 0;        // client position of a button event
    i32 y = 0;
    i32 start = 0; // an editing event's selection, in characters
    i32 length = 0;
};
bool PushInputEvent(WindowHandle window, const InputEvent& event);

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
    kMsgSetCursor = 0x20,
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

    // Beyond the display: window classes and rect adjustment (a system may refuse them),
    // the window's visibility and place, the mouse capture, text input, input pushed as
    // the user makes it, and the pointer's pictures (null: the default arrow).
    virtual bool AllowWindowClass(const std::string&) { return true; }
    virtual bool AllowRectAdjustment() { return true; }
    virtual void ShowWindow(bool) {}
    virtual bool GetWorkArea(SurfaceRect*) { return false; }
    virtual void MoveWindow(i32, i32) {}
    virtual void SetCapture() {}
    virtual void SetTextInput(bool) {}
    // Where the system's own input-method list goes: beside this client rect.
    virtual void SetTextInputRect(const SurfaceRect&) {}
    virtual bool PushInput(const InputEvent&) { return false; }
    virtual void* CreatePointer(const CursorImage&) { return nullptr; }
    virtual void* CreateStockPointer(u32) { return nullptr; }
    virtual void ShowPointer(void*) {}
    virtual void FreePointer(void*) {}
};

// Null puts SDL back.
void SetDisplaySystemForTesting(DisplaySystem* system);

// For the systems: posts a message to the main window (dropped without one).
void PostToMainWindow(u32 message, Word wParam, Word lParam);

// For the layer: the system in use and whether it is open.
DisplaySystem* ActiveDisplaySystem();
bool IsDisplayOpen();

} // namespace plat
