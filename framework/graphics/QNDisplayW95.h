// The display service and the two interfaces through which it is reached.
#pragma once

#include "IQNMainWindow.h"
#include "QNDisplayBuffer.h"
#include "QNPixelFormat.h"
#include "QNRect.h"

#include "framework/core/QNCriticalSection.h"
#include "framework/core/QNString.h"
#include "framework/core/QNSystemService.h"
#include "platform/PlatDisplay.h"
#include "platform/PlatSurface.h"

#include <vector>

// Declares a display service that code reaches through two reference-counted interfaces: one for
// general use of the window, buffers, modes, cursor and colours, the other for the parts that need
// the surface device itself. A shared base class holds state such as the cursor image, window
// rectangle and counters, and the concrete class adds drivers, modes, the display buffer and frame
// timing. Init has to succeed before the service counts as running, and driver devices opened for
// listing modes stay open until Shutdown. A holder of one interface gets the other through
// QueryInterface with the ids below.
class cIQNFramework;
class cIQNWin;
class cQNBuffer;

// The underlying type is fixed to u32 so that the ids match the iid parameters of QueryInterface
// and CreateBuffer without conversion.
enum : u32 {
    kCLSID_QNDisplay = 0x20732180,
    kIID_IQNDisplay = 0x0073283C,
    kIID_IQNDirectDrawDisplay = 0x030980FD,
};

struct sQNDisplayMode {
    u32 width = 0;
    u32 height = 0;
    u32 bits = 0;
};

// Plain value type with no destructor of its own. Copying an entry copies the raw device pointer,
// and destroying one leaves the device open, so two copies can name the same device and it must be
// closed through just one of them.
struct sQNDisplayDriver {
    cQNString name;
    cQNString description;
    u64 version = 0;
    u8 guid[16] = {};                          // all zero for the primary display driver
    plat::DisplayDevice* directDraw = nullptr; // lists the modes; open until shut-down
    std::vector<sQNDisplayMode> modes;
};

// The order of the virtual methods is part of the contract: inserting, removing or moving one
// shifts the table slots of those after it and breaks callers built against the old layout. Add
// new methods at the end.
class cIQNDisplay : public cIQNUnknown {
public:
    virtual cIQNWin* GetMainWindow() = 0;
    virtual cIQNMainWindow* GetMainWindowObject() = 0;
    virtual bool CreateBuffer(cQNBuffer** out) = 0;
    // The void pointer carries no type, so the caller must read the result as exactly the
    // interface that iid names. With several base classes, another interface of the same object
    // can lie at a different address.
    virtual bool CreateBuffer(u32 iid, void** out) = 0;
    virtual bool IsSystemMemoryBuffers() = 0;
    virtual void SetSystemMemoryBuffers(bool on) = 0;
    virtual cIQNDisplayBuffer* GetDisplayBuffer() = 0;
    virtual sQNPixelFormat* GetPixelFormat(sQNPixelFormat* out) = 0;
    virtual sQNDisplayMode* GetDesktopMode(sQNDisplayMode* out) = 0;
    virtual sQNDisplayMode* GetRequestedMode(sQNDisplayMode* out) = 0;
    virtual bool IsFullScreen() = 0;
    virtual bool IsPalettized() = 0;
    virtual void GetWindowRect(sQNRect* out) = 0;
    virtual bool PresentFrame() = 0;
    virtual i32 ShowMessageBox(cIQNString& text, cIQNString& caption) = 0;
    virtual u32 GetFreeVideoMemory(u32 kind) = 0;
    virtual u32 GetTotalVideoMemory(u32 kind) = 0;
    virtual u32 GetVideoMemory(u32 kind, bool free) = 0;
    // Holds its slot in the table. The number is the one-based position, counting QueryInterface,
    // AddRef and Release first: 3 inherited, then 18 methods from GetMainWindow to GetVideoMemory,
    // which makes this the 22nd.
    virtual void Reserved22() = 0;
    virtual bool GetDirectXVersion(u32* major, u32* minor) = 0;
    virtual u32 GetDriverCount() = 0;
    virtual bool GetDriverText(cIQNString* text, cIQNString* description, u32 index) = 0;
    virtual bool GetCurrentDriverText(cIQNString* text, cIQNString* description) = 0;
    virtual i32 ShowSoftwareCursor(bool show) = 0;
    virtual void SetCursor(cQNBuffer* image, u16 hotX, u16 hotY) = 0;
    virtual bool IsSystemCursorUsable() = 0;
    virtual u32 MakeColor(u8 r, u8 g, u8 b) = 0;
    virtual bool RGBToPixelOut(u16* out, u8 r, u8 g, u8 b) = 0;
    virtual bool PixelToRGB(u16 pixel, u8* r, u8* g, u8* b) = 0;
    // The pixel argument is both input and result, so a caller that still needs the old value must
    // keep its own copy.
    virtual bool ConvertPixel(u16* pixel, u32 from, u32 to) = 0;
    // The pointer carries no length, so the caller must supply the full array; a single float, as
    // the frame rate methods take, is too small.
    virtual void GetStatistics(float* out) = 0; // three floats
    virtual void GetFrameRate10(float* out) = 0;
    virtual void GetFrameRate100(float* out) = 0;
    virtual void GetFrameRate1000(float* out) = 0;
    virtual void SetRequestedMode(const sQNDisplayMode* mode) = 0;
    virtual void SetReservedFlag(u8 value) = 0;
    virtual void SetWindowed(bool windowed) = 0;
    virtual void SetTextureMemoryReserve(u32 bytes) = 0;
    // The pointer carries no length. The size is twice that of sQNDisplayDriver::guid, so a bare
    // guid array is too short to pass here.
    virtual void SetRequestedDriver(const u8* value) = 0; // 32 bytes
    virtual void* Reserved43() = 0;
    virtual void* Reserved44() = 0;
    virtual void* Reserved45() = 0;
    virtual void Reserved46(QNWord) = 0;
    virtual void Reserved47(QNWord) = 0;
    virtual void Reserved48(QNWord) = 0;
    virtual void Reserved49(QNWord) = 0;
    virtual void Reserved50() = 0;
    virtual u32 Reserved51() = 0;

protected:
    // Protected, so outside code cannot delete the display through this interface; a holder gives
    // up its reference with Release instead.
    ~cIQNDisplay() = default;
};

// What the pixel buffers, the surfaces and the display buffer need of the display: the
// chosen driver's surface device and its capabilities.
class cIQNDirectDrawDisplay : public cIQNUnknown {
public:
    virtual cIQNDisplay* GetDisplay() = 0;
    virtual bool Reserved5() = 0; // answers true
    virtual bool IsBufferInVideoMemory() = 0;
    virtual bool IsSystemCursorUsable() = 0;
    virtual plat::SurfaceDevice* GetDirectDraw() = 0;
    virtual plat::SurfaceCaps* GetCaps() = 0;
    virtual void SetCooperativeLevel(bool fullScreen) = 0;
    virtual void RefreshCooperativeLevel() = 0;
    virtual bool IsPrimaryDriver() = 0;
    virtual bool IsSecondaryDriver() = 0;
    virtual void RedrawAll() = 0;
    // Hands out a pointer to the vector rather than a copy. Pointers to its elements stop being
    // valid when the vector grows or is cleared, so don't keep them across either.
    virtual std::vector<sQNDisplayDriver>* GetDrivers() = 0;
    virtual sQNDisplayDriver* GetCurrentDriver() = 0;

protected:
    ~cIQNDirectDrawDisplay() = default;
};

// The service part of every display: the settings that do not depend on the system.
class cQNDisplay : public cIQNDisplay, public cQNSystemService {
public:
    cQNDisplay();
    ~cQNDisplay() override;

    // Remembers the framework object.
    bool Init() override;

protected:
    i32 m_state = 1; // 1 before Init succeeds, 0 while running, 2 during Shutdown
    bool m_systemMemoryBuffers = false;
    i32 m_cursorHideCount = 0;
    cQNBuffer* m_cursorImage = nullptr;
    u16 m_cursorWidth = 0;
    u16 m_cursorHeight = 0;
    u16 m_cursorHotX = 0;
    u16 m_cursorHotY = 0;
    sQNRect m_windowRect{0, 0, 0, 0};
    i32 m_gdiCount = 0;
    cIQNFramework* m_framework = nullptr;
};

// The display on the layer's display: drivers, modes, the full-screen rule, the main
// window and the display buffer.
class cQNDisplayW95 : public cQNDisplay, public cIQNDirectDrawDisplay {
public:
    // The main window is the framework's; without one the display starts no window.
    explicit cQNDisplayW95(cIQNMainWindow* mainWindow = nullptr);
    ~cQNDisplayW95() override;

    // The pointer written to out must first be converted to the interface asked for, because the
    // two interfaces lie at different addresses within the object.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;

    // cIQNDisplay
    cIQNWin* GetMainWindow() override;
    cIQNMainWindow* GetMainWindowObject() override;
    bool CreateBuffer(cQNBuffer** out) override;
    bool CreateBuffer(u32 iid, void** out) override;
    bool IsSystemMemoryBuffers() override;
    void SetSystemMemoryBuffers(bool on) override;
    cIQNDisplayBuffer* GetDisplayBuffer() override;
    sQNPixelFormat* GetPixelFormat(sQNPixelFormat* out) override;
    sQNDisplayMode* GetDesktopMode(sQNDisplayMode* out) override;
    sQNDisplayMode* GetRequestedMode(sQNDisplayMode* out) override;
    bool IsFullScreen() override;
    bool IsPalettized() override;
    void GetWindowRect(sQNRect* out) override;
    bool PresentFrame() override;
    i32 ShowMessageBox(cIQNString& text, cIQNString& caption) override;
    u32 GetFreeVideoMemory(u32 kind) override;
    u32 GetTotalVideoMemory(u32 kind) override;
    u32 GetVideoMemory(u32 kind, bool free) override;
    void Reserved22() override;
    bool GetDirectXVersion(u32* major, u32* minor) override;
    u32 GetDriverCount() override;
    bool GetDriverText(cIQNString* text, cIQNString* description, u32 index) override;
    bool GetCurrentDriverText(cIQNString* text, cIQNString* description) override;
    i32 ShowSoftwareCursor(bool show) override;
    void SetCursor(cQNBuffer* image, u16 hotX, u16 hotY) override;
    bool IsSystemCursorUsable() override;
    u32 MakeColor(u8 r, u8 g, u8 b) override;
    bool RGBToPixelOut(u16* out, u8 r, u8 g, u8 b) override;
    bool PixelToRGB(u16 pixel, u8* r, u8* g, u8* b) override;
    bool ConvertPixel(u16* pixel, u32 from, u32 to) override;
    void GetStatistics(float* out) override;
    void GetFrameRate10(float* out) override;
    void GetFrameRate100(float* out) override;
    void GetFrameRate1000(float* out) override;
    void SetRequestedMode(const sQNDisplayMode* mode) override;
    void SetReservedFlag(u8 value) override;
    void SetWindowed(bool windowed) override;
    void SetTextureMemoryReserve(u32 bytes) override;
    void SetRequestedDriver(const u8* value) override;
    void* Reserved43() override;
    void* Reserved44() override;
    void* Reserved45() override;
    void Reserved46(QNWord) override;
    void Reserved47(QNWord) override;
    void Reserved48(QNWord) override;
    void Reserved49(QNWord) override;
    void Reserved50() override;
    u32 Reserved51() override;

    // cIQNDirectDrawDisplay
    cIQNDisplay* GetDisplay() override;
    bool Reserved5() override;
    bool IsBufferInVideoMemory() override;
    plat::SurfaceDevice* GetDirectDraw() override;
    plat::SurfaceCaps* GetCaps() override;
    void SetCooperativeLevel(bool fullScreen) override;
    void RefreshCooperativeLevel() override;
    bool IsPrimaryDriver() override;
    bool IsSecondaryDriver() override;
    void RedrawAll() override;
    std::vector<sQNDisplayDriver>* GetDrivers() override;
    sQNDisplayDriver* GetCurrentDriver() override;

    // Service operations.
    bool Init() override;
    bool Shutdown() override;
    // This and the four virtuals after it belong to neither interface, so they can be called only
    // through the concrete class, and a derived class can replace them.
    virtual cQNBuffer* NewBuffer();
    virtual void SetFullScreen(bool on);
    virtual void WaitForVerticalBlank();
    virtual i32 EnterGDIMode();
    virtual i32 LeaveGDIMode();

    i32 GetGDICount() const { return m_gdiCount; }
    i32 GetCursorHideCount() const { return m_cursorHideCount; }
    // The buffer is a member, so the pointer lives only as long as the display and must not be
    // deleted.
    cQNDisplayBuffer* GetMemberDisplayBuffer() { return &m_displayBuffer; }
    u32 GetPlatform() const { return m_platform; }

    // Tests only: the process-wide settings back to their first values.
    static void ResetSettingsForTesting();

private:
    bool EnumerateDrivers();
    bool EnumerateModes();
    void ChooseDriver();
    void DetectDirectXVersion();
    bool DriverText(const sQNDisplayDriver& driver, cIQNString* text, cIQNString* description);
    void ReleaseDrivers();
    // Has to run before DrawSoftwareCursor within a frame. If the new cursor were drawn first, the
    // pixels saved from under it would include the old cursor wherever the two places overlap, and
    // a ghost would be put back later.
    void RestoreUnderCursor();
    void DrawSoftwareCursor();

    bool m_fullScreen = true;
    sQNDisplayMode m_desktopMode;
    u32 m_directXVersion = 0;
    u32 m_platform = 0;
    bool m_systemCursorUsable = false;
    cQNCriticalSection m_modeLock;
    std::vector<sQNDisplayDriver> m_drivers;
    // Held by value, apart from the list, so changing an entry in m_drivers does not change this
    // one.
    sQNDisplayDriver m_currentDriver;
    // Members are built in declaration order, so the main window, device and capabilities declared
    // below are not yet initialised while this one is constructed. On destruction it goes before
    // the driver list above.
    cQNDisplayBuffer m_displayBuffer;
    cIQNMainWindow* m_mainWindow = nullptr;
    bool m_secondaryDriver = false;
    float m_statistics[3] = {0.0f, 0.0f, 0.0f};
    // The three sample lists start empty and their matching full flags start false, so early
    // readings have fewer samples behind them than the names suggest.
    std::vector<float> m_frameTimes10;
    std::vector<float> m_frameTimes100;
    std::vector<float> m_frameTimes1000;
    bool m_frameTimesFull10 = false;
    bool m_frameTimesFull100 = false;
    bool m_frameTimesFull1000 = false;
    u8 m_reservedFlag = 0;
    // The chosen driver's device and its capabilities, which the buffers and surfaces use.
    plat::DisplayDevice* m_device = nullptr;
    plat::SurfaceCaps m_caps;
    bool m_hasInterface4 = false;
    // The software cursor's last place in the display buffer: the pixels it covered and
    // those it left there, so that where no window draws again the next frame shows what
    // lay under it.
    sQNRect m_cursorRect{0, 0, 0, 0};
    // One u32 for each covered pixel, so a 32 by 32 cursor needs 1024 entries. Both lists are
    // needed: a pixel that no longer matches what the cursor left has been drawn over since, and
    // putting the saved value back there would damage the new picture.
    std::vector<u32> m_underCursor;
    std::vector<u32> m_drawnCursor;
};
