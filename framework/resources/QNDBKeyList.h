// An ordered set of resource keys: what segments and the resource manager hold.
#pragma once

#include "QNResKey.h"

#include "framework/core/QNUnknown.h"

#include <vector>

enum : u32 {
    kIID_IQNDBKeyList = 0x00199656,
    kCLSID_QNDBKeyList = 0x801ED267,
};

// The callback's answer is not used.
using QNDBKeyCallback = bool (*)(const sQNResKey* key, void* context);

class cIQNDBKeyList : public cIQNUnknown {
public:
    virtual bool AddAll(cIQNDBKeyList* other) = 0;
    virtual bool AddKey(const sQNResKey* key) = 0;
    virtual bool RemoveKey(const sQNResKey* key) = 0;
    virtual bool Clear() = 0;
    virtual void ForEach(QNDBKeyCallback callback, void* context) = 0;
    virtual bool Contains(const sQNResKey* key) = 0;
    virtual u32 GetCount() = 0;
    // Null for an index of GetCount or more.
    virtual const sQNResKey* KeyAt(u32 index) = 0;

protected:
    ~cIQNDBKeyList() = default;
};

class cQNDBKeyList : public cIQNDBKeyList, public cQNRefCounted {
public:
    cQNDBKeyList() = default;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool AddAll(cIQNDBKeyList* other) override;
    bool AddKey(const sQNResKey* key) override;
    bool RemoveKey(const sQNResKey* key) override;
    bool Clear() override;
    void ForEach(QNDBKeyCallback callback, void* context) override;
    bool Contains(const sQNResKey* key) override;
    u32 GetCount() override;
    const sQNResKey* KeyAt(u32 index) override;

private:
    // Kept sorted by QNResKeyLess, without duplicates; KeyAt is an index into it.
    std::vector<sQNResKey> m_keys;
};
