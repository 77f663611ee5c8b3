// The program's one listener: the primary buffer's 3-D listener of the sound layer, with
// its own copy of position, orientation and distance units.
#pragma once

#include "framework/core/QNUnknown.h"

#include "platform/PlatSound.h"

class cQNSoundSystem;

enum : u32 {
    kIID_QNSnd3DListener = 0x406077D2,
};

class cQNSnd3DListener : public cIQNUnknown {
public:
    cQNSnd3DListener();
    cQNSnd3DListener(const cQNSnd3DListener&) = delete;
    cQNSnd3DListener& operator=(const cQNSnd3DListener&) = delete;

    // A successful query adds a reference.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    virtual bool Init();
    virtual bool Shutdown();
    virtual void GetPosition(float* x, float* y, float* z);
    virtual bool SetPosition(float x, float y, float z);
    virtual void GetVelocity(float* x, float* y, float* z);
    virtual bool SetVelocity(float x, float y, float z);
    virtual void GetOrientation(float* fx, float* fy, float* fz, float* tx, float* ty, float* tz);
    virtual bool SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz);
    // Needs room for twelve floats: position, velocity, front and top, three each.
    virtual void GetAll(float* out12);
    virtual bool SetAll(const float* in12);
    virtual void GetDopplerFactor(float* out);
    virtual bool SetDopplerFactor(float factor);
    virtual void GetRolloffFactor(float* out);
    virtual bool SetRolloffFactor(float factor);
    virtual void GetDistanceUnits(i32* level, float* factor);
    virtual void GetDistanceFactor(float* factor);
    // customFactor counts only when level lies outside 1 to 9.
    virtual bool SetDistanceUnits(i32 level, float customFactor);

    // The layer's listener, or null.
    plat::Sound3DListener* GetDeviceListener() { return m_listener; }
    // The kept position, for software distances.
    void GetKeptPosition(float* x, float* y, float* z) const;

protected:
    // Protected, so that outside code ends the object through Release and not with delete.
    virtual ~cQNSnd3DListener();

private:
    // Starts at 0: the creator has to call AddRef before sharing the object.
    u32 m_refs = 0;
    cQNSoundSystem* m_system;
    // Level 7 selects the factor 1.0, which matches the initial m_distanceFactor.
    i32 m_unitLevel = 7;
    float m_distanceFactor = 1.0f;
    // Updated by SetPosition and SetAll, with or without a device listener.
    float m_position[3] = {};
    // Front along +z and top along +y, at right angles to each other.
    float m_front[3] = {0, 0, 1};
    float m_top[3] = {0, 1, 0};
    // Holds one reference from GetListener on the primary buffer, given back in Shutdown. Null
    // until Init succeeds.
    plat::Sound3DListener* m_listener = nullptr;
};
