// The texture library over folders written with the pack's writers: imports and their
// rectangles, flags and mip chains, serials and listing order, lookups, palette pages and
// their layout files, and the library without its codec or without a display.
#include "ModelSupport.h"

#include "editor/model/ImageResample.h"
#include "editor/model/TextureLibrary.h"
#include "framework/graphics/QNBuffer.h"
#include "platform/PlatSurface.h"
#include "tests/support/CodecFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using imagewrite::sImage;
using voxtest::WindowsPath;

// A folder path of the library: Windows-shaped with its closing separator.
cQNString Folder(const voxtest::TempFolder& root, const std::string& relative = "") {
    // The slash is added only for a non-empty relative part, so Folder(root) does not end up with
    // a doubled separator once the closing backslash follows.
    std::string path = WindowsPath(root.Path() + (relative.empty() ? "" : "/" + relative));
    // Callers append a bare file name straight to this text, as in Folder(root).Text() + "a.tga",
    // so the backslash has to stay at the end.
    return cQNString(path + "\\");
}

void Write(const voxtest::TempFolder& root, const std::string& relative, const sImage& image,
           const std::string& encoding) {
    // A fatal assertion in a helper returns from the helper only. The calling test is marked
    // failed but runs on, so a later import of the file may fail as well.
    ASSERT_TRUE(voxtest::WriteImageFile(root.Path() + "/" + relative, image, encoding));
}

sImage Opaque(u32 w, u32 h) {
    return voxtest::TestPicture(w, h, false);
}

// An entry without a texture gives an empty list, which lets a test compare the result directly
// instead of checking for null first.
std::vector<std::pair<u32, u32>> LevelSizes(const cTextureEntry* entry) {
    std::vector<std::pair<u32, u32>> sizes;
    plat::Texture* texture = entry->GetTexture();
    for (u32 j = 0; texture && j < texture->GetLevelCount(); ++j) {
        plat::TextureLevel level;
        EXPECT_TRUE(texture->GetLevelPixels(j, &level));
        sizes.push_back({level.width, level.height});
    }
    return sizes;
}

// Returns the pixels of level j packed without row padding, ready to compare with PixelsOf. A
// missing texture or a refused level gives an empty vector, which then fails the comparison
// against a real image.
std::vector<u32> LevelPixels(const cTextureEntry* entry, u32 j) {
    plat::TextureLevel level;
    std::vector<u32> pixels;
    if (!entry->GetTexture() || !entry->GetTexture()->GetLevelPixels(j, &level)) {
        return pixels;
    }
    for (u32 y = 0; y < level.height; ++y) {
        // Rows are found through the pitch, which may be larger than the visible row. Only width
        // pixels are copied from there, so padding stays out of the comparison.
        const u32* row = reinterpret_cast<const u32*>(level.bits + y * level.pitch);
        pixels.insert(pixels.end(), row, row + level.width);
    }
    return pixels;
}

bool SameRect(const sQNRect& a, const sQNRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Prints the edges in the order the expected rectangles are written in, left, top, right, bottom,
// so a failure message can be held against the table.
std::string RectText(const sQNRect& r) {
    return "{" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + "}";
}

class TextureLibrary : public voxtest::CodecFixture {};

TEST_F(TextureLibrary, ImportsGetTheirRectanglesFlagsAndAWholeMipChain) {
    voxtest::TempFolder root;
    sImage almostOpaque = Opaque(16, 16);
    // One pixel of 256 drops to alpha 249, and the case below expects flag 1 to be gone. Together
    // with the next picture this pins the threshold: a single pixel under 250 is enough to lose
    // the flag.
    almostOpaque.At(5, 9) = (almostOpaque.At(5, 9) & 0x00FFFFFFu) | 249u << 24;
    sImage fairlyOpaque = Opaque(16, 16);
    for (u32& p : fairlyOpaque.pixels) {
        // Alpha 250 over the whole picture still counts as opaque, so its case expects 4 | 1.
        p = (p & 0x00FFFFFFu) | 250u << 24;
    }
    // One import and what it must produce: clip is the expected clip rectangle, flags the expected
    // bits and levels the expected mip sizes from the top down.
    struct Case {
        const char* file;
        u32 category;
        sImage image;
        const char* encoding;
        sQNRect clip;
        u32 flags;
        std::vector<std::pair<u32, u32>> levels;
    };
    // In these cases .bmp files carry flag 2 and .tga files flag 4, with 1 added for opaque
    // pictures. Sizes halve with the remainder dropped, 75 to 37 to 18, and the chain stops at
    // width 2: 20 x 64 ends at 2 x 8, not 1 x 4, and a picture 1 wide has only its top level.
    // Clips depend on the category: 2 takes the lower left 32 x 32 of a 64 x 64 picture, 0 the
    // upper left 32 x 32, and 300 x 300 in category 4 is cut to 256 x 256.
    const std::vector<Case> cases = {
        {"wall.bmp",
         2,
         Opaque(64, 64),
         "bmp24",
         {0, 32, 32, 64},
         1 | 2,
         {{64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}}},
        {"roof.bmp",
         1,
         Opaque(20, 64),
         "bmp32",
         {0, 0, 20, 64},
         1 | 2,
         {{20, 64}, {10, 32}, {5, 16}, {2, 8}}},
        {"decal.tga",
         4,
         voxtest::TestPicture(300, 300, true),
         "tga32-rle",
         {0, 0, 256, 256},
         4,
         {{300, 300}, {150, 150}, {75, 75}, {37, 37}, {18, 18}, {9, 9}, {4, 4}, {2, 2}}},
        {"ground.tga",
         0,
         Opaque(64, 32),
         "tga24",
         {0, 0, 32, 32},
         4 | 1,
         {{64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}}},
        {"almost.tga",
         5,
         almostOpaque,
         "tga32",
         {0, 0, 16, 16},
         4,
         {{16, 16}, {8, 8}, {4, 4}, {2, 2}}},
        {"fairly.tga",
         5,
         fairlyOpaque,
         "tga32-topleft",
         {0, 0, 16, 16},
         4 | 1,
         {{16, 16}, {8, 8}, {4, 4}, {2, 2}}},
        {"thin.tga", 6, Opaque(1, 64), "tga24-rle", {0, 0, 1, 64}, 4 | 1, {{1, 64}}},
    };
    for (const Case& c : cases) {
        Write(root, c.file, c.image, c.encoding);
    }
    InChild([&] {
        ASSERT_TRUE(StartCodec());
        cTextureLibrary::ResetSerialsForTesting();
        cTextureLibrary library;
        for (const Case& c : cases) {
            ASSERT_TRUE(
                library.ImportImageFile(c.category, cQNString(Folder(root).Text() + c.file)))
                << c.file;
            // A new entry goes to the end of the list, so the last one belongs to the import just
            // made.
            const cTextureEntry* entry = library.GetEntries().back();
            EXPECT_EQ(entry->GetName().Text(), c.file);
            EXPECT_EQ(entry->GetCategory(), c.category) << c.file;
            EXPECT_TRUE(SameRect(entry->GetClipRect(), c.clip))
                << c.file << " " << RectText(entry->GetClipRect());
            const sQNRect whole{0, 0, static_cast<i32>(c.image.width),
                                static_cast<i32>(c.image.height)};
            // The source rectangle covers the whole picture even where the clip is cut: decal.tga
            // keeps 300 x 300 here beside its 256 x 256 clip.
            EXPECT_TRUE(SameRect(entry->GetSourceRect(), whole)) << c.file;
            EXPECT_EQ(entry->GetFlags(), c.flags) << c.file;
            EXPECT_EQ(entry->GetWidth(), static_cast<float>(c.image.width));
            // The comparison is exact, so the entry has to hold the same single precision quotient
            // as this division.
            EXPECT_EQ(entry->GetInverseHeight(), 1.0f / static_cast<float>(c.image.height));
            EXPECT_EQ(LevelSizes(entry), c.levels) << c.file;
            EXPECT_EQ(entry->GetSurface(), entry->GetTexture()->GetSurface());
            // Categories from 6 up are the user's. The table has both sides of the border, 5 in
            // almost.tga and 6 in thin.tga.
            EXPECT_EQ(entry->IsUserTexture(), c.category >= 6) << c.file;

            // The top is the image itself, every level the image filtered to its size.
            cQNBuffer* image = entry->GetImage();
            EXPECT_EQ(LevelPixels(entry, 0), modeltest::PixelsOf(image)) << c.file;
            for (u32 j = 1; j < c.levels.size(); ++j) {
                // The expected size is passed on unchanged, so odd steps such as 75 to 37 are
                // filtered to the rounded-down size and not by a scale factor.
                const auto [w, h] = c.levels[j];
                cQNBuffer* filtered = ResampleImage32ToSize(image, nullptr, w, h);
                ASSERT_NE(filtered, nullptr);
                EXPECT_EQ(LevelPixels(entry, j), modeltest::PixelsOf(filtered))
                    << c.file << " level " << j;
                // The resampled buffer belongs to the caller and is released once per level.
                filtered->Release();
            }
        }
        // A square power of two: each level is ResampleImage32 at 2^k / width.
        const cTextureEntry* wall = library.GetEntries().front();
        for (u32 j = 1; j < 6; ++j) {
            // The scales run from 32 / 64 = 0.5 down to 2 / 64 = 0.03125. These are exact as
            // floats, so both resampling functions can be expected to agree pixel for pixel.
            cQNBuffer* scaled =
                ResampleImage32(static_cast<float>(64 >> j) / 64.0f, wall->GetImage(), nullptr);
            ASSERT_NE(scaled, nullptr);
            EXPECT_EQ(LevelPixels(wall, j), modeltest::PixelsOf(scaled)) << j;
            scaled->Release();
        }
        library.DeleteAllEntries();
        StopCodec();
    });
}

TEST_F(TextureLibrary, CategoriesLoadInListingOrderWithSerialsAcrossThem) {
    voxtest::TempFolder root;
    Write(root, "Ground/b.tga", Opaque(8, 8), "tga24");
    Write(root, "Ground/A.bmp", Opaque(8, 8), "bmp24");
    Write(root, "Ground/c.Bmp", Opaque(8, 8), "bmp24"); // neither spelling: skipped
    Write(root, "Ground/Sub/x.tga", Opaque(8, 8), "tga32");
    Write(root, "Ground/Sub/Deeper/y.tga", Opaque(8, 8), "tga32"); // two levels down
    // The file has a texture's extension but cannot be decoded. It must leave no entry and use up
    // no serial, since the expected serials below run 1 to 4 without a gap.
    root.MakeFile("Ground/broken.tga", "no image");
    root.MakeFile("Ground/Zeta.plt", "0,0,\"a.bmp\"\r\n2,0,\"b.tga\"\r\n");
    root.MakeFile("Ground/a.PLT", "0,0,\"b.tga\"\r\n"); // the first layout of its folder
    root.MakeFile("Ground/Sub/Alpha.plt", "1,1,\"x.tga\"\r\n4,0,\"none.tga\"\r\n");
    Write(root, "Roofs/r.tga", Opaque(8, 8), "tga24");
    InChild([&] {
        ASSERT_TRUE(StartCodec());
        // The serial counter is shared by the libraries of a process, which is why it is reset
        // through a static call. Without it the exact ids below would depend on earlier imports.
        cTextureLibrary::ResetSerialsForTesting();
        cTextureLibrary library;
        EXPECT_TRUE(library.LoadTextureTable(cQNString("C:\\nowhere\\a.ovb"), cQNString("")));
        EXPECT_TRUE(library.LoadCategory(0, Folder(root, "Ground")));
        EXPECT_TRUE(library.LoadCategory(1, Folder(root, "Roofs")));
        // A folder that does not exist is no error: the call succeeds and the category stays
        // without entries or pages, as checked below.
        EXPECT_TRUE(library.LoadCategory(5, Folder(root, "Missing")));
        std::vector<std::pair<std::string, u32>> got;
        for (const cTextureEntry* entry : library.GetEntries()) {
            got.push_back({entry->GetName().Text(), entry->GetId()});
        }
        // An id holds the category in its top byte and the serial in the lower 24 bits. The serial
        // runs on from one category to the next, so r.tga in category 1 gets 0x01000004. A
        // folder's own files come before those of its subfolder, and A.bmp is listed in lower
        // case.
        const std::vector<std::pair<std::string, u32>> expected = {
            {"a.bmp", 0x000001}, {"b.tga", 0x000002}, {"x.tga", 0x000003}, {"r.tga", 0x01000004}};
        EXPECT_EQ(got, expected);
        EXPECT_EQ(library.EnumCategory(5, nullptr, nullptr), 0u);
        EXPECT_TRUE(library.GetCategory(5).pages.empty());

        // The first layout of each folder, pages sorted by name in byte order, each cell's
        // size from its texture's clip (16 x 16 for a name the library lacks).
        const std::vector<sPaletteLayout>& pages = library.GetCategory(0).pages;
        // One page comes from Ground and one from Ground/Sub. Page names keep their case, unlike
        // texture names, so "Alpha" sorts before "a" in byte order.
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[0].name.Text(), "Alpha");
        EXPECT_EQ(pages[1].name.Text(), "a");
        // Cells sit on a 16 pixel grid and the page reaches to the farthest edge of any cell. For
        // Alpha the unknown none.tga at column 4 ends at 4 * 16 + 16 = 80, and x.tga at row 1, 8
        // pixels high, ends at 16 + 8 = 24.
        EXPECT_EQ(pages[0].width, 4u * 16 + 16);
        EXPECT_EQ(pages[0].height, 16u + 8);
        // The only cell is the 8 x 8 b.tga at 0,0. Had Zeta.plt been read instead, column 2 would
        // have made the page 2 * 16 + 8 = 40 wide.
        EXPECT_EQ(pages[1].width, 8u);
        EXPECT_EQ(pages[1].height, 8u);
        StopCodec();
    });
}

TEST_F(TextureLibrary, LookupsByNameAndIdAndEntriesMadeElsewhere) {
    voxtest::TempFolder root;
    Write(root, "One/same.tga", Opaque(8, 8), "tga24");
    Write(root, "Two/same.tga", Opaque(4, 4), "tga24");
    Write(root, "Three/same.tga", Opaque(2, 2), "tga24");
    Write(root, "Three/other.tga", Opaque(2, 2), "tga24");
    InChild([&] {
        ASSERT_TRUE(StartCodec());
        cTextureLibrary::ResetSerialsForTesting();
        cTextureLibrary library;
        // Category 6 first (the user's table), then 1: the default table is asked first.
        ASSERT_TRUE(library.ImportImageFile(6, cQNString(Folder(root, "One").Text() + "same.tga")));
        ASSERT_TRUE(library.ImportImageFile(1, cQNString(Folder(root, "Two").Text() + "same.tga")));
        ASSERT_TRUE(
            library.ImportImageFile(3, cQNString(Folder(root, "Three").Text() + "other.tga")));
        const std::vector<cTextureEntry*>& entries = library.GetEntries();
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0]->GetId(), 0x06000001u);
        // A name that is already known shares its serial across categories and only the top byte
        // differs. The next new name, other.tga, therefore gets serial 2.
        EXPECT_EQ(entries[1]->GetId(), 0x01000001u); // the serial is kept
        EXPECT_EQ(entries[2]->GetId(), 0x03000002u);
        // Only the file name of the path counts. The answer is the category 1 entry although the
        // category 6 one was imported first.
        EXPECT_EQ(library.LookupIdByName(cQNString("D:\\anywhere\\same.tga")), 0x01000001u);
        // The argument is compared as it stands, while stored names are in lower case, so a name
        // with capitals is not found and gives 0.
        EXPECT_EQ(library.LookupIdByName(cQNString("same.TGA")), 0u);
        ASSERT_TRUE(
            library.ImportImageFile(2, cQNString(Folder(root, "Three").Text() + "same.tga")));
        EXPECT_EQ(library.GetEntries().back()->GetId(), 0x02000001u);
        // FindById compares the serial and ignores the category byte. Serial 1 gives the first
        // entry in the list for both ids, even though the second id is exactly that of entries[1],
        // and 0x77000002 still finds serial 2.
        EXPECT_EQ(library.FindById(0x06000001u), entries[0]);
        EXPECT_EQ(library.FindById(0x01000001u), entries[0]);
        EXPECT_EQ(library.FindById(0x77000002u), entries[2]);
        EXPECT_EQ(library.FindById(0x000000FFu), nullptr);
        // Unlike LookupIdByName, this takes the first entry in list order, so here the user's
        // entry wins over the default table's.
        EXPECT_EQ(library.FindByName(cQNString("same.tga")), entries[0]);
        EXPECT_EQ(library.FindByName(cQNString("Same.tga")), nullptr);

        // The categories' entries in list order, with the library and the context.
        struct sSeen {
            cTextureLibrary* library;
            std::vector<u32> ids;
        } seen{nullptr, {}};
        // The lambda captures nothing and reaches its results through the context pointer, so the
        // cast must name the same type as the object passed to EnumCategory.
        const auto remember = [](u32 id, cTextureLibrary* lib, void* context) {
            auto* s = static_cast<sSeen*>(context);
            s->library = lib;
            s->ids.push_back(id);
        };
        library.ImportImageFile(6, cQNString(Folder(root, "Three").Text() + "other.tga"));
        EXPECT_EQ(library.EnumCategory(6, remember, &seen), 2u);
        EXPECT_EQ(seen.library, &library);
        EXPECT_EQ(seen.ids, (std::vector<u32>{0x06000001u, 0x06000002u}));

        // Entries from elsewhere: a known name is refused and stays the caller's.
        cTextureEntry foreign;
        foreign.SetName(cQNString("same.tga"));
        cQNString name("x");
        // GetName goes by the entry itself and not by its name: foreign is called same.tga like a
        // listed entry, yet the string is emptied because the library does not hold it.
        library.GetName(name, &foreign);
        EXPECT_TRUE(name.IsEmpty());
        library.GetName(name, entries[1]);
        EXPECT_EQ(name.Text(), "same.tga");
        EXPECT_FALSE(library.AddIfNew(&foreign));
        EXPECT_FALSE(library.AddIfNew(nullptr));
        // Allocated with new because the library keeps it once AddIfNew returns true. The test
        // does not delete it and leaves that to DeleteAllEntries.
        auto* fresh = new cTextureEntry();
        fresh->SetName(cQNString("fresh.tga"));
        fresh->SetId(0x07000009u);
        EXPECT_TRUE(library.AddIfNew(fresh));
        EXPECT_EQ(library.FindByName(cQNString("fresh.tga")), fresh);
        library.DeleteAllEntries();
        EXPECT_TRUE(library.GetEntries().empty());
        StopCodec();
    });
}

TEST_F(TextureLibrary, EntriesReleaseWhatTheyReplaceAndWhatTheyHold) {
    voxtest::TempFolder root;
    Write(root, "a.tga", Opaque(32, 32), "tga32");
    Write(root, "b.tga", Opaque(16, 8), "tga32");
    InChild([&] {
        ASSERT_TRUE(StartCodec());
        cTextureLibrary library;
        ASSERT_TRUE(library.ImportImageFile(0, cQNString(Folder(root).Text() + "a.tga")));
        ASSERT_TRUE(library.ImportImageFile(0, cQNString(Folder(root).Text() + "b.tga")));
        cQNBuffer* first = library.GetEntries()[0]->GetImage();
        cQNBuffer* second = library.GetEntries()[1]->GetImage();
        // GetImage adds no reference of its own. These two keep the buffers alive for the counting
        // below and are given back at the end.
        first->AddRef();
        second->AddRef();
        {
            cTextureEntry entry;
            entry.SetImage(first);
            EXPECT_NE(entry.GetTexture(), nullptr);
            // AddRef returns the new count, so each pair of AddRef and Release reads the count and
            // leaves it as it was.
            EXPECT_EQ(first->AddRef(), 4u); // the library's, ours, the entry's and this one
            first->Release();
            // An additional reference taken here would show up below, where the count would be 4
            // instead of 3.
            entry.SetImage(first); // the same image again changes nothing
            entry.SetImage(second);
            EXPECT_EQ(entry.GetImage(), second);
            // The chain is rebuilt for the new picture: 16 x 8, 8 x 4, 4 x 2 and 2 x 1.
            EXPECT_EQ(LevelSizes(&entry).size(), 4u);
            EXPECT_EQ(first->AddRef(), 3u); // the entry let go of the first
            first->Release();
        } // destroyed outside the library: it lets go of the second and its chain
        // Three are the library's, the test's and this one. A fourth would mean that the destroyed
        // entry still held the image.
        EXPECT_EQ(second->AddRef(), 3u);
        second->Release();
        // Gives back the test's two references, so the library's are the last ones when its
        // entries are deleted.
        first->Release();
        second->Release();
        library.DeleteAllEntries();
        StopCodec();
    });
}

TEST_F(TextureLibrary, WithoutTheCodecImportsFailAndCategoriesStillLoad) {
    voxtest::TempFolder root;
    Write(root, "Walls/brick.tga", Opaque(8, 8), "tga24");
    Write(root, "Walls/stone.bmp", Opaque(8, 8), "bmp24");
    root.MakeFile("Walls/Walls.plt", "0,0,\"brick.tga\"\r\n3,1,\"stone.bmp\"\r\n");
    InChild([&] {
        ASSERT_TRUE(StartCodec(plat::kLayout565, false));
        cTextureLibrary library;
        EXPECT_FALSE(
            library.ImportImageFile(2, cQNString(Folder(root, "Walls").Text() + "brick.tga")));
        EXPECT_FALSE(
            library.ImportImageFile(2, cQNString(Folder(root, "Walls").Text() + "stone.bmp")));
        // Loading succeeds although neither picture can be imported, because the layout is read
        // independently of the textures.
        EXPECT_TRUE(library.LoadCategory(2, Folder(root, "Walls")));
        EXPECT_TRUE(library.GetEntries().empty());
        ASSERT_EQ(library.GetCategory(2).pages.size(), 1u);
        // With no entries, both cells fall back to 16 x 16. The one at 3,1 sets the page size, 64
        // x 32.
        EXPECT_EQ(library.GetCategory(2).pages[0].width, 3u * 16 + 16);
        EXPECT_EQ(library.GetCategory(2).pages[0].height, 16u + 16);
        StopCodec();
    });
}

TEST_F(TextureLibrary, AFolderWithOnlyALayoutGivesSixteenPixelCells) {
    voxtest::TempFolder root;
    root.MakeFile("Colors/Colors.plt",
                  "0,0,\"color 1,2,3\"\r\n1,0,\"color 4,5,6\"\r\n2,5,\"x\"\r\n");
    InChild([&] {
        ASSERT_TRUE(StartCodec());
        cTextureLibrary library;
        EXPECT_TRUE(library.LoadCategory(3, Folder(root, "Colors")));
        ASSERT_EQ(library.GetCategory(3).pages.size(), 1u);
        const sPaletteLayout& page = library.GetCategory(3).pages[0];
        EXPECT_EQ(page.name.Text(), "Colors");
        ASSERT_EQ(page.cells.size(), 3u);
        EXPECT_EQ(page.cells[1].name.Text(), "color 4,5,6");
        EXPECT_EQ(page.width, 48u);
        // The last cell, at column 2 and row 5, decides both sides: 2 * 16 + 16 = 48 and 5 * 16 +
        // 16 = 96.
        EXPECT_EQ(page.height, 96u);
        StopCodec();
    });
}

// Built on GraphicsTest instead of the codec fixture: the test calls no StartCodec and runs its
// body directly, not through InChild.
class TextureWithoutDisplay : public voxtest::GraphicsTest {};

TEST_F(TextureWithoutDisplay, EveryEntryExistsWithoutATexture) {
    // Buffers on the buffer system's own display, and no framework to ask for one.
    cQNBuffer* image = Make(16, 16, 10);
    image->AddRef(); // the caller's reference, as the display's CreateBuffer gives it
    cTextureLibrary library;
    // The last rectangle becomes the clip, cut from 300 to 256 on both sides. The name is put in
    // lower case here too, as it is for imported files.
    ASSERT_TRUE(library.CreateEntry(0x03000001u, 1 | 4, image, cQNString("Color 9,9,9"),
                                    {0, 0, 14, 14}, {0, 0, 300, 300}));
    const cTextureEntry* entry = library.GetEntries()[0];
    EXPECT_EQ(entry->GetImage(), image);
    // With no display there is no texture, and so no surface either, but the entry keeps its
    // image, name, flags and clip.
    EXPECT_EQ(entry->GetTexture(), nullptr);
    EXPECT_EQ(entry->GetSurface(), nullptr);
    EXPECT_EQ(entry->GetName().Text(), "color 9,9,9");
    EXPECT_EQ(entry->GetFlags(), 5u);
    EXPECT_TRUE(SameRect(entry->GetClipRect(), {0, 0, 256, 256}));
    library.DeleteAllEntries();
}

// ---- The layout files ---------------------------------------------------------------------

TEST(PaletteLayout, LinesParseIntoCellsAndMalformedLinesAreSkipped) {
    // The cells are column, row and name; an empty list means that no line was accepted. A line
    // needs exactly three parts, split at commas or equals signs outside quotes, and names come
    // out in lower case. Column and row keep only their low byte: 300 becomes 300 - 256 = 44, 257
    // becomes 1 and -1 becomes 255, while text that is no number reads as 0.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::tuple<u32, u32, std::string>> cells;
    } cases[] = {
        {"CR LF", "3,2,\"Brick.BMP\"\r\n", {{3, 2, "brick.bmp"}}},
        {"LF only", "3,2,\"Brick.BMP\"\n", {{3, 2, "brick.bmp"}}},
        {"no line end", "3,2,\"a\"", {{3, 2, "a"}}},
        {"several lines",
         "0,0,\"a.tga\"\r\n1,0,\"b.tga\"\r\n0,1,\"c.tga\"\r\n",
         {{0, 0, "a.tga"}, {1, 0, "b.tga"}, {0, 1, "c.tga"}}},
        {"commas and equals inside quotes",
         "4,1,\"color 232,220,244\"\r\n5,1,\"a=b\"\r\n",
         {{4, 1, "color 232,220,244"}, {5, 1, "a=b"}}},
        {"equals between the parts", "2=3=\"x.tga\"\r\n", {{2, 3, "x.tga"}}},
        {"blanks around the parts", "  7 ,\t8 ,  \"Name.tga\"  \r\n", {{7, 8, "name.tga"}}},
        {"an empty name", "1,1,\"\"\r\n", {{1, 1, ""}}},
        {"a name without quotes", "1,2,Plain.TGA\r\n", {{1, 2, "plain.tga"}}},
        {"a short name", "0,0,\"a\"\r\n0,1,ab\r\n", {{0, 0, "a"}, {0, 1, "ab"}}},
        {"two parts, then a good line", "1,2\r\n3,4,\"c\"\r\n", {{3, 4, "c"}}},
        {"four parts", "1,2,\"c\",9\r\n", {}},
        {"blank lines", "\r\n\n0,0,\"z\"\r\n\r\n", {{0, 0, "z"}}},
        {"a number above 255", "300,257,\"big\"\r\n", {{44, 1, "big"}}},
        {"no number", "x,-1,\"odd\"\r\n", {{0, 255, "odd"}}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        // A fresh vector for each case keeps the cells of one text out of the comparison for the
        // next.
        std::vector<sPaletteCell> cells;
        cTextureLibrary::ParsePaletteLayout(c.text.data(), c.text.size(), &cells);
        std::vector<std::tuple<u32, u32, std::string>> got;
        for (const sPaletteCell& cell : cells) {
            got.push_back({cell.column, cell.row, cell.name.Text()});
        }
        EXPECT_EQ(got, c.cells) << c.what;
    }
}

TEST(PaletteLayout, FilesGiveAPageNamedAfterThemUnlessMissingEmptyOrTooLarge) {
    voxtest::TempFolder root;
    root.MakeFile("Walls.plt", "0,0,\"a\"\r\n");
    root.MakeFile("Empty.plt", "");
    // The newlines are blank lines and make no cells. With the 9 bytes of the last line the file
    // is 10 bytes over the limit, and it is refused as a whole: no cells and no name.
    root.MakeFile("Huge.plt", std::string(kMaxPaletteLayoutBytes + 1, '\n') + "0,0,\"a\"\r\n");
    // The closing line is 9 bytes long with its CR LF, so the file is exactly
    // kMaxPaletteLayoutBytes, which is still accepted. Its only cell stands at the very end, so
    // the file must be read completely to find it.
    root.MakeFile("Limit.plt", std::string(kMaxPaletteLayoutBytes - 9, '\n') + "0,0,\"a\"\r\n");
    struct Case {
        const char* file;
        const char* name;
        size_t cells;
    } cases[] = {{"Walls.plt", "Walls", 1},
                 {"Empty.plt", "", 0},
                 {"Huge.plt", "", 0},
                 {"Limit.plt", "Limit", 1},
                 {"Missing.plt", "", 0}};
    for (const Case& c : cases) {
        sPaletteLayout page;
        cTextureLibrary::ReadPaletteLayout(page, cQNString(Folder(root).Text() + c.file));
        // The name is the file's without its extension and with its case kept. It stays empty when
        // the file is missing, empty or too large.
        EXPECT_EQ(page.name.Text(), c.name) << c.file;
        EXPECT_EQ(page.cells.size(), c.cells) << c.file;
    }
}

} // namespace
