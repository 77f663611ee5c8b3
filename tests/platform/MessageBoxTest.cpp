/*
 * Checks message boxes without a screen: caption and text go to stderr as UTF-8, and the call
 * returns the default button's id at once.
 */
#include "platform/PlatMessageBox.h"
#include "platform/PlatSystem.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatMessageBox, HeadlessBoxesPrintAndAnswerTheirDefault) {
    // Stops here when video is not headless, as a real box would wait for a click.
    ASSERT_TRUE(plat::IsHeadlessVideo()) << "tests run with SDL_VIDEODRIVER=offscreen";
    struct Case {
        plat::u32 style;
        plat::i32 answer;
    } cases[] = {
        {plat::kMbOk, plat::kIdOk},
        {plat::kMbOkCancel | plat::kMbIconExclamation, plat::kIdOk},
        {plat::kMbOkCancel | plat::kMbDefButton2, plat::kIdCancel},
        {plat::kMbOk | plat::kMbTopMost, plat::kIdOk},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        plat::i32 answer = plat::MessageBox("Caption", "Some text", c.style);
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer) << c.style;
        EXPECT_EQ(printed, "Caption\nSome text\n");
    }
}

TEST(PlatMessageBox, TextsGoFromTheCodePageToUtf8) {
    testing::internal::CaptureStderr();
    // The literals are split because "\xE7" directly followed by "a" would be read as one longer
    // hex escape.
    plat::MessageBox("Gar\xE7on",
                     "Fran\xE7"
                     "ais",
                     plat::kMbOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Gar\xC3\xA7on\nFran\xC3\xA7"
                                                      "ais\n");
}

} // namespace
