// The sound system: a service of the framework object, created on the heap by it.
#pragma once

#include "framework/core/QNSystemService.h"

class cQNSoundSystem : public cIQNSystemService {
public:
    cQNSoundSystem();
    cQNSoundSystem(const cQNSoundSystem&) = delete;
    cQNSoundSystem& operator=(const cQNSoundSystem&) = delete;
    virtual ~cQNSoundSystem();

    // No count and no running flag of its own: the framework owns and deletes it.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    i32 GetPriority() override;
    bool IsRunning() override;
    void SetRunning(bool running) override;
    bool Init() override;
    bool Tick(u32 n) override;
    void Install() override;
    bool Shutdown() override;

    cIQNSystemService* GetService() { return this; }
};
