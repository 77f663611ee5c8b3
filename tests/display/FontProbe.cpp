// Opens an 800 x 600 window, fills every frame with a panel colour, draws a wrapped
// paragraph in "main10.fbf" recoloured to (49, 54, 124) and a line in each of the seven
// default fonts (the title font on a dark bar), and presents until the quit message (SIGTERM)
// arrives. After the first frame it writes the paragraph's rectangle of the display buffer as a PPM
// file and prints "ready x y width height".
//   font_probe DUMP.ppm
// Compares a screenshot's crop with the dump, one 5/6-bit step allowed per channel, and
// checks that the dump holds both ink and the panel:
//   font_probe compare SHOT.ppm DUMP.ppm
#include "PpmImages.h"
#include "ProbeDisplay.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFont.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kParagraph[] =
    "Voxwright keeps every block of a lot in columns of cells; each face takes a texture, a "
    "colour or a decal. Construction planes slice through the model so that inner floors can "
    "be painted, and the view turns to each compass direction or looks down from the top. "
    "Finished buildings are exported as game art: rendered for four rotations, resampled and "
    "stored with magenta as the key colour. Caf\xE9, na\xEFve, 12 \x80 and \xA9 2026.";

const char* const kFonts[] = {"main10.fbf",  "Serif17.fbf",        "main9.fbf",  "title9.fbf",
                              "system9.fbf", "systemloadsave.fbf", "title12.fbf"};

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "compare") {
        return ComparePpm("font_probe", argv[2], argv[3]);
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DUMP.ppm | %s compare SHOT.ppm DUMP.ppm\n", argv[0],
                     argv[0]);
        return 2;
    }
    cProbeDisplay probe(argc, argv, sQNDisplayMode{800, 600, 32}, true);
    if (!probe.Started()) {
        std::fprintf(stderr, "the display did not start\n");
        return 3;
    }
    cQNDisplayW95* display = probe.Display();
    cQNFontManager* fonts = probe.Framework()->GetMemberFontManager();
    fonts->Init();
    // The fonts lie in the data folder, the program's own: "<folder>\Res\Text\English\".
    std::string folder = plat::GetModuleFileName();
    folder.erase(folder.rfind('\\') + 1);
    std::vector<cIQNFont*> loaded;
    for (const char* name : kFonts) {
        cQNString path(folder + "Res\\Text\\English\\" + name);
        cIQNFont* font = fonts->GetFontByFile(&path);
        if (!font) {
            std::fprintf(stderr, "font_probe: %s did not load\n", path.CStr());
            return 4;
        }
        loaded.push_back(font);
    }
    loaded[0]->SetColor(display->MakeColor(49, 54, 124));

    const u32 panel = display->MakeColor(218, 221, 255);
    const u32 titleBar = display->MakeColor(49, 54, 124);
    const sQNRect paragraph{24, 20, 776, 150};
    cQNDisplayBuffer* buffer = probe.Buffer();
    const i32 code = probe.Run(
        [&] {
            if (buffer->Lock(1)) {
                buffer->FillAll(panel, nullptr);
                buffer->Unlock(1);
            }
            loaded[0]->DrawWrapped(buffer, &paragraph, kParagraph, sizeof kParagraph - 1);
            i32 y = 170;
            for (size_t i = 0; i < loaded.size(); ++i) {
                if (i == 6 && buffer->Lock(1)) {
                    // The title font's ramp runs from white toward the dark bar it is made for.
                    const sQNRect bar{16, y - 4, 784, y + loaded[i]->GetLineHeight() + 4};
                    buffer->FillRect(titleBar, &bar, nullptr);
                    buffer->Unlock(1);
                }
                const std::string text =
                    std::string(kFonts[i]) +
                    ": The quick brown fox jumps over the lazy dog, 0123456789.";
                loaded[i]->DrawText(buffer, 24, y, text.data(), static_cast<u32>(text.size()));
                y += loaded[i]->GetLineHeight() + 12;
            }
        },
        [&] {
            if (!WritePpm(argv[1], display, buffer, paragraph)) {
                std::fprintf(stderr, "font_probe: the dump was not written\n");
                return false;
            }
            std::printf("ready %d %d %d %d\n", paragraph.left, paragraph.top,
                        paragraph.right - paragraph.left, paragraph.bottom - paragraph.top);
            std::fflush(stdout);
            return true;
        });
    for (cIQNFont* font : loaded) {
        fonts->ReleaseFont(font);
    }
    fonts->Shutdown();
    return code;
}
