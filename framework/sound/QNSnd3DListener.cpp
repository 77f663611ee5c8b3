/*
 * Wraps the device layer's 3-D listener and keeps its own copy of some settings, so that callers
 * can use it with or without a device listener. Init fetches the device listener from the primary
 * buffer and passes on the kept distance units. The setters then forward to it, and a missing
 * device listener is not an error to them. Some settings go to the device at once, while others
 * are deferred until SetPosition or SetAll commits them. Lifetime follows the reference count, and
 * the destructor gives the device listener back through Shutdown.
 */
#include "QNSnd3DListener.h"

#include "QNSoundSystem.h"

namespace {

// Metres per unit of the distance levels 1 to 9.
constexpr float kUnitFactors[9] = {0.0254f, 0.3048f, 0.9144f, 1609.34f, 0.01f,
                                   0.1f,    1.0f,    10.0f,   1000.0f};

// Skips null targets, so a caller of the public getters can ask for a single coordinate.
void Write3(float* x, float* y, float* z, const plat::SoundVector& v) {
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

} // namespace

cQNSnd3DListener::cQNSnd3DListener() : m_system(QNCurrentSoundSystem()) {}

cQNSnd3DListener::~cQNSnd3DListener() {
    Shutdown();
}

bool cQNSnd3DListener::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    if (iid != kIID_IQNUnknown && iid != kIID_QNSnd3DListener) {
        *out = nullptr;
        return false;
    }
    *out = this;
    // The pointer handed out carries its own reference, which the receiver has to give back with
    // Release.
    AddRef();
    return true;
}

u32 cQNSnd3DListener::AddRef() {
    return ++m_refs;
}

u32 cQNSnd3DListener::Release() {
    // The count starts at 0, so the test covers 0 as well as 1: an object that nobody referenced
    // is deleted by its first Release instead of wrapping the unsigned count.
    if (m_refs <= 1) {
        m_refs = 0;
        delete this;
        return 0;
    }
    return --m_refs;
}

bool cQNSnd3DListener::Init() {
    cQNSoundSystem* system = QNCurrentSoundSystem();
    plat::SoundBuffer* primary = QNPrimarySoundBuffer();
    // Without a sound system or primary buffer there is nothing to attach to. That counts as
    // success, and the object works from its kept values.
    if (!system || !primary) {
        return true;
    }
    bool ok = true;
    // A listener fetched earlier is kept, so a second Init does not take another one and lose the
    // first.
    if (system->IsDeviceUsable() && !m_listener) {
        ok = primary->GetListener(&m_listener) == plat::kSoundOk && m_listener;
        if (!ok) {
            m_listener = nullptr;
        }
    }
    // Sends the kept units to a listener just fetched. Its result is ignored, so Init fails only
    // when the fetch fails.
    SetDistanceUnits(m_unitLevel, m_distanceFactor);
    return ok;
}

bool cQNSnd3DListener::Shutdown() {
    if (m_listener) {
        m_listener->Release();
        m_listener = nullptr;
    }
    return true;
}

// Unlike GetPosition this writes without null checks, so all three pointers must be valid. It
// reads the kept copy and needs no device listener.
void cQNSnd3DListener::GetKeptPosition(float* x, float* y, float* z) const {
    *x = m_position[0];
    *y = m_position[1];
    *z = m_position[2];
}

// Leaves the targets untouched when there is no device listener or the query fails, so callers
// should set them beforehand.
void cQNSnd3DListener::GetPosition(float* x, float* y, float* z) {
    plat::SoundVector v;
    if (m_listener && m_listener->GetPosition(&v) == plat::kSoundOk) {
        Write3(x, y, z, v);
    }
}

bool cQNSnd3DListener::SetPosition(float x, float y, float z) {
    // Kept before the device is asked, so GetKeptPosition returns the new place even when the
    // device call fails.
    m_position[0] = x;
    m_position[1] = y;
    m_position[2] = z;
    if (!m_listener) {
        return true;
    }
    m_listener->SetPosition(x, y, z, plat::kSound3DImmediate);
    // The commit also applies velocity and orientation that SetVelocity and SetOrientation left
    // deferred.
    return m_listener->CommitDeferredSettings() == plat::kSoundOk;
}

void cQNSnd3DListener::GetVelocity(float* x, float* y, float* z) {
    plat::SoundVector v;
    if (!m_listener || m_listener->GetVelocity(&v) != plat::kSoundOk) {
        // Falls back to zero, in contrast to GetPosition, which writes nothing in this case.
        v = plat::SoundVector{};
    }
    Write3(x, y, z, v);
}

bool cQNSnd3DListener::SetVelocity(float x, float y, float z) {
    if (!m_listener) {
        return true;
    }
    // True means the device took the value. It takes effect only with the next commit, from
    // SetPosition or SetAll.
    return m_listener->SetVelocity(x, y, z, plat::kSound3DDeferred) == plat::kSoundOk;
}

void cQNSnd3DListener::GetOrientation(float* fx, float* fy, float* fz, float* tx, float* ty,
                                      float* tz) {
    // The kept vectors are the starting values, and the device overwrites them when there is a
    // listener.
    plat::SoundVector front{m_front[0], m_front[1], m_front[2]};
    plat::SoundVector top{m_top[0], m_top[1], m_top[2]};
    if (m_listener) {
        m_listener->GetOrientation(&front, &top);
    }
    Write3(fx, fy, fz, front);
    Write3(tx, ty, tz, top);
}

bool cQNSnd3DListener::SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz) {
    if (m_listener) {
        return m_listener->SetOrientation(fx, fy, fz, tx, ty, tz, plat::kSound3DDeferred) ==
               plat::kSoundOk;
    }
    m_front[0] = fx;
    m_front[1] = fy;
    m_front[2] = fz;
    m_top[0] = tx;
    m_top[1] = ty;
    m_top[2] = tz;
    return true;
}

// Layout of the twelve floats: position at 0, velocity at 3, front at 6, top at 9. SetAll reads
// the same layout.
void cQNSnd3DListener::GetAll(float* out) {
    if (!out) {
        return;
    }
    GetPosition(&out[0], &out[1], &out[2]);
    GetVelocity(&out[3], &out[4], &out[5]);
    GetOrientation(&out[6], &out[7], &out[8], &out[9], &out[10], &out[11]);
}

bool cQNSnd3DListener::SetAll(const float* in) {
    if (!in) {
        return false;
    }
    m_position[0] = in[0];
    m_position[1] = in[1];
    m_position[2] = in[2];
    // Without a device listener position and orientation are kept, while the velocity in in[3] to
    // in[5] is dropped.
    if (!m_listener) {
        for (int i = 0; i < 3; ++i) {
            m_front[i] = in[6 + i];
            m_top[i] = in[9 + i];
        }
        return true;
    }
    // All three are deferred and then committed together, so the device never renders a new
    // position with an old orientation.
    m_listener->SetPosition(in[0], in[1], in[2], plat::kSound3DDeferred);
    m_listener->SetVelocity(in[3], in[4], in[5], plat::kSound3DDeferred);
    m_listener->SetOrientation(in[6], in[7], in[8], in[9], in[10], in[11], plat::kSound3DDeferred);
    return m_listener->CommitDeferredSettings() == plat::kSoundOk;
}

void cQNSnd3DListener::GetDopplerFactor(float* out) {
    if (out && (!m_listener || m_listener->GetDopplerFactor(out) != plat::kSoundOk)) {
        *out = 0;
    }
}

bool cQNSnd3DListener::SetDopplerFactor(float factor) {
    if (!m_listener) {
        return true;
    }
    return m_listener->SetDopplerFactor(factor, plat::kSound3DImmediate) == plat::kSoundOk;
}

void cQNSnd3DListener::GetRolloffFactor(float* out) {
    if (out && (!m_listener || m_listener->GetRolloffFactor(out) != plat::kSoundOk)) {
        *out = 0;
    }
}

bool cQNSnd3DListener::SetRolloffFactor(float factor) {
    if (!m_listener) {
        return true;
    }
    return m_listener->SetRolloffFactor(factor, plat::kSound3DImmediate) == plat::kSoundOk;
}

void cQNSnd3DListener::GetDistanceUnits(i32* level, float* factor) {
    if (level) {
        *level = m_unitLevel;
    }
    if (factor) {
        *factor = m_distanceFactor;
    }
}

void cQNSnd3DListener::GetDistanceFactor(float* factor) {
    if (factor) {
        *factor = m_distanceFactor;
    }
}

bool cQNSnd3DListener::SetDistanceUnits(i32 level, float customFactor) {
    m_unitLevel = level;
    // Levels 1 to 9 use the table and ignore customFactor: level 2 gives kUnitFactors[1], 0.3048.
    // Other levels, such as 0 or 10, take customFactor as it is, without a range check.
    m_distanceFactor = level >= 1 && level <= 9 ? kUnitFactors[level - 1] : customFactor;
    if (!m_listener) {
        return true;
    }
    return m_listener->SetDistanceFactor(m_distanceFactor, plat::kSound3DImmediate) ==
           plat::kSoundOk;
}
