// The font service.
#pragma once

#include "framework/core/QNSystemService.h"

enum : u32 {
    kCLSID_QNFontManager = 0x20673960,
    kIID_IQNFontManager = 0x00673960,
};

class cIQNFontManager : public cIQNUnknown {
protected:
    ~cIQNFontManager() = default;
};

// Implements the service interface without the service base: no count, no running flag.
class cQNFontManager : public cIQNFontManager, public cIQNSystemService {
public:
    cQNFontManager() = default;
    cQNFontManager(const cQNFontManager&) = delete;
    cQNFontManager& operator=(const cQNFontManager&) = delete;
    virtual ~cQNFontManager() = default;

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
};
