// The holder of one user-interface image, fetched by group and instance through the
// resource manager in the pixel format that the holder asks of the image loader.
#pragma once

#include "QNResKey.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNPixelFormat.h"

class cQNImageRef {
public:
    // loaderOption is the loader's memory type; the loader keeps both settings for every
    // later load, while an image already cached comes back as it was first made.
    cQNImageRef(u32 instance, u32 group, u32 loaderOption, sQNPixelFormat format);
    cQNImageRef(const cQNImageRef&) = delete;
    cQNImageRef& operator=(const cQNImageRef&) = delete;
    virtual ~cQNImageRef();

    bool IsValid() const { return m_image != nullptr; }
    // The held image without a reference for the caller; null when there is none.
    cIQNBuffer* GetImage() const { return m_image; }

private:
    cIQNBuffer* m_image = nullptr; // one reference
    sQNResKey m_key;
};
