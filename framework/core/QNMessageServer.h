// The system's notification hub: messages by id to registered targets, sent at once or
// posted from any thread and delivered at the next idle tick.
#pragma once

#include "QNCriticalSection.h"
#include "QNUnknown.h"

#include <deque>
#include <vector>

enum : u32 { kIID_QNMessageServer = 0xC1085722 };

// Words are pointer-wide: window events and notifications carry pointers in them.
// Numbers go in and out through u32/i32.
struct sQNMessage {
    u32 id;
    QNWord a;
    QNWord b;
    QNWord c;
};

class cIQNMessageTarget : public cIQNUnknown {
public:
    virtual bool DoMessage(const sQNMessage* message) = 0;

protected:
    ~cIQNMessageTarget() = default;
};

class cQNMessageQueue;

class cQNMessageServer : public cIQNUnknown {
public:
    cQNMessageServer();
    cQNMessageServer(const cQNMessageServer&) = delete;
    cQNMessageServer& operator=(const cQNMessageServer&) = delete;

    bool QueryInterface(u32 iid, void** out) override;
    // A member of the framework object: both answer 1 and never destroy it.
    u32 AddRef() override;
    u32 Release() override;
    // Delivers at once to every target of m->id, in the order they registered. Targets may
    // send, post, register and unregister from DoMessage; changes count from the next
    // message on.
    virtual bool Dispatch(const sQNMessage* m);
    // Any thread. front: before every waiting message.
    virtual bool Post(const sQNMessage* m, bool front = false);
    // Takes one reference on the target; registering twice for one id registers once.
    virtual bool AddNotification(cIQNMessageTarget* target, u32 id);
    // Releases the registration's reference.
    virtual bool RemoveNotification(cIQNMessageTarget* target, u32 id);
    virtual void* Reserved1(u32);
    virtual void* Reserved2(u32);
    virtual void* Reserved3();
    // Takes no reference: a target that is posted to cancels its posts before it goes.
    virtual void PostTo(const sQNMessage* m, cIQNMessageTarget* target);
    virtual void CancelPostsTo(cIQNMessageTarget* target);
    // Delivers every posted message, those posted meanwhile included, then the targeted
    // messages that waited when the pass began.
    virtual bool Pump(u32 ignored);
    // Forgets registrations and waiting messages without calling any target.
    virtual ~cQNMessageServer();

private:
    struct sRegistration {
        u32 id;
        std::vector<cIQNMessageTarget*> targets; // in registration order
    };
    struct sPending {
        bool add;
        cIQNMessageTarget* target;
        u32 id;
    };
    struct sTargeted {
        cIQNMessageTarget* target;
        sQNMessage message;
    };

    sRegistration* Find(u32 id);
    sRegistration* FindOrMake(u32 id);
    void RemoveEntry(u32 id);
    void Rehash(u32 buckets);
    void ApplyPending();
    void FlushPending();

    cQNCriticalSection m_lockA; // registrations, pending list, walk depth
    cQNCriticalSection m_lockB; // posted queue
    cQNCriticalSection m_lockC; // targeted list, delivery budget
    cQNMessageQueue* m_posted;
    u32 m_walkDepth = 0;
    bool m_applying = false;
    std::deque<sPending> m_pending;
    std::vector<std::vector<sRegistration>> m_buckets;
    u32 m_idCount = 0;
    i32 m_budget = 0;
    std::deque<sTargeted> m_targeted;
};
