// The language the editor runs in, from the string tables the pack holds, the registry
// file and option l; and the folders that language reads from.
#include "EditorRunFixture.h"

#include "framework/core/QNFramework.h"
#include "framework/core/QNLocale.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/windows/QNIMEFilterMessage.h"
#include "framework/windows/QNWin.h"
#include "framework/windows/QNWinIMECandidates.h"
#include "framework/windows/QNWinIMEComposition.h"
#include "framework/windows/QNWinResourceManager.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using voxtest::LogValue;

// The section header ends in its own line break, so a case can append a value line directly. The
// number in that value is a Windows language id: 0x0407 is German.
const std::string kKey = "[HKEY_LOCAL_MACHINE\\Software\\Orvek\\Veldspar VOX]\r\n";

// The editor calls this observer in the child process, at more than one point of the start. The
// language is logged at init done and nowhere else, so the log holds one "language" line for
// LogValue to read back in the test.
void LogLanguage(eEditorStartupPoint point, u32) {
    if (point == kStartupInitDone) {
        // This is the locale's own number, not the Windows id: the cases below expect 1 for
        // English, 3 for French, 4 for German and 15 for Japanese.
        voxtest::ChildLog("language " + std::to_string(QNFramework()->GetLocale()->GetLanguage()));
    }
}

// A language folder that holds the English string table, so that the language counts.
void AddLanguage(voxtest::cEditorFolder& folder, const std::string& name) {
    // The copy throws if the English folder is missing or a file already exists at the target, so
    // add a language once per folder. The recursive option brings subfolders along.
    fs::copy(folder.At("Res/Text/English"), folder.At("Res/Text/" + name),
             fs::copy_options::recursive);
    // A pack without English hot keys is accepted; the new language then has a text folder alone.
    if (fs::exists(folder.At("Res/Hotkeys/English"))) {
        fs::copy(folder.At("Res/Hotkeys/English"), folder.At("Res/Hotkeys/" + name),
                 fs::copy_options::recursive);
    }
}

// Each case starts the editor on a fresh folder and reads back the language it chose. Option l
// wins over the registry value. A value that does not parse, a name that is unknown or a language
// without its string table ends in English, with a normal exit and no failed start.
TEST(EditorLanguage, TheRegistryAndOptionLChooseAnAvailableLanguage) {
    struct Case {
        const char* name;
        std::string registry; // empty: no file
        std::vector<std::string> args;
        const char* language;
        // Takes the German string table away again, so that a well-formed request for German has
        // nothing to run on.
        bool germanRemoved = false;
        // Puts a folder where the registry file belongs; the start must get past it and use
        // English.
        bool registryFolder = false;
        // Names the program folder. With "-lGerman" in the program's path the language must still
        // be 1, since a path is not an option.
        const char* sub = "";
    } cases[] = {
        {"no registry", "", {}, "1"},
        {"dword", kKey + "Language=dword:00000407\r\n", {}, "4"},
        {"dword without the German table", kKey + "Language=dword:00000407\r\n", {}, "1", true},
        {"string", kKey + "Language=\"00000407\"\r\n", {}, "1"},
        {"short dword", kKey + "Language=dword:0407\r\n", {}, "1"},
        {"not hexadecimal", kKey + "Language=dword:zzzzzzzz\r\n", {}, "1"},
        {"another key",
         "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\nLanguage=dword:00000407\r\n",
         {},
         "1"},
        {"a folder for the file", "", {}, "1", false, true},
        {"a 1 MB line", kKey + "Language=dword:" + std::string(1 << 20, '7') + "\r\n", {}, "1"},
        {"-lEnglish over the registry", kKey + "Language=dword:00000407\r\n", {"-lEnglish"}, "1"},
        {"-lgerman", "", {"-lgerman"}, "4"},
        {"-lDeutsch", "", {"/lDeutsch"}, "4"},
        {"-lFrançais",
         "",
         {"-lFran\xC3\xA7"
          "ais"},
         "3"},
        {"-l in Japanese", "", {"-l\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"}, "15"},
        {"-lKlingon", "", {"-lKlingon"}, "1"},
        {"a program folder named -lGerman", "", {}, "1", false, false, "-lGerman"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        voxtest::cEditorFolder folder(true, c.sub);
        // All three languages are present in every case, so a result of 1 comes from the request
        // itself or from the table removed below, not from a bare pack.
        for (const char* language : {"German", "French", "Japanese"}) {
            AddLanguage(folder, language);
        }
        // Just the table goes and the folder stays, which shows that a language counts by its
        // table and not by its folder.
        if (c.germanRemoved) {
            folder.Remove("Res/Text/German/VOXStringsMain.IXF");
        }
        if (!c.registry.empty()) {
            folder.SetRegistry(c.registry);
        }
        // create_directories makes the last part of the path a folder too, so registry.ini exists
        // but is no file to read.
        if (c.registryFolder) {
            fs::create_directories(folder.ConfigFolder() + "/Voxwright/registry.ini");
        }
        voxtest::sEditorRun run;
        // Appending keeps whatever arguments the run already starts with.
        run.args.insert(run.args.end(), c.args.begin(), c.args.end());
        run.observer = LogLanguage;
        const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
        // A child that did not exit normally has no status or log worth comparing. The assertion
        // leaves the whole test, so later cases do not run, while the expectations below let the
        // loop go on.
        ASSERT_TRUE(result.exited) << result.errorOut;
        EXPECT_EQ(result.status, 0) << result.errorOut;
        EXPECT_EQ(LogValue(result.log, "language"), c.language) << result.errorOut;
        EXPECT_EQ(LogValue(result.log, "exit"), "0");
    }
}

// German reads its strings and fonts from its own text folder and its hot keys from its own
// hot-key folder; a file where that folder should be stops the start.
TEST(EditorLanguage, GermanReadsItsOwnTextAndHotKeyFolders) {
    voxtest::cEditorFolder folder;
    AddLanguage(folder, "German");
    // With this font gone, the error text has to name the path that was tried, and so shows which
    // language folder the fonts come from.
    folder.Remove("Res/Text/German/main9.fbf");
    // The copied folder has to go first, because a file of the same name cannot be written while
    // it stands.
    folder.Remove("Res/Hotkeys/German");
    folder.Write("Res/Hotkeys/German", "a file, no folder");
    folder.SetRegistry(kKey + "Language=dword:00000407\r\n");
    voxtest::sEditorRun run;
    // This start is expected to stop on the hot-key folder, so the run cannot count on the menu to
    // end it; the signal does, and the exit code must still be 0.
    run.quitOnMenu = false;
    run.sigtermAfter = 800;
    const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
    ASSERT_TRUE(result.exited) << result.errorOut;
    EXPECT_EQ(LogValue(result.log, "exit"), "0");
    EXPECT_NE(result.errorOut.find("missing font: "), std::string::npos) << result.errorOut;
    // The message spells the path with backslashes, which are doubled here for the literal.
    EXPECT_NE(result.errorOut.find("\\Res\\Text\\German\\main9.fbf"), std::string::npos)
        << result.errorOut;
    EXPECT_NE(result.errorOut.find("hot-key folder"), std::string::npos) << result.errorOut;
    // The same pack in English starts.
    voxtest::cEditorFolder english;
    // The same broken hot-key folder is present, but neither registry nor option asks for German,
    // so the menu must come up. This ties the failure above to the chosen language.
    AddLanguage(english, "German");
    english.Remove("Res/Hotkeys/German");
    english.Write("Res/Hotkeys/German", "a file, no folder");
    voxtest::sEditorRun plain;
    const voxtest::ChildResult started = voxtest::RunEditor(english, plain);
    EXPECT_EQ(voxtest::CountLines(started.log, "menu frame 1"), 1u) << started.errorOut;
}

} // namespace

namespace {

std::string RectText(const sQNRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// A missing window is logged as "none" and a missing font as -1, so the test fails on a readable
// value and the child does not crash on a null pointer.
void LogInputMethodWindows(eEditorStartupPoint point, u32) {
    if (point != kStartupInitDone) {
        return;
    }
    cQNWinIMEComposition* composition = QNIMEGetCompositionWindow();
    cQNWinIMECandidates* candidates = QNIMEGetCandidateWindow();
    // The line height goes into the log because the expected rectangles are worked out from it,
    // whatever font the pack holds.
    cIQNFont* font = QNFramework()->GetWinResourceManager()->GetFont(14);
    voxtest::ChildLog("line " + std::to_string(font ? font->GetLineHeight() : -1));
    voxtest::ChildLog("composition " +
                      (composition ? RectText(composition->GetRectRef()) + " " +
                                         std::to_string(composition->TestFlags(QNWIN_VISIBLE))
                                   : std::string("none")));
    voxtest::ChildLog("candidates " + (candidates ? RectText(candidates->GetRectRef()) + " " +
                                                        std::to_string(candidates->IsNumbered())
                                                  : std::string("none")));
}

// Japanese and Chinese get the two input-method windows, laid out by font 14's line height;
// the Chinese candidates are numbered. Other languages get none.
TEST(EditorLanguage, TheInputMethodLanguagesGetTheirTwoWindows) {
    struct Case {
        const char* name;
        bool windows;
        bool numbered;
    } cases[] = {{"Polish", false, false},
                 {"Japanese", true, false},
                 {"SimplifiedChinese", true, true},
                 {"TraditionalChinese", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        voxtest::cEditorFolder folder;
        // Polish gets a table as well, so that option l has a language to choose and the missing
        // windows are not due to a missing table.
        AddLanguage(folder, c.name);
        voxtest::sEditorRun run;
        run.args.push_back(std::string("-l") + c.name);
        run.observer = LogInputMethodWindows;
        const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
        ASSERT_TRUE(result.exited) << result.errorOut;
        EXPECT_EQ(LogValue(result.log, "exit"), "0");
        if (!c.windows) {
            EXPECT_EQ(LogValue(result.log, "composition"), "none");
            EXPECT_EQ(LogValue(result.log, "candidates"), "none");
            continue;
        }
        // stoi throws if the line is absent; a missing font arrives as -1 and fails the next
        // check.
        const int h = std::stoi(LogValue(result.log, "line"));
        EXPECT_GT(h, 0);
        // With a line height of 16 the composition window is 20,20,420,42 and the candidates are
        // 20,46,220,230: 4 pixels below it and 10 lines plus 24 high. The final 0 says that the
        // composition window exists but is not yet visible.
        EXPECT_EQ(LogValue(result.log, "composition"),
                  "20,20,420," + std::to_string(h + 26) + " 0");
        EXPECT_EQ(LogValue(result.log, "candidates"), "20," + std::to_string(h + 30) + ",220," +
                                                          std::to_string(11 * h + 54) + " " +
                                                          (c.numbered ? "1" : "0"));
    }
}

} // namespace

namespace {

void LogLanguageAndTitle(eEditorStartupPoint point, u32) {
    if (point == kStartupInitDone) {
        voxtest::ChildLog("language " + std::to_string(QNFramework()->GetLocale()->GetLanguage()));
        // If the main window is not a cQNWin, the title is logged empty, which the reference run
        // rejects.
        auto* main = dynamic_cast<cQNWin*>(GetEditorApp()->GetMainWindow());
        voxtest::ChildLog("title " + (main ? main->GetCaption().Text() : std::string()));
    }
}

// The default pack holds the English table alone: German, asked for by option l or by the
// registry, runs in English, with the English title, and misses nothing.
TEST(EditorLanguage, GermanAskedOfTheDefaultPackRunsInEnglish) {
    // The expected title comes from a plain English run, so the test does not depend on the
    // wording in the pack.
    voxtest::cEditorFolder english;
    voxtest::sEditorRun plain;
    plain.observer = LogLanguageAndTitle;
    const voxtest::ChildResult reference = voxtest::RunEditor(english, plain);
    ASSERT_TRUE(reference.exited) << reference.errorOut;
    const std::string title = LogValue(reference.log, "title");
    // An empty reference would let runs that log no title pass as equal.
    ASSERT_FALSE(title.empty()) << reference.errorOut;

    struct Case {
        const char* name;
        std::string registry;
        std::vector<std::string> args;
    } cases[] = {
        {"-lGerman", "", {"-lGerman"}},
        {"-lDeutsch", "", {"-lDeutsch"}},
        {"registry", kKey + "Language=dword:00000407\r\n", {}},
        {"both", kKey + "Language=dword:00000407\r\n", {"-lGerman"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // AddLanguage is not called here, so the pack keeps its English table alone.
        voxtest::cEditorFolder folder;
        if (!c.registry.empty()) {
            folder.SetRegistry(c.registry);
        }
        voxtest::sEditorRun run;
        run.args.insert(run.args.end(), c.args.begin(), c.args.end());
        run.observer = LogLanguageAndTitle;
        const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
        ASSERT_TRUE(result.exited) << result.errorOut;
        EXPECT_EQ(LogValue(result.log, "exit"), "0");
        EXPECT_EQ(LogValue(result.log, "language"), "1");
        EXPECT_EQ(LogValue(result.log, "title"), title);
        // Falling back must cover the files as well: a run that reports 1 but still looks in
        // German folders would list missing files here.
        EXPECT_EQ(result.errorOut.find("Voxwright: missing"), std::string::npos) << result.errorOut;
    }
}

} // namespace
