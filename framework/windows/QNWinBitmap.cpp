/*
 * Draws a shared pixel buffer in a window, either copied without blending or alpha blended into
 * the draw rectangle. SetBuffer, SetRect and Init recompute the source rectangle through
 * SourceFrom, and Draw works from that stored result. The buffer is reference counted: SetBuffer
 * takes a reference, and Shutdown or the next SetBuffer gives it back.
 */
#include "QNWinBitmap.h"

#include "QNWinLabel.h"

#include "framework/graphics/QNBuffer.h"

#include <algorithm>
#include <new>

cQNWinBitmap::cQNWinBitmap() = default;

cQNWinBitmap::~cQNWinBitmap() {
    cQNWinBitmap::Shutdown();
}

bool cQNWinBitmap::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinBitmap) {
        *out = static_cast<cIQNWinBitmap*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

u32 cQNWinBitmap::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinBitmap::Release() {
    return cQNWin::Release();
}

bool cQNWinBitmap::DoMessage(const sQNMessage* event) {
    return QNPassEventToParent(this, event, (m_bitmapFlags & QNBITMAP_PASSMOUSE) != 0);
}

bool cQNWinBitmap::OnKeyDown(u32 key, u32 modifiers) {
    return SendMessage(GetNotifyTarget(), kQNEventKeyDown, key, modifiers, 0);
}

bool cQNWinBitmap::OnKeyUp(u32 key, u32 modifiers) {
    return SendMessage(GetNotifyTarget(), kQNEventKeyUp, key, modifiers, 0);
}

bool cQNWinBitmap::Init() {
    if (!IsInitialized()) {
        SourceFrom({0, 0, GetWidth(), GetHeight()});
    }
    return cQNWin::Init();
}

bool cQNWinBitmap::Shutdown() {
    if (m_buffer) {
        m_buffer->Release();
        // The destructor calls Shutdown again, so clearing the pointer keeps the reference from
        // being released twice.
        m_buffer = nullptr;
    }
    return cQNWin::Shutdown();
}

void cQNWinBitmap::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    cQNWin::SetRect(left, top, right, bottom);
    SourceFrom(GetRectRef());
}

void cQNWinBitmap::SourceFrom(const sQNRect& rect) {
    // The source starts at 0,0 wherever the window stands. A 200 by 100 window over a 64 by 128
    // buffer gives a source of 64 by 100.
    m_source = {0, 0, rect.right - rect.left, rect.bottom - rect.top};
    if (m_buffer) {
        m_source.right = std::min(m_source.right, static_cast<i32>(m_buffer->GetWidth()));
        m_source.bottom = std::min(m_source.bottom, static_cast<i32>(m_buffer->GetHeight()));
    }
}

cQNWin* cQNWinBitmap::GetWindow() {
    return this;
}

void cQNWinBitmap::SetBuffer(cQNBuffer* buffer) {
    // Taking the new reference first keeps the buffer alive when the same one is set again. Null
    // just detaches the old buffer.
    if (buffer) {
        buffer->AddRef();
    }
    if (m_buffer) {
        m_buffer->Release();
    }
    m_buffer = buffer;
    SourceFrom(GetRectRef());
    Invalidate();
}

void cQNWinBitmap::SetBlend(u8 on, float opacity) {
    m_blend = on;
    m_opacity = opacity;
    Invalidate();
}

bool cQNWinBitmap::TestBitmapFlags(u32 mask) {
    return (m_bitmapFlags & mask) != 0;
}

void cQNWinBitmap::SetFlag(u32 mask, bool on) {
    m_bitmapFlags = on ? (m_bitmapFlags | mask) : (m_bitmapFlags & ~mask);
}

bool cQNWinBitmap::Draw() {
    cQNBuffer* target = GetDrawTarget();
    // Lock comes last in the test, so this early return leaves nothing to unlock.
    if (!m_buffer || !target || !target->Lock(0x10)) {
        return true;
    }
    const sQNRect& draw = GetDrawRectRef();
    if (m_blend) {
        target->AlphaBlit(m_buffer, &m_source, &draw, m_opacity);
    } else {
        // The source begins at 0,0, so its right and bottom serve as width and height here.
        const sQNRect to{draw.left, draw.top, draw.left + m_source.right,
                         draw.top + m_source.bottom};
        target->Blit(m_buffer, &m_source, &to, nullptr);
    }
    target->Unlock(0x10);
    return true;
}

cIQNUnknown* QNCreateWinBitmap() {
    auto* bitmap = new (std::nothrow) cQNWinBitmap();
    return bitmap ? static_cast<cIQNWin*>(bitmap) : nullptr;
}
