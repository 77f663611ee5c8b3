// The wrapper of a Z-buffer surface.
#pragma once

#include "QNDDSurface.h"

struct sQNZFormat;

class cQNDDZBufferSurface : public cQNDDSurface {
public:
    cQNDDZBufferSurface() = default;
    ~cQNDDZBufferSurface() override = default;

    // Detaches first.
    bool Release() override;
    // A depth fill of the low 16 bits.
    bool Fill(u32 value, const sQNRect* rect) override;

    // False, without a device call, when already created or the depth is not above 0.
    virtual bool Create(u32 width, u32 height, const sQNZFormat* zFormat, i32 memoryType);
    // Undoes the attachment to the surface it was told of (SetAttachedTo).
    virtual bool Detach();
    virtual void SetAttachedTo(cQNDDSurface* surface);

    cQNDDSurface* GetAttachedTo() const { return m_attachedTo; }

private:
    cQNDDSurface* m_attachedTo = nullptr;
};
