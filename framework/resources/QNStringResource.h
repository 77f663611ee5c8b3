// The string resource (type 0x2026960B), the kind that holds every user-interface text,
// and its factory.
#pragma once

#include "QNPersistResource.h"
#include "QNPersistResourceFactory.h"

#include "framework/core/QNString.h"

enum : u32 {
    kQNResTypeString = 0x2026960B,
    kCLSID_QNStringResourceFactory = 0x00436EB4,
};

// Its text is the resource's content; its count is the resource part's.
class cQNStringResource : public cQNString, public cQNPersistResource {
public:
    cQNStringResource() = default;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
};

class cQNStringResourceFactory : public cQNPersistResourceFactory {
public:
    bool CreateResource(u32 type, u32 iid, void** out) override;
    bool DoRead(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) override;
    bool DoWrite(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) override;
};
