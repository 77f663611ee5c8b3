#include "QNDisplayW95.h"

cQNDisplayW95::cQNDisplayW95() : cQNSystemService(kPriorityDisplay) {}

cQNDisplayW95::~cQNDisplayW95() = default;

bool cQNDisplayW95::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNDisplay) {
        *out = static_cast<cIQNDisplay*>(this);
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

u32 cQNDisplayW95::Release() {
    return ReleaseNoDelete();
}

// No main window yet: the display draws nothing.
cIQNWin* cQNDisplayW95::GetMainWindow() {
    return nullptr;
}

cQNWinMainW95* cQNDisplayW95::GetMainWindowObject() {
    return nullptr;
}

bool cQNDisplayW95::CreateBuffer(cQNBuffer** out) {
    if (out) {
        *out = nullptr;
    }
    return false;
}

bool cQNDisplayW95::CreateBuffer(u32, void** out) {
    if (out) {
        *out = nullptr;
    }
    return false;
}

bool cQNDisplayW95::IsSystemMemoryBuffers() {
    return false;
}

void cQNDisplayW95::SetSystemMemoryBuffers(bool) {}

cIQNDisplayBuffer* cQNDisplayW95::GetDisplayBuffer() {
    return nullptr;
}

sQNPixelFormat* cQNDisplayW95::GetPixelFormat(sQNPixelFormat* out) {
    return out;
}

sQNDisplayMode* cQNDisplayW95::GetDesktopMode(sQNDisplayMode* out) {
    return out;
}

sQNDisplayMode* cQNDisplayW95::GetRequestedMode(sQNDisplayMode* out) {
    return out;
}

bool cQNDisplayW95::IsFullScreen() {
    return false;
}

bool cQNDisplayW95::IsPalettized() {
    return false;
}

void cQNDisplayW95::GetWindowRect(sQNRect*) {}

bool cQNDisplayW95::PresentFrame() {
    return true;
}

i32 cQNDisplayW95::ShowMessageBox(cIQNString&, cIQNString&) {
    return 0;
}

u32 cQNDisplayW95::GetFreeVideoMemory(u32) {
    return 0;
}

u32 cQNDisplayW95::GetTotalVideoMemory(u32) {
    return 0;
}

u32 cQNDisplayW95::GetVideoMemory(u32, bool) {
    return 0;
}

void cQNDisplayW95::Reserved22() {}

bool cQNDisplayW95::GetDirectXVersion(u32*, u32*) {
    return false;
}

u32 cQNDisplayW95::GetDriverCount() {
    return 0;
}

bool cQNDisplayW95::GetDriverText(cIQNString*, cIQNString*, u32) {
    return false;
}

bool cQNDisplayW95::GetCurrentDriverText(cIQNString*, cIQNString*) {
    return false;
}

i32 cQNDisplayW95::ShowSoftwareCursor(bool) {
    return 0;
}

void cQNDisplayW95::SetCursor(cQNBuffer*, u16, u16) {}

bool cQNDisplayW95::IsSystemCursorUsable() {
    return false;
}

u32 cQNDisplayW95::MakeColor(u8, u8, u8) {
    return 0;
}

bool cQNDisplayW95::RGBToPixelOut(u16*, u8, u8, u8) {
    return false;
}

bool cQNDisplayW95::PixelToRGB(u16, u8*, u8*, u8*) {
    return false;
}

bool cQNDisplayW95::ConvertPixel(u16*, u32, u32) {
    return false;
}

void cQNDisplayW95::GetStatistics(float*) {}

void cQNDisplayW95::GetFrameRate10(float*) {}

void cQNDisplayW95::GetFrameRate100(float*) {}

void cQNDisplayW95::GetFrameRate1000(float*) {}

void cQNDisplayW95::SetRequestedMode(const sQNDisplayMode*) {}

void cQNDisplayW95::SetReservedFlag(u8) {}

void cQNDisplayW95::SetWindowed(bool) {}

void cQNDisplayW95::SetTextureMemoryReserve(u32) {}

void cQNDisplayW95::SetRequestedDriver(const u8*) {}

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

cIQNDisplay* cQNDisplayW95::GetDisplay() {
    return this;
}

bool cQNDisplayW95::Reserved5() {
    return true;
}

bool cQNDisplayW95::IsBufferInVideoMemory() {
    return false;
}

// No device is open yet, so no surface can be made.
plat::SurfaceDevice* cQNDisplayW95::GetDirectDraw() {
    return nullptr;
}

plat::SurfaceCaps* cQNDisplayW95::GetCaps() {
    return nullptr;
}

void cQNDisplayW95::SetCooperativeLevel(bool) {}

void cQNDisplayW95::RefreshCooperativeLevel() {}

bool cQNDisplayW95::IsPrimaryDriver() {
    return true;
}

bool cQNDisplayW95::IsSecondaryDriver() {
    return false;
}

void cQNDisplayW95::RedrawAll() {}

std::vector<sQNDisplayDriver>* cQNDisplayW95::GetDrivers() {
    return nullptr;
}

sQNDisplayDriver* cQNDisplayW95::GetCurrentDriver() {
    return nullptr;
}

bool cQNDisplayW95::Init() {
    return true;
}

bool cQNDisplayW95::Shutdown() {
    return true;
}

i32 cQNDisplayW95::EnterGDIMode() {
    return ++m_gdiCount;
}

i32 cQNDisplayW95::LeaveGDIMode() {
    return --m_gdiCount;
}
