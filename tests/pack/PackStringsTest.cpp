// The pack's English string table as the editor reads it: registered as the start-up
// registers it, fetched through the localised-string holder, measured in the pack's fonts.
#include "PackManifest.h"

#include "editor/app/EditorClassDirector.h"
#include "framework/core/QNCOMModule.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/graphics/QNFontManager.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/resources/QNDBSegmentIndexedFile.h"
#include "framework/resources/QNLocalizedString.h"
#include "framework/resources/QNStringResource.h"
#include "platform/PlatText.h"
#include "tests/support/ImageFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const u32 kStrings = 0x63DE4715;

// Every string a window, box or file of the editor fetches by id.
std::vector<u32> IdsTheEditorFetches() {
    std::vector<u32> ids = {0x15,  0x17, 0x33B, 0x25C, 0x25D, 0x646, 0x1D1, 0x1D2, 0x1AD, 0x1D5,
                            0x25F, 100,  101,   0x1A8, 0x1E0, 0x12D, 0x140, 0x2C2, 0x186, 0x187,
                            0x189, 420,  421,   422,   423,   427,   428,   460,   461,   463,
                            470,   471,  502,   503,   700,   701,   715,   716,   717,   718,
                            828,   21,   0x28,  0x29,  0x2A,  0x2C};
    const std::pair<u32, u32> ranges[] = {
        {0x194, 0x197}, {0x258, 0x25B}, {0x190, 0x193}, {0x142, 0x146}, {0x154, 0x157},
        {0x168, 0x16A}, {0x1CC, 0x1CF}, {520, 535},     {0x78, 0x7B},   {0x8C, 0x96},
        {0xA0, 0xA3},   {0xB4, 0xB7},   {0x320, 0x326}, {0x334, 0x33A}, {0x17C, 0x180}};
    for (const auto& [first, last] : ranges) {
        for (u32 id = first; id <= last; ++id) {
            ids.push_back(id);
        }
    }
    return ids;
}

// A row of the string source: id, text, then optionally arguments, font, room, where.
struct sSourceString {
    int line = 0;
    u32 id = 0;
    std::string text; // UTF-8, as written
    u32 arguments = 0;
    std::string font;
    std::string room;
};

std::vector<sSourceString> SourceStrings() {
    std::vector<sSourceString> out;
    for (const packtest::sRow& row : packtest::ReadTable("strings/English.tsv")) {
        sSourceString s;
        s.line = row.line;
        const std::vector<std::string>& f = row.fields;
        s.id = static_cast<u32>(std::stoul(f.at(0), nullptr, 0));
        s.text = f.at(1);
        s.arguments = f.size() > 2 && !f[2].empty() ? static_cast<u32>(std::stoul(f[2])) : 0;
        s.font = f.size() > 3 ? f[3] : "";
        s.room = f.size() > 4 ? f[4] : "";
        out.push_back(s);
    }
    return out;
}

class PackStrings : public voxtest::ImageFixture {
protected:
    void SetUp() override {
        ImageFixture::SetUp();
        ASSERT_TRUE(StartImages(plat::kLayout565));
        // The editor's classes (the string factory among them), entered once.
        static const bool entered = [] {
            QNCOMModule()->AddChild(GetEditorClassDirector());
            return true;
        }();
        (void)entered;
        // As the start-up registers it: the string factory for its type, the table as an
        // indexed segment file of the string group.
        ASSERT_TRUE(Manager()->RegisterFactory(kCLSID_QNStringResourceFactory, kQNResTypeString));
        auto* segment = new cQNDBSegmentIndexedFile();
        segment->AddRef();
        cQNString path(packtest::WindowsDataFolder() + "Res\\Text\\English\\VOXStringsMain.IXF");
        ASSERT_TRUE(segment->Open(kStrings, &path, true));
        ASSERT_TRUE(Manager()->AddSegment(segment));
        segment->Release();
    }

    // The text the table answers for the id; nullopt-like: false when it has none.
    bool Fetch(u32 id, std::string* out) {
        cQNLocalizedString string(id, kStrings);
        if (!string.IsValid()) {
            return false;
        }
        cQNString text = string.GetText();
        out->assign(text.Data(), text.Length());
        return true;
    }
};

TEST_F(PackStrings, EveryStringTheEditorFetchesIsThereAndNotEmpty) {
    for (u32 id : IdsTheEditorFetches()) {
        std::string text;
        EXPECT_TRUE(Fetch(id, &text) && !text.empty()) << "string " << id;
    }
    // Abort, Ignore and Retry keep the toolkit's own captions: no string answers the id
    // that stands for none.
    std::string none;
    EXPECT_FALSE(Fetch(0xFFFFFFFF, &none));
}

// Each text is stored in 1252 as written; only 716, 717 and 718 are formats, each with
// exactly one "%s" and no other "%" (the file dialog formats them with the file name).
TEST_F(PackStrings, TextsAreTheSourcesInTheirCodePageAndOnlyThreeAreFormats) {
    const std::set<u32> formats = {716, 717, 718};
    for (const sSourceString& s : SourceStrings()) {
        SCOPED_TRACE("strings/English.tsv:" + std::to_string(s.line));
        std::string stored;
        ASSERT_TRUE(Fetch(s.id, &stored));
        const std::string inCodePage = plat::Utf8ToCodePage(s.text, 1252);
        EXPECT_EQ(plat::CodePageToUtf8(inCodePage, 1252), s.text) << "not in code page 1252";
        if (s.text.find('\\') == std::string::npos) { // escapes are the builder's to turn
            EXPECT_EQ(stored, inCodePage);
        }
        const size_t percent = stored.find('%');
        if (formats.count(s.id)) {
            EXPECT_EQ(stored.find("%s"), percent);
            EXPECT_NE(percent, std::string::npos);
            EXPECT_EQ(stored.find('%', percent + 1), std::string::npos);
        } else {
            EXPECT_EQ(percent, std::string::npos) << "a \"%\" in a text that is not a format";
        }
    }
}

// Where a place fixes the room, the text fits it in the font it is drawn in: one line of
// "W" pixels, or wrapped into a "WxH" area. Fits within a quarter of their room are printed.
TEST_F(PackStrings, EveryTextFitsTheRoomItsPlaceGivesIt) {
    cQNFontManager& fonts = *m_framework->GetMemberFontManager();
    ASSERT_TRUE(fonts.Init());
    std::map<std::string, cIQNFont*> loaded;
    for (const sSourceString& s : SourceStrings()) {
        if (s.room.empty()) {
            continue;
        }
        SCOPED_TRACE("strings/English.tsv:" + std::to_string(s.line));
        cIQNFont*& font = loaded[s.font];
        if (!font) {
            cQNString path(packtest::WindowsDataFolder() + "Res\\Text\\English\\" + s.font);
            font = fonts.GetFontByFile(&path);
        }
        std::string text;
        int width = 0, height = 0;
        const bool area = std::sscanf(s.room.c_str(), "%dx%d", &width, &height) == 2;
        if (!font || !Fetch(s.id, &text) || width <= 0) {
            ADD_FAILURE() << "no font " << s.font << ", no string or no room " << s.room;
            continue;
        }
        const u32 n = static_cast<u32>(text.size());
        const i32 used = font->GetTextWidth(text.c_str(), n);
        if (area) {
            const i32 lines = font->CountLines(text.c_str(), n, width);
            EXPECT_LE(lines * font->GetLineHeight(), height)
                << text << ": " << lines << " lines of " << font->GetLineHeight();
        } else {
            EXPECT_LE(used, width) << text << " in " << s.font;
            if (used * 4 > width * 3) {
                std::printf("tight: string 0x%X \"%s\" %d of %d in %s\n", s.id, s.text.c_str(),
                            used, width, s.font.c_str());
            }
        }
    }
    for (auto& [name, font] : loaded) {
        if (font) {
            fonts.ReleaseFont(font);
        }
    }
}

} // namespace
