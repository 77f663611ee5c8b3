/*
 * Fetches one image in its constructor and gives it back in its destructor. The loader behind the
 * image type's factory first gets the memory type and pixel format, then the manager is asked for
 * the image; a failed step leaves m_image null.
 */
#include "QNImageRef.h"

#include "QNLocalizedString.h"

#include "framework/graphics/QNImageLoader.h"

cQNImageRef::cQNImageRef(u32 instance, u32 group, u32 loaderOption, sQNPixelFormat format) {
    m_key = {kQNResTypeImage, group, instance};
    cIQNPersistResourceManager* manager = QNResourceManager();
    if (!manager) {
        return;
    }
    cIQNPersistResourceFactory* factory = nullptr;
    if (!manager->GetFactoryForType(kQNResTypeImage, &factory) || !factory) {
        return;
    }
    cIQNImageLoader* loader = nullptr;
    if (factory->QueryInterface(kIID_IQNImageLoader, reinterpret_cast<void**>(&loader)) && loader) {
        // Set before GetResource, so that a load made there uses them.
        loader->SetMemoryType(loaderOption);
        loader->SetPixelFormat(format.code, format.bits);
        loader->Release();
        void* image = nullptr;
        if (manager->GetResource(&m_key, kIID_IQNBuffer, &image)) {
            m_image = static_cast<cIQNBuffer*>(image);
        }
    }
    factory->Release();
}

cQNImageRef::~cQNImageRef() {
    if (m_image) {
        m_image->Release();
    }
}
