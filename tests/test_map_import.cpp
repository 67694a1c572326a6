// The map import: brushes as other editors write them, each carried over
// into the editor's corner and face order or reported; and the real maps
// of another editor imported, reported and exported again onto the same
// planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/classes.h"
#include "core/extra_keys.h"
#include "core/fields.h"
#include "core/world.h"
#include "edit/brush_ops.h"
#include "edit/marks.h"
#include "files/level_check.h"
#include "files/map_export.h"
#include "files/map_import.h"
#include "files/map_reader.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"
#include "view/marks.h"

namespace {

struct Note {
    ImportNoteKind kind;
    int line;
    std::string text;
};

struct Import {
    ImportResult result;
    std::vector<Note> notes;

    // The notes of one kind, as the tool prints them: "LINE: text".
    std::vector<std::string> lines(ImportNoteKind kind) const {
        std::vector<std::string> out;
        for (const Note& n : notes)
            if (n.kind == kind) out.push_back(std::to_string(n.line) + ": " + n.text);
        return out;
    }
};

void collect(const ImportNote& note, void* context) {
    static_cast<Import*>(context)->notes.push_back({note.kind, note.line, note.text});
}

Import importText(const std::string& text) {
    Import im;
    im.result = importMap(text.data(), text.size(), collect, &im);
    return im;
}

std::string exportText() {
    std::string out(mapSizeBound(), '\0');
    out.resize(formatMap(out.data(), out.size()));
    return out;
}

// ---- building brushes as other editors write them ----

struct P {
    double x, y, z;
};
P minus(P a, P b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P crossOf(P a, P b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dotOf(P a, P b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// A plane line through a, b and c, written in the order that makes the
// normal point away from `inside`, as every editor must.
std::string planeLine(P a, P b, P c, P inside, const std::string& texture, const std::string& tail = " 0 0 0 1 1") {
    P n = crossOf(minus(a, b), minus(c, b));
    if (dotOf(n, minus(inside, b)) > 0) std::swap(a, c);
    std::string line;
    for (P p : {a, b, c}) line += "( " + number(p.x) + " " + number(p.y) + " " + number(p.z) + " ) ";
    return line + texture + tail + "\n";
}

// The plane through `at` with the outward normal `n`, by three points far
// apart on it, as some editors write them.
std::string farPlane(P at, P n, P inside, const std::string& texture, double spread = 1) {
    P u = std::fabs(n.z) < 0.9 ? crossOf(n, {0, 0, 1}) : crossOf(n, {1, 0, 0});
    P v = crossOf(n, u);
    auto on = [&](double s, double t) {
        s *= spread, t *= spread;
        return P{at.x + s * u.x + t * v.x, at.y + s * u.y + t * v.y, at.z + s * u.z + t * v.z};
    };
    return planeLine(on(-1000, 3000), on(2000, -500), on(700, 900), inside, texture);
}

// An axis-aligned box by its six planes, each through points that are not
// corners, `spread` apart, named by where it faces.
std::string axisBox(P lo, P hi, double spread = 1) {
    P in = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    auto side = [&](P at, P n, const char* name) { return farPlane(at, n, in, name, spread); };
    return side(lo, {-1, 0, 0}, "lowx") + side(hi, {1, 0, 0}, "highx") + side(lo, {0, -1, 0}, "lowy") +
           side(hi, {0, 1, 0}, "highy") + side(lo, {0, 0, -1}, "bottom") + side(hi, {0, 0, 1}, "top");
}

// A box leaning so far that its sides are nearly parallel to its top and
// bottom: the top moved 3000 units over a height of 2.
std::string flatLeaningBox() {
    P in = {1532, 32, 1};
    return planeLine({0, 0, 0}, {3000, 0, 2}, {0, 64, 0}, in, "lowx") +
           planeLine({64, 0, 0}, {3064, 64, 2}, {64, 64, 0}, in, "highx") +
           planeLine({0, 0, 0}, {3000, 0, 2}, {64, 0, 0}, in, "lowy") +
           planeLine({0, 64, 0}, {3000, 64, 2}, {64, 64, 0}, in, "highy") +
           planeLine({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, in, "bottom") +
           planeLine({0, 0, 2}, {10, 0, 2}, {0, 10, 2}, in, "top");
}

// Plane points in quarters and eighths, none of them a corner.
const std::string kDecimalBox =
    "( 0 0.25 0.5 ) ( 0 1.75 0.5 ) ( 0 0.25 3.125 ) lowx 0 0 0 1 1\n"
    "( 0.5 0 0.25 ) ( 0.5 0 3.125 ) ( 7.75 0 0.25 ) lowy 0 0 0 1 1\n"
    "( 0.5 0.25 0 ) ( 7.75 0.25 0 ) ( 0.5 1.75 0 ) bottom 0 0 0 1 1\n"
    "( 0.5 0.25 8 ) ( 0.5 1.75 8 ) ( 7.75 0.25 8 ) top 0 0 0 1 1\n"
    "( 0.5 8 0.25 ) ( 7.75 8 0.25 ) ( 0.5 8 3.125 ) highy 0 0 0 1 1\n"
    "( 8 0.25 0.5 ) ( 8 0.25 3.125 ) ( 8 1.75 0.5 ) highx 0 0 0 1 1\n";

std::string worldWith(const std::string& brushText) {
    return "{\n\"classname\" \"worldspawn\"\n\"wad\" \"base.wad\"\n{\n" + brushText + "}\n}\n";
}

using Corners = std::array<std::array<int, 3>, 8>;

// The corners laid out like the unit cube over a low and a high corner.
Corners boxCorners(int x0, int y0, int z0, int x1, int y1, int z1) {
    Corners c;
    for (int k = 0; k < 8; k++)
        c[k] = {kUnitCube[k][0] ? x1 : x0, kUnitCube[k][1] ? y1 : y0, kUnitCube[k][2] ? z1 : z0};
    return c;
}

Corners cornersOf(const Brush& b) {
    Corners c;
    for (int k = 0; k < 8; k++) c[k] = {b.x[k], b.y[k], b.z[k]};
    return c;
}

// In face order: low Y, high X, high Y, low X, top, bottom.
const std::array<std::string, 6> kBoxTextures = {"lowy", "highx", "highy", "lowx", "top", "bottom"};

struct ForeignBrush {
    const char* what;
    std::string text;  // the whole map
    Corners corners;   // when carried over; all 0 when left out
    std::array<std::string, 6> textures;
    const char* report;  // the one line reported, if any
};

// A box sheared along X: the top face moved 32 units, the slanted sides
// through points along the slant.
std::string shearedBox() {
    P in = {48, 32, 32};
    return planeLine({0, 0, 0}, {32, 0, 64}, {0, 64, 0}, in, "lowx") +
           planeLine({64, 0, 0}, {96, 64, 64}, {64, 64, 0}, in, "highx") +
           planeLine({0, 0, 0}, {500, 0, 7}, {-90, 0, 30}, in, "lowy") +
           planeLine({0, 64, 0}, {500, 64, 7}, {-90, 64, 30}, in, "highy") +
           planeLine({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, in, "bottom") +
           planeLine({0, 0, 64}, {10, 0, 64}, {0, 10, 64}, in, "top");
}

// A box turned 45 degrees about Z: two side faces equally near -Y.
std::string turnedBox() {
    P in = {0, 32, 8};
    return planeLine({0, 0, 0}, {32, 32, 0}, {0, 0, 16}, in, "se") +
           planeLine({32, 32, 0}, {0, 64, 0}, {0, 64, 16}, in, "ne") +
           planeLine({0, 64, 0}, {-32, 32, 0}, {-32, 32, 16}, in, "nw") +
           planeLine({-32, 32, 0}, {0, 0, 0}, {0, 0, 16}, in, "sw") +
           planeLine({0, 0, 0}, {32, 32, 0}, {0, 64, 0}, in, "bottom") +
           planeLine({0, 0, 16}, {32, 32, 16}, {0, 64, 16}, in, "top");
}

// A wedge: a box cut along a diagonal, five faces.
std::string wedge() {
    P in = {16, 32, 16};
    return planeLine({0, 0, 0}, {0, 64, 0}, {0, 0, 64}, in, "a") + planeLine({0, 0, 0}, {64, 0, 0}, {0, 0, 64}, in, "b") +
           planeLine({0, 64, 0}, {64, 64, 0}, {0, 64, 64}, in, "c") +
           planeLine({0, 0, 0}, {64, 0, 0}, {0, 64, 0}, in, "d") +
           planeLine({64, 0, 0}, {64, 64, 0}, {0, 0, 64}, in, "slope");
}

// Four walls under a roof of four slopes, each low at one corner, and no
// floor: every plane holds a face's worth of corners, but nothing closes
// the solid below.
std::string roofWithNoFloor() {
    P in = {32, 32, 32};
    return planeLine({0, 0, 64}, {64, 0, 128}, {0, 64, 128}, in, "roof") +
           planeLine({0, 64, 64}, {64, 64, 128}, {0, 0, 128}, in, "roof") +
           planeLine({64, 0, 64}, {64, 64, 128}, {0, 0, 128}, in, "roof") +
           planeLine({64, 64, 64}, {0, 64, 128}, {64, 0, 128}, in, "roof") +
           planeLine({0, 0, 0}, {0, 64, 0}, {0, 0, 64}, in, "wall") +
           planeLine({64, 0, 0}, {64, 64, 0}, {64, 0, 64}, in, "wall") +
           planeLine({0, 0, 0}, {64, 0, 0}, {0, 0, 64}, in, "wall") +
           planeLine({0, 64, 0}, {64, 64, 0}, {0, 64, 64}, in, "wall");
}

// A pyramid on a pentagon: six faces that do not make a box.
std::string pentagonalPyramid() {
    P base[5] = {{0, 0, 0}, {64, 0, 0}, {96, 48, 0}, {32, 96, 0}, {-32, 48, 0}};
    P apex = {32, 40, 64}, in = {32, 40, 16};
    std::string text = planeLine(base[0], base[1], base[2], in, "base");
    for (int i = 0; i < 5; i++) text += planeLine(base[i], base[(i + 1) % 5], apex, in, "side");
    return text;
}

const std::string kValveBox =
    "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) lowx [ 0 -1 0 0 ] [ 0 0 -1 0 ] 0 1 1\n"
    "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) lowy [ 1 0 0 0 ] [ 0 0 -1 0 ] 0 0.25 0.25\n"
    "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) bottom [ -1 0 0 0 ] [ 0 -1 0 0 ] 90 1 1\n"
    "( 64 32 16 ) ( 64 33 16 ) ( 65 32 16 ) top [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1\n"
    "( 64 32 16 ) ( 65 32 16 ) ( 64 32 17 ) highy [ -1 0 0 0 ] [ 0 0 -1 0 ] 0 1 1\n"
    "( 64 32 16 ) ( 64 32 17 ) ( 64 33 16 ) highx [ 0 1 0 0 ] [ 0 0 -1 0 ] 0 1 1\n";

std::string withCrLf(std::string text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

const char* const kNone = nullptr;

const ForeignBrush kForeignBrushes[] = {
    {"plane points far from the corners", worldWith(axisBox({-64, -32, 0}, {64, 32, 48})),
     boxCorners(-64, -32, 0, 64, 32, 48), kBoxTextures, kNone},
    {"plane points far from the corners, off the grid", worldWith(axisBox({-512.0, 0, 1000}, {-256, 200, 1008})),
     boxCorners(-512, 0, 1000, -256, 200, 1008), kBoxTextures, kNone},
    {"plane points a million units apart", worldWith(axisBox({-30000, 100, -7}, {-29999, 30000, 9}, 300)),
     boxCorners(-30000, 100, -7, -29999, 30000, 9), kBoxTextures, kNone},
    {"plane points in fractions", worldWith(kDecimalBox), boxCorners(0, 0, 0, 8, 8, 8), kBoxTextures, kNone},
    {"faces nearly parallel", worldWith(flatLeaningBox()),
     {{{0, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}, {3000, 0, 2}, {3064, 0, 2}, {3064, 64, 2}, {3000, 64, 2}}},
     kBoxTextures, kNone},
    {"a sheared box", worldWith(shearedBox()),
     {{{0, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}, {32, 0, 64}, {96, 0, 64}, {96, 64, 64}, {32, 64, 64}}},
     kBoxTextures, kNone},
    {"a box turned on its corner", worldWith(turnedBox()),
     {{{-32, 32, 0}, {0, 0, 0}, {32, 32, 0}, {0, 64, 0}, {-32, 32, 16}, {0, 0, 16}, {32, 32, 16}, {0, 64, 16}}},
     {"sw", "se", "ne", "nw", "top", "bottom"}, kNone},
    {"Valve 220 lines", worldWith(kValveBox), boxCorners(0, 0, 0, 64, 32, 16), kBoxTextures, kNone},
    {"comments and CR LF",
     withCrLf("// Game: other\n{\n// entity 0\n\"classname\" \"worldspawn\"\n\"wad\" \"base.wad\"\n// brush 0\n{\n" +
              kValveBox + "}\n}\n"),
     boxCorners(0, 0, 0, 64, 32, 16), kBoxTextures, kNone},
    {"a corner within 1/64 of whole units", worldWith(axisBox({0, 0, 0}, {64.01, 64, 64})),
     boxCorners(0, 0, 0, 64, 64, 64), kBoxTextures, kNone},
    // A plane that bounds nothing is no face, as a compiler takes it: the
    // brush is the other planes'.
    {"a seventh plane along an edge",
     worldWith(axisBox({0, 0, 0}, {64, 64, 64}) + planeLine({0, 0, 0}, {0, 0, 64}, {-64, 64, 0}, {32, 32, 32}, "cut")),
     boxCorners(0, 0, 0, 64, 64, 64), kBoxTextures, kNone},
    {"a plane given twice",
     worldWith(axisBox({0, 0, 0}, {64, 64, 64}) + planeLine({0, 0, 64}, {1, 0, 64}, {0, 1, 64}, {32, 32, 32}, "again")),
     boxCorners(0, 0, 0, 64, 64, 64), kBoxTextures, kNone},
    {"a corner half a unit off", worldWith(axisBox({0, 0, 0}, {64.5, 64, 64})), boxCorners(0, 0, 0, 64, 64, 64),
     kBoxTextures, kNone},
    {"0.4 units thick", worldWith(axisBox({0, 0, 0}, {64, 64, 0.4})), {}, {},
     "4: entity 0 (worldspawn) brush 0 left out: corner (0.000 0.000 0.400) is not whole to within 1/64 unit, and "
     "moved to whole units the brush is no solid"},
    {"a corner beyond 16 bits", worldWith(axisBox({32000, 0, 0}, {32768, 64, 64})), {}, {},
     "4: entity 0 (worldspawn) brush 0 left out: corner (32768 0 0) lies outside -32768..32767"},
    {"a hundredth of a unit thick", worldWith(axisBox({0, 0, 0}, {64, 64, 0.01})), {}, {},
     "4: entity 0 (worldspawn) brush 0 left out: rounded to whole units its corners would no longer make its faces"},
    {"no room between top and bottom", worldWith(axisBox({0, 0, 0}, {64, 64, 0})), {}, {},
     "4: entity 0 (worldspawn) brush 0 left out: no volume"},
    {"every normal pointing in",
     worldWith(planeLine({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, "a") +
               planeLine({64, 0, 0}, {64, 1, 0}, {64, 0, 1}, {65, 0, 0}, "b") +
               planeLine({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, "c") +
               planeLine({0, 64, 0}, {1, 64, 0}, {0, 64, 1}, {0, 65, 0}, "d") +
               planeLine({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, "e") +
               planeLine({0, 0, 64}, {1, 0, 64}, {0, 1, 64}, {0, 0, 65}, "f")),
     {}, {}, "4: entity 0 (worldspawn) brush 0 left out: no volume"},
    {"a texture name of more than 15 characters",
     worldWith(std::string(kValveBox).replace(kValveBox.find("lowx"), 4, "a_texture_name_of_24ch")),
     boxCorners(0, 0, 0, 64, 32, 16), {"lowy", "highx", "highy", "a_texture_name_", "top", "bottom"},
     "5: texture name a_texture_name_of_24ch is longer than 15 characters: cut to a_texture_name_"},
    {"walls and a roof with no floor", worldWith(roofWithNoFloor()), {}, {},
     "4: entity 0 (worldspawn) brush 0 left out: its planes leave it open on a side: they close no solid"},
    {"planes beyond counting", worldWith(axisBox({0, 0, 0}, {64, 64, 64}) + repeat(planeLine({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, "x"), 34)),
     {}, {}, "4: entity 0 (worldspawn) brush 0 left out: 40 planes, more than the 32 a brush may have"},
    {"three plane points on a line",
     worldWith(axisBox({0, 0, 0}, {64, 64, 64}).replace(0, 0, "( 0 0 0 ) ( 1 1 1 ) ( 2 2 2 ) x 0 0 0 1 1\n")), {}, {},
     "4: entity 0 (worldspawn) brush 0 left out: the three points of line 5 lie on one line"},
};

TEST(MapImport, ForeignBrushesAreLaidOutOrReported) {
    for (const ForeignBrush& f : kForeignBrushes) {
        startEditor();
        Import im = importText(f.text);
        ASSERT_EQ(ImportStatus::Imported, im.result.status) << f.what << ": " << (im.result.error ? im.result.error : "");
        std::vector<std::string> leftOut = im.lines(ImportNoteKind::LeftOut);
        EXPECT_EQ(f.report ? std::vector<std::string>{f.report} : std::vector<std::string>{}, leftOut) << f.what;
        if (f.corners == Corners{}) {
            EXPECT_EQ(0, editorState.brushCount) << f.what;
            continue;
        }
        ASSERT_EQ(1, editorState.brushCount) << f.what;
        EXPECT_EQ(f.corners, cornersOf(brushes[0])) << f.what;
        for (int face = 0; face < kFaceCount; face++) EXPECT_EQ(f.textures[face], brushes[0].texture[face]) << f.what;
        EXPECT_EQ(0, checkLevel([](const LevelProblem&, void*) {}, nullptr)) << f.what;
    }
}

TEST(MapImport, ASyntaxErrorAnywhereLeavesTheLevelAsItWas) {
    startEditor();
    setBox(brushes[0], 0, 0, 0, 64, 64, 64);
    editorState.brushCount = 1;
    const Snapshot before = snapshot();
    // Good brushes and entities first, the error on the last line.
    Import im = importText(worldWith(kValveBox) + "{\n\"classname\" \"light\"\n\"origin\" \"0 0 0\"\n}\n{\n\"a\"");
    EXPECT_EQ(ImportStatus::SyntaxError, im.result.status);
    EXPECT_EQ(18, im.result.line);
    EXPECT_STREQ("expected a quoted value after the key on its line, found the end of the file", im.result.error);
    EXPECT_TRUE(im.notes.empty());
    EXPECT_TRUE(before == snapshot());
}

TEST(MapImport, EveryNoteIsSaidOnceHoweverManyAndASyntaxErrorSaysNone) {
    // More notes than the import holds back until the end of the text.
    std::string map = "{\n\"classname\" \"worldspawn\"\n\"wad\" \"a.wad\"\n}\n";
    const int count = 5000;
    for (int i = 0; i < count; i++) map += "{\n\"classname\" \"monster_x\"\n}\n";
    startEditor();
    Import im = importText(map);
    ASSERT_EQ(ImportStatus::Imported, im.result.status);
    ASSERT_EQ(static_cast<size_t>(count), im.notes.size());
    EXPECT_EQ(count, im.result.leftOut);
    for (int i = 0; i < count; i += 999)
        EXPECT_EQ("entity " + std::to_string(i + 1) + ": class monster_x is not one the editor knows: left out",
                  im.notes[static_cast<size_t>(i)].text);
    EXPECT_EQ(5 + 3 * (count - 1), im.notes.back().line);

    const Snapshot before = snapshot();
    Import broken = importText(map + "{");
    EXPECT_EQ(ImportStatus::SyntaxError, broken.result.status);
    EXPECT_TRUE(broken.notes.empty());
    EXPECT_TRUE(before == snapshot());
}

// ---- entities and the world ----

// The 1-based line of the first line holding `needle`.
int lineOf(const std::string& text, const std::string& needle) {
    size_t at = text.find(needle);
    EXPECT_NE(std::string::npos, at) << needle;
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

std::string boxAt(int n) { return "{\n" + axisBox({64.0 * n, 0, 0}, {64.0 * n + 32, 32, 32}) + "}\n"; }

const std::string kEntityMap =
    "{\n\"classname\" \"worldspawn\"\n"
    "\"wad\" \"C:\\quake\\id1\\gfx\\base.wad;extra.wad\"\n"
    "\"message\" \"A message longer than nineteen\"\n"
    "\"sounds\" \"3\"\n\"light\" \"150.5\"\n\"_sunlight\" \"200\"\n" +
    boxAt(0) + "}\n"
    "{\n\"classname\" \"light\"\n\"origin\" \"16 32 48\"\n\"targetname\" \"door_light\"\n"
    "\"light\" \"300\"\n\"style\" \"70000\"\n}\n"
    "{\n\"classname\" \"light\"\n\"origin\" \"0 0 64\"\n\"targetname\" \"t7\"\n\"_color\" \"1 0 0\"\n}\n"
    "{\n\"_color\" \"0 1 0\"\n\"classname\" \"light\"\n\"origin\" \"12.5 8 16\"\n}\n"
    "{\n\"classname\" \"func_button\"\n\"target\" \"door_light\"\n\"wait\" \"-1\"\n" +
    boxAt(1) + "}\n"
    "{\n\"classname\" \"func_door\"\n\"targetname\" \"gate\"\n\"speed\" \"100.5\"\n\"lip\" \"-8\"\n"
    "\"message\" \"The door opens\"\n" +
    boxAt(2) + boxAt(3) + "\"wait\" \"-1\"\n}\n"
    "{\n\"classname\" \"trigger_once\"\n\"target\" \"gate\"\n\"killtarget\" \"t7\"\n" + boxAt(4) + "}\n"
    "{\n\"classname\" \"func_group\"\n\"_tb_name\" \"stairs\"\n" + boxAt(5) + "}\n"
    "{\n\"classname\" \"func_detail_wall\"\n" + boxAt(6) + "}\n"
    "{\n\"classname\" \"monster_dragon\"\n\"origin\" \"0 0 0\"\n}\n"
    "{\n\"origin\" \"1 2 3\"\n}\n"
    "{\n\"classname\" \"info_player_start\"\n\"origin\" \"-64 0 24\"\n\"angle\" \"90\"\n" + boxAt(7) +
    "}\n"
    "{\n\"classname\" \"func_wall\"\n{\n" + axisBox({0, 0, 0}, {64, 64, 0}) + "}\n}\n";

TEST(MapImport, EntitiesTakeTheirClassesKeysAndLinks) {
    startEditor();
    const std::string& m = kEntityMap;
    Import im = importText(m);
    ASSERT_EQ(ImportStatus::Imported, im.result.status) << (im.result.error ? im.result.error : "");
    // "LINE: text", the line found by what it holds, `below` lines under it.
    auto at = [&](const std::string& needle, const std::string& text, int below = 0) {
        return std::to_string(lineOf(m, needle) + below) + ": " + text;
    };
    const std::vector<std::string> leftOut = {
        at("monster_dragon", "entity 9: class monster_dragon is not one the editor knows: left out", -1),
        at("\"1 2 3\"", "entity 10 has no classname: left out", -1),
        at("info_player_start", "entity 11 (info_player_start) takes no brush: its 1 brush left out", -1),
        at("\"func_wall\"", "entity 12 (func_wall) brush 0 left out: no volume", 1),
        at("\"func_wall\"", "entity 12 (func_wall) left out: it has no brush the editor can take", -1),
    };
    EXPECT_EQ(leftOut, im.lines(ImportNoteKind::LeftOut));
    EXPECT_EQ(static_cast<int>(leftOut.size()), im.result.leftOut);
    // Keys no fixed field holds are kept, wherever they stand, and so are
    // the values the fields cannot hold.
    ASSERT_EQ(4, extraKeyCount(EXTRA_WORLD));
    EXPECT_STREQ("_sunlight", extraKeyAt(EXTRA_WORLD, 3).key);
    EXPECT_STREQ("200", extraKeyAt(EXTRA_WORLD, 3).value);
    ASSERT_EQ(1, extraKeyCount(1));
    EXPECT_STREQ("1 0 0", extraKeyAt(1, 0).value);
    ASSERT_EQ(2, extraKeyCount(2));
    EXPECT_STREQ("0 1 0", extraKeyAt(2, 0).value);
    EXPECT_STREQ("12.5 8 16", extraKeyAt(2, 1).value);
    const std::string kept = "; the whole value goes to the map as it is";
    const std::vector<std::string> notes = {
        at("base.wad;", "\"wad\" \"C:\\quake\\id1\\gfx\\base.wad;extra.wad\": the editor's WAD is base.wad" + kept),
        at("A message", "\"message\" \"A message longer than nineteen\" is longer than 19 characters: the setting "
                        "holds \"A message longer th\"" + kept),
        at("150.5", "\"light\" \"150.5\": the setting holds 151" + kept),
        at("\"The door opens\"", "entity 5 (func_door) brush 1 becomes another func_door with the same keys", 9),
        at("\"func_group\"", "entity 7 (func_group): its brushes go to the world", -1),
        at("func_detail_wall", "entity 8 (func_detail_wall): its brushes go to the world", -1),
        at("70000", "\"style\" \"70000\": the field holds 65535" + kept),
        at("12.5", "\"origin\" \"12.5 8 16\": the field holds 13 8 16" + kept),
        at("100.5", "\"speed\" of 2 func_door entities, the first on this line: each field holds the nearest whole "
                    "number it can" + kept),
        at("door_light", "name door_light becomes t1"),
        at("gate", "name gate becomes t2"),
    };
    EXPECT_EQ(notes, im.lines(ImportNoteKind::Note));

    // tN keeps N; other names take the lowest numbers t7 leaves free, the
    // same name always the same number.
    struct Expected {
        const char* classname;
        int originX, originY, originZ;
        int targetname, target, killtarget;
        int brush;  // -1: none
    };
    const Expected kEntities[] = {
        {"light", 16, 32, 48, 1, 0, 0, -1},       {"light", 0, 0, 64, 7, 0, 0, -1},
        {"light", 13, 8, 16, 0, 0, 0, -1},        {"func_button", 0, 0, 0, 0, 1, 0, 1},
        {"func_door", 0, 0, 0, 2, 0, 0, 2},       {"func_door", 0, 0, 0, 2, 0, 0, 3},
        {"trigger_once", 0, 0, 0, 0, 2, 7, 4},    {"info_player_start", -64, 0, 24, 0, 0, 0, -1},
    };
    ASSERT_EQ(static_cast<int>(std::size(kEntities)), editorState.entityCount);
    for (int j = 0; j < editorState.entityCount; j++) {
        const Entity& e = entities[j];
        const Expected& x = kEntities[j];
        EXPECT_STREQ(x.classname, kEntityClasses[e.classIndex].classname) << "entity " << j;
        EXPECT_EQ((std::array<int, 3>{x.originX, x.originY, x.originZ}), (std::array<int, 3>{e.originX, e.originY, e.originZ})) << "entity " << j;
        EXPECT_EQ(x.targetname, e.targetname) << "entity " << j;
        EXPECT_EQ(x.target, e.target) << "entity " << j;
        EXPECT_EQ(x.killtarget, e.killtarget) << "entity " << j;
        if (x.brush >= 0) {
            EXPECT_EQ(static_cast<uint32_t>(x.brush), e.brushIndex) << "entity " << j;
        }
    }
    EXPECT_EQ(300, entities[0].light);
    EXPECT_EQ(65535, entities[0].style);
    EXPECT_EQ(-1, entities[3].wait);
    for (int j : {4, 5}) {
        const Entity& door = entities[j];
        EXPECT_EQ(-1, door.wait) << "a key after the brushes reaches both doors";
        EXPECT_EQ(-8, door.lip);
        EXPECT_EQ(101, door.speed);
        EXPECT_EQ(1, door.useMessage);
        EXPECT_STREQ("The door opens", door.message);
    }
    EXPECT_EQ(90, entities[7].angle);
    // Back in the file the numbers are names again, and the links hold.
    const std::string out = exportText();
    for (const char* line : {"\"targetname\" \"t1\"", "\"target\" \"t1\"", "\"targetname\" \"t7\"",
                             "\"killtarget\" \"t7\"", "\"targetname\" \"t2\"", "\"target\" \"t2\""})
        EXPECT_NE(std::string::npos, out.find(line)) << line;
    // The whole values stand in their fields' places, each key once.
    for (const char* line : {"\"wad\" \"C:\\quake\\id1\\gfx\\base.wad;extra.wad\"\n\"classname\" \"worldspawn\"\n"
                             "\"message\" \"A message longer than nineteen\"\n\"light\" \"150.5\"\n\"_sunlight\"",
                             "\"origin\" \"16 32 48\"\n\"light\" \"300\"\n\"style\" \"70000\"\n",
                             "\"classname\" \"light\"\n\"origin\" \"12.5 8 16\"\n\"_color\" \"0 1 0\"\n}",
                             "\"speed\" \"100.5\"\n\"wait\" \"-1\""})
        EXPECT_NE(std::string::npos, out.find(line)) << line;
    EXPECT_NE(out.find("\"speed\" \"100.5\""), out.rfind("\"speed\" \"100.5\"")) << "both doors";
    EXPECT_EQ(std::string::npos, out.find("\"speed\" \"101\""));
    // The world's brush, the button's, the doors', the trigger's, then the
    // two group brushes: seven, and the export puts three in the world.
    EXPECT_EQ(7, editorState.brushCount);
    const WorldSettings& w = worldSettings;
    EXPECT_STREQ("base.wad", w.wad);
    EXPECT_STREQ("A message longer th", w.message);
    EXPECT_EQ(3, w.sounds);
    EXPECT_EQ(151, w.light);
    EXPECT_EQ(0, w.worldtype);
    EXPECT_EQ(0, checkLevel([](const LevelProblem&, void*) {}, nullptr));
}

// A patch or a brush of plane equations is reported and read over; the
// rest of its entity and of the map still comes over. A brush entity with
// no brush in the file comes over without one, and one that had brushes
// but kept none is left out, so no brush entity comes back empty.
TEST(MapImport, OtherFormsAreLeftOutAndEveryEntityKeepsItsBrushOrNone) {
    const std::string patch = "{\npatchDef2\n{\nsky1\n( 3 3 0 0 0 )\n(\n( ( 0 0 0 0 0 ) ( 0 1 0 0 0 ) )\n)\n}\n}\n";
    const std::string m =
        "{\n\"classname\" \"worldspawn\"\n\"wad\" \"a.wad\"\n" + boxAt(0) + patch + boxAt(1) + "}\n"
        "{\n\"classname\" \"trigger_relay\"\n\"origin\" \"8 16 24\"\n\"targetname\" \"t3\"\n}\n"
        "{\n\"classname\" \"func_wall\"\n" + patch + boxAt(2) + "\"spawnflags\" \"4\"\n}\n"
        "{\n\"classname\" \"func_door\"\n" + patch + "}\n"
        "{\n\"classname\" \"func_detail_illusionary\"\n\"_phong\" \"1\"\n" + boxAt(3) + boxAt(4) + "}\n"
        "{\n\"classname\" \"func_detail_fence\"\n" + boxAt(5) + "}\n";
    startEditor();
    Import im = importText(m);
    ASSERT_EQ(ImportStatus::Imported, im.result.status) << (im.result.error ? im.result.error : "");
    auto at = [&](const std::string& needle, const std::string& text, int below = 0) {
        return std::to_string(lineOf(m, needle) + below) + ": " + text;
    };
    const int firstPatch = lineOf(m, "patchDef2") - 1;
    const int wallPatch = lineOf(m, "func_wall") + 1, doorPatch = lineOf(m, "func_door") + 1;
    EXPECT_EQ((std::vector<std::string>{
                  std::to_string(firstPatch) + ": entity 0 (worldspawn) brush 1 left out: a patchDef2, which the game does not use",
                  std::to_string(wallPatch) + ": entity 2 (func_wall) brush 0 left out: a patchDef2, which the game does not use",
                  std::to_string(doorPatch) + ": entity 3 (func_door) brush 0 left out: a patchDef2, which the game does not use",
                  at("func_door", "entity 3 (func_door) left out: it has no brush the editor can take", -1),
              }),
              im.lines(ImportNoteKind::LeftOut));
    EXPECT_EQ((std::vector<std::string>{
                  at("func_detail_illusionary", "entity 4 (func_detail_illusionary) becomes func_illusionary, one for each brush, so it stays non-solid", -1),
                  at("func_detail_illusionary", "entity 4 (func_detail_illusionary) brush 1 becomes another func_illusionary with the same keys", 10),
                  at("func_detail_fence", "entity 5 (func_detail_fence): its brushes go to the world", -1),
              }),
              im.lines(ImportNoteKind::Note));
    // The world's two boxes and the detail's, the wall's, the two illusions'.
    ASSERT_EQ(6, editorState.brushCount);
    ASSERT_EQ(4, editorState.entityCount);
    const Entity& relay = entities[0];
    EXPECT_STREQ("trigger_relay", kEntityClasses[relay.classIndex].classname);
    EXPECT_EQ(NO_BRUSH, relay.brushIndex);
    EXPECT_EQ((std::array<int, 3>{8, 16, 24}), (std::array<int, 3>{relay.originX, relay.originY, relay.originZ}));
    EXPECT_EQ(4, entities[1].spawnflags) << "a key after the patch";
    for (int j : {2, 3}) {
        EXPECT_STREQ("func_illusionary", kEntityClasses[entities[j].classIndex].classname);
        ASSERT_EQ(1, extraKeyCount(j));
        EXPECT_STREQ("_phong", extraKeyAt(j, 0).key);
    }
    EXPECT_EQ(0, checkLevel([](const LevelProblem&, void*) {}, nullptr)) << "a relay without a brush is meant so";
    // The export writes the relay without a brush, and each illusion round
    // its own box.
    const std::string out = exportText();
    EXPECT_NE(std::string::npos,
              out.find("{\n\"classname\" \"trigger_relay\"\n\"origin\" \"8 16 24\"\n\"targetname\" \"t3\"\n}\n"));
    startEditor();
    Import again = importText(out);
    EXPECT_TRUE(again.lines(ImportNoteKind::LeftOut).empty());
    EXPECT_EQ(4, editorState.entityCount);
    EXPECT_EQ(NO_BRUSH, entities[0].brushIndex);
    // Deleting a brush, or marked ones, leaves it without one, as meant.
    editorState.currentBrush = 0;
    deleteBrush();
    setBrushMark(0, true);
    deleteMarked();
    EXPECT_EQ(NO_BRUSH, entities[0].brushIndex);
    EXPECT_EQ(0, checkLevel([](const LevelProblem&, void*) {}, nullptr));
}

// The world's WAD is the first entry of its list: a relative path as it
// is, an absolute one (which another system's editor wrote) as its file
// name. A list of more, or a name longer than the setting, is kept whole
// and goes back to the map as it was; the export never writes an empty
// WAD for a name the setting could not hold.
TEST(MapImport, TheWorldsWadIsItsListsFirstEntryAndAListOrALongNameGoesBackWhole) {
    const struct {
        std::string value;
        const char* wad;       // the setting
        const char* exported;  // the export's wad
    } cases[] = {
        {"base.wad", "base.wad", "base.wad"},
        {"/home/q/id1/base.wad", "base.wad", "base.wad"},
        {"base.wad;", "base.wad", "base.wad"},
        {"gfx/a.wad", "gfx/a.wad", "gfx/a.wad"},
        {"a\\b.wad;c.wad", "a\\b.wad", "a\\b.wad;c.wad"},
        {"gfx/base.wad", "base.wad", "gfx/base.wad"},
        {"\\q\\a.wad", "a.wad", "a.wad"},
        {"d:a.wad", "a.wad", "a.wad"},
        {"C:\\q\\base.wad; ;", "base.wad", "base.wad"},
        {"base.wad;extra.wad", "base.wad", "base.wad;extra.wad"},
        {"a_long_name.wad", "", "a_long_name.wad"},
        {"I:/Quake/Dev/wad/prototype_1_3.wad;I:/Quake/Dev/wad/x.wad", "",
         "I:/Quake/Dev/wad/prototype_1_3.wad;I:/Quake/Dev/wad/x.wad"},
        // Beyond what a key holds: the first WAD, whole.
        {"gfx/a_long_name.wad;" + std::string(1100, 'x'), "", "gfx/a_long_name.wad"},
    };
    for (const auto& c : cases) {
        startEditor();
        Import im = importText("{\n\"classname\" \"worldspawn\"\n\"wad\" \"" + std::string(c.value) + "\"\n}\n");
        ASSERT_EQ(ImportStatus::Imported, im.result.status) << c.value;
        EXPECT_STREQ(c.wad, worldSettings.wad) << c.value;
        EXPECT_EQ(c.value.size() >= 1024, !im.lines(ImportNoteKind::LeftOut).empty()) << c.value;
        const std::string out = exportText();
        EXPECT_NE(std::string::npos, out.find("\n\"wad\" \"" + std::string(c.exported) + "\"\n")) << c.value << "\n" << out;
        EXPECT_EQ(out.find("\"wad\""), out.rfind("\"wad\"")) << c.value << ": written once";
    }
    // A WAD typed in the world settings later is the one written.
    startEditor();
    importText("{\n\"classname\" \"worldspawn\"\n\"wad\" \"base.wad;extra.wad\"\n}\n");
    setField(worldSettings.wad, sizeof worldSettings.wad, "mine.wad");
    EXPECT_NE(std::string::npos, exportText().find("\n\"wad\" \"mine.wad\"\n"));
}

TEST(MapImport, BeyondTheLimitsTheRestIsReportedOnceAndNothingStrays) {
    // Two brushes more than a level holds, from line 4 on, 8 lines each.
    std::string map = "{\n\"classname\" \"worldspawn\"\n\"wad\" \"a.wad\"\n";
    for (int i = 0; i < MAX_BRUSHES + 2; i++) map += "{\n" + kValveBox + "}\n";
    map += "}\n";
    startEditor();
    Import im = importText(map);
    EXPECT_EQ(std::vector<std::string>{std::to_string(4 + 8 * MAX_BRUSHES) +
                                       ": 2 brushes from here on left out: a level holds at most 10000"},
              im.lines(ImportNoteKind::LeftOut));
    EXPECT_TRUE(im.result.cut);
    EXPECT_EQ(MAX_BRUSHES, editorState.brushCount);

    // A door of three brushes takes the last entity; its two copies find
    // no room, and their brushes do not stay behind in the world.
    map = "{\n\"classname\" \"worldspawn\"\n\"wad\" \"a.wad\"\n}\n";
    for (int i = 0; i < MAX_ENTITIES - 1; i++) map += "{\n\"classname\" \"light\"\n}\n";
    const int doorLine = 1 + static_cast<int>(std::count(map.begin(), map.end(), '\n'));
    map += "{\n\"classname\" \"func_door\"\n" + boxAt(0) + boxAt(1) + boxAt(2) + "}\n";
    map += "{\n\"classname\" \"light\"\n}\n";
    startEditor();
    im = importText(map);
    EXPECT_EQ(std::vector<std::string>{std::to_string(doorLine) +
                                       ": 3 entities from here on left out: a level holds at most 1000"},
              im.lines(ImportNoteKind::LeftOut));
    EXPECT_TRUE(im.result.cut);
    EXPECT_EQ(MAX_ENTITIES, editorState.entityCount);
    EXPECT_EQ(1, editorState.brushCount);
    EXPECT_EQ(0u, entities[MAX_ENTITIES - 1].brushIndex);

    // A line left out that only reads like the limits' cuts nothing.
    startEditor();
    im = importText("{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"a level holds at most\"\n}\n");
    ASSERT_EQ(1u, im.lines(ImportNoteKind::LeftOut).size());
    EXPECT_NE(std::string::npos, im.lines(ImportNoteKind::LeftOut)[0].find("a level holds at most"));
    EXPECT_FALSE(im.result.cut);
}

// ---- the round trip ----

// A bent box the editor makes by moving faces: the top an axis-aligned
// rectangle of its own size and place over the bottom one, so every side
// face keeps two parallel edges and stays flat. Face 5 stays the lowest,
// face 0 the side nearest -Y.
void bentBox(Brush& b, std::mt19937& rng) {
    std::uniform_int_distribution<int> pos(-30000, 29000), size(1, 700);
    int x = pos(rng), y = pos(rng), z = pos(rng), w = size(rng), d = size(rng), h = size(rng);
    std::uniform_int_distribution<int> dx(-w / 3, w / 3), dy(-d / 3, d / 3);
    int tx = x + dx(rng), ty = y + dy(rng);
    int tw = std::max(1, w + dx(rng)), td = std::max(1, d + dy(rng));
    for (int k = 0; k < 8; k++) {
        bool top = kUnitCube[k][2];
        b.x[k] = static_cast<int16_t>(top ? tx + kUnitCube[k][0] * tw : x + kUnitCube[k][0] * w);
        b.y[k] = static_cast<int16_t>(top ? ty + kUnitCube[k][1] * td : y + kUnitCube[k][1] * d);
        b.z[k] = static_cast<int16_t>(z + kUnitCube[k][2] * h);
    }
}

// Whether some face's fourth corner lies off the plane its three plane
// points give: then the planes do not meet at the corners.
bool bent(const Brush& b) {
    for (int f = 0; f < kFaceCount; f++) {
        auto at = [&](int k) { return std::array<long long, 3>{b.x[k], b.y[k], b.z[k]}; };
        auto p0 = at(kFacePlanePoints[f][0]), p1 = at(kFacePlanePoints[f][1]), p2 = at(kFacePlanePoints[f][2]);
        std::array<long long, 3> a, c, d;
        for (int i = 0; i < 3; i++) a[i] = p0[i] - p1[i], c[i] = p2[i] - p1[i];
        long long nx = a[1] * c[2] - a[2] * c[1], ny = a[2] * c[0] - a[0] * c[2], nz = a[0] * c[1] - a[1] * c[0];
        for (int k : kFaceVertices[f]) {
            auto q = at(k);
            for (int i = 0; i < 3; i++) d[i] = q[i] - p1[i];
            if (nx * d[0] + ny * d[1] + nz * d[2] != 0) return true;
        }
    }
    return false;
}

// A box whose top and bottom are rectangles of sizes chosen apart, the top
// anywhere over the bottom: a funnel, a ramp, a roof. On such a brush a
// corner moved a unit bends a face by less than check allows, since the
// plane through three corners tilts little where the fourth one lies.
void taperedBox(Brush& b, std::mt19937& rng) {
    std::uniform_int_distribution<int> pos(-28000, 26000), size(1, 2000), shift(-500, 500);
    std::uniform_int_distribution<int> height(1, rng() % 2 ? 24 : 1000);
    int x = pos(rng), y = pos(rng), z = pos(rng), w = size(rng), d = size(rng), h = height(rng);
    int tx = x + shift(rng), ty = y + shift(rng), tw = size(rng), td = size(rng);
    for (int k = 0; k < 8; k++) {
        bool top = kUnitCube[k][2];
        b.x[k] = static_cast<int16_t>(top ? tx + kUnitCube[k][0] * tw : x + kUnitCube[k][0] * w);
        b.y[k] = static_cast<int16_t>(top ? ty + kUnitCube[k][1] * td : y + kUnitCube[k][1] * d);
        b.z[k] = static_cast<int16_t>(z + kUnitCube[k][2] * h);
    }
}

// A box, a bent box or a tapered one, of any size, with one corner moved 1
// or 2 units along some axes, as V and Enter move it: kept when check still
// finds the brush clean, so that its faces are bent within what check
// allows and its planes meet off the whole units. Else it stays unmoved.
void movedCorner(Brush& b, std::mt19937& rng) {
    std::uniform_int_distribution<int> small(1, 24), step(-2, 2), corner(0, 7);
    switch (rng() % 3) {
    case 0: bentBox(b, rng); break;
    case 1: taperedBox(b, rng); break;
    default:
        setBox(b, int(rng() % 8000) - 4000, int(rng() % 8000) - 4000, int(rng() % 8000) - 4000, small(rng),
               small(rng), small(rng));
    }
    const Brush before = b;
    for (int attempt = 0; attempt < 40; attempt++) {
        int k = corner(rng), dx = step(rng), dy = step(rng), dz = step(rng);
        b.x[k] = static_cast<int16_t>(b.x[k] + dx);
        b.y[k] = static_cast<int16_t>(b.y[k] + dy);
        b.z[k] = static_cast<int16_t>(b.z[k] + dz);
        if (bent(b) && shapeProblems(b) == 0) return;
        b = before;
    }
}

// Names of solid textures mix on a brush; a liquid or a sky covers it whole.
const char* const kSolidNames[] = {"ecop1_6", "+0button", "{fence", "a15characters_x", "W"};
const char* const kWholeBrushNames[] = {"*lava1", "sky4"};

std::string randomText(std::mt19937& rng, int maxLength) {
    std::uniform_int_distribution<int> length(0, maxLength), ch(' ', '~');
    std::string t;
    for (int n = length(rng); static_cast<int>(t.size()) < n;) {
        char c = static_cast<char>(ch(rng));
        if (c != '"') t += c;  // the export writes a quote as '
    }
    return t;
}

// Every field the class takes, at any value its width and sign hold.
void randomFields(Entity& e, std::mt19937& rng) {
    const FieldMask mask = kEntityClasses[e.classIndex].fieldMask;
    for (const EntityField& f : kEntityFields) {
        if (!(mask & f.bit) || f.id == EntityFieldId::classIndex || f.id == EntityFieldId::brushIndex ||
            f.id == EntityFieldId::useMessage)
            continue;
        if (f.isText) {
            setField(fieldText(e, f), f.bytes, randomText(rng, f.bytes - 1).c_str());
        } else if (f.isTargetName) {
            storeWrapped(e, f, std::uniform_int_distribution<int>(0, 12)(rng));
        } else {
            long long low = f.isSigned ? -(1ll << (8 * f.bytes - 1)) : 0;
            long long high = f.isSigned ? (1ll << (8 * f.bytes - 1)) - 1 : (1ll << 8 * f.bytes) - 1;
            storeWrapped(e, f, std::uniform_int_distribution<long long>(low, high)(rng));
        }
    }
    if (mask & FieldMessage) e.useMessage = static_cast<uint16_t>(rng() % 2);
}

// World brushes first, then each brush entity's own brush in entity order:
// the order the import gives back, so that slots can be compared.
void randomLevel(unsigned seed) {
    startEditor();
    std::mt19937 rng(seed);
    auto addBrush = [&] {
        Brush& b = brushes[editorState.brushCount++];
        const char* whole = rng() % 4 == 0 ? kWholeBrushNames[rng() % 2] : nullptr;
        for (auto& t : b.texture) setField(t, 16, whole ? whole : kSolidNames[rng() % std::size(kSolidNames)]);
        switch (rng() % 3) {
        case 0: bentBox(b, rng); break;
        case 1: movedCorner(b, rng); break;
        default:
            setBox(b, int(rng() % 8000) - 4000, int(rng() % 8000) - 4000, int(rng() % 8000) - 4000,
                   1 + int(rng() % 500), 1 + int(rng() % 500), 1 + int(rng() % 500));
        }
    };
    int worldBrushes = static_cast<int>(rng() % 30);
    for (int i = 0; i < worldBrushes; i++) addBrush();
    int entityCount = static_cast<int>(rng() % 40);
    for (int j = 0; j < entityCount; j++) {
        Entity& e = entities[editorState.entityCount++];
        e = Entity{};
        e.classIndex = static_cast<uint16_t>(rng() % ENTITY_CLASS_COUNT);
        randomFields(e, rng);
        if (kEntityClasses[e.classIndex].fieldMask & FieldBrush) {
            e.brushIndex = static_cast<uint32_t>(editorState.brushCount);
            addBrush();
        }
    }
    WorldSettings& w = worldSettings;
    const char* folder = rng() % 2 ? "d/" : "";
    setField(w.wad, sizeof w.wad, (folder + std::string("w") + std::to_string(rng() % 1000) + ".wad").c_str());
    setField(w.message, sizeof w.message, randomText(rng, 19).c_str());
    w.worldtype = static_cast<int16_t>(rng());
    w.sounds = static_cast<int16_t>(rng());
    w.light = static_cast<uint16_t>(rng());
}

TEST(MapImport, ALevelTheEditorExportsComesBackWhole) {
    int bentBrushes = 0;
    for (unsigned seed = 1; seed <= 60; seed++) {
        randomLevel(seed);
        for (int i = 0; i < editorState.brushCount; i++) bentBrushes += bent(brushes[i]);
        ASSERT_EQ(0, checkLevel(
                         [](const LevelProblem& p, void*) {
                             char line[200];
                             describeProblem(p, line, sizeof line);
                             ADD_FAILURE() << line;
                         },
                         nullptr))
            << "seed " << seed << ": not a clean level";
        const std::string first = exportText();
        std::vector<Corners> corners;
        std::vector<std::string> textures;
        for (int i = 0; i < editorState.brushCount; i++) {
            corners.push_back(cornersOf(brushes[i]));
            for (auto& t : brushes[i].texture) textures.push_back(t);
        }
        const WorldSettings world = worldSettings;
        const int brushCount = editorState.brushCount, entityCount = editorState.entityCount;

        startEditor();
        Import im = importText(first);
        ASSERT_EQ(ImportStatus::Imported, im.result.status) << "seed " << seed;
        EXPECT_TRUE(im.notes.empty()) << "seed " << seed << ": " << im.notes[0].line << ": " << im.notes[0].text;
        ASSERT_EQ(brushCount, editorState.brushCount) << "seed " << seed;
        EXPECT_EQ(entityCount, editorState.entityCount) << "seed " << seed;
        for (int i = 0; i < brushCount; i++) {
            EXPECT_EQ(corners[i], cornersOf(brushes[i])) << "seed " << seed << " brush " << i;
            for (int f = 0; f < kFaceCount; f++) EXPECT_EQ(textures[6 * i + f], brushes[i].texture[f]) << "seed " << seed;
        }
        const WorldSettings& w = worldSettings;
        EXPECT_STREQ(world.wad, w.wad) << "seed " << seed;
        EXPECT_STREQ(world.message, w.message) << "seed " << seed;
        EXPECT_EQ((std::array<int, 3>{world.worldtype, world.sounds, world.light}),
                  (std::array<int, 3>{w.worldtype, w.sounds, w.light}))
            << "seed " << seed;
        EXPECT_EQ(first, exportText()) << "seed " << seed;
    }
    // Brushes whose planes meet off their corners are among them.
    EXPECT_GT(bentBrushes, 40);
}

// A name check passes comes back through the export and the import as it
// was; one check reports need not. Names of one or two characters that
// begin as the line's syntax does, beside their harmless kin.
TEST(MapImport, ATextureNameCheckPassesComesBack) {
    const char* const names[] = {"(", ")", "[", "]", "{", "}", "//", "(x", ")x", "[x", "]x", "//x", "{x", "}x",
                                 "x(", "x)", "x[", "x]", "x{", "x}", "/x", "x//", "{fence", "+0btn", "*lava1"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        startEditor();
        editorState.brushCount = 1;
        setBox(brushes[0], 0, 0, 0, 64, 64, 64);
        for (auto& t : brushes[0].texture) setField(t, 16, name);
        if (checkLevel([](const LevelProblem&, void*) {}, nullptr) > 0) continue;
        const std::string first = exportText();
        startEditor();
        Import im = importText(first);
        ASSERT_EQ(ImportStatus::Imported, im.result.status) << im.result.line << ": " << im.result.error;
        EXPECT_TRUE(im.notes.empty());
        EXPECT_EQ(first, exportText());
    }
}

// Brushes the editor holds, exported by it (and the export perhaps edited)
// and imported again: what check finds clean comes back as it was,
// whatever its planes make; the rest as its planes make it.
struct EditorBrush {
    const char* what;
    Corners corners;
    bool clean;                          // what check says of it
    std::string (*edit)(std::string);    // of the export, or none
    Corners imported;                    // all 0: the corners as they were
};

std::string swapFirstAndThirdLine(std::string map) {
    size_t at = map.find("\n(") + 1;
    size_t second = map.find('\n', at) + 1, third = map.find('\n', second) + 1, end = map.find('\n', third) + 1;
    return map.substr(0, at) + map.substr(third, end - third) + map.substr(second, third - second) +
           map.substr(at, second - at) + map.substr(end);
}

Corners withCorner(Corners c, int k, std::array<int, 3> at) {
    c[k] = at;
    return c;
}

// The first four rows are flat slabs with one corner moved a unit or two:
// bent within what check allows, their planes meet off the grid, at other
// whole corners, in another shape than a box, or at one corner for two.
const EditorBrush kEditorBrushes[] = {
    {"planes meeting off the grid",
     {{{0, 0, 0}, {88, 0, 0}, {88, 129, 0}, {0, 129, 0}, {-26, -51, 11}, {176, -51, 11}, {176, -8, 11}, {-26, -9, 11}}},
     true, nullptr, {}},
    {"planes meeting at other whole corners",
     {{{0, 0, 0}, {148, 0, 0}, {148, 108, 0}, {-2, 107, 0}, {-124, 73, 6}, {52, 73, 6}, {52, 293, 6}, {-124, 293, 6}}},
     true, nullptr, {}},
    {"planes meeting in another shape than a box",
     {{{0, 0, 0}, {1, 0, 0}, {1, 210, 0}, {0, 210, 0}, {98, 109, 1}, {328, 109, 1}, {327, 125, 1}, {98, 127, 1}}},
     true, nullptr, {}},
    {"two corners at one point",
     {{{0, 1, 0}, {29, 0, 0}, {29, 1, 0}, {0, 1, 0}, {-120, -95, 9}, {-92, -95, 9}, {-92, 100, 9}, {-120, 100, 9}}},
     true, nullptr, {}},
    {"a top corner a unit higher, bent beyond what check allows: its planes decide",
     withCorner(boxCorners(0, 0, 0, 64, 64, 64), 6, {64, 64, 65}), false, nullptr,
     withCorner(withCorner(boxCorners(0, 0, 0, 64, 64, 64), 6, {64, 64, 65}), 7, {0, 64, 65})},
    {"a plane point moved off its corner: the planes decide", boxCorners(0, 0, 0, 1000, 1000, 1000), true,
     [](std::string map) {
         return map.replace(map.find("( 0 0 1000 ) ( 1000 0 1000 ) lowy"), 12, "( 0 1 1000 )");
     },
     withCorner(withCorner(boxCorners(0, 0, 0, 1000, 1000, 1000), 4, {0, 1, 1000}), 1, {1000, -1, 0})},
    {"the export's lines out of order: the planes decide", boxCorners(-64, 0, 16, 64, 32, 48), true,
     swapFirstAndThirdLine, {}},
};

TEST(MapImport, BrushesTheEditorBendsComeBackAsCheckFindsThem) {
    for (const EditorBrush& e : kEditorBrushes) {
        startEditor();
        editorState.brushCount = 1;
        for (int k = 0; k < 8; k++) {
            brushes[0].x[k] = static_cast<int16_t>(e.corners[k][0]);
            brushes[0].y[k] = static_cast<int16_t>(e.corners[k][1]);
            brushes[0].z[k] = static_cast<int16_t>(e.corners[k][2]);
        }
        for (int f = 0; f < kFaceCount; f++) setField(brushes[0].texture[f], 16, kBoxTextures[f].c_str());
        EXPECT_EQ(e.clean, checkLevel([](const LevelProblem&, void*) {}, nullptr) == 0) << e.what;
        const std::string first = exportText();
        const std::string map = e.edit ? e.edit(first) : first;
        if (e.edit) {
            ASSERT_NE(first, map) << e.what << ": the edit changed nothing";
        }

        Import im = importText(map);
        EXPECT_TRUE(im.notes.empty()) << e.what << ": " << im.notes[0].text;
        ASSERT_EQ(1, editorState.brushCount) << e.what;
        EXPECT_EQ(e.imported == Corners{} ? e.corners : e.imported, cornersOf(brushes[0])) << e.what;
        for (int f = 0; f < kFaceCount; f++) EXPECT_EQ(kBoxTextures[f], brushes[0].texture[f]) << e.what;
        if (!e.edit && e.clean) {
            EXPECT_EQ(first, exportText()) << e.what;
        }
    }
}

// ---- real maps of another editor ----

struct Face {
    P p[3];
    std::string texture;
};

// The face lines of each brush of an exported map, read on their own.
std::vector<std::vector<Face>> exportedBrushes(const std::string& text) {
    std::vector<std::vector<Face>> out;
    std::istringstream in(text);
    std::string line;
    bool opened = false;  // a brace since the last face line: the next one starts a brush
    while (std::getline(in, line)) {
        int n[9];
        char texture[32];
        if (line == "{") opened = true;
        if (std::sscanf(line.c_str(), "( %d %d %d ) ( %d %d %d ) ( %d %d %d ) %31s", &n[0], &n[1], &n[2], &n[3], &n[4],
                        &n[5], &n[6], &n[7], &n[8], texture) == 10) {
            if (opened) out.emplace_back();
            opened = false;
            Face f;
            for (int k = 0; k < 3; k++) f.p[k] = {double(n[3 * k]), double(n[3 * k + 1]), double(n[3 * k + 2])};
            f.texture = texture;
            out.back().push_back(f);
        }
    }
    return out;
}

P unitNormal(const P p[3]) {
    P n = crossOf(minus(p[0], p[1]), minus(p[2], p[1]));
    double len = std::sqrt(dotOf(n, n));
    return {n.x / len, n.y / len, n.z / len};
}

// Whether each plane of the original brush has a face of the exported one
// lying on it, facing the same way, with the same texture.
std::string samePlanes(const std::vector<MapPlane>& original, const std::vector<Face>& exported) {
    if (original.size() != exported.size()) return "not as many faces";
    std::vector<bool> used(exported.size());
    for (const MapPlane& q : original) {
        P qp[3];
        for (int k = 0; k < 3; k++) qp[k] = {q.point[k][0], q.point[k][1], q.point[k][2]};
        P n = unitNormal(qp);
        bool found = false;
        for (size_t f = 0; f < exported.size() && !found; f++) {
            const Face& e = exported[f];
            bool on = true;
            for (P p : e.p) on = on && std::fabs(dotOf(n, minus(p, qp[1]))) < 1e-6;
            if (!used[f] && on && dotOf(unitNormal(e.p), n) > 1 - 1e-9 && e.texture == std::string(q.texture, q.textureLength))
                used[f] = found = true;
        }
        if (!found) return "no face on the plane of line " + std::to_string(q.line);
    }
    return "";
}

struct OriginalBrush {
    int line;
    std::vector<MapPlane> planes;
};

std::vector<OriginalBrush> originalBrushes(const std::string& text) {
    static MapReader r;
    startMapReader(r, text.data(), text.size());
    std::vector<OriginalBrush> out;
    for (MapItem it = nextMapItem(r); it.kind != MapItemKind::End && it.kind != MapItemKind::Error; it = nextMapItem(r)) {
        if (it.kind == MapItemKind::BrushStart) out.push_back({it.line, {}});
        if (it.kind == MapItemKind::Plane) out.back().planes.push_back(it.plane);
    }
    return out;
}

struct RealMap {
    const char* file;
    int brushes;
    int entities;
    int worldKeysKept;  // compiler and editor keys of worldspawn, mapversion aside
    int wedgesLeftOut;
    const char* wad;
};

const RealMap kRealMaps[] = {
    {"1024_rabbit.map", 9, 1, 32, 0, "rabbit.wad"},
    {"blend.map", 11, 0, 0, 0, ""},
};

TEST(MapImport, RealMapsOfAnotherEditorExportOntoTheirOwnPlanes) {
    for (const RealMap& m : kRealMaps) {
        const std::string path = std::string(BRAXO_FIXTURES_DIR) + "/maps/" + m.file;
        if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is missing: the shared fixtures are not here";
        const std::string text = filetest::readText(path);
        startEditor();
        Import im = importText(text);
        ASSERT_EQ(ImportStatus::Imported, im.result.status) << m.file << ": " << (im.result.error ? im.result.error : "");
        EXPECT_EQ(m.brushes, editorState.brushCount) << m.file;
        EXPECT_EQ(m.entities, editorState.entityCount) << m.file;
        EXPECT_STREQ(m.wad, worldSettings.wad) << m.file;
        std::vector<int> brushLinesLeftOut;
        for (const Note& n : im.notes) {
            if (n.kind != ImportNoteKind::LeftOut) continue;
            brushLinesLeftOut.push_back(n.line);
            ADD_FAILURE() << m.file << ":" << n.line << ": " << n.text;
        }
        EXPECT_EQ(m.worldKeysKept, extraKeyCount(EXTRA_WORLD)) << m.file;
        EXPECT_EQ(-1, extraKeyFind(EXTRA_WORLD, "mapversion", 10)) << m.file;
        EXPECT_EQ(m.wedgesLeftOut, static_cast<int>(brushLinesLeftOut.size())) << m.file;
        EXPECT_EQ(0, checkLevel([](const LevelProblem&, void*) {}, nullptr)) << m.file;

        std::vector<OriginalBrush> originals = originalBrushes(text);
        std::erase_if(originals, [&](const OriginalBrush& b) {
            return std::find(brushLinesLeftOut.begin(), brushLinesLeftOut.end(), b.line) != brushLinesLeftOut.end();
        });
        std::vector<std::vector<Face>> exported = exportedBrushes(exportText());
        ASSERT_EQ(originals.size(), exported.size()) << m.file;
        for (size_t i = 0; i < exported.size(); i++)
            EXPECT_EQ("", samePlanes(originals[i].planes, exported[i])) << m.file << " brush of line " << originals[i].line;
    }
}

// ---- a real map through the real compiler ----

// Each entity block of a map text or a compiled level's entity lump: its
// classname, its keys, and how many brushes it holds.
struct Block {
    std::string classname;
    std::vector<std::pair<std::string, std::string>> keys;
    int brushes = 0;
    bool has(const std::string& key) const {
        return std::any_of(keys.begin(), keys.end(), [&](const auto& k) { return k.first == key; });
    }
};

std::vector<Block> blocksOf(const std::string& text) {
    static MapReader r;
    startMapReader(r, text.data(), text.size());
    std::vector<Block> out;
    for (MapItem it = nextMapItem(r); it.kind != MapItemKind::End && it.kind != MapItemKind::Error; it = nextMapItem(r)) {
        if (it.kind == MapItemKind::EntityStart) out.emplace_back();
        if (it.kind == MapItemKind::BrushStart) out.back().brushes++;
        if (it.kind != MapItemKind::Key) continue;
        std::string key(it.key, size_t(it.keyLength)), value(it.value, size_t(it.valueLength));
        if (key == "classname") out.back().classname = value;
        out.back().keys.emplace_back(key, value);
    }
    return out;
}

bool takesABrush(const std::string& classname) {
    const int c = entityClassIndex(classname.data(), static_cast<int>(classname.size()));
    return c >= 0 && (kEntityClasses[c].fieldMask & FieldBrush);
}

// What the compiler says of a map beyond the textures and WADs it cannot
// find, which no test folder holds: a brush it drops, a leak.
std::string compilerComplaints(const std::string& log) {
    std::string out;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find_first_of("\r\n", start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        const bool complaint = line.find("WARNING") != std::string::npos || line.find("[line") != std::string::npos ||
                               line.find("eak") != std::string::npos;
        const bool missingFile = line.find("unable to find texture") != std::string::npos ||
                                 line.find("WAD") != std::string::npos || line.find("wad") != std::string::npos;
        if (complaint && !missingFile) out += line + "\n";
        start = end + 1;
    }
    return out;
}

// The compiler, run without a shell in `folder` on `map`, what it says
// going to compiler.txt there; its exit status.
int compileIn(const std::string& folder, const std::string& map) {
    const std::string qbsp = std::string(BRAXO_FIXTURES_DIR) + "/../tools/qbsp";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        if (!freopen("compiler.txt", "w", stdout) || dup2(fileno(stdout), fileno(stderr)) < 0) _exit(126);
        execl(qbsp.c_str(), qbsp.c_str(), "-nopercent", map.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The entity lump of a compiled level (BSP29 or BSP2: the lump table
// follows the 4-byte version either way).
std::string entityLump(const std::vector<uint8_t>& bsp) {
    if (bsp.size() < 12) return "";
    auto at = [&](size_t i) { return uint32_t(bsp[i]) | uint32_t(bsp[i + 1]) << 8 | uint32_t(bsp[i + 2]) << 16 | uint32_t(bsp[i + 3]) << 24; };
    const size_t offset = at(4), length = at(8);
    if (offset > bsp.size() || length > bsp.size() - offset) return "";
    std::string text(reinterpret_cast<const char*>(bsp.data()) + offset, length);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// The shared level of another editor: its entities keep their meaning
// through the import and the export. The relays without a brush stay so;
// the fractional delays, the light beyond its field and the world's WAD
// list go back as they were; every brush entity the compiler builds from
// the export has its brushes (a model), as in the original.
TEST(MapImport, ARealLevelsEntitiesKeepTheirMeaningThroughTheCompiler) {
    const std::string path = std::string(BRAXO_FIXTURES_DIR) + "/maps/sm229_rabbit.map";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is missing: the shared fixtures are not here";
    const std::string original = filetest::readText(path);
    startEditor();
    Import im = importText(original);
    ASSERT_EQ(ImportStatus::Imported, im.result.status);
    const std::string out = exportText();
    const std::vector<Block> before = blocksOf(original), after = blocksOf(out);

    // Brush entities without a brush, class by class, are the original's.
    std::map<std::string, int> brushlessBefore, brushlessAfter;
    for (const Block& b : before)
        if (takesABrush(b.classname) && b.brushes == 0) brushlessBefore[b.classname]++;
    for (const Block& b : after)
        if (takesABrush(b.classname) && b.brushes == 0) brushlessAfter[b.classname]++;
    EXPECT_EQ(9, brushlessBefore["trigger_relay"]);
    EXPECT_EQ(brushlessBefore, brushlessAfter);
    // Whole values in their fields' places, each key once in its entity.
    auto count = [&](const std::string& line) {
        size_t n = 0;
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(4u, count("\"delay\" \"0.5\"\n"));
    EXPECT_EQ(1u, count("\"light\" \"-999\"\n"));
    EXPECT_EQ(1u, count("\"wad\" \"I:/Quake/Dev/wad/prototype_1_3.wad;I:/Quake/Dev/maps/maps/sm229_rabbit/dev/fuck.wad\"\n"));
    for (const Block& b : after) {
        std::map<std::string, int> seen;
        for (const auto& k : b.keys) EXPECT_EQ(1, ++seen[k.first]) << b.classname << " writes " << k.first << " twice";
    }
    // The import names each key of a class once, counting its entities.
    const std::vector<std::string> notes = im.lines(ImportNoteKind::Note);
    EXPECT_EQ(1, std::count_if(notes.begin(), notes.end(), [](const std::string& n) {
                  return n.find("\"delay\" of 4 trigger_relay entities, the first on this line") != std::string::npos;
              }));

    const std::string qbsp = std::string(BRAXO_FIXTURES_DIR) + "/../tools/qbsp";
    if (access(qbsp.c_str(), X_OK) != 0) GTEST_SKIP() << "no map compiler among the shared fixtures";
    InTempDir work;
    filetest::writeBytes(work.path("level.map"), std::vector<uint8_t>(out.begin(), out.end()));
    const int status = compileIn(work.dir, "level.map");
    if (status == 127) GTEST_SKIP() << "the compiler does not start here (its libraries are missing)";
    ASSERT_EQ(0, status);
    int models = 0, modelsWanted = 0;
    for (const Block& b : blocksOf(entityLump(filetest::readBytes(work.path("level.bsp"))))) {
        if (!takesABrush(b.classname)) continue;
        models += b.has("model");
        modelsWanted++;
    }
    EXPECT_GT(modelsWanted, 0);
    int brushless = 0;
    for (const auto& [classname, n] : brushlessAfter) brushless += n;
    EXPECT_EQ(modelsWanted - brushless, models) << "a brush entity was emptied";
    // Every brush comes over, wedges and many-sided ones too, so the level
    // is sealed as the original is, and the compiler finds no fault in a
    // brush (the original gives it none either).
    for (const Note& n : im.notes)
        EXPECT_FALSE(n.kind == ImportNoteKind::LeftOut && n.text.find(" brush ") != std::string::npos) << n.text;
    EXPECT_FALSE(std::filesystem::exists(work.path("level.pts"))) << "the level leaks";
    EXPECT_EQ("", compilerComplaints(filetest::readText(work.path("compiler.txt"))));
}

// ---- brushes of other shapes: collapsed corners and pieces ----

struct SourcePlane {
    P n;  // unit, pointing out
    P at;
    std::string texture;
};

std::vector<SourcePlane> sourcePlanes(const std::vector<MapPlane>& planes) {
    std::vector<SourcePlane> out;
    for (const MapPlane& q : planes) {
        P qp[3];
        for (int k = 0; k < 3; k++) qp[k] = {q.point[k][0], q.point[k][1], q.point[k][2]};
        out.push_back({unitNormal(qp), qp[1], std::string(q.texture, q.textureLength)});
    }
    return out;
}

double outside(const SourcePlane& q, P p) { return dotOf(q.n, minus(p, q.at)); }

// The volume of the solid the planes enclose, worked out on its own: the
// points where three planes meet inside all, each face's polygon by angle.
double solidVolume(const std::vector<SourcePlane>& planes) {
    std::vector<P> vertices;
    const size_t n = planes.size();
    for (size_t i = 0; i < n; i++)
        for (size_t j = i + 1; j < n; j++)
            for (size_t k = j + 1; k < n; k++) {
                const P a = planes[i].n, b = planes[j].n, c = planes[k].n;
                const double det = dotOf(a, crossOf(b, c));
                if (std::fabs(det) < 1e-9) continue;
                const double da = dotOf(a, planes[i].at), db = dotOf(b, planes[j].at), dc = dotOf(c, planes[k].at);
                P bc = crossOf(b, c), ca = crossOf(c, a), ab = crossOf(a, b);
                P v = {(da * bc.x + db * ca.x + dc * ab.x) / det, (da * bc.y + db * ca.y + dc * ab.y) / det,
                       (da * bc.z + db * ca.z + dc * ab.z) / det};
                bool in = true;
                for (const SourcePlane& q : planes) in = in && outside(q, v) < 1e-6;
                if (in) vertices.push_back(v);
            }
    P centre = {0, 0, 0};
    for (P v : vertices) centre = {centre.x + v.x / vertices.size(), centre.y + v.y / vertices.size(), centre.z + v.z / vertices.size()};
    double volume = 0;
    for (const SourcePlane& q : planes) {
        std::vector<P> on;
        for (P v : vertices)
            if (std::fabs(outside(q, v)) < 1e-6 && std::none_of(on.begin(), on.end(), [&](P w) {
                    P d = minus(v, w);
                    return dotOf(d, d) < 1e-9;
                }))
                on.push_back(v);
        if (on.size() < 3) continue;
        P c = {0, 0, 0};
        for (P v : on) c = {c.x + v.x / on.size(), c.y + v.y / on.size(), c.z + v.z / on.size()};
        P u = minus(on[0], c), w = crossOf(q.n, u);
        std::sort(on.begin(), on.end(), [&](P a, P b) {
            return std::atan2(dotOf(minus(a, c), w), dotOf(minus(a, c), u)) <
                   std::atan2(dotOf(minus(b, c), w), dotOf(minus(b, c), u));
        });
        double area = 0;
        for (size_t i = 0; i < on.size(); i++) area += dotOf(q.n, crossOf(minus(on[i], c), minus(on[(i + 1) % on.size()], c))) / 2;
        volume += area * -outside(q, centre) / 3;
    }
    return volume;
}

P corner(const Brush& b, int k) { return {double(b.x[k]), double(b.y[k]), double(b.z[k])}; }

// The brush's volume from its faces with area, as the export writes them.
double brushVolume(const Brush& b) {
    double volume = 0;
    for (int f = 0; f < kFaceCount; f++) {
        const int* v = kFaceVertices[f];
        // Signed volumes of the fan from corner v[0], seen from the origin.
        for (int i = 1; i + 1 < 4; i++)
            volume += dotOf(corner(b, v[0]), crossOf(corner(b, v[i]), corner(b, v[i + 1]))) / 6;
    }
    return volume;
}

// What is wrong with brush slot i as a brush (or a piece) of `planes`:
// each face it writes lies on one of them facing the same way with its
// texture, or for a piece inside the brush with the first plane's
// texture; every corner within the brush.
std::string onItsPlanes(const std::vector<SourcePlane>& planes, int i, bool piece, double tolerance) {
    const Brush& b = brushes[i];
    for (int k = 0; k < 8; k++)
        for (const SourcePlane& q : planes)
            if (outside(q, corner(b, k)) > tolerance) return "corner " + std::to_string(k) + " outside";
    for (int f = 0; f < kFaceCount; f++) {
        int t[3];
        if (!facePlaneCorners(b, f, t)) continue;
        P p[3] = {corner(b, t[0]), corner(b, t[1]), corner(b, t[2])};
        P n = unitNormal(p);
        bool found = false;
        for (const SourcePlane& q : planes) {
            bool on = dotOf(n, q.n) > 0;
            for (int k : kFaceVertices[f]) on = on && std::fabs(outside(q, corner(b, k))) <= tolerance;
            found = found || (on && q.texture == b.texture[f]);
        }
        if (!found && !(piece && planes[0].texture == b.texture[f]))
            return "face " + std::to_string(f) + " (" + b.texture[f] + ") on none of the planes";
    }
    return "";
}

// A cylinder of eight sides, its corners whole.
std::string octagonalCylinder() {
    const P ring[8] = {{16, 0, 0}, {48, 0, 0}, {64, 16, 0}, {64, 48, 0}, {48, 64, 0}, {16, 64, 0}, {0, 48, 0}, {0, 16, 0}};
    const P in = {32, 32, 16};
    std::string text = planeLine({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, in, "bottom") +
                       planeLine({0, 0, 32}, {1, 0, 32}, {0, 1, 32}, in, "top");
    for (int i = 0; i < 8; i++) {
        P a = ring[i], b = ring[(i + 1) % 8];
        text += planeLine(a, b, {a.x, a.y, 32}, in, "side" + std::to_string(i));
    }
    return text;
}

std::string tetrahedron() {
    const P in = {8, 8, 8};
    return planeLine({0, 0, 0}, {64, 0, 0}, {0, 64, 0}, in, "floor") +
           planeLine({0, 0, 0}, {64, 0, 0}, {0, 0, 64}, in, "south") +
           planeLine({0, 0, 0}, {0, 64, 0}, {0, 0, 64}, in, "west") +
           planeLine({64, 0, 0}, {0, 64, 0}, {0, 0, 64}, in, "slope", " 8 16 45 0.5 2");
}

std::string squarePyramid(P apex) {
    const P base[4] = {{0, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}};
    const P in = {32, 32, 8};
    std::string text = planeLine(base[0], base[1], base[2], in, "base");
    for (int i = 0; i < 4; i++) text += planeLine(base[i], base[(i + 1) % 4], apex, in, "side" + std::to_string(i));
    return text;
}

struct ShapedBrush {
    const char* what;
    std::string brush;
    int pieces;
    double volume;  // of what comes over
    bool moved;     // its corners moved to whole units
    std::vector<std::string> notes;
};

const std::string kSplitNote = "brush of more faces than a brush has (or six not as a box's) split into ";
const std::string kMovedNote = "4: 1 brush whose corners are not whole units moved to the nearest whole units";

const ShapedBrush kShapedBrushes[] = {
    {"a tetrahedron", tetrahedron(), 1, 64.0 * 64 * 64 / 6, false, {}},
    {"a wedge", wedge(), 1, 64.0 * 64 * 64 / 2, false, {}},
    {"a pyramid", squarePyramid({32, 32, 64}), 1, 64.0 * 64 * 64 / 3, false, {}},
    {"a pyramid with its point off the base", squarePyramid({100, -20, 48}), 1, 64.0 * 64 * 48 / 3, false, {}},
    {"an octagonal cylinder", octagonalCylinder(), 3, (64.0 * 64 - 4 * 128) * 32, false, {"4: 1 " + kSplitNote + "3 pieces of at most six faces"}},
    {"a box with a corner cut off",
     axisBox({0, 0, 0}, {64, 64, 64}) + planeLine({48, 0, 0}, {0, 48, 0}, {0, 0, 48}, {32, 32, 32}, "cut"), 5,
     64.0 * 64 * 64 - 48.0 * 48 * 48 / 6, false, {"4: 1 " + kSplitNote + "5 pieces of at most six faces"}},
    {"six faces that do not make a box", pentagonalPyramid(), 2, 0, false, {"4: 1 " + kSplitNote + "2 pieces of at most six faces"}},
    {"a pyramid with its point off whole units", squarePyramid({32.4, 31.7, 64.3}), 1, 64.0 * 64 * 64 / 3, true, {kMovedNote}},
};

TEST(MapImport, EveryConvexBrushComesOverOnItsPlanesOrInPiecesThatFillIt) {
    for (const ShapedBrush& c : kShapedBrushes) {
        startEditor();
        const std::string text = worldWith(c.brush);
        Import im = importText(text);
        ASSERT_EQ(ImportStatus::Imported, im.result.status) << c.what;
        EXPECT_EQ(std::vector<std::string>{}, im.lines(ImportNoteKind::LeftOut)) << c.what;
        std::vector<std::string> notes = im.lines(ImportNoteKind::Note);
        std::erase_if(notes, [](const std::string& n) { return n.find("brush") == std::string::npos; });
        EXPECT_EQ(c.notes, notes) << c.what;
        ASSERT_EQ(c.pieces, editorState.brushCount) << c.what;
        EXPECT_EQ(0, checkLevel([](const LevelProblem&, void*) {}, nullptr)) << c.what;

        const std::vector<SourcePlane> planes = sourcePlanes(originalBrushes(text)[0].planes);
        double volume = 0;
        for (int i = 0; i < editorState.brushCount; i++) {
            EXPECT_EQ("", onItsPlanes(planes, i, c.pieces > 1, c.moved ? 1.0 : 1e-9)) << c.what << " brush " << i;
            EXPECT_EQ(c.pieces > 1, importedBrush(i).piece) << c.what;
            EXPECT_EQ(c.moved, importedBrush(i).moved) << c.what;
            volume += brushVolume(brushes[i]);
        }
        EXPECT_NEAR(c.volume > 0 ? c.volume : solidVolume(planes), volume, 1e-6) << c.what;
        if (!c.moved) {
            EXPECT_NEAR(solidVolume(planes), volume, 1e-6) << c.what;
        }
        // Every plane of the brush is written, facing out, and the whole
        // comes back as it went.
        const std::string out = exportText();
        if (c.pieces == 1 && !c.moved) {
            EXPECT_EQ("", samePlanes(originalBrushes(text)[0].planes, exportedBrushes(out)[0])) << c.what;
        }
        startEditor();
        Import again = importText(out);
        EXPECT_EQ(0, again.result.leftOut) << c.what;
        EXPECT_EQ(out, exportText()) << c.what;
    }
}

TEST(MapImport, AFaceKeepsItsAlignmentWhenCornersMeetOrTheBrushIsSplit) {
    startEditor();
    importText(worldWith(tetrahedron()));
    ASSERT_EQ(1, editorState.brushCount);
    int slope = -1;
    for (int f = 0; f < kFaceCount; f++)
        if (std::string(brushes[0].texture[f]) == "slope") slope = f;
    ASSERT_GE(slope, 0);
    const FaceAlign& a = faceAlign(0, slope);
    EXPECT_EQ((std::array<float, 5>{8, 16, 45, 0.5f, 2}), (std::array<float, 5>{a.shiftS, a.shiftT, a.rotate, a.scaleS, a.scaleT}));

    // A cylinder's pieces: the side keeps its alignment, a face inside
    // takes the first face's texture at the default one.
    std::string cylinder = octagonalCylinder();
    const size_t side = cylinder.find(" 0 0 0 1 1", cylinder.find("side3"));
    cylinder.replace(side, 10, " 4 8 30 0.5 0.25");
    startEditor();
    importText(worldWith(cylinder));
    ASSERT_EQ(3, editorState.brushCount);
    int sides = 0, inside = 0;
    for (int i = 0; i < editorState.brushCount; i++)
        for (int f = 0; f < kFaceCount; f++) {
            int t[3];
            if (!facePlaneCorners(brushes[i], f, t)) continue;
            const FaceAlign& g = faceAlign(i, f);
            const std::array<float, 5> align = {g.shiftS, g.shiftT, g.rotate, g.scaleS, g.scaleT};
            if (std::string(brushes[i].texture[f]) == "side3") {
                sides++;
                EXPECT_EQ((std::array<float, 5>{4, 8, 30, 0.5f, 0.25f}), align);
            }
            if (std::string(brushes[i].texture[f]) == "bottom") {
                inside += brushes[i].z[t[0]] != 0 || brushes[i].z[t[1]] != 0 || brushes[i].z[t[2]] != 0;
                EXPECT_TRUE(isDefaultAlign(g));
            }
        }
    EXPECT_EQ(1, sides);
    EXPECT_EQ(4, inside);  // two cuts, each a face of both pieces beside it
}

// The shared map of wedges, pyramids and cylinders: every brush comes
// over, each exactly on its planes or in pieces that fill it.
TEST(MapImport, EveryBrushOfARealMapComesOverWhole) {
    const std::string path = std::string(BRAXO_FIXTURES_DIR) + "/maps/sm229_rabbit.map";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is missing: the shared fixtures are not here";
    const std::string text = filetest::readText(path);
    startEditor();
    Import im = importText(text);
    ASSERT_EQ(ImportStatus::Imported, im.result.status);
    for (const std::string& line : im.lines(ImportNoteKind::LeftOut))
        EXPECT_EQ(std::string::npos, line.find(") brush ")) << line;
    const std::vector<std::string> notes = im.lines(ImportNoteKind::Note);
    EXPECT_EQ(1, std::count(notes.begin(), notes.end(), "1158: 11 brushes of more faces than a brush has (or six not as a box's) split into 26 pieces of at most six faces"));
    EXPECT_EQ(0, checkLevel([](const LevelProblem&, void*) {}, nullptr));
    const std::vector<OriginalBrush> originals = originalBrushes(text);
    std::vector<double> volume(originals.size());
    for (int i = 0; i < editorState.brushCount; i++) {
        const ImportedBrush from = importedBrush(i);
        ASSERT_GE(from.source, 0);
        ASSERT_LT(from.source, static_cast<int>(originals.size()));
        EXPECT_FALSE(from.moved) << "brush " << i;
        EXPECT_EQ("", onItsPlanes(sourcePlanes(originals[from.source].planes), i, from.piece, 1.0 / 32))
            << "brush of line " << originals[from.source].line;
        volume[from.source] += brushVolume(brushes[i]);
    }
    for (size_t b = 0; b < originals.size(); b++)
        if (originals[b].planes.size() != 6) {
            EXPECT_NEAR(solidVolume(sourcePlanes(originals[b].planes)), volume[b], 1e-3) << "brush of line " << originals[b].line;
        }
}

// Brushes a user makes by typing the same point for corners: each pair of
// opposite edges of each face drawn to points (wedges), each face drawn to
// a point (pyramids), and a tetrahedron.
std::vector<Corners> collapsedBrushes() {
    std::vector<Corners> out;
    auto box = [&] {
        const int n = static_cast<int>(out.size());
        return boxCorners(n * 96, 0, 0, n * 96 + 64, 48, 32);
    };
    for (const auto& v : kFaceVertices) {
        for (int pair = 0; pair < 2; pair++) {
            Corners c = box();
            // Both edges drawn the same way, to the corners of one edge.
            c[v[pair + 1]] = c[v[pair]];
            c[v[pair + 2]] = c[v[(pair + 3) % 4]];
            out.push_back(c);
        }
        Corners c = box();
        c[v[1]] = c[v[2]] = c[v[3]] = c[v[0]];
        out.push_back(c);
    }
    Corners c = box();
    c[5] = c[6] = c[7] = c[4];
    c[3] = c[2];
    out.push_back(c);
    return out;
}

TEST(MapImport, ABrushWhoseCornersMeetComesBackByteForByte) {
    startEditor();
    const std::vector<Corners> made = collapsedBrushes();
    for (size_t i = 0; i < made.size(); i++) {
        Brush& b = brushes[i];
        for (int k = 0; k < 8; k++)
            b.x[k] = static_cast<int16_t>(made[i][k][0]), b.y[k] = static_cast<int16_t>(made[i][k][1]),
            b.z[k] = static_cast<int16_t>(made[i][k][2]);
        for (int f = 0; f < kFaceCount; f++) setField(b.texture[f], 16, ("f" + std::to_string(f)).c_str());
    }
    editorState.brushCount = static_cast<int>(made.size());
    ASSERT_EQ(0, checkLevel(
                     [](const LevelProblem& p, void*) {
                         char text[200];
                         describeProblem(p, text, sizeof text);
                         ADD_FAILURE() << text;
                     },
                     nullptr));
    const std::string out = exportText();
    Import im = importText(out);
    EXPECT_EQ(0, im.result.leftOut);
    ASSERT_EQ(static_cast<int>(made.size()), editorState.brushCount);
    // The lines may not say which corners met (a wedge's edge drawn to
    // either end writes the same): the points and the text come back.
    auto points = [](Corners c) {
        std::sort(c.begin(), c.end());
        return std::vector<std::array<int, 3>>(c.begin(), std::unique(c.begin(), c.end()));
    };
    for (size_t i = 0; i < made.size(); i++) EXPECT_EQ(points(made[i]), points(cornersOf(brushes[i]))) << "brush " << i;
    EXPECT_EQ(out, exportText());
}

// A brush entity's brush in pieces: each piece another entity with the
// same keys, as an entity of several brushes comes over.
TEST(MapImport, ThePiecesOfADoorsBrushAreDoorsWithItsKeys) {
    startEditor();
    // Its first face's name is too long: every piece has it, inside and out.
    std::string cylinder = octagonalCylinder();
    cylinder.replace(cylinder.find("bottom"), 6, "a_texture_name_of_24ch");
    const std::string text = "{\n\"classname\" \"worldspawn\"\n\"wad\" \"base.wad\"\n}\n"
                             "{\n\"classname\" \"func_door\"\n\"lip\" \"-8\"\n\"_tag\" \"round\"\n{\n" +
                             cylinder + "}\n}\n";
    Import im = importText(text);
    const int line = lineOf(text, "\"_tag\"") + 1;
    EXPECT_EQ(std::vector<std::string>{std::to_string(line + 1) +
                                       ": texture name a_texture_name_of_24ch is longer than 15 characters: cut to "
                                       "a_texture_name_"},
              im.lines(ImportNoteKind::LeftOut));
    const std::vector<std::string> notes = {
        std::to_string(line) + ": entity 1 (func_door) brush 0 becomes another func_door with the same keys",
        std::to_string(line) + ": entity 1 (func_door) brush 0 becomes another func_door with the same keys",
        std::to_string(line) + ": 1 " + kSplitNote + "3 pieces of at most six faces",
    };
    EXPECT_EQ(notes, im.lines(ImportNoteKind::Note));
    ASSERT_EQ(3, editorState.entityCount);
    for (int j = 0; j < 3; j++) {
        EXPECT_EQ(static_cast<uint32_t>(j), entities[j].brushIndex);
        EXPECT_EQ(-8, entities[j].lip);
        ASSERT_EQ(1, extraKeyCount(j));
        EXPECT_STREQ("round", extraKeyAt(j, 0).value);
    }
    EXPECT_EQ(0, checkLevel([](const LevelProblem&, void*) {}, nullptr));
}

}  // namespace
