/*
 * Loads fonts from bytes through real files and gives tests 16-bit targets to draw them on. The
 * fixture owns what it hands out: loaded fonts and targets are kept in lists, and TearDown frees
 * them before the display goes. SetUp must have started the display before a target is asked for.
 */
#include "tests/support/FontFixture.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNPixelFormat.h"

namespace voxtest {

void FontFixture::SetUp() {
    DisplayFixture::SetUp();
    // The layout is set before Start, and the check at the end of SetUp proves the display took it
    // up.
    m_script->layout = GetParam();
    m_layout = GetParam() == plat::kLayout555 ? 5 : 7;
    m_folder = std::make_unique<TempFolder>();
    ASSERT_TRUE(Start({}));
    sQNPixelFormat format;
    Display().GetPixelFormat(&format);
    ASSERT_EQ(format.code, m_layout);
}

void FontFixture::TearDown() {
    // The font service stops before the display, as the service list stops them.
    if (m_framework) {
        Fonts().Shutdown();
    }
    for (cIQNFont* font : m_fonts) {
        delete font;
    }
    m_fonts.clear();
    for (cQNBuffer* target : m_targets) {
        target->Release();
    }
    m_targets.clear();
    DisplayFixture::TearDown();
    m_folder.reset();
}

std::string FontFixture::WriteFont(const std::string& name, const std::vector<u8>& bytes) {
    const std::string path = m_folder->Path() + "/" + name;
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return path;
}

cQNFont* FontFixture::LoadFbf(const std::vector<u8>& bytes) {
    // The counter gives each load a file name of its own, so a later font does not overwrite an
    // earlier one's file.
    cQNString path(WriteFont("font" + std::to_string(++m_files) + ".fbf", bytes));
    auto* font = new cQNFont(&path, true);
    // A font that fails Init is deleted here and not listed, so TearDown cannot delete it twice.
    if (!font->Init()) {
        delete font;
        return nullptr;
    }
    m_fonts.push_back(font);
    return font;
}

namespace {

// A font read from a file with the style and colour of a description.
class cStyledFontCodePage : public cQNFontCodePage {
public:
    cStyledFontCodePage(cIQNString* path, u32 style, u32 colour) : cQNFontCodePage(path) {
        // Set in the constructor so that both are in place when Init runs.
        m_style = style;
        m_colour = colour;
    }
};

} // namespace

cQNFontCodePage* FontFixture::LoadFon(const std::vector<u8>& bytes, u32 style, u32 colour) {
    cQNString path(WriteFont("font" + std::to_string(++m_files) + ".fon", bytes));
    auto* font = new cStyledFontCodePage(&path, style, colour);
    if (!font->Init()) {
        delete font;
        return nullptr;
    }
    m_fonts.push_back(font);
    return font;
}

cQNBuffer* FontFixture::Target(u32 width, u32 height, u16 background) {
    cQNBuffer* target = nullptr;
    EXPECT_TRUE(Display().CreateBuffer(&target));
    EXPECT_TRUE(target->Init(width, height, sQNPixelFormat(4), nullptr, sQNZFormat{}, 0, false));
    EXPECT_TRUE(target->Lock(1));
    target->FillAll(background, nullptr);
    target->Unlock(1);
    m_targets.push_back(target);
    return target;
}

std::vector<u16> FontFixture::Pixels(cQNBuffer* buffer) {
    std::vector<u16> out;
    EXPECT_TRUE(buffer->Lock(0x80));
    for (u32 y = 0; y < buffer->GetHeight(); ++y) {
        for (u32 x = 0; x < buffer->GetWidth(); ++x) {
            // Pixels go in row by row, so (x, y) ends up at y * width + x, as in sPicture.
            out.push_back(static_cast<u16>(buffer->GetPixel(x, y)));
        }
    }
    EXPECT_TRUE(buffer->Unlock(0x80));
    return out;
}

u16 FontFixture::FromFile(u16 value565) const {
    // Converts the parameter, a copy, in place from 5-6-5 (code 7) to the display's layout.
    QNConvertPixel16(&value565, 7, m_layout);
    return value565;
}

} // namespace voxtest
