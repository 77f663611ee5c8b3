/*
 * Owns the sound device, the primary sound, the listener and the reverb support, and keeps a
 * registry of sounds by id. Init opens the device step by step and publishes the pointers that
 * other sound code fetches through the free functions; Shutdown takes everything down, ending with
 * the device. Tick drives a periodic pass that unloads idle sounds of low priority, a few at a
 * time. Created sounds go to the caller and join the registry only through AddSound. The registry
 * has its own lock, which is let go before removed sounds are released.
 */
#include "QNSoundSystem.h"

#include "QNEAXSupport.h"
#include "QNSnd3D.h"
#include "QNSnd3DListener.h"

#include "platform/PlatDisplay.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <new>

namespace {

std::atomic<cQNSoundSystem*> g_singleton{nullptr};
// These are borrowed copies of pointers that the system object owns. They are atomic so that other
// threads can read them without a lock, but reading one adds no reference.
std::atomic<cQNSoundSystem*> g_current{nullptr};
std::atomic<plat::SoundDevice*> g_device{nullptr};
std::atomic<plat::SoundBuffer*> g_primaryBuffer{nullptr};
std::atomic<cQNSnd3DListener*> g_listener{nullptr};

// Limits how long one Update holds the registry lock.
constexpr u32 kUpdateVisits = 10;
constexpr i32 kMinUpdateInterval = 5000;

} // namespace

cQNSoundSystem* QNCurrentSoundSystem() {
    return g_current.load();
}

bool QNSoundSystemIsInitialized() {
    // Loaded once, so that the null check and the call use the same object even if the global
    // changes in between.
    cQNSoundSystem* system = g_current.load();
    return system && system->IsInitialized();
}

plat::SoundDevice* QNSoundDevice() {
    return g_device.load();
}

plat::SoundBuffer* QNPrimarySoundBuffer() {
    return g_primaryBuffer.load();
}

cQNSnd3DListener* QNSoundListener() {
    return g_listener.load();
}

cQNSoundSystem::cQNSoundSystem() {
    // May be null when memory is short; Init then fails at the capabilities step.
    m_caps = new (std::nothrow) plat::SoundCaps;
    MakePrimaryFormat();
    g_singleton = this;
}

cQNSoundSystem::~cQNSoundSystem() {
    Shutdown();
    delete m_caps;
    m_caps = nullptr;
    cQNSoundSystem* self = this;
    // Clears the global only if it still names this object, so a system created later is not
    // unhooked.
    g_singleton.compare_exchange_strong(self, nullptr);
    // A failed exchange stores the value it found in self, so self has to be set again before the
    // next one.
    self = this;
    g_current.compare_exchange_strong(self, nullptr);
}

bool cQNSoundSystem::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    if (iid == kIID_IQNUnknown || iid == kIID_IQNSoundSystem) {
        *out = static_cast<cIQNSoundSystem*>(this);
        return true;
    }
    // The object has two interface bases at different addresses. Each id must get the pointer of
    // its own base, because the receiver sees only a void pointer.
    if (iid == kIID_IQNSystemService) {
        *out = static_cast<cIQNSystemService*>(this);
        return true;
    }
    *out = nullptr;
    return false;
}

// The count is not kept: interface pointers do not extend the life of this object, and Release
// never deletes it.
u32 cQNSoundSystem::AddRef() {
    return 0;
}

u32 cQNSoundSystem::Release() {
    return 0;
}

// ---- Service ----------------------------------------------------------------------------

i32 cQNSoundSystem::GetPriority() {
    return kPrioritySoundSystem;
}

bool cQNSoundSystem::IsRunning() {
    return true;
}

void cQNSoundSystem::SetRunning(bool) {}

void cQNSoundSystem::Install() {}

void cQNSoundSystem::MakePrimaryFormat() {
    m_primaryFormat = sQNWaveFormat{};
    m_primaryFormat.formatTag = plat::kWaveFormatPcm;
    m_primaryFormat.channels = static_cast<u16>(m_channels);
    m_primaryFormat.samplesPerSec = m_samplesPerSec;
    m_primaryFormat.bitsPerSample = static_cast<u16>(m_bits);
    // Bytes for one sample across all channels: 2 channels of 16 bits give 4, and at 44100 samples
    // a second the rate below becomes 176400 bytes.
    m_primaryFormat.blockAlign = static_cast<u16>(m_channels * m_bits / 8);
    m_primaryFormat.avgBytesPerSec = m_samplesPerSec * m_primaryFormat.blockAlign;
    m_primaryFormat.extraSize = 0;
}

// Undoes a partial Init: buffer first, then the published pointers, then the device. The primary
// sound object stays and is used again by the next Init. Always returns false.
bool cQNSoundSystem::FailInit() {
    if (m_primarySound) {
        m_primarySound->ReleaseBuffer();
    }
    g_primaryBuffer = nullptr;
    g_device = nullptr;
    if (m_device) {
        m_device->Release();
        m_device = nullptr;
    }
    return false;
}

bool cQNSoundSystem::Init() {
    // Set even when sound is disabled, so that QNCurrentSoundSystem finds the object;
    // QNSoundSystemIsInitialized still reports false until the flag is set.
    g_current = this;
    // Disabled sound is no error, and a repeated Init changes nothing more.
    if (!m_enabled || m_initialized) {
        return true;
    }
    // Each step runs only if the ones before it succeeded, so every failure ends in the one
    // cleanup below.
    bool result = false;
    std::vector<plat::SoundDeviceInfo> devices;
    if (plat::EnumerateSoundDevices(&devices) == plat::kSoundOk) {
        // Emptied first, so a second Init after a shutdown does not list the devices twice.
        m_devices.clear();
        for (const plat::SoundDeviceInfo& info : devices) {
            sDevice entry;
            entry.hasGuid = info.hasGuid;
            entry.guid = info.guid;
            entry.description = cQNString(info.description.c_str());
            entry.module = cQNString(info.module.c_str());
            m_devices.push_back(entry);
        }
        result = true;
    }
    if (result && !m_primarySound) {
        m_primarySound = new (std::nothrow) cQNSnd;
        result = m_primarySound != nullptr;
    }
    if (result) {
        MakePrimaryFormat();
        m_primarySound->SetFormat(m_primaryFormat);
        result = plat::CreateSoundDevice(nullptr, &m_device) == plat::kSoundOk && m_device;
    }
    if (result) {
        if (!m_eax) {
            m_eax = new (std::nothrow) cQNEAXSupport;
        }
        // The result is ignored on purpose of this sequence: sound works without reverb support.
        ProbeEAX();
        m_reverbPreset = 0;
        result = m_caps && m_device->GetCaps(m_caps) == plat::kSoundOk;
    }
    if (result) {
        const plat::WindowHandle window = plat::GetMainWindowHandle();
        // Tries exclusive, then priority, then normal access, and stops at the first level the
        // device grants.
        result =
            m_device->SetCooperativeLevel(window, plat::kSoundCoopExclusive) == plat::kSoundOk ||
            m_device->SetCooperativeLevel(window, plat::kSoundCoopPriority) == plat::kSoundOk ||
            m_device->SetCooperativeLevel(window, plat::kSoundCoopNormal) == plat::kSoundOk;
    }
    if (result) {
        // Published before the primary buffer is created, so that sound code asking QNSoundDevice
        // finds the device.
        g_device = m_device;
        result = m_primarySound->CreatePrimaryBuffer();
    }
    if (result) {
        plat::SoundBuffer* primary = m_primarySound->GetMainBuffer();
        g_primaryBuffer = primary;
        result = primary->Play(0, 0, plat::kSoundPlayLooping) == plat::kSoundOk;
    }
    if (!result) {
        FailInit();
    }
    SetInitialized(result);
    // Only failure touches the usable flag; success leaves it as it was.
    if (!result) {
        SetDeviceUsable(false);
    }
    return result;
}

bool cQNSoundSystem::Tick(u32) {
    // An interval of -1 means updates are off, so it is tested before the conversion to unsigned.
    if (m_updateInterval != -1 && m_updateWatch.GetElapsed() > static_cast<u32>(m_updateInterval)) {
        Update();
    }
    return true;
}

// Takes things down from the users to the device they depend on: sounds, reverb, listener, primary
// sound, device. Each pointer is tested and cleared, so the destructor can call this again after
// an explicit shutdown.
bool cQNSoundSystem::Shutdown() {
    RemoveAllSounds(true);
    if (m_eax) {
        m_eax->Release();
        delete m_eax;
        m_eax = nullptr;
    }
    if (m_listener) {
        // The global goes first, so that a later QNSoundListener call gets null and not a released
        // object.
        g_listener = nullptr;
        m_listener->Release();
        m_listener = nullptr;
    }
    if (m_primarySound) {
        m_primarySound->Stop();
        g_primaryBuffer = nullptr;
        delete m_primarySound;
        m_primarySound = nullptr;
    }
    if (m_device) {
        g_device = nullptr;
        m_device->Release();
        m_device = nullptr;
    }
    SetInitialized(false);
    return true;
}

// ---- State ------------------------------------------------------------------------------

bool cQNSoundSystem::IsInitialized() {
    return m_initialized;
}

void cQNSoundSystem::SetInitialized(bool initialized) {
    m_initialized = initialized;
}

bool cQNSoundSystem::IsEnabled() {
    return m_enabled;
}

void cQNSoundSystem::SetEnabled(bool enabled) {
    m_enabled = enabled;
}

bool cQNSoundSystem::IsDeviceUsable() {
    return m_deviceUsable;
}

void cQNSoundSystem::SetDeviceUsable(bool usable) {
    m_deviceUsable = usable;
}

cQNSnd* cQNSoundSystem::GetPrimarySound() {
    return m_primarySound;
}

i32 cQNSoundSystem::GetMasterVolume() {
    return m_primarySound ? m_primarySound->GetVolume() : 1024;
}

void cQNSoundSystem::SetMasterVolume(i32 volume) {
    if (m_primarySound) {
        m_primarySound->SetVolume(volume);
    }
}

// The values are stored even when this returns false, and the next Init builds its primary format
// from them. True requires an existing primary buffer that accepts the format.
bool cQNSoundSystem::SetPrimaryFormat(u32 bits, u32 samplesPerSec, u32 channels) {
    m_bits = bits;
    m_samplesPerSec = samplesPerSec;
    m_channels = channels;
    MakePrimaryFormat();
    if (!m_primarySound) {
        return false;
    }
    m_primarySound->SetFormat(m_primaryFormat);
    plat::SoundBuffer* primary = m_primarySound->GetMainBuffer();
    return primary && primary->SetFormat(m_primaryFormat) == plat::kSoundOk;
}

// ---- Registry ---------------------------------------------------------------------------

bool cQNSoundSystem::AddSound(cIQNSound* sound) {
    if (!sound) {
        return false;
    }
    const u32 id = sound->GetId();
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    // A duplicate id is refused and the first sound stays. No reference is added here, so a caller
    // that later removes with release gives up a reference it already had.
    return m_sounds.emplace(id, sound).second;
}

bool cQNSoundSystem::RemoveSound(u32 id, bool release) {
    cIQNSound* sound;
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        auto found = m_sounds.find(id);
        if (found == m_sounds.end()) {
            return false;
        }
        sound = found->second;
        m_sounds.erase(found);
    }
    // Runs after the lock is let go, so whatever the release sets off does not happen under the
    // registry lock.
    if (release) {
        sound->Release();
    }
    return true;
}

// Searches by pointer through the whole map, for callers that do not have the id; RemoveSound
// looks the id up directly.
bool cQNSoundSystem::RemoveSoundObject(cIQNSound* sound, bool release) {
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        auto found = std::find_if(m_sounds.begin(), m_sounds.end(),
                                  [&](const auto& entry) { return entry.second == sound; });
        if (found == m_sounds.end()) {
            return false;
        }
        m_sounds.erase(found);
    }
    if (release) {
        sound->Release();
    }
    return true;
}

bool cQNSoundSystem::RemoveAllSounds(bool release) {
    std::unordered_map<u32, cIQNSound*> sounds;
    {
        cQNAutoLock<cQNCriticalSection> lock(m_lock);
        // The swap empties the registry in one step under the lock, and the releases then work on
        // the local copy.
        sounds.swap(m_sounds);
        m_hasCursor = false;
    }
    if (release) {
        for (auto& entry : sounds) {
            entry.second->Release();
        }
    }
    return true;
}

bool cQNSoundSystem::HasSoundObject(cIQNSound* sound) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    return std::any_of(m_sounds.begin(), m_sounds.end(),
                       [&](const auto& entry) { return entry.second == sound; });
}

bool cQNSoundSystem::HasSound(u32 id) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    return m_sounds.count(id) != 0;
}

// Returns a borrowed pointer or null. No reference is added, so it is good only as long as the
// sound's owner keeps it.
cIQNSound* cQNSoundSystem::GetSound(u32 id) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    auto found = m_sounds.find(id);
    return found == m_sounds.end() ? nullptr : found->second;
}

cIQNSound* cQNSoundSystem::FindSound(u32 id) {
    return GetSound(id);
}

u32 cQNSoundSystem::GetSoundCount() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    return static_cast<u32>(m_sounds.size());
}

void cQNSoundSystem::SetUpdateInterval(i32 milliseconds) {
    // Raises short intervals: 1000 becomes 5000, while 8000 stays. A negative value also becomes
    // 5000, so only StopUpdates switches updates off.
    m_updateInterval = std::max(milliseconds, kMinUpdateInterval);
    m_updateWatch.Start();
}

void cQNSoundSystem::StopUpdates() {
    m_updateInterval = -1;
    m_updateWatch.Reset();
}

// Visits up to ten sounds a call, going on where the last call stopped. With 25 sounds, the third
// call visits the last five and then the first five again. The sounds' methods run with the
// registry lock held.
void cQNSoundSystem::Update() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    m_updateWatch.Restart();
    if (m_sounds.empty()) {
        m_hasCursor = false;
        return;
    }
    // The place is remembered as an id because an iterator would not survive changes to the map
    // between calls. If that sound has been removed, the pass starts from the beginning.
    auto at = m_hasCursor ? m_sounds.find(m_cursor) : m_sounds.end();
    if (at == m_sounds.end()) {
        at = m_sounds.begin();
    }
    // Capped at the number of sounds, so none is visited twice in one pass.
    const u32 visits = std::min<u32>(static_cast<u32>(m_sounds.size()), kUpdateVisits);
    for (u32 i = 0; i < visits; ++i) {
        cIQNSound* sound = at->second;
        // Sounds of priority 8 and above keep their buffers even when idle.
        if (!sound->IsPlaying() && sound->GetPriority() < 8) {
            // Frees its buffers; it stays registered and loads again at its next play.
            sound->Unload();
        }
        if (++at == m_sounds.end()) {
            at = m_sounds.begin();
        }
    }
    m_hasCursor = true;
    // Wrapping in the loop keeps the iterator off the end, so it can be read here; it names the
    // first sound of the next pass.
    m_cursor = at->first;
}

// ---- Creation ---------------------------------------------------------------------------

cIQNSound* cQNSoundSystem::CreateSound(cIQNString* name, u32 kind) {
    auto* sound = new (std::nothrow) cQNSnd;
    if (!sound) {
        return nullptr;
    }
    // The source is set before Init runs.
    sound->SetSource(name, kind);
    sound->Init();
    // The caller receives this one reference and must release it or pass the sound to AddSound.
    // Init's result is not reported, so a non-null return says only that the object exists.
    sound->AddRef();
    return sound;
}

cIQNSound* cQNSoundSystem::CreateSound() {
    auto* sound = new (std::nothrow) cQNSnd;
    if (!sound) {
        return nullptr;
    }
    sound->Init();
    sound->AddRef();
    return sound;
}

cIQNSound3D* cQNSoundSystem::Create3DSound(cIQNString* name, u32 kind, bool headRelative) {
    auto* sound = new (std::nothrow) cQNSnd3D(name, kind, headRelative);
    if (!sound) {
        return nullptr;
    }
    sound->SetSource(name, kind);
    sound->Init();
    sound->AddRef();
    return sound;
}

cIQNSound3D* cQNSoundSystem::Create3DSound() {
    auto* sound = new (std::nothrow) cQNSnd3D;
    if (!sound) {
        return nullptr;
    }
    sound->Init();
    sound->AddRef();
    return sound;
}

bool cQNSoundSystem::PlaySound(u32 id, i32 volume, bool loop) {
    // The lock is held only for the lookup, not while the sound starts. An unknown id gives false.
    cIQNSound* sound = GetSound(id);
    if (!sound) {
        return false;
    }
    return sound->Play(volume, loop, 1);
}

// ---- Listener and reverb ----------------------------------------------------------------

cQNSnd3DListener* cQNSoundSystem::GetListener() {
    // Created on first use. Init runs before the pointer is published, so QNSoundListener never
    // hands out a listener that has not been through it.
    if (!m_listener) {
        auto* listener = new (std::nothrow) cQNSnd3DListener;
        if (!listener) {
            return nullptr;
        }
        listener->Init();
        listener->AddRef();
        m_listener = listener;
        g_listener = listener;
    }
    return m_listener;
}

// Accepts a listener only while none is set; ReleaseListener has to come first to replace one. The
// system adds its own reference and does not call Init on the object.
bool cQNSoundSystem::SetListener(cQNSnd3DListener* listener) {
    if (m_listener || !listener) {
        return false;
    }
    listener->AddRef();
    m_listener = listener;
    g_listener = listener;
    return true;
}

bool cQNSoundSystem::ReleaseListener() {
    if (!m_listener) {
        return false;
    }
    g_listener = nullptr;
    m_listener->Release();
    m_listener = nullptr;
    return true;
}

// Does not create a listener, unlike GetListener, and so may return null.
cQNSnd3DListener* cQNSoundSystem::PeekListener() {
    return m_listener;
}

cQNEAXSupport* cQNSoundSystem::GetEAXSupport() {
    return m_eax;
}

// Creates a small 3-D buffer just to ask about reverb support through it, since the probe needs
// such an interface. It is never played, and both interfaces are released before returning.
bool cQNSoundSystem::ProbeEAX() {
    if (!m_device || !m_eax) {
        return false;
    }
    plat::SoundBufferDesc desc;
    desc.flags = plat::kSoundBufferStatic | plat::kSoundBufferCtrl3D;
    desc.bytes = 1024;
    desc.format.formatTag = plat::kWaveFormatPcm;
    desc.format.channels = 1;
    desc.format.samplesPerSec = 11025;
    desc.format.bitsPerSample = 16;
    desc.format.blockAlign = 2;
    // Has to agree with the fields above: 11025 samples of 2 bytes make 22050 bytes a second.
    desc.format.avgBytesPerSec = 22050;
    plat::SoundBuffer* probe = nullptr;
    if (m_device->CreateSoundBuffer(desc, &probe) != plat::kSoundOk || !probe) {
        return false;
    }
    plat::Sound3DBuffer* probe3D = nullptr;
    if (probe->Get3DBuffer(&probe3D) != plat::kSoundOk || !probe3D) {
        probe->Release();
        return false;
    }
    const bool supported = m_eax->Probe(probe3D);
    probe3D->Release();
    probe->Release();
    return supported;
}

bool cQNSoundSystem::SetReverbPreset(i32 preset) {
    // Without reverb support the request counts as done, but the stored preset does not change.
    if (!m_eax) {
        return true;
    }
    const bool ok = m_eax->ApplyPreset(preset);
    if (ok) {
        m_reverbPreset = preset;
    }
    return ok;
}

i32 cQNSoundSystem::GetReverbPreset() {
    return m_reverbPreset;
}

// ---- Devices ----------------------------------------------------------------------------

u32 cQNSoundSystem::GetDeviceCount() {
    return static_cast<u32>(m_devices.size());
}

// An index out of range gives false and sets the strings to empty, so no old text remains. Either
// string may be null.
bool cQNSoundSystem::GetDeviceInfo(cIQNString* module, cIQNString* description, u32 index) {
    const bool found = index < m_devices.size();
    if (module) {
        module->Assign(found ? m_devices[index].module.c_str() : "");
    }
    if (description) {
        description->Assign(found ? m_devices[index].description.c_str() : "");
    }
    return found;
}

bool cQNSoundSystem::GetPreferredDevice(cIQNString* module, cIQNString* description) {
    u32 index = 0;
    // With two devices, one that describes itself as primary is passed over for the other:
    // "Primary Sound Driver" is cut to "primary" and gives index 1.
    if (m_devices.size() == 2) {
        std::string first = m_devices[0].description.Text().substr(0, 7);
        for (char& c : first) {
            // The cast to unsigned char matters because tolower is undefined for negative values,
            // which char can hold.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        index = first == "primary" ? 1 : 0;
    } else if (m_devices.size() != 1) {
        for (u32 i = 0; i < m_devices.size(); ++i) {
            const plat::SoundGuid& guid = m_devices[i].guid;
            if (!m_devices[i].hasGuid || (guid.data1 == 0 && guid.data2 == 0 && guid.data3 == 0)) {
                index = i;
                break;
            }
        }
    }
    return GetDeviceInfo(module, description, index);
}

bool cQNSoundSystem::Reserved1(u32) {
    return true;
}

void cQNSoundSystem::ShutdownSystem() {
    // The object itself stays, and Init can open the device again afterwards.
    Shutdown();
}

bool cQNSoundSystem::Reserved2() {
    return true;
}
