// The editor's start fills the span images' mix table for the display's format.
#include "editor/app/EditorApp.h"
#include "framework/resources/QNSpanImage.h"

#include "tests/support/ImageFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class EditorStartTest : public voxtest::ImageFixture {};

TEST_F(EditorStartTest, InitBuildsTheMixTableForTheDisplaysLayout) {
    for (u32 layout : {plat::kLayout565, plat::kLayout555}) {
        SCOPED_TRACE(layout);
        ASSERT_TRUE(StartImages(layout));
        QNMixTable& mix = QNGetMixTable();
        // The table is shared and outlives the application, so it is cleared first: the 15 checked
        // below can then come only from this Init.
        std::memset(mix, 0, sizeof(QNMixTable));
        cEditorApp app;
        EXPECT_TRUE(app.Init());
        EXPECT_EQ(mix[31][0][16], 15);
        std::memset(mix, 0, sizeof(QNMixTable));
        // Ends this layout's images and readies the fixture for the next; after the last layout it
        // leaves the fixture set up for its own teardown.
        Stop();
        SetUp();
    }
}

} // namespace
