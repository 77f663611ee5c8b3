// A framework for the image tests: its display started on a scripted display system in
// the 16-bit layout asked for, its COM object initialised, and the resource manager among
// its services, as the editor's start-up leaves them.
#pragma once

#include "framework/resources/QNPersistResourceManager.h"
#include "tests/support/DisplayFixture.h"

namespace voxtest {

class ImageFixture : public DisplayFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // layout is plat::kLayout565 or plat::kLayout555. Without withManager the manager is
    // left out of the services (AddManager adds it later).
    bool StartImages(u32 layout, bool withManager = true);
    void AddManager();
    // The display's pixel format code: 7 or 5.
    u32 DisplayCode();

    cIQNPersistResourceManager* Manager();

private:
    cQNFramework* m_previous = nullptr;
};

} // namespace voxtest
