// A framework with a display over the scripted system, in 5-6-5 or 5-5-5 (the test's
// parameter), with font files written into a folder of its own and targets to draw on.
#pragma once

#include "framework/graphics/QNFont.h"
#include "framework/graphics/QNFontCodePage.h"
#include "framework/graphics/QNFontManager.h"
#include "tests/support/DisplayFixture.h"
#include "tests/support/FontFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace voxtest {

using i64 = std::int64_t;

class FontFixture : public DisplayFixture, public ::testing::WithParamInterface<u32> {
protected:
    void SetUp() override;
    void TearDown() override;

    // The display's 16-bit layout code (7 or 5).
    u32 Layout() const { return m_layout; }
    cQNFontManager& Fonts() { return *m_framework->GetMemberFontManager(); }

    // Writes bytes into the folder and answers the file's path.
    std::string WriteFont(const std::string& name, const std::vector<u8>& bytes);
    // A bitmapped font read by Init from the bytes, or null when Init fails; destroyed at
    // the end.
    cQNFont* LoadFbf(const std::vector<u8>& bytes);
    cQNFontCodePage* LoadFon(const std::vector<u8>& bytes, u32 style = 0, u32 colour = 0);
    // A 16-bit target of the display's layout filled with background, released at the end.
    cQNBuffer* Target(u32 width, u32 height, u16 background);
    std::vector<u16> Pixels(cQNBuffer* buffer);

    // A 5-6-5 value in the display's layout.
    u16 FromFile(u16 value565) const;

private:
    u32 m_layout = 7;
    std::unique_ptr<TempFolder> m_folder;
    int m_files = 0;
    std::vector<cIQNFont*> m_fonts;
    std::vector<cQNBuffer*> m_targets;
};

// What a target should hold: a picture of width x height values.
struct sPicture {
    u32 width = 0;
    u32 height = 0;
    std::vector<u16> pixels;

    sPicture(u32 w, u32 h, u16 background) : width(w), height(h), pixels(w * h, background) {}
    void Put(i64 x, i64 y, u16 v) {
        if (x >= 0 && y >= 0 && x < static_cast<i64>(width) && y < static_cast<i64>(height)) {
            pixels[static_cast<size_t>(y) * width + static_cast<size_t>(x)] = v;
        }
    }
};

} // namespace voxtest
