// The image codec of the library "Graven.dll": reads ".bmp" and ".tga" files into new
// 32-bit ARGB pixel buffers. Its callers reach it only through the COM object, by the
// class id and the interface below.
#pragma once

#include "framework/core/QNString.h"
#include "framework/core/QNUnknown.h"
#include "framework/graphics/QNRect.h"

class cQNBuffer;

enum : u32 {
    kCLSID_GravenImageCodec = 0xA2FFB5D4,
    kIID_IGravenImageCodec = 0x02FFBB61,
};

class cIGravenImageCodec : public cIQNUnknown {
public:
    // Two operations that nothing calls; both answer false.
    virtual bool Reserved1() = 0;
    virtual bool Reserved2() = 0;
    // Reads the file (a Windows-shaped path; the extension chooses the format) into a new
    // image of pixel format 10 with one reference for the caller, made through the
    // program's display, and rect {0, 0, width, height}. Bitmaps are opaque (alpha 0xFF).
    // On failure false with *image null.
    virtual bool Read(const cQNString& path, cQNBuffer** image, sQNRect* rect) = 0;

protected:
    ~cIGravenImageCodec() = default;
};

// The codec object: one per read, counted in the library's live references.
class cGravenImageCodec : public cQNRefCounted, public cIGravenImageCodec {
public:
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Reserved1() override;
    bool Reserved2() override;
    bool Read(const cQNString& path, cQNBuffer** image, sQNRect* rect) override;
};
