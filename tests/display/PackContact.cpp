// The default pack's contact sheet: one page of the build tree's pack on an 1024 x 768
// window, every piece read through the system's own readers. Pages 0 to 3 show the art
// groups "Sys", "CBUI", "ESUI" and "Main" (each picture through its folder's directory
// segment and an image holder in the display's format, its cells outlined, its instance
// written under it); page 4 shows the fonts, the code-page fonts in their languages, the
// list font's icons and the cursors' software pictures. Prints "ready" once the page is
// on the screen and presents until the quit message (SIGTERM) arrives.
//   pack_contact PAGE
#include "ProbeDisplay.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNLocale.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontCodePage.h"
#include "framework/graphics/QNFontManager.h"
#include "framework/graphics/QNImageLoader.h"
#include "framework/resources/QNDBSegmentDirectory.h"
#include "framework/resources/QNImageRef.h"
#include "framework/resources/QNPersistResourceManager.h"
#include "platform/PlatText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One picture of a group as the manifest lists it. The grid of 1 x 1 stands for an undivided
// picture and stays in force when no cell counts can be read, so no inner lines are drawn then.
struct sArt {
    std::string folder; // Windows-shaped, under the data folder
    u32 group = 0;
    u32 instance = 0;
    u32 columns = 1;
    u32 rows = 1;
};

// The name is matched against the manifest's paths, which use forward slashes, while the folder is
// appended to the data folder and keeps its closing backslash.
struct sGroup {
    const char* name;
    u32 group;
    const char* folder;
};

// Indexed directly by the page number, 0 to 3. The size limits and the enlargement in main also go
// by page, so reordering the rows would give groups the wrong scale.
const sGroup kGroups[] = {
    {"Sys", 0x82B9B75B, "Res\\UI\\Shared\\Sys\\"},
    {"C41602B3_CBUI", 0xC41602B3, "Res\\UI\\Shared\\C41602B3_CBUI\\"},
    {"83F0E3A4_ESUI", 0x83F0E3A4, "Res\\UI\\Shared\\83F0E3A4_ESUI\\"},
    {"6410B233_Main", 0x6410B233, "Res\\UI\\Shared\\6410B233_Main\\"},
};

// The art entries of one group, from the manifest in the sources.
std::vector<sArt> ArtOf(const sGroup& group) {
    // A manifest that cannot be opened gives an empty list, not an error: the page then shows its
    // title alone.
    std::vector<sArt> out;
    std::ifstream in(std::string(VOX_SOURCE_FOLDER) + "/resources/manifest.tsv");
    const std::string prefix = std::string("Res/UI/Shared/") + group.name + "/";
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) {
            f.push_back(field);
        }
        // The size test comes first, because the later tests and the parsing below read fields 0,
        // 1 and 3. Lines of other kinds and other groups are passed over here.
        if (f.size() < 4 || f[0] != "art" || f[1].rfind(prefix, 0) != 0) {
            continue;
        }
        sArt art;
        art.group = group.group;
        // The eight characters after the prefix are read as hexadecimal, so a name starting
        // 0000001A gives instance 0x1A. The name has to begin with hex digits: stoul throws
        // otherwise, and nothing here catches it.
        art.instance = static_cast<u32>(std::stoul(f[1].substr(prefix.size(), 8), nullptr, 16));
        // Takes columns, then rows: "3x2" gives 3 and 2. A field that does not parse leaves the
        // defaults of 1 in place.
        std::sscanf(f[3].c_str(), "%ux%u", &art.columns, &art.rows);
        out.push_back(art);
    }
    return out;
}

std::string DataFolder() {
    std::string folder = plat::GetModuleFileName();
    // Cuts after the last backslash and keeps it, so file names can be appended directly. Without
    // a backslash, npos + 1 wraps to 0 and the folder becomes empty, which makes the paths
    // relative.
    folder.erase(folder.rfind('\\') + 1);
    return folder;
}

bool AddArtFolder(cIQNPersistResourceManager* manager, const sGroup& g) {
    auto* segment = new cQNDBSegmentDirectory();
    segment->AddRef();
    cQNString bmp("bmp");
    // Ties the extension to the same type id under which main registers the image loader's
    // factory; the two have to stay equal for the pictures to be found and decoded.
    segment->GetExtensionTable()->AddType(0x62B9DA24, &bmp);
    cQNString path(DataFolder() + g.folder);
    // Each step runs only if the one before it succeeded, so a folder that did not open is not
    // handed to the manager.
    const bool ok = segment->Open(g.group, &path, true) && segment->OpenStore(true, false) &&
                    manager->AddSegment(segment);
    // Gives back the reference taken above, on success and failure alike.
    segment->Release();
    return ok;
}

// A picture with its fixed place in the window. The layout is worked out once before the first
// frame, and each frame draws from these records.
struct sPlaced {
    cIQNBuffer* image; // held by its holder
    sArt art;
    sQNRect at;
};

// Hands out places from left to right in rows. It keeps the next free corner and the height of the
// tallest picture in the current row, so the order of the calls decides the layout.
class cSheet {
public:
    cSheet(cQNDisplayW95* display, cIQNFont* label) : m_display(display), m_label(label) {}

    // Places a picture of w x h scaled to fit max x max (and at most grown by largest),
    // with its label under it.
    sQNRect Place(u32 w, u32 h, u32 max, float largest) {
        // The tightest of three limits wins, which keeps the proportions. With max 220 and largest
        // 3, a 24 x 24 picture grows to 72 x 72; with max 300 and largest 1, a 600 x 300 one
        // shrinks to 300 x 150.
        const float scale = std::min({largest, static_cast<float>(max) / static_cast<float>(w),
                                      static_cast<float>(max) / static_cast<float>(h)});
        // At least one pixel each way: 1000 x 2 at a scale of 0.22 would otherwise be cut to a
        // height of 0.
        const i32 sw = std::max(1, static_cast<i32>(static_cast<float>(w) * scale));
        const i32 sh = std::max(1, static_cast<i32>(static_cast<float>(h) * scale));
        // Starts a new row when the picture would end beyond x 1008. The 20 pixels added below the
        // tallest picture of the old row leave room for the labels.
        if (m_x + sw + 8 > 1016) {
            m_x = 8;
            m_y += m_row + 20;
            m_row = 0;
        }
        const sQNRect at{m_x, m_y, m_x + sw, m_y + sh};
        // A narrow picture still takes 56 pixels of width plus the gap, so that its label has room
        // beside the next one: 16 wide advances by 68, 72 wide by 84.
        m_x += std::max(sw, 56) + 12;
        m_row = std::max(m_row, sh);
        return at;
    }
    void Label(cQNBuffer* target, const sQNRect& at, const std::string& text) {
        m_label->DrawText(target, at.left, at.bottom + 3, text.c_str(),
                          static_cast<u32>(text.size()));
    }
    void NewLine(i32 gap = 24) {
        m_x = 8;
        m_y += m_row + gap;
        m_row = 0;
    }
    i32 Y() const { return m_y; }
    void SetRow(i32 row) { m_row = std::max(m_row, row); }
    i32 X() const { return m_x; }
    void Advance(i32 w) { m_x += w; }

private:
    cQNDisplayW95* m_display;
    cIQNFont* m_label;
    i32 m_x = 8;
    // Starts below the page title, which is drawn at y 8.
    i32 m_y = 30;
    i32 m_row = 0;
};

} // namespace

int main(int argc, char** argv) {
    // A missing or surplus argument becomes -1 and ends in the usage message. Text that is not a
    // number reads as 0 and shows the first page.
    const int page = argc == 2 ? std::atoi(argv[1]) : -1;
    if (page < 0 || page > 4) {
        std::fprintf(stderr, "usage: %s PAGE (0 to 4)\n", argv[0]);
        return 2;
    }
    cProbeDisplay probe(argc, argv, sQNDisplayMode{1024, 768, 32}, true);
    if (!probe.Started() || !probe.Framework()->GetCOM()->Initialize()) {
        std::fprintf(stderr, "pack_contact: the display did not start\n");
        return 3;
    }
    cQNDisplayW95* display = probe.Display();
    probe.Framework()->GetServiceList()->Add(cQNPersistResourceManager::GetInstance());
    cIQNPersistResourceManager* manager = cQNPersistResourceManager::GetInstance()->GetInterface();
    manager->RegisterFactory(kCLSID_QNImageLoader, 0x62B9DA24);
    cQNFontManager* fonts = probe.Framework()->GetMemberFontManager();
    fonts->Init();
    const std::string text = DataFolder() + "Res\\Text\\";
    cQNString labelPath(text + "English\\main10.fbf");
    cIQNFont* label = fonts->GetFontByFile(&labelPath);
    if (!label) {
        std::fprintf(stderr, "pack_contact: font 1 did not load\n");
        return 4;
    }
    label->SetColor(display->MakeColor(49, 54, 124));
    const u32 background = display->MakeColor(218, 221, 255);
    const u32 outline = display->MakeColor(108, 113, 185);
    const u32 magenta = display->MakeColor(255, 0, 255);
    cQNDisplayBuffer* buffer = probe.Buffer();
    cSheet sheet(display, label);

    std::vector<std::unique_ptr<cQNImageRef>> holders;
    // The image pointers in here are borrowed from the holders, which therefore have to stay until
    // the last frame is drawn.
    std::vector<sPlaced> placed;
    std::vector<std::pair<cIQNFont*, std::string>> lines; // font, text in its code page
    // The label font takes index 0, so the seven fonts of page 4 land at 1 to 7. The uses of
    // loaded[6] and loaded[7] below depend on this order.
    std::vector<cIQNFont*> loaded{label};
    std::vector<std::pair<cIQNBuffer*, sQNRect>> cursors;
    std::string title;
    if (page < 4) {
        const sGroup& g = kGroups[page];
        title =
            std::string("Group ") + g.name + ": every picture through its folder, cells outlined";
        if (!AddArtFolder(manager, g)) {
            std::fprintf(stderr, "pack_contact: the folder %s did not open\n", g.folder);
            return 4;
        }
        const u32 max = page == 3 ? 300 : page == 1 ? 150 : 220;
        const float grow = page == 0 ? 3.0f : 1.0f; // the toolkit's small pieces, enlarged
        for (const sArt& art : ArtOf(g)) {
            auto holder =
                std::make_unique<cQNImageRef>(art.instance, art.group, 0, sQNPixelFormat(4));
            if (!holder->IsValid()) {
                std::fprintf(stderr, "pack_contact: %08x of %08x did not read\n", art.instance,
                             art.group);
                return 4;
            }
            cIQNBuffer* image = holder->GetImage();
            image->SetColorKey(magenta);
            placed.push_back(
                {image, art, sheet.Place(image->GetWidth(), image->GetHeight(), max, grow)});
            holders.push_back(std::move(holder));
        }
    } else {
        title = "Fonts, the code-page fonts in their languages, the list font's icons, cursors";
        const char* fbf[] = {"main10.fbf",  "Serif17.fbf",        "main9.fbf",  "title9.fbf",
                             "system9.fbf", "systemloadsave.fbf", "title12.fbf"};
        for (const char* name : fbf) {
            cQNString path(text + "English\\" + name);
            cIQNFont* font = fonts->GetFontByFile(&path);
            if (!font) {
                std::fprintf(stderr, "pack_contact: %s did not load\n", name);
                return 4;
            }
            // The title font keeps its own colours, since it is drawn on a dark bar of the very
            // colour the others are given.
            if (std::string(name) != "title12.fbf") {
                font->SetColor(display->MakeColor(49, 54, 124));
            }
            loaded.push_back(font);
            lines.push_back({font, std::string(name) + ": The quick brown fox jumps over the lazy "
                                                       "dog, 0123456789, caf\xE9 \x80"});
        }
        // Each icon is a character with a control code, set apart by a space. The line is drawn by
        // its length, so these codes need no special handling.
        std::string icons = "systemloadsave.fbf icons:";
        for (char code : {6, 12, 14, 15, 17, 18, 19, 30}) {
            icons += std::string(" ") + code;
        }
        lines.push_back({loaded[6], icons});
        struct sFon {
            const char* file;
            u32 language;
            u32 codePage;
            const char* line;
        } fons[] = {
            {"Japanese\\font12j.fon", 15, 932, "font12j.fon: かな、カナと漢字の一行。ABC 123"},
            {"Japanese\\font16j.fon", 15, 932, "font16j.fon: ひらがなとカタカナと漢字"},
            {"SimplifiedChinese\\font16gh.fon", 17, 936, "font16gh.fon: 简体中文的一行字"},
            {"TraditionalChinese\\font16b5.fon", 18, 950, "font16b5.fon: 繁體中文的一行字"},
            {"Thai\\font22th.fon", 19, 874, "font22th.fon: ภาษาไทยหนึ่งบรรทัด"}};
        cIQNLocale* locale = QNFramework()->GetLocale();
        // Remembered because the loop switches the language for each font; it is put back after
        // the last one.
        const u32 language = locale->GetLanguage();
        for (const sFon& f : fons) {
            locale->AddAvailableLanguage(f.language);
            // Has to come before the font is loaded. The cast below then checks that the file came
            // up as a code-page font and not as another kind.
            locale->SetLanguage(f.language);
            cQNString path(text + f.file);
            cIQNFont* font = fonts->GetFontByFile(&path);
            if (!font || !dynamic_cast<cQNFontCodePage*>(font)) {
                std::fprintf(stderr, "pack_contact: %s did not load as a code-page font\n", f.file);
                return 4;
            }
            font->SetColor(display->MakeColor(49, 54, 124));
            loaded.push_back(font);
            // The literals are UTF-8, the fonts want their own code page. The two kana of "かな" go
            // from six bytes to four in 932, and the length given to DrawText counts the converted
            // bytes.
            lines.push_back({font, plat::Utf8ToCodePage(f.line, f.codePage)});
        }
        locale->SetLanguage(language);
        // The cursors' pictures as the software cursor reads them.
        cIQNImageLoader* loader = nullptr;
        if (!QNCOM()->CreateInstance(kCLSID_QNImageLoader, kIID_IQNImageLoader,
                                     reinterpret_cast<void**>(&loader)) ||
            !loader) {
            std::fprintf(stderr, "pack_contact: no image loader\n");
            return 4;
        }
        for (const char* name : {"arrow", "text edit cursor", "help arrow cursor", "hand cursor",
                                 "wait cursor", "Eraser", "Eyedrop", "Hand", "Magnifier", "Reducer",
                                 "PaintBrush", "PaintBucket", "Block", "Line", "Plane", "Decal"}) {
            cQNString path(DataFolder() + "Res\\UI\\Shared\\Cursors\\" + name + ".bmp");
            cIQNBuffer* picture = nullptr;
            if (!loader->LoadFromFile(&path, &picture, false, 4, 16, false) || !picture) {
                std::fprintf(stderr, "pack_contact: the cursor %s did not read\n", name);
                return 4;
            }
            picture->SetColorKey(magenta);
            // The rectangle stays empty here; each frame fills it in when it places the picture.
            // The picture's reference is held until after the run.
            cursors.push_back({picture, {}});
        }
        loader->Release();
    }

    const i32 code = probe.Run(
        [&] {
            if (buffer->Lock(1)) {
                buffer->FillAll(background, nullptr);
                buffer->Unlock(1);
            }
            label->DrawText(buffer, 8, 8, title.c_str(), static_cast<u32>(title.size()));
            for (const sPlaced& p : placed) {
                const sQNRect src{0, 0, static_cast<i32>(p.image->GetWidth()),
                                  static_cast<i32>(p.image->GetHeight())};
                // One pixel larger on each side, so that the outline runs around the picture and
                // not over its edge.
                const sQNRect frame{p.at.left - 1, p.at.top - 1, p.at.right + 1, p.at.bottom + 1};
                if (buffer->Lock(0x10)) {
                    p.image->StretchBlitTo(buffer, &src, &p.at, nullptr);
                    buffer->Unlock(0x10);
                }
                if (buffer->Lock(4)) {
                    buffer->DrawRectOutline(&frame, outline, 1);
                    const i32 w = p.at.right - p.at.left;
                    const i32 h = p.at.bottom - p.at.top;
                    // Starts at 1, so an undivided picture gets no line. Multiplying before
                    // dividing keeps rounding from adding up: 200 pixels in 3 columns put lines at
                    // 66 and 133, where steps of 200 / 3 would reach only 132.
                    for (u32 c = 1; c < p.art.columns; ++c) {
                        const i32 x =
                            p.at.left + static_cast<i32>(c) * w / static_cast<i32>(p.art.columns);
                        buffer->DrawLine(x, p.at.top, x, p.at.bottom - 1, outline, 1);
                    }
                    for (u32 r = 1; r < p.art.rows; ++r) {
                        const i32 y =
                            p.at.top + static_cast<i32>(r) * h / static_cast<i32>(p.art.rows);
                        buffer->DrawLine(p.at.left, y, p.at.right - 1, y, outline, 1);
                    }
                    buffer->Unlock(4);
                }
                char name[16];
                // Without leading zeros, so 0x0000001A is written as 1A. At most eight digits and
                // the terminator go into the 16 bytes.
                std::snprintf(name, sizeof name, "%X", p.art.instance);
                label->DrawText(buffer, p.at.left, p.at.bottom + 3, name,
                                static_cast<u32>(std::strlen(name)));
            }
            i32 y = 34;
            for (const auto& [font, line] : lines) {
                // loaded[7] is the title font, whose bar has to be filled before its text is
                // drawn. Pages 0 to 3 load only the label font, but their list of lines is empty,
                // so the index is not reached there.
                if (font == loaded[7] && buffer->Lock(1)) {
                    const sQNRect bar{4, y - 3, 1020, y + font->GetLineHeight() + 3};
                    buffer->FillRect(display->MakeColor(49, 54, 124), &bar, nullptr);
                    buffer->Unlock(1);
                }
                font->DrawText(buffer, 8, y, line.c_str(), static_cast<u32>(line.size()));
                y += font->GetLineHeight() + 10;
            }
            i32 x = 8;
            for (auto& [picture, at] : cursors) {
                const sQNRect src{0, 0, 32, 32};
                // Each 32 x 32 picture is shown at 48 x 48, and the step of 60 leaves 12 between
                // them. The sixteenth starts at 908 and ends at 956, inside the window's 1024.
                at = {x, y + 10, x + 48, y + 58};
                if (buffer->Lock(0x10)) {
                    picture->StretchBlitTo(buffer, &src, &at, nullptr);
                    buffer->Unlock(0x10);
                }
                x += 60;
            }
        },
        [&] {
            std::printf("ready\n");
            // The program goes on presenting after this, so without the flush a reader on a pipe
            // could wait for the word until the end.
            std::fflush(stdout);
            return true;
        });
    for (auto& [picture, at] : cursors) {
        picture->Release();
    }
    // One release for each successful GetFontByFile. On page 4 main10.fbf was fetched twice, for
    // the labels and for its sample line, and so appears twice in the list.
    for (cIQNFont* font : loaded) {
        fonts->ReleaseFont(font);
    }
    // Leaves the image pointers in placed without their holders, so it may only come once Run has
    // returned and no more frames are drawn.
    holders.clear();
    fonts->Shutdown();
    return code;
}
