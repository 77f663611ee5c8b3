// Hotkeys: the text format as bindings, hostile texts, and the dispatcher on a window
// delivering what the keys are bound to through the message server.
#include "WindowTestSupport.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/windows/QNHotkeyDispatcher.h"
#include "framework/windows/QNHotkeyTable.h"
#include "tests/support/MemoryRecord.h"

#include <map>
#include <string>
#include <tuple>

namespace {

using voxtest::cMemoryRecord;
using voxtest::WindowsTest;

using Hotkeys = WindowsTest;
using Message = std::tuple<u32, u32, u32, u32>;
using Bindings = std::map<u32, Message>;

// Each modifier is a single bit, so a combination is their sum: Ctrl with Alt is 6 and all three
// are 7.
constexpr u32 kCtrl = 2;
constexpr u32 kAlt = 4;
constexpr u32 kShift = 1;

u32 Code(u32 key, u32 modifiers = 0) {
    return QNHotkeyCode(key, modifiers);
}

Message Of(const sQNMessage& m) {
    return {m.id, m.a, m.b, m.c};
}

// A table made by the factory, as the resource manager makes one, read from the text.
cIQNHotkeyTable* LoadText(const std::string& text) {
    // The caller owns the returned reference and must release it. The checks are EXPECT because
    // gtest's ASSERT returns without a value, which a function returning a pointer does not allow.
    cIQNPersistResourceFactory* factory = nullptr;
    EXPECT_TRUE(QNCOM()->CreateInstance(kCLSID_QNHotkeyTableFactory, kIID_IQNPersistResourceFactory,
                                        reinterpret_cast<void**>(&factory)));
    cIQNPersistResource* resource = nullptr;
    EXPECT_TRUE(factory->CreateResource(kQNResTypeHotkeyTable, kIID_IQNPersistResource,
                                        reinterpret_cast<void**>(&resource)));
    // The bytes are taken by the string's length, not up to a terminator, so texts with NULs in
    // them reach the reader whole.
    cMemoryRecord stream(std::vector<u8>(text.begin(), text.end()));
    EXPECT_TRUE(factory->DoRead(resource, &stream));
    cIQNHotkeyTable* table = nullptr;
    // The table pointer is a second reference to the same object. The first, held by resource, is
    // dropped below and the table lives on through this one.
    EXPECT_TRUE(resource->QueryInterface(kIID_IQNHotkeyTable, reinterpret_cast<void**>(&table)));
    resource->Release();
    factory->Release();
    return table;
}

Bindings BindingsOf(const std::string& text) {
    cIQNHotkeyTable* table = LoadText(text);
    Bindings out;
    for (const auto& [code, message] : static_cast<cQNHotkeyTable*>(table)->GetBindings()) {
        out[code] = Of(message);
    }
    table->Release();
    return out;
}

TEST_F(Hotkeys, TheTextFormatAsBindings) {
    const Message z{0x22CCA9D3, 3, 0, 0};
    struct sCase {
        const char* what;
        // A std::string and not a C string, because one case carries NULs inside its text. That
        // case is joined from pieces, as a literal passed whole would be cut at the first NUL.
        std::string text;
        Bindings bindings;
    };
    // A line holds Ctrl, Alt, Shift and key, the sign, then the id and three parameters, so "0 0 1
    // 66 = 5 6 7 8" binds Shift with key 66 to {5, 6, 7, 8}. The flags are 0 or 1, and key 255 is
    // taken while 300 is not. A carriage return closes a line and line feeds are passed over,
    // which is why the text broken up by line feeds still gives three bindings. 4294967295 is the
    // largest number that fits; one more drops that line only.
    const sCase cases[] = {
        {"Ctrl+Z", "1 0 0 90 = 583838163 3 0 0\r\n", {{Code(90, kCtrl), z}}},
        {"every modifier",
         "1 1 1 255 = 1 2 3 4\r\n",
         {{Code(255, kCtrl | kAlt | kShift), {1, 2, 3, 4}}}},
        {"ctrl 2 and key 300 are skipped, the next line is read",
         "2 0 0 65 = 1 0 0 0\r\n0 0 0 300 = 1 0 0 0\r\n0 0 1 66 = 5 6 7 8\r\n",
         {{Code(66, kShift), {5, 6, 7, 8}}}},
        {"an empty line ends the table",
         "0 0 0 65 = 1 0 0 0\r\n\r\n0 0 0 66 = 2 0 0 0\r\n",
         {{Code(65), {1, 0, 0, 0}}}},
        {"blanks only end it too", "  \t \r\n0 0 0 66 = 2 0 0 0\r\n", {}},
        {"a last line without CR is not read",
         "0 0 0 65 = 1 0 0 0\r\n0 0 0 66 = 2 0 0 0",
         {{Code(65), {1, 0, 0, 0}}}},
        {"the first of two lines for a key wins",
         "0 0 0 65 = 1 0 0 0\r\n0 0 0 65 = 2 0 0 0\r\n",
         {{Code(65), {1, 0, 0, 0}}}},
        {"line feeds anywhere, blanks or none around the sign",
         "\n0 0\n 0 65=1 0 0 0\r\n0 0 0 66 =2 0 0 0\r\n\n0\t0 0 67=  3 0 0 0\n\r\n",
         {{Code(65), {1, 0, 0, 0}}, {Code(66), {2, 0, 0, 0}}, {Code(67), {3, 0, 0, 0}}}},
        {"no sign, seven numbers and words are skipped",
         "0 0 0 65 1 0 0 0\r\n0 0 0 66 = 1 0 0\r\nctrl 0 0 67 = 1 0 0 0\r\n0 0 0 68 = 4 0 0 "
         "0\r\n",
         {{Code(68), {4, 0, 0, 0}}}},
        {"a number past 32 bits skips its line",
         "0 0 0 65 = 4294967296 0 0 0\r\n0 0 0 66 = 1 99999999999999999999999 0 0\r\n"
         "0 0 0 67 = 4294967295 0 0 0\r\n",
         {{Code(67), {0xFFFFFFFF, 0, 0, 0}}}},
        {"signs as the scanner reads them",
         "+1 0 0 65 = 1 0 0 0\r\n-1 0 0 66 = 1 0 0 0\r\n0 0 0 67 = -0 0 0 0\r\n",
         {{Code(65, kCtrl), {1, 0, 0, 0}}, {Code(67), {0, 0, 0, 0}}}},
        {"a NUL ends the line's text, and at its start the table",
         std::string("0 0 0 65 = 1 0 0 0") + '\0' + "junk\r\n" + '\0' +
             " 0 0 66 = 2 0 0 0\r\n0 0 0 67 = 3 0 0 0\r\n",
         {{Code(65), {1, 0, 0, 0}}}},
        {"only line feeds", std::string(1000, '\n'), {}},
        {"a megabyte without CR", std::string(1 << 20, '7'), {}},
        {"empty", "", {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BindingsOf(c.text), c.bindings);
    }
}

// Records what the message server delivers for the ids of interest.
class cDeliveries : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    // The recorder is a member of the fixture and dies with it, so counting references has no
    // effect and the count stays at 1.
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage* m) override {
        seen.push_back(Of(*m));
        return true;
    }
    std::vector<Message> seen;
};

// A key event goes to the focused window, on to its event handler when the window leaves it
// unused, and from the dispatcher's binding through the message server to the recorder.
class HotkeyDispatch : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        // The casts give the braced list a single element type, which the range loop needs.
        // TearDown has to go through the same three ids, or the server would keep a pointer to a
        // recorder that is gone.
        for (u32 id : {u32{kQNMsgViewCommand}, u32{kQNMsgHotkeyReleased}, u32{0x1234}}) {
            m_framework->GetMessageServer()->AddNotification(&m_deliveries, id);
        }
        ASSERT_TRUE(QNCOM()->CreateInstance(kCLSID_QNHotkeyDispatcher, kIID_IQNHotkeyDispatcher,
                                            reinterpret_cast<void**>(&m_dispatcher)));
        // Ctrl+Z, the Ctrl key itself (17) with Ctrl held, and Shift+A. The second is there to
        // show that a modifier pressed alone delivers nothing even when the table binds it. 4660
        // is 0x1234, one of the recorded ids.
        cIQNHotkeyTable* table = LoadText("1 0 0 90 = 583838163 3 0 0\r\n"
                                          "1 0 0 17 = 583838163 9 0 0\r\n"
                                          "0 0 1 65 = 4660 7 8 9\r\n");
        EXPECT_TRUE(m_dispatcher->LoadTable(table));
        EXPECT_FALSE(m_dispatcher->LoadTable(table)) << "one table in a life";
        table->Release(); // the dispatcher keeps copies
        m_window = Make(&Root(), {0, 0, 100, 100});
        m_window->acceptKeys = false;
        m_window->SetEventHandler(m_dispatcher);
        Manager().SetFocus(m_window);
    }
    void TearDown() override {
        // The window lets go of the dispatcher before the reference held here is released, so it
        // is not left with a handler that may be gone.
        m_window->SetEventHandler(nullptr);
        m_dispatcher->Release();
        for (u32 id : {u32{kQNMsgViewCommand}, u32{kQNMsgHotkeyReleased}, u32{0x1234}}) {
            m_framework->GetMessageServer()->RemoveNotification(&m_deliveries, id);
        }
        // Last, because the removals above still reach the message server through m_framework.
        WindowsTest::TearDown();
    }
    std::vector<Message> Deliveries() {
        std::vector<Message> seen;
        // Swapping empties the record, so each check sees just what came since the check before.
        seen.swap(m_deliveries.seen);
        return seen;
    }

    cDeliveries m_deliveries;
    cIQNHotkeyDispatcher* m_dispatcher = nullptr;
    voxtest::cProbeWin* m_window = nullptr;
};

TEST_F(HotkeyDispatch, KeysTheWindowLeavesDeliverTheirBindingOnce) {
    struct sCase {
        const char* what;
        u32 type;
        u32 key;
        u32 modifiers;
        bool handled;
        std::vector<Message> delivered;
    };
    // The modifier word is compared whole: 2 matches the Ctrl binding, while 0x40000002 does not,
    // on press or release. The matching release delivers another id with the binding's 3 as its
    // first parameter.
    const sCase cases[] = {
        {"Ctrl+Z", kQNEventKeyDown, 90, kCtrl, true, {{0x22CCA9D3, 3, 0, 0}}},
        {"its release with the word exactly 2",
         kQNEventKeyUp,
         90,
         kCtrl,
         true,
         {{0xE3165A89, 3, 0, 0}}},
        {"its release as the main window sends it",
         kQNEventKeyUp,
         90,
         0x40000000 | kCtrl,
         false,
         {}},
        {"held: the repeats match nothing", kQNEventKeyDown, 90, 0x40000000 | kCtrl, false, {}},
        {"Z alone", kQNEventKeyDown, 90, 0, false, {}},
        {"Ctrl alone, even bound", kQNEventKeyDown, 17, kCtrl, false, {}},
        {"Shift+A, a message of its own", kQNEventKeyDown, 65, kShift, true, {{0x1234, 7, 8, 9}}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KeyEvent(c.type, c.key, c.modifiers), c.handled);
        EXPECT_EQ(Deliveries(), c.delivered);
    }
    // Key 90 with Ctrl is bound, yet a character event carrying the same values is refused: the
    // event type counts too.
    const sQNMessage character{kQNEventChar, 90, kCtrl, 0};
    EXPECT_FALSE(m_dispatcher->HandleEvent(&character));
    EXPECT_TRUE(Deliveries().empty());
    // A window that uses the key itself leaves the dispatcher out.
    m_window->acceptKeys = true;
    EXPECT_TRUE(KeyEvent(kQNEventKeyDown, 90, kCtrl));
    EXPECT_TRUE(Deliveries().empty());
}

TEST_F(HotkeyDispatch, BindingsCanBeAddedAndRemovedAfterTheTable) {
    // Differs from the bound message, so the press below would show it if Add had replaced the
    // binding.
    const sQNMessage other{0x1234, 1, 1, 1};
    EXPECT_FALSE(m_dispatcher->Add(kCtrl, 90, &other)) << "bound already";
    EXPECT_TRUE(m_dispatcher->AddCommand(kCtrl | kAlt, 83, 72));
    EXPECT_FALSE(m_dispatcher->Add(0, 84, nullptr));
    EXPECT_TRUE(KeyEvent(kQNEventKeyDown, 90, kCtrl));
    EXPECT_TRUE(KeyEvent(kQNEventKeyDown, 83, kCtrl | kAlt));
    EXPECT_EQ(Deliveries(), (std::vector<Message>{{0x22CCA9D3, 3, 0, 0}, {0x22CCA9D3, 72, 0, 0}}));
    // Remove takes the combined code, while Add takes modifiers and key apart, modifiers first.
    EXPECT_TRUE(m_dispatcher->Remove(Code(90, kCtrl)));
    EXPECT_FALSE(m_dispatcher->Remove(Code(90, kCtrl)));
    EXPECT_FALSE(KeyEvent(kQNEventKeyDown, 90, kCtrl));
    EXPECT_TRUE(Deliveries().empty());
    EXPECT_TRUE(m_dispatcher->Reserved());
}

TEST_F(Hotkeys, TheFactoryMakesOnlyTablesAndTablesAreNeverWritten) {
    cIQNPersistResourceFactory* factory = nullptr;
    ASSERT_TRUE(QNCOM()->CreateInstance(kCLSID_QNHotkeyTableFactory, kIID_IQNPersistResourceFactory,
                                        reinterpret_cast<void**>(&factory)));
    // Starts as a non-null value, so the null check below proves that the refused call cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_FALSE(factory->CreateResource(0x2026960B, kIID_IQNPersistResource, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(factory->CreateResource(kQNResTypeHotkeyTable, 0x7E570000, &out));
    cIQNHotkeyTable* table = LoadText("0 0 0 65 = 1 0 0 0\r\n");
    cIQNPersistResource* resource = nullptr;
    ASSERT_TRUE(
        table->QueryInterface(kIID_IQNPersistResource, reinterpret_cast<void**>(&resource)));
    // Both ways of writing, by the factory and by the table, must fail and leave this record
    // empty.
    cMemoryRecord written;
    EXPECT_FALSE(factory->DoWrite(resource, &written));
    EXPECT_FALSE(table->Save(&written));
    EXPECT_TRUE(written.bytes.empty());
    // Enumerate hands each binding as modifiers, key and message.
    cIQNHotkeyDispatcher* dispatcher = nullptr;
    ASSERT_TRUE(QNCOM()->CreateInstance(kCLSID_QNHotkeyDispatcher, kIID_IQNHotkeyDispatcher,
                                        reinterpret_cast<void**>(&dispatcher)));
    EXPECT_TRUE(table->Enumerate(dispatcher));
    const auto& copied = static_cast<cQNHotkeyDispatcher*>(dispatcher)->GetBindings();
    // ASSERT stops the test before the call of at, which throws for a missing key.
    ASSERT_EQ(copied.count(Code(65)), 1u);
    EXPECT_EQ(Of(copied.at(Code(65))), (Message{1, 0, 0, 0}));
    dispatcher->Release();
    resource->Release();
    table->Release();
    factory->Release();
}

} // namespace
