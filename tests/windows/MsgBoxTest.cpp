// Message boxes: the standard box run modally and driven by scripted keys and clicks, its
// layout, the alert sound, the library's command road over the test library, and the
// registration of that command.
#include "WindowTestSupport.h"

#include "framework/core/IQNCommand.h"
#include "framework/core/QNApp.h"
#include "framework/core/QNCOM.h"
#include "framework/core/QNLocatorTable.h"
#include "framework/core/QNVariant.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinLabel.h"
#include "framework/windows/QNWinStdMsgBox.h"
#include "platform/PlatQueue.h"
#include "tests/modules/TestModuleProbe.h"

#include <functional>
#include <string>

namespace {

using voxtest::cProbeWin;
using voxtest::cRecordingSound;
using voxtest::WindowsTest;

constexpr u32 kTick = 20; // the driver's own event, once a frame
constexpr u32 kEnter = 13;
constexpr u32 kEscape = 27;
constexpr u32 kF4 = 0x73;

// A step of a script: what to do in the box's n-th frame; true ends the script.
using Step = std::function<bool(cQNWinStdMsgBox* box, int frame)>;

// A missing button gives an empty caption, so scripts can ask without checking first.
std::string CaptionOf(cIQNWinBtn* button) {
    return button ? button->GetCaption().Text() : "";
}

// MessageBox creates its box and returns only when that box is closed, so a test can't hook the
// box beforehand. This fixture puts a driver window on the root instead; its ticks are delivered
// by the modal loop and find the box through the manager.
class MsgBox : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        m_font = TestFont(8);
        // Both font slots get the same font, so the pixel sums in the layout tests rest on one set
        // of letter widths.
        Resources().SetFont(0, m_font);
        Resources().SetFont(1, m_font);
    }

    // Runs MessageBox while a driver window plays the script, one step a frame, on the box
    // that is modal then.
    u32 Run(const char* text, const char* caption, u32 style, Step step, bool sound = false) {
        // The driver posts itself one tick at a time and each tick plays at most one step. A step
        // that returns true must already have caused the box to close, because no further step is
        // played after it.
        cProbeWin* driver = Make(&Root(), {0, 0, 0, 0});
        int frame = 0;
        bool done = false;
        driver->before = [&](cProbeWin* self, const sQNMessage* e) {
            if (e->id != kTick || done) {
                return;
            }
            // The cast gives null when no window is modal or the modal one is not a standard box;
            // such a tick plays no step and doesn't count as a frame.
            auto* box = dynamic_cast<cQNWinStdMsgBox*>(Manager().GetModalWindow());
            // Before it is initialised the box may lack the labels and buttons that the scripts
            // reach for.
            if (box && box->IsInitialized()) {
                m_seen = box;
                // The step gets the number before it is raised, so the first is 0 and a script
                // that ends at frame 3 leaves a count of 4.
                done = step(box, frame++);
            }
            if (!done) {
                Manager().PostEvent(self, kTick, 0, 0, 0);
            }
        };
        // The first tick has to be in the queue before MessageBox is called, since control doesn't
        // come back here until the box is closed.
        Manager().PostEvent(driver, kTick, 0, 0, 0);
        cQNString textString(text);
        cQNString captionString(caption);
        const u32 result = Manager().MessageBox(&textString, &captionString, style, sound, 0);
        // If no box opened, the script never finished and the driver would go on posting ticks.
        // Setting the flag first lets ProcessEvents use up the pending tick without a new one.
        done = true;
        Manager().ProcessEvents();
        // The handler refers to locals of this call, while the driver stays on the root after it,
        // so it has to be taken off before returning.
        driver->before = nullptr;
        m_frames = frame;
        return result;
    }

    // A script that presses one key in the first frame.
    static Step Key(u32 key, u32 modifiers = 0) {
        // The key goes straight to the manager's routing and not through the platform's queue, so
        // it is handled before the step returns.
        return [key, modifiers](cQNWinStdMsgBox*, int) {
            sQNMessage event{kQNEventKeyDown, key, modifiers, 0};
            cQNWinManager::GetInstance()->RouteKeyEvent(&event);
            return true;
        };
    }

    // A left click at a window's centre, in root coordinates.
    void ClickOn(cQNWin* window) {
        i32 x = window->GetWidth() / 2;
        i32 y = window->GetHeight() / 2;
        // LocalToRoot changes x and y in place; a child's position inside its box becomes the
        // position that Mouse expects.
        window->LocalToRoot(x, y);
        Mouse(kQNEventLButtonDown, x, y, kQNButtonLeft);
        Mouse(kQNEventLButtonUp, x, y);
    }

    cIQNFont* m_font = nullptr;
    cQNWinStdMsgBox* m_seen = nullptr; // the last box the script saw, valid during Run only
    int m_frames = 0;
};

TEST_F(MsgBox, EachStyleAnswersItsButtonsForEnterEscAndAltF4) {
    struct sCase {
        u32 style;
        u32 key;
        u32 modifiers;
        u32 result;
        const char* buttons; // first and last captions
    };
    // Enter gives the first button's result, while Esc and Alt+F4 give the last one's: style 5
    // answers Abort to Enter and Ignore to Esc. With the single button of style 0 both keys answer
    // OK. Only the low 16 bits choose the buttons, so 0x30001 shows the same ones as 1.
    const sCase cases[] = {
        {0, kEnter, 0, kQNResultOK, "OK OK"},
        {0, kEscape, 0, kQNResultOK, "OK OK"},
        {1, kEnter, 0, kQNResultOK, "OK Cancel"},
        {1, kEscape, 0, kQNResultCancel, "OK Cancel"},
        {2, kEnter, 0, kQNResultRetry, "Retry Cancel"},
        {3, kEscape, 0, kQNResultNo, "Yes No"},
        {4, kEnter, 0, kQNResultYes, "Yes Cancel"},
        {4, kEscape, 0, kQNResultCancel, "Yes Cancel"},
        {5, kEnter, 0, kQNResultAbort, "Abort Ignore"},
        {5, kEscape, 0, kQNResultIgnore, "Abort Ignore"},
        {5, kF4, kQNModAlt, kQNResultIgnore, "Abort Ignore"},
        {0x30001, kEscape, 0, kQNResultCancel, "OK Cancel"}, // the icon bits choose no buttons
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " key " << c.key);
        std::string buttons;
        const u32 result = Run("Proceed?", "Question", c.style, [&](cQNWinStdMsgBox* box, int f) {
            // The captions are read before the key is sent, while the box is still open.
            buttons = CaptionOf(box->GetFirstButton()) + " " + CaptionOf(box->GetLastButton());
            return Key(c.key, c.modifiers)(box, f);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(buttons, c.buttons);
    }
    // F4 without Alt ends nothing; the box waits for its Esc.
    int frames = 0;
    EXPECT_EQ(Run("Proceed?", "", 1,
                  [&](cQNWinStdMsgBox* box, int f) {
                      // Frame 0 sends F4 alone and is told to go on by f > 0 being false; frame 1
                      // sends Esc and ends the script. Had F4 closed the box, frames would have
                      // stayed at 0.
                      frames = f;
                      return Key(f == 0 ? kF4 : kEscape)(box, f) && f > 0;
                  }),
              kQNResultCancel);
    EXPECT_EQ(frames, 1);
}

TEST_F(MsgBox, AStyleWithoutButtonsNeverOpens) {
    // The table of styles ends at 5, so 6 is the first without buttons; 0x10007 has 7 in its low
    // 16 bits and fails in the same way.
    for (u32 style : {6u, 0xFFFFu, 0x10007u}) {
        bool opened = false;
        EXPECT_EQ(Run("x", "y", style,
                      [&](cQNWinStdMsgBox*, int) {
                          opened = true;
                          return true;
                      }),
                  kQNModalNotStarted)
            << style;
        EXPECT_FALSE(opened);
    }
    EXPECT_EQ(Manager().GetModalWindow(), nullptr);
}

TEST_F(MsgBox, TheAlertIsResourceSoundZeroAtFullVolume) {
    cRecordingSound alert(0x51);
    // A second registered sound shows that the alert is picked by the resource entry and isn't
    // simply every sound there is.
    cRecordingSound other(0x52);
    ASSERT_TRUE(Sounds().AddSound(&alert));
    ASSERT_TRUE(Sounds().AddSound(&other));
    Resources().SetSound(0, 0x51);
    EXPECT_EQ(Run("Save?", "Editor", 4, Key(kEscape), true), kQNResultCancel);
    EXPECT_EQ(alert.plays, (std::vector<cRecordingSound::sPlay>{{1024, false, 1}}));
    // Without the flag nothing plays.
    EXPECT_EQ(Run("t", "c", 0, Key(kEnter), false), kQNResultOK);
    // The count is still that of the first box, so the second added no play.
    EXPECT_EQ(alert.plays.size(), 1u);
    EXPECT_TRUE(other.plays.empty());
    // Both sounds are locals of this test and have to leave the sound manager before they go out
    // of scope.
    Sounds().RemoveSound(0x51, false);
    Sounds().RemoveSound(0x52, false);
}

TEST_F(MsgBox, LayoutWithAndWithoutCaption) {
    // The rectangles are copied out during the run, because the box and its children can't be
    // asked any more once Run has returned.
    struct sLayout {
        sQNRect box, caption, text, first, last;
        bool captioned;
    } seen[2];
    for (int i = 0; i < 2; ++i) {
        // The first pass has an empty caption and so no caption label; the second has a title.
        // Both use style 1 with its two buttons.
        Run("One line", i ? "Title" : "", 1, [&](cQNWinStdMsgBox* box, int f) {
            sLayout& l = seen[i];
            l.box = box->GetRectRef();
            l.captioned = box->GetCaptionLabel() != nullptr;
            if (l.captioned) {
                l.caption = box->GetCaptionLabel()->GetWindow()->GetRectRef();
            }
            l.text = box->GetTextLabel()->GetWindow()->GetRectRef();
            l.first = box->GetFirstButton()->GetWindow()->GetRectRef();
            l.last = box->GetLastButton()->GetWindow()->GetRectRef();
            return Key(kEnter)(box, f);
        });
    }
    const sLayout& plain = seen[0];
    EXPECT_FALSE(plain.captioned);
    EXPECT_EQ(plain.text.top, 8);
    // Without a caption the buttons stand 16 pixels below the text; with one the gap is 8, as
    // checked further down.
    EXPECT_EQ(plain.first.top, plain.text.bottom + 16);
    // A one-line text stops the widening at once: the two buttons from 8 to 216, and 8
    // pixels of frame on either side.
    EXPECT_EQ(plain.box.Width(), 224);
    EXPECT_EQ(plain.text.Width(), 208);
    EXPECT_EQ(plain.first.left, 8);
    EXPECT_EQ(plain.first.Width(), 100);
    // The first button runs from 8 to 108; 8 pixels of gap put the second at 116, and it ends at
    // 216.
    EXPECT_EQ(plain.last.left, 116);
    // The box's rectangle is in root coordinates and the button's in the box's own, so the box's
    // height is compared with the button's bottom edge.
    EXPECT_EQ(plain.box.bottom - plain.box.top, plain.first.bottom + 8);
    // Centred on the 640 x 480 root.
    EXPECT_EQ(plain.box.left, (640 - plain.box.Width()) / 2);
    EXPECT_EQ(plain.box.top, (480 - plain.box.Height()) / 2);

    const sLayout& titled = seen[1];
    ASSERT_TRUE(titled.captioned);
    EXPECT_EQ(titled.caption, (sQNRect{8, 8, 216, 8 + titled.caption.Height()}));
    EXPECT_EQ(titled.text.top, titled.caption.bottom + 8);
    EXPECT_EQ(titled.first.top, titled.text.bottom + 8);
}

TEST_F(MsgBox, ALongTextWidensInStepsAndManyLinesStayInsideTheRoot) {
    // 60 words of 5 letters (29 pixels each, 35 with the blank): too tall for 200 pixels.
    std::string words;
    for (int i = 0; i < 60; ++i) {
        words += i ? " abcde" : "abcde";
    }
    // Holds the box's rectangle from the last step, for the checks after the run.
    sQNRect wide{};
    Run(words.c_str(), "", 0, [&](cQNWinStdMsgBox* box, int f) {
        wide = box->GetRectRef();
        const sQNRect text = box->GetTextLabel()->GetWindow()->GetRectRef();
        // The widening goes on until twice the text's height is less than the box's width minus 8;
        // a box 408 pixels wide, for instance, needs a text lower than 200.
        EXPECT_LT(2 * text.Height(), wide.Width() - 8);
        return Key(kEnter)(box, f);
    });
    EXPECT_GT(wide.Width(), 208);
    // The width is 208 plus whole steps of 16, such as 224 or 240; the check before this one asks
    // for at least one step.
    EXPECT_EQ((wide.Width() - 208) % 16, 0);

    // 40 explicit lines are as tall at any width: the box stays on the root and its
    // button takes the click.
    std::string lines;
    for (int i = 0; i < 40; ++i) {
        lines += "line\r\n";
    }
    sQNRect tall{};
    const u32 result = Run(lines.c_str(), "Many", 0, [&](cQNWinStdMsgBox* box, int) {
        tall = box->GetRectRef();
        // The click goes by the button's real position, so the OK result shows that the button
        // could be reached.
        ClickOn(box->GetFirstButton()->GetWindow());
        return true;
    });
    EXPECT_EQ(result, kQNResultOK);
    EXPECT_GE(tall.left, 0);
    EXPECT_LE(tall.right, 640);
}

TEST_F(MsgBox, ARegisteredStringRenamesAButton) {
    auto* fine = new cQNString("Fine");
    fine->AddRef();
    Resources().SetString(kQNResultOK, fine);
    // From here on the resource table's reference is what keeps the string alive while the box
    // reads it.
    fine->Release();
    std::string first;
    std::string last;
    Run("t", "", 1, [&](cQNWinStdMsgBox* box, int f) {
        first = CaptionOf(box->GetFirstButton());
        last = CaptionOf(box->GetLastButton());
        return Key(kEnter)(box, f);
    });
    // The strings are looked up by result: only OK was given a new one, so Cancel keeps its usual
    // caption.
    EXPECT_EQ(first, "Fine");
    EXPECT_EQ(last, "Cancel");
    // The entry is taken out again so that it doesn't rename the buttons of other boxes.
    Resources().SetString(kQNResultOK, nullptr);
}

TEST_F(MsgBox, ClicksOnButtonsAnswerAndDraggingTheCaptionMovesTheBox) {
    sQNRect before{};
    sQNRect after{};
    const u32 result = Run("Drag me", "Title", 1, [&](cQNWinStdMsgBox* box, int f) {
        // Frame 0 drags the box by 30 and 20 pixels and asks for another frame; frame 1 reads the
        // new rectangle and clicks Cancel where it now stands.
        if (f == 0) {
            before = box->GetRectRef();
            cQNWin* caption = box->GetCaptionLabel()->GetWindow();
            i32 x = 4;
            // Four pixels in from the caption's corner, turned into root coordinates, is a point
            // on the caption label and clear of the buttons.
            i32 y = 4;
            caption->LocalToRoot(x, y);
            Mouse(kQNEventLButtonDown, x, y, kQNButtonLeft);
            Mouse(kQNEventMouseMove, x + 30, y + 20, kQNButtonLeft);
            Mouse(kQNEventLButtonUp, x + 30, y + 20);
            return false;
        }
        after = box->GetRectRef();
        ClickOn(box->GetLastButton()->GetWindow());
        return true;
    });
    EXPECT_EQ(result, kQNResultCancel);
    // All four edges move by the same amounts, so the box keeps its size.
    EXPECT_EQ(after,
              (sQNRect{before.left + 30, before.top + 20, before.right + 30, before.bottom + 20}));
}

TEST_F(MsgBox, AQuitWhileTheBoxIsOpenAnswersQuitting) {
    EXPECT_EQ(Run("t", "c", 1,
                  [](cQNWinStdMsgBox*, int) {
                      plat::PostQuitMessage(0);
                      return true;
                  }),
              kQNModalQuit);
    plat::Message m;
    // The box's loop must not swallow the quit: it is still queued for the main loop after the box
    // has returned.
    ASSERT_TRUE(plat::PeekMessage(&m, nullptr, 0, 0, true));
    EXPECT_EQ(m.message, plat::kMsgQuit);
}

TEST_F(MsgBox, TwoClicksInOneFrameAnswerOnceAndTheNextBoxWaits) {
    EXPECT_EQ(Run("first", "", 0,
                  [&](cQNWinStdMsgBox* box, int) {
                      ClickOn(box->GetFirstButton()->GetWindow());
                      // This second click comes before the loop has ended the first box, so its
                      // answer could be left over for the next one.
                      ClickOn(box->GetFirstButton()->GetWindow());
                      return true;
                  }),
              kQNResultOK);
    EXPECT_EQ(Run("second", "", 1,
                  [&](cQNWinStdMsgBox* box, int f) {
                      // Frames 0 to 2 do nothing and give a leftover answer time to show; frame 3
                      // sends Esc, which makes four steps. A box closed by an old click would have
                      // counted fewer.
                      if (f < 3) {
                          return false;
                      }
                      return Key(kEscape)(box, f);
                  }),
              kQNResultCancel);
    EXPECT_EQ(m_frames, 4) << "the second box stayed open until its own key";
}

TEST_F(MsgBox, SettingUpTwiceGivesBackTheChildren) {
    cIQNWinStdMsgBox* box = nullptr;
    // The box is made through its class ID and set up by hand, so its children can be examined
    // without a modal run.
    ASSERT_TRUE(QNCOM()->CreateInstance(kCLSID_QNWinStdMsgBox, kIID_IQNWinStdMsgBox,
                                        reinterpret_cast<void**>(&box)));
    cQNString text("t");
    cQNString caption("c");
    ASSERT_TRUE(box->Setup(&text, &caption, 4));
    ASSERT_TRUE(Root().AddChild(box->GetWindow()));
    auto* window = static_cast<cQNWinStdMsgBox*>(box->GetWindow());
    cIQNWinLabel* label = window->GetTextLabel();
    ASSERT_NE(label, nullptr);
    // The pair changes nothing; Release returns the count that remains, and this is how the test
    // reads it.
    label->GetWindow()->AddRef();
    const u32 held = label->GetWindow()->Release();
    // The box window's reference and the box's own.
    EXPECT_EQ(held, 2u);
    // Style 4 has three buttons; with the caption and text labels that makes five children.
    EXPECT_EQ(window->GetChildCount(), 5u);
    // A second Setup on an initialised box succeeds and drops the box's own pointers to its
    // children, but the window goes on holding the five it has.
    EXPECT_TRUE(box->Setup(&text, &caption, 1));
    EXPECT_EQ(window->GetFirstButton(), nullptr);
    EXPECT_EQ(window->GetTextLabel(), nullptr);
    EXPECT_EQ(window->GetChildCount(), 5u) << "not rebuilt while initialised";
    // Setting the text is still accepted although the box has no text label now.
    EXPECT_TRUE(box->SetText(&text, 0));
    Root().RemoveChild(box->GetWindow());
    // Shutdown is what removes the children; taking the box off the root comes first.
    box->Shutdown();
    EXPECT_EQ(window->GetChildCount(), 0u);
    // This gives back the reference from CreateInstance, so window must not be used after it.
    box->Release();
}

TEST_F(MsgBox, TheModalBaseHandsKeysToTheTaggedChildAndEndsItsRunWithAResult) {
    auto* modal = new cQNWinModal();
    Keep(modal);
    modal->SetRect(100, 100, 300, 200);
    cProbeWin* plain = Make(modal, {0, 0, 10, 10});
    cProbeWin* tagged = Make(modal, {10, 0, 20, 10});
    // A tag holds the modifiers in its upper 16 bits and the key in the lower ones, here Alt with
    // S.
    tagged->SetTag((kQNModAlt << 16) | 'S');
    cProbeWin* driver = Make(&Root(), {0, 0, 0, 0});
    std::vector<bool> answers;
    // The handler doesn't post another tick, so it runs once and has to end the modal run itself.
    driver->before = [&](cProbeWin*, const sQNMessage* e) {
        if (e->id != kTick) {
            return;
        }
        // Clearing the log here leaves only the keys handed on by the calls below.
        m_log.clear();
        answers.push_back(modal->OnKeyDown('S', kQNModAlt));
        EXPECT_EQ(Manager().GetFocus(), tagged) << "the child it hands the key to";
        // Without Alt the key doesn't match the tag, so the base answers false and hands on
        // nothing.
        answers.push_back(modal->OnKeyDown('S', 0));
        answers.push_back(modal->OnChar('s'));
        answers.push_back(modal->OnKeyUp('S', kQNModAlt));
        cIQNWinModal* end = nullptr;
        // EndModal is reached through the interface, and the reference that comes with it is
        // released after the call.
        ASSERT_TRUE(modal->QueryInterface(kIID_IQNWinModal, reinterpret_cast<void**>(&end)));
        end->EndModal(kQNResultRetry);
        end->Release();
    };
    Manager().PostEvent(driver, kTick, 0, 0, 0);
    EXPECT_EQ(Manager().DoModal(modal), kQNResultRetry);
    EXPECT_EQ(answers, (std::vector<bool>{true, false, true, true}));
    std::vector<voxtest::sEvent> keys;
    // Focus changes are logged too, so only the key events are compared: exactly one, sent to the
    // tagged child and none to the plain one.
    for (const voxtest::sEvent& e : m_log) {
        if (e.type == kQNEventKeyDown) {
            keys.push_back(e);
        }
    }
    EXPECT_EQ(keys, (std::vector<voxtest::sEvent>{{tagged, kQNEventKeyDown, 'S', kQNModAlt, 0}}));
    (void)plain;
    driver->before = nullptr;
}

// The smallest application that will do: the tests need it for its command provider, where the
// library's provider is added.
class cBoxApp : public cQNApp {
public:
    cBoxApp() : cQNApp("MsgBoxTest") {}
    bool Init() override { return true; }
};

// The library road, over the test library's command.
class MsgBoxLibrary : public MsgBox {
protected:
    void SetUp() override {
        MsgBox::SetUp();
        // The count is taken before the library is added, so that TearDown knows what to go back
        // to.
        m_programCount = QNCOMModule()->GetModuleRefCount();
        ASSERT_TRUE(m_framework->GetCOM()->AddLibrary("TestModuleMsgBox.dll"));
        // The library has to be added first, because its entries under this name are what the
        // callback registers with the manager.
        m_framework->GetLocatorTable()->ForEach("QNMsgBoxCMDID",
                                                &cQNWinManager::OnMsgBoxCommandEntry, &Manager());
        m_app = std::make_unique<cBoxApp>();
        m_framework->SetApp(m_app.get());
        cIQNCommandProvider* provider = nullptr;
        ASSERT_TRUE(QNCOM()->CreateInstance(kCLSID_TestMsgBoxProvider, kIID_IQNCommandProvider,
                                            reinterpret_cast<void**>(&provider)));
        ASSERT_TRUE(
            provider->QueryInterface(kIID_TestMsgBoxControl, reinterpret_cast<void**>(&m_control)));
        // The application's provider takes the library's one in, after which the test lets go of
        // its own reference. The control interface keeps a reference of its own, held until
        // TearDown.
        m_app->GetCommandProvider()->Add(provider);
        provider->Release();
    }
    void TearDown() override {
        // TearDown also runs after an assertion has stopped SetUp, so the control and the
        // application may still be null.
        if (m_control) {
            // The control is set back to a plain OK answer and a provided command before it is
            // released, so one test's settings don't reach the next.
            m_control->SetAnswer(kQNVariantU32, kQNResultOK, true);
            m_control->SetProvides(true);
            m_control->Release();
        }
        if (m_app) {
            m_app->Shutdown();
            // The framework holds a plain pointer to an application that this fixture owns, so it
            // is cleared before the fixture is destroyed.
            m_framework->SetApp(nullptr);
        }
        // Forcing a zero class and version clears the registration whatever version it had.
        Manager().SetMsgBoxCommand(0, 0, true);
        MsgBox::TearDown();
        // The library's reference on the program's module went with its framework.
        while (QNCOMModule()->GetModuleRefCount() > m_programCount) {
            QNCOMModule()->ReleaseModule();
        }
    }

    std::unique_ptr<cBoxApp> m_app;
    cITestMsgBoxControl* m_control = nullptr;
    u32 m_programCount = 0;
};

TEST_F(MsgBoxLibrary, TheLibrarysAnswerCountsOnlyWhenItIsAResult) {
    u32 classId = 0;
    u32 version = 0;
    bool forced = true;
    ASSERT_TRUE(Manager().GetMsgBoxCommand(&classId, &version, &forced));
    EXPECT_EQ(classId, kCLSID_TestMsgBoxCommand);
    EXPECT_EQ(version, kTestMsgBoxVersion);
    EXPECT_FALSE(forced);

    struct sCase {
        const char* what;
        u32 type;
        u32 answer;
        bool executes;
        bool provides;
        u32 result; // the standard box (Yes, No) answers Yes to its Enter
        bool standard;
    };
    // The library's answer is taken only if the command ran successfully and left an unsigned
    // integer that is one of the result IDs or the quitting value. In the other cases the standard
    // box opens, and the script's Enter answers Yes.
    const sCase cases[] = {
        {"a result", kQNVariantU32, kQNResultNo, true, true, kQNResultNo, false},
        {"the lowest result", kQNVariantU32, kQNResultAbort, true, true, kQNResultAbort, false},
        {"quitting", kQNVariantU32, kQNModalQuit, true, true, kQNModalQuit, false},
        {"below the ids", kQNVariantU32, 0x53018145, true, true, kQNResultYes, true},
        {"above the ids", kQNVariantU32, 0x5301814D, true, true, kQNResultYes, true},
        {"not started", kQNVariantU32, kQNModalNotStarted, true, true, kQNResultYes, true},
        {"not an integer", kQNVariantS32, kQNResultNo, true, true, kQNResultYes, true},
        {"a failed run", kQNVariantU32, kQNResultNo, false, true, kQNResultYes, true},
        {"no command", kQNVariantU32, kQNResultNo, true, false, kQNResultYes, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_control->SetAnswer(c.type, c.answer, c.executes);
        m_control->SetProvides(c.provides);
        // The run counter isn't reset between the cases, so only its growth is compared.
        const u32 runs = m_control->GetRuns();
        bool standard = false;
        // The low 16 bits of 0x20003 are 3, which gives the standard box its Yes and No.
        const u32 result = Run("Replace it?", "Save", 0x20003, [&](cQNWinStdMsgBox* box, int f) {
            // Only a step of the script sets this, so it stays false when the library's answer was
            // taken and no standard box opened.
            standard = true;
            return Key(kEnter)(box, f);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(standard, c.standard);
        // An answer that is turned down has still cost one run; only the case without a command
        // has none.
        EXPECT_EQ(m_control->GetRuns() - runs, c.provides ? 1u : 0u);
    }
    cQNString text;
    cQNString caption;
    u32 style = 0;
    m_control->GetLastCall(&text, &caption, &style);
    EXPECT_EQ(text.Text(), "Replace it?");
    EXPECT_EQ(caption.Text(), "Save");
    // The command gets the whole style, icon bits included, and not just the part that chooses the
    // buttons.
    EXPECT_EQ(style, 0x20003u);
}

TEST_F(MsgBoxLibrary, TheCommandRunsOnlyOnTwoTextsAndAnInteger) {
    auto* provider = m_app->GetCommandProvider();
    struct sCase {
        const char* what;
        std::vector<u32> types;
        bool executes;
    };
    // The case with the integer first has the right number of arguments and the right types, but
    // in the wrong order, so it fails only if each position is checked.
    const sCase cases[] = {
        {"text, text, integer", {kQNVariantText, kQNVariantText, kQNVariantU32}, true},
        {"two arguments", {kQNVariantText, kQNVariantText}, false},
        {"four arguments", {kQNVariantText, kQNVariantText, kQNVariantU32, kQNVariantU32}, false},
        {"integer first", {kQNVariantU32, kQNVariantText, kQNVariantText}, false},
        {"no arguments", {}, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        cIQNCommand* command = nullptr;
        // Each case gets a command of its own, so no arguments are left from the one before.
        ASSERT_TRUE(provider->Dispatch(kCLSID_TestMsgBoxCommand, kIID_IQNCommand,
                                       reinterpret_cast<void**>(&command)));
        cQNString word("w");
        for (u32 type : c.types) {
            auto* v = type == kQNVariantText ? new cQNVariant(word) : new cQNVariant(1, type);
            // A new variant is referenced before it is pushed and released afterwards, which
            // leaves it to the command.
            v->AddRef();
            command->PushArgument(v);
            v->Release();
        }
        EXPECT_EQ(command->Execute(), c.executes);
        // A refused call leaves no result behind; a successful one leaves exactly one.
        EXPECT_EQ(command->ResultCount(), c.executes ? 1u : 0u);
        command->Release();
    }
}

TEST_F(MsgBox, TheHighestVersionRegistersAndForcingLastsUntilTheNextNewer) {
    struct sEntry {
        const char* host;
        const char* rest;
    };
    struct sCase {
        const char* what;
        std::vector<sEntry> entries;
        u32 classId;
        u32 version;
    };
    // A higher version replaces a lower one in either order, and of two equal versions the first
    // stays. The class is read as hexadecimal with or without a prefix, so "a0" gives 0xA0. An
    // entry with a zero class or a zero version is passed over.
    const sCase cases[] = {
        {"newer second", {{"0x100", "0x1"}, {"0x200", "0x2"}}, 0x200, 2},
        {"newer first", {{"0x200", "0x2"}, {"0x100", "0x1"}}, 0x200, 2},
        {"equal versions", {{"0x300", "5"}, {"0x400", "5"}}, 0x300, 5},
        {"decimal and letters", {{"a0", "7"}}, 0xA0, 7},
        {"a zero is no entry", {{"0x500", "0"}, {"0", "9"}}, 0, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty registration, or the version of the one before could keep
        // its entries out.
        Manager().SetMsgBoxCommand(0, 0, true);
        for (const sEntry& e : c.entries) {
            cQNString host(e.host);
            cQNString rest(e.rest);
            cQNWinManager::OnMsgBoxCommandEntry(&host, &rest, &Manager());
        }
        // Starting at 1 shows that the zeros of the last case were really written by the call.
        u32 classId = 1;
        u32 version = 1;
        Manager().GetMsgBoxCommand(&classId, &version, nullptr);
        EXPECT_EQ(classId, c.classId);
        EXPECT_EQ(version, c.version);
    }

    Manager().SetMsgBoxCommand(0, 0, true);
    // Version 10 is forced in; an unforced 10 is not newer and is refused; a forced 3 replaces it
    // although it is lower; an unforced 4 is newer than 3, so it is taken and the forced mark
    // goes; a second 4 is refused again.
    EXPECT_TRUE(Manager().SetMsgBoxCommand(0xC, 10, true));
    EXPECT_FALSE(Manager().SetMsgBoxCommand(0xE, 10, false)) << "not newer";
    EXPECT_TRUE(Manager().SetMsgBoxCommand(0xF, 3, true)) << "forcing takes any version";
    EXPECT_TRUE(Manager().SetMsgBoxCommand(0xD, 4, false));
    u32 classId = 0;
    u32 version = 0;
    bool forced = true;
    Manager().GetMsgBoxCommand(&classId, &version, &forced);
    EXPECT_EQ(classId, 0xDu);
    EXPECT_EQ(version, 4u);
    EXPECT_FALSE(forced);
    EXPECT_FALSE(Manager().SetMsgBoxCommand(0xE, 4, false));
    Manager().SetMsgBoxCommand(0, 0, true);
}

} // namespace
