// The screenshot PNG read back with libpng: indexed, the palette as set,
// every pixel where it belongs, in both display modes; and a failed write
// that leaves nothing behind; truecolour pictures the same way.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/grx.h"
#include "platform/screenshot.h"
#include "platform/vga.h"
#include "tests/harness.h"
#include "tests/png_files.h"
#include "tests/screen.h"

namespace {

using pngfiles::ReadPng;
using pngfiles::readPng;

// No symmetry: a flip, a transpose or a shifted row changes many pixels.
uint8_t pattern(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13 + (x * y) / 5); }

void expectPicture(const ReadPng& r, int width, int height, const uint8_t* pixels, const uint8_t (*rgb)[3]) {
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.width, static_cast<png_uint_32>(width));
    EXPECT_EQ(r.height, static_cast<png_uint_32>(height));
    EXPECT_EQ(r.colorType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(r.bitDepth, 8);
    ASSERT_EQ(r.palette.size(), 256u);
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(r.palette[i].red, rgb[i][0]) << "entry " << i;
        EXPECT_EQ(r.palette[i].green, rgb[i][1]) << "entry " << i;
        EXPECT_EQ(r.palette[i].blue, rgb[i][2]) << "entry " << i;
    }
    EXPECT_TRUE(sameFrame(r.pixels, Frame(pixels, pixels + static_cast<size_t>(width) * height), width));
}

void fillFrame() {
    grReset();
    vgaReset();
    GrSetMode(GR_width_height_color_graphics, 640, 480, 256);
    for (int y = 0; y < GR_SCREEN_HEIGHT; y++)
        for (int x = 0; x < GR_SCREEN_WIDTH; x++) GrPlot(x, y, pattern(x, y));
    // Channels differ from each other, so a swap shows.
    for (int i = 0; i < 256; i++) GrSetColor(i, i, 255 - i, (i * 3) & 0xFF);
}

TEST(Screenshot, FrameWithItsPalette) {
    fillFrame();
    std::string path = tempDir() + "/shot.png";
    ASSERT_TRUE(writeScreenshotPng(path.c_str()));
    expectPicture(readPng(path), 640, 480, &grFrame[0][0], grPalette);
}

// 6-bit DAC levels and the 8-bit value nearest v * 255 / 63, worked out
// by hand: the ends, both sides of each quarter (15/16, 31/32, 47/48) and
// levels whose fraction lies near one half (10, 31, 32).
struct Widening {
    uint8_t dac;
    uint8_t rgb;
};
const Widening kWidenings[] = {
    {0, 0},     {1, 4},     {2, 8},     {10, 40},   {15, 61},   {16, 65},   {31, 125},
    {32, 130},  {47, 190},  {48, 194},  {55, 223},  {62, 251},  {63, 255},
};
constexpr int kWideningCount = static_cast<int>(std::size(kWidenings));

TEST(Screenshot, TitleModeScreenWithWidenedDac) {
    fillFrame();
    biosSetVideoMode(VGA_MODE_320X200);
    std::vector<uint8_t> screen(VGA_SCREEN_SIZE);
    for (int y = 0; y < VGA_SCREEN_HEIGHT; y++)
        for (int x = 0; x < VGA_SCREEN_WIDTH; x++) screen[y * VGA_SCREEN_WIDTH + x] = pattern(y, x);
    copyToVideoMemory(screen.data(), screen.size());
    // Each channel steps through the table at its own pace, so a swap of
    // channels or entries shows.
    auto row = [](int entry, int channel) { return kWidenings[(entry * (channel + 1) + channel) % kWideningCount]; };
    outportb(VGA_DAC_WRITE_INDEX, 0);
    uint8_t widened[256][3];
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) {
            outportb(VGA_DAC_DATA, row(i, c).dac);
            widened[i][c] = row(i, c).rgb;
        }
    std::string dir = tempDir();
    ASSERT_TRUE(writeScreenshotPng((dir + "/title.png").c_str()));
    expectPicture(readPng(dir + "/title.png"), 320, 200, screen.data(), widened);

    // Back in text mode the editor's own frame is the picture again.
    biosSetVideoMode(VGA_MODE_TEXT);
    ASSERT_TRUE(writeScreenshotPng((dir + "/after.png").c_str()));
    expectPicture(readPng(dir + "/after.png"), 640, 480, &grFrame[0][0], grPalette);
}

TEST(Screenshot, ReplacesAnOldFile) {
    fillFrame();
    std::string path = tempDir() + "/shot.png";
    { std::ofstream(path) << "old"; }
    ASSERT_TRUE(writeScreenshotPng(path.c_str()));
    expectPicture(readPng(path), 640, 480, &grFrame[0][0], grPalette);
}

TEST(Screenshot, FailureIsReportedAndLeavesNothing) {
    fillFrame();
    namespace fs = std::filesystem;
    std::string dir = tempDir();
    { std::ofstream(dir + "/plain") << "x"; }
    fs::create_directory(dir + "/taken");
    const std::string paths[] = {
        dir + "/missing/shot.png",  // no such directory
        dir + "/plain/shot.png",    // parent is a file
        dir + "/taken",             // a directory stands under that name
        "",
    };
    for (const std::string& p : paths) EXPECT_FALSE(writeScreenshotPng(p.c_str())) << p;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"plain", "taken"}));
    EXPECT_TRUE(fs::is_empty(dir + "/taken"));
}

// Truecolour pictures (the icons): every byte back where it was, in a
// shape that is not square so that a swapped width and height shows.
TEST(Screenshot, TruecolourPictureReadsBack) {
    const int w = 37, h = 23;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); i++) rgb[i] = pattern(static_cast<int>(i % 97), static_cast<int>(i / 97));
    const std::string dir = tempDir();
    std::string path = dir + "/rgb.png";
    ASSERT_TRUE(writeRgbPng(path.c_str(), w, h, rgb.data()));
    ReadPng r = readPng(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.colorType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(r.width, static_cast<png_uint_32>(w));
    EXPECT_EQ(r.height, static_cast<png_uint_32>(h));
    EXPECT_TRUE(r.pixels == rgb);
    EXPECT_FALSE(writeRgbPng((dir + "/missing/rgb.png").c_str(), w, h, rgb.data()));

    // The largest square that always fits, and one beyond: refused, nothing written.
    std::vector<uint8_t> big(400 * 400 * 3, 7);
    EXPECT_TRUE(writeRgbPng((dir + "/320.png").c_str(), 320, 320, big.data()));
    EXPECT_FALSE(writeRgbPng((dir + "/400.png").c_str(), 400, 400, big.data()));
    EXPECT_FALSE(std::filesystem::exists(dir + "/400.png"));
}

}  // namespace
