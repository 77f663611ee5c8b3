// The frame window of the user-interface library, as the program and its panels reach it:
// made by class id, it keeps margins, an optional caption bar and left bar, a background,
// and hands its events to a handler first.
#pragma once

#include "IQNWinHandler.h"

class cQNBuffer;

enum : u32 {
    kCLSID_UIFrameWin = 0xA2A79FD0,
    kCLSID_UIFrameWinAlt = 0x4386D516,
    kIID_IUIFrameWin = 0xA2A79FD1,
    kIID_IUIFrameWinAlt = 0x5386D516,
    // Through the message server, {id, frame window id}: re-apply the size limits.
    kUIMsgApplySizeLimits = 0xA2BF8AD4,
};

// Frame styles, set and tested one bit at a time.
enum : u32 {
    UIFRAME_MOVABLE = 0x1,
    UIFRAME_RESIZABLE = 0x2,
    UIFRAME_ESCCLOSES = 0x4,
    UIFRAME_BUTTONA = 0x10,
    UIFRAME_BUTTONB = 0x20,
    UIFRAME_BUTTONC = 0x40,
    UIFRAME_DISABLEA = 0x100,
    UIFRAME_DISABLEB = 0x200,
    UIFRAME_DISABLEC = 0x400,
    UIFRAME_NOCAPTION = 0x1000,
    UIFRAME_NOBACKGROUND = 0x2000,
    UIFRAME_NOBORDER = 0x4000,
    UIFRAME_NODRAW = 0x8000,
    UIFRAME_LEFTBAR = 0x10000,
};

// The frame's own children; a handler gives its controls other ids.
enum : u32 {
    kUIFrameCaptionBarID = 0x42B7C351,
    kUIFrameLeftBarID = 0x42B7C352,
    kUIFrameButtonA = 0x42B7C353,
    kUIFrameButtonC = 0x42B7C354,
    kUIFrameButtonB = 0x42B7C355,
};

// Background modes.
enum : u32 {
    kUIBackgroundTile = 0,
    kUIBackgroundBlit = 1,
    kUIBackgroundNineCell = 2,
};

// Unless said, every operation answers true.
class cIUIFrameWin : public cIQNUnknown {
public:
    // The frame as a window, without a reference.
    virtual cQNWin* GetWindow() = 0;
    virtual u32 GetClassID() = 0;
    virtual bool TestStyle(u32 mask) = 0;
    virtual bool SetStyle(u32 mask, bool on) = 0;
    virtual bool SetHandler(cIQNWinHandler* handler) = 0;
    // Index 0 is the user data; any other index answers false.
    virtual bool SetData(u32 index, QNWord value) = 0;
    virtual bool GetData(u32 index, QNWord* out) = 0;
    virtual bool GetClientRect(sQNRect* out) = 0;
    // The frame keeps one horizontal and one vertical margin: left and top (0 to 255).
    virtual bool SetBorders(i32 left, i32 top, i32 right, i32 bottom) = 0;
    virtual bool GetBorders(i32* left, i32* top, i32* right, i32* bottom) = 0;
    virtual bool AttachHandler(cIQNWinHandler* handler) = 0;
    virtual bool SetBackground(u32 mode, cQNBuffer* image) = 0;
    // The image without a reference.
    virtual bool GetBackground(u32* mode, cQNBuffer** image) = 0;
    virtual bool SetUserData(QNWord value) = 0;
    virtual QNWord GetUserData() = 0;
    virtual bool SetMargins(u8 x, u8 y) = 0;
    virtual bool GetMargins(u8* x, u8* y) = 0;
    // False when a child has the id or the panel cannot be made or added.
    virtual bool AddPanel(u32 id, u8 dock, u8 borderFlags, const sQNRect& rect) = 0;
    virtual bool AddSeparator(u32 id, i32 y) = 0;
    virtual bool RemovePanel(u32 id) = 0;

protected:
    ~cIUIFrameWin() = default;
};
