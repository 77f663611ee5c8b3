// A framework for the image tests: its display started on a scripted display system in
// the 16-bit layout asked for, its COM object initialised, and the resource manager among
// its services, as the editor's start-up leaves them.
#pragma once

#include "framework/resources/QNPersistResourceManager.h"
#include "tests/support/DisplayFixture.h"

#include <string>

namespace voxtest {

class ImageFixture : public DisplayFixture {
protected:
    ImageFixture();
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
    // A suite's process-wide framework, given back at the end.
    cQNFramework* m_previous = nullptr;
};

// The same tests on a display of each 16-bit layout: the parameter is plat::kLayout565 or
// plat::kLayout555, started in SetUp.
class ImageLayoutFixture : public ImageFixture, public testing::WithParamInterface<u32> {
protected:
    void SetUp() override;
};

} // namespace voxtest
