// A thread-safe double-ended queue of message records.
#pragma once

#include "QNCriticalSection.h"
#include "QNEvent.h"
#include "QNMessageServer.h"

#include <deque>

enum : u32 { kIID_QNMessageQueue = 0x5A1 };

class cQNMessageQueue : public cIQNUnknown {
public:
    cQNMessageQueue();
    cQNMessageQueue(const cQNMessageQueue&) = delete;
    cQNMessageQueue& operator=(const cQNMessageQueue&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    // Destroys the queue at its last reference.
    u32 Release() override;
    virtual void PushBack(const sQNMessage* m);
    virtual void PushFront(const sQNMessage* m);
    virtual bool RemoveFirstWithId(u32 id);
    virtual bool RemoveFirstEqual(const sQNMessage* m);
    virtual bool RemoveLastWithId(u32 id);
    virtual bool RemoveLastEqual(const sQNMessage* m);
    virtual u32 RemoveAllWithId(u32 id);
    virtual u32 RemoveAllEqual(const sQNMessage* m);
    virtual u32 Clear();
    virtual u32 FrontId();
    virtual u32 BackId();
    virtual bool ContainsId(u32 id);
    // The record in place: valid until it is removed.
    virtual const sQNMessage* PeekFront();
    virtual const sQNMessage* PeekBack();
    virtual bool Contains(const sQNMessage* m);
    virtual u32 PopFrontId();
    virtual u32 PopBackId();
    virtual bool RemoveId(u32 id);
    virtual bool PopFront(sQNMessage* out);
    virtual bool PopBack(sQNMessage* out);
    virtual bool Remove(const sQNMessage* m);
    // The waiting pops try, then wait up to 1000 ms for a push, and try again. Records
    // with id 0 are dropped by the id forms.
    virtual u32 WaitPopFrontId();
    virtual u32 WaitPopBackId();
    virtual bool WaitPopFront(sQNMessage* out);
    virtual bool WaitPopBack(sQNMessage* out);
    virtual u32 Count();
    virtual ~cQNMessageQueue();

private:
    void Pushed(); // under the lock, after a record was added

    std::deque<sQNMessage> m_records;
    u32 m_count = 0;
    cQNCriticalSection m_lock;
    cQNEvent m_notEmpty{false};
    u32 m_refCount = 0;
};

// All four fields in full.
bool QNMessagesEqual(const sQNMessage& a, const sQNMessage& b);
