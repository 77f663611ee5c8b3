/*
 * Loads the codec library into a test framework, runs test bodies in child processes, and supplies
 * pictures with an independent decoder to compare against. A test body passed to InChild brackets
 * its work with StartCodec and StopCodec, and its failures cross back to the parent as an exit
 * code and captured output. The free functions generate a picture, encode it to disk, name it as
 * the framework expects, and read it back through ImageMagick.
 */
#include "tests/support/CodecFixture.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "platform/PlatLibrary.h"
#include "tests/support/ChildProcess.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace voxtest {

bool CodecFixture::StartCodec(u32 layout, bool withCodec) {
    if (!StartImages(layout, false)) {
        return false;
    }
    if (withCodec && !m_framework->GetCOM()->GetInterface()->AddLibrary("Graven.dll")) {
        ADD_FAILURE() << "Graven.dll: " << plat::GetLastLibraryError();
        return false;
    }
    return true;
}

void CodecFixture::StopCodec() {
    if (m_framework) {
        // The COM object is reached through the framework, so it has to be shut down before Stop.
        m_framework->GetCOM()->GetInterface()->Shutdown();
    }
    Stop();
}

void CodecFixture::InChild(const std::function<void()>& body) {
    const ChildResult result = RunInChild([&] {
        body();
#ifdef __SANITIZE_ADDRESS__
        // The child ends without the leak check of a normal exit.
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the child leaks";
#endif
        // Failures recorded in the child's copy of the test state are invisible to the parent, so
        // they travel as exit code 1.
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    // The child's failure messages went to its redirected output, so they are repeated here. After
    // a signal both expectations fail, the second showing the signal number; an exception escaping
    // the body shows as status 98.
    EXPECT_TRUE(result.exited) << result.output << result.errorOut;
    EXPECT_EQ(result.status, 0) << result.output << result.errorOut;
}

bool WriteImageFile(const std::string& hostPath, const imagewrite::sImage& image,
                    const std::string& encoding) {
    std::vector<uint8_t> bytes;
    if (!imagewrite::WriteEncoded(image, encoding, &bytes)) {
        return false;
    }
    std::error_code error;
    // The error is not examined here: a folder that could not be made leaves the stream unopened,
    // and the function returns false.
    std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path(), error);
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings a late write error into the result; the destructor would swallow it.
    return static_cast<bool>(out.flush());
}

// Red grows with x and blue and alpha step with the pixel index, while green grows with y. Red and
// green alone tell all pixels apart up to 256 by 256.
imagewrite::sImage TestPicture(u32 width, u32 height, bool withAlpha) {
    imagewrite::sImage image(width, height);
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            const u32 i = y * width + x;
            // 37 is odd, so 256 consecutive pixels take all 256 alphas: pixel 0 gets 11, pixel 1
            // gets 48, pixel 7 gets 270 & 0xFF = 14.
            const u32 alpha = withAlpha ? (i * 37 + 11) & 0xFF : 0xFF;
            // With width 5, x = 2 gives red 510 / 4 = 127 and x = 4 gives 255. The max keeps a
            // width or height of 1 from dividing by zero.
            image.At(x, y) = alpha << 24 | ((x * 255) / std::max(1u, width - 1)) << 16 |
                             ((y * 255) / std::max(1u, height - 1)) << 8 | ((i * 53) & 0xFF);
        }
    }
    return image;
}

std::vector<u32> MagickPixels(const std::string& hostPath) {
    // ImageMagick leaves a Targa image's rows in the order they are stored and records its
    // origin as the orientation, which -auto-orient applies.
    const bool bitmap =
        hostPath.size() >= 4 && (hostPath.compare(hostPath.size() - 4, 4, ".bmp") == 0 ||
                                 hostPath.compare(hostPath.size() - 4, 4, ".BMP") == 0);
    // The prefix names the format outright instead of leaving it to detection; a path without a
    // bitmap ending is read as Targa.
    const std::string command = std::string("convert ") + (bitmap ? "bmp" : "tga") + ":'" +
                                hostPath + "' -auto-orient rgba:- 2>/dev/null";
    std::vector<u32> pixels;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return pixels;
    }
    unsigned char rgba[4];
    while (std::fread(rgba, 1, 4, pipe) == 4) {
        // The bytes arrive as R, G, B, A: 11 22 33 FF becomes 0xFF112233.
        pixels.push_back(static_cast<u32>(rgba[3]) << 24 | static_cast<u32>(rgba[0]) << 16 |
                         static_cast<u32>(rgba[1]) << 8 | rgba[2]);
    }
    pclose(pipe);
    return pixels;
}

// Expects an absolute path: "/tmp/a.bmp" becomes "C:\tmp\a.bmp", while "a.bmp" would become the
// drive-relative "C:a.bmp".
std::string WindowsPath(const std::string& hostPath) {
    std::string path = "C:" + hostPath;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

} // namespace voxtest
