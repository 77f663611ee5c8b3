// The default pack's string table and hotkey file, read as the editor reads them: through
// the resource manager, the string factory and the hotkey-table factory, from the build
// tree's data folder.
#include "ResourceTestSupport.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/resources/QNDBSegmentDirectory.h"
#include "framework/resources/QNDBSegmentIndexedFile.h"
#include "framework/resources/QNPersistResourceManager.h"
#include "framework/resources/QNStringResource.h"
#include "framework/windows/QNHotkeyDispatcher.h"
#include "framework/windows/QNHotkeyTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using restest::Key;
using restest::Win;

// Opens the shipped string table and the English hotkey file as segments, hands them to a resource
// manager and checks the objects it gives back against literal values. The fixture registers a
// factory per resource type before a segment is added; a key's type then selects the factory, and
// its group and instance select the record. Resources come back counted, so the tests release
// them. The hotkey test first reads the file raw, which gives it a line count to hold against the
// parsed bindings.
const std::string kData = VOX_DATA_FOLDER;

class DefaultPack : public ::testing::Test {
protected:
    void SetUp() override {
        restest::EnsureFramework();
        ASSERT_TRUE(QNCOM()->CreateInstance(kCLSID_QNPersistResourceManager,
                                            kIID_IQNPersistResourceManager,
                                            reinterpret_cast<void**>(&manager)));
        // The registrations below have to follow this call, since they are what the tests build
        // on.
        manager->Shutdown();
        ASSERT_TRUE(manager->RegisterFactory(kCLSID_QNStringResourceFactory, kQNResTypeString));
        ASSERT_TRUE(manager->RegisterFactory(kCLSID_QNHotkeyTableFactory, kQNResTypeHotkeyTable));
    }
    void TearDown() override {
        manager->Shutdown();
        manager->Release();
    }

    cIQNPersistResourceManager* manager = nullptr;
};

TEST_F(DefaultPack, TheStringTableHoldsTheControlsStrings) {
    // The AddRef is the test's own reference. It is given back once the manager has taken the
    // segment, which stays usable through the manager.
    auto* segment = new cQNDBSegmentIndexedFile();
    segment->AddRef();
    cQNString path(Win(kData + "/Res/Text/English/VOXStringsMain.IXF"));
    ASSERT_TRUE(segment->Open(0x63DE4715, &path, true));
    ASSERT_TRUE(manager->AddSegment(segment));
    segment->Release();
    const std::pair<u32, const char*> strings[] = {
        {0x194, "Yes"}, {0x195, "No"}, {0x196, "OK"}, {0x197, "Cancel"}, {0x646, "..."}};
    for (const auto& [id, text] : strings) {
        const sQNResKey key = Key(kQNResTypeString, 0x63DE4715, id);
        cIQNString* string = nullptr;
        ASSERT_TRUE(manager->GetResource(&key, kIID_IQNString, reinterpret_cast<void**>(&string)))
            << std::hex << id;
        // Taking Length() bytes, and not stopping at a zero byte, makes a wrong stored length show
        // up as a difference.
        EXPECT_EQ(std::string(string->Data(), string->Length()), text);
        string->Release();
    }
}

TEST_F(DefaultPack, TheHotkeyFileBindsTheViewsCommands) {
    const std::string file = kData + "/Res/Hotkeys/English/00000001.key";
    const std::vector<u8> bytes = restest::ReadHostFile(file);
    ASSERT_FALSE(bytes.empty());
    // CR LF after every line, the last too, and no blank line.
    std::string text(bytes.begin(), bytes.end());
    // Without two characters, size() - 2 would wrap round and substr would throw.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    size_t lines = 0;
    // Steps from line to line: for "ab\r\ncd\r\n" the ends are 2 and 6, at goes 0, 4, 8, and lines
    // ends at 2.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        // Has to stop the test: npos + 2 wraps to 1, and the loop would never end.
        ASSERT_NE(end, std::string::npos);
        EXPECT_GT(end, at) << "a blank line at byte " << at;
        // The earliest CR or LF must be the one that starts the pair.
        EXPECT_EQ(text.find_first_of("\r\n", at), end) << "a lone CR or LF at byte " << at;
        at = end + 2;
        ++lines;
    }

    auto* folder = new cQNDBSegmentDirectory();
    folder->AddRef();
    cQNString key("key");
    // The extension must be known before the folder is opened, or the file gets no key.
    ASSERT_TRUE(folder->GetExtensionTable()->AddType(kQNResTypeHotkeyTable, &key));
    cQNString path(Win(kData + "/Res/Hotkeys/English") + "\\");
    ASSERT_TRUE(folder->Open(kQNHotkeyGroup, &path, true));
    ASSERT_TRUE(manager->AddSegment(folder));
    folder->Release();
    // The group is the id given to Open, and the instance 1 comes from the file name 00000001.
    const sQNResKey tableKey = Key(kQNResTypeHotkeyTable, kQNHotkeyGroup, 1);
    cIQNHotkeyTable* table = nullptr;
    ASSERT_TRUE(
        manager->GetResource(&tableKey, kIID_IQNHotkeyTable, reinterpret_cast<void**>(&table)));
    // The cast is unchecked and relies on the registered factory making a cQNHotkeyTable. The
    // bindings belong to the table, so it is released only at the end.
    const auto& bindings = static_cast<cQNHotkeyTable*>(table)->GetBindings();
    EXPECT_EQ(bindings.size(), lines) << "every line is read";

    // Every binding is a key command the construction view knows.
    const std::set<u32> known = {1,  2,  5,  6,  23, 25, 27, 29, 31, 32, 33,  34,  35,  36,
                                 37, 38, 39, 40, 42, 48, 50, 52, 53, 54, 55,  61,  62,  63,
                                 72, 73, 74, 75, 76, 87, 88, 89, 90, 91, 105, 107, 114, 115};
    std::set<u32> commands;
    for (const auto& [code, message] : bindings) {
        EXPECT_EQ(message.id, kQNMsgViewCommand) << std::hex << code;
        EXPECT_EQ(known.count(message.a), 1u) << message.a;
        EXPECT_EQ(message.b, 0u);
        EXPECT_EQ(message.c, 0u);
        // A set, because several keys may lead to one command.
        commands.insert(message.a);
    }
    // What a user expects on keys: undo, redo, save, save as, open, new, quit, zoom,
    // rotate, scroll, the layer's copy, cut and paste, and tools.
    const struct {
        u32 code;
        u32 command;
    } expected[] = {
        {QNHotkeyCode('Z', 2), 52}, {QNHotkeyCode('Y', 2), 54},  {QNHotkeyCode('S', 2), 72},
        {QNHotkeyCode('S', 3), 73}, {QNHotkeyCode('O', 2), 74},  {QNHotkeyCode('N', 2), 75},
        {QNHotkeyCode('Q', 2), 76}, {QNHotkeyCode('C', 2), 61},  {QNHotkeyCode('X', 2), 62},
        {QNHotkeyCode('V', 2), 63}, {QNHotkeyCode(0x25, 0), 31},
    };
    for (const auto& e : expected) {
        auto found = bindings.find(e.code);
        ASSERT_NE(found, bindings.end()) << std::hex << e.code;
        EXPECT_EQ(found->second.a, e.command) << std::hex << e.code;
    }
    // These commands must be on some key, whichever it is.
    for (u32 command : {1u, 2u, 5u, 6u, 33u, 36u, 38u, 42u, 48u, 50u}) {
        EXPECT_EQ(commands.count(command), 1u) << command;
    }
    table->Release();
}

} // namespace
