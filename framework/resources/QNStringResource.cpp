/*
 * Makes string resources and moves their text to and from a record stream. The factory receives a
 * generic resource, and StringOf turns it into its text part, refusing null and other types.
 * DoRead and DoWrite then hand that text to the stream and give back the reference StringOf took.
 */
#include "QNStringResource.h"

namespace {

// The resource's string part with a reference, when it is a string resource.
cIQNString* StringOf(cIQNPersistResource* resource) {
    if (!resource || *resource->GetType() != kQNResTypeString) {
        return nullptr;
    }
    cIQNString* text = nullptr;
    if (!resource->QueryInterface(kIID_IQNString, reinterpret_cast<void**>(&text))) {
        return nullptr;
    }
    return text;
}

} // namespace

bool cQNStringResource::QueryInterface(u32 iid, void** out) {
    // Answered here so that the pointer is the resource part; other ids go to the string part.
    if (out && iid == kIID_IQNPersistResource) {
        *out = static_cast<cIQNPersistResource*>(this);
        AddRef();
        return true;
    }
    return cQNString::QueryInterface(iid, out);
}

u32 cQNStringResource::AddRef() {
    return cQNPersistResource::AddRef();
}

u32 cQNStringResource::Release() {
    return cQNPersistResource::Release();
}

bool cQNStringResourceFactory::CreateResource(u32 type, u32 iid, void** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    if (type != kQNResTypeString) {
        return false;
    }
    auto* resource = new cQNStringResource();
    if (resource->QueryInterface(iid, out)) {
        return true;
    }
    // A failed query took no reference, so the object is deleted directly.
    delete resource;
    return false;
}

bool cQNStringResourceFactory::DoRead(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) {
    cIQNString* text = StringOf(resource);
    if (!text) {
        return false;
    }
    const bool ok = stream && stream->ReadString(text);
    // Runs for a null stream too, or the reference would leak.
    text->Release();
    return ok;
}

bool cQNStringResourceFactory::DoWrite(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) {
    cIQNString* text = StringOf(resource);
    if (!text) {
        return false;
    }
    const bool ok = stream && stream->WriteString(text);
    text->Release();
    return ok;
}
