// Sound output: devices, a primary buffer and secondary buffers that our own mixer sums
// into the system's audio device (SDL), 3-D buffers with one listener, and property sets
// (which support nothing). Units are the sound system's: volumes and pans in hundredths
// of a decibel, frequencies in Hz, positions in bytes.
//
// Threads: the system's audio thread mixes under the layer's own lock, which every call
// here takes briefly and never holds while calling out, so it is the innermost lock of
// the program; the audio thread touches nothing but the layer's own state.
#pragma once

#include "PlatTypes.h"

#include <string>
#include <vector>

namespace plat {

// Results.
enum : i32 {
    kSoundOk = 0,
    kSoundInvalidParam = 1,
    kSoundControlUnavailable = 2,
    kSoundOutOfMemory = 3,
    kSoundUnsupported = 4,
    kSoundNoDriver = 5, // the system's audio cannot start, or no such device
};

struct SoundGuid {
    u32 data1 = 0;
    u16 data2 = 0;
    u16 data3 = 0;
    u8 data4[8] = {};
    bool operator==(const SoundGuid& other) const;
};

// A device as the enumeration reports it; texts in the current code page.
struct SoundDeviceInfo {
    bool hasGuid = false; // the primary sound driver comes without one
    SoundGuid guid;
    std::string description;
    std::string module;
};

struct WaveFormat {
    u16 formatTag = 0;
    u16 channels = 0;
    u32 samplesPerSec = 0;
    u32 avgBytesPerSec = 0;
    u16 blockAlign = 0;
    u16 bitsPerSample = 0;
    u16 extraSize = 0;
};

constexpr u16 kWaveFormatPcm = 1;

// Buffer flags.
enum : u32 {
    kSoundBufferPrimary = 0x1,
    kSoundBufferStatic = 0x2,
    kSoundBufferLocHardware = 0x4,
    kSoundBufferLocSoftware = 0x8,
    kSoundBufferCtrl3D = 0x10,
    kSoundBufferCtrlFrequency = 0x20,
    kSoundBufferCtrlPan = 0x40,
    kSoundBufferCtrlVolume = 0x80,
    kSoundBufferCtrlPositionNotify = 0x100,
    kSoundBufferGetCurrentPosition2 = 0x10000,
    kSoundBufferMute3DAtMaxDistance = 0x20000,
};

enum : u32 {
    kSoundPlayLooping = 0x1,
    kSoundStatusPlaying = 0x1,
    kSoundStatusLooping = 0x4,
    kSoundLockFromWriteCursor = 0x1,
    kSoundLockEntireBuffer = 0x2,
};

// Cooperative levels (recorded only).
enum : u32 {
    kSoundCoopNormal = 1,
    kSoundCoopPriority = 2,
    kSoundCoopExclusive = 3,
    kSoundCoopWritePrimary = 4,
};

constexpr i32 kSoundVolumeMin = -10000;
constexpr i32 kSoundVolumeMax = 0;
constexpr i32 kSoundPanLeft = -10000;
constexpr i32 kSoundPanRight = 10000;
constexpr u32 kSoundFrequencyMin = 100;
constexpr u32 kSoundFrequencyMax = 100000;

// 3-D settings apply at once, or at the listener's next commit.
enum : u32 {
    kSound3DImmediate = 0,
    kSound3DDeferred = 1,
};

enum : u32 {
    kSound3DModeNormal = 0,
    kSound3DModeHeadRelative = 1,
    kSound3DModeDisable = 2,
};

struct SoundVector {
    float x = 0;
    float y = 0;
    float z = 0;
};

struct SoundBufferDesc {
    u32 flags = 0;
    u32 bytes = 0;     // 0 for the primary buffer
    WaveFormat format; // ignored for the primary buffer
};

// What the device tells of itself: everything is mixed in software.
struct SoundCaps {
    u32 flags = 0;
    u32 minSecondaryRate = 0;
    u32 maxSecondaryRate = 0;
    u32 primaryBuffers = 0;
    u32 maxMixingBuffers = 0;
};

enum : u32 {
    kSoundPropertySupportGet = 0x1,
    kSoundPropertySupportSet = 0x2,
};

class SoundPropertySet {
public:
    virtual u32 AddRef() = 0;
    virtual u32 Release() = 0;
    virtual i32 QuerySupport(const SoundGuid& set, u32 id, u32* support) = 0;
    virtual i32 Get(const SoundGuid& set, u32 id, const void* instance, u32 instanceBytes,
                    void* data, u32 dataBytes, u32* returned) = 0;
    virtual i32 Set(const SoundGuid& set, u32 id, const void* instance, u32 instanceBytes,
                    const void* data, u32 dataBytes) = 0;

protected:
    virtual ~SoundPropertySet() = default;
};

// The 3-D part of a buffer made with kSoundBufferCtrl3D.
class Sound3DBuffer {
public:
    virtual u32 AddRef() = 0;
    virtual u32 Release() = 0;
    virtual i32 GetPosition(SoundVector* out) = 0;
    virtual i32 SetPosition(float x, float y, float z, u32 apply) = 0;
    virtual i32 GetVelocity(SoundVector* out) = 0;
    virtual i32 SetVelocity(float x, float y, float z, u32 apply) = 0;
    // Distances are positive and finite.
    virtual i32 GetMinDistance(float* out) = 0;
    virtual i32 SetMinDistance(float distance, u32 apply) = 0;
    virtual i32 GetMaxDistance(float* out) = 0;
    virtual i32 SetMaxDistance(float distance, u32 apply) = 0;
    virtual i32 GetMode(u32* out) = 0;
    virtual i32 SetMode(u32 mode, u32 apply) = 0;
    virtual i32 GetPropertySet(SoundPropertySet** out) = 0;

protected:
    virtual ~Sound3DBuffer() = default;
};

// The listener of a primary buffer made with kSoundBufferCtrl3D.
class Sound3DListener {
public:
    virtual u32 AddRef() = 0;
    virtual u32 Release() = 0;
    virtual i32 GetPosition(SoundVector* out) = 0;
    virtual i32 SetPosition(float x, float y, float z, u32 apply) = 0;
    virtual i32 GetVelocity(SoundVector* out) = 0;
    virtual i32 SetVelocity(float x, float y, float z, u32 apply) = 0;
    virtual i32 GetOrientation(SoundVector* front, SoundVector* top) = 0;
    virtual i32 SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz,
                               u32 apply) = 0;
    virtual i32 GetDistanceFactor(float* out) = 0;
    virtual i32 SetDistanceFactor(float factor, u32 apply) = 0;
    virtual i32 GetRolloffFactor(float* out) = 0;
    virtual i32 SetRolloffFactor(float factor, u32 apply) = 0;
    virtual i32 GetDopplerFactor(float* out) = 0;
    virtual i32 SetDopplerFactor(float factor, u32 apply) = 0;
    // Applies every deferred setting of the listener and of the device's 3-D buffers.
    virtual i32 CommitDeferredSettings() = 0;

protected:
    virtual ~Sound3DListener() = default;
};

class SoundBuffer {
public:
    virtual u32 AddRef() = 0;
    virtual u32 Release() = 0;
    virtual i32 GetCaps(u32* flags, u32* bytes) = 0;
    virtual i32 GetFormat(WaveFormat* out) = 0;
    // Primary buffer only: the device mixes in this format from now on.
    virtual i32 SetFormat(const WaveFormat& format) = 0;
    // One region, or two when it wraps past the end; the bytes hold the buffer's contents
    // and reach the mixer at Unlock.
    virtual i32 Lock(u32 offset, u32 bytes, void** part1, u32* bytes1, void** part2, u32* bytes2,
                     u32 flags) = 0;
    virtual i32 Unlock(void* part1, u32 bytes1, void* part2, u32 bytes2) = 0;
    // From the current position; a buffer that is not looping stops at its end and goes
    // back to position 0.
    virtual i32 Play(u32 reserved, u32 priority, u32 flags) = 0;
    // Keeps the position.
    virtual i32 Stop() = 0;
    virtual i32 GetStatus(u32* out) = 0;
    // Frame-aligned byte positions, moved on by each block mixed.
    virtual i32 GetCurrentPosition(u32* play, u32* write) = 0;
    virtual i32 SetCurrentPosition(u32 position) = 0;
    virtual i32 GetVolume(i32* out) = 0;
    virtual i32 SetVolume(i32 volume) = 0;
    virtual i32 GetPan(i32* out) = 0;
    virtual i32 SetPan(i32 pan) = 0;
    virtual i32 GetFrequency(u32* out) = 0;
    virtual i32 SetFrequency(u32 frequency) = 0;
    virtual i32 Restore() = 0;
    virtual i32 Get3DBuffer(Sound3DBuffer** out) = 0;
    virtual i32 GetListener(Sound3DListener** out) = 0;

protected:
    virtual ~SoundBuffer() = default;
};

class SoundDevice {
public:
    virtual u32 AddRef() = 0;
    virtual u32 Release() = 0;
    virtual i32 GetCaps(SoundCaps* out) = 0;
    virtual i32 SetCooperativeLevel(WindowHandle window, u32 level) = 0;
    virtual u32 GetCooperativeLevel() = 0;
    virtual i32 CreateSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** out) = 0;
    // Shares the original's samples (alive until the last sharer goes), with its own
    // position, state, volume, pan and frequency.
    virtual i32 DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** out) = 0;

protected:
    virtual ~SoundDevice() = default;
};

// "Primary Sound Driver" first, then each output device of the system.
i32 EnumerateSoundDevices(std::vector<SoundDeviceInfo>* out);
// Null: the default device, which mixes 22,050 Hz 16-bit stereo until the primary
// buffer's format changes.
i32 CreateSoundDevice(const SoundGuid* guid, SoundDevice** out);

// ---- Test seams ----------------------------------------------------------------------

// Devices made from now on mix only when RenderSoundForTesting asks, never through SDL.
void SetManualSoundOutputForTesting(bool manual);
// Mixes frames in the newest live device's output format into out; false without one.
bool RenderSoundForTesting(void* out, u32 frames);
// The device list EnumerateSoundDevices answers (null: the system's again).
void SetSoundDeviceListForTesting(const std::vector<SoundDeviceInfo>* list);
// Every property set asked for from now on is this one (null: the layer's own).
void SetSoundPropertySetForTesting(SoundPropertySet* set);

} // namespace plat
