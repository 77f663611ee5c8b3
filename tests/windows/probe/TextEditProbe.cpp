// Opens the display in an 800 x 600 window at 16 bits with a focused text edit and a combo
// box of five items, in the tests' bitmapped font and button art, over a panel that logs
// every notification with the edit's text (in hexadecimal) and the combo's selection.
// After the first frame it prints "ready edit L T R B combo L T R B"; on SIGUSR1 it writes
// the edit's rectangle of the display buffer as a PPM file and prints "dumped". Runs until
// the quit message (SIGTERM).
//   text_edit_probe DUMP.ppm
//   text_edit_probe compare SHOT.ppm DUMP.ppm
#include "tests/display/PpmImages.h"
#include "tests/display/ProbeDisplay.h"
#include "tests/support/FontFiles.h"

#include "framework/core/QNCOM.h"
#include "framework/graphics/QNFontManager.h"
#include "framework/windows/QNWinComboBox.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinResourceManager.h"
#include "framework/windows/QNWinTextEdit.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::atomic<bool> g_dump{false};

void OnDumpSignal(int) {
    g_dump = true;
}

std::string Hex(const std::string& text) {
    std::string out;
    char byte[4];
    for (unsigned char c : text) {
        std::snprintf(byte, sizeof byte, "%s%02X", out.empty() ? "" : " ", c);
        out += byte;
    }
    return out;
}

// The background: fills with its colour and logs what its children tell it.
class cLogPanel : public cQNWin {
public:
    bool Draw() override {
        cQNBuffer* target = GetDrawTarget();
        if (target && target->Lock(1)) {
            target->FillRect(GetColor(), &GetDrawRectRef(), nullptr);
            target->Unlock(1);
        }
        return true;
    }
    bool OnNotify(u32 code, QNWord) override {
        std::printf("notify %u\n", code);
        if (code == kQNEditChanged && edit) {
            std::printf("text %s\n", Hex(edit->GetTextRef().Text()).c_str());
        }
        if (code == kQNComboSelChangedId && combo) {
            cQNString text;
            combo->GetTextEdit()->GetText(&text);
            std::printf("selection %d %s\n", combo->GetSelection(), text.c_str());
        }
        std::fflush(stdout);
        return true;
    }
    cQNWinTextEdit* edit = nullptr;
    cQNWinComboBox* combo = nullptr;
};

void PrintRect(const char* name, const sQNRect& r) {
    std::printf(" %s %d %d %d %d", name, r.left, r.top, r.right, r.bottom);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "compare") {
        return ComparePpm("text_edit_probe", argv[2], argv[3]);
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DUMP.ppm | %s compare SHOT.ppm DUMP.ppm\n", argv[0],
                     argv[0]);
        return 2;
    }
    const std::string dumpPath = argv[1];
    cProbeDisplay probe(argc, argv, {800, 600, 16}, true);
    if (!probe.Started()) {
        std::fprintf(stderr, "the display did not start\n");
        return 3;
    }
    std::signal(SIGUSR1, OnDumpSignal);
    cQNFrameworkW95* framework = probe.Framework();
    framework->GetCOM()->Initialize();
    cQNWinManager::GetInstance()->Startup();
    cQNDisplayW95* display = probe.Display();
    cQNWinMainW95* root = framework->GetMainWindowObject();

    // The tests' font, from a file beside the dump.
    const std::string fontPath = dumpPath + ".fbf";
    if (!voxtest::WriteFileBytes(fontPath, voxtest::MakeTestFbf(2).Bytes())) {
        std::fprintf(stderr, "the font cannot be written\n");
        return 4;
    }
    cQNFontManager* fonts = framework->GetMemberFontManager();
    fonts->Init();
    cQNString name(fontPath);
    cIQNFont* font = fonts->GetFontByFile(&name);
    if (!font) {
        std::fprintf(stderr, "the font cannot be read\n");
        return 4;
    }
    cQNWinResourceManager* resources = cQNWinResourceManager::GetInstance();
    resources->Init();
    resources->SetFont(0, font);
    // The combo's button: four parts of 16 x 16, each in its own colour.
    cQNBuffer* strip = nullptr;
    display->CreateBuffer(&strip);
    strip->Init(64, 16, sQNPixelFormat(4), nullptr, sQNZFormat{0}, 0, false);
    const u32 parts[4] = {display->MakeColor(64, 64, 64), display->MakeColor(0, 128, 248),
                          display->MakeColor(248, 128, 0), display->MakeColor(248, 0, 248)};
    if (strip->Lock(1)) {
        for (i32 k = 0; k < 4; ++k) {
            const sQNRect part{k * 16, 0, k * 16 + 16, 16};
            strip->FillRect(parts[k], &part, nullptr);
        }
        strip->Unlock(1);
    }
    resources->SetImage(10, strip);

    auto* panel = new cLogPanel();
    panel->SetColor(display->MakeColor(40, 80, 40));
    panel->SetRect(0, 0, 800, 600);
    root->AddChild(panel);
    auto* edit = new cQNWinTextEdit(true);
    edit->SetColor(display->MakeColor(248, 248, 224));
    edit->SetRect(100, 100, 400, 124);
    panel->AddChild(edit);
    panel->edit = edit;
    auto* combo = new cQNWinComboBox(true);
    for (const char* item : {"Red", "Green", "Blue", "Cyan", "Pink"}) {
        combo->InsertString(item, -2);
    }
    combo->SetColor(display->MakeColor(224, 224, 248));
    combo->SetHighlightColor(display->MakeColor(248, 200, 0));
    panel->AddChild(combo);
    combo->SetRect(100, 200, 400, 216);
    panel->combo = combo;
    edit->SetFocus();

    const i32 code = probe.Run(
        [&] {
            if (g_dump.exchange(false)) {
                const bool written =
                    WritePpm(dumpPath.c_str(), display, probe.Buffer(), edit->GetAbsRectRef());
                std::printf(written ? "dumped\n" : "not dumped\n");
                std::fflush(stdout);
            }
        },
        [&] {
            std::printf("ready");
            PrintRect("edit", edit->GetAbsRectRef());
            PrintRect("combo", combo->GetAbsRectRef());
            std::printf("\n");
            std::fflush(stdout);
            return true;
        });
    resources->Shutdown();
    strip->Release();
    unlink(fontPath.c_str());
    return code;
}
