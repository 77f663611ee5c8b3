// The editor's whole start-up and shut-down, run through the framework on a copy of the
// default pack: what each step leaves behind, looked at from inside the run.
#include "EditorRunFixture.h"

#include "editor/app/EditorColorSettings.h"
#include "editor/app/EditorFrame.h"
#include "editor/model/BlockRenderer.h"
#include "editor/model/TextureLibrary.h"
#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNLocale.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/resources/QNImageRef.h"
#include "framework/resources/QNLocalizedString.h"
#include "framework/resources/QNSpanImage.h"
#include "framework/windows/QNCursor.h"
#include "framework/windows/QNCursorManager.h"
#include "framework/windows/QNIMEFilterMessage.h"
#include "framework/windows/QNStockCursor.h"
#include "framework/windows/QNToolTipManager.h"
#include "framework/windows/QNWin.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinResourceManager.h"

#include "platform/PlatDisplay.h"
#include "platform/PlatKeyboard.h"
#include "platform/PlatQueue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using voxtest::CountLines;
using voxtest::FontFile;
using voxtest::Hex;
using voxtest::Log;
using voxtest::LogValue;

// Ends in CR LF, so whatever a case appends starts on a line of its own beneath the key.
const std::string kRegistryKeyLine = "[HKEY_LOCAL_MACHINE\\Software\\Orvek\\Veldspar VOX]\r\n";

cQNWinManager* Windows() {
    return QNFramework()->GetWinManager();
}

cQNWinResourceManager* Resources() {
    return QNFramework()->GetWinResourceManager();
}

// Null when there is no main window yet or when it is not a cQNWin. LogFailedStart tests for that;
// ObserveEverything, LogCursors and LogNoticeFrame use the result directly, so they may ask for it
// only at points where the window exists.
cQNWin* MainWindow() {
    return dynamic_cast<cQNWin*>(GetEditorApp()->GetMainWindow());
}

// Turns a cursor into a short text that can be compared in the parent: "none" for null, "stock"
// for a cQNStockCursor, otherwise the file name without its folders. The stock test has to come
// before the name is read, or a stock cursor would not be told apart from a loaded one.
std::string CursorName(cQNCursor* cursor) {
    if (!cursor) {
        return "none";
    }
    if (dynamic_cast<cQNStockCursor*>(cursor)) {
        return "stock";
    }
    const std::string name = cursor->GetName().Text();
    // With no backslash in the name, find_last_of gives npos, and npos + 1 wraps round to 0, so
    // the whole name is kept. For "a\b.cur" the backslash is at 1 and the text from 2 on, "b.cur",
    // is returned.
    return name.substr(name.find_last_of('\\') + 1);
}

// Scans the memory map of the calling process, so it answers for the editor only when called from
// inside the run. The match is a plain substring; the slash in front of the names passed in ties
// it to the start of a file name. If the map cannot be opened, the loop never runs and the answer
// is false.
bool MapsLibrary(const char* name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The main frames among the main window's children.
u32 CountFrames() {
    u32 frames = 0;
    // The callback captures nothing, so the address of the counter travels through the user
    // argument and is cast back to u32* inside. That is valid because the enumeration ends before
    // this function returns.
    MainWindow()->EnumChildren(
        kIID_IQNWin,
        [](cQNWin*, u32, void* child, QNWord user) {
            // The void pointer is taken as the interface named by kIID_IQNWin, so it must first go
            // back to cIQNWin*. Casting it straight to cQNWin* would skip any pointer adjustment
            // between the two types.
            auto* window = dynamic_cast<cQNWin*>(static_cast<cIQNWin*>(child));
            *reinterpret_cast<u32*>(user) += dynamic_cast<cEditorFrame*>(window) != nullptr;
            return true;
        },
        reinterpret_cast<QNWord>(&frames));
    return frames;
}

// What the start-up leaves, logged at its points; the whole run is looked at in the parent.
void ObserveEverything(eEditorStartupPoint point, u32 count) {
    cEditorApp* app = GetEditorApp();
    switch (point) {
    case kStartupTitleSet:
        Log("title", MainWindow()->GetCaption().Text());
        Log("title-string", cQNLocalizedString(0x33B, kEditorStringGroup).GetText().Text());
        // The address is logged as a number because the parent cannot see the object; it is
        // matched later with the one logged after the shutdown.
        Log("app-before", std::to_string(reinterpret_cast<uintptr_t>(app)));
        break;
    case kStartupWaitCursorSet:
        Log("cursor-wait", CursorName(MainWindow()->GetCursor()));
        break;
    case kStartupNoticeDrawn:
        // One line is written for each drawing, and the tests count the lines rather than read the
        // numbers.
        Log("notice-drawn", std::to_string(count));
        break;
    case kStartupNoticeClosed:
        Log("cursor-after-notice", CursorName(MainWindow()->GetCursor()));
        break;
    case kStartupColorsRead: {
        cQNWinResourceManager* r = Resources();
        // Compares the pointers, not the contents, so a second copy of the same font under the
        // other id would give 0.
        Log("font-0xA2CAE9DF-is-0", std::to_string(r->GetFont(0xA2CAE9DF) == r->GetFont(0)));
        cQNToolTipManager* tips = app->GetToolTips();
        Log("tooltips", std::to_string(tips && tips->IsInitialized()));
        cQNCursorManager* cursors = Windows()->GetCursorManager();
        std::string tools;
        // Follows the order of kEditorToolCursors and puts a comma after each name, so the
        // expected text fixes the order and the number of the tools as well as their files.
        for (const sEditorToolCursor& tool : kEditorToolCursors) {
            tools += CursorName(cursors->GetCursor(tool.id)) + ",";
        }
        Log("tool-cursors", tools);
        break;
    }
    case kStartupFolderTexturesLoaded: {
        // A click and a key stroke while the textures load.
        const plat::WindowHandle window = plat::GetMainWindowHandle();
        // These messages are posted, so they stay in the queue until something takes them out. The
        // kStartupInputDropped point looks for them afterwards.
        plat::PostInputMessage(window, plat::kMsgLButtonDown, 1, 0x00100010);
        plat::PostInputMessage(window, plat::kMsgLButtonUp, 0, 0x00100010);
        plat::PostInputMessage(window, plat::kMsgKeyDown, 'A', 1);
        plat::PostInputMessage(window, plat::kMsgKeyUp, 'A', 0xC0000001);
        break;
    }
    case kStartupInputDropped: {
        plat::Message message;
        // One peek over the range from key-down to left-button-up takes in both the key and the
        // mouse messages posted while the textures loaded. The test expects 0, meaning that none
        // of them is left to reach the new frame.
        Log("input-left", std::to_string(plat::PeekMessage(&message, nullptr, plat::kMsgKeyDown,
                                                           plat::kMsgLButtonUp, false)));
        break;
    }
    case kStartupMainFrameAdded:
        Log("state", Hex(GetEditorStartupState()));
        Log("frames", std::to_string(CountFrames()));
        break;
    case kStartupInitDone: {
        cQNWinResourceManager* r = Resources();
        // The null test keeps two absent fonts from counting as shared, since two null pointers
        // are equal. Testing the first is enough: if the second equals it, that one is not null
        // either.
        const auto same = [r](u32 a, u32 b) {
            return r->GetFont(a) && r->GetFont(a) == r->GetFont(b);
        };
        // The first two pairs chain together, so fonts 1, 2 and 14 must be one object. The other
        // pairs each stand alone.
        Log("fonts-shared", std::to_string(same(2, 1) && same(1, 14) && same(0, 11) &&
                                           same(3, 12) && same(0xE2B14587, 13)));
        std::string colours;
        // Writes seven entries whatever happens: an absent font gives 0xFFFFFFFF instead of being
        // left out. The test expects seven copies of the colour logged as "font-colour".
        for (u32 id : {2u, 1u, 16u, 15u, 3u, 0u, 17u}) {
            colours += Hex(r->GetFont(id) ? r->GetFont(id)->GetColor() : 0xFFFFFFFF) + ",";
        }
        Log("font-colours", colours);
        // The value under this label is the colour of font 13. The test wants it to differ from
        // the colour the seven fonts above share.
        Log("font-7-colour", Hex(r->GetFont(13) ? r->GetFont(13)->GetColor() : 0xFFFFFFFF));
        Log("font-colour", Hex(r->GetColor(0x430743B8)));
        // The window-resource colours, as the display makes them.
        const struct {
            // Each row holds an id and the red, green and blue expected for it. Id 0, for example,
            // must be 255, 0, 255, the same colour that image 9 is keyed on further down.
            u32 id;
            u8 r, g, b;
        } table[] = {
            {0, 255, 0, 255},
            {1, 218, 221, 255},
            {2, 255, 255, 255},
            {0x15, 255, 255, 255},
            {0x16, 26, 32, 107},
            {0x18, 255, 255, 255},
            {0x17, 160, 160, 160},
            {0x62E56A2C, 124, 144, 255},
            {0x62E56A2D, 168, 180, 255},
            {0x62E56A2B, 218, 221, 255},
            {0x62E56A30, 108, 113, 185},
            {0x62E56A31, 49, 54, 124},
            {0x62E56A32, 179, 182, 224},
            {0x62E56A33, 125, 129, 189},
            {0x62E56A2E, 49, 54, 124},
            {0x62E56A2F, 125, 129, 181},
            {0x430743B8, 49, 54, 124},
            {0x13, 127, 136, 255},
            {0x14, 255, 242, 255},
        };
        std::string wrong;
        cIQNDisplay* screen = QNFramework()->GetDisplay();
        for (const auto& c : table) {
            // The expected value comes from the display itself, so both sides are in its pixel
            // format and the table can stay in plain 8-bit components. Ids that differ are
            // collected, so that a failure names them all at once.
            if (r->GetColor(c.id) != screen->MakeColor(c.r, c.g, c.b)) {
                wrong += Hex(c.id) + ",";
            }
        }
        // "none" is written out because LogValue gives an empty text for a line that was never
        // logged; an empty result could not be told from a run that stopped before this point.
        Log("colours-wrong", wrong.empty() ? "none" : wrong);
        cQNCursorManager* cursors = Windows()->GetCursorManager();
        // The ids are read in the order 0, 2, 15, 16, 14, and the expected text in the test
        // follows it. LogCursors uses another order, so the two texts cannot be exchanged.
        Log("cursors", CursorName(cursors->GetCursor(0)) + "," + CursorName(cursors->GetCursor(2)) +
                           "," + CursorName(cursors->GetCursor(15)) + "," +
                           CursorName(cursors->GetCursor(16)) + "," +
                           CursorName(cursors->GetCursor(14)));
        // Ids 16 and 17 must be two separate objects; the null test rules out a pass where only 17
        // is loaded.
        Log("hand-cursors-two", std::to_string(cursors->GetCursor(16) &&
                                               cursors->GetCursor(16) != cursors->GetCursor(17)));
        std::string captions;
        // Eight ids in the order of the expected text: four button words, then 0x5377BE31, which
        // must equal the string logged as "ellipsis", then three that must have no text. A null
        // string is logged as "(unset)", so the places of the others do not shift.
        for (u32 id : {0x5301814Cu, 0x53018149u, 0x5301814Au, 0x53018147u, 0x5377BE31u, 0x53018146u,
                       0x53018148u, 0x5301814Bu}) {
            cIQNString* text = r->GetString(id);
            captions += text ? std::string(text->CStr()) : std::string("(unset)");
            captions += "|";
        }
        Log("captions", captions);
        Log("ellipsis", cQNLocalizedString(0x646, kEditorStringGroup).GetText().Text());
        std::string keys;
        cQNBuffer* nine = r->GetImage(9);
        cQNBuffer* sixteen = r->GetImage(16);
        cIQNDisplay* display = QNFramework()->GetDisplay();
        u32 key = 0;
        // The conditions run from left to right, so the key is compared only after the image is
        // known to exist, its key is on and GetColorKey has filled the variable.
        keys += nine && nine->IsColorKeyOn() && nine->GetColorKey(&key) &&
                        key == display->MakeColor(255, 0, 255)
                    ? "9-keyed,"
                    : "9-not,";
        keys += sixteen && sixteen->IsColorKeyOn() && sixteen->GetColorKey(&key) &&
                        key == r->GetColor(0)
                    ? "16-keyed"
                    : "16-not";
        Log("image-keys", keys);
        Log("mix", std::to_string(QNGetMixTable()[31][0][16]));
        Log("background", Hex(GetEditorBackgroundPixel()));
        Log("format", std::to_string(GetEditorPixelFormat().code));
        Log("zoom", std::to_string(GetEditorMaxZoom()));
        std::string settings;
        for (u32 i = 0; i < kEditorColorCount; ++i) {
            settings += Hex(GetEditorColor(static_cast<eEditorColor>(i))) + ",";
        }
        Log("colors", settings);
        const sLight* lights = cBlockRenderer::Lights();
        std::string light;
        for (u32 entry : {0u, 4u, 5u, 8u, 12u, 16u, 20u}) {
            char text[48];
            // Nine significant digits are enough to tell any two 32-bit floats apart. The buffer
            // size passed to snprintf bounds what is written.
            std::snprintf(text, sizeof text, "%.9g/%.9g/%.9g,", lights[entry].red,
                          lights[entry].green, lights[entry].blue);
            light += text;
        }
        Log("lights", light);
        // Category 3's files, the colours, then category 4.
        cTextureLibrary* library = app->GetTextureLibrary();
        // Gathers the sequence of kinds, with a run of equal neighbours written once: entries of
        // categories 3 and 3, two colours and one of category 4 give "3c4". A kind that came back
        // later would appear a second time, so a mixed order shows.
        std::string order;
        u32 colours3 = 0;
        for (const cTextureEntry* entry : library->GetEntries()) {
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test. A name with "color " further along does not count.
            const bool colour = entry->GetName().Text().rfind("color ", 0) == 0;
            colours3 += colour;
            // Adding the category to '0' gives one readable character for categories 0 to 9;
            // category 3 becomes '3'.
            const char kind = colour ? 'c' : static_cast<char>('0' + entry->GetCategory());
            if (order.empty() || order.back() != kind) {
                order += kind;
            }
        }
        Log("texture-order", order);
        Log("colour-textures", std::to_string(colours3));
        Log("language", std::to_string(QNFramework()->GetLocale()->GetLanguage()));
        // One digit for each library, so "11" means both are mapped while the editor is up.
        Log("libraries-mapped",
            std::to_string(MapsLibrary("/Graven.so")) + std::to_string(MapsLibrary("/VeldUI.so")));
        break;
    }
    case kStartupShutdownDone:
        // Compared with the address logged when the title was set: one application object must
        // serve the whole run and still be reachable here. Its main frame must already be gone.
        Log("app-after", std::to_string(reinterpret_cast<uintptr_t>(GetEditorApp())));
        Log("frame-after", std::to_string(app->GetMainFrame() != nullptr));
        break;
    default:
        break;
    }
    (void)count;
}

// The editor runs in a child with ObserveEverything attached, and the parent judges only what
// comes back: exit state, log and error output. A new check therefore needs both a Log call in the
// observer and an expectation here under the same label.
TEST(EditorStartup, TheWholeStartOnTheDefaultPackLeavesEveryResourceInPlace) {
    voxtest::cEditorFolder folder;
    voxtest::sEditorRun run;
    run.observer = ObserveEverything;
    const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
    // These two stop the test at once, because a child that broke off leaves a partial log and
    // every later line would fail for the same reason.
    ASSERT_TRUE(result.exited) << result.errorOut;
    ASSERT_EQ(result.status, 0) << result.output << result.errorOut;
    const std::string& log = result.log;
    EXPECT_EQ(LogValue(log, "exit"), "0");
    // A log without a "leaks" line passes, as LogValue then gives an empty text. If the line is
    // there, it must read 0.
    EXPECT_EQ(LogValue(log, "leaks"), log.find("leaks") == std::string::npos ? "" : "0");
    // Title before the notice, wait cursor during it, arrow after it.
    EXPECT_FALSE(LogValue(log, "title-string").empty());
    // The string itself is checked for text first; otherwise a title and a string that were both
    // empty would agree here.
    EXPECT_EQ(LogValue(log, "title"), LogValue(log, "title-string"));
    EXPECT_EQ(LogValue(log, "cursor-wait"), "wait cursor.cur");
    EXPECT_EQ(LogValue(log, "cursor-after-notice"), "arrow.cur");
    // The notice ends on its second drawing.
    EXPECT_EQ(CountLines(log, "notice-drawn"), 2u);
    // The frame once, the state word before it, its command once and after it.
    EXPECT_EQ(LogValue(log, "input-left"), "0");
    // The browser has built its panel while the frame was made.
    EXPECT_EQ(LogValue(log, "state"), "63CC6790");
    EXPECT_EQ(LogValue(log, "frames"), "1");
    EXPECT_EQ(CountLines(log, "menu frame 1"), 1u);
    // Both counts being 1 means that the only menu line is the one with the frame in place; a
    // command given earlier, without it, would raise this count alone.
    EXPECT_EQ(CountLines(log, "menu"), 1u);
    EXPECT_EQ(LogValue(log, "app-before"), LogValue(log, "app-after"));
    EXPECT_EQ(LogValue(log, "frame-after"), "0");
    // Resources.
    EXPECT_EQ(LogValue(log, "colours-wrong"), "none");
    EXPECT_EQ(LogValue(log, "fonts-shared"), "1");
    // The expected colour is taken from the run's own log, so only the equality is checked here
    // and not a fixed pixel value.
    const std::string fontColour = LogValue(log, "font-colour");
    EXPECT_EQ(LogValue(log, "font-colours"), fontColour + "," + fontColour + "," + fontColour +
                                                 "," + fontColour + "," + fontColour + "," +
                                                 fontColour + "," + fontColour + ",");
    EXPECT_NE(LogValue(log, "font-7-colour"), fontColour);
    EXPECT_EQ(
        LogValue(log, "cursors"),
        "arrow.cur,text edit cursor.cur,help arrow cursor.cur,hand cursor.cur,wait cursor.cur");
    EXPECT_EQ(LogValue(log, "hand-cursors-two"), "1");
    EXPECT_EQ(LogValue(log, "captions"),
              "Yes|No|OK|Cancel|" + LogValue(log, "ellipsis") + "|(unset)|(unset)|(unset)|");
    EXPECT_EQ(LogValue(log, "image-keys"), "9-keyed,16-keyed");
    EXPECT_EQ(LogValue(log, "mix"), "15");
    // Stage 2.
    EXPECT_EQ(LogValue(log, "font-0xA2CAE9DF-is-0"), "1");
    EXPECT_EQ(LogValue(log, "tooltips"), "1");
    EXPECT_EQ(LogValue(log, "tool-cursors"),
              "Eraser.cur,Eyedrop.cur,Hand.cur,Magnifier.cur,Reducer.cur,PaintBrush.cur,"
              "PaintBucket.cur,Block.cur,Line.cur,Plane.cur,Decal.cur,");
    // Looks for the sequence anywhere in the text, so other categories may come before or after
    // it, but nothing may stand between category 3, the colours and category 4.
    EXPECT_NE(LogValue(log, "texture-order").find("3c4"), std::string::npos)
        << LogValue(log, "texture-order");
    EXPECT_EQ(LogValue(log, "colour-textures"), "230");
    EXPECT_EQ(LogValue(log, "format"), "7");
    EXPECT_EQ(LogValue(log, "background"), "0000DEBD");
    EXPECT_EQ(LogValue(log, "zoom"), "5");
    EXPECT_EQ(LogValue(log, "language"), "1");
    EXPECT_EQ(LogValue(log, "libraries-mapped"), "11");
    EXPECT_EQ(LogValue(log, "mapped-after"), "0");
    // The libraries are gone after the run, with every object they made.
    EXPECT_EQ(result.errorOut.find("still has live objects"), std::string::npos) << result.errorOut;
    EXPECT_EQ(result.errorOut.find("Voxwright: missing"), std::string::npos) << result.errorOut;
}

// Logs the caption under "init-done" or "caption", depending on the point, and the frame's
// presence at both. A full run thus writes "frame" twice, and the "1" expected below is the one
// from the end of the initialisation. The window is tested for null because a start that stops
// early may not have one.
void LogFailedStart(eEditorStartupPoint point, u32) {
    if (point == kStartupShutdownDone || point == kStartupInitDone) {
        Log(point == kStartupInitDone ? "init-done" : "caption",
            MainWindow() ? MainWindow()->GetCaption().Text() : "");
        Log("frame", std::to_string(GetEditorApp()->GetMainFrame() != nullptr));
    }
}

// A hot-key folder that cannot be opened stops the start before anything shows; one that
// is missing opens empty.
TEST(EditorStartup, AHotKeyFolderThatCannotOpenStopsTheStartAndAMissingOneDoesNot) {
    voxtest::cEditorFolder blocked;
    // The folder has to go before a plain file can take its name. The path then exists but cannot
    // be opened as a folder, which is a different case from a path that is not there.
    blocked.Remove("Res/Hotkeys/English");
    blocked.Write("Res/Hotkeys/English", "not a folder");
    voxtest::sEditorRun run;
    run.observer = LogFailedStart;
    // This start must not reach the menu, so the run cannot rely on the menu command to end it; a
    // SIGTERM is set up instead. The exit is still expected to be an ordinary one with status 0.
    run.quitOnMenu = false;
    run.sigtermAfter = 800;
    const voxtest::ChildResult result = voxtest::RunEditor(blocked, run);
    ASSERT_TRUE(result.exited) << result.errorOut;
    EXPECT_EQ(result.status, 0) << result.errorOut;
    EXPECT_EQ(LogValue(result.log, "exit"), "0");
    // Empty because the point is never reached, so the observer writes no such line.
    EXPECT_EQ(LogValue(result.log, "init-done"), "");
    EXPECT_EQ(CountLines(result.log, "menu"), 0u);
    EXPECT_NE(result.errorOut.find("hot-key folder"), std::string::npos) << result.errorOut;
    EXPECT_EQ(LogValue(result.log, "leaks"),
              result.log.find("leaks") == std::string::npos ? "" : "0");

    voxtest::cEditorFolder missing;
    // Here the whole tree goes, so the path does not exist at all, and the run keeps its default
    // way of ending.
    missing.Remove("Res/Hotkeys");
    voxtest::sEditorRun plain;
    plain.observer = LogFailedStart;
    const voxtest::ChildResult started = voxtest::RunEditor(missing, plain);
    EXPECT_EQ(CountLines(started.log, "menu frame 1"), 1u) << started.errorOut;
    EXPECT_EQ(LogValue(started.log, "frame"), "1");
}

// Missing files are reported once each, naming what and where; the start goes on.
TEST(EditorStartup, MissingResourcesAreReportedOnceEachAndTheStartGoesOn) {
    voxtest::cEditorFolder folder;
    folder.Remove("Res/Text/English/title9.fbf");
    folder.Remove("Res/UI/Shared/Sys/62b99d31_combo.bmp");
    folder.Remove("Res/UI/Shared/Cursors/hand cursor.cur");
    // Both files belong to one cursor and together give a single report, which names the .cur
    // file. That is why four removed files lead to three reports.
    folder.Remove("Res/UI/Shared/Cursors/hand cursor.bmp");
    voxtest::sEditorRun run;
    const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
    ASSERT_TRUE(result.exited) << result.errorOut;
    EXPECT_EQ(CountLines(result.log, "menu frame 1"), 1u) << result.errorOut;
    // Three reports in all, with exactly one for the font and one for the cursor, leave one for
    // the image, so its own count needs no check.
    EXPECT_EQ(CountLines(result.errorOut, "Voxwright: missing"), 3u) << result.errorOut;
    EXPECT_EQ(CountLines(result.errorOut, "Voxwright: missing font: "), 1u) << result.errorOut;
    EXPECT_NE(result.errorOut.find("title9.fbf"), std::string::npos) << result.errorOut;
    // The image is reported by its resource key instead of its path; the last part, 62B99D31, is
    // the number at the front of the removed file's name.
    EXPECT_NE(result.errorOut.find("missing image: {62B9DA24, 82B9B75B, 62B99D31}"),
              std::string::npos)
        << result.errorOut;
    EXPECT_EQ(CountLines(result.errorOut, "Voxwright: missing cursor: "), 1u) << result.errorOut;
    EXPECT_NE(result.errorOut.find("hand cursor.cur"), std::string::npos) << result.errorOut;
}

void LogCursors(eEditorStartupPoint point, u32) {
    if (point == kStartupInitDone) {
        cQNCursorManager* cursors = Windows()->GetCursorManager();
        // Reads the ids in the order 0, 2, 14, 15, 16, so the first three places are the arrow,
        // text and wait cursors, and the last two are the help arrow and the hand.
        Log("cursors", CursorName(cursors->GetCursor(0)) + "," + CursorName(cursors->GetCursor(2)) +
                           "," + CursorName(cursors->GetCursor(14)) + "," +
                           CursorName(cursors->GetCursor(15)) + "," +
                           CursorName(cursors->GetCursor(16)));
        Log("main-cursor", CursorName(MainWindow()->GetCursor()));
    }
}

// Damaged files start the editor with no finding and change no file; a damaged cursor
// file leaves the stock cursor in place.
TEST(EditorStartup, HostileFilesStartTheEditorAndChangeNoFile) {
    // Pairs a label with the damage done to a fresh copy of the pack. The label goes into the
    // failure trace and also selects the extra check at the end of the loop, so the cursor case
    // must be renamed in both places.
    struct Case {
        const char* name;
        std::function<void(voxtest::cEditorFolder&)> damage;
    } cases[] = {
        {"string table cut short",
         [](voxtest::cEditorFolder& f) { f.Cut("Res/Text/English/VOXStringsMain.IXF", 37); }},
        {"string table of garbage",
         [](voxtest::cEditorFolder& f) {
             f.Write("Res/Text/English/VOXStringsMain.IXF", std::string(4096, '\xA5'));
         }},
        {"bitmap cut short",
         [](voxtest::cEditorFolder& f) {
             f.Cut("Res/UI/Shared/6410B233_Main/00000008_notice.bmp", 70);
         }},
        {"cursors of 3 bytes",
         [](voxtest::cEditorFolder& f) {
             // Cuts all five files down to 3 bytes, so that the ids with a stock cursor and those
             // without one are both put to the test.
             for (const char* name : {"arrow", "text edit cursor", "help arrow cursor",
                                      "hand cursor", "wait cursor"}) {
                 f.Cut(std::string("Res/UI/Shared/Cursors/") + name + ".cur", 3);
             }
         }},
        {"settings with NUL bytes",
         [](voxtest::cEditorFolder& f) {
             // The length is passed because the text holds NUL bytes; built from the bare literal,
             // the string would end at the first of them.
             f.Write("Sys/VOXConfig.INI",
                     std::string("[Colors]\r\nBackgroundFill=1\0,2,3,4\r\n\0\0[Lights]\r\n", 44));
         }},
        {"settings with a 1 MB line",
         [](voxtest::cEditorFolder& f) {
             // The value is 1,048,576 nines with no line end after it, so the file stops in the
             // middle of its longest line.
             f.Write("Sys/VOXConfig.INI",
                     "[Colors]\r\nBackgroundFill=" + std::string(1 << 20, '9'));
         }},
        {"settings of a lone bracket",
         [](voxtest::cEditorFolder& f) { f.Write("Sys/VOXConfig.INI", "["); }},
        {"hostile registry",
         [](voxtest::cEditorFolder& f) {
             f.SetRegistry(kRegistryKeyLine + "Language=dword:" + std::string(70000, 'f') +
                           "\r\n[\0\r\n" + std::string(3, '\0'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        voxtest::cEditorFolder folder;
        c.damage(folder);
        // Taken after the damage and before the run, so the comparison below shows only what the
        // editor itself changed.
        const std::string before = folder.Snapshot();
        voxtest::sEditorRun run;
        run.observer = LogCursors;
        const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
        ASSERT_TRUE(result.exited) << result.errorOut;
        EXPECT_EQ(result.status, 0) << result.errorOut;
        EXPECT_EQ(CountLines(result.log, "menu frame 1"), 1u) << result.errorOut;
        EXPECT_EQ(folder.Snapshot(), before);
        EXPECT_EQ(LogValue(result.log, "leaks"),
                  result.log.find("leaks") == std::string::npos ? "" : "0");
        if (std::string(c.name) == "cursors of 3 bytes") {
            // The cursor manager's stock arrow, wait and text cursors stay.
            EXPECT_EQ(LogValue(result.log, "cursors"), "stock,stock,stock,none,none");
            // The main window's cursor is the manager's as well, so it falls back to the stock one
            // along with the arrow.
            EXPECT_EQ(LogValue(result.log, "main-cursor"), "stock");
        }
    }
}

} // namespace

namespace {

// The display buffer right after the notice's loop: its picture centred, ink of the
// label colour in both of its text bands.
void LogNoticeFrame(eEditorStartupPoint point, u32) {
    // Acts at this one point, when the loop has ended and the display buffer can still be compared
    // with the notice's last drawing.
    if (point != kStartupNoticeClosed) {
        return;
    }
    cIQNDisplay* display = QNFramework()->GetDisplay();
    auto* frame = dynamic_cast<cQNBuffer*>(display->GetDisplayBuffer());
    sQNPixelFormat format;
    display->GetPixelFormat(&format);
    // The picture is loaded again in the display's own pixel format, so its raw pixels can be
    // compared with those of the display buffer without conversion.
    cQNImageRef picture(8, kEditorMainGroup, 0, format);
    auto* image = static_cast<cQNBuffer*>(picture.GetImage());
    if (!frame || !image) {
        // Leaves the other labels unwritten, so the tests read empty texts for them and fail
        // there, without a null pointer being used.
        Log("notice-frame", "none");
        return;
    }
    const i32 w = static_cast<i32>(image->GetWidth());
    const i32 h = static_cast<i32>(image->GetHeight());
    const sQNRect& main = MainWindow()->GetRectRef();
    // Half of what the main window has left over on each axis, in whole pixels: a picture 400 wide
    // in a window 640 wide starts at 120.
    const i32 ox = (main.Width() - w) / 2;
    const i32 oy = (main.Height() - h) / 2;
    frame->Lock(0x80);
    image->Lock(0x80);
    u32 same = 0;
    u32 samples = 0;
    // Compares every third pixel in both directions and leaves out the bottom 66 rows, where the
    // text lies over the picture. A picture of 300 by 266 would give 67 rows of 100, or 6700
    // samples.
    for (i32 y = 0; y < h - 66; y += 3) {
        for (i32 x = 0; x < w; x += 3) {
            ++samples;
            same += frame->GetPixel(ox + x, oy + y) == image->GetPixel(x, y);
        }
    }
    const u32 gold = display->MakeColor(255, 215, 127);
    // Counts pixels that are exactly the label colour in a rectangle given in picture coordinates,
    // with right and bottom left out. The offset of the centred picture is added inside, so
    // callers must not add it again.
    const auto ink = [&](i32 left, i32 top, i32 right, i32 bottom) {
        u32 count = 0;
        for (i32 y = top; y < bottom; ++y) {
            for (i32 x = left; x < right; ++x) {
                count += frame->GetPixel(ox + x, oy + y) == gold;
            }
        }
        return count;
    };
    // Every sample has to match. The lower limit on samples matters because a picture of 66 rows
    // or fewer gives none, and 0 equals 0.
    Log("notice-picture", std::to_string(same == samples && samples > 100));
    // The first text band is the 46 rows from h - 66 to h - 20, starting 15 pixels in; the second
    // is the last 20 rows at full width. More than 10 pixels are asked for, so a few stray ones do
    // not pass as text.
    Log("first-line-ink", std::to_string(ink(15, h - 66, w, h - 20) > 10));
    Log("second-line-ink", std::to_string(ink(0, h - 20, w, h) > 10));
    Log("ink-outside", std::to_string(ink(0, 0, w, h - 66)));
    image->Unlock(0x80);
    frame->Unlock(0x80);
}

TEST(EditorStartup, TheNoticeFrameShowsThePictureCentredWithBothLines) {
    voxtest::cEditorFolder folder;
    voxtest::sEditorRun run;
    run.observer = LogNoticeFrame;
    const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
    ASSERT_TRUE(result.exited) << result.errorOut;
    EXPECT_EQ(LogValue(result.log, "notice-picture"), "1");
    EXPECT_EQ(LogValue(result.log, "first-line-ink"), "1");
    EXPECT_EQ(LogValue(result.log, "second-line-ink"), "1");
}

void LogJapanese(eEditorStartupPoint point, u32 count) {
    // Called for every point and before the early return below; it picks out its own point, which
    // is not the one this function waits for.
    LogNoticeFrame(point, count);
    if (point != kStartupInitDone) {
        return;
    }
    cQNWinResourceManager* r = Resources();
    Log("language", std::to_string(QNFramework()->GetLocale()->GetLanguage()));
    Log("one-font", std::to_string(r->GetFont(1) && r->GetFont(1) == r->GetFont(2) &&
                                   r->GetFont(2) == r->GetFont(14)));
    // The ids are read in the order 1, 16, 15, 17, 13, and the expected list of files follows it.
    Log("fonts", FontFile(r->GetFont(1)) + "," + FontFile(r->GetFont(16)) + "," +
                     FontFile(r->GetFont(15)) + "," + FontFile(r->GetFont(17)) + "," +
                     FontFile(r->GetFont(13)));
    Log("input-windows", std::to_string(QNIMEGetCompositionWindow() != nullptr) +
                             std::to_string(QNIMEGetCandidateWindow() != nullptr));
}

// A copy of the pack with the English table also in "Japanese\": fonts 1, 2 and 14 are
// the one "font12j.fon", the input-method windows exist, and the notice's two labels draw
// ink through the code-page fonts.
TEST(EditorStartup, TheJapaneseCopyDrawsTheNoticeInItsCodePageFonts) {
    voxtest::cEditorFolder folder;
    // This overload of copy_file throws on an error, and a target that already exists is one, so
    // the pack must have the Japanese folder without a table in it.
    std::filesystem::copy_file(folder.At("Res/Text/English/VOXStringsMain.IXF"),
                               folder.At("Res/Text/Japanese/VOXStringsMain.IXF"));
    voxtest::sEditorRun run;
    // Selects the language for the run: the locale then reports 15, where the default run reports
    // 1.
    run.args.push_back("-lJapanese");
    run.observer = LogJapanese;
    const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
    ASSERT_TRUE(result.exited) << result.errorOut;
    EXPECT_EQ(LogValue(result.log, "exit"), "0");
    EXPECT_EQ(LogValue(result.log, "language"), "15");
    EXPECT_EQ(LogValue(result.log, "one-font"), "1");
    EXPECT_EQ(LogValue(result.log, "fonts"),
              "font12j.fon,font16j.fon,font12j.fon,font16j.fon,font16j.fon");
    EXPECT_EQ(LogValue(result.log, "input-windows"), "11");
    EXPECT_EQ(LogValue(result.log, "notice-picture"), "1");
    EXPECT_EQ(LogValue(result.log, "first-line-ink"), "1");
    EXPECT_EQ(LogValue(result.log, "second-line-ink"), "1");
    EXPECT_EQ(result.errorOut.find("Voxwright: missing"), std::string::npos) << result.errorOut;
}

// Without its picture the notice cannot start: the start-up goes on at once with the arrow.
TEST(EditorStartup, WithoutItsPictureTheNoticeIsSkippedAndTheStartGoesOn) {
    voxtest::cEditorFolder folder;
    folder.Remove("Res/UI/Shared/6410B233_Main/00000008_notice.bmp");
    voxtest::sEditorRun run;
    run.observer = ObserveEverything;
    const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
    ASSERT_TRUE(result.exited) << result.errorOut;
    EXPECT_EQ(CountLines(result.log, "menu frame 1"), 1u) << result.errorOut;
    // No drawing is logged, yet the cursor line checked next shows that the point after the notice
    // is still reached, so observers may count on it even when nothing was shown.
    EXPECT_EQ(CountLines(result.log, "notice-drawn"), 0u);
    EXPECT_EQ(LogValue(result.log, "cursor-after-notice"), "arrow.cur");
    EXPECT_EQ(CountLines(result.errorOut, "Voxwright: missing image: notice picture"), 1u)
        << result.errorOut;
}

} // namespace
