// The display on SDL: one driver (SDL's video driver on display 0), the main window that
// shows the frames through its window surface or a renderer, and SDL's events as messages.
#include "PlatDisplay.h"
#include "PlatFrameConvert.h"
#include "PlatKeyboard.h"
#include "PlatText.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace plat {

// Keys, text, buttons, the capture and text input (PlatSdlInput.cpp).
bool TranslateSdlInput(const SDL_Event& event, Uint32 windowId);
bool PushSdlInput(SDL_Window* window, const InputEvent& input);
void SeedSdlLockKeys();
void SetSdlCapture(bool on);
void SetSdlTextInput(bool on);
void SetSdlTextInputRect(const SurfaceRect& rect);
// The window's visibility and place (PlatSdlWindow.cpp).
void ShowSdlWindow(SDL_Window* window, bool show);
bool GetSdlWorkArea(SurfaceRect* out);
void MoveSdlWindow(SDL_Window* window, i32 x, i32 y);
// The pointer's pictures (PlatSdlCursor.cpp).
void* CreateSdlPointer(const CursorImage& image);
void* CreateSdlStockPointer(u32 code);
void ShowSdlPointer(void* pointer);
void FreeSdlPointer(void* pointer);

namespace {

u32 Bits(const SDL_DisplayMode& mode) {
    return static_cast<u32>(SDL_BYTESPERPIXEL(mode.format)) * 8;
}

Word PointParam(i32 x, i32 y) {
    return static_cast<Word>((static_cast<u32>(x) & 0xFFFF) | (static_cast<u32>(y) & 0xFFFF) << 16);
}

// The system's key flags of mouse messages, from the layer's own tables: events pushed
// at SDL do not move its keyboard and mouse state.
Word MouseFlags(u32) {
    return MouseKeyFlags();
}

bool HeadlessDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// The 32-bit forms the frames are converted into, by SDL's name of them.
bool FormOf(Uint32 format, FrameForm* out) {
    switch (format) {
    case SDL_PIXELFORMAT_XRGB8888:
        *out = FrameForm::XRGB8888;
        return true;
    case SDL_PIXELFORMAT_ARGB8888:
        *out = FrameForm::ARGB8888;
        return true;
    case SDL_PIXELFORMAT_XBGR8888:
        *out = FrameForm::XBGR8888;
        return true;
    case SDL_PIXELFORMAT_ABGR8888:
        *out = FrameForm::ABGR8888;
        return true;
    default:
        return false;
    }
}

const char* FormName(Uint32 format) {
    switch (format) {
    case SDL_PIXELFORMAT_XRGB8888:
        return "XRGB8888";
    case SDL_PIXELFORMAT_ARGB8888:
        return "ARGB8888";
    case SDL_PIXELFORMAT_XBGR8888:
        return "XBGR8888";
    case SDL_PIXELFORMAT_ABGR8888:
        return "ABGR8888";
    case SDL_PIXELFORMAT_RGB565:
        return "RGB565";
    case SDL_PIXELFORMAT_RGB555:
        return "RGB555";
    default:
        return SDL_GetPixelFormatName(format);
    }
}

u32 g_layoutForTesting = kLayout565;

class SdlDisplay final : public DisplaySystem {
public:
    bool Open() override {
        // Closing the window is never a quit by itself; SIGINT and SIGTERM are, while the
        // display is open (SDL reads this hint only when its events start).
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // Compositions come whole however long they are, and the system shows its own
        // candidate list (the toolkit's cannot be fed here).
        SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
        SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
        const char* previous = SDL_GetHint(SDL_HINT_NO_SIGNAL_HANDLERS);
        const std::string kept = previous ? previous : "";
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
        const bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, previous ? kept.c_str() : nullptr);
        if (ok) {
            SeedSdlLockKeys();
        }
        return ok;
    }

    void Close() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    bool EnumerateDrivers(std::vector<DisplayDriverInfo>* out) override {
        if (SDL_GetNumVideoDisplays() < 1) {
            return false;
        }
        DisplayDriverInfo info;
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* name = SDL_GetDisplayName(0);
        info.name = Utf8ToCodePage(driver ? driver : "");
        info.description = Utf8ToCodePage(name ? name : "");
        out->push_back(info);
        return true;
    }

    bool OpenDriver(const DisplayGuid& guid) override {
        return guid.IsZero() && SDL_GetNumVideoDisplays() >= 1;
    }

    bool GetDeviceIdentifier(const DisplayGuid&, DisplayDeviceIdentifier*) override {
        return false;
    }

    bool ListModes(const DisplayGuid& guid, std::vector<DisplayMode>* out) override {
        DisplayMode desktop;
        if (!guid.IsZero() || !GetDesktopMode(&desktop)) {
            return false;
        }
        const int count = SDL_GetNumDisplayModes(0);
        if (count < 1) {
            return false;
        }
        // Every size once at the desktop's depth and once at 16 bits, which the frames are.
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(0, i, &mode) != 0) {
                return false;
            }
            // The offscreen driver lists its one mode without a size: the desktop's.
            if (mode.w <= 0 || mode.h <= 0) {
                mode.w = static_cast<int>(desktop.width);
                mode.h = static_cast<int>(desktop.height);
            }
            for (u32 bits : {desktop.bits, 16u}) {
                const DisplayMode entry{static_cast<u32>(mode.w), static_cast<u32>(mode.h), bits};
                if (std::find(out->begin(), out->end(), entry) == out->end()) {
                    out->push_back(entry);
                }
            }
        }
        return true;
    }

    bool GetDesktopMode(DisplayMode* out) override {
        SDL_DisplayMode mode;
        if (SDL_GetNumVideoDisplays() < 1 || SDL_GetDesktopDisplayMode(0, &mode) != 0) {
            return false;
        }
        *out = {static_cast<u32>(mode.w), static_cast<u32>(mode.h), Bits(mode)};
        return true;
    }

    u32 GetLayout16() override { return g_layoutForTesting; }

    bool CreateWindow(const std::string& titleUtf8, u32 width, u32 height, bool fullScreenForm,
                      u32 layout) override {
        const bool headless = HeadlessDriver();
        if (headless) {
            // Window memory stays plain memory, without a hidden renderer behind it.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
        const Uint32 flags = SDL_WINDOW_HIDDEN | (fullScreenForm ? SDL_WINDOW_BORDERLESS : 0);
        const int place = fullScreenForm ? 0 : static_cast<int>(SDL_WINDOWPOS_CENTERED);
        auto make = [&] {
            m_window = SDL_CreateWindow(titleUtf8.c_str(), place, place, static_cast<int>(width),
                                        static_cast<int>(height), flags);
            return m_window != nullptr;
        };
        if (!make()) {
            return false;
        }
        m_layout = layout;
        m_frameFormat = layout == kLayout555 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565;
        // A window cannot mix its surface with a renderer, nor give a surface back, so the
        // road is chosen here. Presents wait for the vertical blank where the system has one:
        // a window on a desktop keeps an accelerated renderer that waits for it. Windows
        // without one (headless drivers have no screen, nothing to accelerate and no blank)
        // take their window surface, which the frames are converted into directly; the loop
        // runs unpaced there. A full-screen window keeps a renderer, which letterboxes.
        m_vsync = false;
        if (!fullScreenForm && !headless) {
            m_renderer = SDL_CreateRenderer(m_window, -1,
                                            SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
            SDL_RendererInfo info;
            // A renderer named by the user's hint comes whatever it is: a software one
            // gives way to the window surface, on a fresh window that no renderer touched.
            if (m_renderer && (SDL_GetRendererInfo(m_renderer, &info) != 0 ||
                               (info.flags & SDL_RENDERER_ACCELERATED) == 0)) {
                SDL_DestroyRenderer(m_renderer);
                m_renderer = nullptr;
                SDL_DestroyWindow(m_window);
                if (!make()) {
                    return false;
                }
            }
            m_vsync = m_renderer != nullptr;
        }
        if (!fullScreenForm && !m_renderer && !OpenWindowSurface()) {
            // A surface of a form not written here, taken for nothing: a new window, shown
            // through a renderer.
            if (m_surfaceRoad) {
                m_surfaceRoad = false;
                SDL_DestroyWindow(m_window);
                if (!make()) {
                    return false;
                }
            }
        }
        if (!m_surfaceRoad && !m_renderer) {
            if (headless) {
                m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
            } else {
                m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_PRESENTVSYNC);
                m_vsync = m_renderer != nullptr;
            }
            if (!m_renderer) {
                m_renderer = SDL_CreateRenderer(m_window, -1, 0);
            }
            if (!m_renderer) {
                DestroyWindow();
                return false;
            }
        }
        if (m_renderer && !OpenTexture(width, height)) {
            DestroyWindow();
            return false;
        }
        m_width = width;
        m_height = height;
        m_mouseX = 0;
        m_mouseY = 0;
        m_fullScreen = false;
        FillScreen({0, 0, static_cast<i32>(width), static_cast<i32>(height)}, 0);
        return true;
    }

    void DestroyWindow() override {
        if (m_texture) {
            SDL_DestroyTexture(m_texture);
            m_texture = nullptr;
        }
        if (m_renderer) {
            SDL_DestroyRenderer(m_renderer);
            m_renderer = nullptr;
        }
        m_surfaceRoad = false;
        if (m_window) {
            SDL_DestroyWindow(m_window);
            m_window = nullptr;
            // Nothing of the window is left to report.
            SDL_PumpEvents();
            SDL_FlushEvent(SDL_WINDOWEVENT);
            SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
        }
        m_fullScreen = false;
    }

    void SetWindowForm(bool fullScreen) override {
        if (!m_window) {
            return;
        }
        SDL_SetWindowBordered(m_window, fullScreen ? SDL_FALSE : SDL_TRUE);
        if (!fullScreen && !m_fullScreen) {
            SDL_SetWindowSize(m_window, static_cast<int>(m_width), static_cast<int>(m_height));
            SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }

    void SetTitle(const std::string& utf8) override {
        if (m_window) {
            SDL_SetWindowTitle(m_window, utf8.c_str());
        }
    }

    bool EnterFullScreen(u32 width, u32 height, u32) override {
        // A window that shows its own surface has no renderer to scale a frame up.
        if (!m_window || !m_renderer ||
            SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
            return false;
        }
        // The frame keeps its size: the renderer scales it up, letterboxed, and gives
        // mouse positions in its pixels.
        SDL_RenderSetLogicalSize(m_renderer, static_cast<int>(width), static_cast<int>(height));
        m_fullScreen = true;
        Present(nullptr);
        return true;
    }

    void LeaveFullScreen() override {
        if (!m_window || !m_fullScreen) {
            return;
        }
        SDL_SetWindowFullscreen(m_window, 0);
        SDL_RenderSetLogicalSize(m_renderer, 0, 0);
        m_fullScreen = false;
    }

    bool UpdateScreen(const u8* bits, i32 pitch, const SurfaceRect& source, i32 x, i32 y) override {
        const SDL_Rect place{x, y, source.right - source.left, source.bottom - source.top};
        sTarget target;
        if (!OpenTarget(place, &target)) {
            return false;
        }
        const u8* from = bits + static_cast<i64>(source.top) * pitch + source.left * 2;
        ConvertFrame(from, pitch, m_layout, target.pixels, target.pitch, m_form, target.place.w,
                     target.place.h);
        return CloseTarget(target);
    }

    bool FillScreen(const SurfaceRect& rect, u16 value) override {
        const SDL_Rect place{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
        sTarget target;
        if (!OpenTarget(place, &target)) {
            return false;
        }
        const u32 shown = ConvertFramePixel(value, m_layout, m_form);
        for (int row = 0; row < target.place.h; ++row) {
            u8* line = target.pixels + static_cast<i64>(row) * target.pitch;
            if (m_form == FrameForm::Copy16) {
                std::fill_n(reinterpret_cast<u16*>(line), target.place.w, static_cast<u16>(shown));
            } else {
                std::fill_n(reinterpret_cast<u32*>(line), target.place.w, shown);
            }
        }
        return CloseTarget(target);
    }

    void ShowSystemCursor(bool visible) override {
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    }

    void ReleaseCapture() override { SDL_CaptureMouse(SDL_FALSE); }

    void PumpEvents() override {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            Translate(event);
        }
    }

    bool PushEvent(WindowEvent kind, i32 x, i32 y) override {
        if (!m_window) {
            return false;
        }
        SDL_Event event = {};
        const Uint32 id = SDL_GetWindowID(m_window);
        switch (kind) {
        case WindowEvent::Motion:
            event.type = SDL_MOUSEMOTION;
            event.motion.windowID = id;
            event.motion.x = x;
            event.motion.y = y;
            break;
        case WindowEvent::Wheel:
            event.type = SDL_MOUSEWHEEL;
            event.wheel.windowID = id;
            event.wheel.y = y;
            event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
            break;
        default:
            event.type = SDL_WINDOWEVENT;
            event.window.windowID = id;
            event.window.event = kind == WindowEvent::Close         ? SDL_WINDOWEVENT_CLOSE
                                 : kind == WindowEvent::Expose      ? SDL_WINDOWEVENT_EXPOSED
                                 : kind == WindowEvent::FocusGained ? SDL_WINDOWEVENT_FOCUS_GAINED
                                                                    : SDL_WINDOWEVENT_FOCUS_LOST;
            break;
        }
        return SDL_PushEvent(&event) == 1;
    }

    std::string GetRendererName() override {
        std::string name;
        if (m_surfaceRoad) {
            name = "window surface";
        } else {
            SDL_RendererInfo info;
            if (!m_renderer || SDL_GetRendererInfo(m_renderer, &info) != 0) {
                return "";
            }
            name = info.name ? info.name : "";
            if (m_vsync && (info.flags & SDL_RENDERER_PRESENTVSYNC)) {
                name += ", vsync";
            }
        }
        name += std::string(", ") + FormName(m_shownFormat);
        name += m_form == FrameForm::Copy16 ? ", plain copy" : ", converted";
        return name;
    }

    // What the window shows now, in the format it is kept in.
    bool ReadBack(ScreenImage* out) {
        if (!m_window || !out) {
            return false;
        }
        out->form = m_form;
        out->width = m_width;
        out->height = m_height;
        const int bytes = SDL_BYTESPERPIXEL(m_shownFormat);
        out->pitch = static_cast<i32>(m_width) * bytes;
        out->pixels.assign(static_cast<size_t>(out->pitch) * m_height, 0);
        if (m_surfaceRoad) {
            SDL_Surface* surface = SDL_GetWindowSurface(m_window);
            if (!surface || surface->w < static_cast<int>(m_width) ||
                surface->h < static_cast<int>(m_height)) {
                return false;
            }
            for (u32 y = 0; y < m_height; ++y) {
                std::memcpy(&out->pixels[static_cast<size_t>(y) * out->pitch],
                            static_cast<const u8*>(surface->pixels) +
                                static_cast<i64>(y) * surface->pitch,
                            static_cast<size_t>(out->pitch));
            }
            return true;
        }
        return SDL_RenderReadPixels(m_renderer, nullptr, m_shownFormat, out->pixels.data(),
                                    out->pitch) == 0;
    }

    SDL_Window* Window() const { return m_window; }

    void ShowWindow(bool show) override { ShowSdlWindow(m_window, show); }
    bool GetWorkArea(SurfaceRect* out) override { return GetSdlWorkArea(out); }
    void MoveWindow(i32 x, i32 y) override { MoveSdlWindow(m_window, x, y); }
    void SetCapture() override { SetSdlCapture(true); }
    void SetTextInput(bool on) override { SetSdlTextInput(on); }
    void SetTextInputRect(const SurfaceRect& rect) override { SetSdlTextInputRect(rect); }
    bool PushInput(const InputEvent& input) override { return PushSdlInput(m_window, input); }
    void* CreatePointer(const CursorImage& image) override { return CreateSdlPointer(image); }
    void* CreateStockPointer(u32 code) override { return CreateSdlStockPointer(code); }
    void ShowPointer(void* pointer) override { ShowSdlPointer(pointer); }
    void FreePointer(void* pointer) override { FreeSdlPointer(pointer); }

private:
    // Where an update of the frame goes: the place cut to the screen, its first pixel and
    // the pitch of its rows.
    struct sTarget {
        SDL_Rect place;
        u8* pixels = nullptr;
        int pitch = 0;
    };

    // The frames' own format or one of the 32-bit forms.
    bool Writable(Uint32 format, FrameForm* form) const {
        if (format == m_frameFormat) {
            *form = FrameForm::Copy16;
            return true;
        }
        return FormOf(format, form);
    }

    bool OpenWindowSurface() {
        FrameForm form;
        if (!Writable(SDL_GetWindowPixelFormat(m_window), &form)) {
            return false;
        }
        // The window's memory itself, not a renderer's texture standing in for it.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_Surface* surface = SDL_GetWindowSurface(m_window);
        if (!surface) {
            return false;
        }
        m_surfaceRoad = true;
        m_shownFormat = surface->format->format;
        return Writable(m_shownFormat, &m_form);
    }

    bool OpenTexture(u32 width, u32 height) {
        // The window's own format when it is one the frames convert into, or the frames'
        // own: the renderer then only copies.
        Uint32 format = SDL_GetWindowPixelFormat(m_window);
        FrameForm form = FrameForm::Copy16;
        if (!Writable(format, &form)) {
            SDL_RendererInfo info;
            format = m_frameFormat;
            form = FrameForm::Copy16;
            if (SDL_GetRendererInfo(m_renderer, &info) == 0 && info.num_texture_formats > 0 &&
                FormOf(info.texture_formats[0], &form)) {
                format = info.texture_formats[0];
            }
        }
        m_texture = SDL_CreateTexture(m_renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                      static_cast<int>(width), static_cast<int>(height));
        m_shownFormat = format;
        m_form = form;
        return m_texture != nullptr;
    }

    bool OpenTarget(const SDL_Rect& place, sTarget* out) {
        out->place = place;
        if (m_surfaceRoad) {
            SDL_Surface* surface = m_window ? SDL_GetWindowSurface(m_window) : nullptr;
            if (!surface) {
                return false;
            }
            // A surface smaller than the frame shows what fits.
            SDL_Rect all{0, 0, surface->w, surface->h};
            if (!SDL_IntersectRect(&place, &all, &out->place)) {
                return false;
            }
            if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
                return false;
            }
            out->pitch = surface->pitch;
            out->pixels = static_cast<u8*>(surface->pixels) +
                          static_cast<i64>(out->place.y) * surface->pitch +
                          static_cast<i64>(out->place.x) * surface->format->BytesPerPixel;
            return true;
        }
        void* pixels = nullptr;
        if (!m_texture || SDL_LockTexture(m_texture, &place, &pixels, &out->pitch) != 0) {
            return false;
        }
        out->pixels = static_cast<u8*>(pixels);
        return true;
    }

    bool CloseTarget(const sTarget& target) {
        if (m_surfaceRoad) {
            SDL_Surface* surface = SDL_GetWindowSurface(m_window);
            if (surface && SDL_MUSTLOCK(surface)) {
                SDL_UnlockSurface(surface);
            }
            return Present(&target.place);
        }
        SDL_UnlockTexture(m_texture);
        return Present(nullptr);
    }

    // Shows the frame: the changed rect of the window surface, or the renderer's copy of
    // the whole texture.
    bool Present(const SDL_Rect* changed) {
        if (m_surfaceRoad) {
            return SDL_UpdateWindowSurfaceRects(m_window, changed, 1) == 0;
        }
        if (m_fullScreen) {
            SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
            SDL_RenderClear(m_renderer);
        }
        if (SDL_RenderCopy(m_renderer, m_texture, nullptr, nullptr) != 0) {
            return false;
        }
        SDL_RenderPresent(m_renderer);
        return true;
    }

    bool Ours(Uint32 windowId) const { return m_window && windowId == SDL_GetWindowID(m_window); }

    void Translate(const SDL_Event& event) {
        switch (event.type) {
        case SDL_QUIT:
            PostQuitMessage(0);
            break;
        case SDL_WINDOWEVENT:
            if (!Ours(event.window.windowID)) {
                break;
            }
            switch (event.window.event) {
            case SDL_WINDOWEVENT_EXPOSED:
                PostToMainWindow(kMsgPaint, 0, 0);
                break;
            case SDL_WINDOWEVENT_MOVED:
                PostToMainWindow(kMsgMove, 0, 0);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                PostToMainWindow(kMsgSize, 0, PointParam(event.window.data1, event.window.data2));
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                PostToMainWindow(kMsgActivate, 1, 0);
                PostToMainWindow(kMsgActivateApp, 1, 0);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                PostToMainWindow(kMsgActivate, 0, 0);
                PostToMainWindow(kMsgActivateApp, 0, 0);
                break;
            case SDL_WINDOWEVENT_CLOSE:
                PostToMainWindow(kMsgClose, 0, 0);
                break;
            default:
                break;
            }
            break;
        case SDL_MOUSEMOTION:
            if (!Ours(event.motion.windowID)) {
                break;
            }
            // Letterbox bars lie outside the frame: positions stay in its pixels.
            m_mouseX = std::clamp<i32>(event.motion.x, 0, static_cast<i32>(m_width) - 1);
            m_mouseY = std::clamp<i32>(event.motion.y, 0, static_cast<i32>(m_height) - 1);
            NoteMousePosition(m_mouseX, m_mouseY);
            PostToMainWindow(kMsgMouseMove, MouseFlags(event.motion.state),
                             PointParam(m_mouseX, m_mouseY));
            break;
        case SDL_MOUSEWHEEL: {
            if (!Ours(event.wheel.windowID)) {
                break;
            }
            i32 notches = event.wheel.y;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                notches = -notches;
            }
            const u16 delta =
                static_cast<u16>(static_cast<i16>(std::clamp(notches, -273, 273) * 120));
            const Word flags = MouseFlags(SDL_GetMouseState(nullptr, nullptr));
            PostToMainWindow(kMsgMouseWheel, static_cast<Word>(delta) << 16 | flags,
                             PointParam(m_mouseX, m_mouseY));
            break;
        }
        default:
            if (m_window) {
                TranslateSdlInput(event, SDL_GetWindowID(m_window));
            }
            break;
        }
    }

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_texture = nullptr;
    u32 m_width = 0;
    u32 m_height = 0;
    i32 m_mouseX = 0;
    i32 m_mouseY = 0;
    bool m_fullScreen = false;
    bool m_vsync = false;
    // How frames reach the screen: the window surface (else the renderer's texture), in
    // which format, converted how.
    bool m_surfaceRoad = false;
    u32 m_layout = kLayout565;
    Uint32 m_frameFormat = SDL_PIXELFORMAT_RGB565;
    Uint32 m_shownFormat = SDL_PIXELFORMAT_RGB565;
    FrameForm m_form = FrameForm::Copy16;
};

SdlDisplay& TheSdlDisplay() {
    static SdlDisplay* display = new SdlDisplay; // used until the process ends
    return *display;
}

} // namespace

DisplaySystem* SdlDisplaySystem() {
    return &TheSdlDisplay();
}

// The parent of the message boxes, so that they show above a full-screen window.
SDL_Window* SdlMainWindow() {
    return TheSdlDisplay().Window();
}

bool ReadScreenForTesting(ScreenImage* out) {
    return TheSdlDisplay().ReadBack(out);
}

void SetFrameLayoutForTesting(u32 layout) {
    g_layoutForTesting = layout;
}

} // namespace plat
