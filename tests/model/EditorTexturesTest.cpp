// The editor's texture library as its start-up builds it on the build tree's default pack:
// every generated texture in its category with its chain, the colour textures between
// categories 3 and 4, a page for every layout; and the same start without the codec.
#include "editor/app/EditorApp.h"
#include "editor/model/TextureLibrary.h"
#include "framework/core/QNCOM.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "framework/resources/QNSpanImage.h"
#include "platform/PlatPaths.h"
#include "platform/PlatSurface.h"
#include "platform/PlatSystem.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedDisplay.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// One "texture" row of the manifest, cut down to the two facts the library can be checked against.
struct sPackTexture {
    u32 category;
    std::string name; // lower case, as the library names it
};

// The categories' folders in the data folder.
const std::pair<const char*, u32> kFolders[] = {
    {"Res/Paints/Ground/", 0}, {"Res/Paints/Roofs/", 1},         {"Res/Paints/Walls/", 2},
    {"Res/Paints/Colors/", 3}, {"Res/Details/Contemporary/", 4}, {"Res/Details/Traditional/", 5},
};

// The entries of kFolders end in a slash, so a prefix match is a match of the whole folder:
// "Res/Paints/Walls/x.bmp" gives 2. Without a match *category keeps its old value, so the result
// must be looked at first.
bool CategoryOf(const std::string& output, u32* category) {
    for (const auto& [folder, c] : kFolders) {
        if (output.rfind(folder, 0) == 0) {
            *category = c;
            return true;
        }
    }
    return false;
}

// The pack's textures and layouts, from the manifest.
void ReadManifest(std::vector<sPackTexture>* textures,
                  std::map<u32, std::vector<std::string>>* pages) {
    // A failed ASSERT leaves just this function. The calling test goes on with empty containers
    // and has to notice that itself.
    std::ifstream in(std::string(VOX_SOURCE_DIR) + "/resources/manifest.tsv");
    ASSERT_TRUE(in);
    for (std::string line; std::getline(in, line);) {
        std::stringstream fields(line);
        std::string kind, output;
        // Fields are separated by tabs. The first two, kind and output path, are read, and the
        // rest of the row is ignored.
        std::getline(fields, kind, '\t');
        std::getline(fields, output, '\t');
        u32 category = 0;
        if ((kind != "texture" && kind != "palette-layout") || !CategoryOf(output, &category)) {
            continue;
        }
        // CategoryOf has matched a folder with a slash by now, so rfind finds one and the name is
        // what follows the last slash.
        std::string name = output.substr(output.rfind('/') + 1);
        // Layouts and textures are named differently: a layout keeps its case and loses its
        // extension, while a texture keeps its extension and is put in lower case.
        if (kind == "palette-layout") {
            (*pages)[category].push_back(name.substr(0, name.rfind('.')));
            continue;
        }
        for (char& c : name) {
            // The inner cast matters for bytes above 127: where char is signed they would reach
            // tolower as negative values, which it does not allow.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        textures->push_back({category, name});
    }
}

// Counts the halvings until the width is 1, so the 1-pixel size adds no level: 64 passes 32, 16,
// 8, 4 and 2 to reach 1 and gives 6. Widths 0 and 1 would give 0 and are raised to 1.
u32 Halvings(u32 width) {
    u32 levels = 0;
    for (; width > 1; width >>= 1) {
        ++levels;
    }
    return levels ? levels : 1;
}

// Starts the editor's services headless as the run routine does, hands the library to
// check, and stops them again; in a child.
void WithEditorLibrary(const std::function<void(cTextureLibrary&)>& check) {
    const auto result = voxtest::RunInChild([&] {
        voxtest::cScriptedDisplay script;
        script.desktop = {1920, 1080, 16};
        // The scripted driver offers the mode that the command line below asks for with
        // -r1024x768.
        script.drivers.push_back(voxtest::cScriptedDisplay::Primary({{1024, 768, 16}}));
        auto* framework = static_cast<cQNFrameworkW95*>(QNNewFramework());
        QNSetFramework(framework);
        cQNCommandLine line("\"C:\\Games\\Voxwright\\Voxwright\" -w -r1024x768");
        framework->SetCommandLine(&line);
        cQNApp* app = CreateEditorApp();
        framework->SetApp(app);
        EXPECT_TRUE(app->GetAppInterface()->OnPreInit());
        EXPECT_TRUE(framework->GetCOM()->Initialize());
        framework->StartServices();
        cTextureLibrary* library = static_cast<cEditorApp*>(app)->GetTextureLibrary();
        EXPECT_NE(library, nullptr);
        // A missing library is recorded but does not end the run, so the shutdown below still
        // takes place. An ASSERT that fails inside check also returns from check alone.
        if (library) {
            check(*library);
        }
        // The blend tables of the display's 5-6-5 format were built first.
        EXPECT_EQ(QNGetMixTable()[31][0][16], 15);
        framework->StopServices();
        // StopServices takes the library away, so neither the pointer fetched above nor entries
        // obtained from it may be used from here on.
        EXPECT_EQ(static_cast<cEditorApp*>(app)->GetTextureLibrary(), nullptr);
        framework->GetCOM()->GetInterface()->Shutdown();
        // The framework lets go of the app before the app is destroyed, and the global framework
        // pointer is cleared after the framework itself is deleted.
        framework->SetApp(nullptr);
        DestroyEditorApp(app);
        QNDeleteFramework(framework);
        QNSetFramework(nullptr);
#ifdef __SANITIZE_ADDRESS__
        // Comes after the whole teardown, so that what the editor should have released by then
        // counts as a leak. This variant reports leaks through its result and lets the process go
        // on, so a leak becomes an ordinary failed expectation.
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
        // Expectations that fail in the child are recorded there, so the exit status carries them
        // to the parent, which prints the child's output with the mismatch.
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.output << result.errorOut;
}

void CheckColours(cTextureLibrary& library) {
    u32 colours = 0;
    u32 grey = 0;
    for (const cTextureEntry* entry : library.GetEntries()) {
        if (entry->GetName().Text().rfind("color ", 0) == 0) {
            ++colours;
            EXPECT_EQ(entry->GetCategory(), 3u);
            EXPECT_EQ(entry->GetFlags(), 5u);
            EXPECT_EQ(entry->GetClipRect().right, 14);
            EXPECT_NE(entry->GetTexture(), nullptr);
            // The comparison adds 0 or 1. Ten colours share this name, so a name does not identify
            // a single entry.
            grey += entry->GetName().Text() == "color 65,65,65";
        }
    }
    EXPECT_EQ(colours, 230u);
    EXPECT_EQ(grey, 10u);
    const cTextureEntry* first = library.FindByName(cQNString("color 232,220,244"));
    // Must stop here on null: the search below would then end at end(), and adding 60 would index
    // past the entries.
    ASSERT_NE(first, nullptr);
    // Pins which of the ten equal names the lookup returns: the entry 60 places after "color
    // 232,220,244". If that one is at index n, the answer must be the entry at n + 60.
    EXPECT_EQ(library.FindByName(cQNString("color 65,65,65")),
              library.GetEntries()[std::find(library.GetEntries().begin(),
                                             library.GetEntries().end(), first) -
                                   library.GetEntries().begin() + 60]);
}

TEST(EditorTextures, TheStartUpLoadsEveryPackTextureAndTheColoursBetweenCategoriesThreeAndFour) {
    std::vector<sPackTexture> textures;
    std::map<u32, std::vector<std::string>> pages;
    ReadManifest(&textures, &pages);
    // Also catches an unreadable manifest, which arrives as an empty vector and would let the
    // loops over the textures pass without checking anything.
    ASSERT_GE(textures.size(), 20u);
    WithEditorLibrary([&](cTextureLibrary& library) {
        for (const sPackTexture& texture : textures) {
            const cTextureEntry* entry = library.FindByName(cQNString(texture.name));
            ASSERT_NE(entry, nullptr) << texture.name;
            EXPECT_EQ(entry->GetCategory(), texture.category) << texture.name;
            ASSERT_NE(entry->GetTexture(), nullptr) << texture.name;
            EXPECT_EQ(entry->GetTexture()->GetLevelCount(),
                      Halvings(static_cast<u32>(entry->GetWidth())))
                << texture.name;
        }
        CheckColours(library);
        // Serials: category 3's files, then the colours, then category 4.
        u32 lastOfThree = 0;
        // The minima start at the largest 24-bit value and the maxima at 0, so the first serial
        // met replaces them.
        u32 firstColour = 0xFFFFFF;
        u32 lastColour = 0;
        u32 firstOfFour = 0xFFFFFF;
        for (const cTextureEntry* entry : library.GetEntries()) {
            // The low 24 bits of the id are the serial. The bits above are masked off, as they
            // would upset the comparison between categories.
            const u32 serial = entry->GetId() & 0xFFFFFF;
            const bool colour = entry->GetName().Text().rfind("color ", 0) == 0;
            if (entry->GetCategory() == 3 && !colour) {
                lastOfThree = std::max(lastOfThree, serial);
            } else if (colour) {
                firstColour = std::min(firstColour, serial);
                lastColour = std::max(lastColour, serial);
            } else if (entry->GetCategory() == 4) {
                firstOfFour = std::min(firstOfFour, serial);
            }
        }
        EXPECT_LT(lastOfThree, firstColour);
        EXPECT_LT(lastColour, firstOfFour);
        // Together with the lookups above this rules out extra entries: the library holds the
        // pack's textures, the 230 colours and nothing else.
        EXPECT_EQ(library.GetEntries().size(), textures.size() + 230);
        // Each category holds what the manifest lists in its folder.
        std::map<u32, u32> listed;
        std::map<u32, u32> loaded;
        for (const sPackTexture& texture : textures) {
            ++listed[texture.category];
        }
        for (const cTextureEntry* entry : library.GetEntries()) {
            // A colour adds 0 but still creates the key for category 3. The maps compare keys as
            // well as counts, so the manifest must list a texture in that category too.
            loaded[entry->GetCategory()] += entry->GetName().Text().rfind("color ", 0) != 0;
        }
        EXPECT_EQ(loaded, listed);
        for (const auto& [category, names] : pages) {
            std::vector<std::string> got;
            for (const sPaletteLayout& page : library.GetCategory(category).pages) {
                got.push_back(page.name.Text());
                EXPECT_FALSE(page.cells.empty()) << page.name.Text();
                // Every cell names a texture of the pack: none falls back to 16 x 16.
                for (const sPaletteCell& cell : page.cells) {
                    EXPECT_NE(library.FindByName(cell.name), nullptr)
                        << page.name.Text() << ": " << cell.name.Text();
                }
            }
            // The manifest may list layouts in any order, whereas the library's pages are expected
            // sorted by name. The sort compares bytes, so capitals come before small letters.
            std::vector<std::string> expected = names;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(got, expected) << category;
        }
        // The decal pages show layouts only: every decal lies in one.
        for (u32 category : {4u, 5u}) {
            std::set<std::string> placed;
            for (const sPaletteLayout& page : library.GetCategory(category).pages) {
                for (const sPaletteCell& cell : page.cells) {
                    placed.insert(cell.name.Text());
                }
            }
            for (const sPackTexture& texture : textures) {
                if (texture.category == category) {
                    // The comparison is exact and texture.name is in lower case, so the layouts'
                    // cells must hold lower-case names as well.
                    EXPECT_TRUE(placed.count(texture.name)) << texture.name << " is in no layout";
                }
            }
        }
    });
}

TEST(EditorTextures, WithoutTheCodecTheLibraryHoldsOnlyTheColours) {
    // A program folder of its own without the library; its settings point the data folder
    // at the build tree.
    voxtest::TempFolder program;
    const std::string data = plat::GetModuleFileName();
    // Keeps the trailing backslash, so the Data setting names the folder that holds the running
    // program.
    const std::string dataFolder = data.substr(0, data.find_last_of('\\') + 1);
    program.MakeFile("Voxwright.ini", "[Directories]\r\nData=" + dataFolder + "\r\n");
    const std::string module = plat::MapToWindowsPath(program.Path() + "/Voxwright", false);
    // Has to be set before the child starts the services, which then take the program's folder
    // from this path.
    plat::SetModuleFileNameForTesting(module);
    WithEditorLibrary([&](cTextureLibrary& library) {
        EXPECT_EQ(library.GetEntries().size(), 230u);
        CheckColours(library);
        // Layouts do not need the codec: category 0 has its pages although none of its textures
        // was loaded.
        EXPECT_FALSE(library.GetCategory(0).pages.empty());
    });
    // Ends the override in this process, so that later tests do not keep this test's folder as the
    // program's.
    plat::SetModuleFileNameForTesting("");
}

} // namespace
