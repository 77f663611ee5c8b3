// Commands: objects that a caller fills with arguments, executes and reads results from,
// made by class id through the application's chain of command providers.
#pragma once

#include "QNUnknown.h"

class cQNVariant;

enum : u32 { kIID_IQNCommand = 0x006856F7 };

using QNCommandPairCallback = bool (*)(u32 first, u32 second, void* data);

class cIQNCommand : public cIQNUnknown {
public:
    // The queue holds a reference of its own on each variant.
    virtual bool PushArgument(cQNVariant* value) = 0;
    // The first argument with its reference, for the caller to release.
    virtual bool PopArgument(cQNVariant** out) = 0;
    virtual u32 ArgumentCount() = 0;
    virtual bool ForEachArgumentPair(QNCommandPairCallback callback, void* data) = 0;
    virtual bool PushResult(cQNVariant* value) = 0;
    virtual bool PopResult(cQNVariant** out) = 0;
    virtual u32 ResultCount() = 0;
    virtual bool ForEachResultPair(QNCommandPairCallback callback, void* data) = 0;
    virtual bool Execute() = 0;
    virtual bool AddArgumentPair(u32 first, u32 second) = 0;
    virtual bool AddResultPair(u32 first, u32 second) = 0;

protected:
    ~cIQNCommand() = default;
};
