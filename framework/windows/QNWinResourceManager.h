// Colours, fonts, images and sounds by id for windows: one static object, a service of
// priority 0.
#pragma once

#include "framework/core/QNSystemService.h"

class cQNWinResourceManager : public cQNSystemService {
public:
    static cQNWinResourceManager* GetInstance();

    u32 Release() override;
    bool Init() override;
    bool Shutdown() override;

    // The pixel colour stored under the id; 0 for an id never set.
    u32 GetColorById(u32 id);

private:
    cQNWinResourceManager();
};
