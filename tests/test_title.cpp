// The title picture: its decoder on small hand-made PCX files, the palette
// sent to the DAC, the stored picture itself, and the start-up around it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/title.h"
#include "platform/vga.h"
#include "tests/harness.h"
#include "tests/screen.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t ROW = VGA_SCREEN_WIDTH;

// A 256-colour PCX: a header, the given pixel bytes, marker 12, a palette
// whose entry i is (i, 255 - i, i / 2) unless the test sets it.
Bytes makePcx(const Bytes& pixels, const Bytes& palette = {}) {
    Bytes f(PCX_HEADER_SIZE, 0);
    f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8;
    f.insert(f.end(), pixels.begin(), pixels.end());
    f.push_back(12);
    for (int i = 0; i < 256; i++) {
        f.push_back(static_cast<uint8_t>(i));
        f.push_back(static_cast<uint8_t>(255 - i));
        f.push_back(static_cast<uint8_t>(i / 2));
    }
    for (size_t i = 0; i < palette.size() && i < 768; i++) f[f.size() - 768 + i] = palette[i];
    return f;
}

Bytes repeat(const Bytes& unit, int times) {
    Bytes out;
    for (int i = 0; i < times; i++) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

const Bytes& storedImage() {
    static const Bytes image(kTitleImage, kTitleImage + kTitleImage_size);
    return image;
}

Bytes decodeToScreen(const Bytes& file) {
    Bytes screen(VGA_SCREEN_SIZE, 0);
    decodePcxPixels(file.data(), file.size(), screen.data());
    return screen;
}

// Pixels expected on the screen: `count` bytes of `value` from `at`.
struct Span {
    size_t at;
    size_t count;
    uint8_t value;
};

struct DecodeCase {
    const char* name;
    Bytes pixels;
    std::vector<Span> expected;  // everything else stays 0
    size_t pixelCount;
    size_t endPastMarker;  // where reading stopped, counted from the marker
};

const Bytes kRowOf312 = {0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xC0 | 60, 1};  // 4*63 + 60

const DecodeCase kDecodeCases[] = {
    {"literal bytes land from row 17", {3, 4, 0xC1, 0xC8}, {{TITLE_START, 1, 3}, {TITLE_START + 1, 1, 4}, {TITLE_START + 2, 1, 0xC8}}, 3, 0},
    {"run of count 0 writes nothing and uses up its value", {0xC0, 7, 5}, {{TITLE_START, 1, 5}}, 1, 0},
    {"run of 63", {0xFF, 9}, {{TITLE_START, 63, 9}}, 63, 0},
    {"run crossing a row end goes on at column 0 of the next row",
     [] { Bytes b = kRowOf312; b.insert(b.end(), {0xC4, 9}); return b; }(),
     {{TITLE_START, 312, 1}, {TITLE_START + 312, 2, 9}, {TITLE_START + ROW, 2, 9}}, 316, 0},
    {"second row starts at column 0 after a whole row",
     [] { Bytes b = kRowOf312; b.insert(b.end(), {1, 1, 2}); return b; }(),
     {{TITLE_START, 314, 1}, {TITLE_START + ROW, 1, 2}}, 315, 0},
    {"run byte just before the marker takes the marker as its value", {5, 0xC3},
     {{TITLE_START, 1, 5}, {TITLE_START + 1, 3, 12}}, 4, 1},
    {"no pixel data", {}, {}, 0, 0},
};

TEST(TitleDecoder, HandMadeFiles) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.name);
        Bytes file = makePcx(c.pixels);
        Bytes screen(VGA_SCREEN_SIZE, 0);
        PcxDecodeResult r = decodePcxPixels(file.data(), file.size(), screen.data());
        Bytes expected(VGA_SCREEN_SIZE, 0);
        for (const Span& s : c.expected)
            for (size_t i = 0; i < s.count; i++) expected[s.at + i] = s.value;
        EXPECT_EQ(r.pixels, c.pixelCount);
        EXPECT_EQ(r.end, file.size() - PCX_PALETTE_TAIL + c.endPastMarker);
        EXPECT_TRUE(sameFrame(screen, expected, VGA_SCREEN_WIDTH));
    }
}

// More pixels than the screen holds, whether in many runs or ending in a run
// that crosses the last byte: the buffer is filled to its end, no further.
TEST(TitleDecoder, OverlongDataStaysInsideTheBuffer) {
    constexpr size_t GUARD = 512;
    constexpr size_t ROWS_THAT_FIT = VGA_SCREEN_HEIGHT - 17;
    const std::vector<Bytes> hostile = {
        repeat({0xFF, 7}, 1100),                  // 69300 pixels in runs
        repeat({7}, 64001),                       // 64001 single pixels
        [] { Bytes b = repeat({0xFF, 7}, 912); b.insert(b.end(), {0xFF, 7, 0xFF, 7}); return b; }(),
    };
    for (size_t k = 0; k < hostile.size(); k++) {
        SCOPED_TRACE("file " + std::to_string(k));
        Bytes file = makePcx(hostile[k]);
        Bytes buffer(VGA_SCREEN_SIZE + GUARD, 0xEE);
        std::fill(buffer.begin(), buffer.begin() + VGA_SCREEN_SIZE, 0);
        PcxDecodeResult r = decodePcxPixels(file.data(), file.size(), buffer.data());
        EXPECT_EQ(r.pixels, ROWS_THAT_FIT * TITLE_WIDTH);
        EXPECT_LE(r.end, file.size() - PCX_PALETTE_TAIL);
        for (size_t i = VGA_SCREEN_SIZE; i < buffer.size(); i++) ASSERT_EQ(buffer[i], 0xEE) << "written past the end at " << i;
        for (size_t i = 0; i < VGA_SCREEN_SIZE; i++) {
            bool inPicture = i >= TITLE_START && i % ROW < static_cast<size_t>(TITLE_WIDTH);
            ASSERT_EQ(buffer[i], inPicture ? 7 : 0) << "at row " << i / ROW << ", column " << i % ROW;
        }
    }
}

// A file too short for a header, a marker and a palette shows nothing; one
// just long enough gives its palette and no pixel.
TEST(TitleDecoder, ShortFilesShowNothing) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{127}, size_t{128}, size_t{896}, size_t{897}}) {
        SCOPED_TRACE("size " + std::to_string(size));
        Bytes file(size, 0xC5);  // every byte a run byte
        Bytes buffer(VGA_SCREEN_SIZE, 0);
        PcxDecodeResult r = decodePcxPixels(file.data(), file.size(), buffer.data());
        EXPECT_EQ(r.pixels, 0u);
        EXPECT_TRUE(buffer == Bytes(VGA_SCREEN_SIZE, 0));
        vgaReset();
        sendPcxPalette(file.data(), file.size());
        EXPECT_EQ(vgaDac[255][2], size >= 897 ? 0xC5 / 4 : 0);
    }
}

TEST(TitlePalette, ComponentsCutToSixBitsInOrder) {
    struct Case {
        int entry;
        uint8_t rgb[3];
        uint8_t dac[3];
    };
    const Case cases[] = {
        {0, {255, 4, 3}, {63, 1, 0}},
        {1, {3, 255, 4}, {0, 63, 1}},
        {128, {252, 251, 128}, {63, 62, 32}},
        {255, {0, 7, 8}, {0, 1, 2}},
    };
    Bytes palette(768, 0);
    for (const Case& c : cases)
        for (int k = 0; k < 3; k++) palette[c.entry * 3 + k] = c.rgb[k];
    Bytes file = makePcx({1}, palette);
    vgaReset();
    sendPcxPalette(file.data(), file.size());
    for (const Case& c : cases)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(vgaDac[c.entry][k], c.dac[k]) << "entry " << c.entry << " component " << k;
}

TEST(StoredTitle, HeaderAsThePcxLayoutWants) {
    const Bytes& f = storedImage();
    ASSERT_GE(f.size(), PCX_HEADER_SIZE + PCX_PALETTE_TAIL);
    Bytes expected(PCX_HEADER_SIZE, 0);
    const std::pair<size_t, uint8_t> fields[] = {
        {0, 10}, {1, 5}, {2, 1}, {3, 8}, {8, 313 & 0xFF}, {9, 313 >> 8}, {10, 175}, {12, 150}, {14, 150},
        {65, 1}, {66, 314 & 0xFF}, {67, 314 >> 8}, {68, 1},
    };
    for (auto [at, value] : fields) expected[at] = value;
    EXPECT_TRUE(Bytes(f.begin(), f.begin() + PCX_HEADER_SIZE) == expected);
    EXPECT_EQ(f[f.size() - PCX_PALETTE_TAIL], 12);
}

// The picture is exactly 314x176, coded row by row with no run crossing a
// row end, and sits in rows 17..192, columns 0..313 of the screen.
TEST(StoredTitle, DecodesToExactlyOnePictureInPlace) {
    const Bytes& f = storedImage();
    Bytes screen(VGA_SCREEN_SIZE, 0);
    PcxDecodeResult r = decodePcxPixels(f.data(), f.size(), screen.data());
    EXPECT_EQ(r.pixels, size_t{TITLE_WIDTH} * TITLE_HEIGHT);
    EXPECT_EQ(r.end, f.size() - PCX_PALETTE_TAIL);

    int column = 0;
    for (size_t pos = PCX_HEADER_SIZE; pos < r.end;) {
        int n = f[pos] >= 0xC0 ? f[pos] & 0x3F : 1;
        pos += f[pos] >= 0xC0 ? 2 : 1;
        ASSERT_LE(column + n, TITLE_WIDTH) << "a run crosses a row end at offset " << pos;
        column = (column + n) % TITLE_WIDTH;
    }

    for (size_t i = 0; i < VGA_SCREEN_SIZE; i++) {
        size_t row = i / ROW, col = i % ROW;
        if (row < 17 || row > 192 || col > 313) {
            ASSERT_EQ(screen[i], 0) << "row " << row << ", column " << col;
        }
    }
    // A real picture, not a flat fill: it uses many colours.
    std::vector<bool> used(256);
    for (uint8_t v : screen) used[v] = true;
    EXPECT_GE(std::count(used.begin(), used.end(), true), 100);
}

// An independent PCX reader gives the same colours for every pixel.
TEST(StoredTitle, ImageMagickReadsTheSamePixels) {
    const char* convert = "/usr/bin/convert";
    if (access(convert, X_OK) != 0) GTEST_SKIP() << "ImageMagick's /usr/bin/convert is not installed";
    const std::string pcx = std::string(BRAXO_SOURCE_DIR) + "/assets/title.pcx";
    const std::string raw = tempDir() + "/title.rgb";
    const std::string cmd = std::string(convert) + " '" + pcx + "' -depth 8 'rgb:" + raw + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Bytes theirs = readFile(raw);
    ASSERT_EQ(theirs.size(), size_t{TITLE_WIDTH} * TITLE_HEIGHT * 3);

    const Bytes& f = storedImage();
    Bytes screen = decodeToScreen(f);
    const uint8_t* palette = f.data() + f.size() - 768;
    for (int y = 0; y < TITLE_HEIGHT; y++)
        for (int x = 0; x < TITLE_WIDTH; x++) {
            uint8_t index = screen[TITLE_START + y * ROW + x];
            for (int k = 0; k < 3; k++)
                ASSERT_EQ(theirs[(y * TITLE_WIDTH + x) * 3 + k], palette[index * 3 + k])
                    << "pixel " << x << "," << y << " component " << k;
        }
}

TEST(StoredTitle, GeneratorRemakesTheCommittedFile) {
    const std::string generator = std::string(BRAXO_BINARY_DIR) + "/gen-title";
    if (access(generator.c_str(), X_OK) != 0) GTEST_SKIP() << "gen-title is not built at " << generator;
    const std::string out = tempDir() + "/title.pcx";
    ASSERT_EQ(std::system(("'" + generator + "' '" + out + "'").c_str()), 0);
    Bytes made = readFile(out);
    EXPECT_TRUE(made == readFile(std::string(BRAXO_SOURCE_DIR) + "/assets/title.pcx"))
        << "assets/title.pcx is not what tools/gen-title.cpp draws: run gen-title assets/title.pcx";
    EXPECT_TRUE(made == storedImage()) << "the program holds another picture than the generator draws";
}

// ---- Start-up, driven as a user would ----

// While the title waits for its key, the 320x200 screen and the DAC hold
// the stored picture and its palette.
TEST(TitleAtStartup, ShowsThePictureUntilAKey) {
    EXPECT_EQ(runEditor(""), 3);
    EXPECT_EQ(keysUsed(), 0u);
    EXPECT_EQ(vgaMode, VGA_MODE_320X200);
    EXPECT_TRUE(Bytes(vgaScreen, vgaScreen + VGA_SCREEN_SIZE) == decodeToScreen(storedImage()));
    const uint8_t* palette = kTitleImage + kTitleImage_size - 768;
    for (int i = 0; i < 256; i++)
        for (int k = 0; k < 3; k++) ASSERT_EQ(vgaDac[i][k], palette[i * 3 + k] >> 2) << "entry " << i;
}

// The title swallows exactly one key, whatever it is, then the editor's
// own display takes over; Ctrl-Q at the title does not end the program.
TEST(TitleAtStartup, TakesExactlyOneKey) {
    for (const std::string& keys : {" " + ctrl('Q'), ctrl('Q') + ctrl('Q')}) {
        SCOPED_TRACE(keys);
        EXPECT_EQ(runEditor(keys), 0);
        EXPECT_EQ(keysUsed(), 2u);
        EXPECT_EQ(vgaMode, VGA_MODE_GRAPHICS);
    }
    EXPECT_EQ(runEditor(ctrl('Q')), 3);
    EXPECT_EQ(keysUsed(), 1u);
    EXPECT_EQ(vgaMode, VGA_MODE_GRAPHICS);
}

void* failingAllocate(size_t, size_t) { return nullptr; }

struct FailingAllocation {
    void* (*saved)(size_t, size_t) = titleAllocate;
    FailingAllocation() { titleAllocate = failingAllocate; }
    ~FailingAllocation() { titleAllocate = saved; }
};

// Without its work buffer the picture is left out; the key wait and the
// rest of start-up go on.
TEST(TitleAtStartup, FailedAllocationSkipsThePicture) {
    FailingAllocation failing;
    EXPECT_EQ(runEditor(""), 3);
    EXPECT_EQ(vgaMode, VGA_MODE_320X200);
    EXPECT_TRUE(Bytes(vgaScreen, vgaScreen + VGA_SCREEN_SIZE) == Bytes(VGA_SCREEN_SIZE, 0));
    EXPECT_EQ(runEditor(ctrl('Q') + ctrl('Q')), 0);
    EXPECT_EQ(keysUsed(), 2u);
    EXPECT_EQ(vgaMode, VGA_MODE_GRAPHICS);
}

}  // namespace
