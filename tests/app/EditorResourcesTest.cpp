// What the start-up registers beyond the default language: the class director's classes
// and the colour and light settings of the settings file.
#include "EditorRunFixture.h"

#include "editor/app/EditorColorSettings.h"
#include "editor/model/BlockRenderer.h"
#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNFramework.h"
#include "framework/windows/QNWinResourceManager.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using voxtest::Hex;
using voxtest::Log;
using voxtest::LogValue;

// Tries nine class ids and logs one digit for each, in list order, so a 0 in the "classes" line
// points to the id that failed.
void LogClasses(eEditorStartupPoint point, u32) {
    if (point != kStartupInitDone) {
        return;
    }
    cIQNCOM* com = QNCOM();
    std::string made;
    for (u32 id : {0x00199925u, 0x80C381D7u, 0x801ED267u, 0xA079CE1Bu, 0x00436EB4u, 0x835F62CFu,
                   0x801998E4u, 0x035990A3u, 0x23599096u}) {
        cIQNUnknown* object = nullptr;
        // A class counts as made if the call succeeds and also hands back an object.
        const bool ok = com->CreateInstance(id, 1, reinterpret_cast<void**>(&object)) && object;
        made += ok ? "1" : "0";
        if (object) {
            object->Release();
        }
    }
    Log("classes", made);
    // Both references are held at the same time. If the first were released before the second
    // call, a new object could take the same address and look like the shared one.
    cIQNUnknown* first = nullptr;
    cIQNUnknown* second = nullptr;
    com->CreateInstance(0x801998E4, 1, reinterpret_cast<void**>(&first));
    com->CreateInstance(0x801998E4, 1, reinterpret_cast<void**>(&second));
    // The check on first keeps two failed calls, both null, from passing as one manager.
    Log("one-manager", std::to_string(first && first == second));
    // Each successful call gave its own reference, so the shared object is released twice.
    for (cIQNUnknown* manager : {first, second}) {
        if (manager) {
            manager->Release();
        }
    }
    // The log takes the call's own result, which the test expects to be 0 without the
    // user-interface library.
    cIQNUnknown* provider = nullptr;
    Log("provider",
        std::to_string(com->CreateInstance(kCLSID_VeldGameCommandProvider, kIID_IQNCommandProvider,
                                           reinterpret_cast<void**>(&provider))));
    if (provider) {
        provider->Release();
    }
}

TEST(EditorResources, TheClassDirectorMakesEachOfItsClassesAndOneManager) {
    voxtest::cEditorFolder folder;
    // The nine classes must be made even with the library gone; just the provider depends on it.
    folder.Remove("VeldUI.so");
    voxtest::sEditorRun run;
    run.observer = LogClasses;
    const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
    ASSERT_TRUE(result.exited) << result.errorOut;
    EXPECT_EQ(LogValue(result.log, "classes"), "111111111");
    EXPECT_EQ(LogValue(result.log, "one-manager"), "1");
    // Without the user-interface library its provider cannot be made.
    EXPECT_EQ(LogValue(result.log, "provider"), "0");
    EXPECT_EQ(LogValue(result.log, "exit"), "0");
}

// Logs the settings as text in a fixed order. The expected strings in the test follow the same
// order and end each item with a comma, so change both together.
void LogSettings(eEditorStartupPoint point, u32) {
    if (point != kStartupInitDone) {
        return;
    }
    std::string colours;
    for (eEditorColor which :
         {kColorConstructShadow, kColorConstructFaceOutline, kColorConstructIsoGrid,
          kColorConstructLeftGrid, kColorConstructBottomGrid, kColorBackgroundFill}) {
        colours += Hex(GetEditorColor(which)) + ",";
    }
    Log("colours", colours);
    const sLight* lights = cBlockRenderer::Lights();
    std::string text;
    for (u32 entry : {8u, 4u, 5u, 1u, 17u}) {
        // The %a format writes a float exactly in hexadecimal, so comparing the text compares the
        // values to the last bit.
        char light[64];
        std::snprintf(light, sizeof light, "%a/%a/%a,", lights[entry].red, lights[entry].green,
                      lights[entry].blue);
        text += light;
    }
    Log("lights", text);
    // The pixel is the background colour packed as 5-6-5: DE, D6 and E8 shorten to 27, 53 and 29,
    // which join to DEBD.
    Log("background", Hex(GetEditorBackgroundPixel()));
    Log("format", std::to_string(GetEditorPixelFormat().code));
}

// Must format exactly as LogSettings does, comma included.
std::string LightText(float r, float g, float b) {
    char light[64];
    std::snprintf(light, sizeof light, "%a/%a/%a,", r, g, b);
    return light;
}

TEST(EditorResources, TheSettingsFileGivesColoursAndLightsWhereItsValuesParse) {
    // The expected lights need the same arithmetic as the code they check: settings values are
    // multiplied by 1/255, while the renderer's own colour is divided by 255. The two can differ
    // in the last bit, which the exact text would show.
    const float unit = 1.0f / 255.0f;
    // The renderer's own colour of Preview light 2 (entry 17).
    const std::string previewWest = LightText(98 / 255.0f, 98 / 255.0f, 133 / 255.0f);
    // Eight hexadecimal digits per colour, alpha first, in the order LogSettings reads them.
    const std::string defaults = "FF969696,FFEBEBA5,FFBFBFBF,FFBFBFBF,FFBFBFBF,FFDED6E8,";
    const std::string defaultLights = LightText(255 * unit, 240 * unit, 215 * unit) +
                                      LightText(127 * unit, 127 * unit, 127 * unit) +
                                      LightText(127 * unit, 127 * unit, 127 * unit) +
                                      LightText(80 * unit, 80 * unit, 80 * unit) + previewWest;
    struct Case {
        const char* name;
        std::string file; // empty: no file
        std::vector<std::string> args;
        // In the "values" case 300,-1,5,5 is clamped to FF000505 and 1,2,3,4,5 gives 01020304, the
        // fifth number being ignored. Too few numbers, letters or a number too large to hold leave
        // the default.
        std::string colours;
        // The empty ConstructWest ends up with the light given for ConstructTop, so 10,20,30
        // appears twice; PreviewWest with two numbers keeps the renderer's own colour.
        std::string lights;
        const char* background;
    } cases[] = {
        {"no file", "", {}, defaults, defaultLights, "0000DEBD"},
        {"values",
         "[Colors]\r\nConstructShadow=255,0,0,0\r\nConstructFaceOutline=1,2\r\n"
         "ConstructIsoGrid=300,-1,5,5\r\nConstructLeftGrid=99999999999,0,0,0\r\n"
         "ConstructBottomGrid=1,2,3,4,5\r\nBackgroundFill=a,b,c,d\r\n"
         "[Lights]\r\nTextureNorth=255,128,0\r\nConstructTop=10,20,30\r\nConstructWest=\r\n"
         "PreviewWest=1,2\r\n",
         {},
         "FF000000,FFEBEBA5,FF000505,FFBFBFBF,01020304,FFDED6E8,",
         LightText(1.0f, 128 * unit, 0.0f) + LightText(10 * unit, 20 * unit, 30 * unit) +
             LightText(10 * unit, 20 * unit, 30 * unit) +
             LightText(80 * unit, 80 * unit, 80 * unit) + previewWest,
         "0000DEBD"},
        {"a 32-bit request", "", {"-t32"}, defaults, defaultLights, "0000DEBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        voxtest::cEditorFolder folder;
        // Any settings file the pack brings is removed first, so that an empty case text really
        // means no file.
        folder.Remove("Sys/VOXConfig.INI");
        if (!c.file.empty()) {
            folder.Write("Sys/VOXConfig.INI", c.file);
        }
        voxtest::sEditorRun run;
        run.args.insert(run.args.end(), c.args.begin(), c.args.end());
        run.observer = LogSettings;
        const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
        ASSERT_TRUE(result.exited) << result.errorOut;
        EXPECT_EQ(LogValue(result.log, "colours"), c.colours);
        EXPECT_EQ(LogValue(result.log, "lights"), c.lights);
        EXPECT_EQ(LogValue(result.log, "background"), c.background);
        // Our display stays 16-bit: the format is 5-6-5 whatever depth is asked for.
        EXPECT_EQ(LogValue(result.log, "format"), "7");
    }
}

} // namespace
