/*
 * Keeps a single main window and a count of display devices, and carries out their work through a
 * DisplaySystem backend: the SDL one, or a substitute set for testing. The backend opens at the
 * first call that needs it, through OpenSystem, which also installs the message pump that drives
 * events and cursor animation. Window calls take a handle and check it against the current window
 * before acting, while screen drawing is bounded by the size that window was created with.
 * Releasing devices or destroying the window leaves the backend open; CloseDisplayIfUnused closes
 * it once both are gone.
 */
#include "PlatDisplay.h"

#include "PlatCursor.h"
#include "PlatKeyboard.h"
#include "PlatText.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>

namespace plat {

// The SDL system (PlatSdlDisplay.cpp).
DisplaySystem* SdlDisplaySystem();

namespace {

struct MainWindow {
    WindowProc proc = nullptr;
    u32 width = 0;
    u32 height = 0;
    // Taken from the system once, at creation, and reported by GetScreenSize from here afterwards.
    u32 layout = kLayout565;
    // True only between SetDisplayMode and RestoreDisplayMode. Creating a window in full-screen
    // form or calling SetWindowForm does not set it.
    bool fullScreen = false;
    bool visible = false;
    i32 x = 0; // the client area's place on the desktop
    i32 y = 0;
};

DisplaySystem* g_testSystem = nullptr;
bool g_open = false;
// Devices created and not yet released. CloseDisplayIfUnused keeps the system open while this is
// above zero.
u32 g_devices = 0;
MainWindow* g_window = nullptr;
// Shows minus hides. The cursor is visible while this is zero or more, and calls made before the
// system opens still count.
i32 g_cursorCount = 0;
WindowHandle g_capture = nullptr;

std::mutex g_classLock;
std::map<std::string, WindowProc>& Classes() {
    // Allocated once and never deleted, so the table stays usable while other static objects are
    // destroyed at exit. Callers must hold g_classLock.
    static auto* classes = new std::map<std::string, WindowProc>;
    return *classes;
}

DisplaySystem* System() {
    return g_testSystem ? g_testSystem : SdlDisplaySystem();
}

void Pump() {
    if (g_open) {
        System()->PumpEvents();
        AnimateCursor();
    }
}

// The pump is unhooked and the cursor pictures are dropped while the system is still open.
// System() must still give the instance that was opened, so a caller changes g_testSystem only
// afterwards.
void CloseSystem() {
    SetMessagePump(nullptr);
    ForgetCursorPictures();
    System()->Close();
    g_open = false;
}

// Safe to repeat: an open system answers true at once. A failed open leaves g_open false, so the
// next call tries again.
bool OpenSystem() {
    if (g_open) {
        return true;
    }
    if (!System()->Open()) {
        return false;
    }
    g_open = true;
    // Applies the ShowCursor calls made while the system was closed, which only changed the count.
    System()->ShowSystemCursor(g_cursorCount >= 0);
    SetMessagePump(&Pump);
    return true;
}

// Packs a size with the width in the low 16 bits and the height in the next 16. For example, 640
// by 480 is 0x280 and 0x1E0, giving 0x01E00280.
Word SizeParam(u32 width, u32 height) {
    return static_cast<Word>((width & 0xFFFF) | (height & 0xFFFF) << 16);
}

// Compares the handle with the current window without reading through it, so a null or stale
// handle simply gives null.
MainWindow* Find(WindowHandle window) {
    return window && window == g_window ? g_window : nullptr;
}

// A source rect and its place (x, y) must lie inside the screen.
bool FitsScreen(const SurfaceRect& source, i32 x, i32 y) {
    // Widths and sums are taken in 64 bits so that extreme coordinates cannot overflow. Only the
    // source's size is tested, not its own corner. On a screen 640 wide, a source from 100 to 200
    // fits at x = 540 (540 + 100 = 640) but not at 541. Empty or inverted rects are refused, and
    // so is everything when there is no window.
    const i64 w = static_cast<i64>(source.right) - source.left;
    const i64 h = static_cast<i64>(source.bottom) - source.top;
    return g_window && w > 0 && h > 0 && x >= 0 && y >= 0 && x + w <= g_window->width &&
           y + h <= g_window->height;
}

} // namespace

bool DisplayGuid::IsZero() const {
    return std::all_of(std::begin(bytes), std::end(bytes), [](u8 b) { return b == 0; });
}

bool DisplayGuid::operator==(const DisplayGuid& other) const {
    return std::equal(std::begin(bytes), std::end(bytes), std::begin(other.bytes));
}

void SetDisplaySystemForTesting(DisplaySystem* system) {
    // Closes the old system before the pointer changes, because CloseSystem reaches it through
    // System().
    if (g_open) {
        CloseSystem();
    }
    g_testSystem = system;
}

i32 EnumerateDisplayDrivers(std::vector<DisplayDriverInfo>* out) {
    if (!out) {
        return kSurfaceInvalidParams;
    }
    out->clear();
    if (!OpenSystem() || !System()->EnumerateDrivers(out)) {
        // A backend that fails partway may have added entries, so the caller gets an empty list
        // with the error.
        out->clear();
        return kDisplayNoDriver;
    }
    return kSurfaceOk;
}

i32 CreateDisplayDevice(const DisplayGuid* guid, DisplayDevice** out) {
    if (!out) {
        return kSurfaceInvalidParams;
    }
    *out = nullptr;
    // A null guid is passed on as a value-initialised DisplayGuid.
    const DisplayGuid chosen = guid ? *guid : DisplayGuid{};
    if (!OpenSystem() || !System()->OpenDriver(chosen)) {
        return kDisplayNoDriver;
    }
    DisplayDevice* device = new (std::nothrow) DisplayDevice();
    if (!device) {
        return kSurfaceOutOfMemory;
    }
    device->m_guid = chosen;
    device->SetLayout16(System()->GetLayout16());
    // Counted only once the device exists; the destructor takes the count back.
    ++g_devices;
    *out = device;
    return kSurfaceOk;
}

bool GetDesktopMode(DisplayMode* out) {
    if (!out || !OpenSystem()) {
        return false;
    }
    return System()->GetDesktopMode(out);
}

void CloseDisplayIfUnused() {
    if (g_open && g_devices == 0 && !g_window) {
        CloseSystem();
    }
}

DisplayDevice::~DisplayDevice() {
    --g_devices;
}

// The device deletes itself, so the pointer is dead afterwards. The system stays open even when
// this was the last device.
void DisplayDevice::Release() {
    delete this;
}

i32 DisplayDevice::EnumDisplayModes(std::vector<DisplayMode>* out) {
    if (!out) {
        return kSurfaceInvalidParams;
    }
    out->clear();
    if (!g_open || !System()->ListModes(m_guid, out)) {
        out->clear();
        return kDisplayNoDriver;
    }
    return kSurfaceOk;
}

i32 DisplayDevice::GetDeviceIdentifier(DisplayDeviceIdentifier* out) {
    if (!out) {
        return kSurfaceInvalidParams;
    }
    return g_open && System()->GetDeviceIdentifier(m_guid, out) ? kSurfaceOk : kSurfaceUnsupported;
}

i32 DisplayDevice::GetAvailableVidMem(u32, u32* total, u32* free) {
    if (!total || !free) {
        return kSurfaceInvalidParams;
    }
    *total = 0;
    *free = 0;
    return kSurfaceOk;
}

i32 DisplayDevice::SetCooperativeLevel(WindowHandle window, u32 flags) {
    m_cooperativeWindow = window;
    m_cooperativeLevel = flags;
    return kSurfaceOk;
}

i32 DisplayDevice::SetDisplayMode(u32 width, u32 height, u32 bits) {
    std::vector<DisplayMode> modes;
    // The checks run in order: the system must be open and list its modes, the mode must be among
    // them, and a main window must exist. Only then is the backend asked to switch, so a refused
    // request changes nothing on screen.
    if (EnumDisplayModes(&modes) != kSurfaceOk) {
        return kDisplayNoDriver;
    }
    const DisplayMode wanted{width, height, bits};
    if (std::find(modes.begin(), modes.end(), wanted) == modes.end()) {
        return kDisplayModeRefused;
    }
    if (!g_window) {
        return kDisplayNoWindow;
    }
    if (!System()->EnterFullScreen(width, height, bits)) {
        return kDisplayModeRefused;
    }
    g_window->fullScreen = true;
    return kSurfaceOk;
}

i32 DisplayDevice::RestoreDisplayMode() {
    // Succeeds without doing anything when no mode was set, so it can be called repeatedly.
    if (g_window && g_window->fullScreen) {
        System()->LeaveFullScreen();
        g_window->fullScreen = false;
    }
    return kSurfaceOk;
}

i32 DisplayDevice::GetVerticalBlankStatus(bool* inBlank) {
    if (!inBlank) {
        return kSurfaceInvalidParams;
    }
    *inBlank = true;
    return kSurfaceOk;
}

i32 DisplayDevice::WaitForVerticalBlank() {
    return kSurfaceOk;
}

i32 DisplayDevice::FlipToGDISurface() {
    return kSurfaceOk;
}

WindowHandle CreateMainWindow(const WindowDesc& desc, WindowProc proc) {
    // Only one main window may exist at a time. The 0x7FFF limit keeps each side within a 16-bit
    // half of SizeParam, positive even if read as signed.
    if (g_window || !proc || desc.width == 0 || desc.height == 0 || desc.width > 0x7FFF ||
        desc.height > 0x7FFF) {
        return nullptr;
    }
    if (!OpenSystem()) {
        return nullptr;
    }
    const u32 layout = System()->GetLayout16();
    auto* window = new (std::nothrow) MainWindow{proc, desc.width, desc.height, layout, false};
    if (!window) {
        return nullptr;
    }
    if (!System()->CreateWindow(CodePageToUtf8(desc.title), desc.width, desc.height,
                                desc.fullScreenForm, layout)) {
        delete window;
        // g_window is still null here, so a system opened just for this window closes again unless
        // a device is using it.
        CloseDisplayIfUnused();
        return nullptr;
    }
    // A window is made centred on the work area, a full-screen form at the corner.
    SurfaceRect area;
    if (!desc.fullScreenForm && GetWorkArea(&area)) {
        // With a work area from 0 to 1920 and a window 640 wide, x is 0 + (1920 - 640) / 2 = 640.
        // If no work area is known, the place stays at 0, 0.
        window->x = area.left + (area.right - area.left - static_cast<i32>(desc.width)) / 2;
        window->y = area.top + (area.bottom - area.top - static_cast<i32>(desc.height)) / 2;
    }
    // Set before the procedure is first called, so that calls it makes with the handle already
    // find the window.
    g_window = window;
    RegisterWindowProc(window, proc);
    System()->SetTextInput(true);
    // As the system does while it makes a window: its size and place arrive before the
    // creation answers.
    proc(window, kMsgSize, 0, SizeParam(desc.width, desc.height));
    proc(window, kMsgMove, 0, 0);
    return window;
}

bool DestroyWindow(WindowHandle handle) {
    MainWindow* window = Find(handle);
    if (!window) {
        return false;
    }
    // The procedure hears of the destruction first, while the handle still works. The object is
    // freed last, after the registration, the capture and the system's own window are gone.
    window->proc(handle, kMsgDestroy, 0, 0);
    UnregisterWindowProc(handle);
    System()->SetTextInput(false);
    if (g_capture == handle) {
        g_capture = nullptr;
    }
    if (window->fullScreen) {
        System()->LeaveFullScreen();
    }
    System()->DestroyWindow();
    g_window = nullptr;
    delete window;
    return true;
}

bool SetWindowForm(WindowHandle handle, bool fullScreen) {
    if (!Find(handle)) {
        return false;
    }
    System()->SetWindowForm(fullScreen);
    return true;
}

bool SetWindowText(WindowHandle handle, const std::string& text) {
    if (!Find(handle)) {
        return false;
    }
    System()->SetTitle(CodePageToUtf8(text));
    return true;
}

bool GetClientRect(WindowHandle handle, SurfaceRect* out) {
    MainWindow* window = Find(handle);
    if (!window || !out) {
        return false;
    }
    *out = {0, 0, static_cast<i32>(window->width), static_cast<i32>(window->height)};
    return true;
}

WindowHandle GetMainWindowHandle() {
    return g_window;
}

Word DefWindowProc(WindowHandle, u32, Word, Word) {
    return 0;
}

bool InvalidateRect(WindowHandle handle) {
    // A null handle means the main window. The paint message is posted, not delivered from within
    // this call.
    WindowHandle target = handle ? handle : g_window;
    if (!Find(target)) {
        return false;
    }
    return PostMessage(target, kMsgPaint, 0, 0);
}

// Calls nest: from zero, two hides give -2, and two shows are needed before the cursor returns.
// The new count is returned.
i32 ShowCursor(bool show) {
    g_cursorCount += show ? 1 : -1;
    if (g_open) {
        System()->ShowSystemCursor(g_cursorCount >= 0);
    }
    return g_cursorCount;
}

void ReleaseCapture() {
    g_capture = nullptr;
    if (g_open) {
        System()->ReleaseCapture();
    }
}

void SetCapture(WindowHandle handle) {
    if (!Find(handle)) {
        return;
    }
    g_capture = handle;
    System()->SetCapture();
}

WindowHandle GetCapture() {
    return g_capture;
}

bool RegisterWindowClass(const std::string& name, WindowProc proc) {
    if (name.empty() || !proc) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_classLock);
    // A name already registered keeps its first procedure. The backend can also refuse a name, and
    // it is asked without being opened.
    if (Classes().count(name) || !System()->AllowWindowClass(name)) {
        return false;
    }
    Classes()[name] = proc;
    return true;
}

bool IsWindowClassRegistered(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_classLock);
    return Classes().count(name) != 0;
}

void ResetWindowClassesForTesting() {
    std::lock_guard<std::mutex> lock(g_classLock);
    Classes().clear();
}

// The rect is left unchanged, which agrees with GetWindowRect giving the window the same size as
// its client area.
bool AdjustWindowRect(SurfaceRect* rect, u32) {
    return rect && System()->AllowRectAdjustment();
}

WindowHandle CreateClassWindow(const std::string& className, const WindowDesc& desc) {
    WindowProc proc = nullptr;
    {
        // The lock covers only the lookup. CreateMainWindow calls the procedure, which may
        // register a class itself, and std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(g_classLock);
        auto it = Classes().find(className);
        if (it == Classes().end()) {
            return nullptr;
        }
        proc = it->second;
    }
    return CreateMainWindow(desc, proc);
}

bool ShowWindow(WindowHandle handle, bool show) {
    MainWindow* window = Find(handle);
    if (!window) {
        return false;
    }
    window->visible = show;
    System()->ShowWindow(show);
    return true;
}

bool IsWindowVisible(WindowHandle handle) {
    MainWindow* window = Find(handle);
    return window && window->visible;
}

bool GetWorkArea(SurfaceRect* out) {
    if (!out || !OpenSystem()) {
        return false;
    }
    if (System()->GetWorkArea(out)) {
        return true;
    }
    // Without a work area from the backend, the whole desktop stands in for it.
    DisplayMode desktop;
    if (!System()->GetDesktopMode(&desktop)) {
        return false;
    }
    *out = {0, 0, static_cast<i32>(desktop.width), static_cast<i32>(desktop.height)};
    return true;
}

bool GetWindowRect(WindowHandle handle, SurfaceRect* out) {
    MainWindow* window = Find(handle);
    if (!window || !out) {
        return false;
    }
    *out = {window->x, window->y, window->x + static_cast<i32>(window->width),
            window->y + static_cast<i32>(window->height)};
    return true;
}

bool MoveWindow(WindowHandle handle, i32 x, i32 y) {
    MainWindow* window = Find(handle);
    if (!window) {
        return false;
    }
    window->x = x;
    window->y = y;
    System()->MoveWindow(x, y);
    return true;
}

u32 RegisterWindowMessage(const std::string& name) {
    static std::mutex lock;
    static auto* numbers = new std::map<std::string, u32>;
    if (name.empty()) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(lock);
    // The first name gets 0xC000, the second 0xC001. emplace leaves an existing entry alone, so a
    // repeated name gets its earlier number; names are never removed, so the map's size is always
    // the next unused offset. Zero is kept for the empty name.
    auto [it, added] = numbers->emplace(name, 0xC000 + static_cast<u32>(numbers->size()));
    return it->second;
}

bool PushInputEvent(WindowHandle handle, const InputEvent& event) {
    return Find(handle) && System()->PushInput(event);
}

bool PushWindowEvent(WindowHandle handle, WindowEvent event, i32 x, i32 y) {
    return Find(handle) && System()->PushEvent(event, x, y);
}

std::string GetRendererName() {
    return g_window ? System()->GetRendererName() : std::string();
}

bool GetScreenSize(u32* width, u32* height, u32* layout) {
    if (!g_window || !width || !height || !layout) {
        return false;
    }
    *width = g_window->width;
    *height = g_window->height;
    *layout = g_window->layout;
    return true;
}

i32 ShowOnScreen(const u8* bits, i32 pitch, const SurfaceRect& source, i32 x, i32 y) {
    if (!g_window) {
        return kDisplayNoWindow;
    }
    // The rect is checked before the backend sees it, and a backend failure is reported as a
    // missing window.
    if (!bits || !FitsScreen(source, x, y)) {
        return kSurfaceInvalidRect;
    }
    return System()->UpdateScreen(bits, pitch, source, x, y) ? static_cast<i32>(kSurfaceOk)
                                                             : static_cast<i32>(kDisplayNoWindow);
}

i32 FillScreen(const SurfaceRect& rect, u16 value) {
    if (!g_window) {
        return kDisplayNoWindow;
    }
    // The rect serves as both source and place, so here its own corner is checked against the
    // screen as well.
    if (!FitsScreen(rect, rect.left, rect.top)) {
        return kSurfaceInvalidRect;
    }
    return System()->FillScreen(rect, value) ? static_cast<i32>(kSurfaceOk)
                                             : static_cast<i32>(kDisplayNoWindow);
}

void PostToMainWindow(u32 message, Word wParam, Word lParam) {
    // Without a window the message is dropped silently.
    if (g_window) {
        PostMessage(g_window, message, wParam, lParam);
    }
}

DisplaySystem* ActiveDisplaySystem() {
    return System();
}

bool IsDisplayOpen() {
    return g_open;
}

} // namespace plat
