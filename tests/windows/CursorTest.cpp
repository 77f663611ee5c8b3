/*
 * Checks the cursor classes and the keyboard state against the platform layer. A cursor is either
 * a system one with a platform handle or, after a restart with "-cursor:bmp", a picture in a
 * buffer with a hotspot read from the bitmap's tail. The manager keeps cursors by id and a stack
 * of pushed ones, and references decide when a cursor is destroyed. Helper functions build small
 * bitmap files byte by byte, and a watched cursor reports its own destruction through a flag.
 */
#include "WindowTestSupport.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/windows/QNCursorManager.h"
#include "framework/windows/QNKeyboardState.h"
#include "framework/windows/QNScopedCursor.h"
#include "framework/windows/QNStockCursor.h"
#include "platform/PlatKeyboard.h"
#include "platform/PlatPaths.h"
#include "platform/PlatQueue.h"
#include "platform/PlatSystem.h"
#include "tests/support/CursorFiles.h"
#include "tests/support/TempFolder.h"

#include <cstring>

namespace {

using voxtest::cProbeWin;
using voxtest::WindowsTest;

using Cursors = WindowsTest;
using KeyboardNow = WindowsTest;

// Presses and releases are fed by hand here, so the marks depend on these calls alone. Key 0x10
// (Shift) contributes modifier bit 1 and key 0x12 (Alt) bit 4, which gives 0x5 while both are
// held.
TEST(KeyboardState, MarksAndModifiers) {
    cQNKeyboardState state;
    state.KeyPressed(0x10);
    state.KeyPressed(0x12);
    state.KeyPressed(0x41);
    // A held key repeats its press, and the repeat must not add a second entry to the list.
    state.KeyPressed(0x41);
    EXPECT_EQ(state.GetHeldKeys(), (std::vector<u32>{0x41, 0x12, 0x10}))
        << "most recent first, once";
    EXPECT_EQ(state.GetModifiers(), 0x5u);
    // The modifiers must match exactly: with 0x5 held, asking for 0x1 alone fails although that
    // bit is set.
    EXPECT_FALSE(state.IsKeyDownWithModifiers(0x41, 0x1)) << "Alt is marked too";
    EXPECT_TRUE(state.IsKeyDownWithModifiers(0x41, 0x5));
    state.KeyReleased(0x12);
    EXPECT_TRUE(state.IsKeyDownWithModifiers(0x41, 0x1));
    // Releasing a key that is no longer held must leave the list of the others as it was.
    state.KeyReleased(0x12);
    EXPECT_EQ(state.GetHeldKeys(), (std::vector<u32>{0x41, 0x10}));
    for (u32 key : {0x10u, 0x11u, 0x12u}) {
        EXPECT_TRUE(state.IsModifierKey(key));
    }
    EXPECT_FALSE(state.IsModifierKey(0xA0));
    state.Reset();
    EXPECT_TRUE(state.GetHeldKeys().empty());
    EXPECT_FALSE(state.IsKeyDown(0x41));
}

TEST_F(KeyboardNow, TheSystemsQuestionsFollowTheTranslatedKeys) {
    cQNKeyboardState state;
    plat::TranslateKeyInput(4, 'a', true, false);
    // IsKeyDownNow asks the platform, while IsKeyDown reads the marks set by KeyPressed. This
    // object gets no KeyPressed, so the two answers differ for the same key.
    EXPECT_TRUE(state.IsKeyDownNow(0x41));
    EXPECT_FALSE(state.IsKeyDown(0x41)) << "the marks are never fed";
    plat::TranslateKeyInput(4, 'a', false, false);
    EXPECT_FALSE(state.IsKeyDownNow(0x41));
    // A press and release of Caps Lock (0x14). The toggle changes when the queued messages are
    // taken, so the same question is asked before and after the queue is emptied.
    plat::TranslateKeyInput(57, 0, true, false);
    plat::TranslateKeyInput(57, 0, false, false);
    EXPECT_FALSE(state.IsToggled(0x14)) << "not before its messages are taken";
    plat::Message m;
    // The body is empty because taking the messages is the whole work: it moves the toggle on, and
    // the loop ends when none is left.
    while (plat::PeekMessage(&m, nullptr, 0, 0, true)) {
    }
    EXPECT_TRUE(state.IsToggled(0x14));
}

// A cursor that says when it goes.
class cWatchedCursor : public cQNCursor {
public:
    explicit cWatchedCursor(bool* gone) : m_gone(gone) {}
    // Writes through a borrowed pointer, so the flag must outlive the cursor.
    ~cWatchedCursor() override { *m_gone = true; }

private:
    bool* m_gone;
};

// Each case pairs a stock id with the platform code expected behind its handle. Code 0 marks ids
// without a system shape (3, 11 and 15), for which the handle must be null.
TEST_F(Cursors, StockCursorsHaveTheShapesTheirWordsSay) {
    struct Case {
        u32 id;
        u32 code;
    } cases[] = {{0, 0x7F00},  {1, 0x7F03}, {2, 0x7F01},  {3, 0},      {4, 0x7F88},
                 {5, 0x7F86},  {6, 0x7F84}, {7, 0x7F85},  {8, 0x7F82}, {9, 0x7F83},
                 {10, 0x7F04}, {11, 0},     {14, 0x7F02}, {15, 0}};
    for (const Case& c : cases) {
        cQNStockCursor cursor(c.id);
        EXPECT_EQ(plat::GetCursorStockCode(cursor.GetHandle()), c.code) << c.id;
        EXPECT_EQ(cursor.GetHandle() != nullptr, c.code != 0) << c.id;
        cQNString name("C:\\arrow.cur");
        // A stock cursor refuses to load a file, whether or not it has a handle.
        EXPECT_FALSE(cursor.Load(&name));
    }
    // The manager starts with the arrow, the wait cursor and the I-beam, the arrow current.
    cQNCursorManager* manager = Manager().GetCursorManager();
    ASSERT_NE(manager, nullptr);
    for (u32 id : {0u, 14u, 2u}) {
        EXPECT_NE(manager->GetCursor(id), nullptr) << id;
    }
    EXPECT_EQ(manager->GetCurrentCursor(), manager->GetCursor(0));
    EXPECT_EQ(plat::GetCursor(), manager->GetCursor(0)->GetHandle());
}

TEST_F(Cursors, RegisteringUnderAnIdReleasesTheCursorThatWasThere) {
    cQNCursorManager* manager = Manager().GetCursorManager();
    bool firstGone = false;
    bool secondGone = false;
    // The test keeps no reference of its own, so the manager's is the one that holds the cursor,
    // and replacing the entry destroys it.
    manager->RegisterCursor(new cWatchedCursor(&firstGone), 7);
    auto* second = new cWatchedCursor(&secondGone);
    EXPECT_TRUE(manager->RegisterCursor(second, 7));
    EXPECT_TRUE(firstGone);
    EXPECT_EQ(manager->GetCursor(7), second);
    // Registering the same cursor again is the delicate case: dropping the old entry's reference
    // before taking the new one would destroy the cursor being registered.
    EXPECT_TRUE(manager->RegisterCursor(second, 7)) << "again: kept";
    EXPECT_FALSE(secondGone);
    EXPECT_TRUE(manager->RegisterCursor(nullptr, 7)) << "none removes the id";
    EXPECT_TRUE(secondGone);
    EXPECT_EQ(manager->GetCursor(7), nullptr);
    // The null registration above already emptied the id, so there is nothing left to remove.
    EXPECT_FALSE(manager->RemoveCursor(7));
}

TEST_F(Cursors, GuardsRestoreInReverseAndAnUnknownIdPushesNothing) {
    cQNCursorManager* manager = Manager().GetCursorManager();
    manager->RegisterCursor(new cQNStockCursor(1), 20);
    manager->RegisterCursor(new cQNStockCursor(5), 21);
    cQNCursor* arrow = manager->GetCursor(0);
    ASSERT_EQ(manager->GetCurrentCursor(), arrow);
    {
        cQNScopedCursor outer(20);
        EXPECT_TRUE(outer.IsPushed());
        EXPECT_EQ(manager->GetCurrentCursor(), manager->GetCursor(20));
        {
            cQNScopedCursor inner(21);
            EXPECT_EQ(manager->GetCurrentCursor(), manager->GetCursor(21));
            EXPECT_EQ(plat::GetCursor(), manager->GetCursor(21)->GetHandle());
            // Declared after inner, so it is destroyed first. Had its destructor popped anyway,
            // the depth would go from 2 to 1 there and to 0 with inner, and the check after this
            // block would find the arrow in place of cursor 20.
            cQNScopedCursor unknown(99);
            EXPECT_FALSE(unknown.IsPushed());
            EXPECT_EQ(manager->GetStackDepth(), 2u);
            EXPECT_EQ(manager->GetCurrentCursor(), manager->GetCursor(21));
        }
        EXPECT_EQ(manager->GetCurrentCursor(), manager->GetCursor(20));
    }
    EXPECT_EQ(manager->GetCurrentCursor(), arrow);
    EXPECT_EQ(manager->GetStackDepth(), 0u);
    // With the stack empty a pop reports failure, as does selecting an id that has no cursor.
    EXPECT_FALSE(manager->PopCursor());
    EXPECT_FALSE(manager->SelectCursor(99));
}

TEST_F(Cursors, AWindowKeepsTheCursorItShowsWhenTheManagerReplacesIt) {
    cProbeWin* w = Make(&Root(), {0, 0, 100, 100});
    cQNCursorManager* manager = Manager().GetCursorManager();
    bool gone = false;
    manager->RegisterCursor(new cWatchedCursor(&gone), 0);
    // The mouse move makes the window take up the manager's cursor 0 and hold a reference to it.
    Mouse(kQNEventMouseMove, 10, 10);
    cQNCursor* cached = w->GetCursor();
    ASSERT_EQ(cached, manager->GetCursor(0));
    manager->RegisterCursor(new cQNStockCursor(0), 0);
    EXPECT_FALSE(gone) << "the window holds it";
    Mouse(kQNEventMouseMove, 20, 20);
    EXPECT_EQ(w->GetCursor(), cached);
    // Clearing the window's cursor drops the last reference, since the manager gave up its own
    // when id 0 was replaced.
    w->SetCursor(nullptr, false);
    EXPECT_TRUE(gone);
}

// One bitmap file as raw bytes, with the hotspot that must be read from it.
struct sHotspotCase {
    const char* what;
    std::vector<u8> bytes;
    i32 x;
    i32 y;
};

std::vector<u8> Le32(u32 v) {
    // Lowest byte first, whatever the host's byte order: 0x10002 becomes 02 00 01 00.
    return {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16),
            static_cast<u8>(v >> 24)};
}

// "BM", the end of the picture, padding up to 16 bytes, then what follows.
std::vector<u8> Picture(u32 end, const std::vector<u8>& after, u32 length = 16) {
    std::vector<u8> bytes{'B', 'M'};
    const std::vector<u8> offset = Le32(end);
    bytes.insert(bytes.end(), offset.begin(), offset.end());
    // The first six bytes are the mark and the offset, so length must be at least 6 to keep them.
    // Picture(16, Record(5, 6)) gives 24 bytes with the record at byte 16. The stored end is
    // independent of the real length, which lets a case claim an end of 4000 in a 24-byte file.
    bytes.resize(length, 0x11);
    bytes.insert(bytes.end(), after.begin(), after.end());
    return bytes;
}

std::vector<u8> Record(u32 x, u32 y) {
    // Eight bytes: x, then y, each 32 bits wide.
    std::vector<u8> bytes = Le32(x);
    const std::vector<u8> more = Le32(y);
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

TEST_F(Cursors, SoftwareCursorsReadTheBitmapAndItsHotspotRecord) {
    Restart("-cursor:bmp");
    voxtest::TempFolder folder;
    const std::string windows = plat::MapToWindowsPath(folder.Path(), true);
    std::vector<u8> shortRecord = Record(5, 6);
    shortRecord.pop_back();
    // A coordinate is the low 16 bits read as signed, and one outside 0 to 31 becomes 0: 0x10002
    // gives 2, 0xFFFF gives -1 and so 0, 40 gives 0. The wrapping end matters because 0xFFFFFFFA +
    // 8 is 2 in 32 bits, which would pass a plain length check. The case without "BM" does carry a
    // record of 5 and 6, which must be ignored.
    const sHotspotCase cases[] = {
        {"a record", Picture(16, Record(5, 6)), 5, 6},
        {"x beyond the 32 x 32 picture", Picture(16, Record(40, 3)), 0, 3},
        {"low 16 bits, signed", Picture(16, Record(0x10002, 0xFFFF)), 2, 0},
        {"no record", Picture(16, {}), 0, 0},
        {"fewer than 8 bytes after the end", Picture(16, shortRecord), 0, 0},
        {"an end past the file", Picture(4000, Record(5, 6)), 0, 0},
        {"an end that would wrap", Picture(0xFFFFFFFA, Record(5, 6)), 0, 0},
        {"no BM",
         {'X', 'M', 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0},
         0,
         0},
        {"empty", {}, 0, 0},
    };
    int n = 0;
    for (const sHotspotCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stem = "Hand" + std::to_string(n++);
        voxtest::WriteBytes(folder.Path() + "/" + stem + ".bmp", c.bytes);
        // Only the ".bmp" is written to the folder, yet the cursor is asked for by its ".cur"
        // name: this mode swaps the extension itself.
        cQNString name((windows + stem + ".cur").c_str());
        cQNCursor cursor(&name);
        EXPECT_FALSE(cursor.IsSystemMode());
        EXPECT_EQ(cursor.GetName().Text(), windows + stem + ".bmp")
            << "the name keeps the bitmap's";
        // Starting from -1 shows whether GetHotspot writes both values even when the file has no
        // usable record.
        i32 x = -1;
        i32 y = -1;
        cursor.GetHotspot(x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        // The loader cannot read these pictures: a blank 32 x 32 stands in.
        ASSERT_NE(cursor.GetImage(), nullptr);
        EXPECT_EQ(cursor.GetImage()->GetWidth(), 32u);
        EXPECT_EQ(cursor.GetHandle(), nullptr);
    }
}

TEST_F(Cursors, ACursorThatGoesTakesItsPictureAwayFromTheDisplay) {
    Restart("-cursor:bmp");
    cQNString name("C:\\nowhere\\Missing.cur");
    auto* cursor = new cQNCursor(&name);
    // Takes the one reference that the Release below gives back, so the cursor goes while it is
    // still the active one.
    cursor->AddRef();
    ASSERT_NE(cursor->GetImage(), nullptr) << "a missing bitmap: a blank picture";
    cursor->Activate();
    // The first frame is presented with the picture in use, the second after it is gone, so the
    // display must have let go of it in between.
    EXPECT_TRUE(Display().PresentFrame());
    cursor->Release();
    EXPECT_TRUE(Display().PresentFrame()) << "nothing freed is drawn";
}

// The data folder's cursors as the pack wrote them, the toolkit's and the editing tools':
// each ".cur" with its ".bmp" twin.
TEST_F(Cursors, TheDefaultCursorsLoadInBothModes) {
    cQNString program(plat::GetModuleFileName().c_str());
    std::string folder = program.Text();
    // Keeps the final backslash. If none were found, npos + 1 wraps to 0 and the folder becomes a
    // relative path.
    folder.resize(folder.rfind('\\') + 1);
    folder += "Res\\UI\\Shared\\Cursors\\";
    struct Case {
        const char* name;
        u32 hotX;
        u32 hotY;
    } cases[] = {{"arrow", 0, 0},
                 {"text edit cursor", 15, 15},
                 {"help arrow cursor", 0, 0},
                 {"hand cursor", 5, 0},
                 {"wait cursor", 16, 14},
                 {"Eraser", 1, 1},
                 {"Eyedrop", 0, 0},
                 {"Hand", 6, 1},
                 {"Magnifier", 5, 5},
                 {"Reducer", 5, 5},
                 {"PaintBrush", 1, 1},
                 {"PaintBucket", 1, 2},
                 {"Block", 0, 0},
                 {"Line", 0, 0},
                 {"Plane", 0, 0},
                 {"Decal", 0, 0}};
    // Filled in the order of the cases, so the second pass can use the same index. A failed ASSERT
    // leaves the whole test, hence the second pass finds an entry for each case.
    std::vector<std::vector<u32>> pictures;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cQNString path((folder + c.name + ".cur").c_str());
        cQNCursor system(&path);
        ASSERT_TRUE(system.IsSystemMode());
        ASSERT_NE(system.GetHandle(), nullptr);
        const plat::CursorFile* file = plat::GetCursorFile(system.GetHandle());
        ASSERT_NE(file, nullptr);
        const plat::CursorImage& image = file->frames[0];
        EXPECT_EQ(image.width, 32u);
        EXPECT_EQ(image.height, 32u);
        EXPECT_EQ(image.hotX, c.hotX);
        EXPECT_EQ(image.hotY, c.hotY);
        pictures.push_back(image.argb);

        // The twin: the same picture in 24 bits, magenta where the cursor is transparent,
        // then the hotspot.
        std::string host;
        ASSERT_TRUE(plat::MapToHostPath(folder + c.name + ".bmp", &host, nullptr));
        const std::vector<u8> bmp = voxtest::ReadBytes(host);
        // A 54-byte header, 3072 bytes of pixels and the 8-byte hotspot record: 3134 bytes.
        ASSERT_EQ(bmp.size(), 54u + 32 * 32 * 3 + 8);
        ASSERT_EQ(std::memcmp(bmp.data(), "BM", 2), 0);
        u32 mismatches = 0;
        for (u32 y = 0; y < 32; ++y) {
            for (u32 x = 0; x < 32; ++x) {
                // Bitmap rows run from the bottom up, so picture row 0 is file row 31, at byte 54
                // + 31 * 96 = 3030. A row of 32 * 3 = 96 bytes is a multiple of 4 and needs no
                // padding.
                const u8* p = bmp.data() + 54 + ((31 - y) * 32 + x) * 3;
                // The file stores blue, green, red.
                const u32 rgb = static_cast<u32>(p[2]) << 16 | static_cast<u32>(p[1]) << 8 | p[0];
                const u32 expected = image.argb[y * 32 + x];
                // Magenta becomes a fully clear 0 and other colours get full alpha, which brings
                // the twin into the form of the cursor's own pixels.
                const u32 seen = rgb == 0xFF00FF ? 0 : 0xFF000000u | rgb;
                // Counted and checked once after the loops, so a wrong picture gives one failure
                // and not up to 1024.
                mismatches += seen != expected;
            }
        }
        EXPECT_EQ(mismatches, 0u);
        // The low byte is enough for hotspots below 32. x sits at byte 3126 and y four bytes
        // later.
        EXPECT_EQ(bmp[54 + 3072], c.hotX);
        EXPECT_EQ(bmp[54 + 3072 + 4], c.hotY);
    }
    Restart("-cursor:bmp");
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        cQNString path((folder + c.name + ".cur").c_str());
        cQNCursor software(&path);
        ASSERT_FALSE(software.IsSystemMode());
        EXPECT_EQ(software.GetName().Text(), folder + c.name + ".bmp");
        i32 x = -1;
        i32 y = -1;
        software.GetHotspot(x, y);
        EXPECT_EQ(x, static_cast<i32>(c.hotX));
        EXPECT_EQ(y, static_cast<i32>(c.hotY));
        // The bitmap as the loader read it into the display's 16 bits: the same picture,
        // magenta where the cursor is transparent.
        cQNBuffer* picture = software.GetImage();
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->GetWidth(), 32u);
        ASSERT_EQ(picture->GetHeight(), 32u);
        // The pixels are read between Lock and Unlock, both given the same value.
        ASSERT_TRUE(picture->Lock(0x80));
        u32 mismatches = 0;
        for (u32 py = 0; py < 32; ++py) {
            for (u32 px = 0; px < 32; ++px) {
                const u32 argb = pictures[n][py * 32 + px];
                // The expected colour goes through the buffer's own conversion, so both sides lose
                // the same precision in 16 bits and can be compared exactly.
                const u32 expected = argb == 0 ? picture->RGBToPixel(255, 0, 255)
                                               : picture->RGBToPixel(static_cast<u8>(argb >> 16),
                                                                     static_cast<u8>(argb >> 8),
                                                                     static_cast<u8>(argb));
                mismatches += picture->GetPixel(px, py) != expected;
            }
        }
        picture->Unlock(0x80);
        EXPECT_EQ(mismatches, 0u);
    }
}

} // namespace
