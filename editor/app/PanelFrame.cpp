/*
 * Free functions, without state of their own, that make a frame window for a handler, set window
 * flags, compare a rectangle with a buffer, and fetch images and texts. What they hand out as a
 * pointer carries a reference that the caller must release.
 */
#include "PanelFrame.h"

#include "EditorApp.h"
#include "EditorControls.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/resources/QNImageRef.h"
#include "framework/windows/IUIFrameWin.h"
#include "framework/windows/QNWin.h"

cIUIFrameWin* CreateHandlerFrame(cIQNWinHandler* handler, u32 setStyles, u32 clearStyles) {
    cIQNCOM* com = QNCOM();
    void* made = nullptr;
    if (!com || !com->CreateInstance(kCLSID_UIFrameWin, kIID_IUIFrameWin, &made) || !made) {
        return nullptr;
    }
    auto* frame = static_cast<cIUIFrameWin*>(made);
    cQNWin* window = frame->GetWindow();
    window->SetOwnBuffer(true);
    // One SetStyle call per bit; the shift past bit 31 gives 0 and ends the loop. A bit in both
    // masks ends up cleared, as the clearing comes second.
    for (u32 bit = 1; bit != 0; bit <<= 1) {
        if (setStyles & bit) {
            frame->SetStyle(bit, true);
        }
        if (clearStyles & bit) {
            frame->SetStyle(bit, false);
        }
    }
    // A frame without its handler is released here, so the caller gets either an attached frame or
    // null.
    if (!frame->AttachHandler(handler)) {
        frame->Release();
        return nullptr;
    }
    return frame;
}

void SetPanelBufferFlags(cQNWin* window) {
    window->SetOwnBuffer(true);
    for (u32 flag : {QNWIN_OWNBUFFER, QNWIN_KEYED, QNWIN_CLEARBEFOREDRAW, QNWIN_PIXELHIT}) {
        window->SetFlags(flag, true);
    }
}

// A buffer of 64 x 32 is covered by {0, 0, 64, 32} but not by {1, 0, 64, 32}; a null buffer never
// is. The 64-bit casts keep a negative edge negative in the comparison.
bool RectCoversBuffer(const sQNRect& rect, cQNBuffer* buffer) {
    return buffer && rect.left <= 0 && rect.top <= 0 &&
           static_cast<i64>(rect.right) >= static_cast<i64>(buffer->GetWidth()) &&
           static_cast<i64>(rect.bottom) >= static_cast<i64>(buffer->GetHeight());
}

cQNBuffer* LoadPanelImage(u32 instance) {
    cQNImageRef image(instance, kPanelImageGroup, 0, sQNPixelFormat(4));
    if (!image.IsValid()) {
        // The panel goes on without it (a plain button, no picture); the pack is damaged.
        if (cEditorApp* app = GetEditorApp()) {
            app->ReportMissing("image", KeyText(kEditorImageType, kPanelImageGroup, instance));
        }
        return nullptr;
    }
    auto* buffer = static_cast<cQNBuffer*>(image.GetImage());
    // The caller's own reference, taken before the local image reference goes out of scope.
    buffer->AddRef();
    return buffer;
}

bool PanelText(u32 id, cQNString& out) {
    bool valid = false;
    out = EditorText(id, &valid);
    if (!valid) {
        // Whatever came back for an invalid id is replaced by an empty string.
        out = cQNString();
    }
    return valid;
}
