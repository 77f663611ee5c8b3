// The display service.
#pragma once

#include "framework/core/QNSystemService.h"

class cQNWinMainW95;

enum : u32 {
    kCLSID_QNDisplay = 0x20732180,
    kIID_IQNDisplay = 0x0073283C,
};

class cIQNDisplay : public cIQNUnknown {
public:
    virtual cQNWinMainW95* GetMainWindowObject() = 0;
    virtual i32 EnterGDIMode() = 0;
    virtual i32 LeaveGDIMode() = 0;
    virtual void SetCooperativeLevel(bool fullScreen) = 0;
    virtual bool PresentFrame() = 0;

protected:
    ~cIQNDisplay() = default;
};

class cQNDisplayW95 : public cIQNDisplay, public cQNSystemService {
public:
    cQNDisplayW95();
    ~cQNDisplayW95() override;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    cQNWinMainW95* GetMainWindowObject() override;
    i32 EnterGDIMode() override;
    i32 LeaveGDIMode() override;
    void SetCooperativeLevel(bool fullScreen) override;
    bool PresentFrame() override;

    bool Init() override;
    bool Shutdown() override;

    i32 GetGDICount() const { return m_gdiCount; }

private:
    i32 m_gdiCount = 0;
};
