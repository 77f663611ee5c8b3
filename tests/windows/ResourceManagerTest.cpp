// The window resources: default colours, the tables' references, the shutdown order, the
// standard controls' defaults and the request handlers.
#include "WindowTestSupport.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/windows/QNWinBitmap.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinLabel.h"

#include <vector>

namespace {

using voxtest::cRecordingSound;
using voxtest::WindowsTest;

using ResourceManager = WindowsTest;

// Counts its references and says when the last one went.
class cCounted : public cIQNUnknown {
public:
    // Answers no for every interface id, which leaves only the reference counting for a test to
    // look at.
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return ++refs; }
    u32 Release() override {
        // A release at zero goes into overReleased and leaves refs alone; decrementing would wrap
        // the unsigned count and hide the extra call behind a huge number.
        if (refs == 0) {
            ++overReleased;
            return 0;
        }
        // Reaching zero is only counted. The tests declare these objects as locals, so a delete
        // here would try to free stack memory.
        if (--refs == 0) {
            ++destroyed;
        }
        return refs;
    }
    // Starts at 1 for the test's own reference, so an object held by one table entry reads 2.
    u32 refs = 1;
    int destroyed = 0;
    int overReleased = 0;
};

// A handler that records its calls and answers as told.
class cHandler : public cIQNWinResourceHandler {
public:
    bool QueryInterface(u32 iid, void** out) override {
        if (!out || iid != kIID_IQNWinResourceHandler) {
            return false;
        }
        *out = static_cast<cIQNWinResourceHandler*>(this);
        AddRef();
        return true;
    }
    u32 AddRef() override { return ++refs; }
    // Counts without deleting, since the handlers too are locals of the tests and outlive their
    // registration.
    u32 Release() override { return --refs; }
    bool Attach() override {
        ++attached;
        return attachAnswer;
    }
    void Detach() override { ++detached; }
    bool HandleRequest(u32 a, u32 b, u32 c) override {
        // The arguments are stored before the answer is given, so a handler that declines still
        // shows that it was asked.
        requests.push_back({a, b, c});
        return requestAnswer;
    }
    u32 refs = 1;
    int attached = 0;
    int detached = 0;
    // By default a handler can be registered but declines each request, which lets an offer pass
    // on to the next one in the list.
    bool attachAnswer = true;
    bool requestAnswer = false;
    std::vector<std::vector<u32>> requests;
};

// The rows cover ids 3 to 24 in plain red, green and blue; MakeColor turns them into the display's
// own format before the comparison.
TEST_F(ResourceManager, InitFillsTheDefaultColoursOnceAndCopiesTakeTheirValueThen) {
    ASSERT_TRUE(Resources().Init());
    struct sRow {
        u32 id;
        u8 r, g, b;
    };
    const sRow table[] = {
        {3, 0, 0, 0},        {4, 128, 0, 0},      {5, 0, 128, 0},      {6, 128, 128, 64},
        {7, 0, 0, 128},      {8, 128, 0, 128},    {9, 0, 128, 128},    {10, 128, 128, 128},
        {11, 192, 192, 192}, {12, 255, 0, 0},     {13, 0, 255, 0},     {14, 255, 255, 0},
        {15, 0, 0, 255},     {16, 0, 255, 255},   {17, 255, 255, 255}, {18, 64, 64, 64},
        {19, 64, 64, 64},    {20, 192, 192, 192}, {21, 255, 255, 255}, {22, 192, 192, 192},
        {23, 160, 160, 160}, {24, 255, 255, 255},
    };
    for (const sRow& row : table) {
        EXPECT_EQ(Resources().GetColor(row.id), Display().MakeColor(row.r, row.g, row.b))
            << "colour " << row.id;
    }
    // 0 and 25 lie outside the ids in the table and read as 0.
    EXPECT_EQ(Resources().GetColor(0), 0u);
    EXPECT_EQ(Resources().GetColor(25), 0u);

    // A copy keeps the value it took; a second Init keeps the application's colours.
    Resources().SetColor(18, 0x1234);
    // Both new values differ from the defaults, so a second Init that filled the colours again
    // would show in the last two checks.
    Resources().SetColor(3, 0x4321);
    // 19 starts out equal to 18. Changing 18 afterwards leaves it at 64, 64, 64, so it holds a
    // value and not a link to the other id.
    EXPECT_EQ(Resources().GetColor(19), Display().MakeColor(64, 64, 64));
    ASSERT_TRUE(Resources().Init());
    EXPECT_EQ(Resources().GetColor(18), 0x1234u);
    EXPECT_EQ(Resources().GetColor(3), 0x4321u);
}

// Uses TEST and not the fixture, because the case needs a process with no framework running; the
// first assertion stops it if there is one. The suite has a name of its own, as GoogleTest does
// not allow TEST and TEST_F in the same suite.
TEST(ResourceManagerAlone, WithoutAFrameworkInitSetsNoColourAndTheControlsGetNone) {
    ASSERT_EQ(QNFramework(), nullptr);
    cQNWinResourceManager* resources = cQNWinResourceManager::GetInstance();
    ASSERT_TRUE(resources->Init());
    for (u32 id = 0; id <= 24; ++id) {
        EXPECT_EQ(resources->GetColor(id), 0u) << id;
    }
    cQNString caption("x");
    // Init succeeded above, so its result does not tell whether controls can be made: a caller has
    // to check the pointer each creator returns.
    EXPECT_EQ(resources->CreateButton(1, &caption, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(resources->CreateLabel(1, &caption), nullptr);
    // The manager is a shared instance, so the Init above is undone here before another test meets
    // it.
    EXPECT_TRUE(resources->Shutdown());
}

// The object's count runs 1, 2 once the table holds it, still 2 when the same pointer is set
// again, and 1 after the null. A set that only added a reference would end at 3.
TEST_F(ResourceManager, SettingWhatAnIdHoldsKeepsItAliveAndNoneRemovesTheEntry) {
    cCounted object;
    Resources().SetObject(5, &object);
    EXPECT_EQ(object.refs, 2u);
    Resources().SetObject(5, &object);
    EXPECT_EQ(object.refs, 2u);
    EXPECT_EQ(object.destroyed, 0);
    EXPECT_EQ(Resources().GetObject(5), &object);
    Resources().SetObject(5, nullptr);
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(Resources().GetObject(5), nullptr);

    cQNString* text = new cQNString("Label");
    // A new string starts with no references. This one is the test's, the table adds the second,
    // and the AddRef used as a probe below therefore returns 3.
    text->AddRef();
    Resources().SetString(7, text);
    Resources().SetString(7, text);
    EXPECT_EQ(Resources().GetString(7), text);
    EXPECT_EQ(text->AddRef(), 3u);
    text->Release();

    cQNBuffer* image = MakeBuffer(4, 4);
    Resources().SetImage(9, image);
    Resources().SetImage(9, image);
    EXPECT_EQ(Resources().GetImage(9), image);

    cIQNFont* font = TestFont();
    Resources().SetFont(1, font);
    Resources().SetFont(1, font);
    // The service's reference, the test's and the table's.
    EXPECT_EQ(font->AddRef(), 4u);
    font->Release();
    EXPECT_EQ(Resources().GetFont(1), font);

    // Shutdown has to come before the last two checks: the table drops its string reference here,
    // so the test's Release is the final one and returns 0.
    ASSERT_TRUE(Resources().Shutdown());
    EXPECT_EQ(text->Release(), 0u);
    // Entry 5 was already emptied by the null, so Shutdown must not release the object a second
    // time.
    EXPECT_EQ(object.overReleased, 0);
}

TEST_F(ResourceManager, ShutdownGivesEverythingBackAndRemovesTheSounds) {
    ASSERT_TRUE(Resources().Init());
    cIQNFont* font = TestFont();
    Resources().SetFont(0, font);
    // The same font under two ids takes two references, and Shutdown has to give back both.
    Resources().SetFont(3, font);
    cCounted object;
    Resources().SetObject(1, &object);
    cRecordingSound click(0x51);
    cRecordingSound alert(0x52);
    ASSERT_TRUE(Sounds().AddSound(&click));
    ASSERT_TRUE(Sounds().AddSound(&alert));
    // The sound table stores the sound's id, not a pointer. Shutdown uses those ids to take the
    // sounds out of the sound system.
    Resources().SetSound(2, 0x51);
    Resources().SetSound(0, 0x52);
    Resources().SetSound(4, 0x99); // a sound the system does not hold
    cHandler handler;
    ASSERT_TRUE(Resources().RegisterHandler(&handler));

    ASSERT_TRUE(Resources().Shutdown());
    EXPECT_FALSE(Resources().IsInitialized());
    // Both entries went to the font service, which keeps its own reference.
    EXPECT_EQ(font->AddRef(), 3u);
    font->Release();
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(click.releases, 1u);
    EXPECT_EQ(alert.releases, 1u);
    // The lookup goes to the sound system itself, which shows that the sounds left it and not
    // merely the manager's table.
    EXPECT_EQ(Sounds().GetSound(0x51), nullptr);
    EXPECT_EQ(Sounds().GetSound(0x52), nullptr);
    // The handler is told once that it is detached and loses the manager's reference, which leaves
    // the test's own.
    EXPECT_EQ(handler.detached, 1);
    EXPECT_EQ(handler.refs, 1u);
    for (u32 id : {0u, 1u, 3u}) {
        EXPECT_EQ(Resources().GetFont(id), nullptr);
    }
    EXPECT_EQ(Resources().GetSound(2), 0u);
    EXPECT_EQ(Resources().GetColor(3), 0u);
}

// Without an image the rect is the cell itself. With one it selects the part of the strip to use,
// and the cell is a quarter of its width: 45 - 5 = 40 gives 10, hence {5, 6, 15, 26}. The whole
// 200 pixel strip gives 50 in the same way. Without either, a push button is the font height plus
// 4, a check box just the font height, and a radio button stays 16 by 16.
TEST_F(ResourceManager, ButtonCreatorsHandTheirRectToSetImage) {
    struct sCase {
        const char* what;
        int creator;    // 0 push, 5 radio, 4 check box
        i32 fontHeight; // 0: no font 1
        bool image;
        bool rect;
        sQNRect cell;
        u32 kind;
    };
    const sCase cases[] = {
        {"push, nothing", 0, 0, false, false, {0, 0, 128, 32}, 2},
        {"push, font 16", 0, 16, false, false, {0, 0, 128, 20}, 2},
        {"push, image", 0, 16, true, false, {0, 0, 50, 30}, 2},
        {"push, rect", 0, 16, false, true, {5, 6, 45, 26}, 2},
        {"push, image and rect", 0, 0, true, true, {5, 6, 15, 26}, 2},
        {"radio, nothing", 5, 0, false, false, {0, 0, 16, 16}, 7},
        {"radio, font 16", 5, 16, false, false, {0, 0, 16, 16}, 7},
        {"check box, font 16", 4, 16, false, false, {0, 0, 128, 16}, 6},
        {"check box, nothing", 4, 0, false, false, {0, 0, 128, 32}, 6},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The font table lasts across the rows, so a row with height 0 must clear id 1 or it would
        // inherit the font of the row before.
        Resources().SetFont(1, c.fontHeight ? TestFont(c.fontHeight) : nullptr);
        cQNBuffer* image = c.image ? MakeBuffer(200, 30) : nullptr;
        const sQNRect rect{5, 6, 45, 26};
        cQNString caption("Go");
        // Pointers to members, indexed by sCase::creator. The order must match the numbers in the
        // rows: 4 is the check box and 5 the radio button.
        cIQNWinBtn* (cQNWinResourceManager::*creators[])(u32, cIQNString*, cQNBuffer*,
                                                         const sQNRect*, u32) = {
            &cQNWinResourceManager::CreateButton,
            &cQNWinResourceManager::CreateFixedButton,
            &cQNWinResourceManager::CreateToggleButton,
            &cQNWinResourceManager::CreateFixedToggleButton,
            &cQNWinResourceManager::CreateCheckBox,
            &cQNWinResourceManager::CreateRadioButton,
        };
        cIQNWinBtn* button =
            (Resources().*creators[c.creator])(77, &caption, image, c.rect ? &rect : nullptr, 0x5A);
        ASSERT_NE(button, nullptr);
        sQNRect cell{};
        button->GetCellRect(&cell);
        EXPECT_EQ(cell, c.cell);
        EXPECT_EQ(button->GetImageKind(), c.kind);
        EXPECT_EQ(button->GetID(), 77u);
        EXPECT_EQ(button->GetWindow()->GetTag(), 0x5Au);
        EXPECT_EQ(button->GetCaption().Text(), "Go");
        u32 left = 0;
        button->GetInsetsLT(&left, nullptr);
        // Indexes 4 and 5, the check box and the radio button, keep 2 pixels on the left. The top
        // inset is not wanted, and null is accepted for it.
        EXPECT_EQ(left, c.creator >= 4 ? 2u : 0u);
        button->Release();
    }
}

TEST_F(ResourceManager, PushButtonsTakeTheFaceColourAndTheirDefaultImage) {
    ASSERT_TRUE(Resources().Init());
    // Set after Init, which fills id 11 with a default. The odd value makes it plain which buttons
    // read the table.
    Resources().SetColor(11, 0x0ACE);
    cQNBuffer* strip = MakeBuffer(80, 20);
    Resources().SetImage(14, strip);
    cQNString caption("OK");
    cIQNWinBtn* push = Resources().CreateFixedToggleButton(3, &caption, nullptr, nullptr, 0);
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->GetWindow()->GetColor(), 0x0ACEu);
    EXPECT_EQ(push->GetImageKind(), 5u);
    // The strip found under image 14 is 80 wide and holds four cells, so each is 20 wide.
    EXPECT_EQ(push->GetCellWidth(), 20);
    static_cast<cQNWinBtn*>(push->GetWindow())->GetImage();
    EXPECT_EQ(static_cast<cQNWinBtn*>(push->GetWindow())->GetImage(), strip);
    // A check box keeps the button's own face colour.
    cIQNWinBtn* check = Resources().CreateCheckBox(4, &caption, nullptr, nullptr, 0);
    ASSERT_NE(check, nullptr);
    // Id 11 holds 0x0ACE by now, so a check box that read the table would not match 0xC0, 0xC0,
    // 0xC0.
    EXPECT_EQ(check->GetWindow()->GetColor(), check->GetWindow()->MakeColor(0xC0, 0xC0, 0xC0));
    push->Release();
    check->Release();
}

TEST_F(ResourceManager, LabelsArriveFittedInFontZeroAndBitmapsFitTheirBuffer) {
    cIQNFont* font = TestFont();
    Resources().SetFont(0, font);
    cQNString caption("Hello");
    cIQNWinLabel* label = Resources().CreateLabel(9, &caption);
    ASSERT_NE(label, nullptr);
    auto* window = static_cast<cQNWinLabel*>(label->GetWindow());
    EXPECT_EQ(window->GetID(), 9u);
    EXPECT_EQ(window->GetFont(), font);
    u32 colour = 0;
    label->GetTextColor(&colour);
    // No colour was given to the label, so it answers with the font's.
    EXPECT_EQ(colour, font->GetColor());
    EXPECT_EQ(window->GetAlignment(), 1u);
    EXPECT_FALSE(label->TestFlags(QNLABEL_FILL | QNLABEL_WRAP));
    // 5 characters measure 27 pixels; margins 2.
    EXPECT_EQ(window->GetWidth(), 27 + 4);
    EXPECT_EQ(window->GetHeight(), 8 + 4);
    label->Release();

    cQNBuffer* buffer = MakeBuffer(33, 17);
    cIQNWinBitmap* fitted = Resources().CreateBitmap(4, buffer, true);
    cIQNWinBitmap* unfitted = Resources().CreateBitmap(5, buffer, false);
    ASSERT_NE(fitted, nullptr);
    ASSERT_NE(unfitted, nullptr);
    EXPECT_EQ(fitted->GetWindow()->GetWidth(), 33);
    EXPECT_EQ(fitted->GetWindow()->GetHeight(), 17);
    // With false as the last argument the window is not sized to the buffer and keeps a width of
    // 0.
    EXPECT_EQ(unfitted->GetWindow()->GetWidth(), 0);
    EXPECT_EQ(static_cast<cQNWinBitmap*>(fitted->GetWindow())->GetBuffer(), buffer);
    fitted->Release();
    unfitted->Release();
}

TEST_F(ResourceManager, HandlersAreListedOnceNewestFirstAndAFailedAttachKeepsNothing) {
    EXPECT_FALSE(Resources().OfferToHandlers(1, 2, 3));
    EXPECT_FALSE(Resources().RegisterHandler(nullptr));

    cHandler refusing;
    refusing.attachAnswer = false;
    EXPECT_FALSE(Resources().RegisterHandler(&refusing));
    // The count is back at the test's own reference, so a caller need not clean up after a refused
    // registration.
    EXPECT_EQ(refusing.refs, 1u);
    EXPECT_EQ(Resources().GetHandlerCount(), 0u);

    cHandler first;
    cHandler second;
    ASSERT_TRUE(Resources().RegisterHandler(&first));
    ASSERT_TRUE(Resources().RegisterHandler(&second));
    // Registering first again moves it instead of adding it twice: it is detached from its old
    // place, put at the front, and still holds one reference from the list. The order is now
    // first, second.
    ASSERT_TRUE(Resources().RegisterHandler(&first));
    EXPECT_EQ(Resources().GetHandlerCount(), 2u);
    EXPECT_EQ(first.refs, 2u);
    EXPECT_EQ(first.detached, 1);

    // From the front: first answers no, second yes, and nothing after it is asked.
    second.requestAnswer = true;
    EXPECT_TRUE(Resources().OfferToHandlers(4, 5, 6));
    EXPECT_EQ(first.requests, (std::vector<std::vector<u32>>{{4, 5, 6}}));
    EXPECT_EQ(second.requests.size(), 1u);
    second.requestAnswer = false;
    // Both handlers are asked and both decline, so the offer as a whole answers false.
    EXPECT_FALSE(Resources().OfferToHandlers(7, 8, 9));

    EXPECT_TRUE(Resources().UnregisterHandler(&second));
    // The second removal finds nothing and must not release again, which the count of 1 confirms.
    EXPECT_FALSE(Resources().UnregisterHandler(&second));
    EXPECT_EQ(second.refs, 1u);
    EXPECT_TRUE(Resources().UnregisterHandler(&first));
    EXPECT_EQ(first.refs, 1u);
}

} // namespace
