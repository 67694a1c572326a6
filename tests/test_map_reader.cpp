// The map reader: the forms of plane line other editors write, read to the
// same points and texture; every syntax error named on its line; and the
// reader ending on any bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/map_reader.h"

namespace {

// The error text lives in the reader, kept here past the call.
MapReader reader;

// Runs the reader over the text and returns its items in order. The list ends with exactly one End
// or Error item, so callers may use back() unchecked. Item pointers lead into the text, so the
// caller must keep the string alive while it looks at them. The loop has no step limit; the test
// over cut texts has one instead.
std::vector<MapItem> readAll(const std::string& text) {
    MapReader& r = reader;
    startMapReader(r, text.data(), text.size());
    std::vector<MapItem> items;
    for (;;) {
        items.push_back(nextMapItem(r));
        if (items.back().kind == MapItemKind::End || items.back().kind == MapItemKind::Error) return items;
    }
}

std::string brushWith(const std::string& planeLine) { return "{\n{\n" + planeLine + "\n}\n}\n"; }

// The items read are of these kinds, on these lines, one for one.
template <size_t N>
void expectItems(const std::vector<MapItem>& items, const MapItemKind (&kinds)[N], const int (&lines)[N]) {
    // The count is checked before the loop indexes the arrays. N is deduced from both arrays, so
    // tables of kinds and lines that differ in length do not compile. A failed assertion leaves
    // this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE. The reader's error text,
    // if there is one, is printed with the mismatch.
    ASSERT_EQ(N, items.size()) << (items.back().error ? items.back().error : "");
    for (size_t i = 0; i < N; i++) {
        EXPECT_EQ(kinds[i], items[i].kind) << "item " << i;
        EXPECT_EQ(lines[i], items[i].line) << "item " << i;
    }
}

struct PlaneForm {
    const char* what;
    std::string line;
    // p0x is the x of the first point and p2z the z of the third, so the first and last of the
    // nine numbers are both seen to land in place.
    double p0x, p2z;  // two of the nine numbers, enough to see the parse
    const char* texture;
};

// In these rows the second point has x = 1, which the test checks without a column for it. A new
// row must keep that, and must start its plane on the first line of its text.
const PlaneForm kPlaneForms[] = {
    {"standard", "( 0 0 0 ) ( 1 0 0 ) ( 0 1 2 ) base 0 0 0 1 1", 0, 2, "base"},
    {"decimals in every form", "( -0.5 0 0 ) ( 1. 0 0 ) ( 0 1 -0. ) a 0.25 -.5 1e1 1.0 1.0", -0.5, 0, "a"},
    {"a plus sign and an exponent", "( +3 0 0 ) ( 1 0 0 ) ( 0 1 2.5e2 ) a 0 0 0 1 1", 3, 250, "a"},
    {"Valve 220 axes", "( 8 0 0 ) ( 1 0 0 ) ( 0 1 4 ) w [ 1 0 0 0 ] [ 0 -1 0 -0.00092 ] 270 0.25 0.25", 8, 4, "w"},
    {"numbers after the scales", "( 1 0 0 ) ( 1 0 0 ) ( 0 1 9 ) q2 0 0 0 1 1 0 1 0", 1, 9, "q2"},
    {"tabs and no blanks inside the brackets", "(2\t0 0)\t(1 0 0)(0 1 3)\tt\t0 0 0 1 1", 2, 3, "t"},
    {"a masked texture and a sky", "( 0 0 0 ) ( 1 0 0 ) ( 0 1 1 ) {fence 0 0 0 1 1", 0, 1, "{fence"},
    {"a comment after the line", "( 0 0 0 ) ( 1 0 0 ) ( 0 1 1 ) *lava1 0 0 0 1 1 // warm", 0, 1, "*lava1"},
    {"CR LF", "( 5 0 0 ) ( 1 0 0 ) ( 0 1 1 ) +0btn 0 0 0 1 1\r", 5, 1, "+0btn"},
    {"spread over two lines", "( 6 0 0 ) ( 1 0 0 )\n( 0 1 1 ) x 0 0\n0 1 1", 6, 1, "x"},
};

TEST(MapReader, EveryPlaneFormGivesItsPointsAndTexture) {
    for (const PlaneForm& f : kPlaneForms) {
        const std::string text = brushWith(f.line);  // the items point into it
        std::vector<MapItem> items = readAll(text);
        // Six items also means that nothing after the scales, be it extra numbers, a comment or a
        // CR, came out as an item or an error of its own.
        ASSERT_EQ(6u, items.size()) << f.what << ": " << (items.back().error ? items.back().error : "");
        const MapItem& p = items[2];
        ASSERT_EQ(MapItemKind::Plane, p.kind) << f.what;
        // The row spread over two lines must report 3 as well: a plane carries the line it starts
        // on, not the one it ends on.
        EXPECT_EQ(3, p.plane.line) << f.what;
        // The comparison is exact, without a tolerance. The literals in the table and the text
        // denote the same doubles, and a parsed -0. compares equal to 0.
        EXPECT_EQ(f.p0x, p.plane.point[0][0]) << f.what;
        EXPECT_EQ(1.0, p.plane.point[1][0]) << f.what;
        EXPECT_EQ(f.p2z, p.plane.point[2][2]) << f.what;
        // The name is taken by its length, since it is a stretch of the text with no NUL behind
        // it. For {fence the brace belongs to the name and must not open a block.
        EXPECT_EQ(f.texture, std::string(p.plane.texture, p.plane.textureLength)) << f.what;
        EXPECT_EQ(MapItemKind::BrushEnd, items[3].kind) << f.what;
    }
}

TEST(MapReader, EntitiesKeysAndBrushesInOrderWithTheirLines) {
    const std::string text =
        "\xEF\xBB\xBF// Game: a comment before anything\r\n"
        "{\r\n"
        "\"classname\" \"worldspawn\"\r\n"
        "\"message\" \"two  blanks, a \\ and // not a comment\"\r\n"
        "{\r\n"
        "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a 0 0 0 1 1\r\n"
        "}\r\n"
        "}\r\n"
        "{ \"classname\" \"light\" \"\" \"\" }";
    std::vector<MapItem> items = readAll(text);
    const MapItemKind kinds[] = {MapItemKind::EntityStart, MapItemKind::Key,        MapItemKind::Key,
                                 MapItemKind::BrushStart,  MapItemKind::Plane,      MapItemKind::BrushEnd,
                                 MapItemKind::EntityEnd,   MapItemKind::EntityStart, MapItemKind::Key,
                                 MapItemKind::Key,         MapItemKind::EntityEnd,  MapItemKind::End};
    const int lines[] = {2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9};
    ASSERT_NO_FATAL_FAILURE(expectItems(items, kinds, lines));
    EXPECT_EQ("message", std::string(items[2].key, items[2].keyLength));
    // Quoted text is taken as it stands: the double blank stays, the backslash escapes nothing and
    // the slashes start no comment.
    EXPECT_EQ("two  blanks, a \\ and // not a comment", std::string(items[2].value, items[2].valueLength));
    // An empty key with an empty value is still a Key item with both lengths zero, not an error
    // and not left out.
    EXPECT_EQ(0, items[9].keyLength);
    EXPECT_EQ(0, items[9].valueLength);
}

// Patches and the brush forms of plane equations are read over whole,
// braces in their quoted names and comments included, and the entity
// goes on after them.
TEST(MapReader, ABrushOfAnotherFormIsOneItemAndTheEntityGoesOn) {
    // The quoted name has its closing brace first and the comment holds another. A reader that
    // counted either would end the patch early and take the rest for entity lines. The second such
    // brush stands on one line, so line ends cannot be what closes it.
    const std::string text =
        "{\n\"classname\" \"worldspawn\"\n"
        "{\npatchDef2\n{\n\"tex/}odd{\"\n( 3 3 0 0 0 )\n(\n( ( 0 0 0 0 0 ) ( 1 1 1 1 1 ) )\n)\n// }\n}\n}\n"
        "{\n" + std::string("( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a 0 0 0 1 1\n") + "}\n"
        "{ brushDef3 { ( 0 0 1 -64 ) ( ( 1 0 0 ) ( 0 1 0 ) ) \"a\" 0 0 0 } }\n"
        "\"after\" \"x\"\n}\n";
    std::vector<MapItem> items = readAll(text);
    const MapItemKind kinds[] = {MapItemKind::EntityStart, MapItemKind::Key,      MapItemKind::Form,
                                 MapItemKind::BrushStart,  MapItemKind::Plane,    MapItemKind::BrushEnd,
                                 MapItemKind::Form,        MapItemKind::Key,      MapItemKind::EntityEnd,
                                 MapItemKind::End};
    const int lines[] = {1, 2, 3, 14, 15, 16, 17, 18, 19, 20};
    ASSERT_NO_FATAL_FAILURE(expectItems(items, kinds, lines));
    // A Form item carries the word that names the form in its key fields.
    EXPECT_EQ("patchDef2", std::string(items[2].key, items[2].keyLength));
    EXPECT_EQ("brushDef3", std::string(items[6].key, items[6].keyLength));
    EXPECT_EQ("after", std::string(items[7].key, items[7].keyLength));
}

struct SyntaxError {
    const char* what;
    // A std::string and not a char pointer, because some rows contain zero bytes and must keep
    // their full length.
    std::string text;
    int line;
    const char* expected;
};

// Must stay above the table: objects of one source file are initialised in order of definition,
// and the rows join this string into their text. It ends its own line, so it counts as one line in
// the expected numbers.
const std::string kPlane = "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a 0 0 0 1 1\n";

const SyntaxError kSyntaxErrors[] = {
    {"an entity never closed", "{\n\"classname\" \"worldspawn\"\n", 1,
     "expected } to close the entity opened on this line, found the end of the file"},
    {"a brush never closed", "{\n\"a\" \"b\"\n{\n" + kPlane, 3,
     "expected } to close the brush opened on this line, found the end of the file"},
    {"a brush closed by the entity's brace", "{\n{\n" + kPlane + "}\n{\n\"classname\" \"light\"\n}\n", 6,
     "expected a plane line or } to close the brush, found \"classname\""},
    {"a closing brace too many", "{\n}\n}\n", 3, "expected { to open an entity, found \"}\""},
    {"a plane line one number short", "{\n{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a 0 0 0 1\n" + kPlane + "}\n}\n", 3,
     "expected 5 numbers after the texture name: x and y offset, rotation, x and y scale, found the end of the line"},
    {"a plane line ending after its texture", "{\n{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a\n}\n}\n", 3,
     "expected 5 numbers after the texture name: x and y offset, rotation, x and y scale, found the end of the line"},
    {"a point of two numbers", "{\n{\n( 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a 0 0 0 1 1\n}\n}\n", 3,
     "expected a number: three for each plane point, found \")\""},
    {"no texture name", "{\n{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 )\n}\n}\n", 3,
     "expected a texture name after the three points, found the end of the line"},
    {"a Valve axis without its bracket", "{\n{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a [ 1 0 0 0 [ 0 1 0 0 ] 0 1 1\n}\n}\n", 3,
     "expected ] to close the texture axis, found \"[\""},
    {"a Valve line without its scales", "{\n{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a [ 1 0 0 0 ] [ 0 1 0 0 ] 0\n}\n}\n", 3,
     "expected 3 numbers after the texture axes: rotation, x and y scale, found the end of the line"},
    {"a number with a letter", "{\n{\n( 0 0 1x ) ( 1 0 0 ) ( 0 1 0 ) a 0 0 0 1 1\n}\n}\n", 3,
     "expected a number: three for each plane point, found \"1x\""},
    {"two decimal points", "{\n{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a 0 0 1.2.3 1 1\n}\n}\n", 3,
     "expected 5 numbers after the texture name: x and y offset, rotation, x and y scale, found \"1.2.3\""},
    {"not a finite number", "{\n{\n( 0 0 0 ) ( 1 0 inf ) ( 0 1 0 ) a 0 0 0 1 1\n}\n}\n", 3,
     "expected a number: three for each plane point, found \"inf\""},
    {"a number beyond double", "{\n{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 1e999 ) a 0 0 0 1 1\n}\n}\n", 3,
     "expected a number: three for each plane point, found \"1e999\""},
    {"a key without a value", "{\n\"classname\"\n\"wad\" \"x.wad\"\n}\n", 2,
     "expected a quoted value after the key on its line, found the end of the line"},
    {"a value without quotes", "{\n\"classname\" worldspawn\n}\n", 2,
     "expected a quoted value after the key on its line, found \"worldspawn\""},
    {"a key without quotes", "{\nclassname \"worldspawn\"\n}\n", 2,
     "expected a \"key\" \"value\" line, { to open a brush or } to close the entity, found \"classname\""},
    {"a value never closed", "{\n\"classname\" \"worldspawn\n}\n", 2,
     "expected \" to close the quoted text on this line"},
    {"a key in a brush", "{\n{\n\"a\" \"b\"\n}\n}\n", 3, "expected a plane line or } to close the brush, found \"a\""},
    {"the file ending in a plane", "{\n{\n( 0 0 0 ) ( 1", 3,
     "expected a number: three for each plane point, found the end of the file"},
    {"words between entities", "{\n}\n\n// a comment\nfoo {\n}\n", 5, "expected { to open an entity, found \"foo\""},
    {"a zero byte in a value", std::string("{\n\"a\" \"b\0c\"\n}\n", 12), 2, "not a text file: byte 0x00"},
    {"a control byte in a comment", "{\n// x\x01y\n}\n", 2, "not a text file: byte 0x01"},
    {"a project file", std::string("\x02\x00\x00\x00\x10\x27", 6), 1, "not a text file: byte 0x02"},
    {"a word in a brush without a block", "{\n{\npatchDef2\n( 1 )\n}\n}\n", 3,
     "expected a plane line or } to close the brush, found \"patchDef2\""},
    {"a patch never closed", "{\n{\npatchDef2\n{\n( 1 2 )\n", 3,
     "expected } to close the patchDef2 opened on this line, found the end of the file"},
    {"a patch whose brush is not closed", "{\n{\npatchDef2\n{\n}\n\"a\" \"b\"\n}\n", 5,
     "expected } to close the brush after its patchDef2, found the end of the line"},
    {"a binary byte in a patch", std::string("{\n{\nbrushDef\n{\n\x01\n}\n}\n}\n"), 5, "not a text file: byte 0x01"},
};

TEST(MapReader, EverySyntaxErrorNamesItsLineAndWhatWasExpected) {
    for (const SyntaxError& e : kSyntaxErrors) {
        std::vector<MapItem> items = readAll(e.text);
        // Reading stops at the first error, so it is the last item. Good items before it are not
        // looked at here.
        const MapItem& last = items.back();
        ASSERT_EQ(MapItemKind::Error, last.kind) << e.what;
        EXPECT_EQ(e.line, last.line) << e.what;
        // Compares the characters, not the pointers. The text belongs to the shared reader, so it
        // is read before the next row starts that reader again.
        EXPECT_STREQ(e.expected, last.error) << e.what;
    }
}

TEST(MapReader, EndsOnAnyBytesAndStaysAtItsEnd) {
    // Every cut of a map that has each kind of item ends in End or Error,
    // and asking again gives the same.
    const std::string text = "{\n\"classname\" \"worldspawn\" // w\n{\n" + kPlane +
                             "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) b [ 1 0 0 0 ] [ 0 1 0 0 ] 0 1 1 7\n}\n}\n";
    // The bound is inclusive, so both the empty text and the whole text are tried.
    for (size_t n = 0; n <= text.size(); n++) {
        std::string cut = text.substr(0, n);
        // A reader of its own for every cut, so no state is left over from the cut before.
        MapReader r;
        startMapReader(r, cut.data(), cut.size());
        MapItem it;
        int steps = 0;
        do it = nextMapItem(r);
        while (it.kind != MapItemKind::End && it.kind != MapItemKind::Error && ++steps < 100);
        // The whole text gives eight items, so reaching 100 steps means the reader has stopped
        // advancing. The limit turns an endless loop into a failure that names the cut.
        ASSERT_LT(steps, 100) << "cut at " << n;
        EXPECT_EQ(it.kind, nextMapItem(r).kind) << "cut at " << n;
        // Three lengths end well: the empty text, the whole text, and the text without its last
        // line end. Any other cut leaves at least the entity's closing brace off and must give
        // Error. Comparing two bools checks both directions at once.
        EXPECT_EQ(n == 0 || n == text.size() || n == text.size() - 1, it.kind == MapItemKind::End) << "cut at " << n;
    }
}

}  // namespace
