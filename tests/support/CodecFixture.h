// The image codec for the tests: a framework whose COM object has loaded "Graven.dll",
// run in a child process so that the library's mapping and the process-wide counters start
// fresh; and image files written with the pack's writers.
#pragma once

#include "tests/support/ImageFixture.h"
#include "tools/imagewrite/ImageWrite.h"

#include <functional>
#include <string>
#include <vector>

namespace voxtest {

class CodecFixture : public ImageFixture {
protected:
    // In the child: the framework on a scripted display of that layout, its COM object
    // initialised and, with withCodec, "Graven.dll" added.
    bool StartCodec(u32 layout = plat::kLayout565, bool withCodec = true);
    // Frees the libraries and stops the framework.
    void StopCodec();
    // Runs body in a child; the child's test failures fail the test, with its output.
    void InChild(const std::function<void()>& body);
};

// Writes the picture in the named encoding (imagewrite::WriteEncoded) to a host path,
// making the folders on its way.
bool WriteImageFile(const std::string& hostPath, const imagewrite::sImage& image,
                    const std::string& encoding);

// A picture whose every pixel differs, with alphas from 0 to 255 when withAlpha, else 255.
imagewrite::sImage TestPicture(u32 width, u32 height, bool withAlpha);

// ImageMagick's reading of a ".bmp" or ".tga" file, as ARGB words from the top row; empty
// when it cannot read it.
std::vector<u32> MagickPixels(const std::string& hostPath);

// "C:\..." for a host path.
std::string WindowsPath(const std::string& hostPath);

} // namespace voxtest
