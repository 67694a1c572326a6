// The level check: small brushes built in memory, one per problem a map
// compiler rejects or mangles, beside clean boxes of every orientation and
// tilted, sheared and tapered brushes that must pass; then the entities'
// brushes and the lines the check prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/classes.h"
#include "core/world.h"
#include "files/level_check.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"

using namespace filetest;

namespace {

std::vector<LevelProblem> found;

void collect(const LevelProblem& p, void*) { found.push_back(p); }

std::vector<LevelProblem> problemsOf(const Brush& b) {
    found.clear();
    int n = checkBrush(b, 7, collect, nullptr);
    EXPECT_EQ(n, static_cast<int>(found.size()));
    return found;
}

std::vector<LevelProblem> problemsOfLevel() {
    found.clear();
    int n = checkLevel(collect, nullptr);
    EXPECT_EQ(n, static_cast<int>(found.size()));
    return found;
}

std::string line(const LevelProblem& p) {
    char buf[160];
    describeProblem(p, buf, sizeof buf);
    return buf;
}

// A brush slot as a fresh editor holds it: the default name on every face.
Brush namedBrush() {
    Brush b{};
    for (auto& name : b.texture) setField(name, 16, kDefaultTexture);
    return b;
}

Brush box(int w, int d, int h) {
    Brush b = namedBrush();
    setBox(b, 0, 0, 0, w, d, h);
    return b;
}

void setCorner(Brush& b, int k, int x, int y, int z) {
    b.x[k] = static_cast<int16_t>(x);
    b.y[k] = static_cast<int16_t>(y);
    b.z[k] = static_cast<int16_t>(z);
}

// The unit cube's corners through an integer matrix, each scaled by s.
Brush transformedCube(const int m[3][3], int s) {
    Brush b = namedBrush();
    for (int k = 0; k < 8; k++) {
        int u[3] = {kUnitCube[k][0] * s, kUnitCube[k][1] * s, kUnitCube[k][2] * s};
        int p[3];
        for (int r = 0; r < 3; r++) p[r] = m[r][0] * u[0] + m[r][1] * u[1] + m[r][2] * u[2];
        setCorner(b, k, p[0], p[1], p[2]);
    }
    return b;
}

// Three times a rotation about a tilted axis (rows of length 3, determinant
// 27): every face leans against every axis, yet all corners are integers.
const int kTiltedRotation[3][3] = {{2, -1, 2}, {2, 2, -1}, {-1, 2, 2}};
const int kMirroredRotation[3][3] = {{-2, -1, 2}, {-2, 2, -1}, {1, 2, 2}};
const int kShear[3][3] = {{1, 0, 1}, {0, 1, 1}, {0, 0, 1}};
// A turn about z by the 3-4-5 angle, five times.
const int kTurnAboutZ[3][3] = {{3, -4, 0}, {4, 3, 0}, {0, 0, 5}};

struct Expected {
    ProblemKind kind;
    int face;
    int corner;
    int other = -1;
    unsigned contents = 0;
};

unsigned contentsOf(std::initializer_list<Contents> list) {
    unsigned mask = 0;
    for (Contents c : list) mask |= 1u << static_cast<int>(c);
    return mask;
}

// The default name everywhere but on the top face.
Brush withTop(const char* top) {
    Brush b = box(64, 64, 64);
    setField(b.texture[4], 16, top);
    return b;
}

Brush namedAll(const char* name) {
    Brush b = box(64, 64, 64);
    for (auto& field : b.texture) setField(field, 16, name);
    return b;
}

// A box from (0, 0, 16), 64 x 48 x 80, its edge from corner 0 to corner 1
// moved by (0, dy, dz), as the edge keys move it.
Brush edgeMoved(int dy, int dz) {
    Brush b = namedBrush();
    setBox(b, 0, 0, 16, 64, 48, 80);
    for (int k : kEdgeVertices[0]) {
        b.y[k] = static_cast<int16_t>(b.y[k] + dy);
        b.z[k] = static_cast<int16_t>(b.z[k] + dz);
    }
    return b;
}

// A box with its high-Y top edge pulled onto the low-Y one: five faces.
Brush wedge() {
    Brush b = box(64, 64, 64);
    setCorner(b, 6, 64, 0, 64);
    setCorner(b, 7, 0, 0, 64);
    return b;
}

struct LevelBrushCase {
    const char* name;
    std::function<Brush()> make;
    std::vector<Expected> problems;
};

const LevelBrushCase kLevelBrushCases[] = {
    {"box", [] { return box(64, 64, 64); }, {}},
    {"long in x", [] { return box(512, 16, 16); }, {}},
    {"long in y", [] { return box(16, 512, 16); }, {}},
    {"long in z", [] { return box(16, 16, 512); }, {}},
    // Two mirrorings make a turn: the box is the right way out.
    {"negative width and depth", [] { return box(-64, -64, 64); }, {}},
    {"negative width and height", [] { return box(-64, 64, -64); }, {}},
    {"negative depth and height", [] { return box(64, -64, -64); }, {}},
    {"far from the origin", [] {
         Brush b = namedBrush();
         setBox(b, -32000, 31000, -32768, 64, 1000, 32767);
         return b;
     }, {}},
    {"tilted about all axes", [] { return transformedCube(kTiltedRotation, 32); }, {}},
    {"turned about z", [] { return transformedCube(kTurnAboutZ, 16); }, {}},
    {"sheared", [] { return transformedCube(kShear, 64); }, {}},
    {"tapered top", [] {
         Brush b = box(64, 64, 64);
         b.z[6] = b.z[7] = 32;
         return b;
     }, {}},
    // Corner 7 lies 0.001 units above the sloped top: within the tolerance.
    {"sloped top, corner just off", [] {
         Brush b = box(1000, 1000, 1000);
         setCorner(b, 6, 1000, 1000, 1001);
         setCorner(b, 7, 0, 999, 1001);
         setCorner(b, 3, 0, 999, 0);
         return b;
     }, {}},

    {"negative width", [] { return box(-64, 64, 64); }, {{ProblemKind::InsideOut, -1, -1}}},
    {"negative depth", [] { return box(64, -64, 64); }, {{ProblemKind::InsideOut, -1, -1}}},
    {"negative height", [] { return box(64, 64, -64); }, {{ProblemKind::InsideOut, -1, -1}}},
    {"all negative", [] { return box(-64, -64, -64); }, {{ProblemKind::InsideOut, -1, -1}}},
    {"tilted and mirrored", [] { return transformedCube(kMirroredRotation, 32); },
     {{ProblemKind::InsideOut, -1, -1}}},

    {"zero height", [] { return box(64, 64, 0); }, {{ProblemKind::NoVolume, -1, -1}}},
    {"all corners at one point", [] { return box(0, 0, 0); }, {{ProblemKind::NoVolume, -1, -1}}},

    // Corner 0 dropped 8 below the floor: only the floor loses its plane,
    // corner 0 being the one its plane points leave out.
    {"floor corner dropped", [] {
         Brush b = box(64, 64, 64);
         b.z[0] = -8;
         return b;
     }, {{ProblemKind::FaceNotPlanar, 5, 0}}},
    {"sloped top, corner a unit off", [] {
         Brush b = box(1000, 1000, 1000);
         setCorner(b, 6, 1000, 1000, 1001);
         setCorner(b, 7, 0, 999, 1002);
         setCorner(b, 3, 0, 999, 0);
         return b;
     }, {{ProblemKind::FaceNotPlanar, 4, 7}}},

    // Brushes with collapsed corners: a face whose corners meet on a line
    // or a point is left out of the map, and the faces left make the solid.
    // A wedge made by pulling the back top edge onto the front one.
    {"wedge with collapsed corners", [] { return wedge(); }, {}},
    // The same across the whole 16-bit range: the triangles of its sides
    // are as large as a corner's numbers allow.
    {"wedge across the whole range", [] {
         Brush b = namedBrush();
         setBox(b, -32768, -32768, -32768, 65535, 65535, 65535);
         setCorner(b, 6, 32767, -32768, 32767);
         setCorner(b, 7, -32768, -32768, 32767);
         return b;
     }, {}},
    {"pyramid", [] {
         Brush b = box(64, 64, 64);
         for (int k = 4; k < 8; k++) setCorner(b, k, 32, 32, 96);
         return b;
     }, {}},
    // The floor's corner 3 on corner 0 too: four triangles.
    {"tetrahedron", [] {
         Brush b = box(64, 64, 64);
         for (int k = 4; k < 8; k++) setCorner(b, k, 16, 16, 64);
         setCorner(b, 3, 0, 0, 0);
         return b;
     }, {}},
    {"mirrored wedge", [] {
         Brush b = wedge();
         for (auto& x : b.x) x = static_cast<int16_t>(-x);
         return b;
     }, {{ProblemKind::InsideOut, -1, -1}}},
    // Corner 7 alone moved onto corner 4: the top and the low-X face lose
    // a corner and keep their planes, the high-Y face is bent.
    {"one top corner onto its neighbour", [] {
         Brush b = box(64, 64, 64);
         setCorner(b, 7, 0, 0, 64);
         return b;
     }, {{ProblemKind::FaceNotPlanar, 2, 3}}},
    // The top's opposite corners 4 and 6 on one point: its outline folds
    // back on itself, though three of its corners span a triangle. The
    // preview shows no top there, the compiler would: the faces that now
    // reach corner 4 are bent, the high-X one onto the low-Y face's plane.
    {"top folded onto a diagonal", [] {
         Brush b = box(64, 64, 64);
         setCorner(b, 6, 0, 0, 64);
         return b;
     }, {{ProblemKind::FaceNotPlanar, 1, 2},
         {ProblemKind::NotConvex, 1, 3},
         {ProblemKind::DuplicatePlane, 1, -1, 0},
         {ProblemKind::FaceNotPlanar, 2, 3},
         {ProblemKind::NotConvex, 2, 5},
         {ProblemKind::NotConvex, 4, 0}}},
    // The low-Y face folded onto its lower edge, the high-X and low-X faces
    // pulled onto lines: three faces are left, bent to enclose anything.
    {"three faces left", [] {
         Brush b = namedBrush();
         setCorner(b, 0, 0, 0, 0);
         setCorner(b, 1, 64, 0, 0);
         setCorner(b, 2, 64, 64, 0);
         setCorner(b, 3, 0, 64, -64);
         setCorner(b, 4, 0, 0, 0);
         setCorner(b, 5, 64, 0, 0);
         setCorner(b, 6, 64, 32, 0);
         setCorner(b, 7, 0, 32, -32);
         return b;
     }, {{ProblemKind::TooFewFaces, -1, -1, 3},
         {ProblemKind::FaceNotPlanar, 2, 3},
         {ProblemKind::NotConvex, 2, 0},
         {ProblemKind::FaceNotPlanar, 4, 7},
         {ProblemKind::FaceNotPlanar, 5, 0}}},

    // The high-X top edge pushed in to (16, 16): the cross-section is a
    // dart, and the corners beyond the notch lie outside its two faces. The
    // high-Y face's plane points now turn the other way round the notch, so
    // its normal points in and the whole brush lies outside it.
    {"dart", [] {
         Brush b = box(64, 64, 64);
         setCorner(b, 5, 16, 0, 16);
         setCorner(b, 6, 16, 64, 16);
         return b;
     }, {{ProblemKind::NotConvex, 1, 4}, {ProblemKind::NotConvex, 2, 0}, {ProblemKind::NotConvex, 4, 1}}},

    // Pushed in by (0, 24, 40) the edge lies on the line from the top's
    // low-Y edge to the floor's high-Y edge: the low-Y face and the floor
    // share one plane. A unit less and the two meet at a slight angle, a
    // convex brush; a one-unit slab has two parallel faces facing away.
    {"edge pushed onto the floor's plane", [] { return edgeMoved(24, 40); },
     {{ProblemKind::DuplicatePlane, 5, -1, 0}}},
    {"edge pushed a unit short of the floor's plane", [] { return edgeMoved(24, 39); }, {}},
    {"slab one unit thick", [] {
         Brush b = namedBrush();
         setBox(b, 0, 0, 16, 64, 48, 1);
         return b;
     }, {}},
    // A flat box with one top corner raised: the top keeps the floor's
    // plane facing up, the floor faces down; three sides have no area.
    {"flat box with a corner raised", [] {
         Brush b = box(64, 64, 0);
         b.z[7] = 8;
         return b;
     }, {{ProblemKind::FaceNotPlanar, 4, 7},
         {ProblemKind::DuplicatePlane, 5, -1, 4}}},

    // Contents come from the names, letters in either case; a hint face
    // gives none; after a liquid's star only the word right behind it counts.
    {"water on every face", [] { return namedAll("*water0"); }, {}},
    {"water in both cases", [] {
         Brush b = namedAll("*water0");
         setField(b.texture[2], 16, "*WATER1");
         return b;
     }, {}},
    {"a lava word further in is water", [] {
         Brush b = namedAll("*water0");
         setField(b.texture[2], 16, "*04lava");
         return b;
     }, {}},
    {"hint on a water brush", [] {
         Brush b = namedAll("*water0");
         setField(b.texture[0], 16, "HINT");
         return b;
     }, {}},
    {"water top on a solid brush", [] { return withTop("*water0"); },
     {{ProblemKind::MixedContents, -1, -1, -1, contentsOf({Contents::Solid, Contents::Water})}}},
    {"sky top in capitals", [] { return withTop("SKY1"); },
     {{ProblemKind::MixedContents, -1, -1, -1, contentsOf({Contents::Solid, Contents::Sky})}}},
    {"clip top", [] { return withTop("clip"); },
     {{ProblemKind::MixedContents, -1, -1, -1, contentsOf({Contents::Solid, Contents::Clip})}}},
    {"slime and lava and water", [] {
         Brush b = namedAll("*Lava1");
         setField(b.texture[1], 16, "*slime0");
         setField(b.texture[3], 16, "*teleport");
         return b;
     }, {{ProblemKind::MixedContents, -1, -1, -1,
          contentsOf({Contents::Water, Contents::Slime, Contents::Lava})}}},
};

class LevelCheckBrush : public ::testing::TestWithParam<LevelBrushCase> {};

TEST_P(LevelCheckBrush, FindsExactlyTheProblemsOfTheBrush) {
    const LevelBrushCase& c = GetParam();
    std::vector<LevelProblem> got = problemsOf(c.make());
    std::string lines = got.empty() ? "no problem" : "";
    for (const LevelProblem& p : got) lines += line(p) + "\n";
    ASSERT_EQ(got.size(), c.problems.size()) << lines;
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(line(got[i]));
        EXPECT_EQ(got[i].kind, c.problems[i].kind);
        EXPECT_EQ(got[i].brush, 7);
        EXPECT_EQ(got[i].face, c.problems[i].face);
        EXPECT_EQ(got[i].corner, c.problems[i].corner);
        EXPECT_EQ(got[i].other, c.problems[i].other);
        EXPECT_EQ(got[i].contents, c.problems[i].contents);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LevelCheckBrush, ::testing::ValuesIn(kLevelBrushCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(LevelCheck, MeasuresHowFarACornerIsOff) {
    Brush dropped = box(64, 64, 64);
    dropped.z[0] = -8;
    EXPECT_NEAR(problemsOf(dropped).at(0).distance, 8.0, 1e-9);

    // The notch's far corners: 128 / sqrt(10) outside each face's plane.
    Brush dart = box(64, 64, 64);
    setCorner(dart, 5, 16, 0, 16);
    setCorner(dart, 6, 16, 64, 16);
    std::vector<LevelProblem> got = problemsOf(dart);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NEAR(got[0].distance, 40.4772, 1e-3);
    EXPECT_NEAR(got[1].distance, 64.0, 1e-9);
    EXPECT_NEAR(got[2].distance, 40.4772, 1e-3);
}

struct TextureCase {
    const char* name;  // 16 bytes are copied: a name without a NUL fills the field
    std::vector<ProblemKind> problems;
};

const TextureCase kTextureCases[] = {
    {"ecop1_6", {}},
    {"+0Btn_Lit9", {}},
    {"fifteen_chars_x", {}},
    // Reader-safe, but liquid on one face of a solid box.
    {"*water0", {ProblemKind::MixedContents}},
    {"", {ProblemKind::TextureEmpty}},
    {"sixteen_chars_xx", {ProblemKind::TextureTooLong}},
    {"two words", {ProblemKind::TextureBlank}},
    {"tab\tname", {ProblemKind::TextureBlank}},
    {"line\nend", {ProblemKind::TextureBlank}},
    {"say\"hi\"", {ProblemKind::TextureQuote}},
    {"del\x7f", {ProblemKind::TextureBlank}},
    {"ab\xe9" "cd", {ProblemKind::TextureNotAscii}},
    {"x\x80", {ProblemKind::TextureNotAscii}},
    {"\xff", {ProblemKind::TextureNotAscii}},
    {"too long \"quoted", {ProblemKind::TextureTooLong, ProblemKind::TextureBlank, ProblemKind::TextureQuote}},
    // A reader takes these for the line's own syntax, not for a name; a
    // brace or a slash further on, or a brace before more, is a name.
    {"//comment", {ProblemKind::TextureSyntax}},
    {"(x", {ProblemKind::TextureSyntax}},
    {")", {ProblemKind::TextureSyntax}},
    {"[axis", {ProblemKind::TextureSyntax}},
    {"]", {ProblemKind::TextureSyntax}},
    {"{", {ProblemKind::TextureSyntax}},
    {"}", {ProblemKind::TextureSyntax}},
    {"{fence", {}},
    {"/x", {}},
    {"a//b", {}},
    {"x(y)", {}},
};

TEST(LevelCheck, TextureNamesAMapReaderCannotTake) {
    for (const TextureCase& c : kTextureCases) {
        SCOPED_TRACE(c.name);
        Brush b = box(64, 64, 64);
        char field[16] = {};
        std::memcpy(field, c.name, std::min<size_t>(16, std::strlen(c.name)));
        std::memcpy(b.texture[2], field, 16);
        std::vector<LevelProblem> got = problemsOf(b);
        ASSERT_EQ(got.size(), c.problems.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].kind, c.problems[i]);
            EXPECT_EQ(got[i].face, got[i].kind == ProblemKind::MixedContents ? -1 : 2);
        }
    }
}

// A flat brush's planes mean nothing, but its names are still written.
TEST(LevelCheck, FlatBrushStillHasItsNamesChecked) {
    Brush b = box(64, 0, 64);
    setField(b.texture[4], 16, "");
    std::vector<LevelProblem> got = problemsOf(b);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, ProblemKind::NoVolume);
    EXPECT_EQ(got[1].kind, ProblemKind::TextureEmpty);
    EXPECT_EQ(got[1].face, 4);
}

Entity& addEntity(const char* className, uint32_t brushIndex) {
    Entity& e = entities[editorState.entityCount++];
    e = Entity{};
    e.classIndex = static_cast<uint16_t>(classIndexOf(className));
    e.brushIndex = brushIndex;
    return e;
}

class LevelCheckWorld : public ::testing::Test {
protected:
    void SetUp() override {
        resetWorld();
        for (int i = 0; i < 4; i++) brushes[i] = box(64, 64, 64);
        editorState.brushCount = 3;
    }
};

TEST_F(LevelCheckWorld, CleanLevelReportsNothing) {
    addEntity("func_door", 0);
    addEntity("func_wall", 1);
    addEntity("light", 2);          // not a brush entity: its brush index means nothing
    addEntity("info_player_start", 999);
    EXPECT_TRUE(problemsOfLevel().empty());
}

TEST_F(LevelCheckWorld, BrushEntitiesWithoutABrushOfTheirOwn) {
    addEntity("func_door", 1);
    addEntity("func_wall", 3);      // slot 3 holds a box, but it is not in use
    addEntity("trigger_once", 1);
    addEntity("func_button", 4000000000u);
    std::vector<LevelProblem> got = problemsOfLevel();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(line(got[0]), "entity 1 (func_wall): brush 3 does not exist (3 brushes)");
    EXPECT_EQ(line(got[1]), "entity 2 (trigger_once): brush 1 is already the brush of entity 0");
    EXPECT_EQ(line(got[2]), "entity 3 (func_button): brush 4000000000 does not exist (3 brushes)");
}

TEST_F(LevelCheckWorld, UnknownClassIsReported) {
    addEntity("func_door", 0).classIndex = ENTITY_CLASS_COUNT;
    std::vector<LevelProblem> got = problemsOfLevel();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(line(got[0]), "entity 0: class 92 is not in the class table");
}

// Brushes first by number, then entities; slots past the count are not
// part of the level, whatever they hold.
TEST_F(LevelCheckWorld, ReportsInLevelOrderAndOnlyTheRecordsInUse) {
    brushes[2] = box(64, 64, -64);
    setField(brushes[0].texture[5], 16, "a b");
    brushes[3] = box(0, 0, 0);
    addEntity("func_door", 7);
    std::vector<LevelProblem> got = problemsOfLevel();
    std::vector<std::string> lines;
    for (const LevelProblem& p : got) lines.push_back(line(p));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "brush 0 face 5: texture name holds a blank",
                         "brush 2: turned inside out (every face's normal points into the brush)",
                         "entity 0 (func_door): brush 7 does not exist (3 brushes)",
                     }));
}

TEST(LevelCheck, LinesNameTheBrushFaceAndCorner) {
    Brush dropped = box(64, 64, 64);
    dropped.z[0] = -8;
    EXPECT_EQ(line(problemsOf(dropped).at(0)),
              "brush 7 face 5: corners not on one plane (corner 0 is 8.00 units off it)");
    LevelProblem few = {ProblemKind::TooFewFaces, 7, -1, -1, -1, 3, 0.0, 0};
    EXPECT_EQ(line(few), "brush 7: only 3 faces have area; a solid needs at least four");
    Brush dart = box(64, 64, 64);
    setCorner(dart, 5, 16, 0, 16);
    setCorner(dart, 6, 16, 64, 16);
    EXPECT_EQ(line(problemsOf(dart).at(0)),
              "brush 7 face 1: brush not convex (corner 4 is 40.48 units outside this face's plane)");
    EXPECT_EQ(line(problemsOf(box(64, 64, 0)).at(0)), "brush 7: encloses no volume");
    EXPECT_EQ(line(problemsOf(edgeMoved(24, 40)).at(0)), "brush 7 face 5: lies on the same plane as face 0");
    Brush mixed = namedAll("*slime0");
    setField(mixed.texture[1], 16, "sky4");
    setField(mixed.texture[5], 16, "wall");
    EXPECT_EQ(line(problemsOf(mixed).at(0)),
              "brush 7: faces mix contents (solid, slime, sky); a compiler gives the whole brush one");
    Brush accent = box(64, 64, 64);
    setField(accent.texture[3], 16, "caf\xe9");
    EXPECT_EQ(line(problemsOf(accent).at(0)), "brush 7 face 3: texture name holds a character outside ASCII");
}

}  // namespace
