// The WAD reader over bytes: the lookup of a miptex by name, the bounds it
// holds a picture to, the spans the browser draws from, and real files of
// others read through it.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <string>
#include <vector>

#include "core/world.h"
#include "files/wad.h"
#include "tests/file_test_util.h"
#include "tests/wad_files.h"

namespace {

using namespace wadfiles;

WadBytes bytesOf(const std::string& file) { return {reinterpret_cast<const uint8_t*>(file.data()), file.size()}; }

// Where the directory says lump `lump` starts.
size_t lumpStart(const std::string& file, size_t lump) { return u32(file, u32(file, 8) + 32 * lump); }

// The lookup's answer as offsets into the file, for readable failures:
// "none", or "WxH at OFFSET".
std::string found(const std::string& file, const std::string& name) {
    MiptexPicture picture{};
    if (!findMiptex(bytesOf(file), name.c_str(), picture)) return "none";
    return std::to_string(picture.width) + "x" + std::to_string(picture.height) + " at " +
           std::to_string(picture.pixels - bytesOf(file).data);
}

std::string pictureOf(const std::string& file, size_t lump, int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(lumpStart(file, lump) + 40);
}

// --- The lookup by name.

TEST(WadLookup, NamesCompareIgnoringCaseUpToTheNulOr16Bytes) {
    const std::string file = wad({palette(), texture("Stone", 2, 3), texture("stone", 1, 1),
                                  texture("sixteen_letters!", 2, 2), texture("*water1", 3, 1),
                                  {miptex(std::string("hint\0junkjunk", 13), 1, 2, "ab"), 0x44}});
    const struct {
        std::string query;
        int lump;  // -1: none
        int w, h;
    } cases[] = {
        {"Stone", 1, 2, 3},
        {"stone", 1, 2, 3},  // the first of two with that name
        {"STONE", 1, 2, 3},
        {"ston", -1, 0, 0},
        {"stones", -1, 0, 0},
        {"SIXTEEN_LETTERS!", 3, 2, 2},
        {"sixteen_letters!and more", 3, 2, 2},
        {"sixteen_letters", -1, 0, 0},
        {"*WATER1", 4, 3, 1},
        {"hint", 5, 1, 2},  // the junk after its NUL is no part of the name
        {std::string("hint\0zz", 7), 5, 1, 2},
        {"", -1, 0, 0},
        {"lump1", -1, 0, 0},  // the directory's name for lump 1, not the texture's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.query + "'");
        EXPECT_EQ(found(file, c.query), c.lump < 0 ? "none" : pictureOf(file, static_cast<size_t>(c.lump), c.w, c.h));
    }
}

// Field `field` of directory entry 1.
size_t entry1(const std::string& file, size_t field) { return u32(file, 8) + 32 + field; }
uint32_t toFileEnd(const std::string& file) { return static_cast<uint32_t>(file.size() - lumpStart(file, 1)); }

// Lump 1 named "tex" broken one way each: never found, and a good "tex"
// behind it is found in its place.
TEST(WadLookup, PictureMustLieWholeInsideItsLumpAndTheFile) {
    auto miptexLump = [](const std::string& data) { return Lump{data, 0x44}; };
    const Lump good = texture("tex", 2, 2, "abcd");
    using Patch = void (*)(std::string&);
    const struct {
        const char* label;
        Lump lump;
        Patch patch;  // of the directory entry; null: none
    } cases[] = {
        {"width 0", miptexLump(miptex("tex", 0, 2, "abcd")), nullptr},
        {"height 0", miptexLump(miptex("tex", 2, 0, "abcd")), nullptr},
        {"one pixel short of the picture", miptexLump(miptex("tex", 2, 2, "abc")), nullptr},
        {"picture offset past the lump", miptexLump(miptex("tex", 2, 2, "abcd", 45)), nullptr},
        {"picture offset near 2^32", miptexLump(miptex("tex", 2, 2, "abcd", 0xFFFFFFF0u)), nullptr},
        {"4-gigapixel picture", miptexLump(miptex("tex", 0xFFFFFFFFu, 0xFFFFFFFFu, "abcd")), nullptr},
        // Its one pixel would fit, over the header it cuts short.
        {"lump shorter than its header", miptexLump(miptex("tex", 1, 1, "", 0).substr(0, 39)), nullptr},
        {"compressed", good, [](std::string& f) { f[entry1(f, 13)] = 1; }},
        {"a picture lump, not a miptex", good, [](std::string& f) { f[entry1(f, 12)] = 0x42; }},
        {"lump past the end", good, [](std::string& f) { patch32(f, entry1(f, 0), 1u << 30); }},
        {"negative lump position", good, [](std::string& f) { patch32(f, entry1(f, 0), 0xFFFFFF00u); }},
        {"negative disk size", good, [](std::string& f) { patch32(f, entry1(f, 4), 0xFFFFFFFFu); }},
        {"lump one byte past the end of the file", good,
         [](std::string& f) { patch32(f, entry1(f, 4), toFileEnd(f) + 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string alone = wad({palette(), c.lump});
        std::string behind = wad({palette(), c.lump, good});
        if (c.patch) c.patch(alone), c.patch(behind);
        EXPECT_EQ(found(alone, "tex"), "none");
        EXPECT_EQ(found(behind, "tex"), pictureOf(behind, 2, 2, 2));
    }
    // The boundaries themselves: a lump may run to the very end of the file.
    std::string toEnd = wad({palette(), good});
    patch32(toEnd, entry1(toEnd, 4), toFileEnd(toEnd));
    EXPECT_EQ(found(toEnd, "tex"), pictureOf(toEnd, 1, 2, 2));
    EXPECT_EQ(found(wad({palette(), good}, 3), "tex"), "none") << "directory partly past the end";
}

// --- The bytes the browser draws a row from.

TEST(WadSpan, CutToTheFileAndNeverOutside) {
    const std::string file = "0123456789";
    const struct {
        long long pos, count;
        long long n;  // bytes given, from `pos`
    } cases[] = {
        {0, 4, 4}, {8, 4, 2}, {9, 1, 1}, {10, 1, 0}, {-1, 4, 0}, {3, 0, 0}, {3, -2, 0}, {1LL << 40, 5, 0},
        {0, LLONG_MAX, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pos) + "+" + std::to_string(c.count));
        const uint8_t* bytes = nullptr;
        ASSERT_EQ(wadSpan(bytesOf(file), c.pos, c.count, bytes), c.n);
        if (c.n > 0) {
            EXPECT_EQ(bytes, bytesOf(file).data + c.pos);
        }
    }
}

// --- Real files of others, against their listings.

TEST(WadRealFiles, EveryListedMiptexFoundByItsNameInAnyCase) {
    SKIP_WITHOUT_FIXTURES();
    const struct {
        const char* file;
        const char* listing;
    } files[] = {
        {"ericw_hintskip.wad", "ericw_hintskip.txt"},
        {"lq_dev_legacy.wad", "lq_dev_legacy.txt"},
        {"lq_palette_first.wad", "lq_palette_first.txt"},
        {"cr8_a_excerpt.wad", "cr8_a_excerpt.txt"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        std::vector<uint8_t> bytes = filetest::readBytes(kWadFixtures + "/" + f.file);
        std::string file(bytes.begin(), bytes.end());
        int miptexCount = 0;
        for (const ListedLump& l : readListing(f.listing)) {
            if (!l.miptex) continue;
            miptexCount++;
            SCOPED_TRACE(l.name);
            std::string upper = l.name;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            std::string expected = std::to_string(l.w) + "x" + std::to_string(l.h) + " at " +
                                   std::to_string(l.filePos + l.mip0);
            EXPECT_EQ(found(file, l.name), expected);
            EXPECT_EQ(found(file, upper), expected);
        }
        EXPECT_GT(miptexCount, 0);
    }
}

// The game's picture file: 148 status bar pictures and the raw character
// set under a miptex type, none of them a texture.
TEST(WadRealFiles, NoTextureInAFileOfPictures) {
    SKIP_WITHOUT_FIXTURES();
    std::vector<uint8_t> bytes = filetest::readBytes(kWadFixtures + "/lq1_gfx.wad");
    std::string file(bytes.begin(), bytes.end());
    std::vector<ListedLump> listed = readListing("lq1_gfx.txt");
    ASSERT_EQ(listed.size(), 149u);
    for (const ListedLump& l : listed) {
        // An empty name would be found nowhere, whatever the reader does.
        ASSERT_FALSE(l.entryName.empty()) << "lump at " << l.filePos;
        EXPECT_EQ(found(file, l.entryName), "none") << l.entryName;
    }
}

TEST(WadRealFiles, SampleWadHoldsTheDefaultTexture) {
    std::vector<uint8_t> bytes = filetest::readBytes(std::string(BRAXO_SOURCE_DIR) + "/assets/base.wad");
    MiptexPicture picture{};
    ASSERT_TRUE(findMiptex({bytes.data(), bytes.size()}, kDefaultTexture, picture));
    EXPECT_TRUE(picture.width == 64 || picture.width == 128) << picture.width;
    EXPECT_EQ(picture.height, picture.width);
}

}  // namespace
