// The sound system: a service of the framework object, created on the heap by it. It opens
// the sound layer's default device with its primary buffer, keeps a registry of sounds by
// id, plays them on request and owns the one 3-D listener. Without a device it stays not
// initialized and every sound operation that would play does nothing and succeeds.
#pragma once

#include "QNSnd.h"

#include "framework/core/QNStopwatch.h"
#include "framework/core/QNSystemService.h"

#include <unordered_map>
#include <vector>

// Forward declarations are enough because this header uses the three classes only through
// pointers; code that calls into them needs their full headers.
class cIQNSound3D;
class cQNSnd3DListener;
class cQNEAXSupport;

// The fixed u32 type matches the iid parameter of QueryInterface, so the id passes without a cast.
enum : u32 {
    kIID_IQNSoundSystem = 0x106077D2,
};

// On common compilers the declaration order sets the vtable layout, so inserting or moving a
// method breaks callers that are not rebuilt with it.
class cIQNSoundSystem : public cIQNUnknown {
public:
    virtual bool IsInitialized() = 0;
    virtual bool IsEnabled() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual cQNSnd* GetPrimarySound() = 0;
    virtual i32 GetMasterVolume() = 0;
    virtual void SetMasterVolume(i32 volume) = 0;
    virtual bool SetPrimaryFormat(u32 bits, u32 samplesPerSec, u32 channels) = 0;
    // No id is passed, so the key for the registry has to come from the sound itself, whereas
    // RemoveSound, HasSound and PlaySound work from the bare id.
    virtual bool AddSound(cIQNSound* sound) = 0;
    virtual bool RemoveSoundObject(cIQNSound* sound, bool release) = 0;
    virtual bool RemoveSound(u32 id, bool release) = 0;
    virtual bool RemoveAllSounds(bool release) = 0;
    virtual bool HasSoundObject(cIQNSound* sound) = 0;
    virtual bool HasSound(u32 id) = 0;
    virtual cIQNSound* GetSound(u32 id) = 0;
    virtual cIQNSound* FindSound(u32 id) = 0;
    virtual u32 GetSoundCount() = 0;
    virtual void SetUpdateInterval(i32 milliseconds) = 0;
    virtual void StopUpdates() = 0;
    virtual void Update() = 0;
    virtual cIQNSound* CreateSound(cIQNString* name, u32 kind) = 0;
    virtual cIQNSound* CreateSound() = 0;
    virtual bool PlaySound(u32 id, i32 volume, bool loop) = 0;
    virtual cIQNSound3D* Create3DSound(cIQNString* name, u32 kind, bool headRelative) = 0;
    virtual cIQNSound3D* Create3DSound() = 0;
    virtual cQNSnd3DListener* GetListener() = 0;
    virtual bool SetListener(cQNSnd3DListener* listener) = 0;
    virtual bool ReleaseListener() = 0;
    virtual cQNSnd3DListener* PeekListener() = 0;
    virtual cQNEAXSupport* GetEAXSupport() = 0;
    virtual bool SetReverbPreset(i32 preset) = 0;
    virtual i32 GetReverbPreset() = 0;
    virtual bool IsDeviceUsable() = 0;
    virtual void SetDeviceUsable(bool usable) = 0;
    virtual u32 GetDeviceCount() = 0;
    virtual bool GetDeviceInfo(cIQNString* module, cIQNString* description, u32 index) = 0;
    virtual bool GetPreferredDevice(cIQNString* module, cIQNString* description) = 0;
    // Virtual, so that deleting through this interface runs the destructor of the implementing
    // class.
    virtual ~cIQNSoundSystem() = default;
    virtual void SetInitialized(bool initialized) = 0;
    virtual bool ProbeEAX() = 0;
    virtual bool Reserved1(u32 value) = 0;
    virtual void ShutdownSystem() = 0;
    virtual bool Reserved2() = 0;
};

// The two bases are separate subobjects with their own addresses. Let the compiler convert between
// them; a pointer that travels as void* has to be cast back to the very base it came from.
class cQNSoundSystem : public cIQNSoundSystem, public cIQNSystemService {
public:
    static constexpr i32 kPriority = 500000;

    cQNSoundSystem();
    // Not copyable: a copy would alias the raw device, primary sound and listener pointers held
    // below.
    cQNSoundSystem(const cQNSoundSystem&) = delete;
    cQNSoundSystem& operator=(const cQNSoundSystem&) = delete;
    ~cQNSoundSystem() override;

    // No count and no running flag of its own: the framework owns and deletes it.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;

    bool IsInitialized() override;
    bool IsEnabled() override;
    void SetEnabled(bool enabled) override;
    cQNSnd* GetPrimarySound() override;
    // 1024 without a primary sound.
    i32 GetMasterVolume() override;
    void SetMasterVolume(i32 volume) override;
    bool SetPrimaryFormat(u32 bits, u32 samplesPerSec, u32 channels) override;
    bool AddSound(cIQNSound* sound) override;
    bool RemoveSoundObject(cIQNSound* sound, bool release) override;
    bool RemoveSound(u32 id, bool release) override;
    bool RemoveAllSounds(bool release) override;
    bool HasSoundObject(cIQNSound* sound) override;
    bool HasSound(u32 id) override;
    cIQNSound* GetSound(u32 id) override;
    cIQNSound* FindSound(u32 id) override;
    u32 GetSoundCount() override;
    void SetUpdateInterval(i32 milliseconds) override;
    void StopUpdates() override;
    void Update() override;
    cIQNSound* CreateSound(cIQNString* name, u32 kind) override;
    cIQNSound* CreateSound() override;
    // Plays the sound registered under the id from its start; false for an id that
    // nothing registered. Never waits for a timer.
    bool PlaySound(u32 id, i32 volume, bool loop) override;
    cIQNSound3D* Create3DSound(cIQNString* name, u32 kind, bool headRelative) override;
    cIQNSound3D* Create3DSound() override;
    cQNSnd3DListener* GetListener() override;
    bool SetListener(cQNSnd3DListener* listener) override;
    bool ReleaseListener() override;
    cQNSnd3DListener* PeekListener() override;
    cQNEAXSupport* GetEAXSupport() override;
    bool SetReverbPreset(i32 preset) override;
    i32 GetReverbPreset() override;
    bool IsDeviceUsable() override;
    void SetDeviceUsable(bool usable) override;
    u32 GetDeviceCount() override;
    bool GetDeviceInfo(cIQNString* module, cIQNString* description, u32 index) override;
    bool GetPreferredDevice(cIQNString* module, cIQNString* description) override;
    void SetInitialized(bool initialized) override;
    bool ProbeEAX() override;
    bool Reserved1(u32 value) override;
    // Distinct from Shutdown further down: this one is declared in cIQNSoundSystem, while Shutdown
    // is not and comes in through the service side.
    void ShutdownSystem() override;
    bool Reserved2() override;

    // None of the overrides from here to Shutdown is declared in cIQNSoundSystem itself, so a
    // caller that holds only that interface cannot name Init, Tick or Shutdown.
    i32 GetPriority() override;
    bool IsRunning() override;
    void SetRunning(bool running) override;
    bool Init() override;
    bool Tick(u32 n) override;
    void Install() override;
    bool Shutdown() override;

    // The implicit conversion adjusts the address to the service base; a reinterpret_cast of the
    // object would not.
    cIQNSystemService* GetService() { return this; }
    // A reference to the live member: it shows later changes and must not be kept beyond the life
    // of the system.
    const sQNWaveFormat& GetPrimaryFormat() const { return m_primaryFormat; }

private:
    // The flag stands beside the guid because an entry may have none; test hasGuid before using
    // guid.
    struct sDevice {
        bool hasGuid = false;
        plat::SoundGuid guid;
        cQNString description;
        cQNString module;
    };

    void MakePrimaryFormat();
    bool FailInit();

    // Three independent states: a fresh object is enabled and its device counts as usable, yet it
    // is not initialized.
    bool m_enabled = true;
    bool m_initialized = false;
    bool m_deviceUsable = true;
    // Raw pointers that start null, so code that can run before a successful Init has to allow for
    // null here.
    plat::SoundDevice* m_device = nullptr;
    plat::SoundCaps* m_caps = nullptr;
    cQNSnd* m_primarySound = nullptr;
    cQNSnd3DListener* m_listener = nullptr;
    // The defaults make frames of 2 * 16 / 8 = 4 bytes and 22050 * 4 = 88200 bytes a second.
    u32 m_bits = 16;
    u32 m_samplesPerSec = 22050;
    u32 m_channels = 2;
    sQNWaveFormat m_primaryFormat;
    cQNEAXSupport* m_eax = nullptr;
    i32 m_reverbPreset = 0;
    // One entry per id, in no defined order. The map holds plain pointers, so erasing an entry
    // does not by itself release or destroy the sound.
    std::unordered_map<u32, cIQNSound*> m_sounds;
    // Any u32, 0 included, could be a cursor value, so a separate flag has to tell whether one is
    // set.
    bool m_hasCursor = false;
    u32 m_cursor = 0;
    cQNStopwatch m_updateWatch{kQNStopwatchMilliseconds, 0};
    // Signed, to hold the initial -1, which is no length of time. Check the sign before comparing
    // with an unsigned time: converted to u32, -1 becomes 4294967295.
    i32 m_updateInterval = -1;
    cQNCriticalSection m_lock;
    // Entries are held by value, so growing the vector invalidates references and pointers to
    // them.
    std::vector<sDevice> m_devices;
};

// The process-wide references that sounds consult. Before the first Init there is no
// current system, which counts as not initialized.
cQNSoundSystem* QNCurrentSoundSystem();
bool QNSoundSystemIsInitialized();
// The results are plain pointers that keep nothing alive; whoever stores one depends on the
// lifetime of the object behind it.
plat::SoundDevice* QNSoundDevice();
plat::SoundBuffer* QNPrimarySoundBuffer();
cQNSnd3DListener* QNSoundListener();
