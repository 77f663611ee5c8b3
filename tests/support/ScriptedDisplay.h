// A display system that stands in for SDL: its desktop, drivers and modes come from a
// script, its screen is memory, and it records what the display asked of it.
#pragma once

#include "platform/PlatDisplay.h"

#include <optional>
#include <string>
#include <vector>

namespace voxtest {

struct sScriptedDriver {
    plat::DisplayGuid guid; // all zero: the primary display driver
    std::string name = "scripted";
    std::string description = "Scripted Display";
    std::vector<plat::DisplayMode> modes;
    bool failOpen = false;
    bool failModes = false;
    std::optional<plat::DisplayDeviceIdentifier> identifier;
};

// A GUID whose first byte is n.
plat::DisplayGuid Guid(plat::u8 n);

class cScriptedDisplay : public plat::DisplaySystem {
public:
    // Installs itself in place of SDL; the destructor puts SDL back.
    cScriptedDisplay();
    ~cScriptedDisplay() override;

    // The script.
    plat::DisplayMode desktop{1920, 1080, 16};
    std::vector<sScriptedDriver> drivers;
    bool failEnumeration = false;
    bool failWindow = false;
    bool failFullScreen = false;
    bool failClassRegistration = false;
    bool failRectAdjustment = false;
    plat::SurfaceRect workArea{0, 0, 1920, 1040};
    plat::u32 layout = plat::kLayout565;

    // What happened.
    bool windowExists = false;
    bool createdFullScreenForm = false;
    bool fullScreenForm = false;
    bool fullScreen = false;
    std::optional<plat::DisplayMode> askedMode;
    std::string title;
    plat::u32 width = 0;
    plat::u32 height = 0;
    int updates = 0;
    int captureReleases = 0;
    int captures = 0;
    bool windowVisible = false;
    int shows = 0;
    plat::i32 windowX = 0;
    plat::i32 windowY = 0;
    bool textInput = false;
    void* pointerShown = nullptr;
    bool cursorVisible = true;
    std::vector<plat::u16> screen;
    plat::u16 Pixel(plat::u32 x, plat::u32 y) const { return screen[y * width + x]; }

    // A primary driver listing these modes.
    static sScriptedDriver Primary(std::vector<plat::DisplayMode> modes);

    bool Open() override { return true; }
    void Close() override {}
    bool EnumerateDrivers(std::vector<plat::DisplayDriverInfo>* out) override;
    bool OpenDriver(const plat::DisplayGuid& guid) override;
    bool GetDeviceIdentifier(const plat::DisplayGuid& guid,
                             plat::DisplayDeviceIdentifier* out) override;
    bool ListModes(const plat::DisplayGuid& guid, std::vector<plat::DisplayMode>* out) override;
    bool GetDesktopMode(plat::DisplayMode* out) override;
    plat::u32 GetLayout16() override { return layout; }
    bool CreateWindow(const std::string& titleUtf8, plat::u32 w, plat::u32 h, bool fullScreenForm,
                      plat::u32 layout) override;
    void DestroyWindow() override;
    void SetWindowForm(bool fullScreen) override { fullScreenForm = fullScreen; }
    void SetTitle(const std::string& utf8) override { title = utf8; }
    bool EnterFullScreen(plat::u32 w, plat::u32 h, plat::u32 bits) override;
    void LeaveFullScreen() override { fullScreen = false; }
    bool UpdateScreen(const plat::u8* bits, plat::i32 pitch, const plat::SurfaceRect& source,
                      plat::i32 x, plat::i32 y) override;
    bool FillScreen(const plat::SurfaceRect& rect, plat::u16 value) override;
    void ShowSystemCursor(bool visible) override { cursorVisible = visible; }
    void ReleaseCapture() override { ++captureReleases; }
    void PumpEvents() override;
    // Close requests and mouse motions; the other events are the system's.
    bool PushEvent(plat::WindowEvent event, plat::i32 x, plat::i32 y) override;
    // Keys, text, buttons and motions wait until the next pump, then become input messages
    // as the system's events do, in the order they were pushed.
    bool PushInput(const plat::InputEvent& event) override;
    std::string GetRendererName() override { return "scripted"; }

    bool AllowWindowClass(const std::string&) override { return !failClassRegistration; }
    bool AllowRectAdjustment() override { return !failRectAdjustment; }
    void ShowWindow(bool show) override {
        windowVisible = show;
        shows += show ? 1 : 0;
    }
    bool GetWorkArea(plat::SurfaceRect* out) override {
        *out = workArea;
        return true;
    }
    void MoveWindow(plat::i32 x, plat::i32 y) override {
        windowX = x;
        windowY = y;
    }
    void SetCapture() override { ++captures; }
    void SetTextInput(bool on) override { textInput = on; }
    void ShowPointer(void* pointer) override { pointerShown = pointer; }

private:
    const sScriptedDriver* Find(const plat::DisplayGuid& guid) const;
    int m_closeRequests = 0;
    // A motion is an event without a kind of its own: its position, with the flag.
    struct sPushed {
        plat::InputEvent event;
        bool motion = false;
    };
    std::vector<sPushed> m_input;
};

} // namespace voxtest
