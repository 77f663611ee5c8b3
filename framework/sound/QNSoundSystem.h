// The sound system: a service of the framework object, created on the heap by it. It keeps
// the registry of sounds by id that the window toolkit plays from; devices, loading and
// mixing are not here yet.
#pragma once

#include "framework/core/QNCriticalSection.h"
#include "framework/core/QNString.h"
#include "framework/core/QNSystemService.h"

#include <unordered_map>

enum : u32 {
    kIID_IQNSound = 0x206077D2,
};

// One sound, in its table's order up to the id. Until sounds are built every operation
// answers false or 0; a sound of the registry overrides at least GetId and Play.
class cIQNSound : public cIQNUnknown {
public:
    virtual bool Init();
    virtual bool Shutdown();
    virtual bool SetSource(const char* text, u32 length, u32 kind);
    virtual bool SetSource(cIQNString* name, u32 kind);
    // volume 0..1024; mode 1 restarts a sound that is playing.
    virtual bool Play(i32 volume, bool loop, i32 mode);
    virtual bool IsPlaying();
    virtual bool Stop();
    virtual bool StopAll();
    virtual u32 GetLoadState();
    virtual u32 GetState();
    virtual u32 GetStreamThreshold();
    virtual bool SetStreamThreshold(u32 bytes);
    virtual bool SetLoadKind(u32 kind);
    virtual u32 GetBufferCount();
    virtual u32 GetId();

protected:
    ~cIQNSound() = default;
};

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

    // The registry, under its lock. AddSound files the sound without a reference of its own;
    // an id already held answers false.
    bool AddSound(cIQNSound* sound);
    // Releases the sound when asked; false for an id not held.
    bool RemoveSound(u32 id, bool release);
    // No reference added.
    cIQNSound* GetSound(u32 id);
    // The sound's Play (volume, loop, 1); false for an id not held.
    bool PlaySound(u32 id, i32 volume, bool loop);

    cIQNSystemService* GetService() { return this; }

private:
    cQNCriticalSection m_lock;
    std::unordered_map<u32, cIQNSound*> m_sounds;
};
