/*
 * Plays a sound at a point in space, in one of two modes that CreateBuffer settles. It first tries
 * for a buffer with 3-D control and its 3-D interface, and on failure falls back to a plain
 * buffer. In 3-D mode position, velocity and distances go straight to the sound layer through
 * m_3dBuffers[0]. In software mode SetPosition turns the distance from the listener into
 * m_attenuation, which ApplySoftwareVolume takes off the volume. Methods that hold m_lock call
 * others that take it again, so the lock has to be one the same thread can re-enter.
 */
#include "QNSnd3D.h"

#include "QNEAXSupport.h"
#include "QNSnd3DListener.h"
#include "QNSoundSystem.h"

#include <algorithm>
#include <cmath>

namespace {

// Minimum distances of the distance levels 1 to 10, in listener units.
constexpr float kLevelDistances[10] = {1, 10, 50, 100, 200, 500, 1000, 2000, 5000, 10000};

// Added by CreateBuffer and RingFlags, and stripped again by CreatePlainBuffer when the sound
// falls back to software mode.
constexpr u32 k3DFlags = plat::kSoundBufferCtrl3D | plat::kSoundBufferMute3DAtMaxDistance;

// True while the sound system is not initialized; the callers then do nothing and report success,
// so a game without sound runs on undisturbed.
bool Gated() {
    return !QNSoundSystemIsInitialized();
}

} // namespace

cQNSnd3D::cQNSnd3D() {
    // RingFlags asks for a software buffer below priority 10, so this start value, unlike the
    // base's 1, leaves that flag out.
    m_priority = 10;
}

// A null name is accepted and leaves m_name empty. The head-relative flag is only stored here and
// reaches the layer once a 3-D buffer exists.
cQNSnd3D::cQNSnd3D(cIQNString* name, u32 kind, bool headRelative) : cQNSnd3D() {
    m_headRelative = headRelative;
    m_loadKind = kind;
    if (name) {
        m_name.Assign(name->Data(), name->Length());
    }
}

cQNSnd3D::~cQNSnd3D() {
    // While the 3-D parts are still here; the base's destructor finds nothing left.
    Unload();
}

bool cQNSnd3D::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    // The two interfaces can sit at different addresses inside the object, so each id needs its
    // own cast. A successful query adds a reference that the caller must release; an unknown id
    // yields null.
    if (iid == kIID_IQNUnknown || iid == kIID_IQNSound) {
        *out = static_cast<cIQNSound*>(this);
    } else if (iid == kIID_IQNSound3D) {
        *out = static_cast<cIQNSound3D*>(this);
    } else {
        *out = nullptr;
        return false;
    }
    AddRef();
    return true;
}

bool cQNSnd3D::Is3DMode() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    return m_3dMode;
}

i32 cQNSnd3D::GetAttenuation() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    return m_attenuation;
}

i32 cQNSnd3D::AttenuationFor(double distance, double maxDistance) {
    // In floating point: a maximum of 0 would divide by zero, a huge distance overflow.
    if (!(maxDistance > 0.0)) {
        return distance > 0.0 ? 6000 : 0;
    }
    const double attenuation = distance * 6000.0 / maxDistance;
    // Written as a negation so that NaN, for instance from an infinite distance over an infinite
    // maximum, also ends as full attenuation and never reaches the integer cast.
    if (!(attenuation >= 0.0)) {
        return 6000;
    }
    return static_cast<i32>(std::min(attenuation, 6000.0));
}

bool cQNSnd3D::Play(i32 volume, bool loop, i32 mode) {
    if (Gated()) {
        return true;
    }
    // Velocities are set as deferred and wait for a commit, so pending settings are applied before
    // the sound starts.
    if (cQNSnd3DListener* listener = QNSoundListener()) {
        if (plat::Sound3DListener* device = listener->GetDeviceListener()) {
            device->CommitDeferredSettings();
        }
    }
    return cQNSnd::Play(volume, loop, mode);
}

bool cQNSnd3D::ApplySoftwareVolume() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    if (!m_buffers[0]) {
        return true;
    }
    cQNSoundSystem* system = QNCurrentSoundSystem();
    const i32 master = system ? system->GetMasterVolume() : 1024;
    // Example: distance 500 with maximum 5000 gives attenuation 600, so volume 1024 is heard as
    // 424, and a master volume of 512 makes it 212. As attenuation runs to 6000 but volume only to
    // 1024, a full-volume sound is already silent at about 17% of the maximum distance.
    const i32 heard = std::clamp(m_volume - m_attenuation, 0, 1024);
    return m_buffers[0]->SetVolume(VolumeToMillibels(master * heard / 1024)) == plat::kSoundOk;
}

bool cQNSnd3D::SetVolume(i32 volume) {
    if (Gated()) {
        return true;
    }
    if (Is3DMode()) {
        return cQNSnd::SetVolume(volume);
    }
    // The volume is kept without the attenuation, so a later SetPosition can work out the heard
    // volume afresh instead of lowering an already lowered one.
    m_volume = std::clamp(volume, 0, 1024);
    return ApplySoftwareVolume();
}

bool cQNSnd3D::SetPan(i32) {
    return false;
}

bool cQNSnd3D::CreatePlainBuffer(const plat::SoundBufferDesc* desc, bool restorePan) {
    // Cleared before the buffer is made, so that the setters keep their values here instead of
    // looking for a 3-D buffer.
    m_3dMode = false;
    if (!desc) {
        return cQNSnd::CreateBuffer(nullptr);
    }
    plat::SoundBufferDesc plain = *desc;
    plain.flags &= ~k3DFlags;
    if (restorePan) {
        plain.flags |= plat::kSoundBufferCtrlPan;
    }
    return cQNSnd::CreateBuffer(&plain);
}

bool cQNSnd3D::CreateBuffer(const plat::SoundBufferDesc* desc) {
    if (Gated()) {
        return true;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    cQNSoundSystem* system = QNCurrentSoundSystem();
    if (!system || !system->IsDeviceUsable()) {
        return CreatePlainBuffer(desc, true);
    }
    plat::SoundBufferDesc made;
    if (desc) {
        made = *desc;
        // Pan control gives way to 3-D control here; the fallback below asks for it back.
        made.flags = (made.flags & ~plat::kSoundBufferCtrlPan) | k3DFlags;
    } else {
        made.flags = m_bufferFlags | k3DFlags;
        made.bytes = m_dataSize;
        made.format = m_format;
    }
    if (!cQNSnd::CreateBuffer(&made)) {
        return CreatePlainBuffer(desc, true);
    }
    if (m_buffers[0]->Get3DBuffer(&m_3dBuffers[0]) != plat::kSoundOk || !m_3dBuffers[0]) {
        m_3dBuffers[0] = nullptr;
        // A buffer without a 3-D interface is given up and its slot cleared before the plain one
        // is made in its place.
        m_buffers[0]->Release();
        m_buffers[0] = nullptr;
        return CreatePlainBuffer(desc, true);
    }
    if (m_headRelative) {
        m_3dBuffers[0]->SetMode(plat::kSound3DModeHeadRelative, plat::kSound3DImmediate);
    }
    // The mode must be set before the two calls below: in software mode they would only store the
    // distances, and values chosen before the buffer existed would not reach it.
    m_3dMode = true;
    SetMinDistance(m_minDistance);
    SetMaxDistance(m_maxDistance);
    return true;
}

void cQNSnd3D::ReleaseBuffers3DLocked() {
    for (plat::Sound3DBuffer*& buffer : m_3dBuffers) {
        if (buffer) {
            buffer->Release();
            buffer = nullptr;
        }
    }
}

bool cQNSnd3D::ReleaseBuffer() {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    // The 3-D interfaces were obtained from the buffers, so they are let go first.
    ReleaseBuffers3DLocked();
    return cQNSnd::ReleaseBuffer();
}

u32 cQNSnd3D::RingFlags() {
    u32 flags = plat::kSoundBufferCtrlFrequency | plat::kSoundBufferCtrlVolume |
                plat::kSoundBufferGetCurrentPosition2 | k3DFlags;
    if (m_priority < 10) {
        flags |= plat::kSoundBufferLocSoftware;
    }
    return flags;
}

void cQNSnd3D::OnRingCreated() {
    if (m_buffers[0]->Get3DBuffer(&m_3dBuffers[0]) != plat::kSoundOk) {
        m_3dBuffers[0] = nullptr;
    }
    if (m_headRelative && m_3dBuffers[0]) {
        m_3dBuffers[0]->SetMode(plat::kSound3DModeHeadRelative, plat::kSound3DImmediate);
    }
}

void cQNSnd3D::GetPosition(float* x, float* y, float* z) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    float kept[3] = {m_position[0], m_position[1], m_position[2]};
    if (m_3dMode) {
        plat::SoundVector v;
        // If the layer cannot answer, the caller's variables stay untouched, whereas GetVelocity
        // writes zeros.
        if (!m_3dBuffers[0] || m_3dBuffers[0]->GetPosition(&v) != plat::kSoundOk) {
            return;
        }
        kept[0] = v.x;
        kept[1] = v.y;
        kept[2] = v.z;
    }
    if (x) {
        *x = kept[0];
    }
    if (y) {
        *y = kept[1];
    }
    if (z) {
        *z = kept[2];
    }
}

bool cQNSnd3D::SetPosition(float x, float y, float z) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    if (m_3dMode) {
        return m_3dBuffers[0] &&
               m_3dBuffers[0]->SetPosition(x, y, z, plat::kSound3DImmediate) == plat::kSoundOk;
    }
    m_position[0] = x;
    m_position[1] = y;
    m_position[2] = z;
    float lx = 0;
    float ly = 0;
    float lz = 0;
    // Without a listener the distance is measured from the origin.
    if (cQNSnd3DListener* listener = QNSoundListener()) {
        listener->GetKeptPosition(&lx, &ly, &lz);
    }
    const double dx = double(x) - lx;
    const double dy = double(y) - ly;
    const double dz = double(z) - lz;
    // The attenuation is worked out only here, so after the listener moves or the maximum distance
    // changes, the position must be set again for the volume to follow. Doubles keep the squares
    // of large float coordinates from overflowing.
    m_attenuation = AttenuationFor(std::sqrt(dx * dx + dy * dy + dz * dz), m_maxDistance);
    if (m_buffers[0] && !ApplySoftwareVolume()) {
        return false;
    }
    return true;
}

void cQNSnd3D::GetVelocity(float* x, float* y, float* z) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    plat::SoundVector v;
    if (!m_3dMode || !m_3dBuffers[0] || m_3dBuffers[0]->GetVelocity(&v) != plat::kSoundOk) {
        v = plat::SoundVector{};
    }
    if (x) {
        *x = v.x;
    }
    if (y) {
        *y = v.y;
    }
    if (z) {
        *z = v.z;
    }
}

bool cQNSnd3D::SetVelocity(float x, float y, float z) {
    if (Gated()) {
        return true;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    // Software mode has no use for velocity: it is dropped, not kept for a later 3-D buffer.
    if (!m_3dMode) {
        return true;
    }
    return m_3dBuffers[0] &&
           m_3dBuffers[0]->SetVelocity(x, y, z, plat::kSound3DDeferred) == plat::kSoundOk;
}

void cQNSnd3D::GetPositionAndVelocity(float* px, float* py, float* pz, float* vx, float* vy,
                                      float* vz) {
    GetPosition(px, py, pz);
    GetVelocity(vx, vy, vz);
}

bool cQNSnd3D::SetPositionAndVelocity(float px, float py, float pz, float vx, float vy, float vz) {
    if (Gated()) {
        return true;
    }
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    if (!m_3dMode) {
        return SetPosition(px, py, pz);
    }
    if (!m_3dBuffers[0]) {
        return false;
    }
    // The position takes effect at once, the velocity at the next commit, and the result reports
    // the velocity alone.
    m_3dBuffers[0]->SetPosition(px, py, pz, plat::kSound3DImmediate);
    return m_3dBuffers[0]->SetVelocity(vx, vy, vz, plat::kSound3DDeferred) == plat::kSoundOk;
}

void cQNSnd3D::SetDistanceLevel(i32 level) {
    level = std::clamp(level == 0 ? 1 : level, 1, 10);
    float factor = 1.0f;
    if (cQNSnd3DListener* listener = QNSoundListener()) {
        listener->GetDistanceFactor(&factor);
    }
    // Example: level 4 with a factor of 2 gives a minimum of 100 / 2 = 50 and a maximum of 5000.
    // Levels outside 1..10 are clamped, so 0 and below count as 1.
    const float minimum = kLevelDistances[level - 1] / factor;
    SetMinDistance(minimum);
    SetMaxDistance(minimum * 100.0f);
}

void cQNSnd3D::GetMinDistance(float* out) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    float d = 0;
    if (out && m_3dMode && m_3dBuffers[0] && m_3dBuffers[0]->GetMinDistance(&d) == plat::kSoundOk) {
        *out = d;
    }
}

bool cQNSnd3D::SetMinDistance(float distance) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    // Stored in both modes because CreateBuffer hands it to the next 3-D buffer. Software
    // attenuation ignores the minimum and depends on the maximum alone.
    m_minDistance = distance;
    if (!m_3dMode) {
        return true;
    }
    return m_3dBuffers[0] &&
           m_3dBuffers[0]->SetMinDistance(distance, plat::kSound3DImmediate) == plat::kSoundOk;
}

void cQNSnd3D::GetMaxDistance(float* out) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    float d = 0;
    if (out && m_3dMode && m_3dBuffers[0] && m_3dBuffers[0]->GetMaxDistance(&d) == plat::kSoundOk) {
        *out = d;
    }
}

bool cQNSnd3D::SetMaxDistance(float distance) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    m_maxDistance = distance;
    if (m_3dMode && m_3dBuffers[0]) {
        return m_3dBuffers[0]->SetMaxDistance(distance, plat::kSound3DImmediate) == plat::kSoundOk;
    }
    return true;
}

bool cQNSnd3D::SetReverbMix(i32 level) {
    cQNAutoLock<cQNCriticalSection> lock(m_lock);
    cQNSoundSystem* system = QNCurrentSoundSystem();
    // Without a 3-D buffer or EAX support the call succeeds and the level is not kept. Otherwise
    // 127 maps to a mix of 1.0 and 64 to about 0.5; the level is not clamped here.
    if (m_3dBuffers[0] && system && system->GetEAXSupport()) {
        system->GetEAXSupport()->SetBufferReverbMix(m_3dBuffers[0], level * (1.0f / 127.0f));
    }
    return true;
}
