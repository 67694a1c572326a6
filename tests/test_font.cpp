// The console font loader, the built-in glyphs and text drawing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/font.h"
#include "platform/grx.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) { return std::ifstream(path).good(); }

// Low byte first, as PSF headers hold their numbers: 0x12345678 goes out as 78 56 34 12.
void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Glyph i of a made-up font: row 0 holds i's low byte, row 1 its high
// byte with the top bit set (never blank), so a drawn glyph tells its index.
void putGlyphs(Bytes& b, uint32_t count, uint32_t rows) {
    // Glyph 300 is 0x12c: row 0 gets 0x2c and row 1 gets 0x01 | 0x80 = 0x81. madeUpIndex masks the
    // top bit off again and puts 300 back together.
    for (uint32_t i = 0; i < count; i++)
        for (uint32_t r = 0; r < rows; r++)
            b.push_back(static_cast<uint8_t>(r == 0 ? i : r == 1 ? (i >> 8) | 0x80 : 0x3c));
}

struct Psf2Fields {
    // The fields stand in header order, and the defaults describe four 8x14 glyphs that load, so a
    // case changes just the field it is about.
    uint32_t version = 0, headerSize = 32, flags = 0, length = 4, charSize = 14, height = 14, width = 8;
};

// The glyphs and rows really stored are given apart from the fields, so a header can claim more
// than the image holds. The 4 magic bytes and 7 fields make 32 bytes; a longer header is filled up
// with zeros, but not one above 64, which lets headerSize point past the data.
Bytes psf2(const Psf2Fields& f, uint32_t glyphsStored, uint32_t rows = 14) {
    Bytes b = {0x72, 0xb5, 0x4a, 0x86};
    for (uint32_t v : {f.version, f.headerSize, f.flags, f.length, f.charSize, f.height, f.width}) put32(b, v);
    while (b.size() < f.headerSize && f.headerSize <= 64) b.push_back(0);
    putGlyphs(b, glyphsStored, rows);
    return b;
}

// In mode, bit 0x01 means 512 glyphs instead of 256, and 0x02 means that a Unicode table follows
// them.
Bytes psf1(uint8_t mode, uint8_t charSize, uint32_t glyphsStored) {
    Bytes b = {0x36, 0x04, mode, charSize};
    putGlyphs(b, glyphsStored, charSize);
    return b;
}

// Changes its own copy, as the next helper does, so one good image can serve several cases.
Bytes cut(Bytes b, size_t keep) {
    b.resize(keep);
    return b;
}

Bytes with(Bytes b, size_t at, uint8_t value) {
    b[at] = value;
    return b;
}

// Fills a font with a known byte, so a test can tell a cell the loader cleared from one it never
// wrote.
GrFont filledFont(uint8_t value) {
    GrFont font;
    std::memset(&font, value, sizeof font);
    return font;
}

bool blank(const uint8_t* glyph) {
    for (int r = 0; r < GR_FONT_HEIGHT; r++)
        if (glyph[r] != 0) return false;
    return true;
}

// The glyph index a made-up font's glyph carries, or -1 for a blank cell.
long madeUpIndex(const uint8_t* glyph) {
    if (blank(glyph)) return -1;
    return glyph[0] | (glyph[1] & 0x7f) << 8;
}

}  // namespace

// ---------------------------------------------------------------- refusals

TEST(FontLoad, BrokenImagesAreRefusedAndWellFormedOnesLoad) {
    const Bytes good2 = psf2({}, 4);
    const Bytes good1 = psf1(0, 14, 256);
    Psf2Fields tall;
    tall.charSize = tall.height = 16;
    Psf2Fields wide;
    wide.width = 9;
    // Nine pixels need two bytes a row, so 14 rows take 28.
    wide.charSize = 28;
    Psf2Fields longHeader;
    longHeader.headerSize = 40;
    Psf2Fields headerPastEnd;
    // The 4 glyphs of 14 bytes end at 32 + 56 = 88, and the header claims 89.
    headerPastEnd.headerSize = 32 + 4 * 14 + 1;
    Psf2Fields shortHeader;
    shortHeader.headerSize = 16;
    Psf2Fields huge;
    huge.length = 0xffffffff;
    Psf2Fields wraps;  // 14 * length is 10 in 32-bit arithmetic
    // The true size is 4294967306 bytes, or 2^32 + 10. A size check made in 32 bits would see 10
    // and let the image through.
    wraps.length = 0x12492493;
    Psf2Fields none;
    none.length = 0;
    struct Case {
        const char* name;
        Bytes image;
        bool loads;
    } cases[] = {
        {"PSF2 8x14", good2, true},
        {"PSF1 8x14", good1, true},
        {"PSF2 with a longer header", psf2(longHeader, 4), true},
        {"empty", {}, false},
        {"PSF2 header cut short", cut(good2, 20), false},
        {"PSF1 header cut short", cut(good1, 3), false},
        {"PSF2 glyph data cut short", cut(good2, good2.size() - 1), false},
        {"PSF1 glyph data cut short", cut(good1, good1.size() - 1), false},
        {"PSF1 claims 512 glyphs, holds 256", with(good1, 2, 0x01), false},
        {"wrong magic", with(good2, 0, 0x73), false},
        {"PSF1 wrong magic", with(good1, 1, 0x05), false},
        {"PSF2 cell 8x16", psf2(tall, 4, 16), false},
        {"PSF1 cell 8x16", psf1(0, 16, 256), false},
        {"PSF2 cell 9x14", psf2(wide, 4, 28), false},
        {"PSF2 header size past the end", psf2(headerPastEnd, 4), false},
        {"PSF2 header size below 32", psf2(shortHeader, 4), false},
        {"PSF2 huge length", psf2(huge, 4), false},
        {"PSF2 length whose byte count wraps 32 bits", psf2(wraps, 4), false},
        {"PSF2 no glyphs", psf2(none, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrFont font = filledFont(0x5a);
        const GrFont before = font;
        bool loaded = fontLoadMemory(c.image.data(), c.image.size(), &font);
        EXPECT_EQ(loaded, c.loads);
        // Without a table, byte 2 draws glyph 2. With the 40-byte header this holds only if the
        // glyphs are read from offset 40 and not from 32.
        if (c.loads) EXPECT_EQ(madeUpIndex(font.glyph[2]), 2) << "glyph data read from the wrong place";
        else EXPECT_EQ(std::memcmp(&font, &before, sizeof font), 0) << "a refused image changed the font";
    }
}

TEST(FontLoad, FileOverOneMebibyteIsRefused) {
    Bytes image = psf1(0, 14, 256);
    const std::string dir = tempDir();
    // 1 << 20 is 1048576 bytes: a file of exactly that size still loads, and one byte more is
    // refused.
    struct Case {
        size_t size;
        bool loads;
    } cases[] = {{image.size(), true}, {1 << 20, true}, {(1 << 20) + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Bytes padded = image;
        padded.resize(c.size, 0);  // after the glyphs: ignored without a table
        std::string path = dir + "/font";
        // The stream is a temporary that closes at the end of this statement, so the loader finds
        // the bytes written out.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(padded.data()), padded.size());
        GrFont font = filledFont(0x5a);
        EXPECT_EQ(fontLoadFile(path.c_str(), &font), c.loads);
    }
    GrFont font = filledFont(0x5a);
    EXPECT_FALSE(fontLoadFile((dir + "/missing").c_str(), &font));
}

// ------------------------------------------------- which glyph a byte draws

TEST(FontLoad, BytesDrawTheGlyphTheUnicodeTableNames) {
    // PSF2 tables: UTF-8, 0xFE opens the glyph's sequences, 0xFF ends it.
    Psf2Fields tabled;
    tabled.flags = 1;
    tabled.length = 12;
    Bytes two = psf2(tabled, 12);
    for (uint32_t g = 0; g < 12; g++) {
        // This 'A' only begins a sequence of two characters, so glyph 3 must not be taken for the
        // plain letter, which is glyph 7.
        if (g == 3) two.insert(two.end(), {0xfe, 'A', 0xcc, 0x88});  // A + combining diaeresis
        if (g == 7) two.push_back('A');
        // 0xc3 0x84 is the UTF-8 form of 0xc4: 3 << 6 | 4 = 196.
        if (g == 9) two.insert(two.end(), {0xc3, 0x84});  // U+00C4
        if (g == 10) two.insert(two.end(), {'B', 'A'});   // 'A' again: the first glyph keeps it
        two.push_back(0xff);
    }
    Psf2Fields plain;
    plain.length = 128;
    // PSF1 tables: 16-bit, 0xFFFE opens the sequences, 0xFFFF ends a glyph.
    Bytes one = psf1(0x02, 14, 256);
    for (uint32_t g = 0; g < 256; g++) {
        if (g == 3) {
            put16(one, 0xfffe);
            put16(one, 'A');
            put16(one, 0x0308);
        }
        if (g == 7) put16(one, 'A');
        if (g == 9) put16(one, 0xc4);
        put16(one, 0xffff);
    }
    Bytes wide = psf1(0x03, 14, 512);  // 512 glyphs with a table
    for (uint32_t g = 0; g < 512; g++) {
        // 300 does not fit a byte: a loader that kept glyph indexes in 8 bits would draw glyph 300
        // - 256 = 44.
        if (g == 300) put16(wide, 'A');
        put16(wide, 0xffff);
    }
    Bytes cutTable = cut(two, two.size() - 8);  // ends inside glyph 9's entry
    struct Expect {
        uint8_t byte;
        long glyph;  // -1: blank
    };
    // Where there is a table, it alone decides: 0x03 has no entry and stays blank although glyph 3
    // exists. Without one a byte is its own glyph index, and 0x80 and 0xc4 lie past the 128
    // glyphs. A table cut short does not stop the font from loading; B is blank there because its
    // entry is gone.
    struct Case {
        const char* name;
        Bytes image;
        std::vector<Expect> expect;
    } cases[] = {
        {"PSF2 table", two, {{'A', 7}, {0xc4, 9}, {'B', 10}, {'C', -1}, {0x03, -1}}},
        {"PSF2 table cut short", cutTable, {{'A', 7}, {'B', -1}}},
        {"PSF2 without a table", psf2(plain, 128), {{'A', 'A'}, {0x05, 5}, {0x7f, 0x7f}, {0x80, -1}, {0xc4, -1}}},
        {"PSF1 table", one, {{'A', 7}, {0xc4, 9}, {'B', -1}}},
        {"PSF1 512 glyphs", wide, {{'A', 300}, {'B', -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrFont font = filledFont(0x5a);
        ASSERT_TRUE(fontLoadMemory(c.image.data(), c.image.size(), &font));
        for (const Expect& e : c.expect) EXPECT_EQ(madeUpIndex(font.glyph[e.byte]), e.glyph) << "byte " << int(e.byte);
    }
}

// Real console fonts: the test finds the glyph for a character in the file
// on its own (the glyph whose table entry holds the character), then
// compares with what the loader made of the byte.
namespace {

// Walks the 16-bit table behind the glyphs and counts the 0xffff marks it passes, each of which
// ends one glyph's entry. The glyphs start at 4, right after the header, and -1 means that no
// entry has the character.
long psf1GlyphFor(const Bytes& d, uint32_t cp, size_t& glyphStart) {
    size_t count = (d[2] & 1) ? 512 : 256;
    glyphStart = 4;
    long glyph = 0;
    for (size_t p = 4 + count * d[3]; p + 1 < d.size(); p += 2) {
        uint32_t v = d[p] | d[p + 1] << 8;
        if (v == 0xffff) glyph++;
        else if (v == cp) return glyph;
    }
    return -1;
}

// Header size, glyph count and bytes per glyph sit at offsets 8, 16 and 20; the first plus the
// product of the other two is where the table starts. The character's UTF-8 bytes are then
// searched for in it.
long psf2GlyphFor(const Bytes& d, uint32_t cp, size_t& glyphStart) {
    auto le32 = [&](size_t o) { return uint32_t(d[o] | d[o + 1] << 8 | d[o + 2] << 16 | d[o + 3] << 24); };
    glyphStart = le32(8);
    std::string table(d.begin() + glyphStart + size_t(le32(16)) * le32(20), d.end());
    // 0xe9 becomes 0xc3 0xa9. Two bytes reach up to 0x7ff, enough for the Latin-1 characters asked
    // for.
    std::string utf8 = cp < 0x80 ? std::string(1, char(cp))
                                 : std::string{char(0xc0 | cp >> 6), char(0x80 | (cp & 0x3f))};
    size_t at = table.find(utf8);
    if (at == std::string::npos) return -1;
    long glyph = 0;
    // 0xff does not occur in UTF-8, so each one before the match ends a glyph, and their count is
    // the index.
    for (size_t p = 0; p < at; p++) glyph += table[p] == '\xff';
    return glyph;
}

}  // namespace

TEST(FontLoad, RealConsoleFontsDrawTheGlyphTheirTableNames) {
    const std::string dir = std::string(BRAXO_FIXTURES_DIR) + "/fonts";
    // Without the fixture fonts the test is skipped, not failed.
    if (!fileExists(dir + "/Lat15-VGA14.psf")) GTEST_SKIP() << "fixtures folder missing: " << dir;
    struct Case {
        const char* file;
        bool psf2;
    } files[] = {{"Lat15-VGA14.psf", false}, {"ter-u14n_psf2_8x14_563.psf", true}};
    // 'A' and the other ASCII sit at their own index in both files; the
    // Latin-1 letters do not, so only a real table reading finds them.
    const uint8_t chars[] = {'A', 'g', '0', '~', 0xe9, 0xc4, 0xb0};
    for (const Case& f : files) {
        SCOPED_TRACE(f.file);
        const std::string path = dir + "/" + f.file;
        Bytes data = readBytes(path);
        GrFont font = filledFont(0x5a);
        ASSERT_TRUE(fontLoadFile(path.c_str(), &font));
        for (uint8_t ch : chars) {
            SCOPED_TRACE(int(ch));
            size_t glyphStart = 0;
            long glyph = f.psf2 ? psf2GlyphFor(data, ch, glyphStart) : psf1GlyphFor(data, ch, glyphStart);
            ASSERT_GE(glyph, 0) << "the file has no glyph for this character";
            const uint8_t* expected = data.data() + glyphStart + size_t(glyph) * 14;
            // A blank glyph in the file would also match a cell the loader had left empty.
            EXPECT_FALSE(blank(expected));
            EXPECT_EQ(std::memcmp(font.glyph[ch], expected, 14), 0);
        }
        EXPECT_EQ(GrLoadFont(path.c_str())->glyph['A'][5], font.glyph['A'][5]);
        EXPECT_NE(GrLoadFont(path.c_str()), fontBuiltin());
    }
}

TEST(FontLoad, UnloadableFontFileFallsBackToTheBuiltInGlyphs) {
    const std::string dir = tempDir();
    Bytes tall = psf1(0, 16, 256);
    std::ofstream(dir + "/tall", std::ios::binary).write(reinterpret_cast<const char*>(tall.data()), tall.size());
    // Three ways to fail: no such file, a well-formed font whose cell is 16 rows high, and a path
    // that is a directory.
    for (const std::string& path : {dir + "/missing", dir + "/tall", dir}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(GrLoadFont(path.c_str()), fontBuiltin());
    }
}

// --------------------------------------------------------- built-in glyphs

TEST(BuiltinFont, GeneratorRemakesTheShippedFileWhichIsBuiltIn) {
    const std::string source = std::string(BRAXO_SOURCE_DIR) + "/assets/PC8X14.txt";
    const std::string shipped = std::string(BRAXO_SOURCE_DIR) + "/assets/PC8X14";
    const std::string made = tempDir() + "/PC8X14";
    const std::string command = std::string(BRAXO_BINARY_DIR) + "/gen-font " + source + " " + made;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Bytes shippedBytes = readBytes(shipped);
    // Two files that could not be read would compare equal as empty vectors.
    ASSERT_FALSE(shippedBytes.empty());
    EXPECT_TRUE(readBytes(made) == shippedBytes) << "assets/PC8X14 is stale: run gen-font on assets/PC8X14.txt";
    GrFont fromFile;
    ASSERT_TRUE(fontLoadFile(shipped.c_str(), &fromFile));
    // Together with the comparison above this closes the chain: the text makes the shipped file,
    // and that file loads into the same glyphs as are built in.
    EXPECT_EQ(std::memcmp(&fromFile, fontBuiltin(), sizeof fromFile), 0);
}

TEST(BuiltinFont, GeneratorRefusesBrokenSourcesAndWritesNothing) {
    std::string rows;
    // A row is 8 cells and a newline, 9 characters, so substr(0, 9 * 13) below keeps 13 rows and a
    // case can add a broken fourteenth.
    for (int r = 0; r < 14; r++) rows += "..####..\n";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"row too short", "U+0041\n" + rows.substr(0, 9 * 13) + "..###.\n"},
        {"13 rows", "U+0041\n" + rows.substr(0, 9 * 13)},
        {"stray character", "U+0041\n" + rows.substr(0, 9 * 13) + "..##o#..\n"},
        {"code given twice", "U+0041\n" + rows + "U+0041\n" + rows},
        {"no code line", rows},
        {"no glyphs", "# only a comment\n"},
    };
    const std::string dir = tempDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir + "/src.txt") << c.text;
        std::string out = dir + "/out";
        std::string command = std::string(BRAXO_BINARY_DIR) + "/gen-font " + dir + "/src.txt " + out + " 2>/dev/null";
        EXPECT_NE(std::system(command.c_str()), 0);
        EXPECT_FALSE(fileExists(out));
    }
    // Shows that the refusals came from the broken sources and not from the command. It has to run
    // last, since the cases above expect that no output file exists.
    std::ofstream(dir + "/src.txt") << "U+0041\n" + rows;  // the same, well-formed, is made
    EXPECT_EQ(std::system((std::string(BRAXO_BINARY_DIR) + "/gen-font " + dir + "/src.txt " + dir + "/out").c_str()), 0);
    EXPECT_TRUE(fileExists(dir + "/out"));
}

TEST(BuiltinFont, PrintableGlyphsAreDrawnAndAllDiffer) {
    const GrFont* font = fontBuiltin();
    EXPECT_TRUE(blank(font->glyph[' ']));
    for (int c = 0x21; c <= 0x7e; c++) {
        EXPECT_FALSE(blank(font->glyph[c])) << "'" << char(c) << "' is blank";
        // d stays below c, so each pair is compared once; starting at 0x20 takes in the blank.
        for (int d = 0x20; d < c; d++)
            EXPECT_NE(std::memcmp(font->glyph[c], font->glyph[d], GR_FONT_HEIGHT), 0)
                << "'" << char(c) << "' and '" << char(d) << "' look the same";
    }
}

// ------------------------------------------------------------ text drawing

TEST(FontDrawing, CellsArePaintedWholeAndCutAtTheScreenEdges) {
    // Three different values, so a pixel tells whether it was left alone, set, or painted as
    // background.
    const uint8_t kUntouched = 77, kFg = 3, kBg = 25;
    GrTextOption style{fontBuiltin(), kFg, kBg, 0, 0, 0, 0};
    const char text[] = "MW";  // glyphs reaching the cell's outer columns
    // At x = -4 the first cell shows its right four columns. At -12 it is wholly off the screen
    // and the second shows four columns, 4 * 14 = 56 pixels. At y = -5 the glyph rows 5 to 13
    // remain.
    struct Case {
        int x, y;
    } cases[] = {{100, 50}, {-4, 100}, {636, 100}, {100, 470}, {100, -5}, {636, 470}, {-12, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << "," << c.y);
        std::memset(grFrame, kUntouched, sizeof grFrame);
        GrDrawString(text, 2, c.x, c.y, &style);
        long expectedPainted = 0, fgSeen = 0, bgSeen = 0;
        for (int i = 0; i < 2; i++) {
            const uint8_t* glyph = fontBuiltin()->glyph[uint8_t(text[i])];
            for (int row = 0; row < GR_FONT_HEIGHT; row++) {
                for (int col = 0; col < GR_FONT_WIDTH; col++) {
                    int px = c.x + 8 * i + col, py = c.y + row;
                    if (px < 0 || px >= GR_SCREEN_WIDTH || py < 0 || py >= GR_SCREEN_HEIGHT) continue;
                    expectedPainted++;
                    // The top bit of a row is its leftmost pixel.
                    bool set = glyph[row] & (0x80 >> col);
                    ASSERT_EQ(grFrame[py][px], set ? kFg : kBg) << "pixel " << px << "," << py;
                    (set ? fgSeen : bgSeen)++;
                }
            }
        }
        long painted = 0;
        // The loop above looks only inside the two cells; counting over the whole frame finds
        // paint that spilled elsewhere, such as into the next line after a cut at the right edge.
        for (auto& line : grFrame)
            for (uint8_t p : line) painted += p != kUntouched;
        EXPECT_EQ(painted, expectedPainted) << "pixels painted outside the visible cells";
        // Both colours must turn up, so a case in which nothing was visible cannot pass.
        EXPECT_GT(fgSeen, 0);
        EXPECT_GT(bgSeen, 0);
    }
}
