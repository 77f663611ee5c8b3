// Text lists: how left and right texts become display lines, the scroll bar that comes
// and goes with the lines, scrolling by keys, and lists without fonts.
#include "WindowTestSupport.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/windows/QNWinScrollBar.h"
#include "framework/windows/QNWinTextList.h"

namespace {

using voxtest::WindowsTest;

class TextList : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        ASSERT_TRUE(Resources().Init());
        Resources().SetFont(0, TestFont());
    }
    // A list 126 wide (columns of 55 and 60 pixels: 10 characters each) and 8 lines high.
    cQNWinTextList* Make(i32 height = 64) {
        cIQNUnknown* made = nullptr;
        EXPECT_TRUE(QNCOM()->CreateInstance(kCLSID_QNWinTextList, kIID_IQNWinTextList,
                                            reinterpret_cast<void**>(&made)));
        auto* list = static_cast<cQNWinTextList*>(static_cast<cIQNWinTextList*>(made));
        Keep(list);
        made->Release();
        list->SetRect(10, 10, 136, 10 + height);
        EXPECT_TRUE(Root().AddChild(list));
        return list;
    }
    static std::vector<std::string> Lefts(cQNWinTextList* list) {
        std::vector<std::string> out;
        for (const sQNTextListItem& line : list->GetDisplayLines()) {
            out.push_back(line.left.Text());
        }
        return out;
    }
    static std::vector<std::string> Rights(cQNWinTextList* list) {
        std::vector<std::string> out;
        for (const sQNTextListItem& line : list->GetDisplayLines()) {
            out.push_back(line.right.Text());
        }
        return out;
    }
};

TEST_F(TextList, EntriesBecomeDisplayLines) {
    cQNWinTextList* list = Make();
    EXPECT_EQ(list->GetVisibleLines(), 8);
    // An empty left with a right text of three lines.
    list->AddEntry("", "aaaaaaaa bbbbbbbb cccccccc", 1, 2, 0);
    EXPECT_EQ(Lefts(list), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(Rights(list).size(), 3u);
    list->Clear();
    // A left text of three lines and a right text of one: on the third line.
    list->AddEntry("aaaaaaaa bbbbbbbb cccccccc", "right", 1, 2, 0);
    ASSERT_EQ(list->GetLineCount(), 3);
    EXPECT_EQ(Rights(list), (std::vector<std::string>{"", "", "right"}));
    EXPECT_EQ(list->GetDisplayLines()[2].rightColour, 2u);
}

TEST_F(TextList, TheScrollBarComesWithTheLinesAndTheColumnsMakeRoom) {
    cQNWinTextList* list = Make(32); // four lines
    for (int i = 0; i < 4; ++i) {
        list->AddEntry("left", "right", 1, 2, 0xFFFFFFFF);
    }
    EXPECT_EQ(list->GetScrollBar(), nullptr);
    list->AddEntry("aaaaaaaaa", "bbbbbbbbb", 1, 2, 0xFFFFFFFF);
    cIQNWinScrollBar* bar = list->GetScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetWindow()->GetRight(), list->GetWidth());
    // Beside the bar the columns are narrower: the nine-character texts wrap now.
    EXPECT_GT(list->GetLineCount(), 5);
    i32 minimum = 0, maximum = 0;
    bar->GetRange(&minimum, &maximum);
    EXPECT_EQ(maximum, list->GetLineCount() - 4);
    // Keys scroll by lines and pages; Down moves one line while lines follow.
    EXPECT_TRUE(list->OnKeyDown(40, 0));
    EXPECT_EQ(list->GetTopLine(), 1);
    EXPECT_EQ(bar->GetValue(), 1);
    EXPECT_TRUE(list->OnKeyDown(34, 0));
    EXPECT_EQ(list->GetTopLine(), std::min(1 - 1 + 4, list->GetLineCount() - 4));
    list->ScrollToBottom();
    EXPECT_EQ(list->GetTopLine(), list->GetLineCount() - 4);
    list->LineDown();
    EXPECT_EQ(list->GetTopLine(), list->GetLineCount() - 4) << "nothing follows";
    // Fewer lines again: the bar goes.
    while (list->RemoveEntry(0) && list->GetLineCount() > 4) {
    }
    EXPECT_EQ(list->GetScrollBar(), nullptr);
}

TEST_F(TextList, ATopLineBeyondTheEndDrawsNothingAndNoFontsLayNothingOut) {
    cQNWinTextList* list = Make();
    list->AddEntry("one", "two", 0x1234, 0x1234, 0);
    list->SetTopLine(5);
    EXPECT_EQ(list->GetTopLine(), 5) << "all lines fit: kept";
    FillBuffer(0);
    ASSERT_TRUE(list->Draw());
    for (i32 y = 10; y < 74; ++y) {
        for (i32 x = 10; x < 136; ++x) {
            ASSERT_EQ(BufferPixel(static_cast<u32>(x), static_cast<u32>(y)), 0u) << x << "," << y;
        }
    }
    // Without fonts at all nothing is laid out.
    Resources().SetFont(0, nullptr);
    auto* bare = new cQNWinTextList();
    Keep(bare);
    bare->SetRect(0, 0, 100, 100);
    ASSERT_TRUE(Root().AddChild(bare));
    bare->AddEntry("x", "y", 0, 0, 0);
    EXPECT_EQ(bare->GetLineCount(), 0);
    EXPECT_EQ(bare->GetVisibleLines(), 0);
    EXPECT_TRUE(bare->Draw());
}

} // namespace
