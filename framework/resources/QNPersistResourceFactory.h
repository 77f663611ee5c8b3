// Factories: the maker, reader and writer of one resource type.
#pragma once

#include "QNDBRecord.h"
#include "QNPersistResource.h"

enum : u32 { kIID_IQNPersistResourceFactory = 0x8019966F };

class cIQNPersistResourceFactory : public cIQNUnknown {
public:
    virtual bool CreateFromRecord(cIQNDBRecord* record, u32 iid, void** out) = 0;
    virtual bool CreateResource(u32 type, u32 iid, void** out) = 0;
    virtual bool Read(cIQNPersistResource* resource, cIQNDBRecord* record) = 0;
    virtual bool Write(cIQNPersistResource* resource, cIQNDBRecord* record) = 0;
    // Reserved; false in every factory.
    virtual bool Reserved(u32) = 0;
    virtual bool DoRead(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) = 0;
    virtual bool DoWrite(cIQNPersistResource* resource, cIQNDBSerialRecord* stream) = 0;

protected:
    ~cIQNPersistResourceFactory() = default;
};

// The record handling of every factory; each kind adds CreateResource, DoRead and DoWrite.
class cQNPersistResourceFactory : public cIQNPersistResourceFactory, public cQNRefCounted {
public:
    cQNPersistResourceFactory() = default;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool CreateFromRecord(cIQNDBRecord* record, u32 iid, void** out) override;
    bool Read(cIQNPersistResource* resource, cIQNDBRecord* record) override;
    bool Write(cIQNPersistResource* resource, cIQNDBRecord* record) override;
    bool Reserved(u32) override;
};
