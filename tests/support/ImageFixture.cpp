/*
 * Starts a framework for image tests and takes it down again around state that outlives a single
 * test. The resource manager is one shared instance, so it is reset on both sides of a test, and a
 * framework that was current before is made current again at the end.
 */
#include "tests/support/ImageFixture.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/resources/QNLocalizedString.h"

namespace voxtest {

// Read here, before Start can make this fixture's own framework the current one.
ImageFixture::ImageFixture() : m_previous(QNFrameworkObject()) {}

void ImageFixture::SetUp() {
    DisplayFixture::SetUp();
    QNResourceManagerResetForTesting();
}

void ImageFixture::TearDown() {
    // The manager shuts down before the base class takes the display away.
    cQNPersistResourceManager::GetInstance()->Shutdown();
    QNResourceManagerResetForTesting();
    DisplayFixture::TearDown();
    // A framework made before the test (a suite's process-wide one) gets its COM back.
    if (m_previous) {
        QNSetFramework(m_previous);
        QNCOMModule()->SetCOM(m_previous->GetCOM());
    }
}

bool ImageFixture::StartImages(u32 layout, bool withManager) {
    m_script->layout = layout;
    if (!Start({})) {
        return false;
    }
    if (!m_framework->GetCOM()->Initialize()) {
        return false;
    }
    // A COM object made before this framework's was left in the registry.
    QNCOMModule()->SetCOM(m_framework->GetCOM());
    if (withManager) {
        AddManager();
    }
    return true;
}

void ImageFixture::AddManager() {
    m_framework->GetServiceList()->Add(cQNPersistResourceManager::GetInstance());
}

u32 ImageFixture::DisplayCode() {
    sQNPixelFormat format;
    return Display().GetPixelFormat(&format)->code;
}

cIQNPersistResourceManager* ImageFixture::Manager() {
    return cQNPersistResourceManager::GetInstance()->GetInterface();
}

void ImageLayoutFixture::SetUp() {
    ImageFixture::SetUp();
    ASSERT_TRUE(StartImages(GetParam()));
}

} // namespace voxtest
