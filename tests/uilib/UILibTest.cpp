// The user-interface library as the program meets it: "VeldUI.dll" loaded by the COM object
// of a framework over a 16-bit scripted display, its objects made by class id and reached
// only through their interfaces.
#include "tests/windows/WindowTestSupport.h"

#include "framework/core/QNCOMModule.h"
#include "framework/core/QNDebugStreamW95.h"
#include "framework/graphics/QNImageLoader.h"
#include "framework/graphics/QNPixelFormat.h"
#include "framework/resources/QNDBSegmentDirectory.h"
#include "framework/resources/QNImageRef.h"
#include "framework/resources/QNLocalizedString.h"
#include "framework/resources/QNPersistResourceManager.h"
#include "tests/support/CodecFixture.h"
#include "uilib/UICaptionBar.h"

#include "framework/core/IQNCommand.h"
#include "framework/core/QNApp.h"
#include "framework/core/QNCOM.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNHandlerChain.h"
#include "framework/core/QNVariant.h"
#include "framework/windows/IUIFrameWin.h"
#include "framework/windows/QNWinLabel.h"
#include "framework/windows/QNWinMainW95.h"
#include "platform/PlatKeyboard.h"
#include "platform/PlatLibrary.h"
#include "platform/PlatQueue.h"
#include "uilib/PopupHandler.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using voxtest::W;

// The frame and its interface each answer to two ids. An object made by either class id names
// kFrameClass as its own class, and both interface ids yield the same pointer, so the tests may
// mix them freely.
constexpr u32 kFrameClass = 0xA2A79FD0;
constexpr u32 kFrameClassAlt = 0x4386D516;
constexpr u32 kFrameIID = 0xA2A79FD1;
constexpr u32 kFrameIIDAlt = 0x5386D516;
constexpr u32 kProvider = 0x000005A6;
constexpr u32 kNullObject = 0x030477A4;
constexpr u32 kCommandIID = 0x006856F7;
constexpr u32 kProviderIID = 0x20685AA3;
// The two commands are not asked of the COM object by the tests: Command makes them through the
// provider's GetCommand, with kCommandIID as the interface.
constexpr u32 kMsgBox = 0x03728C87;
constexpr u32 kPopup = 0x035EE501;
// The event type that Drive's helper window posts to itself in order to look for a modal window
// again and again.
constexpr u32 kTick = 20;

// Each id serves three times: it is the answer of a box, the child id of the button that gives it
// and the string id of that button's caption. The values run without a gap from kAbort to kYes, so
// a range check is enough to tell a button's answer from another result.
enum : u32 {
    kNotAnAnswer = 0,
    kAbort = 0x53018146,
    kCancel = 0x53018147,
    kIgnore = 0x53018148,
    kNo = 0x53018149,
    kOK = 0x5301814A,
    kRetry = 0x5301814B,
    kYes = 0x5301814C,
};

// A handler of the tests: logs what the frame tells it and answers as set.
class cTestHandler : public cIQNWinHandler {
public:
    // A successful query adds a reference that the caller must release. A refused one leaves *out
    // as it was.
    bool QueryInterface(u32 iid, void** out) override {
        if (!out || (iid != kIID_IQNUnknown && iid != kIID_IQNWinHandler)) {
            return false;
        }
        *out = static_cast<cIQNWinHandler*>(this);
        AddRef();
        return true;
    }
    u32 AddRef() override { return ++refs; }
    // Only counts and never deletes, because the handlers live on the stack or in static storage.
    // With the starting count of 1, a test sees 2 while a frame holds the handler and 1 once the
    // frame has let it go.
    u32 Release() override { return --refs; }
    // Every event is recorded first, even those answered here. The creation event is answered by
    // createAnswer alone and never reaches onEvent; false makes the frame's AddChild fail.
    bool OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) override {
        events.push_back(type);
        if (type == kUIEventCreate) {
            return createAnswer;
        }
        // The first word of this event is the address of the frame's own limits structure, which
        // is filled in place. With no limits set, the event goes on to onEvent like an ordinary
        // one.
        if (type == kUIEventSizeLimits && limits) {
            *reinterpret_cast<sUIFrameLimits*>(a) = *limits;
            return true;
        }
        // Notes the client rectangle and does not return, so onEvent still gets this event and
        // decides the answer.
        if (type == kUIEventClientRect && a) {
            client = *reinterpret_cast<const sQNRect*>(a);
            ++clientRects;
        }
        if (onEvent) {
            return onEvent(window, type, a, b);
        }
        return false;
    }
    int Count(u32 type) const {
        return static_cast<int>(std::count(events.begin(), events.end(), type));
    }

    u32 refs = 1;
    bool createAnswer = true;
    // Borrowed, not owned: what it points to must live for as long as the frame can still ask for
    // its limits.
    const sUIFrameLimits* limits = nullptr;
    sQNRect client{0, 0, 0, 0};
    int clientRects = 0;
    std::vector<u32> events;
    std::function<bool(cQNWin*, u32, QNWord, QNWord)> onEvent;
};

// The fixture loads the library and provides what its windows look up: fonts, button captions,
// colours and the resource manager. Create and Command make its objects, Run and Box execute a
// command and read back its answer, and WhenModal lets a test act on a box although the Box call
// blocks until that box is answered. Nearly every object made here counts as live in the library,
// so CanUnload doubles as the tests' check for references left behind.
class UILib : public voxtest::WindowsTest {
protected:
    // Asked by SetUp before the library is loaded. A derived fixture that answers false has the
    // framework restarted in the other display mode first.
    virtual bool Windowed() { return true; }
    void SetUp() override {
        WindowsTest::SetUp();
        if (!Windowed()) {
            Restart("", false);
        }
        // A failed assertion here ends SetUp and keeps the test body from running, but TearDown
        // still runs, as GoogleTest does it.
        ASSERT_TRUE(COM()->AddLibrary("VeldUI.dll")) << plat::GetLastLibraryError();
        ASSERT_NE(Library(), nullptr);
        ASSERT_TRUE(Library()->loaded);
        m_font = TestFont(8);
        // The boxes depend on these fonts: tests below take away 12 or 14 and the library's box
        // can no longer be built.
        for (u32 id : {12u, 13u, 14u}) {
            Resources().SetFont(id, m_font);
        }
        const std::pair<u32, const char*> captions[] = {
            {kAbort, "Abort"}, {kCancel, "Cancel"}, {kIgnore, "Ignore"}, {kNo, "No"},
            {kOK, "OK"},       {kRetry, "Retry"},   {kYes, "Yes"}};
        for (const auto& [id, text] : captions) {
            auto* caption = new cQNString(text);
            // The local reference is held across SetString and dropped right after it, so the
            // fixture itself keeps no hold on the string. The variants pushed to commands are
            // handled the same way.
            caption->AddRef();
            Resources().SetString(id, caption);
            caption->Release();
        }
        // Gives each colour id a pixel value that can be recognised: 0x1000 plus the id's low
        // byte. The id 0x62E56A2B, for instance, becomes 0x102B, which the icon test expects to
        // see through a transparent corner.
        for (u32 id : {1u, 19u, 20u, 0x62E56A2Bu, 0x62E56A2Cu, 0x62E56A2Du}) {
            Resources().SetColor(id, 0x1000 + id % 0x100);
        }
        // This is the message a box sends when it is built but not yet placed, to ask where it
        // should stand. Listening for it gives the tests their moment to act on a box.
        m_framework->GetMessageServer()->AddNotification(&m_watcher, 0x624A8240);
        // The reset comes before GetInstance, so the service added to the list is the instance
        // that the rest of the test uses.
        QNResourceManagerResetForTesting();
        m_framework->GetServiceList()->Add(cQNPersistResourceManager::GetInstance());
    }

    // The pictures of "Res\UI\Shared\Sys\" as files of a folder segment: the caption
    // buttons' strip (rows of 12 x 12 state cells: A, B, C, unused), the box buttons' face
    // and the icon strip, whose four 8 x 8 cells are filled with 10, 20, 30 and 40 in red
    // but for a magenta corner.
    void AddSysPictures(bool withStrip = true) {
        // The file name is the picture's instance id as eight lower-case hex digits, so 0xE2B66DB8
        // is written as "/e2b66db8.bmp". The ASSERT returns from the lambda only; the enclosing
        // method goes on with the next picture.
        auto write = [&](u32 instance, const imagewrite::sImage& image) {
            char name[32];
            std::snprintf(name, sizeof name, "/%08x.bmp", instance);
            ASSERT_TRUE(voxtest::WriteImageFile(m_sys.Path() + name, image, "bmp24"));
        };
        if (withStrip) {
            imagewrite::sImage strip(48, 48, 0xFF406080u);
            write(kUICaptionStripImage, strip);
        }
        write(0xE2B66DB8, imagewrite::sImage(96, 24, 0xFF8090A0u));
        // A pixel's cell is x / 8 and its red level is ten times the cell number counted from 1.
        // At x = 17, y = 3 the cell is 2 and the level 30, which gives 0xFF1E0000. Neighbouring
        // cells differ in red, so one pixel tells which cell was drawn.
        imagewrite::sImage icons(32, 8);
        for (u32 y = 0; y < 8; ++y) {
            for (u32 x = 0; x < 32; ++x) {
                // Each cell's top left pixel is magenta: the pack's transparent colour.
                icons.At(x, y) =
                    x % 8 == 0 && y == 0 ? 0xFFFF00FFu : 0xFF000000u | (10u * (x / 8 + 1)) << 16;
            }
        }
        write(0x42E55FD4, icons);
        auto* segment = new cQNDBSegmentDirectory();
        segment->AddRef();
        cQNString bmp("bmp");
        // Ties image resources to the "bmp" extension, the one the pictures above are written
        // with.
        segment->GetExtensionTable()->AddType(kQNResTypeImage, &bmp);
        cQNString folder(voxtest::WindowsPath(m_sys.Path()) + "\\");
        ASSERT_TRUE(segment->Open(kUISysImageGroup, &folder, true));
        ASSERT_TRUE(segment->OpenStore(true, false));
        cIQNPersistResourceManager* manager =
            cQNPersistResourceManager::GetInstance()->GetInterface();
        ASSERT_TRUE(manager->AddSegment(segment));
        // Drops the fixture's own reference; from here on the segment lives by the manager's hold
        // on it.
        segment->Release();
        ASSERT_TRUE(manager->RegisterFactory(kCLSID_QNImageLoader, kQNResTypeImage));
    }
    // The display pixel of a red level, as the loader turns the pictures' colours.
    u16 Red(u8 r) {
        sQNPixelFormat format;
        u16 pixel = 0;
        QNRGBToPixel16(Display().GetPixelFormat(&format)->code, r, 0, 0, &pixel);
        return pixel;
    }
    // The resources and their manager are shut down before COM, whose shutdown unmaps the library.
    // The base class comes last because the calls above it still go through m_framework.
    void TearDown() override {
        m_framework->GetMessageServer()->RemoveNotification(&m_watcher, 0x624A8240);
        Resources().Shutdown();
        cQNPersistResourceManager::GetInstance()->Shutdown();
        QNResourceManagerResetForTesting();
        COM()->Shutdown();
        WindowsTest::TearDown();
    }

    cIQNCOM* COM() { return m_framework->GetCOM()->GetInterface(); }
    sQNLibraryRecord* Library() { return m_framework->GetCOM()->FindLibrary("VeldUI.dll"); }
    // True when no object of the library is alive any more. Tests ask it after their last Release,
    // and a reference left behind shows up as false.
    bool CanUnload() { return COM()->CanUnloadLibrary(Library()); }

    // Answers null when the class or the interface is refused; otherwise the caller owns one
    // reference. T must be the type that iid names, because the pointer comes back as void* and
    // the cast cannot check it.
    template <class T> T* Create(u32 clsid, u32 iid) {
        void* out = nullptr;
        if (!COM()->CreateInstance(clsid, iid, &out)) {
            return nullptr;
        }
        return static_cast<T*>(out);
    }
    // A library frame without a caption bar, with the handler attached.
    cIUIFrameWin* Frame(cTestHandler* handler) {
        auto* frame = Create<cIUIFrameWin>(kFrameClass, kFrameIID);
        if (frame) {
            frame->SetStyle(UIFRAME_NOCAPTION, true);
            frame->AttachHandler(handler);
        }
        return frame;
    }
    cIQNCommandProvider* Provider() { return Create<cIQNCommandProvider>(kProvider, kProviderIID); }
    // The provider is released before the command is handed out, so the command has to keep the
    // library loaded by itself. The result is null if there is no provider or if it does not know
    // the class id; otherwise the caller must release it.
    cIQNCommand* Command(u32 clsid) {
        cIQNCommandProvider* provider = Provider();
        void* out = nullptr;
        const bool made = provider && provider->GetCommand(clsid, kCommandIID, &out);
        if (provider) {
            provider->Release();
        }
        return made ? static_cast<cIQNCommand*>(out) : nullptr;
    }
    static void PushInteger(cIQNCommand* command, u32 value) {
        auto* v = new cQNVariant(value, kQNVariantU32);
        v->AddRef();
        command->PushArgument(v);
        v->Release();
    }
    static void PushText(cIQNCommand* command, const std::string& text) {
        cQNString s(text);
        auto* v = new cQNVariant(s);
        v->AddRef();
        command->PushArgument(v);
        v->Release();
    }
    // Runs one command; answers Execute's answer and the integer result (0xDEAD without one).
    std::pair<bool, u32> Run(u32 clsid, const std::function<void(cIQNCommand*)>& push) {
        cIQNCommand* command = Command(clsid);
        EXPECT_NE(command, nullptr);
        if (!command) {
            return {false, 0xDEAD};
        }
        push(command);
        const bool done = command->Execute();
        u32 result = 0xDEAD;
        cQNVariant* out = nullptr;
        if (command->PopResult(&out) && out) {
            if (out->GetType() == kQNVariantU32) {
                result = *out->GetU32();
            }
            out->Release();
        }
        command->Release();
        return {done, result};
    }
    // Text, caption and style must be pushed in exactly this order. The command refuses another
    // order, another type or another number of arguments.
    std::pair<bool, u32> Box(const std::string& text, const std::string& caption, u32 style) {
        return Run(kMsgBox, [&](cIQNCommand* c) {
            PushText(c, text);
            PushText(c, caption);
            PushInteger(c, style);
        });
    }
    // Runs what to do once the next box is built: with the box and where it will stand.
    void WhenModal(std::function<void(cQNWin* box, i32 x, i32 y)> what) {
        m_watcher.what = std::move(what);
        m_watcher.fixture = this;
    }
    struct sWatcher : public cIQNMessageTarget {
        bool QueryInterface(u32, void**) override { return false; }
        u32 AddRef() override { return 1; }
        u32 Release() override { return 1; }
        // Runs the waiting action while the box has the focus but has not been moved into place.
        // The answer is false, which leaves the position to the box's own rule of centring it on
        // the root.
        bool DoMessage(const sQNMessage*) override {
            if (!what || !fixture) {
                return false;
            }
            cQNWin* box = fixture->Manager().GetFocus();
            cQNWin& root = fixture->Root();
            auto run = std::move(what);
            // A moved-from std::function has no specified content, so it is emptied explicitly.
            // This happens before the action runs, so a box opened by the action would not start
            // it a second time.
            what = nullptr;
            // The coordinates are worked out because the box does not stand there yet. A box 240
            // wide on a root 640 wide will start at x = (640 - 240) / 2 = 200.
            run(box, (root.GetWidth() - box->GetWidth()) / 2,
                (root.GetHeight() - box->GetHeight()) / 2);
            return false;
        }
        std::function<void(cQNWin*, i32, i32)> what;
        UILib* fixture = nullptr;
    };
    sWatcher m_watcher;
    // A key for the box at the window manager's next event processing.
    void Key(cQNWin* box, u32 key, u32 modifiers = 0) {
        Manager().PostEvent(box, kQNEventKeyDown, key, modifiers, 0);
    }
    // Keys and buttons as the user gives them: events of the display system, which the
    // layer turns into input messages (with the keyboard state) at the next pump.
    struct sKey {
        u32 scancode;
        u32 keycode;
    };
    static constexpr sKey kKeyA{4, 'a'};
    static constexpr sKey kKeyC{6, 'c'};
    static constexpr sKey kKeyEnter{40, 13};
    static constexpr sKey kKeyEsc{41, 27};
    static constexpr sKey kKeyF4{61, 0x4000003D};
    static constexpr sKey kKeyAlt{226, 0x400000E2};
    void PushKey(sKey key, bool down) {
        plat::InputEvent event;
        event.kind = down ? plat::InputEvent::Kind::KeyDown : plat::InputEvent::Kind::KeyUp;
        event.scancode = key.scancode;
        event.keycode = key.keycode;
        ASSERT_TRUE(plat::PushInputEvent(QNGetMainWindowHandle(), event));
    }
    void PushPress(sKey key) {
        PushKey(key, true);
        PushKey(key, false);
    }
    // The pointer moves there first, as it does under the user's hand.
    void PushClick(i32 x, i32 y) {
        ASSERT_TRUE(
            plat::PushWindowEvent(QNGetMainWindowHandle(), plat::WindowEvent::Motion, x, y));
        for (bool down : {true, false}) {
            plat::InputEvent event;
            event.kind =
                down ? plat::InputEvent::Kind::ButtonDown : plat::InputEvent::Kind::ButtonUp;
            event.button = 1;
            event.x = x;
            event.y = y;
            ASSERT_TRUE(plat::PushInputEvent(QNGetMainWindowHandle(), event));
        }
    }
    // A click on the middle of a part of a box that will stand at (bx, by).
    void Click(cQNWin* box, cQNWin* part, i32 bx, i32 by) {
        const sQNRect& r = part->GetAbsRectRef();
        const sQNRect& b = box->GetAbsRectRef();
        PushClick(bx + (r.left + r.right) / 2 - b.left, by + (r.top + r.bottom) / 2 - b.top);
    }

    cIQNFont* m_font = nullptr;
    voxtest::TempFolder m_sys;
};

// Looks for the library's file in the list of the process's mappings, where it appears with the
// ending ".so" although the program asks for "VeldUI.dll". If the list cannot be read the answer
// is false, so a test should first see true while the library is loaded.
bool VeldUIMapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("/VeldUI.so") != std::string::npos;
}

// Module --------------------------------------------------------------------------------

TEST_F(UILib, ItsClassesAnswerTheirInterfacesAndMoveItsLiveCount) {
    EXPECT_TRUE(CanUnload());
    for (u32 clsid : {kFrameClass, kFrameClassAlt}) {
        auto* frame = Create<cIUIFrameWin>(clsid, kFrameIID);
        ASSERT_NE(frame, nullptr) << std::hex << clsid;
        EXPECT_EQ(frame->GetClassID(), kFrameClass);
        EXPECT_FALSE(CanUnload());
        void* alt = nullptr;
        ASSERT_TRUE(frame->QueryInterface(kFrameIIDAlt, &alt));
        EXPECT_EQ(alt, static_cast<void*>(frame));
        // Two references are out: the one from Create and the one the interface query added. The
        // library may be unloaded only after both are gone.
        frame->Release();
        frame->Release();
        EXPECT_TRUE(CanUnload());
    }
    cIQNCommandProvider* provider = Provider();
    ASSERT_NE(provider, nullptr);
    EXPECT_FALSE(CanUnload());
    provider->Release();
    EXPECT_TRUE(CanUnload());
    // This class id is asked for with several interfaces, even the basic one and 0, and refuses
    // them all. A refusal must leave the pointer null and the live count unchanged.
    for (u32 iid : {u32{kIID_IQNUnknown}, kFrameIID, kCommandIID, 0u}) {
        void* out = nullptr;
        EXPECT_FALSE(COM()->CreateInstance(kNullObject, iid, &out));
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_TRUE(CanUnload());
}

TEST_F(UILib, ItPostsItsLocatorEntries) {
    cQNLocatorTable* table = m_framework->GetLocatorTable();
    struct sCase {
        const char* scheme;
        const char* host;
        const char* rest;
    };
    // The host text is the class id in hex: the provider for the first entry, the message box
    // command for the second. The rest of the second entry is the version that the window manager
    // later reports for that command.
    for (const sCase& c : {sCase{"cogamecmd", "0x000005A6", "0"},
                           sCase{"QNMsgBoxCMDID", "0x03728C87", "0x19981201"}}) {
        cQNString host(c.host);
        cQNString rest;
        ASSERT_TRUE(table->Find(c.scheme, &host, &rest)) << c.scheme;
        EXPECT_EQ(rest.Text(), c.rest);
    }
}

// Commands ------------------------------------------------------------------------------

TEST_F(UILib, CommandsKeepTheirQueuesInOrderAndFreeWhatIsLeft) {
    cIQNCommand* command = Command(kPopup);
    ASSERT_NE(command, nullptr);
    // The pointer starts as a value that is not null, so the checks prove that a pop from an empty
    // queue clears it.
    cQNVariant* out = reinterpret_cast<cQNVariant*>(0x1);
    EXPECT_FALSE(command->PopArgument(&out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(command->PopResult(&out));
    EXPECT_EQ(out, nullptr);
    // Arguments come out first in, first out. Each pop hands over a reference that has to be
    // released.
    for (u32 v : {10u, 20u, 30u}) {
        PushInteger(command, v);
    }
    EXPECT_EQ(command->ArgumentCount(), 3u);
    for (u32 v : {10u, 20u, 30u}) {
        ASSERT_TRUE(command->PopArgument(&out));
        EXPECT_EQ(*out->GetU32(), v);
        out->Release();
    }
    std::vector<std::pair<u32, u32>> seen;
    // The lambda captures nothing, so it can be passed as a plain function pointer. The vector it
    // fills travels in the data word instead, cast there and back.
    auto collect = [](u32 a, u32 b, QNWord data) {
        reinterpret_cast<std::vector<std::pair<u32, u32>>*>(data)->emplace_back(a, b);
    };
    const QNWord data = reinterpret_cast<QNWord>(&seen);
    // With no pairs stored the walk answers false and does not call the function.
    EXPECT_FALSE(command->ForEachArgumentPair(collect, data));
    EXPECT_FALSE(command->ForEachResultPair(collect, data));
    command->AddArgumentPair(1, 2);
    command->AddArgumentPair(3, 4);
    EXPECT_TRUE(command->ForEachArgumentPair(collect, data));
    EXPECT_EQ(seen, (std::vector<std::pair<u32, u32>>{{1, 2}, {3, 4}}));
    // Left unread: the command's release frees them (the leak check sees it).
    PushText(command, "left");
    auto* result = new cQNVariant(7, kQNVariantU32);
    result->AddRef();
    command->PushResult(result);
    result->Release();
    EXPECT_FALSE(CanUnload());
    command->Release();
    EXPECT_TRUE(CanUnload());
}

TEST_F(UILib, TheProviderMakesItsTwoCommandsAndNothingElse) {
    cIQNCommandProvider* provider = Provider();
    ASSERT_NE(provider, nullptr);
    struct sRow {
        u32 clsid;
        u32 iid;
        bool made;
    };
    // A row succeeds only when both halves fit: a known command id and the command interface. A
    // known id with the frame's interface is refused just like an unknown id.
    for (const sRow& row : {sRow{kMsgBox, kCommandIID, true}, sRow{kPopup, kCommandIID, true},
                            sRow{0x1234, kCommandIID, false}, sRow{kMsgBox, kFrameIID, false},
                            sRow{kPopup, kFrameIID, false}}) {
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(provider->GetCommand(row.clsid, row.iid, &out), row.made)
            << std::hex << row.clsid;
        if (row.made) {
            ASSERT_NE(out, nullptr);
            static_cast<cIQNCommand*>(out)->Release();
        } else {
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_FALSE(CanUnload() && row.made) << "the provider is still held";
        // With no provider added the chain's Dispatch asks the provider's own GetCommand.
        out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(provider->Dispatch(row.clsid, row.iid, &out), row.made) << std::hex << row.clsid;
        EXPECT_EQ(out != nullptr, row.made) << std::hex << row.clsid;
        if (out) {
            static_cast<cIQNCommand*>(out)->Release();
        }
    }
    provider->Release();
    EXPECT_TRUE(CanUnload());
}

// Frame window --------------------------------------------------------------------------

TEST_F(UILib, AFrameWithoutAHandlerOrWhoseHandlerRefusesIsNotAdded) {
    cTestHandler handler;
    for (bool withHandler : {false, true}) {
        auto* frame = Create<cIUIFrameWin>(kFrameClass, kFrameIID);
        ASSERT_NE(frame, nullptr);
        if (withHandler) {
            handler.createAnswer = false;
            frame->AttachHandler(&handler);
            EXPECT_EQ(handler.refs, 2u);
        }
        EXPECT_FALSE(Root().AddChild(frame->GetWindow()));
        EXPECT_FALSE(Root().IsChild(frame->GetWindow()));
        // Nothing keeps it: the handler is let go, and so is the message server's hold.
        EXPECT_EQ(handler.refs, 1u);
        frame->Release();
        EXPECT_TRUE(CanUnload());
    }
    EXPECT_EQ(handler.Count(kUIEventCreate), 1);
}

// The window is 200 x 120 with a margin of 4 on each side, which makes the client (4, 4, 196,
// 116). The left bar takes x 4 to 12 and is followed by another margin, so the client then starts
// at 16.
TEST_F(UILib, ClientAndFrameRectsRoundTripAndLimitsHold) {
    cTestHandler handler;
    cIUIFrameWin* frame = Frame(&handler);
    ASSERT_NE(frame, nullptr);
    cQNWin* window = frame->GetWindow();
    window->SetRect(10, 10, 210, 130);
    ASSERT_TRUE(Root().AddChild(window));
    sQNRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(client, (sQNRect{4, 4, 196, 116}));
    frame->SetStyle(UIFRAME_LEFTBAR, true);
    frame->GetClientRect(&client);
    EXPECT_EQ(client, (sQNRect{16, 4, 196, 116}));
    ASSERT_NE(window->GetChildByID(kUIFrameLeftBarID), nullptr);
    EXPECT_EQ(window->GetChildByID(kUIFrameLeftBarID)->GetRectRef(), (sQNRect{4, 4, 12, 116}));

    // The same size only moves: no limits asked, no client rect told.
    const int asked = handler.Count(kUIEventSizeLimits);
    const int told = handler.clientRects;
    window->SetRect(30, 40, 230, 160);
    EXPECT_EQ(handler.Count(kUIEventSizeLimits), asked);
    EXPECT_EQ(handler.clientRects, told);
    EXPECT_EQ(window->GetRectRef(), (sQNRect{30, 40, 230, 160}));

    // The file dialog's limits: the client stays 470 wide and 330 to 421 high.
    const sUIFrameLimits limits{470, 330, 470, 421};
    handler.limits = &limits;
    struct sAsk {
        i32 w;
        i32 h;
        i32 clientH;
    };
    // The limits apply to the client, not to the window. The margins take 4 + 4 from the height,
    // so 400 leaves 392, which is within the limits and stays; 100 leaves 92 and is raised to 330;
    // 900 leaves 892 and is cut to 421. The width comes out at 470 in every case.
    for (const sAsk& ask : {sAsk{100, 100, 330}, sAsk{900, 900, 421}, sAsk{500, 400, 392}}) {
        window->SetRect(0, 0, ask.w, ask.h);
        frame->GetClientRect(&client);
        EXPECT_EQ(client.Width(), 470) << ask.w << "x" << ask.h;
        EXPECT_EQ(client.Height(), ask.clientH) << ask.w << "x" << ask.h;
        EXPECT_EQ(window->GetWidth(), 470 + 4 + 12 + 4);
        EXPECT_EQ(handler.client, client);
    }
    handler.limits = nullptr;
    Root().DestroyChild(window);
    frame->Release();
    EXPECT_EQ(handler.refs, 1u);
    EXPECT_TRUE(CanUnload());
}

TEST_F(UILib, HitZonesAndDragsFollowTheMarginsAndStyles) {
    cTestHandler handler;
    auto* frame = Create<cIUIFrameWin>(kFrameClass, kFrameIID);
    ASSERT_NE(frame, nullptr);
    frame->SetStyle(UIFRAME_NOCAPTION, true);
    frame->SetStyle(UIFRAME_RESIZABLE, true);
    frame->AttachHandler(&handler);
    cQNWin* window = frame->GetWindow();
    window->SetRect(100, 100, 300, 220);
    ASSERT_TRUE(Root().AddChild(window));
    struct sPress {
        i32 x;
        i32 y;
        i32 zone;
    };
    // Boundary pixels: x 3 and 197 on the left and right margins, y 3 and 117 likewise.
    const sPress presses[] = {{50, 50, 0}, {4, 50, 0},    {3, 50, 2},   {197, 50, 3},
                              {50, 3, 4},  {50, 117, 5},  {0, 0, 6},    {199, 0, 7},
                              {0, 119, 8}, {199, 119, 9}, {196, 116, 0}};
    for (const sQNPoint& d : {sQNPoint{10, 5}, sQNPoint{-7, -3}}) {
        for (const sPress& p : presses) {
            const sQNRect r{100, 100, 300, 220};
            sQNRect after = r;
            // A corner belongs to two edges and so moves both. Pressing at (0, 0) and dragging by
            // (10, 5) turns (100, 100, 300, 220) into (110, 105, 300, 220), while a press at (3,
            // 50) moves the left edge alone, to 110.
            const bool left = p.zone == 2 || p.zone == 6 || p.zone == 8;
            const bool right = p.zone == 3 || p.zone == 7 || p.zone == 9;
            const bool top = p.zone == 4 || p.zone == 6 || p.zone == 7;
            const bool bottom = p.zone == 5 || p.zone == 8 || p.zone == 9;
            after.left += left ? d.x : 0;
            after.right += right ? d.x : 0;
            after.top += top ? d.y : 0;
            after.bottom += bottom ? d.y : 0;
            // Every press starts from the same rectangle again, so one drag cannot influence the
            // next.
            window->SetRect(r);
            const i32 ax = r.left + p.x;
            const i32 ay = r.top + p.y;
            Mouse(kQNEventLButtonDown, ax, ay, kQNButtonLeft);
            Mouse(kQNEventMouseMove, ax + d.x, ay + d.y, kQNButtonLeft);
            Mouse(kQNEventLButtonUp, ax + d.x, ay + d.y);
            EXPECT_EQ(window->GetRectRef(), after) << p.x << "," << p.y << " by " << d.x;
            // The drag captures the mouse, and the release of the button must give it back, or
            // later events would still go to this window.
            EXPECT_EQ(Manager().GetCapture(), nullptr);
        }
    }
    // Not resizable: the margins do nothing.
    frame->SetStyle(UIFRAME_RESIZABLE, false);
    window->SetRect(100, 100, 300, 220);
    Mouse(kQNEventLButtonDown, 100, 100, kQNButtonLeft);
    Mouse(kQNEventMouseMove, 110, 105, kQNButtonLeft);
    Mouse(kQNEventLButtonUp, 110, 105);
    EXPECT_EQ(window->GetRectRef(), (sQNRect{100, 100, 300, 220}));
    Root().DestroyChild(window);
    frame->Release();
}

TEST_F(UILib, AltF4ClosesANonModalFrameAtTheNextEvents) {
    cTestHandler handler;
    cIUIFrameWin* frame = Frame(&handler);
    ASSERT_NE(frame, nullptr);
    cQNWin* window = frame->GetWindow();
    window->SetRect(10, 10, 110, 110);
    // A modal frame's Esc: the boxes' tests below end their runs by the frame's keys.
    ASSERT_TRUE(Root().AddChild(window));
    window->Shutdown();
    Root().RemoveChild(window);
    EXPECT_EQ(handler.refs, 1u) << "the frame lets its handler go when it shuts down";

    // The handler has to be attached again: shutting down let it go, and without one the frame
    // cannot be added to a window.
    frame->AttachHandler(&handler);
    window->Show();
    // Under a window of the tree (the root hands its events on instead).
    voxtest::cProbeWin* parent = Make(&Root(), {0, 0, 640, 480});
    ASSERT_TRUE(parent->AddChild(window));
    EXPECT_EQ(Manager().GetFocus(), window);
    // 0x73 is the virtual key code of F4. The key only queues the closing, so the window is still
    // a child right after the event and is gone once the queued events have been processed.
    KeyEvent(kQNEventKeyDown, 0x73, kQNModAlt);
    EXPECT_TRUE(parent->IsChild(window)) << "closed at once";
    Manager().ProcessEvents();
    EXPECT_FALSE(parent->IsChild(window));
    frame->Release();
    EXPECT_TRUE(CanUnload());
}

// Caption bar ---------------------------------------------------------------------------

TEST_F(UILib, TheCaptionBarSetsTheClientTopAndItsButtonsGoRightToLeft) {
    AddSysPictures();
    cTestHandler handler;
    auto* frame = Create<cIUIFrameWin>(kFrameClass, kFrameIID);
    ASSERT_NE(frame, nullptr);
    frame->AttachHandler(&handler);
    cQNWin* window = frame->GetWindow();
    window->SetRect(0, 0, 200, 120);
    ASSERT_TRUE(Root().AddChild(window));
    cQNWin* bar = window->GetChildByID(kUIFrameCaptionBarID);
    ASSERT_NE(bar, nullptr);
    // 128 x max(8, 8 + 8, 12 + 2) at the margins, across the inner width.
    EXPECT_EQ(bar->GetRectRef(), (sQNRect{4, 4, 196, 20}));
    sQNRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(client, (sQNRect{4, 24, 196, 116}));
    // Each way round, the frame rect from the client rect is the frame.
    window->SetRect(0, 0, 300, 200);
    frame->GetClientRect(&client);
    EXPECT_EQ(client, (sQNRect{4, 24, 296, 196}));
    frame->SetStyle(UIFRAME_LEFTBAR, true);
    frame->GetClientRect(&client);
    EXPECT_EQ(client, (sQNRect{16, 24, 296, 196}));
    // The left bar starts one pixel above the caption bar's bottom edge, at 19 instead of 20.
    EXPECT_EQ(window->GetChildByID(kUIFrameLeftBarID)->GetRectRef(), (sQNRect{4, 19, 12, 196}));

    cQNWin* a = bar->GetChildByID(kUIFrameButtonA);
    cQNWin* b = bar->GetChildByID(kUIFrameButtonB);
    cQNWin* c = bar->GetChildByID(kUIFrameButtonC);
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_FALSE(b->IsVisible());
    EXPECT_FALSE(c->IsVisible());
    frame->SetStyle(UIFRAME_BUTTONB, true);
    frame->SetStyle(UIFRAME_BUTTONC, true);
    // The bar is 300 - 8 = 292 wide, so the first button ends at 288. The visible buttons are
    // packed leftwards from there in steps of 12: A from 276, B from 264, C from 252. Hiding A
    // moves B and C one step to the right, while disabling A leaves it in its place.
    const i32 right = bar->GetWidth() - 4;
    EXPECT_EQ(a->GetRectRef(), (sQNRect{right - 12, 2, right, 14}));
    EXPECT_EQ(b->GetRectRef(), (sQNRect{right - 24, 2, right - 12, 14}));
    EXPECT_EQ(c->GetRectRef(), (sQNRect{right - 36, 2, right - 24, 14}));
    frame->SetStyle(UIFRAME_BUTTONA, false);
    EXPECT_EQ(b->GetRectRef(), (sQNRect{right - 12, 2, right, 14}));
    EXPECT_EQ(c->GetRectRef(), (sQNRect{right - 24, 2, right - 12, 14}));
    frame->SetStyle(UIFRAME_BUTTONA, true);
    EXPECT_TRUE(a->IsEnabled());
    frame->SetStyle(UIFRAME_DISABLEA, true);
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_TRUE(a->IsVisible());

    // The close button closes the frame (its parent is the root here: a notification).
    EXPECT_TRUE(window->OnNotify(1, kUIFrameButtonA));
    // Two bits at once are stored, and nothing else happens.
    frame->SetStyle(UIFRAME_NOCAPTION | UIFRAME_BUTTONB, false);
    // The flag is cleared but the button stays visible: SetStyle updates the bar when it is given
    // one bit, not a combination. Callers who want the visible effect must pass the flags one at a
    // time.
    EXPECT_FALSE(frame->TestStyle(UIFRAME_BUTTONB));
    EXPECT_TRUE(b->IsVisible()) << "no side effect";
    frame->SetStyle(UIFRAME_BUTTONB, true);
    // No bar any more: the client grows by its height and a margin.
    frame->SetStyle(UIFRAME_NOCAPTION, true);
    EXPECT_EQ(window->GetChildByID(kUIFrameCaptionBarID), nullptr);
    frame->GetClientRect(&client);
    EXPECT_EQ(client, (sQNRect{16, 4, 296, 196}));
    Root().DestroyChild(window);
    frame->Release();
    EXPECT_TRUE(CanUnload());
}

TEST_F(UILib, WithoutTheStripAFrameGoesOnWithoutABar) {
    AddSysPictures(false);
    cTestHandler handler;
    auto* frame = Create<cIUIFrameWin>(kFrameClass, kFrameIID);
    ASSERT_NE(frame, nullptr);
    frame->AttachHandler(&handler);
    // A missing strip costs the frame its bar only. Adding it still succeeds, unlike the case of a
    // handler that refuses creation.
    ASSERT_TRUE(Root().AddChild(frame->GetWindow()));
    EXPECT_EQ(frame->GetWindow()->GetChildByID(kUIFrameCaptionBarID), nullptr);
    Root().DestroyChild(frame->GetWindow());
    frame->Release();
}

// The bar itself, as a class of the tests' own: its caption as it is drawn.
TEST_F(UILib, CaptionsAreCutWithAnEllipsisThatFits) {
    AddSysPictures();
    voxtest::cProbeWin* parent = Make(&Root(), {0, 0, 400, 100});
    auto* bar = new cUICaptionBar();
    bar->AddRef();
    ASSERT_TRUE(parent->AddChild(bar));
    ASSERT_TRUE(bar->ApplyAnchor({0, 0, 400, 100}));
    EXPECT_EQ(bar->GetTextX(), 4);
    // A visible button takes its 12 pixels and a gap of 4 from the room for the text, which the
    // widths below count on.
    bar->SetButtonState(UICAPTION_SHOWA, true);
    // The test font: n characters are 6n - 3 wide; the text starts at 4 and ends before A.
    struct sRow {
        i32 width; // the bar's: the room is width - 4 - 12 - 4
        const char* caption;
        const char* shown;
    };
    // At a width of 60 the room is 60 - 4 - 12 - 4 = 40, and 7 characters take 6 * 7 - 3 = 39. A
    // longer caption gives 3 of those 7 to the dots and keeps 4 letters. "AB   CDEFGH" keeps "AB"
    // and two blanks, which are then dropped. At a width of 30 the room is 10 and the dots alone
    // need 15, so nothing is shown.
    for (const sRow& row : {
             sRow{60, "W", "W"},                      // one character is shown whole
             sRow{60, "Fits", "Fits"},                // 21 wide in a room of 40
             sRow{60, "A longer caption", "A lo..."}, // 7 fit; 4 fit beside the ellipsis
             sRow{60, "AB   CDEFGH", "AB..."},        // blanks before the cut go
             sRow{30, "Too long", ""},                // the ellipsis does not fit in 10
             sRow{20, "Too long", ""},                // no room at all
         }) {
        bar->SetRect(0, 0, row.width, 16);
        cQNString caption(row.caption);
        bar->SetCaption(&caption);
        EXPECT_EQ(bar->GetDisplayText().Text(), row.shown) << row.width << " " << row.caption;
    }
    auto* text = new cQNString("~");
    text->AddRef();
    // The ellipsis is a string resource and can be replaced. One character in place of three
    // leaves room for 6 letters, so "A long~" fills the same 39 pixels.
    Resources().SetString(kUIEllipsisString, text);
    text->Release();
    bar->SetRect(0, 0, 60, 16);
    cQNString caption("A longer caption");
    bar->SetCaption(&caption);
    EXPECT_EQ(bar->GetDisplayText().Text(), "A long~");
    i32 w = 0;
    i32 h = 0;
    // The least size does not depend on the present width of 60 or on the caption.
    bar->GetMinSize(&w, &h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 16);
    parent->DestroyChild(bar);
    bar->Release();
}

TEST_F(UILib, ARegisteredFrameClassPutsALibraryFrameUnderTheRoot) {
    // The factory below is a lambda without captures and can reach the handler only if it has
    // static storage. The assignment puts it back into its starting state, with a count of 1 and
    // no events.
    static cTestHandler handler;
    handler = cTestHandler();
    QNCOMModule()->AddClass(
        0x7E57AB1E,
        [] { return static_cast<cIQNUnknown*>(static_cast<cIQNWinHandler*>(&handler)); }, 0);
    // The list of window classes is emptied before and after, so CreateRegisteredWindows makes
    // this one window and no later call makes it again.
    Manager().RemoveAllWinClasses();
    ASSERT_TRUE(Manager().RegisterWinClass(50, 0x7E57AB1E, kFrameClassAlt, 0, false));
    ASSERT_TRUE(Manager().CreateRegisteredWindows());
    Manager().RemoveAllWinClasses();
    EXPECT_EQ(handler.Count(kUIEventCreate), 1);
    ASSERT_EQ(Root().GetChildCount(), 1u);
    cQNWin* window = Root().GetChildren().front();
    void* frame = nullptr;
    // The query only proves that the window is a library frame, so its reference is given back at
    // once. After that the tree alone holds the window, and DestroyChild ends both the frame and
    // its hold on the handler.
    ASSERT_TRUE(window->QueryInterface(kFrameIID, &frame));
    static_cast<cIUIFrameWin*>(frame)->Release();
    Root().DestroyChild(window);
    EXPECT_EQ(handler.refs, 1u);
    EXPECT_TRUE(CanUnload());
}

TEST_F(UILib, BoxesShowTheIconCellTheirStyleAsks) {
    AddSysPictures();
    struct sRow {
        u32 style;
        int cell; // -1: none
    };
    // The part of the style above the low 16 bits picks the icon. Values 1 to 3 select the cell of
    // the same number, 4 selects cell 0, and 0 or 5 shows none. The low part stays 1, so Enter
    // answers OK each time.
    for (const sRow& row : {sRow{0x10000, 1}, sRow{0x20000, 2}, sRow{0x30000, 3}, sRow{0x40000, 0},
                            sRow{0, -1}, sRow{0x50000, -1}}) {
        bool shown = false;
        u16 pixel = 0;
        u16 corner = 0;
        i32 iconWidth = 0;
        WhenModal([&](cQNWin* box, i32, i32) {
            cQNWin* icon = box->GetChildByID(0x53743818);
            shown = icon != nullptr;
            if (icon) {
                iconWidth = icon->GetWidth();
                // Drawn into the box's own buffer where the layout put it.
                box->SetSize(0, 0);
                box->Paint();
                cQNBuffer* own = box->GetOwnBuffer();
                const sQNRect& r = icon->GetRectRef();
                if (own && own->Lock(0x80)) {
                    // One sample lies in the middle of the 8 x 8 icon, where the red level names
                    // the cell: style 0x20000 shows cell 2, so the level is 30. The other is the
                    // magenta corner, which must show the panel colour 0x102B behind it.
                    pixel = static_cast<u16>(own->GetPixel(r.left + 4, r.top + 4));
                    corner = static_cast<u16>(own->GetPixel(r.left, r.top));
                    own->Unlock(0x80);
                }
            }
            // The key comes last, after the samples are taken, and also when there is no icon;
            // without it the Box call would never return.
            Key(box, 0x0D);
        });
        EXPECT_EQ(Box("Text", "Caption", 1 | row.style), std::make_pair(true, u32{kOK}));
        EXPECT_EQ(shown, row.cell >= 0) << std::hex << row.style;
        if (row.cell >= 0) {
            EXPECT_EQ(iconWidth, 8);
            EXPECT_EQ(pixel, Red(static_cast<u8>(10 * (row.cell + 1)))) << std::hex << row.style;
            // The text panel shows through the magenta.
            EXPECT_EQ(corner, 0x1000 + 0x2B) << std::hex << row.style;
        }
    }
}

TEST_F(UILib, TheHandlerHearsEventsFirstAndPanelsKeepTheirIds) {
    cTestHandler handler;
    cIUIFrameWin* frame = Frame(&handler);
    ASSERT_NE(frame, nullptr);
    cQNWin* window = frame->GetWindow();
    window->SetRect(0, 0, 200, 120);
    ASSERT_TRUE(Root().AddChild(window));
    // A key the handler takes ends there; a mouse event goes on to the frame as well.
    handler.onEvent = [](cQNWin*, u32 type, QNWord, QNWord) { return type == kQNEventKeyDown; };
    handler.events.clear();
    const sQNMessage key{kQNEventKeyDown, 0x1B, 0, 0};
    EXPECT_TRUE(window->DoMessage(&key));
    EXPECT_TRUE(Root().IsChild(window)) << "Esc went to the handler, not the frame";
    const sQNMessage press{kQNEventLButtonDown, 1, 1, 0};
    EXPECT_TRUE(window->DoMessage(&press)) << "the frame handles the press too";
    // The handler has seen both events, in order. Its answer ends the key but not the press, so a
    // handler cannot keep mouse events from the frame.
    EXPECT_EQ(handler.events, (std::vector<u32>{kQNEventKeyDown, kQNEventLButtonDown}));
    handler.onEvent = nullptr;
    // The size-limits message acts only with the frame's own id.
    window->SetID(77);
    const int asked = handler.Count(kUIEventSizeLimits);
    const sQNMessage other{kUIMsgApplySizeLimits, 78, 0, 0};
    EXPECT_FALSE(window->DoMessage(&other));
    const sQNMessage own{kUIMsgApplySizeLimits, 77, 0, 0};
    EXPECT_TRUE(window->DoMessage(&own));
    EXPECT_EQ(handler.Count(kUIEventSizeLimits), asked + 1);
    const sQNMessage posted{kUIMsgApplySizeLimits, 77, 0, 0};
    // Sent through the server instead of to the window. The count goes up by one more, so the
    // frame is itself a target there and compares the message's id with its own.
    m_framework->GetMessageServer()->Dispatch(&posted);
    EXPECT_EQ(handler.Count(kUIEventSizeLimits), asked + 2) << "registered with the server";

    EXPECT_TRUE(frame->AddPanel(900, 0, 0x0F, {10, 10, 50, 30}));
    // An id can be used once: a second panel with the same number is refused until the first has
    // been removed.
    EXPECT_FALSE(frame->AddPanel(900, 0, 0x0F, {10, 10, 50, 30}));
    ASSERT_TRUE(frame->AddSeparator(901, 40));
    // A separator is 8 high and starts one pixel left of the free inner area: at 4 - 1 = 3 with no
    // left bar and at 12 - 1 = 11 beside one. It ends at the client's right edge.
    EXPECT_EQ(window->GetChildByID(901)->GetRectRef(), (sQNRect{3, 40, 196, 48}));
    frame->SetStyle(UIFRAME_LEFTBAR, true);
    ASSERT_TRUE(frame->AddSeparator(902, 60));
    EXPECT_EQ(window->GetChildByID(902)->GetRectRef(), (sQNRect{11, 60, 196, 68}));
    EXPECT_TRUE(frame->RemovePanel(900));
    EXPECT_EQ(window->GetChildByID(900), nullptr);
    EXPECT_FALSE(frame->RemovePanel(900));
    Root().DestroyChild(window);
    frame->Release();
}

TEST_F(UILib, FramesDrawTheirBackgroundAndBorderByStyle) {
    // A 3 x 3 background of nine colours; the frame's colour is 0x1234.
    cQNBuffer* tile = MakeBuffer(3, 3);
    ASSERT_TRUE(tile->Lock(0x80));
    u16 cells[9];
    for (u32 i = 0; i < 9; ++i) {
        // The pixels are numbered row by row, cells[i] at column i % 3 and row i / 3, so a colour
        // read back tells which source pixel it came from.
        cells[i] = static_cast<u16>(0x1111 * (i + 1));
        tile->PutPixel(i % 3, i / 3, cells[i]);
    }
    tile->Unlock(0x80);
    constexpr u32 kNone = 0xFF;
    struct sCase {
        u32 style;      // set besides no caption bar
        u32 mode;       // the background mode with the tile, or kNone
        u16 inside;     // at (5, 4)
        u16 topLeft;    // at (0, 0)
        u16 lastColumn; // at (19, 5)
    };
    // Tiled, (5, 4) takes column 5 % 3 = 2 and row 4 % 3 = 1, which is cells[5]; (19, 5) takes
    // column 1 and row 2, cells[7]. Stretched over 20 x 12, (5, 4) falls in column 5 * 3 / 20 = 0
    // and row 4 * 3 / 12 = 1, cells[3]. With nine cells, (19, 5) lies on the right edge between
    // the corners, cells[5].
    for (const sCase& c : {
             // Tiled from (0, 0), then the border: white top and left, black right and bottom.
             sCase{0, kUIBackgroundTile, cells[5], 0xFFFF, 0},
             sCase{0x4000, kUIBackgroundTile, cells[5], cells[0], cells[7]},
             // The whole image blitted into the rect.
             sCase{0x4000, kUIBackgroundBlit, cells[3], cells[0], cells[5]},
             // Nine cells: unscaled corners, the centre and the edges stretched.
             sCase{0x4000, kUIBackgroundNineCell, cells[4], cells[0], cells[5]},
             sCase{0x2000, kUIBackgroundTile, 0x5555, 0xFFFF, 0},      // only the border
             sCase{0x8000, kUIBackgroundTile, 0x5555, 0x5555, 0x5555}, // nothing at all
             sCase{0x4000, kNone, 0x1234, 0x1234, 0x1234},             // the colour, no border
         }) {
        cTestHandler handler;
        auto* frame = Create<cIUIFrameWin>(kFrameClass, kFrameIID);
        ASSERT_NE(frame, nullptr);
        frame->SetStyle(UIFRAME_NOCAPTION, true);
        if (c.style) {
            frame->SetStyle(c.style, true);
        }
        frame->SetBackground(c.mode == kNone ? 0 : c.mode, c.mode == kNone ? nullptr : tile);
        frame->AttachHandler(&handler);
        cQNWin* window = frame->GetWindow();
        window->SetColor(0x1234);
        window->SetRect(0, 0, 20, 12);
        ASSERT_TRUE(Root().AddChild(window));
        window->SetOwnBuffer(true);
        if (c.mode == kNone) {
            // A background mode without a picture is legal: the frame falls back to the window's
            // colour, 0x1234 here.
            frame->SetBackground(kUIBackgroundTile, nullptr);
        }
        cQNBuffer* own = window->GetOwnBuffer();
        ASSERT_NE(own, nullptr);
        ASSERT_TRUE(own->Lock(1));
        // The buffer is filled before the frame paints, so a pixel the frame leaves alone reads
        // back as 0x5555, as the rows for 0x2000 and 0x8000 expect.
        own->FillAll(0x5555, nullptr);
        own->Unlock(1);
        window->Invalidate();
        window->Paint();
        ASSERT_TRUE(own->Lock(0x80));
        EXPECT_EQ(own->GetPixel(5, 4), c.inside) << std::hex << c.style;
        EXPECT_EQ(own->GetPixel(0, 0), c.topLeft) << std::hex << c.style;
        EXPECT_EQ(own->GetPixel(19, 5), c.lastColumn) << std::hex << c.style;
        if (c.style == 0) {
            EXPECT_EQ(own->GetPixel(0, 6), 0xFFFF) << "the left edge";
            EXPECT_EQ(own->GetPixel(6, 11), 0) << "the last row";
        }
        own->Unlock(0x80);
        Root().DestroyChild(window);
        frame->Release();
    }
}

TEST_F(UILib, AfterBoxesAndAPopupTheLibraryIsUnmappedAtShutDown) {
    Run(kPopup, [](cIQNCommand* c) {
        PushInteger(c, 0);
        PushInteger(c, 0);
        PushInteger(c, 10);
    });
    Run(kPopup, [](cIQNCommand* c) { PushInteger(c, 2); });
    WhenModal([&](cQNWin* box, i32, i32) { Key(box, 0x0D); });
    EXPECT_EQ(Box("Text", "Caption", 0), std::make_pair(true, u32{kOK}));
    EXPECT_TRUE(CanUnload());
    EXPECT_TRUE(VeldUIMapped());
    cQNDebugStreamW95* log = m_framework->GetMemberDebugStream();
    // Remembers where the log stands, so only lines written during the shutdown are searched for
    // the complaint about live objects.
    const u32 before = log->GetLineCount();
    COM()->Shutdown();
    // The library's record outlives the unloading and can still be found by name; only its loaded
    // flag is cleared.
    EXPECT_FALSE(Library()->loaded);
    EXPECT_FALSE(VeldUIMapped());
    for (u32 i = before; i < log->GetLineCount(); ++i) {
        EXPECT_EQ(log->GetLine(i).Text().find("still has live objects"), std::string::npos)
            << log->GetLine(i).Text();
    }
}

TEST_F(UILib, ALongTextWidensTheBoxInStepsUntilItIsTwiceAsWideAsHigh) {
    // The program's own label measures the same text as the box's text window does.
    auto* label = Create<cIQNWinLabel>(kCLSID_QNWinLabel, kIID_IQNWinLabel);
    ASSERT_NE(label, nullptr);
    label->SetFont(m_font);
    label->SetFlag(QNLABEL_WRAP, true);
    label->SetMargins(2, 2);
    // Measures the height of the wrapped text at a given width with a label of the program, using
    // the same font, margins and wrapping as the box. This checks the box's choice without asking
    // the library.
    auto heightAt = [&](i32 width) {
        label->GetWindow()->SetRect(0, 0, width, 0);
        label->FitToText();
        return label->GetWindow()->GetHeight();
    };
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += "abcd ";
    }
    cQNString caption(text);
    label->SetCaption(caption);
    sQNRect seen{0, 0, 0, 0};
    WhenModal([&](cQNWin* box, i32, i32) {
        seen = box->GetRectRef();
        Key(box, 0x0D);
    });
    EXPECT_EQ(Box(text, "Caption", 0), std::make_pair(true, u32{kOK}));
    // No icon: the block is the box less its two margins.
    const i32 w = seen.Width() - 8;
    EXPECT_GT(w, 232);
    EXPECT_EQ((w - 232) % 16, 0) << w;
    EXPECT_LE(heightAt(w) * 2, w);
    EXPECT_GT(heightAt(w - 16) * 2, w - 16);
    label->Release();

    // One word: the minimum width; the minimum height holds the text, the cell and 10.
    WhenModal([&](cQNWin* box, i32, i32) {
        seen = box->GetRectRef();
        Key(box, 0x0D);
    });
    EXPECT_EQ(Box("Word", "Caption", 0), std::make_pair(true, u32{kOK}));
    EXPECT_EQ(seen.Width(), 232 + 8);
}

// Progress popup ------------------------------------------------------------------------

TEST(UILibPopupBar, TheFilledPartEndsWhereTheValueSays) {
    struct sRow {
        u32 minimum;
        u32 maximum;
        u32 value;
        i32 x;
    };
    // The results match 31 + 205 * (value - minimum) / (maximum - minimum), rounded down: half of
    // the range gives 31 + 102 = 133. Values outside the range stop at 31 or 236, and an empty
    // range gives 31. In the last row the product is far beyond 32 bits and must still give 184.
    for (const sRow& r :
         {sRow{0, 160, 80, 133}, sRow{0, 160, 0, 31}, sRow{0, 160, 160, 236}, sRow{5, 5, 5, 31},
          sRow{10, 20, 3, 31}, sRow{0, 160, 161, 236}, sRow{0, 4000000000u, 3000000000u, 184}}) {
        EXPECT_EQ(cPopupHandler::BarX(r.minimum, r.maximum, r.value), r.x)
            << r.minimum << ".." << r.maximum << " at " << r.value;
    }
}

TEST_F(UILib, ThePopupTakesTheInputWhileItIsUpAndDropsIt) {
    // Without its integers an operation does nothing.
    EXPECT_FALSE(Run(kPopup, [](cIQNCommand*) {}).first);
    EXPECT_FALSE(Run(kPopup, [](cIQNCommand* c) { PushInteger(c, 0); }).first);
    EXPECT_FALSE(Run(kPopup, [](cIQNCommand* c) { PushInteger(c, 1); }).first);
    EXPECT_TRUE(Run(kPopup, [](cIQNCommand* c) { PushInteger(c, 7); }).first);
    EXPECT_EQ(Root().GetChildCount(), 0u);

    voxtest::cProbeWin* behind = Make(&Root(), {0, 0, 640, 480});
    ASSERT_TRUE(Run(kPopup, [](cIQNCommand* c) {
                    PushInteger(c, 0);
                    PushInteger(c, 0);
                    PushInteger(c, 160);
                    PushText(c, "Exporting");
                }).first);
    // A newly added window stands at the front of its parent's children, ahead of the probe window
    // made before it.
    cQNWin* popup = Root().GetChildren().front();
    ASSERT_NE(popup, behind);
    // The popup is 256 x 154 and centred on the 640 x 480 root: (640 - 256) / 2 = 192 and (480 -
    // 154) / 2 = 163.
    EXPECT_EQ(popup->GetRectRef(), (sQNRect{192, 163, 448, 317}));
    EXPECT_EQ(Manager().GetCapture(), popup);
    EXPECT_EQ(Manager().GetFocus(), popup);
    EXPECT_EQ(popup->GetCaption().Text(), "Exporting");
    // A second show changes nothing.
    Run(kPopup, [](cIQNCommand* c) {
        PushInteger(c, 0);
        PushInteger(c, 0);
        PushInteger(c, 10);
    });
    EXPECT_EQ(Root().GetChildCount(), 2u);
    Run(kPopup, [](cIQNCommand* c) {
        PushInteger(c, 1);
        PushInteger(c, 80);
    });
    ASSERT_NE(popup->GetChildByID(2), nullptr);
    // The filled and the empty part meet at 133, the place for 80 out of 160. This also shows that
    // the second show did not change the range: with a maximum of 10 the value 80 would have
    // filled the whole bar.
    EXPECT_EQ(popup->GetChildByID(2)->GetRectRef(), (sQNRect{31, 68, 133, 84}));
    EXPECT_EQ(popup->GetChildByID(3)->GetRectRef(), (sQNRect{133, 68, 237, 84}));
    const int updates = m_script->updates;
    Run(kPopup, [](cIQNCommand* c) {
        PushInteger(c, 1);
        PushInteger(c, 80);
    });
    EXPECT_EQ(m_script->updates, updates) << "the same value presents nothing";

    // Input queued meanwhile goes nowhere.
    const plat::Word point = 10 | 10 << 16;
    plat::PostMessage(QNGetMainWindowHandle(), plat::kMsgLButtonDown, plat::kMkLButton, point);
    plat::PostMessage(QNGetMainWindowHandle(), plat::kMsgKeyDown, 'A', 0);
    EXPECT_FALSE(CanUnload());
    EXPECT_TRUE(Run(kPopup, [](cIQNCommand* c) { PushInteger(c, 2); }).first);
    EXPECT_EQ(Manager().GetCapture(), nullptr);
    EXPECT_NE(Manager().GetFocus(), popup);
    // Clears the probe's record after the popup has closed, so the loop below sees only what the
    // pumping delivers from then on.
    m_log.clear();
    DispatchAll();
    Manager().ProcessEvents();
    for (const voxtest::sEvent& e : m_log) {
        EXPECT_NE(e.type, kQNEventLButtonDown);
        EXPECT_NE(e.type, kQNEventKeyDown);
    }
    EXPECT_EQ(Root().GetChildCount(), 1u);
    EXPECT_TRUE(CanUnload());
}

// Runs the same set-up with the framework restarted out of the window, where the display flips
// pages.
class UILibFullScreen : public UILib {
protected:
    bool Windowed() override { return false; }
};

TEST_F(UILibFullScreen, ThePopupSuspendsPageFlippingWhileItIsUp) {
    ASSERT_TRUE(Buffer().IsFlipping());
    ASSERT_TRUE(Run(kPopup, [](cIQNCommand* c) {
                    PushInteger(c, 0);
                    PushInteger(c, 0);
                    PushInteger(c, 10);
                }).first);
    // Showing suspends flipping exactly once and closing takes that back. The count must return to
    // 0, or the display would never flip again.
    EXPECT_EQ(Buffer().GetFlipSuspendCount(), 1);
    EXPECT_FALSE(Buffer().IsFlipping());
    Run(kPopup, [](cIQNCommand* c) { PushInteger(c, 2); });
    EXPECT_EQ(Buffer().GetFlipSuspendCount(), 0);
    EXPECT_TRUE(Buffer().IsFlipping());
}

TEST_F(UILib, InAWindowThePopupLeavesFlippingAlone) {
    ASSERT_FALSE(Buffer().IsFlipping());
    Run(kPopup, [](cIQNCommand* c) {
        PushInteger(c, 0);
        PushInteger(c, 0);
        PushInteger(c, 10);
    });
    EXPECT_EQ(Buffer().GetFlipSuspendCount(), 0);
    Run(kPopup, [](cIQNCommand* c) { PushInteger(c, 2); });
    EXPECT_EQ(Buffer().GetFlipSuspendCount(), 0);
}

TEST_F(UILib, PushedKeysAndClicksReachNoWindowAndOnlyAnEarlierPressKeepsItsRelease) {
    voxtest::cProbeWin* behind = Make(&Root(), {0, 0, 640, 480});
    Manager().SetFocus(behind);
    // What the window behind is handed of the user's input (not its focus changes).
    auto input = [&] {
        std::vector<voxtest::sEvent> got;
        for (const voxtest::sEvent& e : m_log) {
            if (e.type == kQNEventKeyDown || e.type == kQNEventKeyUp || e.type == kQNEventChar ||
                e.type == kQNEventLButtonDown || e.type == kQNEventLButtonUp) {
                got.push_back(e);
            }
        }
        m_log.clear();
        return got;
    };
    // A key pressed before the popup: its release comes while the popup is up.
    PushKey(kKeyA, true);
    DispatchAll();
    EXPECT_EQ(input(), (std::vector<voxtest::sEvent>{{behind, kQNEventKeyDown, 'A', 0, 0}}));
    ASSERT_TRUE(Run(kPopup, [](cIQNCommand* c) {
                    PushInteger(c, 0);
                    PushInteger(c, 0);
                    PushInteger(c, 160);
                }).first);
    cQNWin* popup = Root().GetChildren().front();
    ASSERT_NE(popup, behind);
    // Taken while it is up (a step of the work pumps the queue): the popup has them all.
    PushPress(kKeyC);
    PushClick(10, 10);
    PushClick(320, 240);
    DispatchAll();
    Manager().ProcessEvents();
    EXPECT_EQ(input(), std::vector<voxtest::sEvent>{});
    // Still queued when it closes.
    PushKey(kKeyA, false);
    PushPress(kKeyEnter);
    PushClick(20, 20);
    Run(kPopup, [](cIQNCommand* c) { PushInteger(c, 2); });
    EXPECT_EQ(Root().GetChildCount(), 1u);
    // The closed popup had the focus, so it is given back by hand before the pumping; otherwise
    // the release would have no window to arrive at.
    Manager().SetFocus(behind);
    DispatchAll();
    Manager().ProcessEvents();
    // Of everything still queued at the closing, only the release of A gets through, because its
    // press came before the popup. Enter and the click were pressed while it was up and are
    // dropped whole, press and release together.
    EXPECT_EQ(input(),
              (std::vector<voxtest::sEvent>{{behind, kQNEventKeyUp, 'A', kQNModRepeat, 0}}));
}

// The program's COM object, except that it makes no library frame.
class cNoFrameCOM : public cIQNCOM {
public:
    explicit cNoFrameCOM(cIQNCOM* com) : m_com(com) {}
    bool QueryInterface(u32 iid, void** out) override { return m_com->QueryInterface(iid, out); }
    // The count is fixed because the object lives on the test's stack and must not be deleted by
    // whoever releases it.
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool CreateInstance(u32 clsid, u32 iid, void** out) override {
        // Only the frame's main class id is refused, and each attempt is counted. Everything else
        // is passed on, so the library works normally apart from this one failure.
        if (clsid == kFrameClass) {
            ++refused;
            *out = nullptr;
            return false;
        }
        return m_com->CreateInstance(clsid, iid, out);
    }
    bool AddLibrary(const char* path) override { return m_com->AddLibrary(path); }
    void UnloadUnusedLibraries() override { m_com->UnloadUnusedLibraries(); }
    bool NewUniqueId(u32* out) override { return m_com->NewUniqueId(out); }
    bool Initialize() override { return m_com->Initialize(); }
    bool Shutdown() override { return m_com->Shutdown(); }
    bool RegisterLibraryClasses(sQNLibraryRecord* library) override {
        return m_com->RegisterLibraryClasses(library);
    }
    bool GetLibraryClassObject(sQNLibraryRecord* library, u32 clsid, u32 iid, void** out) override {
        return m_com->GetLibraryClassObject(library, clsid, iid, out);
    }
    void UnloadAllLibraries() override { m_com->UnloadAllLibraries(); }
    bool LoadLibrary(sQNLibraryRecord* library) override { return m_com->LoadLibrary(library); }
    void FreeLibrary(sQNLibraryRecord* library) override { m_com->FreeLibrary(library); }
    bool CanUnloadLibrary(sQNLibraryRecord* library) override {
        return m_com->CanUnloadLibrary(library);
    }

    int refused = 0;

private:
    // Held without a reference, so the real COM object has to outlive this one.
    cIQNCOM* m_com;
};

TEST_F(UILib, APopupWhoseFrameCannotBeMadeLeavesNothingForItsStepsAndClose) {
    // The library is handed the refusing object as the program's COM, then its own again.
    using Initialize = bool (*)(cIQNCOM*, const char*);
    auto initialize = reinterpret_cast<Initialize>(
        plat::GetLibraryEntry(Library()->handle, "QNDllInitializeCOM"));
    ASSERT_NE(initialize, nullptr);
    cNoFrameCOM refusing(COM());
    ASSERT_TRUE(initialize(&refusing, "VeldUI.dll"));
    // Hands the real COM object back when the test ends, also when an ASSERT leaves it early.
    // Declared after the refusing object, it is destroyed before it, so the library never keeps a
    // pointer to an object that is gone.
    struct sRestore {
        Initialize initialize;
        cIQNCOM* com;
        ~sRestore() { initialize(com, "VeldUI.dll"); }
    } restore{initialize, COM()};

    const int updates = m_script->updates;
    // The show answers true although no window came up: the command's answer says that the
    // arguments were right, not that there is a popup. The step and the close after it must cope
    // with there being none.
    EXPECT_TRUE(Run(kPopup, [](cIQNCommand* c) {
                    PushInteger(c, 0);
                    PushInteger(c, 0);
                    PushInteger(c, 160);
                    PushText(c, "Exporting");
                }).first);
    EXPECT_EQ(refusing.refused, 1);
    EXPECT_TRUE(Run(kPopup, [](cIQNCommand* c) {
                    PushInteger(c, 1);
                    PushInteger(c, 80);
                }).first);
    EXPECT_TRUE(Run(kPopup, [](cIQNCommand* c) { PushInteger(c, 2); }).first);
    EXPECT_EQ(Root().GetChildCount(), 0u);
    EXPECT_EQ(Manager().GetCapture(), nullptr);
    EXPECT_EQ(m_script->updates, updates) << "nothing was presented";
    EXPECT_TRUE(CanUnload()) << "the popup's handler is gone";
    // A show after that opens one.
    initialize(COM(), "VeldUI.dll");
    EXPECT_TRUE(Run(kPopup, [](cIQNCommand* c) {
                    PushInteger(c, 0);
                    PushInteger(c, 0);
                    PushInteger(c, 160);
                }).first);
    EXPECT_EQ(Root().GetChildCount(), 1u);
    Run(kPopup, [](cIQNCommand* c) { PushInteger(c, 2); });
    // Still 1: neither the step nor the close tried to make a frame, and the last show went to the
    // real COM object.
    EXPECT_EQ(refusing.refused, 1);
}

// Message box ---------------------------------------------------------------------------

TEST_F(UILib, BoxesAnswerByStyleKeyAndButton) {
    struct sRow {
        u32 style;
        u32 enter;
        u32 esc;
        std::vector<u32> buttons;
    };
    // The answers do not simply follow the buttons. Set 4 shows Yes and No, yet Esc answers
    // Cancel, for which it has no button. In set 5 Enter means Retry, not the first button, and
    // Esc means Ignore. Alt+F4 is expected to answer as Esc does.
    const sRow rows[] = {
        {0, kOK, kOK, {kOK}},
        {1, kOK, kCancel, {kOK, kCancel}},
        {2, kRetry, kCancel, {kRetry, kCancel}},
        {3, kYes, kNo, {kYes, kNo}},
        {4, kYes, kCancel, {kYes, kNo}},
        {5, kRetry, kIgnore, {kAbort, kRetry, kIgnore}},
    };
    for (const sRow& row : rows) {
        WhenModal([&](cQNWin* box, i32, i32) { Key(box, 0x0D); });
        EXPECT_EQ(Box("Text", "Caption", row.style), std::make_pair(true, u32{row.enter}))
            << row.style;
        WhenModal([&](cQNWin* box, i32, i32) { Key(box, 0x1B); });
        EXPECT_EQ(Box("Text", "Caption", row.style), std::make_pair(true, u32{row.esc}))
            << row.style;
        WhenModal([&](cQNWin* box, i32, i32) { Key(box, 0x73, kQNModAlt); });
        EXPECT_EQ(Box("Text", "Caption", row.style), std::make_pair(true, u32{row.esc}))
            << row.style;
        for (u32 button : row.buttons) {
            std::vector<u32> shown;
            WhenModal([&, button](cQNWin* modal, i32 bx, i32 by) {
                // Notes which of the answer buttons are direct children of the box. The comparison
                // below then proves that the wanted ones are there and that there are no others.
                for (u32 id : {kAbort, kCancel, kIgnore, kNo, kOK, kRetry, kYes}) {
                    if (modal->GetChildByID(id)) {
                        shown.push_back(id);
                    }
                }
                Click(modal, modal->GetDescendantByID(button), bx, by);
            });
            EXPECT_EQ(Box("Text", "Caption", row.style), std::make_pair(true, u32{button}))
                << row.style;
            std::vector<u32> expected = row.buttons;
            std::sort(expected.begin(), expected.end());
            std::sort(shown.begin(), shown.end());
            EXPECT_EQ(shown, expected) << row.style;
        }
    }
    // A set above 5 shows nothing and answers outside the buttons.
    EXPECT_EQ(Box("Text", "Caption", 6), std::make_pair(true, 0x80000000u));
    EXPECT_TRUE(CanUnload());
}

TEST_F(UILib, KeysQueuedBeforeABoxRunsAnswerItOnce) {
    struct sRow {
        const char* what;
        std::vector<std::pair<sKey, bool>> keys;
        u32 answer;
    };
    const sRow rows[] = {
        {"Enter", {{kKeyEnter, true}, {kKeyEnter, false}}, kOK},
        {"Esc", {{kKeyEsc, true}, {kKeyEsc, false}}, kCancel},
        {"Alt+F4", {{kKeyAlt, true}, {kKeyF4, true}, {kKeyF4, false}, {kKeyAlt, false}}, kCancel},
        // F4 and letters alone answer nothing; the Esc after them does.
        {"F4, a, Esc",
         {{kKeyF4, true}, {kKeyF4, false}, {kKeyA, true}, {kKeyA, false}, {kKeyEsc, true}},
         kCancel},
        // Two Enters in one frame: the first answers, the second ends no other box.
        {"Enter, Enter",
         {{kKeyEnter, true}, {kKeyEnter, false}, {kKeyEnter, true}, {kKeyEnter, false}},
         kOK},
    };
    for (const sRow& row : rows) {
        // The keys are put into the display's queue before the box exists. Its own loop must pump
        // and answer them, as no action is waiting here to help.
        for (const auto& [key, down] : row.keys) {
            PushKey(key, down);
        }
        EXPECT_EQ(Box("Text", "Caption", 1), std::make_pair(true, u32{row.answer})) << row.what;
        // The next box stays open until it is answered.
        WhenModal([&](cQNWin* box, i32, i32) { Key(box, 0x1B); });
        // This box is closed by Esc on purpose. An Enter left over from the row before would
        // answer OK instead and show up as a wrong result.
        EXPECT_EQ(Box("Text", "Caption", 1), std::make_pair(true, u32{kCancel})) << row.what;
    }
    EXPECT_TRUE(CanUnload());
}

TEST_F(UILib, BoxesRefuseWrongArgumentsAndFailWithoutTheirFonts) {
    using Push = std::function<void(cIQNCommand*)>;
    // In order: nothing at all, the style missing, one integer too many, an integer in place of
    // the text, and a text in place of the style.
    const Push pushes[] = {
        [](cIQNCommand*) {},
        [](cIQNCommand* c) {
            PushText(c, "a");
            PushText(c, "b");
        },
        [](cIQNCommand* c) {
            PushText(c, "a");
            PushText(c, "b");
            PushInteger(c, 0);
            PushInteger(c, 0);
        },
        [](cIQNCommand* c) {
            PushInteger(c, 0);
            PushText(c, "b");
            PushInteger(c, 0);
        },
        [](cIQNCommand* c) {
            PushText(c, "a");
            PushText(c, "b");
            PushText(c, "c");
        },
    };
    for (const Push& push : pushes) {
        EXPECT_FALSE(Run(kMsgBox, push).first);
    }
    // Without font 14 or a caption the box cannot be built: its run never starts.
    Resources().SetFont(14, nullptr);
    EXPECT_EQ(Box("Text", "Caption", 0), std::make_pair(true, 0x80000000u));
    Resources().SetFont(14, m_font);
    // Set 5 is the one with an Abort button, so the missing caption matters only there. As with
    // the missing font, the command succeeds, the result is 0x80000000 and no half-built window
    // stays under the root.
    Resources().SetString(kAbort, nullptr);
    EXPECT_EQ(Box("Text", "Caption", 5), std::make_pair(true, 0x80000000u));
    EXPECT_EQ(Root().GetChildCount(), 0u);
    EXPECT_TRUE(CanUnload());
}

TEST_F(UILib, BoxesStayOnTheScreenForAnyText) {
    std::string manyLines;
    for (int i = 0; i < 2000; ++i) {
        manyLines += "line\n";
    }
    std::string fortyLines;
    for (int i = 0; i < 40; ++i) {
        fortyLines += "a line of text\n";
    }
    // One word without a place to break, so wrapping at blanks cannot help to keep the box narrow.
    std::string big(32768, 'x');
    std::string hostile(32768, '\n');
    // Every seventh line break is replaced by a zero byte or by a byte from 0x80 to 0xFE. Position
    // 21 is divisible by 3 and becomes 0; position 7 becomes 0x80 + 7 = 0x87.
    for (size_t i = 0; i < hostile.size(); i += 7) {
        hostile[i] = static_cast<char>(i % 3 == 0 ? 0 : 0x80 + i % 0x7F);
    }
    struct sCase {
        std::string text;
        i32 minWidth;
    };
    for (const sCase& c : {sCase{"Word", 232 + 8}, sCase{"", 232 + 8}, sCase{fortyLines, 232},
                           sCase{manyLines, 232}, sCase{big, 232}, sCase{hostile, 232}}) {
        sQNRect seen{0, 0, 0, 0};
        WhenModal([&](cQNWin* modal, i32 bx, i32 by) {
            // The rectangle is put together from the place the box will get and its present size,
            // because it has not been moved there yet.
            seen = {bx, by, bx + modal->GetWidth(), by + modal->GetHeight()};
            EXPECT_NE(modal->GetChildByID(kOK), nullptr);
            // Posts the notification of a pressed OK button directly, so the answer does not
            // depend on where the button ended up.
            Manager().PostEvent(modal, kQNEventNotify, 1, kOK, 0);
        });
        EXPECT_EQ(Box(c.text, "Caption", 1), std::make_pair(true, u32{kOK})) << c.text.size();
        EXPECT_GE(seen.left, 0) << c.text.size();
        EXPECT_GE(seen.top, 0) << c.text.size();
        EXPECT_LE(seen.right, 640) << c.text.size();
        EXPECT_LE(seen.bottom, 480) << c.text.size();
        EXPECT_GE(seen.Width(), c.minWidth) << c.text.size();
    }
    EXPECT_TRUE(CanUnload());
}

} // namespace

namespace {

class cRoadApp : public cQNApp {
public:
    cRoadApp() : cQNApp("UILibTest") {}
    bool Init() override { return true; }
};

// The program's road: the library's provider in the application's chain and its
// "QNMsgBoxCMDID" entry read, as the editor's start-up leaves them.
class UILibRoad : public UILib {
protected:
    void SetUp() override {
        UILib::SetUp();
        // Noted before the application and the provider chain are set up, so TearDown can tell how
        // many module references the test has added.
        m_programCount = QNCOMModule()->GetModuleRefCount();
        // Hands the library's locator entry to the window manager, which from then on knows the
        // class id and the version of the command to run for its boxes.
        m_framework->GetLocatorTable()->ForEach("QNMsgBoxCMDID",
                                                &cQNWinManager::OnMsgBoxCommandEntry, &Manager());
        m_app = std::make_unique<cRoadApp>();
        m_framework->SetApp(m_app.get());
        cIQNCommandProvider* provider = Provider();
        ASSERT_NE(provider, nullptr);
        m_app->GetCommandProvider()->Add(provider);
        // The chain keeps its own reference. Giving this one up means that shutting the
        // application down is enough to let the provider go.
        provider->Release();
    }
    void TearDown() override {
        if (m_app) {
            // The application goes first because its chain holds an object of the library, and the
            // library is unloaded further down, in UILib::TearDown.
            m_app->Shutdown();
            m_framework->SetApp(nullptr);
            m_app.reset();
        }
        // Makes the window manager forget the command, whose class is about to vanish with the
        // library.
        Manager().SetMsgBoxCommand(0, 0, true);
        UILib::TearDown();
        // Takes the program's module count back to where it stood in SetUp, so that what one test
        // leaves behind does not pile up for the next.
        while (QNCOMModule()->GetModuleRefCount() > m_programCount) {
            QNCOMModule()->ReleaseModule();
        }
    }
    // Each action runs once on the next modal window that appears, in order.
    void Drive(std::vector<std::function<void(cQNWin*)>> actions) {
        voxtest::cProbeWin* driver = Make(&Root(), {0, 0, 1, 1});
        // Holds the index of the next action and the serial of the last window served, 0 for none
        // yet. It is shared, so copies of the callback work on the same progress.
        auto state = std::make_shared<std::pair<size_t, u64>>(0, 0);
        driver->before = [this, actions, state](voxtest::cProbeWin* self, const sQNMessage* e) {
            if (e->id != kTick) {
                return;
            }
            cQNWin* modal = Manager().GetModalWindow();
            // The serial keeps an action from running twice on the same box. It also tells a new
            // box from an old one when both were given the same address.
            if (modal && modal->GetSerial() != state->second && state->first < actions.size()) {
                state->second = modal->GetSerial();
                actions[state->first++](modal);
            }
            // Once the last action has run, no further tick is posted, and the driver falls
            // silent.
            if (state->first < actions.size()) {
                Manager().PostEvent(self, kTick, 0, 0, 0);
            }
        };
        Manager().PostEvent(driver, kTick, 0, 0, 0);
    }
    // Routes the key at once instead of queuing it as Key does, so two calls in a row both arrive
    // before the box's loop gets to act on the first.
    static void Press(u32 key, u32 modifiers = 0) {
        sQNMessage event{kQNEventKeyDown, key, modifiers, 0};
        cQNWinManager::GetInstance()->RouteKeyEvent(&event);
    }
    // Tells a box of the library from one of the toolkit by asking for the frame interface, and
    // gives the reference back at once.
    static bool IsLibraryFrame(cQNWin* window) {
        void* frame = nullptr;
        if (!window->QueryInterface(kFrameIID, &frame)) {
            return false;
        }
        static_cast<cIUIFrameWin*>(frame)->Release();
        return true;
    }
    u32 MessageBox(const char* text, u32 style) {
        cQNString t(text);
        cQNString c("Caption");
        return Manager().MessageBox(&t, &c, style, false, 0);
    }

    std::unique_ptr<cRoadApp> m_app;
    u32 m_programCount = 0;
};

TEST_F(UILibRoad, TheWindowManagerRunsItsBoxesThroughTheLibrary) {
    u32 classId = 0;
    u32 version = 0;
    ASSERT_TRUE(Manager().GetMsgBoxCommand(&classId, &version, nullptr));
    EXPECT_EQ(classId, kMsgBox);
    EXPECT_EQ(version, 0x19981201u);

    std::vector<bool> library;
    auto note = [&](cQNWin* modal) { library.push_back(IsLibraryFrame(modal)); };
    // There are four actions for three library boxes. The last would note any modal window shown
    // for set 6, so the list ending at three entries proves that none appeared.
    Drive({[&](cQNWin* m) { note(m), Press(0x1B); },
           // Two Enters in one frame: one answer, and the next box stays open.
           [&](cQNWin* m) { note(m), Press(0x0D), Press(0x0D); },
           [&](cQNWin* m) { note(m), Press(0x1B); }, [&](cQNWin* m) { note(m), Press(0x1B); }});
    EXPECT_EQ(MessageBox("Text", 1), u32{kCancel});
    EXPECT_EQ(MessageBox("Text", 1), u32{kOK});
    EXPECT_EQ(MessageBox("Text", 4), u32{kCancel});
    // A set above 5: the library shows nothing and the toolkit's box has the say.
    const u32 other = MessageBox("Text", 6);
    EXPECT_TRUE(other < kAbort || other > kYes) << std::hex << other;
    EXPECT_EQ(library, (std::vector<bool>{true, true, true}));
}

// Answers where to put the box: left and top in the first word, right and bottom in the
// second, 16 bits each.
class cPlacer : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    // The answer is written back into the message itself, and true tells the sender that there is
    // one.
    bool DoMessage(const sQNMessage* m) override {
        auto* reply = const_cast<sQNMessage*>(m);
        // For left 100 and top 50 the word is 0x00640032. The mask keeps a negative top from
        // spilling into the left half, and a left of -900 is stored as 0xFC7C in the upper 16
        // bits, from which the sign can be recovered.
        reply->a = static_cast<u32>(rect.left) << 16 | (static_cast<u32>(rect.top) & 0xFFFF);
        reply->b = static_cast<u32>(rect.right) << 16 | (static_cast<u32>(rect.bottom) & 0xFFFF);
        return true;
    }
    sQNRect rect{0, 0, 0, 0};
};

TEST_F(UILibRoad, ABoxIsCentredWhereTheProgramSaysOrElseOnTheRoot) {
    cPlacer placer;
    m_framework->GetMessageServer()->AddNotification(&placer, 0x624A8240);
    struct sCase {
        sQNRect rect;
        bool xFromRect;
        bool yFromRect;
    };
    // Each axis is judged alone. A rectangle beyond the left edge of the screen loses its say
    // about x but still sets y, and one below the bottom loses y only.
    for (const sCase& c :
         {sCase{{100, 50, 500, 350}, true, true}, sCase{{-900, 50, -800, 350}, false, true},
          sCase{{100, 2000, 500, 2400}, true, false}}) {
        placer.rect = c.rect;
        sQNRect seen{0, 0, 0, 0};
        Drive({[&](cQNWin* m) { seen = m->GetRectRef(), Press(0x0D); }});
        EXPECT_EQ(MessageBox("Text", 0), u32{kOK});
        const i32 w = seen.Width();
        const i32 h = seen.Height();
        // In the rectangle from 100 to 500 a box 240 wide starts at 100 + (400 - 240) / 2 = 180;
        // on the root it would start at 200.
        const i32 x = c.xFromRect ? c.rect.left + (c.rect.Width() - w) / 2 : (640 - w) / 2;
        const i32 y = c.yFromRect ? c.rect.top + (c.rect.Height() - h) / 2 : (480 - h) / 2;
        EXPECT_EQ(seen.left, x) << c.rect;
        EXPECT_EQ(seen.top, y) << c.rect;
    }
    // The placer lives on the stack and must be taken off the server's list before it goes out of
    // scope.
    m_framework->GetMessageServer()->RemoveNotification(&placer, 0x624A8240);
}

TEST_F(UILibRoad, AQuitWhileABoxIsOpenAnswersTheQuit) {
    Drive({[](cQNWin*) { plat::PostMessage(QNGetMainWindowHandle(), plat::kMsgQuit, 0, 0); }});
    // The box has not been answered, and the result says so: 0x80000001 is neither a button nor
    // the 0x80000000 of a box that could not run.
    EXPECT_EQ(MessageBox("Text", 3), 0x80000001u);
    // Makes sure that no quit message is left for the rest of the process, where it would end the
    // next loop that reads the queue.
    plat::ClearMessageQueue();
}

TEST_F(UILibRoad, WithoutItsFontsTheToolkitsBoxAnswers) {
    Resources().SetFont(12, nullptr);
    // Starts as true, so the check at the end also fails if no box appeared and the action never
    // ran.
    bool library = true;
    Drive({[&](cQNWin* m) { library = IsLibraryFrame(m), Press(0x0D); }});
    // Without font 12 the library's box cannot be built, and the window manager shows the
    // toolkit's own instead. The caller still gets a proper answer to Enter.
    EXPECT_EQ(MessageBox("Text", 0), u32{kOK});
    EXPECT_FALSE(library);
}

} // namespace
