// The codec through the COM object: "Graven.dll" loaded by name, its class and interface,
// reads of every encoding into the program's buffers, unloading while its images live,
// hostile paths and files, and file names in the program's code page.
#include "codec/GravenDecoder.h"
#include "codec/GravenImageCodec.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNLocale.h"
#include "framework/graphics/QNBuffer.h"
#include "platform/PlatLibrary.h"
#include "platform/PlatText.h"
#include "tests/support/CodecFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using voxtest::WindowsPath;

class GravenCodec : public voxtest::CodecFixture {
protected:
    // A failed creation is only an EXPECT here and gives back null, so callers assert on the
    // result. The caller owns the one reference and must release it before the library can report
    // itself unused.
    cIGravenImageCodec* NewCodec() {
        cIGravenImageCodec* codec = nullptr;
        EXPECT_TRUE(QNCOM()->CreateInstance(kCLSID_GravenImageCodec, kIID_IGravenImageCodec,
                                            reinterpret_cast<void**>(&codec)));
        return codec;
    }
};

// Looks in this process's own mapping list. The library is asked for as "Graven.dll" but is mapped
// from a file called Graven.so, and the slash in front keeps a longer name that merely ends the
// same way from matching.
bool GravenMapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("/Graven.so") != std::string::npos;
}

// The library's own answer, through a handle of the test's.
bool CanUnloadNow() {
    // This load is paired with the FreeLibrary below, so asking the question does not itself keep
    // the library mapped. A missing entry point gives the answer false.
    plat::LibraryHandle handle = plat::LoadLibrary("Graven.dll");
    auto entry = reinterpret_cast<bool (*)()>(plat::GetLibraryEntry(handle, "QNDllCanUnloadNow"));
    const bool answer = entry && entry();
    plat::FreeLibrary(handle);
    return answer;
}

// Expects 32-bit pixels. A failed lock gives an empty vector, which cannot equal the pixels of a
// real picture, so the caller's comparison fails instead of passing unnoticed.
std::vector<u32> BufferPixels(cQNBuffer* buffer) {
    std::vector<u32> pixels;
    if (!buffer->Lock(0x40)) {
        return pixels;
    }
    for (u32 y = 0; y < buffer->GetHeight(); ++y) {
        // The pitch is in bytes and may be larger than four times the width, so each row is found
        // by pitch and only its visible pixels are copied.
        const u32* row = reinterpret_cast<const u32*>(buffer->GetBits() + y * buffer->GetPitch());
        pixels.insert(pixels.end(), row, row + buffer->GetWidth());
    }
    buffer->Unlock(0x40);
    return pixels;
}

TEST_F(GravenCodec, TheLibraryMakesItsCodecAndReadsEveryEncodingIntoTheProgramsBuffers) {
    voxtest::TempFolder folder;
    InChild([&] {
        ASSERT_TRUE(StartCodec());
        ASSERT_TRUE(GravenMapped());
        cIQNCOM* com = QNCOM();
        void* out = reinterpret_cast<void*>(1);
        // An interface the class does not have must fail without leaving an object behind: a
        // leaked one would make the later CanUnloadNow check answer false.
        EXPECT_FALSE(com->CreateInstance(kCLSID_GravenImageCodec, 0x12345678, &out));
        cIQNUnknown* unknown = nullptr;
        ASSERT_TRUE(com->CreateInstance(kCLSID_GravenImageCodec, kIID_IQNUnknown,
                                        reinterpret_cast<void**>(&unknown)));
        // One live object is enough to hold the library, and its last release lets it go.
        EXPECT_FALSE(CanUnloadNow());
        unknown->Release();
        EXPECT_TRUE(CanUnloadNow());

        cIGravenImageCodec* codec = NewCodec();
        ASSERT_NE(codec, nullptr);
        EXPECT_FALSE(codec->Reserved1());
        EXPECT_FALSE(codec->Reserved2());
        std::vector<std::pair<cQNBuffer*, std::vector<u32>>> images;
        // Eleven pixels make the bitmap rows need padding: 33 bytes become 36 at 24 bits, and 11
        // become 12 at 8 bits. Unequal sides show a swapped width and height.
        const imagewrite::sImage picture = voxtest::TestPicture(11, 6, true);
        for (const char* encoding :
             {"bmp8", "bmp8-topdown", "bmp24", "bmp24-topdown", "bmp32", "bmp32-topdown", "tga24",
              "tga24-topleft", "tga24-rle", "tga24-rle-topleft", "tga32", "tga32-topleft",
              "tga32-rle", "tga32-rle-topleft"}) {
            // The first letter decides both the file extension and, further down, how alpha is
            // compared.
            const bool bitmap = encoding[0] == 'b';
            const std::string host = folder.Path() + "/" + encoding + (bitmap ? ".bmp" : ".tga");
            ASSERT_TRUE(voxtest::WriteImageFile(host, picture, encoding));
            cQNBuffer* image = nullptr;
            // Starts with nines, so the zeros expected for left and top can only have been written
            // by Read.
            sQNRect rect{9, 9, 9, 9};
            ASSERT_TRUE(codec->Read(cQNString(WindowsPath(host)), &image, &rect)) << encoding;
            ASSERT_NE(image, nullptr);
            sQNPixelFormat format;
            image->GetPixelFormat(&format);
            // The buffer's format is the same for all the encodings: files of 8 and 24 bits also
            // arrive as 32-bit pixels.
            EXPECT_EQ(format.code, 10u) << encoding;
            EXPECT_EQ(format.bits, 32u) << encoding;
            EXPECT_EQ(image->GetWidth(), 11u);
            EXPECT_EQ(image->GetHeight(), 6u);
            EXPECT_EQ(rect.left, 0);
            EXPECT_EQ(rect.top, 0);
            EXPECT_EQ(rect.right, 11);
            EXPECT_EQ(rect.bottom, 6);
            // One reference: a second one counts 2.
            EXPECT_EQ(image->AddRef(), 2u);
            EXPECT_EQ(image->Release(), 1u);
            std::vector<u32> expected = voxtest::MagickPixels(host);
            // Bitmaps are read as opaque, so the reference gets full alpha: 0x80445566 becomes
            // 0xFF445566. For Targa files the alpha must match as it is.
            if (bitmap) {
                for (u32& p : expected) {
                    p |= 0xFF000000u;
                }
            }
            EXPECT_EQ(BufferPixels(image), expected) << encoding;
            // The image's only reference is kept here until after the library has been unloaded.
            images.push_back({image, expected});
        }
        // Fourteen images are still held at this point, yet releasing the codec alone turns the
        // answer to true: images do not count as objects of the library.
        EXPECT_FALSE(CanUnloadNow());
        codec->Release();
        EXPECT_TRUE(CanUnloadNow());

        // Unloading leaves the images it made as they were; the next codec loads it again.
        com->UnloadUnusedLibraries();
        EXPECT_FALSE(GravenMapped());
        for (auto& [image, expected] : images) {
            EXPECT_EQ(BufferPixels(image), expected);
            image->Release();
        }
        cIGravenImageCodec* again = NewCodec();
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(GravenMapped());
        again->Release();
        StopCodec();
    });
}

TEST_F(GravenCodec, HostilePathsAndFilesGiveFalseAndNoImage) {
    voxtest::TempFolder folder;
    const std::string root = folder.Path();
    // A folder with an image's name: the path exists and the extension fits, but there is no file
    // to read.
    folder.MakeFolder("x.tga");
    folder.MakeFile("empty.bmp");
    folder.MakeFile("text.tga", "not an image at all, only some words");
    {
        std::vector<u8> bytes;
        ASSERT_TRUE(
            imagewrite::WriteEncoded(voxtest::TestPicture(4, 4, true), "tga32-rle", &bytes));
        // Loses only the tail of the packed pixels; the header is whole and still promises 4 x 4.
        bytes.resize(bytes.size() - 3);
        std::ofstream(root + "/cut.tga", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_TRUE(
        voxtest::WriteImageFile(root + "/good.tga", voxtest::TestPicture(4, 4, true), "tga32"));
    // The same bytes are read successfully below as good.tga, so the refusal of this copy comes
    // from its extension and not from its content.
    std::filesystem::copy_file(root + "/good.tga", root + "/good.png");
    // Above the codec's limit: a sparse file, read no further than its size.
    {
        std::ofstream huge(root + "/huge.bmp", std::ios::binary);
        huge << "BM";
    }
    // One byte over the limit; the cast makes the addition in 64 bits.
    std::filesystem::resize_file(root + "/huge.bmp", u64(kGravenMaxFileBytes) + 1);
    InChild([&] {
        ASSERT_TRUE(StartCodec());
        cIGravenImageCodec* codec = NewCodec();
        ASSERT_NE(codec, nullptr);
        for (const char* name :
             {"missing.tga", "x.tga", "empty.bmp", "text.tga", "cut.tga", "good.png", "huge.bmp"}) {
            // Starts as a non-null value, so finding null after a failed read proves that Read
            // cleared it.
            cQNBuffer* image = reinterpret_cast<cQNBuffer*>(1);
            EXPECT_FALSE(codec->Read(cQNString(WindowsPath(root + "/" + name)), &image, nullptr))
                << name;
            EXPECT_EQ(image, nullptr) << name;
        }
        cQNBuffer* image = nullptr;
        // Without a place for the image even a readable file is refused. The next line reads the
        // same file with a null rectangle, which is allowed.
        EXPECT_FALSE(codec->Read(cQNString(WindowsPath(root + "/good.tga")), nullptr, nullptr));
        ASSERT_TRUE(codec->Read(cQNString(WindowsPath(root + "/good.tga")), &image, nullptr));
        image->Release();
        codec->Release();
        // After eight failed reads and one good one, nothing but the codec may have been holding
        // the library.
        EXPECT_TRUE(CanUnloadNow());
        StopCodec();
    });
}

TEST_F(GravenCodec, FileNamesCrossInTheProgramsCodePage) {
    voxtest::TempFolder folder;
    // A folder named in Windows-1251: two Cyrillic letters.
    const std::string folderName = "\xC0\xE1";
    // On disk the folder has its UTF-8 name: bytes C0 E1 in code page 1251 are U+0410 and U+0431,
    // stored as D0 90 D0 B1. The path given to the codec keeps the two raw bytes, so it finds the
    // folder only if they are converted with the right code page.
    const std::string host =
        folder.Path() + "/" + plat::CodePageToUtf8(folderName, 1251) + "/wall.tga";
    ASSERT_TRUE(voxtest::WriteImageFile(host, voxtest::TestPicture(3, 3, true), "tga32"));
    const cQNString path(WindowsPath(folder.Path()) + "\\" + folderName + "\\wall.tga");
    InChild([&] {
        ASSERT_TRUE(StartCodec());
        cIGravenImageCodec* codec = NewCodec();
        ASSERT_NE(codec, nullptr);
        cQNBuffer* image = nullptr;
        // In Windows-1252 the same bytes name another folder.
        EXPECT_FALSE(codec->Read(path, &image, nullptr));
        cIQNLocale* locale = m_framework->GetLocale();
        locale->AddAvailableLanguage(kQNLanguageRussian);
        ASSERT_TRUE(locale->SetLanguage(kQNLanguageRussian));
        // The same codec and the same path now succeed, so the code page is looked up at the time
        // of the read and not fixed when the codec is made.
        ASSERT_TRUE(codec->Read(path, &image, nullptr));
        EXPECT_EQ(image->GetWidth(), 3u);
        image->Release();
        codec->Release();
        StopCodec();
    });
}

} // namespace
