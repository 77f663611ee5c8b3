// Shows a pixel buffer, copied or blended with an opacity.
#pragma once

#include "QNWin.h"

enum : u32 {
    kCLSID_QNWinBitmap = 0x82FE68C4,
    kIID_IQNWinBitmap = 0xC12CEA13,
};

enum : u32 {
    QNBITMAP_PASSMOUSE = 0x1,
};

class cIQNWinBitmap : public cIQNUnknown {
public:
    virtual cQNWin* GetWindow() = 0;
    virtual void SetBuffer(cQNBuffer* buffer) = 0;
    virtual void SetBlend(u8 on, float opacity) = 0;
    virtual bool TestFlags(u32 mask) = 0;
    virtual void SetFlag(u32 mask, bool on) = 0;

protected:
    // Protected and not virtual, so outside code cannot delete through an interface pointer and
    // gives it up with Release.
    ~cIQNWinBitmap() = default;
};

// The bitmap's flags answer through the interface, the window's through the window.
class cQNWinBitmapFlags : public cIQNWinBitmap {
public:
    // cQNWin has a TestFlags too. Making this one final and forwarding it gives cQNWinBitmap a
    // separate name to override, so the two sets of flags stay apart.
    bool TestFlags(u32 mask) final { return TestBitmapFlags(mask); }

protected:
    virtual bool TestBitmapFlags(u32 mask) = 0;
    ~cQNWinBitmapFlags() = default;
};

class cQNWinBitmap : public cQNWin, public cQNWinBitmapFlags {
public:
    cQNWinBitmap();

    using cQNWin::SetRect;

    using cQNWin::TestFlags;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool DoMessage(const sQNMessage* event) override;
    bool Init() override;
    bool Shutdown() override;
    void SetRect(i32 left, i32 top, i32 right, i32 bottom) override;
    bool Draw() override;
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    ~cQNWinBitmap() override;

    cQNWin* GetWindow() override;
    void SetBuffer(cQNBuffer* buffer) override;
    void SetBlend(u8 on, float opacity) override;
    void SetFlag(u32 mask, bool on) override;

    // Returned without an added reference, so a caller that keeps it past the next SetBuffer or
    // Shutdown needs its own AddRef.
    cQNBuffer* GetBuffer() const { return m_buffer; }
    const sQNRect& GetSourceRect() const { return m_source; }

protected:
    bool TestBitmapFlags(u32 mask) override;

private:
    void SourceFrom(const sQNRect& rect);

    cQNBuffer* m_buffer = nullptr;
    u8 m_blend = 0;
    // Read only while m_blend is nonzero.
    float m_opacity = 0.5f;
    // Left and top stay 0, so right and bottom are also the width and height to copy.
    sQNRect m_source{0, 0, 0, 0};
    u32 m_bitmapFlags = 0;
};

cIQNUnknown* QNCreateWinBitmap();
