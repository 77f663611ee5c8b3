// The wrapper of the flipping primary: a front surface and one back buffer, which is
// the wrapped surface that everything draws into.
#pragma once

#include "QNDD3DSurface.h"

class cQNDDFlipSurface : public cQNDD3DSurface {
public:
    cQNDDFlipSurface() = default;
    ~cQNDDFlipSurface() override;

    // Releases the front, and the chain with it.
    bool Release() override;
    // Restores the front, which restores the chain; tells no owner and asks no redraw.
    bool Restore() override;
    // Flips the front, restoring the chain once when it was lost.
    bool Flip() override;

    // Locks of the front; while they are held the wrapper's memory is the front's.
    virtual bool LockFront();
    virtual bool UnlockFront();
    // Copies between the back buffer and the front: the pixels as they are, whatever blit
    // state the wrapper carries for blits from it (a key or a mirror would keep the frame
    // from the screen).
    virtual bool CopyBetween(const sQNRect* sourceRect, const sQNRect* destRect, bool toFront);
    virtual bool CreateFlipping(const sQNPixelFormat* format);

    i32 GetFrontLockCount() const { return m_frontLockCount; }

private:
    i32 m_frontLockCount = 0;
    u8* m_backBits = nullptr;
    i32 m_backPitch = 0;
};
