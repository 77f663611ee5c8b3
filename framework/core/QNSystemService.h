// Services: long-lived framework objects started once and stopped once, by priority.
#pragma once

#include "QNLockable.h"
#include "QNUnknown.h"

class cIQNSystemService : public cIQNUnknown {
public:
    virtual i32 GetPriority() = 0;
    virtual bool IsRunning() = 0;
    virtual void SetRunning(bool running) = 0;
    virtual bool Init() = 0;
    virtual bool Tick(u32 n) = 0;
    virtual void Install() = 0;
    virtual bool Shutdown() = 0;

protected:
    ~cIQNSystemService() = default;
};

// Priorities of the services of this system.
enum : i32 {
    kPriorityCOM = 10000000,
    kPriorityDebugStream = 4000000,
    kPriorityDirectories = 2000000,
    kPriorityDisplay = 1500000,
    kPriorityResourceManager = 1000000,
    kPriorityFontService = 900000,
    kPrioritySoundSystem = 500000,
    kPriorityWinResourceManager = 0,
    kPriorityMessageQueueManager = 0,
    kPriorityApplication = -2000000,
};

class cQNSystemService : public cIQNSystemService {
public:
    explicit cQNSystemService(i32 priority);
    cQNSystemService(const cQNSystemService&) = delete;
    cQNSystemService& operator=(const cQNSystemService&) = delete;
    virtual ~cQNSystemService();

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    // Deletes at the last reference; the services of this system replace it by
    // ReleaseNoDelete, since each is owned by another object.
    u32 Release() override;
    i32 GetPriority() override;
    bool IsRunning() override;
    void SetRunning(bool running) override;
    bool Tick(u32 n) override;
    void Install() override;

    u32 ReleaseNoDelete();
    u32 GetRefCount() const { return m_count; }

protected:
    cQNLockable m_lock;

private:
    u32 m_count = 0;
    i32 m_priority;
    bool m_running = false;
};
