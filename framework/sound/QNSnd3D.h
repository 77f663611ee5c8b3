// A sound placed in space. With a 3-D buffer of the sound layer it hands its position,
// velocity and distances to the layer (3-D mode); otherwise it lowers its own volume by
// its distance from the listener (software mode).
#pragma once

#include "QNSnd.h"

enum : u32 {
    kIID_IQNSound3D = 0x306077D2,
};

class cIQNSound3D : public virtual cIQNSound {
public:
    virtual void GetPosition(float* x, float* y, float* z) = 0;
    virtual bool SetPosition(float x, float y, float z) = 0;
    virtual void GetVelocity(float* x, float* y, float* z) = 0;
    virtual bool SetVelocity(float x, float y, float z) = 0;
    virtual void GetPositionAndVelocity(float* px, float* py, float* pz, float* vx, float* vy,
                                        float* vz) = 0;
    virtual bool SetPositionAndVelocity(float px, float py, float pz, float vx, float vy,
                                        float vz) = 0;
    virtual void SetDistanceLevel(i32 level) = 0;
    virtual void GetMinDistance(float* out) = 0;
    virtual bool SetMinDistance(float distance) = 0;
    virtual void GetMaxDistance(float* out) = 0;
    virtual bool SetMaxDistance(float distance) = 0;
    virtual bool SetReverbMix(i32 level) = 0;

protected:
    ~cIQNSound3D() = default;
};

class cQNSnd3D : public cQNSnd, public cIQNSound3D {
public:
    cQNSnd3D();
    cQNSnd3D(cIQNString* name, u32 kind, bool headRelative);
    ~cQNSnd3D() override;

    bool QueryInterface(u32 iid, void** out) override;
    bool Play(i32 volume, bool loop, i32 mode) override;
    bool SetVolume(i32 volume) override;
    bool SetPan(i32 pan) override;
    bool CreateBuffer(const plat::SoundBufferDesc* desc) override;
    bool ReleaseBuffer() override;

    void GetPosition(float* x, float* y, float* z) override;
    bool SetPosition(float x, float y, float z) override;
    void GetVelocity(float* x, float* y, float* z) override;
    bool SetVelocity(float x, float y, float z) override;
    void GetPositionAndVelocity(float* px, float* py, float* pz, float* vx, float* vy,
                                float* vz) override;
    bool SetPositionAndVelocity(float px, float py, float pz, float vx, float vy,
                                float vz) override;
    void SetDistanceLevel(i32 level) override;
    void GetMinDistance(float* out) override;
    bool SetMinDistance(float distance) override;
    void GetMaxDistance(float* out) override;
    bool SetMaxDistance(float distance) override;
    bool SetReverbMix(i32 level) override;

    bool Is3DMode();
    i32 GetAttenuation();
    // The software attenuation for a distance: d x 6000 / maximum, 0..6000; a maximum that
    // is not positive silences every distance beyond 0.
    static i32 AttenuationFor(double distance, double maxDistance);

protected:
    u32 RingFlags() override;
    void OnRingCreated() override;

private:
    bool ApplySoftwareVolume();
    void ReleaseBuffers3DLocked();
    bool CreatePlainBuffer(const plat::SoundBufferDesc* desc, bool restorePan);

    plat::Sound3DBuffer* m_3dBuffers[kBuffers] = {};
    float m_minDistance = 10.0f;
    float m_maxDistance = 5000.0f;
    bool m_3dMode = false;
    i32 m_attenuation = 0;
    float m_position[3] = {};
    bool m_headRelative = false;
};
