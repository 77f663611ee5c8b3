// Input-method windows: the filter's answers by language and message, with and without
// the toolkit's windows; the composition window's reads; the candidate window's paging,
// numbering and bad records, fed through the layer's test seam.
#include "WindowTestSupport.h"

#include "framework/core/QNFramework.h"
#include "framework/core/QNLocale.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/windows/QNIMEFilterMessage.h"
#include "framework/windows/QNWinIMECandidates.h"
#include "framework/windows/QNWinIMEComposition.h"
#include "platform/PlatDisplay.h"
#include "platform/PlatIme.h"
#include "platform/PlatText.h"
#include "tests/support/FontFiles.h"

#include <cstring>

namespace {

using voxtest::WindowsTest;

// A candidate record: the header, the offsets, then the strings.
std::vector<u8> Record(u32 style, u32 selection, u32 pageStart, u32 pageSize,
                       const std::vector<std::string>& strings) {
    const u32 count = static_cast<u32>(strings.size());
    // Room for the offsets is made first, since each string's offset counts from the start of the
    // record and so depends on how many strings there are.
    std::vector<u8> record(kQNCandidateHeader + 4 * count);
    for (const std::string& s : strings) {
        const u32 offset = static_cast<u32>(record.size());
        // The index comes from the address of s, which works because the loop takes the strings by
        // reference; with copies the difference would mean nothing. memcpy writes the number
        // without needing alignment in the byte vector.
        std::memcpy(record.data() + kQNCandidateHeader + 4 * (&s - strings.data()), &offset, 4);
        record.insert(record.end(), s.begin(), s.end());
        record.push_back(0);
    }
    // Written last because the first number is the full size, known only after the strings. Six
    // 32-bit numbers put the count at byte 8, the selection at 12 and the page start at 16;
    // PageStart and the bad records below rely on these positions.
    const u32 header[6] = {
        static_cast<u32>(record.size()), style, count, selection, pageStart, pageSize};
    std::memcpy(record.data(), header, sizeof header);
    return record;
}

u32 PageStart(const std::vector<u8>& record) {
    u32 value = 0;
    std::memcpy(&value, record.data() + 16, 4);
    return value;
}

class IMETest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        ASSERT_TRUE(Resources().Init());
        plat::ImeResetForTesting();
        QNIMEResetForTesting();
    }
    void TearDown() override {
        // The filter is given null for both windows before the base class tears the rest down, so
        // it keeps no pointer to them.
        QNIMESetCompositionWindow(nullptr);
        QNIMESetCandidateWindow(nullptr);
        QNIMEResetForTesting();
        plat::ImeResetForTesting();
        WindowsTest::TearDown();
    }
    void Language(u32 code) {
        cIQNLocale* locale = m_framework->GetLocale();
        // The language is made available before it is chosen, and the filter's state is reset
        // after the change. Both tests that hand windows to the filter do so after this call.
        locale->AddAvailableLanguage(code);
        ASSERT_TRUE(locale->SetLanguage(code));
        QNIMEResetForTesting();
    }
    template <class T> T* Window(const sQNRect& rect) {
        auto* window = new T();
        Keep(window);
        window->SetRect(rect);
        EXPECT_TRUE(Root().AddChild(window));
        window->SetFont(TestFont());
        window->Hide();
        return window;
    }
    plat::WindowHandle Handle() { return plat::GetMainWindowHandle(); }
};

TEST_F(IMETest, TheFilterAnswersByLanguageAndMessage) {
    struct sRow {
        u32 message;
        plat::Word wParam;
        plat::Word lParam;
        // Expected answers for language 15, with both windows registered and with none. Under
        // language 16 each row gives 0, whatever stands here.
        plat::Word withWindows;
        plat::Word without;
    };
    // The two columns part in one row: a composition message with string and attributes gives 1
    // with windows and 0 without. A result string among the flags gives 0 in both, even next to a
    // composition string.
    const sRow rows[] = {
        {plat::kMsgCreate, 0, 0, 0, 0},
        {plat::kMsgImeStartComposition, 0, 0, 1, 1},
        {plat::kMsgImeComposition, 0, plat::kImeCompString | plat::kImeCompAttr, 1, 0},
        {plat::kMsgImeComposition, 0, plat::kImeResultString, 0, 0},
        {plat::kMsgImeComposition, 0, plat::kImeCompString | plat::kImeResultString, 0, 0},
        {plat::kMsgImeEndComposition, 0, 0, 1, 1},
        {plat::kMsgImeSetContext, 1, 0, 0, 0},
        {plat::kMsgImeNotify, plat::kImnOpenCandidate, 1, 1, 1},
        {plat::kMsgImeNotify, plat::kImnChangeCandidate, 1, 1, 1},
        {plat::kMsgImeNotify, plat::kImnCloseCandidate, 1, 1, 1},
        {plat::kMsgImeNotify, 7, 0, 1, 1},
        {plat::kMsgImeCompositionFull, 0, 0, 1, 1},
        {0x100, 'A', 0, 0, 0},
    };
    // The windows take their fonts before the language changes the font service.
    auto* composition = Window<cQNWinIMEComposition>({10, 400, 300, 420});
    auto* candidates = Window<cQNWinIMECandidates>({10, 200, 200, 390});
    Language(16);
    for (const sRow& row : rows) {
        EXPECT_EQ(QNIMEFilterMessage(Handle(), row.message, row.wParam, row.lParam), 0u)
            << std::hex << row.message;
    }
    Language(15);
    for (const sRow& row : rows) {
        EXPECT_EQ(QNIMEFilterMessage(Handle(), row.message, row.wParam, row.lParam), row.without)
            << "without windows " << std::hex << row.message << " " << row.lParam;
    }
    QNIMESetCompositionWindow(composition);
    QNIMESetCandidateWindow(candidates);
    for (const sRow& row : rows) {
        EXPECT_EQ(QNIMEFilterMessage(Handle(), row.message, row.wParam, row.lParam),
                  row.withWindows)
            << "with windows " << std::hex << row.message << " " << row.lParam;
    }
    // The windows open and close with the messages.
    QNIMEFilterMessage(Handle(), plat::kMsgImeStartComposition, 0, 0);
    EXPECT_TRUE(composition->IsVisible());
    QNIMEFilterMessage(Handle(), plat::kMsgImeEndComposition, 0, 0);
    EXPECT_FALSE(composition->IsVisible());
    QNIMEFilterMessage(Handle(), plat::kMsgImeNotify, plat::kImnOpenCandidate, 1);
    EXPECT_TRUE(candidates->IsVisible());
    QNIMEFilterMessage(Handle(), plat::kMsgImeNotify, plat::kImnCloseCandidate, 1);
    EXPECT_FALSE(candidates->IsVisible());
    EXPECT_FALSE(HideDefaultIMEWindow(Handle()));
}

TEST_F(IMETest, AResultOnlyCompositionLeavesTheWindowAlone) {
    auto* composition = Window<cQNWinIMEComposition>({10, 400, 300, 420});
    Language(15);
    QNIMESetCompositionWindow(composition);
    // Code page 932 is in force while the text is fed, so the three UTF-8 bytes become the two
    // bytes 93 FA. 1252 is back before the filter runs.
    plat::SetCodePage(932);
    plat::TranslateTextEditing("\xE6\x97\xA5", 0, 1); // one character
    plat::SetCodePage(1252);
    // A composition is pending from the call above, so the empty text and zero attributes show
    // that the filter left it unread, not that there was nothing to read.
    EXPECT_EQ(QNIMEFilterMessage(Handle(), plat::kMsgImeComposition, 0, plat::kImeResultString),
              0u);
    EXPECT_STREQ(composition->GetText(), "");
    EXPECT_EQ(composition->GetAttributeCount(), 0);
    EXPECT_EQ(QNIMEFilterMessage(Handle(), plat::kMsgImeComposition, 0,
                                 plat::kImeCompString | plat::kImeCompAttr),
              1u);
    EXPECT_STREQ(composition->GetText(), "\x93\xFA");
    // Attributes count bytes, not characters: one character of two bytes gives 2.
    EXPECT_EQ(composition->GetAttributeCount(), 2);
}

class Candidates : public IMETest {
protected:
    void SetUp() override {
        IMETest::SetUp();
        m_window = Window<cQNWinIMECandidates>({0, 0, 200, 300});
        m_window->SetColor(0, 0); // no text colour of its own
        m_window->SetMargins(4, 4);
        m_window->Show();
    }
    void Draw(const std::vector<u8>& record) {
        m_window->SetListForTesting(record);
        ASSERT_TRUE(m_window->Draw());
    }
    // Whether the row's band from x0 to x1 has any pixel other than the row's fill.
    bool RowInk(i32 row, i32 x0, i32 x1, u16 fill) {
        const i32 top = 4 + 10 * row + 1; // rows of the 8-high font and 2
        for (i32 y = top; y < top + 8; ++y) {
            for (i32 x = x0; x < x1; ++x) {
                if (BufferPixel(static_cast<u32>(x), static_cast<u32>(y)) != fill) {
                    return true;
                }
            }
        }
        return false;
    }
    cQNWinIMECandidates* m_window = nullptr;
};

TEST_F(Candidates, PagingNumberingAndBadRecords) {
    // Fill of a row that is not selected. The selected row is filled with 0xFFFF, so a check has
    // to name the fill its row should have.
    const u16 inner = static_cast<u16>(Root().MakeColor(188, 188, 255));
    std::vector<std::string> strings;
    for (int i = 0; i < 30; ++i) {
        strings.push_back("C" + std::to_string(i));
    }
    // A selection past the page moves the page start to the selection's page.
    Draw(Record(1, 23, 0, 9, strings));
    // Pages are counted from candidate 0 by whole division: 23 / 9 is 2, and 2 * 9 = 18.
    EXPECT_EQ(PageStart(m_window->GetList()), 18u);
    // Numbered rows 1: to 9: and 0:, then the indent without a label.
    m_window->SetNumbered(true);
    Draw(Record(1, 29, 0, 12, strings));
    // 29 / 12 is 2, so the page starts at 24 and holds the last 6 of 30 candidates. The selected
    // one is on row 29 - 24 = 5, hence the other fill for that row in the loop.
    EXPECT_EQ(PageStart(m_window->GetList()), 24u);
    for (i32 row = 0; row < 6; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(RowInk(row, 4, 4 + 12, inner)) << "a label";
        EXPECT_TRUE(RowInk(row, 20, 40, row == 5 ? 0xFFFF : inner)) << "the candidate";
    }
    EXPECT_FALSE(RowInk(6, 4, 200, inner)) << "no row past the count";
    // Selection 11 keeps the first page and fills twelve rows, enough to reach past the ten
    // labels. The selected row is the last, so rows 9 and 10 have the plain fill.
    Draw(Record(1, 11, 0, 12, strings));
    EXPECT_TRUE(RowInk(9, 4, 4 + 12, inner)) << "0:";
    EXPECT_FALSE(RowInk(10, 4, 4 + 16, inner)) << "no label on the eleventh row";
    EXPECT_TRUE(RowInk(10, 20, 40, inner)) << "but the indent";
    m_window->SetNumbered(false);

    // Bad records draw what they can and read nothing outside themselves.
    std::vector<u8> outside = Record(1, 0, 0, 4, {"A", "B", "C", "D"});
    const u32 far = 100000, inside = 0;
    std::memcpy(outside.data() + kQNCandidateHeader, &far, 4); // candidate 0 points away
    std::vector<u8> open = Record(1, 0, 0, 2, {"A", "B"});
    // Overwrites the NUL of "B", so a search for the end of that string would run out of the
    // record.
    open.back() = 'x'; // the last string does not end inside the block
    std::vector<u8> tooMany = Record(1, 0, 0, 9, {"A", "B"});
    const u32 count = 50;
    // The count claims 50 with two offsets present, so an index from 2 up would take string bytes
    // for offsets.
    std::memcpy(tooMany.data() + 8, &count, 4); // more candidates than offsets
    // A page size of 0 cannot divide the selection, so the page start has to stay as given.
    std::vector<u8> zeroPage = Record(1, 5, 0, 0, strings);
    // Ten bytes are fewer than the 24 of the six header numbers.
    std::vector<u8> shortRecord(10, 1);
    std::vector<u8> otherStyle = Record(2, 0, 0, 4, strings);
    (void)inside;
    for (const auto& record : {outside, open, tooMany, zeroPage, shortRecord, otherStyle}) {
        Draw(record);
    }
    Draw(outside);
    // Row 0 is the selection, so without its text it shows the bare 0xFFFF fill. The gap stays
    // open: candidate 1 is still on row 1.
    EXPECT_FALSE(RowInk(0, 4, 40, 0xFFFF)) << "candidate 0 is left out";
    EXPECT_TRUE(RowInk(1, 4, 40, inner)) << "candidate 1 is drawn";
    Draw(open);
    EXPECT_TRUE(RowInk(0, 4, 40, 0xFFFF));
    EXPECT_FALSE(RowInk(1, 4, 40, inner)) << "the unended string is left out";
    Draw(zeroPage);
    EXPECT_EQ(PageStart(m_window->GetList()), 0u) << "no paging without a page";
}

} // namespace
