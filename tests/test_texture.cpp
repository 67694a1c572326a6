// The texture command and browser, driven through the command loop with
// WAD files written here, the sample base.wad and real files of others.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/palette.h"
#include "core/world.h"
#include "platform/grx.h"
#include "tests/harness.h"
#include "tests/screen.h"
#include "tests/wad_files.h"
#include "view/panel.h"

namespace {

namespace fs = std::filesystem;

const std::string kQuit = ctrl('Q');

using namespace wadfiles;

std::string threeTextures() { return wad({palette(), texture("alpha"), texture("beta"), texture("gamma")}); }

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good()) << path;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A started editor whose WAD setting names `wadName` in the current
// directory, drawing with the distinct font, with two brushes, brush 1 and
// face 3 current, and brush 1's faces named face0..face5.
void startWith(const char* wadName) {
    startEditor();
    textStyle.txo_font = distinctFont();
    setField(worldSettings.wad, sizeof worldSettings.wad, wadName);
    editorState.brushCount = 2;
    editorState.currentBrush = 1;
    editorState.currentFace = 3;
    for (int f = 0; f < 6; f++) setField(brushes[1].texture[f], 16, ("face" + std::to_string(f)).c_str());
}

std::string faceName(int brush, int face) { return std::string(brushes[brush].texture[face], strnlen(brushes[brush].texture[face], 16)); }

// The browser's screen for a texture: black, the name white on black at
// (260, 5), the image over it from the top-left corner. Drawn with the
// drawing layer into the frame, which is given back as it was.
Frame browserFrame(const std::string& name, int nameLength, int w, int h, const std::string& pixels) {
    Frame saved = frameNow();
    GrFilledBox(0, 0, 639, 479, 0);
    GrTextOption white = textStyle;
    white.txo_fgcolor = 255;
    white.txo_bgcolor = 0;
    GrDrawString(name.data(), nameLength, 260, 5, &white);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) GrPlot(x, y, static_cast<uint8_t>(pixels[static_cast<size_t>(y * w + x)]));
    Frame expected = frameNow();
    std::memcpy(grFrame, saved.data(), saved.size());
    return expected;
}


// --- Key sequences through the command loop.

struct KeyCase {
    const char* label;
    char mode;            // 'F' or 'B'
    std::string keys;     // after the mode key
    const char* result;   // the name given, or null for no change
};

const KeyCase kKeyCases[] = {
    {"first browse shows lump 1, Enter takes it", 'F', "T\r\r", "alpha"},
    {"lower-case t", 'F', "t\r\r", "alpha"},
    {"Right then Enter", 'F', "T\r" + kRight + kEnter, "beta"},
    {"Right on the last lump stays", 'F', "T\r" + repeat(kRight, 5) + kEnter, "gamma"},
    {"Left on lump 1 stays", 'F', "T\r" + kLeft + kLeft + kEnter, "alpha"},
    {"Left steps back", 'F', "T\r" + kRight + kRight + kLeft + kEnter, "beta"},
    {"next browse starts where Enter left", 'F', "T\r" + kRight + kEnter + "T\r\r", "beta"},
    {"next browse starts where Escape left", 'F', "T\r" + kRight + kRight + kEsc + "T\r\r", "gamma"},
    {"Escape keeps the old name", 'F', "T\r" + kRight + kEsc, nullptr},
    {"Up, Down, letters, digits and other keys do not move", 'F',
     "T\r" + kRight + kUp + kDown + "aZ7 " + ext(59) + ext(71) + "\t" + kEnter, "beta"},
    {"Escape at the prompt opens the browser", 'F', "T\x1b" + kRight + kEnter, "beta"},
    {"typed name taken as typed", 'F', "Tstone_wall\r", "stone_wall"},
    {"typed name cut to 15", 'F', "Tabcdefghijklmnopq\r", "abcdefghijklmno"},
    {"typed and erased opens the browser", 'F', "Tab\b\b\r\r", "alpha"},
    {"Brush mode: chosen name on all six", 'B', "T\r" + kRight + kEnter, "beta"},
    {"Brush mode: typed name on all six", 'B', "Tstone\r", "stone"},
    {"Brush mode: Escape changes no face", 'B', "T\r" + kRight + kEsc, nullptr},
    {"Brush mode: Escape at the prompt opens the browser", 'B', "T\x1b\r", "alpha"},
};

class TextureKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TextureKeys, NamesTheRightFaces) {
    const KeyCase& c = GetParam();
    InTempDir in;
    writeFile("t.wad", threeTextures());
    startWith("t.wad");
    ASSERT_EQ(runLoop(std::string(1, c.mode) + c.keys + kQuit), 0);
    for (int f = 0; f < 6; f++) {
        std::string old = "face" + std::to_string(f);
        bool named = c.result && (c.mode == 'B' || f == 3);
        EXPECT_EQ(faceName(1, f), named ? c.result : old) << "face " << f;
        EXPECT_EQ(faceName(0, f), kDefaultTexture) << "brush 0 face " << f;
    }
    EXPECT_EQ(textStyle.txo_fgcolor, 0);
    EXPECT_EQ(textStyle.txo_bgcolor, 25);
}

INSTANTIATE_TEST_SUITE_P(Browser, TextureKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Outside Face and Brush mode T opens neither the prompt nor the browser:
// after T and Escape the loop has redrawn the very screen it showed before.
TEST(TextureCommand, OtherModesIgnoreT) {
    InTempDir in;
    writeFile("t.wad", threeTextures());
    for (char mode : {'M', 'V', 'L', 'E'}) {
        SCOPED_TRACE(std::string("mode ") + mode);
        startWith("t.wad");
        EXPECT_EQ(runLoop(std::string(1, mode)), 3);
        Frame before = frameNow();
        startWith("t.wad");
        EXPECT_EQ(runLoop(std::string(1, mode) + "t" + kEsc), 3);
        EXPECT_TRUE(sameFrame(frameNow(), before));
        EXPECT_EQ(faceName(1, 3), "face3");
    }
}

// A browse position kept from a longer WAD file is brought to the last
// lump of a shorter one, and stays there for the next call.
TEST(TextureBrowser, KeptPositionBroughtIntoShorterWad) {
    InTempDir in;
    writeFile("t.wad", threeTextures());
    writeFile("u.wad", wad({palette(), texture("solo")}));
    startWith("t.wad");
    ASSERT_EQ(runLoop("FT\r" + kRight + kRight + kEnter + kQuit), 0);
    EXPECT_EQ(faceName(1, 3), "gamma");
    setField(worldSettings.wad, sizeof worldSettings.wad, "u.wad");
    ASSERT_EQ(runLoop("T\r\r" + kQuit), 0);
    EXPECT_EQ(faceName(1, 3), "solo");
    setField(worldSettings.wad, sizeof worldSettings.wad, "t.wad");
    ASSERT_EQ(runLoop("T\r\r" + kQuit), 0);
    EXPECT_EQ(faceName(1, 3), "alpha");
}

// --- The picture, pixel by pixel, caught while the browser waits.

// An image with no symmetry, every pixel its own value.
std::string rampPixels(int w, int h, int seed) {
    std::string p;
    for (int i = 0; i < w * h; i++) p += static_cast<char>((i * 7 + seed) % 251 + 1);
    return p;
}

TEST(TextureBrowser, DrawsImageAndNameExactly) {
    InTempDir in;
    std::string small = rampPixels(5, 3, 0), wide = rampPixels(300, 20, 3), tiny = rampPixels(2, 2, 9);
    writeFile("t.wad", wad({palette(), texture("first", 5, 3, small), texture("widetexture", 300, 20, wide),
                            texture("abcdefghijklmnop", 2, 2, tiny)}));
    struct Step {
        std::string keys;
        Frame expected;
    };
    startWith("t.wad");
    const Step steps[] = {
        {"", browserFrame(name16("first"), 5, 5, 3, small)},
        // The wide image covers the name where they overlap.
        {kRight, browserFrame(name16("widetexture"), 11, 300, 20, wide)},
        {kRight + kUp + kDown + "x5" + ext(59), browserFrame(name16("widetexture"), 11, 300, 20, wide)},
        // A name filling all 16 bytes is drawn whole.
        {kRight + kRight, browserFrame("abcdefghijklmnop", 16, 2, 2, tiny)},
    };
    for (const Step& s : steps) {
        startWith("t.wad");
        EXPECT_EQ(runLoop("FT\r" + s.keys), 3);
        EXPECT_TRUE(sameFrame(frameNow(), s.expected));
    }
    startWith("t.wad");
    ASSERT_EQ(runLoop("FT\r" + repeat(kRight, 3) + kEnter + kQuit), 0);
    EXPECT_EQ(faceName(1, 3), "abcdefghijklmno");
}

// --- Broken files: refused with a message, or drawn within bounds.

struct BrokenCase {
    const char* label;
    std::string bytes;  // empty: no file at all
    bool refused;
    std::string shown;  // the name drawn
    const char* taken;  // the name Enter gives; null: no change
    int drawnW, drawnH; // the part of the image that lies in the file
    std::string drawn;
};

std::string hugeImage() {
    std::string lump = name16("huge");
    put32(lump, 0xFFFFFFFFu);
    put32(lump, 0xFFFFFFFFu);
    for (int i = 0; i < 4; i++) put32(lump, 40);
    return lump + rampPixels(10, 1, 1);
}

// A palette, then a lump of which only the first five bytes, its name,
// lie in the file: the directory stands in front of both.
std::string lumpCutAfterName() {
    std::string b = "WAD2";
    put32(b, 2);
    put32(b, 12);
    for (uint32_t pos : {76u, 76u + 768u}) {
        put32(b, pos);
        b += std::string(28, '\0');
    }
    return b + std::string(768, '\x07') + "short";
}

std::vector<BrokenCase> brokenCases() {
    std::string two = wad({palette(), texture("ok", 2, 2, "abcd")});
    // Its first row runs on to the end of the file, through the directory.
    std::string huge = wad({palette(), {hugeImage(), 0x44}});
    std::string hugeRow = huge.substr(12 + 768 + 40);
    return {
        {"missing file", "", true, "", nullptr, 0, 0, ""},
        {"shorter than a header", std::string("WAD2\x02\0\0\0", 8), true, "", nullptr, 0, 0, ""},
        {"one lump", wad({palette()}), true, "", nullptr, 0, 0, ""},
        {"no lumps", wad({}), true, "", nullptr, 0, 0, ""},
        {"negative lump count", wad({palette(), texture("x")}, -5), true, "", nullptr, 0, 0, ""},
        {"directory past the end", wad({palette(), texture("x")}, kTrueCount, 64), true, "", nullptr, 0, 0, ""},
        {"directory partly past the end", wad({palette(), texture("x")}, 3), true, "", nullptr, 0, 0, ""},
        {"negative directory offset", wad({palette(), texture("x")}, kTrueCount, -1000), true, "", nullptr, 0, 0, ""},
        {"a good two-lump file", two, false, "ok", "ok", 2, 2, "abcd"},
        {"huge width and height", huge, false, "huge", "huge", static_cast<int>(hugeRow.size()), 1, hugeRow},
        {"mip offset past the end", wad({palette(), {miptex("farmip", 2, 2, "abcd", 0x7FFFFFF0), 0x44}}), false,
         "farmip", "farmip", 0, 0, ""},
        {"16-character name", wad({palette(), texture("sixteen_letters!", 2, 2, "abcd")}), false,
         "sixteen_letters!", "sixteen_letters", 2, 2, "abcd"},
        {"lump past the end", withLumpPosition(two, 1u << 30), false, "", nullptr, 0, 0, ""},
        {"negative lump position", withLumpPosition(two, 0xFFFFFF00u), false, "", nullptr, 0, 0, ""},
        {"lump cut after its name", lumpCutAfterName(), false, "short", "short", 0, 0, ""},
    };
}

TEST(TextureBrowser, BrokenWadFiles) {
    for (const BrokenCase& c : brokenCases()) {
        SCOPED_TRACE(c.label);
        InTempDir in;
        if (!c.bytes.empty()) writeFile("b.wad", c.bytes);
        startWith("b.wad");
        // Caught waiting: at the message, or in the browser.
        EXPECT_EQ(runLoop("FT\r"), 3);
        if (c.refused) {
            Frame shown = frameNow();
            GrDrawString("No textures in WAD!   ", 22, 405, 460, &textStyle);
            EXPECT_TRUE(sameFrame(shown, frameNow())) << "the message is on screen";
        } else {
            EXPECT_TRUE(sameFrame(frameNow(), browserFrame(name16(c.shown), static_cast<int>(c.shown.size()), c.drawnW, c.drawnH, c.drawn)));
        }
        // The message swallows one key (B would switch to Brush mode).
        startWith("b.wad");
        ASSERT_EQ(runLoop("FT\r" + std::string(c.refused ? "B" : "\r") + kQuit), 0);
        EXPECT_EQ(editorState.mode, EditMode::Face);
        EXPECT_EQ(faceName(1, 3), c.taken ? c.taken : "face3");
        EXPECT_EQ(textStyle.txo_fgcolor, 0);
        EXPECT_EQ(textStyle.txo_bgcolor, 25);
    }
}

// --- Real WAD2 files made by other tools.

// Links the fixture in under a short name (it is read in place).
void linkFixture(const std::string& file) {
    fs::create_symlink(kWadFixtures + "/" + file, "x.wad");
}

// Steps through every lump with one browse per step: each starts where the
// last stopped, and its Enter gives the face the lump's own name.
void walkAllLumps(const std::vector<ListedLump>& listed) {
    startWith("x.wad");
    ASSERT_EQ(runLoop("F" + kQuit), 0);
    for (size_t i = 1; i < listed.size(); i++) {
        ASSERT_EQ(runLoop(std::string("T\r") + (i > 1 ? kRight : "") + kEnter + kQuit), 0);
        if (listed[i].miptex) {
            ASSERT_EQ(faceName(1, 3), listed[i].name) << "lump " << i;
        }
        ASSERT_LE(std::strlen(brushes[1].texture[3]), 15u);
    }
    ASSERT_EQ(runLoop("T\r" + kRight + kRight + kEnter + kQuit), 0);
    if (listed.back().miptex) {
        EXPECT_EQ(faceName(1, 3), listed.back().name) << "Right on the last lump stays";
    }
}

void expectLumpDrawn(const std::string& file, const std::vector<ListedLump>& listed, size_t lump) {
    SCOPED_TRACE("lump " + std::to_string(lump));
    const ListedLump& l = listed.at(lump);
    ASSERT_TRUE(l.miptex) << "the listing names a miptex here";
    std::string bytes = readFile(kWadFixtures + "/" + file);
    std::string pixels = bytes.substr(static_cast<size_t>(l.filePos + l.mip0), static_cast<size_t>(l.w * l.h));
    std::string rawName = bytes.substr(static_cast<size_t>(l.filePos), 16);
    startWith("x.wad");
    EXPECT_EQ(runLoop("FT\r" + repeat(kRight, static_cast<int>(lump) - 1)), 3);
    EXPECT_TRUE(sameFrame(frameNow(), browserFrame(rawName, static_cast<int>(l.name.size()), l.w, l.h, pixels)));
}

struct RealWad {
    const char* file;
    const char* listing;
    std::vector<size_t> drawnLumps;
};

const RealWad kRealWads[] = {
    {"ericw_hintskip.wad", "ericw_hintskip.txt", {1, 2, 3}},      // junk after the NULs
    {"lq_dev_legacy.wad", "lq_dev_legacy.txt", {1, 348, 395}},    // unsorted, 256x128
    {"lq_palette_first.wad", "lq_palette_first.txt", {1, 5, 6}},  // palette first, 256x128
    {"cr8_a_excerpt.wad", "cr8_a_excerpt.txt", {1}},
};

TEST(TextureBrowserRealFiles, BrowseEveryLumpAndDrawSome) {
    SKIP_WITHOUT_FIXTURES();
    for (const RealWad& r : kRealWads) {
        SCOPED_TRACE(r.file);
        InTempDir in;
        linkFixture(r.file);
        std::vector<ListedLump> listed = readListing(r.listing);
        ASSERT_GE(listed.size(), 2u);
        walkAllLumps(listed);
        for (size_t lump : r.drawnLumps) expectLumpDrawn(r.file, listed, lump);
    }
}

// Files that are no texture WADs: refused, or browsed within bounds.
TEST(TextureBrowserRealFiles, NonTextureAndMalformedFiles) {
    SKIP_WITHOUT_FIXTURES();
    {
        SCOPED_TRACE("lq1_gfx.wad");
        InTempDir in;
        linkFixture("lq1_gfx.wad");
        std::vector<ListedLump> listed = readListing("lq1_gfx.txt");
        ASSERT_EQ(listed.size(), 149u);
        walkAllLumps(listed);
    }
    const struct {
        const char* file;
        const char* taken;  // null: refused
    } malformed[] = {
        {"bad_magic.wad", nullptr},          {"directory_out_of_bounds.wad", nullptr},
        {"entry_count_too_large.wad", nullptr}, {"entry_out_of_bounds.wad", nullptr},
        {"skips_empty_entry_name.wad", "hello"}, {"too_small.wad", nullptr},
        {"wad3_empty.wad", nullptr},
    };
    for (const auto& m : malformed) {
        SCOPED_TRACE(m.file);
        InTempDir in;
        linkFixture(std::string("malformed/") + m.file);
        startWith("x.wad");
        // A refusal swallows the B; the browser takes it as a key that redraws.
        ASSERT_EQ(runLoop("FT\rB\r" + kQuit), 0);
        EXPECT_EQ(faceName(1, 3), m.taken ? m.taken : "face3");
        EXPECT_EQ(editorState.mode, EditMode::Face);
    }
}

// --- The sample texture file that comes with the editor.

TEST(SampleWad, PaletteFirstThenFullMiptexTextures) {
    std::string b = readFile(std::string(BRAXO_SOURCE_DIR) + "/assets/base.wad");
    ASSERT_GE(b.size(), 12u + 768u);
    EXPECT_EQ(b.substr(0, 4), "WAD2");
    uint32_t count = u32(b, 4), dir = u32(b, 8);
    ASSERT_EQ(static_cast<size_t>(dir) + 32u * count, b.size()) << "directory at the end";
    ASSERT_GE(count, 13u);
    EXPECT_EQ(u32(b, dir), 12u);
    EXPECT_EQ(u32(b, dir + 8), 768u);
    EXPECT_EQ(static_cast<uint8_t>(b[dir + 12]), 0x40);
    EXPECT_EQ(std::memcmp(b.data() + 12, kBuiltinPalette, 768), 0) << "the palette lump is the built-in palette";
    bool hasDefault = false;
    std::map<uint32_t, int> sizes;
    for (uint32_t i = 1; i < count; i++) {
        size_t e = dir + 32u * i;
        uint32_t pos = u32(b, e), size = u32(b, e + 8);
        SCOPED_TRACE("lump " + std::to_string(i));
        ASSERT_EQ(static_cast<uint8_t>(b[e + 12]), 0x44);
        std::string name = b.substr(pos, 16);
        ASSERT_NE(name.find('\0'), std::string::npos);
        name.resize(name.find('\0'));
        EXPECT_FALSE(name.empty());
        hasDefault |= name == kDefaultTexture;
        uint32_t w = u32(b, pos + 16), h = u32(b, pos + 20);
        EXPECT_TRUE(w == h && (w == 64 || w == 128)) << w << "x" << h;
        sizes[w]++;
        uint32_t expectedOffset = 40;
        for (uint32_t level = 0; level < 4; level++) {
            EXPECT_EQ(u32(b, pos + 24 + 4 * level), expectedOffset);
            expectedOffset += (w >> level) * (h >> level);
        }
        EXPECT_EQ(size, expectedOffset);
        EXPECT_LE(static_cast<size_t>(pos) + size, dir);
    }
    EXPECT_TRUE(hasDefault) << "a texture named " << kDefaultTexture;
    EXPECT_GT(sizes[64], 0);
    EXPECT_GT(sizes[128], 0);
}

TEST(SampleWad, BrowsesInTheAssetsFolder) {
    WorkIn assets(std::string(BRAXO_SOURCE_DIR) + "/assets");
    startWith("base.wad");
    ASSERT_EQ(runLoop("FT\r" + kRight + kEnter + kQuit), 0);
    std::string name = faceName(1, 3);
    EXPECT_NE(name, "face3");
    EXPECT_FALSE(name.empty());
}

}  // namespace
