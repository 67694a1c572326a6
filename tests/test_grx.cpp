// The drawing layer against its pixel rules: lines light the pixels of the
// whole line that fall on the screen, boxes and text cells are cut pixel
// by pixel, whatever the coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/grx.h"

namespace {

using Pixel = std::pair<int, int>;  // (x, y)

std::set<Pixel> litPixels(uint8_t color) {
    std::set<Pixel> out;
    for (int y = 0; y < GR_SCREEN_HEIGHT; y++)
        for (int x = 0; x < GR_SCREEN_WIDTH; x++)
            if (grFrame[y][x] == color) out.insert({x, y});
    return out;
}

// The rule written out independently: start at the end with the smaller y
// (the first for equal y), the major axis is the longer one (y on a tie),
// pixel k lies k major steps from the start and round(k*m/M) minor steps,
// an exact half rounding towards the start. Walks the screen's rows or
// columns, so it works for ends anywhere.
std::set<Pixel> referenceLine(long long x1, long long y1, long long x2, long long y2) {
    if (y2 < y1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    long long dx = x2 - x1, dy = y2 - y1;
    long long adx = dx < 0 ? -dx : dx;
    bool yMajor = dy >= adx;
    long long M = yMajor ? dy : adx, m = yMajor ? adx : dy;
    std::set<Pixel> out;
    auto minorOffset = [&](long long k) -> long long {
        if (M == 0) return 0;
        // ceil((2km - M) / 2M): the nearest integer, halves going down.
        __int128 num = __int128(2) * k * m - M, den = __int128(2) * M;
        __int128 q = num / den;
        if (num % den != 0 && num > 0) q++;
        return static_cast<long long>(q);
    };
    int majorCount = yMajor ? GR_SCREEN_HEIGHT : GR_SCREEN_WIDTH;
    for (long long a = 0; a < majorCount; a++) {
        long long start = yMajor ? y1 : x1;
        long long step = yMajor ? 1 : (dx < 0 ? -1 : 1);
        long long k = (a - start) * step;
        if (k < 0 || k > M) continue;
        long long minorStart = yMajor ? x1 : y1;
        long long minorStep = yMajor ? (dx < 0 ? -1 : 1) : 1;
        long long b = minorStart + minorStep * minorOffset(k);
        long long x = yMajor ? b : a, y = yMajor ? a : b;
        if (x >= 0 && x < GR_SCREEN_WIDTH && y >= 0 && y < GR_SCREEN_HEIGHT)
            out.insert({static_cast<int>(x), static_cast<int>(y)});
    }
    return out;
}

std::set<Pixel> drawnLine(int x1, int y1, int x2, int y2) {
    std::memset(grFrame, 0, sizeof grFrame);
    GrLine(x1, y1, x2, y2, 7);
    return litPixels(7);
}

struct LineCase {
    int x1, y1, x2, y2;
};

TEST(GrLine, WorkedExampleLightsTheDocumentedPixels) {
    std::set<Pixel> expected = {{0, 1}, {1, 0}, {2, 0}};
    EXPECT_EQ(drawnLine(0, 1, 2, 0), expected);
    EXPECT_EQ(drawnLine(2, 0, 0, 1), expected);
}

TEST(GrLine, MatchesTheRuleOnAndAcrossTheScreenEdges) {
    const LineCase cases[] = {
        {10, 10, 10, 10},       {5, 5, 600, 5},          {600, 5, 5, 5},
        {7, 3, 7, 470},         {0, 0, 479, 479},        {479, 0, 0, 479},
        {3, 4, 12, 7},          {12, 7, 3, 4},           {100, 100, 104, 110},
        {-50, 240, 700, 250},   {320, -100, 330, 600},   {-1000, -1000, 1000, 1000},
        {639, 479, 640, 480},   {-5, -5, -1, -1},        {645, 10, 700, 400},
        {-300, 500, 900, -20},  {2, 239, 637, 241},      {320, 240, 321, 2000},
        {INT32_MIN / 2, 100, INT32_MAX / 2, 101},        {100, INT32_MIN, 101, INT32_MAX},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},    {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX},
        {-2000000000, 240, 2000000000, 240},             {320, -2000000000, 320, 2000000000},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")");
        std::set<Pixel> expected = referenceLine(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(drawnLine(c.x1, c.y1, c.x2, c.y2), expected);
        EXPECT_EQ(drawnLine(c.x2, c.y2, c.x1, c.y1), expected) << "reversed ends";
    }
}

TEST(GrLine, RandomLinesMatchTheRuleWhateverTheirEnds) {
    std::mt19937 rng(1234);
    const int ranges[] = {700, 5000, 1 << 20, 2000000000};
    for (int range : ranges) {
        std::uniform_int_distribution<int> d(-range, range);
        for (int i = 0; i < 150; i++) {
            LineCase c{d(rng) + 320, d(rng) + 240, d(rng) + 320, d(rng) + 240};
            if (range == 2000000000) c = {d(rng), d(rng), d(rng), d(rng)};
            SCOPED_TRACE(::testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")");
            ASSERT_EQ(drawnLine(c.x1, c.y1, c.x2, c.y2), referenceLine(c.x1, c.y1, c.x2, c.y2));
        }
    }
}

// Lines with both ends on the screen take their own path, which finds
// each pixel through a table of reciprocals: every short line from a few
// places (near the edges too), and the longest lines with every slope,
// where the reciprocals are least exact. Only the line's box is compared;
// the store count being the rule's pixel count rules out strays.
TEST(GrLine, OnScreenLinesShortAndLongestMatchTheRule) {
    std::memset(grFrame, 0, sizeof grFrame);
    auto check = [](int x1, int y1, int x2, int y2) {
        std::set<Pixel> want = referenceLine(x1, y1, x2, y2);
        uint64_t before = grPixelWrites;
        GrLine(x1, y1, x2, y2, 7);
        std::set<Pixel> got;
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); y++)
            for (int x = std::min(x1, x2); x <= std::max(x1, x2); x++)
                if (grFrame[y][x] == 7) {
                    got.insert({x, y});
                    grFrame[y][x] = 0;
                }
        return got == want && grPixelWrites - before == want.size();
    };
    const Pixel starts[] = {{20, 20}, {320, 240}, {619, 459}, {0, 0}, {639, 479}, {0, 479}};
    for (const Pixel& s : starts)
        for (int dy = -20; dy <= 20; dy++)
            for (int dx = -20; dx <= 20; dx++) {
                int x2 = s.first + dx, y2 = s.second + dy;
                if (x2 < 0 || x2 >= GR_SCREEN_WIDTH || y2 < 0 || y2 >= GR_SCREEN_HEIGHT) continue;
                ASSERT_TRUE(check(s.first, s.second, x2, y2))
                    << "(" << s.first << "," << s.second << ")-(" << x2 << "," << y2 << ")";
            }
    for (int m = 0; m < GR_SCREEN_HEIGHT; m++) {
        ASSERT_TRUE(check(0, 0, 639, m)) << "x-major, minor " << m;
        ASSERT_TRUE(check(639, 479 - m, 0, 479)) << "x-major leftwards, minor " << m;
        ASSERT_TRUE(check(m, 0, 0, 479)) << "y-major, minor " << m;
    }
}

TEST(GrLine, PixelsStayPutAsTheLinePansAcrossTheEdge) {
    // Panning moves every pixel by the pan: where the two views overlap,
    // they light the same pixels, however far the ends lie off screen.
    const int pans[] = {1, 100, 333, 639};
    for (int pan : pans) {
        std::set<Pixel> base = drawnLine(-100000, 17, 100000, 400);
        std::set<Pixel> panned;
        for (const Pixel& p : drawnLine(-100000 - pan, 17, 100000 - pan, 400))
            if (p.first + pan < GR_SCREEN_WIDTH) panned.insert({p.first + pan, p.second});
        std::set<Pixel> baseOverlap;
        for (const Pixel& p : base)
            if (p.first >= pan) baseOverlap.insert(p);
        ASSERT_FALSE(baseOverlap.empty());
        EXPECT_EQ(panned, baseOverlap) << "pan " << pan;
    }
}

std::set<Pixel> boxOutline(int l, int t, int r, int b) {
    std::set<Pixel> out;
    for (int y = t; y <= b; y++)
        for (int x = l; x <= r; x++)
            if ((x == l || x == r || y == t || y == b) && x >= 0 && x < GR_SCREEN_WIDTH && y >= 0 &&
                y < GR_SCREEN_HEIGHT)
                out.insert({x, y});
    return out;
}

TEST(GrBox, OutlinesAreCutToTheScreenForAnyCornerOrder) {
    struct BoxCase {
        int x1, y1, x2, y2;
    };
    const BoxCase cases[] = {
        {10, 10, 14, 14}, {14, 14, 10, 10}, {10, 14, 14, 10}, {5, 5, 5, 5},   {5, 5, 9, 5},
        {5, 5, 5, 9},     {-2, -2, 2, 2},   {637, 477, 641, 481}, {-10, 100, 700, 102},
        {200, -50, 203, 600}, {-100, -100, -90, -90},
        // Markers, 5 by 5, wholly on the screen at its corners and just past them.
        {0, 0, 4, 4}, {635, 475, 639, 479}, {4, 4, 0, 0}, {636, 100, 640, 104}, {-1, 100, 3, 104},
        {100, 476, 104, 480}, {100, -1, 104, 3}, {320, 240, 324, 244},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2);
        std::memset(grFrame, 0, sizeof grFrame);
        GrBox(c.x1, c.y1, c.x2, c.y2, 9);
        EXPECT_EQ(litPixels(9), boxOutline(std::min(c.x1, c.x2), std::min(c.y1, c.y2),
                                           std::max(c.x1, c.x2), std::max(c.y1, c.y2)));
    }
}

TEST(GrFilledBox, FillsTheClippedRectangle) {
    std::memset(grFrame, 0, sizeof grFrame);
    GrFilledBox(650, 490, 630, 470, 4);
    EXPECT_EQ(litPixels(4).size(), 10u * 10u);
    EXPECT_EQ(grFrame[470][630], 4);
    EXPECT_EQ(grFrame[479][639], 4);
    EXPECT_EQ(grFrame[469][630], 0);
    std::memset(grFrame, 0, sizeof grFrame);
    GrFilledBox(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 5);
    EXPECT_EQ(litPixels(5).size(), size_t(GR_SCREEN_WIDTH) * GR_SCREEN_HEIGHT);
}

TEST(GrPlot, DrawsOnlyInsideTheScreen) {
    std::memset(grFrame, 0, sizeof grFrame);
    const Pixel outside[] = {{-1, 0}, {0, -1}, {640, 0}, {0, 480}, {INT32_MIN, INT32_MAX}};
    for (const Pixel& p : outside) GrPlot(p.first, p.second, 3);
    EXPECT_TRUE(litPixels(3).empty());
    GrPlot(639, 479, 3);
    EXPECT_EQ(litPixels(3), (std::set<Pixel>{{639, 479}}));
}

TEST(GrSetColor, StoresEightBitComponentsAndIgnoresOtherIndices) {
    grReset();
    GrSetColor(200, 200, 100, 3);
    GrSetColor(256, 1, 1, 1);
    GrSetColor(-1, 1, 1, 1);
    EXPECT_EQ(grPalette[200][0], 200);
    EXPECT_EQ(grPalette[200][1], 100);
    EXPECT_EQ(grPalette[200][2], 3);
    EXPECT_EQ(grPalette[0][0], 0);
    EXPECT_EQ(grPalette[255][0], 0);
    EXPECT_EQ(GrBlack(), 0);
    EXPECT_EQ(GrWhite(), 255);
}

TEST(GrDrawString, PaintsWholeCellsAndCutsThemAtTheEdges) {
    static GrFont font;
    std::memset(&font, 0, sizeof font);
    for (int row = 0; row < GR_FONT_HEIGHT; row++) font.glyph['F'][row] = row < 2 ? 0xFF : 0xC0;
    GrTextOption style = {&font, 1, 2, 0, 0, 0, 0};
    std::memset(grFrame, 0, sizeof grFrame);
    GrDrawString("FF", 2, 636, 470, &style);
    // First cell: columns 636..639 on screen, rows 470..479.
    EXPECT_EQ(grFrame[470][636], 1);
    EXPECT_EQ(grFrame[472][636], 1);
    EXPECT_EQ(grFrame[472][638], 2);
    EXPECT_EQ(litPixels(1).size() + litPixels(2).size(), 4u * 10u);
    std::memset(grFrame, 0, sizeof grFrame);
    GrDrawString("F", 0, 10, 10, &style);
    GrDrawString("F", -3, 10, 10, &style);
    EXPECT_TRUE(litPixels(1).empty());
    GrDrawString("F", 1, -6, -13, &style);
    EXPECT_EQ(grFrame[0][0], 2);  // row 13, column 6 of the cell: clear bit
    EXPECT_EQ(litPixels(1).size() + litPixels(2).size(), 2u);
}

}  // namespace

namespace {

// Every primitive stores each of its pixels once, so over one call the
// store count must equal the pixels it lit on a cleared frame; the drawing
// benchmark's floor is built from this count.
TEST(GrPixelWrites, CountsEveryPixelAPrimitiveStores) {
    static GrFont font;
    for (int c = 0; c < 256; c++)
        for (int row = 0; row < GR_FONT_HEIGHT; row++) font.glyph[c][row] = static_cast<uint8_t>(c + row);
    GrTextOption style = {&font, 1, 2, 0, 0, 0, 0};
    struct Call {
        const char* what;
        void (*draw)(const GrTextOption&);
    };
    const Call calls[] = {
        {"line on screen", [](const GrTextOption&) { GrLine(10, 20, 200, 90, 7); }},
        {"steep line", [](const GrTextOption&) { GrLine(300, 400, 290, 10, 7); }},
        {"line across edges", [](const GrTextOption&) { GrLine(-500, -30, 900, 700, 7); }},
        {"line off screen", [](const GrTextOption&) { GrLine(-5, -5, -50, 90, 7); }},
        {"one-pixel line", [](const GrTextOption&) { GrLine(4, 4, 4, 4, 7); }},
        {"one-pixel line at an edge", [](const GrTextOption&) { GrLine(639, 0, 700, -3, 7); }},
        {"box", [](const GrTextOption&) { GrBox(10, 10, 14, 14, 7); }},
        {"one-column box", [](const GrTextOption&) { GrBox(10, 10, 10, 30, 7); }},
        {"one-row box", [](const GrTextOption&) { GrBox(10, 10, 30, 10, 7); }},
        {"one-pixel box", [](const GrTextOption&) { GrBox(10, 10, 10, 10, 7); }},
        {"box across a corner", [](const GrTextOption&) { GrBox(637, 477, 641, 481, 7); }},
        {"filled box", [](const GrTextOption&) { GrFilledBox(400, 300, 639, 479, 7); }},
        {"filled box cut", [](const GrTextOption&) { GrFilledBox(-9, 470, 20, 490, 7); }},
        {"plot", [](const GrTextOption&) { GrPlot(3, 3, 7); }},
        {"plot off screen", [](const GrTextOption&) { GrPlot(-3, 3, 7); }},
        {"text", [](const GrTextOption& s) { GrDrawString("Zoom", 4, 405, 305, &s); }},
        {"text cut on every side", [](const GrTextOption& s) { GrDrawString("abcdefgh", 8, -13, -5, &s); }},
        {"text past the right", [](const GrTextOption& s) { GrDrawString("abcdef", 6, 620, 470, &s); }},
    };
    for (const Call& c : calls) {
        std::memset(grFrame, 0, sizeof grFrame);
        uint64_t before = grPixelWrites;
        c.draw(style);
        size_t lit = 0;
        for (int y = 0; y < GR_SCREEN_HEIGHT; y++)
            for (int x = 0; x < GR_SCREEN_WIDTH; x++) lit += grFrame[y][x] != 0;
        EXPECT_EQ(grPixelWrites - before, lit) << c.what;
    }
}

}  // namespace
