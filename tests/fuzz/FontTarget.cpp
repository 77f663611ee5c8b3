/*
 * Loads the input as a font by two classes and, for each that accepts it, runs measuring, line
 * breaking and drawing over one fixed text. The display they need is built once and kept for the
 * process, while the font file and the target buffer are renewed for each input. No result is
 * compared: the calls only have to get through whatever metrics the font holds.
 */
#include "FuzzTargets.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/graphics/QNFont.h"
#include "framework/graphics/QNFontCodePage.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "tests/support/ScriptedDisplay.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace voxfuzz {

namespace {

// One framework with a display over the scripted system for the whole run.
struct sDisplay {
    voxtest::cScriptedDisplay script;
    cQNFrameworkW95* framework = nullptr;
    bool ok = false;

    sDisplay() {
        // The driver is listed before the framework exists, so that the display finds it when Init
        // runs.
        script.drivers.push_back(voxtest::cScriptedDisplay::Primary({{640, 480, 16}}));
        framework = static_cast<cQNFrameworkW95*>(QNNewFramework());
        QNSetFramework(framework);
        cQNCommandLine line("\"C:\\Voxwright\\Voxwright\"");
        framework->SetCommandLine(&line);
        const sQNDisplayMode mode{640, 480, 16};
        // Mode and windowed state are requested first, because Init brings the display up with
        // them.
        framework->GetMemberDisplay()->SetRequestedMode(&mode);
        framework->GetMemberDisplay()->SetWindowed(true);
        ok = framework->GetMemberDisplay()->Init();
    }
};

sDisplay& Display() {
    // Never deleted, so no destructor runs at exit, when other statics may already be gone.
    static sDisplay* display = new sDisplay; // lives as long as the process
    return *display;
}

const std::string& HostFile() {
    // The lambda runs once, so the random folder is made a single time.
    static const std::string file = [] {
        std::random_device entropy;
        std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("voxfuzz-font-" + std::to_string(entropy()));
        std::filesystem::create_directories(folder);
        return (folder / "input.font").string();
    }();
    return file;
}

// Latin words, a line feed, blanks, marks, double-byte characters of each code page and a
// lead byte at the very end.
const char kText[] = "Wrap this &File && more\n  text-with hyphens \x88\x9F\x81\x41\x88\xA0 "
                     "\xA1\xA1\xA3\xAC \xA4\x40\xA1\x41 \xE9t\xE9 \x80\x88";

void Exercise(cIQNFont* font, cQNBuffer* target) {
    // Leaves out the terminating zero, which sizeof counts.
    const u32 n = sizeof kText - 1;
    font->GetTextWidth(kText, n);
    font->GetTextRect(kText, n);
    u32 count = 0;
    font->GetTrimmedWidth(kText, n, &count);
    // Covers a negative and a zero width, widths that may not hold a word, and one far wider than
    // the buffer.
    for (i32 width : {-1, 0, 1, 7, 40, 1000}) {
        font->FitChars(kText, static_cast<i32>(n), width);
        font->BreakLine(kText, static_cast<i32>(n), width);
        font->CountLines(kText, n, width);
    }
    font->MinWidthForHeight(kText, n, 48);
    font->GetLineHeight();

    const sQNRect rect{2, 1, 60, 46};
    // Lies within rect on all sides, so drawing has to be cut at each edge.
    const sQNRect clip{10, 5, 50, 40};
    font->DrawWrapped(target, &rect, kText, n);
    font->DrawWrapped(target, &rect, 9, kText, n, &clip);
    font->DrawWrappedClipped(target, &rect, kText, n);
    for (u32 align : {0u, 1u, 2u, 5u}) {
        font->DrawAligned(target, &rect, kText, n, align);
    }
    i32 x = 30;
    i32 y = 0;
    sQNRect bounds{};
    font->DrawFlow(target, &x, &y, &rect, &bounds, kText);
    // Starts left of the buffer, so the first characters fall outside it.
    font->DrawTextClipped(target, -5, 20, kText, n, &clip);
    font->DrawText(target, 3, 40, kText, n);
    cQNString s(kText);
    font->DrawString(target, 0, 10, &s, 0x1234u, 0x4321u);
    font->DrawAligned(target, &rect, &s, 0x0F0Fu, 1);
    // DrawMnemonic and DrawChar are called under a lock taken here; the calls above are made
    // without one.
    if (font->LockTarget(target)) {
        font->DrawMnemonic(target, 1, 30, &s);
        for (const char* p = kText; *p; ++p) {
            // Plain char may be signed: without the cast, \x88 would arrive as a negative number
            // instead of 0x88.
            font->DrawChar(target, 40, 30, static_cast<u8>(*p));
        }
        font->UnlockTarget(target);
    }
}

} // namespace

int FontTarget(const uint8_t* data, size_t size) {
    sDisplay& display = Display();
    // Without a display no buffer can be made, so inputs are passed over.
    if (!display.ok) {
        return 0;
    }
    {
        std::ofstream out(HostFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    cQNBuffer* target = nullptr;
    if (!display.framework->GetMemberDisplay()->CreateBuffer(&target)) {
        return 0;
    }
    if (target->Init(64, 48, sQNPixelFormat(4), nullptr, sQNZFormat{}, 0, false)) {
        cQNString path(HostFile());
        cQNFont bitmapped(&path, true);
        if (bitmapped.Init()) {
            Exercise(&bitmapped, target);
        }
        // Reads the same file again, whether or not the first class accepted it.
        cQNFontCodePage codePage(&path);
        if (codePage.Init()) {
            Exercise(&codePage, target);
        }
    }
    target->Release();
    return 0;
}

} // namespace voxfuzz
