// Commands: objects that a caller fills with arguments, executes and reads results from,
// made by class id through the application's command providers.
#pragma once

#include "QNUnknown.h"

class cQNVariant;

enum : u32 { kIID_IQNCommand = 0x006856F7 };

// Called for each entry of a pair list, in order.
using QNCommandPairCallback = void (*)(u32 first, u32 second, QNWord data);

// Arguments and results are queues, first in, first out; a pushed variant gets a reference
// of the command's own, a popped one hands its reference to the caller.
class cIQNCommand : public cIQNUnknown {
public:
    virtual bool PushArgument(cQNVariant* value) = 0;
    virtual bool PopArgument(cQNVariant** out) = 0;
    virtual u32 ArgumentCount() = 0;
    virtual bool ForEachArgumentPair(QNCommandPairCallback callback, QNWord data) = 0;
    virtual bool PushResult(cQNVariant* value) = 0;
    virtual bool PopResult(cQNVariant** out) = 0;
    virtual u32 ResultCount() = 0;
    virtual bool ForEachResultPair(QNCommandPairCallback callback, QNWord data) = 0;
    virtual bool Execute() = 0;
    virtual bool AddArgumentPair(u32 first, u32 second) = 0;
    virtual bool AddResultPair(u32 first, u32 second) = 0;

protected:
    ~cIQNCommand() = default;
};
