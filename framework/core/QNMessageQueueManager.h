// Names message queues by id; a framework service of priority 0.
#pragma once

#include "QNSystemService.h"

enum : u32 { kIID_IQNMessageQueueManager = 0xB1085722 };

class cIQNMessageQueueManager : public cIQNUnknown {
protected:
    ~cIQNMessageQueueManager() = default;
};

class cQNMessageQueueManager : public cIQNMessageQueueManager, public cQNSystemService {
public:
    cQNMessageQueueManager();
    ~cQNMessageQueueManager() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;

    bool Init() override;
    bool Shutdown() override;
};
