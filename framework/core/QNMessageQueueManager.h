// Names message queues by id, so that unrelated parts can share one; a framework
// service of priority 0.
#pragma once

#include "QNMessageQueue.h"
#include "QNSystemService.h"

#include <map>

enum : u32 { kIID_IQNMessageQueueManager = 0xB1085722 };

class cIQNMessageQueueManager : public cIQNUnknown {
public:
    // No reference is added. Unknown id: out := null, false.
    virtual bool GetQueue(u32 id, cQNMessageQueue** out) = 0;
    // Takes over the caller's reference; false when the id is taken.
    virtual bool AddQueue(u32 id, cQNMessageQueue* queue) = 0;
    // A new empty queue whose one reference the manager holds; false when the id is taken.
    virtual bool CreateQueue(u32 id) = 0;
    // The first entry in id order that holds the queue.
    virtual bool RemoveQueueObject(cQNMessageQueue* queue, bool release) = 0;
    virtual bool RemoveQueue(u32 id, bool release) = 0;
    virtual bool RemoveAll(bool release) = 0;
    virtual u32 Count() = 0;

protected:
    ~cIQNMessageQueueManager() = default;
};

class cQNMessageQueueManager : public cIQNMessageQueueManager, public cQNSystemService {
public:
    cQNMessageQueueManager();
    // Forgets the remaining entries without releasing their queues.
    ~cQNMessageQueueManager() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;

    bool Init() override;
    bool Shutdown() override;

    bool GetQueue(u32 id, cQNMessageQueue** out) override;
    bool AddQueue(u32 id, cQNMessageQueue* queue) override;
    bool CreateQueue(u32 id) override;
    bool RemoveQueueObject(cQNMessageQueue* queue, bool release) override;
    bool RemoveQueue(u32 id, bool release) override;
    bool RemoveAll(bool release) override;
    u32 Count() override;

private:
    std::map<u32, cQNMessageQueue*> m_queues;
};
