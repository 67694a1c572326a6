// The palette start-up loads from base.wad, the built-in palette it falls
// back on, and what that palette must offer the drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/palette.h"
#include "core/world.h"
#include "platform/grx.h"
#include "tests/harness.h"
#include "tests/wad_files.h"

namespace {

namespace fs = std::filesystem;
using wadfiles::kWadFixtures;
using wadfiles::put32;

// Every component differs from its neighbours and from its entry's other
// components, so an offset, a channel swap or a missed entry shows; entry
// 200 has a red of 200.
std::string paletteBytes() {
    std::string p;
    for (int i = 0; i < 256; i++) {
        p += static_cast<char>(i);
        p += static_cast<char>(255 - i);
        p += static_cast<char>((i * 7 + 3) & 255);
    }
    return p;
}

// A WAD2 file: the palette at byte 12, then one lump of type `secondType`,
// the directory at the end with entry 0 of type `firstType`.
std::string wadFile(uint8_t firstType, const std::string& firstLump) {
    std::string body = firstLump + std::string(40, '\0');
    std::string out = "WAD2";
    put32(out, 2);
    put32(out, static_cast<uint32_t>(12 + body.size()));
    out += body;
    uint32_t pos[] = {12, static_cast<uint32_t>(12 + firstLump.size())};
    uint8_t types[] = {firstType, 0x44};
    for (int i = 0; i < 2; i++) {
        put32(out, pos[i]);
        put32(out, 40);
        put32(out, 40);
        out += static_cast<char>(types[i]);
        out += std::string(19, '\0');
    }
    return out;
}

void writeBaseWad(const std::string& bytes) {
    std::ofstream f("base.wad", std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f.good());
}

// The palette start-up leaves, checked against 255 entries of `rgb`, and
// entry 255 white.
void expectPalette(const uint8_t* rgb) {
    for (int i = 0; i < 255; i++)
        for (int c = 0; c < 3; c++) ASSERT_EQ(grPalette[i][c], rgb[3 * i + c]) << "entry " << i << " component " << c;
    for (int c = 0; c < 3; c++) EXPECT_EQ(grPalette[255][c], 255) << "entry 255 stays white";
}

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(StartupPalette, ReadFromByte12OfBaseWad) {
    InTempDir in;
    writeBaseWad(wadFile(0x40, paletteBytes()));
    startEditor();
    std::string p = paletteBytes();
    expectPalette(bytesOf(p));
    EXPECT_EQ(grPalette[200][0], 200);
}

// Exactly 12 + 765 bytes is enough: entry 255 is never read.
TEST(StartupPalette, ShortestFileThatHoldsThePalette) {
    InTempDir in;
    std::string p = paletteBytes();
    std::string file = "WAD2" + std::string(8, '\0') + p.substr(0, 765);
    writeBaseWad(file);
    startEditor();
    expectPalette(bytesOf(p));
}

TEST(StartupPalette, BuiltInWhenTheFileGivesNone) {
    std::string p = paletteBytes();
    const struct {
        const char* label;
        bool exists;
        std::string bytes;
    } cases[] = {
        {"missing", false, ""},
        {"one byte short", true, ("WAD2" + std::string(8, '\0') + p).substr(0, 12 + 764)},
        {"header only", true, "WAD2" + std::string(8, '\0')},
        {"entry 0 a miptex", true, wadFile(0x44, p)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        InTempDir in;
        if (c.exists) writeBaseWad(c.bytes);
        startEditor();
        expectPalette(&kBuiltinPalette[0][0]);
    }
}

// The palette comes from the WAD file named at start only: naming another
// file and browsing its textures keeps the colours of start-up.
TEST(StartupPalette, NotLoadedAgainWhenTheWadChanges) {
    InTempDir in;
    std::string p = paletteBytes();
    writeBaseWad(wadFile(0x40, p));
    std::string other(p.rbegin(), p.rend());
    {
        std::ofstream f("o.wad", std::ios::binary);
        std::string bytes = wadFile(0x40, other);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    startEditor();
    setField(worldSettings.wad, sizeof worldSettings.wad, "o.wad");
    ASSERT_EQ(runLoop("FT\r\r" + ctrl('Q')), 0);
    expectPalette(bytesOf(p));
}

TEST(StartupPalette, RealFiles) {
    if (!fs::exists(kWadFixtures)) GTEST_SKIP() << "fixtures not found at " << kWadFixtures;
    {
        SCOPED_TRACE("palette first");
        InTempDir in;
        fs::create_symlink(kWadFixtures + "/lq_palette_first.wad", "base.wad");
        std::ifstream f(kWadFixtures + "/lq_palette_first.wad", std::ios::binary);
        std::string head(12 + 768, '\0');
        f.read(head.data(), static_cast<std::streamsize>(head.size()));
        startEditor();
        expectPalette(bytesOf(head) + 12);
    }
    {
        SCOPED_TRACE("texture first: its bytes at 12 are a texture header");
        InTempDir in;
        fs::create_symlink(kWadFixtures + "/lq_dev_legacy.wad", "base.wad");
        startEditor();
        expectPalette(&kBuiltinPalette[0][0]);
    }
}

// --- What the drawing needs of the built-in palette.

int distance(int a, int b) {
    int d = 0;
    for (int c = 0; c < 3; c++) d += std::abs(kBuiltinPalette[a][c] - kBuiltinPalette[b][c]);
    return d;
}

int brightest(int i) {
    int m = 0;
    for (int c = 0; c < 3; c++) m = std::max(m, static_cast<int>(kBuiltinPalette[i][c]));
    return m;
}

TEST(BuiltinPalette, MarkerColoursStandOutOnBlackAndFromEachOther) {
    for (int c = 0; c < 3; c++) {
        EXPECT_EQ(kBuiltinPalette[0][c], 0);
        EXPECT_EQ(kBuiltinPalette[255][c], 255);
    }
    // The panel: a light neutral grey, far from the black text.
    const uint8_t* panel = kBuiltinPalette[25];
    EXPECT_GE(panel[1], 160);
    EXPECT_LE(std::max({panel[0], panel[1], panel[2]}) - std::min({panel[0], panel[1], panel[2]}), 16);
    const int markers[] = {210, 200, 230, 95, 228, 245, 255};
    for (int a : markers) {
        EXPECT_GE(brightest(a), 200) << a << " on black";
        for (int b : markers)
            if (a < b) {
                EXPECT_GE(distance(a, b), 120) << a << " and " << b;
            }
        EXPECT_GE(distance(a, 25), 120) << a << " and the panel";
    }
}

// Textures shade through ramps: apart from the marker colours, each
// entry lies close to one of its neighbours.
TEST(BuiltinPalette, RampsAreSmooth) {
    const int alone[] = {25, 95, 200, 210, 228, 229, 230, 245, 255};
    for (int i = 1; i < 255; i++) {
        if (std::find(std::begin(alone), std::end(alone), i) != std::end(alone)) continue;
        int nearest = std::min(distance(i, i - 1), distance(i, i + 1));
        EXPECT_LE(nearest, 60) << "entry " << i;
    }
}

}  // namespace
