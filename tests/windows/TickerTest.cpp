// Tickers: items refused without a font, the crawl by the clock, the gap between items
// and between runs of one item, clicks on items and in gaps, the key-coloured background.
#include "WindowTestSupport.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/windows/QNWinTicker.h"

namespace {

using voxtest::cTestClock;
using voxtest::WindowsTest;

constexpr u16 kWindow = 0x0841;

struct sClick {
    u32 id;
    QNWord user;
};
std::vector<sClick>* g_clicks = nullptr;
void Clicked(u32 id, QNWord user) {
    g_clicks->push_back({id, user});
}

class Ticker : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        ASSERT_TRUE(Resources().Init());
        g_clicks = &m_clicks;
        m_clock = std::make_unique<cTestClock>();
    }
    void TearDown() override {
        g_clicks = nullptr;
        m_clock.reset();
        WindowsTest::TearDown();
    }
    cQNWinTicker* Make(bool font) {
        auto* ticker = new cQNWinTicker();
        Keep(ticker);
        ticker->SetRect(0, 0, 120, 10);
        ticker->SetColor(kWindow);
        if (font) {
            EXPECT_TRUE(ticker->SetFont(TestFont()));
        }
        return ticker;
    }
    // One step's worth of time, then a drawing.
    void Tick(cQNWinTicker* ticker, u32 ms = 51) {
        m_clock->Advance(ms);
        ticker->Draw();
    }
    // The leftmost column of the buffer with ink (neither window colour nor the key).
    i32 FirstInk(cQNWinTicker* ticker, i32 from = 0) {
        cQNBuffer* b = ticker->GetBuffer();
        for (i32 x = from; x < static_cast<i32>(b->GetWidth()); ++x) {
            for (i32 y = 0; y < static_cast<i32>(b->GetHeight()); ++y) {
                if (PixelAt(b, x, y) != kWindow) {
                    return x;
                }
            }
        }
        return -1;
    }
    std::vector<sClick> m_clicks;
    std::unique_ptr<cTestClock> m_clock;
};

TEST_F(Ticker, WithoutAFontNothingIsQueuedAndInitFails) {
    cQNWinTicker* ticker = Make(false);
    cQNString text("News");
    EXPECT_EQ(ticker->AddMessageItem(&text, 0, 0, 0, nullptr), 0u);
    EXPECT_FALSE(Root().AddChild(ticker));
    cQNWinTicker* fonted = Make(true);
    EXPECT_FALSE(fonted->SetFont(TestFont())) << "once only";
    EXPECT_EQ(fonted->AddMessageItem(&text, 0, 0, 0, nullptr), 1u);
    EXPECT_TRUE(Root().AddChild(fonted));
    EXPECT_EQ(fonted->GetHeight(), 8) << "the font's line";
}

TEST_F(Ticker, StepsComeOnlyAfterTheIntervalAndItemsKeepTheirGaps) {
    cQNWinTicker* ticker = Make(true);
    cQNString a("AB");
    cQNString b("C");
    const u32 key = Resources().GetColor(0);
    ticker->AddCallbackItem(&a, 0xF800, key, 0, Clicked, 7);
    ASSERT_TRUE(Root().AddChild(ticker));
    Tick(ticker, 50);
    EXPECT_EQ(ticker->GetCharacterOffset(), 0) << "50 ms is not more than the interval";
    Tick(ticker, 1);
    EXPECT_EQ(ticker->GetCharacterOffset(), -20) << "the first step starts the item";
    ASSERT_NE(ticker->GetCurrentItem(), nullptr);
    EXPECT_EQ(ticker->GetCurrentItem()->left, 140);
    // Crawl until the item has run once and started again.
    const sQNTickerItem* item = ticker->GetCurrentItem();
    i32 lastLeft = item->left;
    int steps = 0;
    while (steps < 200) {
        Tick(ticker);
        ++steps;
        if (item->left > lastLeft) {
            break;
        }
        lastLeft = item->left;
    }
    ASSERT_LT(steps, 200);
    // The restart: 20 pixels after the last character's advance (two characters: 12), and
    // the one step in which it starts.
    EXPECT_EQ(item->left - (lastLeft - 2 + 12), 20 + 2) << "left " << item->left;
    // The key-coloured background left the window colour between the characters.
    const i32 ink = FirstInk(ticker);
    ASSERT_GE(ink, 0);
    EXPECT_EQ(PixelAt(ticker->GetBuffer(), ink + 4, 0), kWindow);

    // A second item follows the first with the same gap.
    ticker->AddCallbackItem(&b, 0xF800, key, 0, Clicked, 8);
    for (int i = 0; i < 40 && ticker->GetActiveItems().size() < 2; ++i) {
        Tick(ticker);
    }
    ASSERT_EQ(ticker->GetActiveItems().size(), 2u);
    const sQNTickerItem* first = ticker->GetActiveItems().front();
    const sQNTickerItem* second = ticker->GetActiveItems().back();
    // Measured by text widths (the last cell's 3 blank columns not counted), as above.
    EXPECT_EQ(second->left - (first->right + 3), 20 + 2);

    // Clicks: on an item its callback, in the gap nothing.
    ticker->OnLButtonDown(first->left, 2, kQNButtonLeft);
    ticker->OnLButtonDown(first->right + 5, 2, kQNButtonLeft);
    ASSERT_EQ(m_clicks.size(), 1u);
    EXPECT_EQ(m_clicks[0].id, 1u);
    EXPECT_EQ(m_clicks[0].user, 7u);
}

} // namespace
