// The textured preview: what the renderer draws for a camera, checked
// against the projection and texture rules worked out here from the
// geometry, the fill rule checked by counting, and P driven through the
// editor's keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/loop.h"
#include "core/classes.h"
#include "core/world.h"
#include "platform/data_files.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"
#include "tests/preview_reference.h"
#include "tests/screen.h"
#include "tests/wad_files.h"
#include "view/panel.h"
#include "view/preview.h"
#include "view/view.h"

namespace {

// ---- Fixtures -------------------------------------------------------------

PreviewFrame picture;

struct OwnTexture {
    std::string name;
    int width, height;
    std::vector<uint8_t> pixels;
};

// The textures' pixels live here until the next test.
std::deque<OwnTexture> ownTextures;

TextureSet textureSet(const std::vector<OwnTexture>& own) {
    TextureSet set;
    for (const OwnTexture& given : own) {
        const OwnTexture& t = ownTextures.emplace_back(given);
        PreviewTexture p{};
        setField(p.name, 16, t.name.c_str());
        p.width = t.width;
        p.height = t.height;
        p.pixels = t.pixels.data();
        addTexture(set, p);
    }
    return set;
}

OwnTexture oneColour(const char* name, uint8_t colour) { return {name, 16, 16, std::vector<uint8_t>(256, colour)}; }

void setTexture(Brush& b, const char* name) {
    for (auto& face : b.texture) setField(face, 16, name);
}

// The six sides of a room, one brush each, inside x and y -256..256 and z
// 0..256, each with its own one-colour texture.
struct Side {
    const char* texture;
    uint8_t colour;
    int box[6];
};
// Colours from six different ramps of the built-in palette.
const Side kRoom[] = {
    {"east", 50, {256, -272, -16, 16, 544, 288}},   {"west", 70, {-272, -272, -16, 16, 544, 288}},
    {"north", 90, {-272, 256, -16, 544, 16, 288}},  {"south", 198, {-272, -272, -16, 544, 16, 288}},
    {"ceiling", 13, {-272, -272, 256, 544, 544, 16}}, {"floor", 172, {-272, -272, -16, 544, 544, 16}},
};

int addBox(int x, int y, int z, int w, int d, int h, const char* texture) {
    int i = editorState.brushCount++;
    setBox(brushes[i], x, y, z, w, d, h);
    setTexture(brushes[i], texture);
    return i;
}

void buildRoom() {
    for (const Side& s : kRoom) addBox(s.box[0], s.box[1], s.box[2], s.box[3], s.box[4], s.box[5], s.texture);
}

std::vector<OwnTexture> roomTextures() {
    std::vector<OwnTexture> t;
    for (const Side& s : kRoom) t.push_back(oneColour(s.texture, s.colour));
    t.push_back(oneColour("block", 130));
    return t;
}

ShadeTable shades;

// Every shade of a colour on faces along the axes, or (`anyFace`) on
// faces of any slope: which texture a pixel shows, whatever its light.
std::set<int> shadesOf(int colour, bool anyFace = false) {
    std::set<int> s;
    if (anyFace) {
        for (int level = shadeLevel(0, 0, -1); level <= shadeLevel(0, 0, 1); level++)
            s.insert(shades.shade[level][colour]);
        return s;
    }
    const int normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& n : normals) s.insert(shades.shade[shadeLevel(n[0], n[1], n[2])][colour]);
    return s;
}

// The side of the room each colour shows, -1 for none.
int sideOfColour[256];

void findSides() {
    for (int& s : sideOfColour) s = -1;
    for (int i = 0; i < static_cast<int>(std::size(kRoom)); i++)
        for (int c : shadesOf(kRoom[i].colour)) sideOfColour[c] = i;
}

int sideShowing(int pixel) { return sideOfColour[pixel]; }

class Preview : public ::testing::Test {
protected:
    void SetUp() override {
        startEditor();
        buildShadeTable(grPalette, shades);
        findSides();
        ownTextures.clear();
    }
    PreviewStats render(const Camera& c, const TextureSet& t) { return renderPreview(c, t, shades, picture); }
};

const char* sideName(int i) { return i < 0 ? "nothing of the room" : kRoom[i].texture; }

int coveredPixels() {
    int n = 0;
    for (auto& row : picture)
        for (uint8_t p : row) n += p != 0;
    return n;
}

// ---- Textures by name ------------------------------------------------------

TEST(PreviewTextures, FoundByNameAsMapCompilersCompareThem) {
    TextureSet set;
    std::vector<std::string> names;
    for (int i = 0; i < 1000; i++) names.push_back("tex" + std::to_string(i * 7919));
    names.push_back("sixteen_letters!");
    uint8_t pixel = 1;
    for (const std::string& name : names) {
        PreviewTexture t{};
        std::memcpy(t.name, name.data(), std::min<size_t>(name.size(), 16));
        t.width = t.height = 1;
        t.pixels = &pixel;
        addTexture(set, t);
    }
    PreviewTexture again{};
    setField(again.name, 16, "TEX0");
    addTexture(set, again);  // the first of one name stays
    for (const std::string& name : names) {
        char field[16] = {};
        std::memcpy(field, name.data(), std::min<size_t>(name.size(), 16));
        const PreviewTexture* t = findTexture(set, field);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(std::memcmp(t->name, field, 16), 0);
        EXPECT_EQ(t->pixels, &pixel);
    }
    char upper[16] = "TEX7919";
    EXPECT_NE(findTexture(set, upper), nullptr);
    for (const char* absent : {"tex1", "", "tex79191", "sixteen_letters"}) {
        char field[16] = {};
        std::memcpy(field, absent, std::strlen(absent));
        EXPECT_EQ(findTexture(set, field), nullptr) << absent;
    }
    EXPECT_EQ(findTexture(TextureSet{}, "tex0"), nullptr);
}

// ---- The room -------------------------------------------------------------

TEST_F(Preview, RoomSidesWhereTheCameraLooks) {
    buildRoom();
    TextureSet t = textureSet(roomTextures());
    for (size_t i = 0; i < std::size(kRoom); i++)
        for (size_t j = 0; j < i; j++)
            for (int c : shadesOf(kRoom[i].colour)) ASSERT_EQ(shadesOf(kRoom[j].colour).count(c), 0u);
    struct Case {
        int yaw, pitch;
        const char *centre, *top, *bottom;
    };
    const Case cases[] = {
        {0, 0, "east", "ceiling", "floor"},    {90, 0, "north", "ceiling", "floor"},
        {180, 0, "west", "ceiling", "floor"},  {270, 0, "south", "ceiling", "floor"},
        {30, 0, "east", "ceiling", "floor"},   {60, 0, "north", "ceiling", "floor"},
        {0, 90, "ceiling", "ceiling", "ceiling"}, {0, -90, "floor", "floor", "floor"},
        {90, 45, "ceiling", "ceiling", "north"},  {0, -45, "floor", "east", "floor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
        render({0, 0, 128, c.yaw, c.pitch}, t);
        EXPECT_STREQ(sideName(sideShowing(picture[240][320])), c.centre);
        EXPECT_STREQ(sideName(sideShowing(picture[2][320])), c.top);
        EXPECT_STREQ(sideName(sideShowing(picture[477][320])), c.bottom);
        // A closed room leaves no pixel uncovered: no crack anywhere.
        EXPECT_EQ(coveredPixels(), GR_SCREEN_WIDTH * GR_SCREEN_HEIGHT);
    }
    // Faces up are lit brightest, down darkest: the floor and the ceiling
    // of one colour differ.
    EXPECT_GT(shadeLevel(0, 0, 1), shadeLevel(0, 1, 0));
    EXPECT_GT(shadeLevel(0, 1, 0), shadeLevel(1, 0, 0));
    EXPECT_GT(shadeLevel(-1, 0, 0), shadeLevel(0, 0, -1));
    EXPECT_EQ(shadeLevel(0, 0, 7), SHADE_LEVELS - 1);
}

// The wall ahead, x = 100 from the eye, spanning 50 units each way: with
// a 90-degree field across 640 pixels it covers exactly the middle 320
// columns and 320 rows.
TEST_F(Preview, NinetyDegreeFieldOfView) {
    addBox(100, -50, -50, 10, 100, 100, "block");
    TextureSet t = textureSet(roomTextures());
    render({0, 0, 0, 0, 0}, t);
    for (int y = 0; y < GR_SCREEN_HEIGHT; y++)
        for (int x = 0; x < GR_SCREEN_WIDTH; x++) {
            bool inside = x >= 160 && x < 480 && y >= 80 && y < 400;
            ASSERT_EQ(picture[y][x] != 0, inside) << x << "," << y;
        }
}

// ---- Texture mapping --------------------------------------------------------

// A texture with no symmetry: 8 x 4 texels, every texel its own colour.
OwnTexture lopsided() {
    OwnTexture t{"lopsided", 8, 4, {}};
    for (int i = 0; i < 32; i++) t.pixels.push_back(static_cast<uint8_t>(1 + i * 7));
    return t;
}

OwnTexture oddSized() {
    OwnTexture t{"oddsized", 3, 5, {}};
    for (int i = 0; i < 15; i++) t.pixels.push_back(static_cast<uint8_t>(200 - i * 11));
    return t;
}

struct Dir {
    double x, y, z;
};

// The ray through the centre of pixel (X, Y): 90 degrees across the width,
// yaw about +Z from +X, pitch up from the level.
Dir rayThrough(const Camera& c, int X, int Y) {
    const double pi = 3.14159265358979323846;
    double yaw = c.yaw * pi / 180, pitch = c.pitch * pi / 180;
    Dir forward = {std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch)};
    Dir right = {std::sin(yaw), -std::cos(yaw), 0};
    Dir up = {-std::sin(pitch) * std::cos(yaw), -std::sin(pitch) * std::sin(yaw), std::cos(pitch)};
    double a = (X + 0.5 - 320) / 320, b = (240 - (Y + 0.5)) / 320;
    return {forward.x + a * right.x + b * up.x, forward.y + a * right.y + b * up.y,
            forward.z + a * right.z + b * up.z};
}

// The face every pixel of the picture shows: a plane n . p = d, its
// outward normal n, and which texture rule the normal picks.
struct MappingCase {
    const char* name;
    Camera camera;
    int n[3];
    int d;
    char rule;  // 'Z': s = x, t = -y; 'X': s = y, t = -z; 'Y': s = x, t = -z
    bool wedge;  // the box's low-X face tilted to the plane x - z = 200
};

const MappingCase kMappings[] = {
    {"wall ahead facing -X", {0, 0, 0, 0, 0}, {-1, 0, 0}, -200, 'X', false},
    {"wall facing +X", {1150, 20, 0, 180, 0}, {1, 0, 0}, 1000, 'X', false},
    {"wall facing -Y", {600, -1000, 10, 90, 0}, {0, -1, 0}, 900, 'Y', false},
    {"wall facing +Y, turned", {600, 1000, 10, 285, 0}, {0, 1, 0}, 900, 'Y', false},
    {"floor facing up", {600, 0, 1500, 0, -90}, {0, 0, 1}, 1000, 'Z', false},
    {"ceiling facing down", {600, 0, -1500, 0, 90}, {0, 0, -1}, 1000, 'Z', false},
    {"tilted: +Z wins the tie with -X", {0, 0, 0, 0, 0}, {-1, 0, 1}, -200, 'Z', true},
};

struct TexelRule {
    const char* texture;
    bool missing;
};

TEST_F(Preview, TexturesFollowTheGamesAxes) {
    // A box -1000..1000 in y and z from x = 200 to 1000: every pixel of
    // every case shows one of its faces.
    int b = addBox(200, -900, -1000, 800, 1800, 2000, "");
    Brush& box = brushes[b];
    OwnTexture own[] = {lopsided(), oddSized()};
    TextureSet t = textureSet({own[0], own[1]});
    const TexelRule rules[] = {{"lopsided", false}, {"oddsized", false}, {"notthere", true}};
    for (const MappingCase& m : kMappings) {
        setBox(box, 200, -900, -1000, 800, 1800, 2000);
        if (m.wedge)
            for (int k : {0, 3}) box.x[k] = static_cast<int16_t>(box.z[k] + 200);
        if (m.wedge)
            for (int k : {4, 7}) box.x[k] = 1000, box.z[k] = 800;  // the low-X face x - z = 200
        for (const TexelRule& r : rules) {
            SCOPED_TRACE(testing::Message() << m.name << ", " << r.texture);
            setTexture(box, r.texture);
            render(m.camera, t);
            const uint8_t* row = shades.shade[shadeLevel(m.n[0], m.n[1], m.n[2])];
            int checked = 0;
            for (int Y = 0; Y < GR_SCREEN_HEIGHT; Y += 7)
                for (int X = 0; X < GR_SCREEN_WIDTH; X += 5) {
                    Dir ray = rayThrough(m.camera, X, Y);
                    const Camera& c = m.camera;
                    double along = m.n[0] * ray.x + m.n[1] * ray.y + m.n[2] * ray.z;
                    double lambda = (m.d - (m.n[0] * c.x + m.n[1] * c.y + m.n[2] * c.z)) / along;
                    double px = c.x + lambda * ray.x, py = c.y + lambda * ray.y, pz = c.z + lambda * ray.z;
                    if (m.wedge && !(pz > -990 && pz < 790 && py > -890 && py < 890)) continue;
                    double s = m.rule == 'X' ? py : px;
                    double tt = m.rule == 'Z' ? -py : -pz;
                    int texel;
                    if (r.missing) {
                        double fs = s / 16 - std::floor(s / 16), ft = tt / 16 - std::floor(tt / 16);
                        if (fs < 0.02 || fs > 0.98 || ft < 0.02 || ft > 0.98) continue;
                        long long square = static_cast<long long>(std::floor(s / 16) + std::floor(tt / 16));
                        texel = square % 2 == 0 ? CHECKER_LIGHT : CHECKER_DARK;
                    } else {
                        double fs = s - std::floor(s), ft = tt - std::floor(tt);
                        if (fs < 0.05 || fs > 0.95 || ft < 0.05 || ft > 0.95) continue;
                        const OwnTexture& o = r.texture[0] == 'l' ? own[0] : own[1];
                        long long col = static_cast<long long>(std::floor(s)) % o.width;
                        long long rw = static_cast<long long>(std::floor(tt)) % o.height;
                        if (col < 0) col += o.width;
                        if (rw < 0) rw += o.height;
                        texel = o.pixels[rw * o.width + col];
                    }
                    ASSERT_EQ(picture[Y][X], row[texel]) << "pixel " << X << "," << Y << " s " << s << " t " << tt;
                    checked++;
                }
            EXPECT_GT(checked, 1000);
        }
    }
}

// A face's alignment: its base axes turned in their plane by the rotation,
// divided by the scales, the shifts added, as the map compiler lays them.
TEST_F(Preview, AlignedTexturesTurnScaleAndShiftAsTheCompilerLaysThem) {
    int b = addBox(200, -900, -1000, 800, 1800, 2000, "lopsided");
    OwnTexture own = lopsided();
    TextureSet t = textureSet({own});
    const double pi = 3.14159265358979323846;
    struct Case {
        FaceAlign align;
    };
    const Case cases[] = {{{3, -2, 30, 2, 0.5f}}, {{0, 0, 90, 1, 1}}, {{5, 1, -45, -1, 3}}};
    const Camera camera = {0, 0, 0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotate " << c.align.rotate << " scale " << c.align.scaleS);
        ownAlign(b)[3] = c.align;  // the low-X face, seen ahead
        render(camera, t);
        const uint8_t* row = shades.shade[shadeLevel(-1, 0, 0)];
        // The base axes of a face along X: s along +Y, t along -Z; turned
        // in the plane of y and z.
        const double cs = std::cos(c.align.rotate * pi / 180), sn = std::sin(c.align.rotate * pi / 180);
        int checked = 0;
        for (int Y = 0; Y < GR_SCREEN_HEIGHT; Y += 7)
            for (int X = 0; X < GR_SCREEN_WIDTH; X += 5) {
                Dir ray = rayThrough(camera, X, Y);
                double lambda = 200 / ray.x;
                double py = lambda * ray.y, pz = lambda * ray.z;
                double s = (cs * py + sn * pz) / c.align.scaleS + c.align.shiftS;
                double tt = (sn * py - cs * pz) / c.align.scaleT + c.align.shiftT;
                double fs = s - std::floor(s), ft = tt - std::floor(tt);
                if (fs < 0.05 || fs > 0.95 || ft < 0.05 || ft > 0.95) continue;
                long long col = static_cast<long long>(std::floor(s)) % own.width;
                long long rw = static_cast<long long>(std::floor(tt)) % own.height;
                if (col < 0) col += own.width;
                if (rw < 0) rw += own.height;
                ASSERT_EQ(picture[Y][X], row[own.pixels[rw * own.width + col]]) << "pixel " << X << "," << Y;
                checked++;
            }
        EXPECT_GT(checked, 1000);
    }
}

// ---- Visibility ------------------------------------------------------------------

TEST_F(Preview, NearerBrushHidesTheOneBehindInAnyOrder) {
    TextureSet t = textureSet(roomTextures());
    Frame frames[2];
    for (int order = 0; order < 2; order++) {
        resetWorld();
        if (order == 1) addBox(100, -32, 96, 64, 64, 64, "block");
        buildRoom();
        if (order == 0) addBox(100, -32, 96, 64, 64, 64, "block");
        render({0, 0, 128, 0, 0}, t);
        EXPECT_EQ(shadesOf(130).count(picture[240][320]), 1u);
        EXPECT_STREQ(sideName(sideShowing(picture[240][10])), "east");
        frames[order] = Frame(&picture[0][0], &picture[0][0] + sizeof picture);
    }
    EXPECT_TRUE(sameFrame(frames[0], frames[1]));
}

// Two slabs whose front faces lean opposite ways cross on the line
// y = 0, x = 250, straight ahead: each hides the other on its own side.
// The top of a box with corner 5 raised is not on one plane: it is drawn
// as the triangles 4-5-6, which slopes, and 4-6-7, which stays level and
// so shows its texture unshaded. Seen from above, the unshaded half is
// the one of corner 7 beyond the diagonal 4-6, not a half beyond 5-7.
TEST_F(Preview, FaceOffItsPlaneIsTheTwoTrianglesOfItsOutline) {
    TextureSet t = textureSet({oneColour("top", 50)});
    Brush& b = brushes[addBox(-100, -100, -200, 200, 200, 100, "top")];
    b.z[5] = static_cast<int16_t>(b.z[5] + 200);  // 4-5-6 then faces (-1, 1, 1)
    ASSERT_NE(shades.shade[shadeLevel(0, 0, 1)][50], shades.shade[shadeLevel(-1, 1, 1)][50]);
    const Camera above = {0, 0, 300, 0, -90};
    render(above, t);
    int level = 0, sloping = 0;
    for (int Y = 0; Y < GR_SCREEN_HEIGHT; Y += 3)
        for (int X = 0; X < GR_SCREEN_WIDTH; X += 3) {
            Dir ray = rayThrough(above, X, Y);
            double k = (-100 - above.z) / ray.z;  // where the ray meets the level top z = -100
            double x = above.x + k * ray.x, y = above.y + k * ray.y;
            if (std::fabs(x) > 90 || std::fabs(y) > 90) continue;
            if (y - x > 10) {  // corner 7's side of the diagonal from (-100, -100) to (100, 100)
                EXPECT_EQ(picture[Y][X], 50) << X << "," << Y;
                level++;
            } else if (x - y > 40) {
                EXPECT_NE(picture[Y][X], 50) << X << "," << Y;
                sloping++;
            }
        }
    EXPECT_GT(level, 500);
    EXPECT_GT(sloping, 500);
}

TEST_F(Preview, CrossingBrushesCutAlongTheirIntersection) {
    TextureSet t = textureSet({oneColour("lean", 50), oneColour("other", 90)});
    for (int b = 0; b < 2; b++) {
        Brush& br = brushes[addBox(0, -100, -100, 400, 200, 200, b == 0 ? "lean" : "other")];
        for (int k = 0; k < 8; k++) {
            if (kUnitCube[k][0] == 1) continue;
            bool left = kUnitCube[k][1] == 1;  // +Y is the left of a view along +X
            br.x[k] = static_cast<int16_t>((left == (b == 0)) ? 200 : 300);
        }
    }
    render({0, 0, 0, 0, 0}, t);
    for (int c : shadesOf(50, true)) ASSERT_EQ(shadesOf(90, true).count(c), 0u);
    for (int Y : {200, 240, 280})
        for (int X = 200; X < 440; X++) {
            if (X >= 318 && X <= 321) continue;
            int expected = X < 320 ? 50 : 90;
            EXPECT_EQ(shadesOf(expected, true).count(picture[Y][X]), 1u) << X << "," << Y << ": " << int(picture[Y][X]);
        }
}

TEST_F(Preview, HiddenBrushesAndFacesShowOnlyWithShowHidden) {
    TextureSet t = textureSet(roomTextures());
    buildRoom();
    int block = addBox(100, -32, 96, 64, 64, 64, "block");
    struct Case {
        const char* name;
        bool brushHidden;
        int faceHidden;  // -1: none
    };
    const Case cases[] = {{"brush", true, -1}, {"the face toward the eye", false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brushes[block].hidden = c.brushHidden;
        for (int f = 0; f < 6; f++) brushes[block].faceHidden[f] = f == c.faceHidden;
        for (char showHidden : {0, 1}) {
            editorState.showHidden = showHidden;
            render({0, 0, 128, 0, 0}, t);
            if (showHidden) EXPECT_EQ(shadesOf(130).count(picture[240][320]), 1u);
            else EXPECT_STREQ(sideName(sideShowing(picture[240][320])), "east");
        }
    }
}

TEST_F(Preview, PointEntitiesAreSixteenUnitBoxes) {
    Entity& e = entities[editorState.entityCount++];
    e.classIndex = 0;
    for (int i = 0; i < ENTITY_CLASS_COUNT; i++)
        if (std::strcmp(kEntityClasses[i].classname, "light") == 0) e.classIndex = static_cast<uint16_t>(i);
    e.originX = 100;
    Entity& door = entities[editorState.entityCount++];  // a brush entity: no box
    door.classIndex = 0;
    for (int i = 0; i < ENTITY_CLASS_COUNT; i++)
        if (std::strcmp(kEntityClasses[i].classname, "func_door") == 0) door.classIndex = static_cast<uint16_t>(i);
    door.originX = 50;
    TextureSet t;
    render({0, 0, 0, 0, 0}, t);
    // The near face at x = 92 spans 8 units each way: 320 * 8 / 92 = 27.8
    // pixels each side of the centre.
    int width = 0;
    for (int X = 0; X < GR_SCREEN_WIDTH; X++) {
        if (picture[240][X] == 0) continue;
        EXPECT_EQ(picture[240][X], ENTITY_BOX_COLOR);
        EXPECT_TRUE(X >= 292 && X <= 347) << X;
        width++;
    }
    EXPECT_EQ(width, 56);
}

// ---- The fill rule: no crack, no overlap ----------------------------------------

// Rows of a convex shape's picture cover one run each (no crack), and the
// depth tests number the pixels covered (no pixel drawn by two faces).
void expectOneRunPerRowAndNoOverlap(const PreviewStats& stats) {
    long long covered = 0;
    for (int Y = 0; Y < GR_SCREEN_HEIGHT; Y++) {
        int runs = 0;
        for (int X = 0; X < GR_SCREEN_WIDTH; X++) {
            covered += picture[Y][X] != 0;
            if (picture[Y][X] != 0 && (X == 0 || picture[Y][X - 1] == 0)) runs++;
        }
        ASSERT_LE(runs, 1) << "row " << Y;
    }
    EXPECT_GT(covered, 100);
    EXPECT_EQ(stats.depthTests, static_cast<uint64_t>(covered));
}

TEST_F(Preview, SharedEdgesHaveNoCrackAndNoOverlap) {
    TextureSet t;
    struct Case {
        const char* name;
        void (*build)(Brush&);
    };
    const Case shapes[] = {
        {"box", [](Brush& b) { setBox(b, 300, -40, -30, 70, 90, 50); }},
        {"skewed six faces", [](Brush& b) {
             const int x[8] = {300, 390, 410, 310, 320, 380, 400, 330};
             const int y[8] = {-50, -60, 40, 55, -35, -45, 30, 45};
             const int z[8] = {-40, -45, -30, -35, 50, 40, 45, 60};
             for (int k = 0; k < 8; k++) b.x[k] = static_cast<int16_t>(x[k]), b.y[k] = static_cast<int16_t>(y[k]), b.z[k] = static_cast<int16_t>(z[k]);
         }},
        {"top not on one plane", [](Brush& b) {
             setBox(b, 300, -40, -30, 70, 90, 50);
             b.z[6] = static_cast<int16_t>(b.z[6] + 37);
         }},
    };
    const Camera cameras[] = {{0, 0, 0, 0, 0},      {20, 130, 90, -30, -35}, {-40, -150, -100, 40, 40},
                              {600, 300, 200, 210, -25}, {335, 5, 400, 0, -90},   {700, -10, 10, 180, 5}};
    for (const Case& shape : shapes)
        for (const Camera& c : cameras) {
            SCOPED_TRACE(testing::Message() << shape.name << " from " << c.x << "," << c.y << "," << c.z);
            resetWorld();
            editorState.brushCount = 1;
            shape.build(brushes[0]);
            expectOneRunPerRowAndNoOverlap(render(c, t));
        }
    // From (0, 200, 0) the front face's top edge (x 640, z -1) runs along
    // row 240's pixel centres (v = 240 + 320 / 640) and its edge with the
    // side y = 101 down column 369's (u = 320 + 320 * 99 / 640): the pixels
    // there belong to one face each.
    resetWorld();
    editorState.brushCount = 1;
    setBox(brushes[0], 640, -100, -200, 60, 201, 199);
    expectOneRunPerRowAndNoOverlap(render({0, 200, 0, 0, 0}, t));
}

// Two boxes side by side share the edges of their front and top faces;
// the eye on the plane between them sees their touching faces edge on.
TEST_F(Preview, TouchingBrushesShareTheirEdgesExactly) {
    TextureSet t;
    addBox(200, -100, -50, 100, 100, 80, "a");
    addBox(200, 0, -50, 100, 100, 80, "b");
    for (const Camera& c : {Camera{0, 0, 60, 0, -20}, Camera{100, 0, 100, 10, -30}, Camera{250, 0, 300, 0, -90}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        expectOneRunPerRowAndNoOverlap(render(c, t));
    }
}

// ---- Cameras on planes and across the near plane ---------------------------------

TEST_F(Preview, EyeOnAWallsPlaneSeesNothingOfThatWall) {
    buildRoom();
    TextureSet t = textureSet(roomTextures());
    for (int yaw = 0; yaw < 360; yaw += 45)
        for (int pitch : {-90, -45, 0, 45, 90}) {
            SCOPED_TRACE(testing::Message() << "yaw " << yaw << " pitch " << pitch);
            render({256, 0, 128, yaw, pitch}, t);
            int seen = 0;
            for (auto& row : picture)
                for (uint8_t p : row) seen += sideShowing(p) == 0;
            EXPECT_EQ(seen, 0);
            // The corner of three walls: none of them shows.
            render({256, 256, 256, yaw, pitch}, t);
            for (auto& row : picture)
                for (uint8_t p : row) {
                    int side = sideShowing(p);
                    ASSERT_TRUE(p == 0 || side == 1 || side == 3 || side == 5) << int(p);
                }
        }
}

// The eye 1 unit from the east wall, turned 30 degrees: the wall is in
// front of the near plane left of x' = (1 - cos 30) / sin 30, column
// 405.8, and clipped away right of it.
TEST_F(Preview, NearPlaneClipsExactly) {
    buildRoom();
    TextureSet t = textureSet(roomTextures());
    render({255, 0, 128, 30, 0}, t);
    for (int X = 0; X < GR_SCREEN_WIDTH; X++) {
        bool east = sideShowing(picture[240][X]) == 0;
        if (X <= 404) {
            EXPECT_TRUE(east) << X;
        } else if (X >= 407) {
            EXPECT_FALSE(east) << X;
        }
    }
    // Straight on, the wall lies on the near plane and fills the screen.
    render({255, 0, 128, 0, 0}, t);
    for (int Y : {0, 240, 479})
        for (int X : {0, 320, 639}) EXPECT_EQ(sideShowing(picture[Y][X]), 0) << X << "," << Y;
}

TEST_F(Preview, NothingBehindOrBesideTheEyeCostsAPixel) {
    buildRoom();
    TextureSet t = textureSet(roomTextures());
    addBox(1000, 2000, 0, 64, 64, 64, "block");
    addBox(-3000, 0, 0, 64, 64, 64, "block");
    addBox(2000, 0, 5000, 64, 64, 64, "block");
    for (int i = 0; i < 6; i++) brushes[i].hidden = 1;
    PreviewStats s = render({0, 0, 0, 0, 0}, t);
    EXPECT_EQ(s.depthTests, 0u);
    EXPECT_EQ(s.polygons, 0);
    EXPECT_EQ(coveredPixels(), 0);
}

// Corners anywhere in the 16-bit range, eyes anywhere, faces twisted and
// folded: the picture shows only texture colours, the checker and boxes.
TEST_F(Preview, HostileLevelsDrawWithoutFault) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> any(-32768, 32767), near(-300, 300), angle(-400, 400);
    TextureSet t = textureSet({oneColour("a", 50)});
    std::set<int> allowed = shadesOf(50, true);
    for (int c : {CHECKER_LIGHT, CHECKER_DARK})
        for (int s : shadesOf(c, true)) allowed.insert(s);
    allowed.insert(0);
    allowed.insert(ENTITY_BOX_COLOR);
    for (int round = 0; round < 40; round++) {
        resetWorld();
        editorState.brushCount = 30;
        for (int i = 0; i < 30; i++)
            for (int k = 0; k < 8; k++) {
                bool wide = round % 2 == 0;
                brushes[i].x[k] = static_cast<int16_t>(wide ? any(rng) : near(rng));
                brushes[i].y[k] = static_cast<int16_t>(wide ? any(rng) : near(rng));
                brushes[i].z[k] = static_cast<int16_t>(wide ? any(rng) : near(rng));
                setField(brushes[i].texture[k % 6], 16, k % 2 ? "a" : "none");
            }
        editorState.entityCount = 3;
        entities[0].classIndex = 0xFFFF;
        entities[1].originX = INT32_MAX;
        entities[2].originZ = INT32_MIN;
        Camera c = {near(rng), near(rng), near(rng), angle(rng), angle(rng)};
        if (round == 1) c = {CAMERA_LIMIT * 3, -CAMERA_LIMIT * 3, 0, 0, 0};
        render(c, t);
        for (auto& row : picture)
            for (uint8_t p : row) ASSERT_EQ(allowed.count(p), 1u) << int(p);
    }
}

// ---- The fast renderer against the plain one ----------------------------------

// A level of every kind of brush the renderer treats apart: boxes (most),
// boxes with their corners pulled off their planes (twisted and folded
// faces), flat and inverted boxes, long walls that cross the near plane;
// hidden brushes and faces, three kinds of texture, point entities.
void randomLevel(std::mt19937& rng, int brushCount, int extent) {
    resetWorld();
    std::uniform_int_distribution<int> pos(-extent, extent), size(8, 300), kind(0, 19), jitter(-40, 40),
        coin(0, 9), texture(0, 2), cls(0, ENTITY_CLASS_COUNT - 1);
    const char* names[3] = {"square", "narrow", "none"};
    editorState.brushCount = brushCount;
    for (int i = 0; i < brushCount; i++) {
        Brush& b = brushes[i];
        int k = kind(rng), w = size(rng), d = size(rng), h = size(rng);
        if (k == 0) w = 0;                  // flat
        if (k == 1) d = -d;                 // inside out
        if (k == 2) w = 4000, d = 16;       // a long wall
        setBox(b, pos(rng), pos(rng), pos(rng), w, d, h);
        if (k >= 3 && k <= 5)
            for (int c = 0; c < 8; c++) {
                b.x[c] = static_cast<int16_t>(b.x[c] + jitter(rng));
                b.y[c] = static_cast<int16_t>(b.y[c] + jitter(rng));
                b.z[c] = static_cast<int16_t>(b.z[c] + jitter(rng));
            }
        for (int f = 0; f < 6; f++) {
            setField(b.texture[f], 16, names[texture(rng)]);
            b.faceHidden[f] = coin(rng) == 0;
        }
        b.hidden = coin(rng) == 0;
    }
    editorState.entityCount = brushCount / 10;
    for (int i = 0; i < editorState.entityCount; i++) {
        Entity& e = entities[i];
        e.classIndex = static_cast<uint16_t>(cls(rng));
        e.originX = pos(rng), e.originY = pos(rng), e.originZ = pos(rng);
    }
}

std::vector<OwnTexture> patternTextures(std::mt19937& rng) {
    OwnTexture square{"square", 64, 64, {}}, narrow{"narrow", 48, 20, {}};
    std::uniform_int_distribution<int> colour(1, 255);
    for (OwnTexture* t : {&square, &narrow})
        for (int i = 0; i < t->width * t->height; i++) t->pixels.push_back(static_cast<uint8_t>(colour(rng)));
    return {square, narrow};
}

// Where two pictures first differ, and in how many pixels.
std::string pictureDifference(const PreviewFrame& a, const PreviewFrame& b) {
    int count = 0, firstX = -1, firstY = -1;
    for (int Y = 0; Y < GR_SCREEN_HEIGHT; Y++)
        for (int X = 0; X < GR_SCREEN_WIDTH; X++)
            if (a[Y][X] != b[Y][X] && count++ == 0) firstX = X, firstY = Y;
    if (count == 0) return "";
    return std::to_string(count) + " pixels, the first at " + std::to_string(firstX) + "," + std::to_string(firstY);
}

// Whatever the level and the eye, the renderer draws the very picture the
// plain renderer draws, with the same depth tests and polygons.
TEST_F(Preview, DrawsWhatThePlainRendererDraws) {
    std::mt19937 rng(16);
    TextureSet t = textureSet(patternTextures(rng));
    std::uniform_int_distribution<int> near(-700, 700), far(-4000, 4000), angle(-180, 180), pitch(-90, 90),
        coin(0, 3);
    static PreviewFrame plain;
    for (int round = 0; round < 48; round++) {
        bool dense = round % 8 == 7;
        randomLevel(rng, dense ? 4000 : 150, dense ? 4096 : 600);
        editorState.showHidden = coin(rng) == 0;
        Camera c = {near(rng), near(rng), near(rng), angle(rng), pitch(rng)};
        if (round % 3 == 1) c = {far(rng), far(rng), far(rng), angle(rng), pitch(rng) / 3};
        if (round % 8 == 3) c.pitch = 90 * (coin(rng) % 2 ? 1 : -1);
        if (dense) c = round % 16 == 7 ? Camera{0, 0, 0, 30, 10} : Camera{-12500, 0, 0, 0, 0};
        PreviewStats fast = render(c, t), slow = renderPreviewReference(c, t, shades, plain);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(pictureDifference(picture, plain), "");
        EXPECT_EQ(fast.depthTests, slow.depthTests);
        EXPECT_EQ(fast.polygons, slow.polygons);
    }
}

// A wedge (its low-X top edge on the floor's low-X edge) and a pyramid
// (its four top corners on one point), each face its own colour. Every
// pixel shows the colour of the face its ray enters the solid through, or
// nothing where it misses: a face without area draws nothing, and the
// others draw as the faces of any brush, as the plain renderer draws them.
TEST_F(Preview, WedgeAndPyramidShowTheFacesTheirRaysEnter) {
    const uint8_t colours[6] = {50, 70, 90, 198, 13, 172};
    std::vector<OwnTexture> own;
    for (int f = 0; f < 6; f++) own.push_back(oneColour(kFaceNames[f], colours[f]));
    TextureSet t = textureSet(own);
    Brush& wedge = brushes[addBox(200, 20, 0, 200, 280, 200, "")];
    for (int k : {4, 7}) wedge.z[k] = 0;
    Brush& pyramid = brushes[addBox(200, -300, 0, 200, 280, 200, "")];
    for (int k = 4; k < 8; k++) pyramid.x[k] = 300, pyramid.y[k] = -160, pyramid.z[k] = 250;
    for (Brush* b : {&wedge, &pyramid})
        for (int f = 0; f < 6; f++) setField(b->texture[f], 16, kFaceNames[f]);

    // Each face's plane from three of its corners that span a triangle,
    // turned so that the brush's centre lies behind it.
    struct FacePlane {
        Dir n;
        double d;
        int face;
    };
    auto planesOf = [](const Brush& b) {
        auto at = [&](int k) { return Dir{double(b.x[k]), double(b.y[k]), double(b.z[k])}; };
        auto minus = [](Dir a, Dir c) { return Dir{a.x - c.x, a.y - c.y, a.z - c.z}; };
        auto times = [](Dir a, Dir c) { return Dir{a.y * c.z - a.z * c.y, a.z * c.x - a.x * c.z, a.x * c.y - a.y * c.x}; };
        auto dotted = [](Dir a, Dir c) { return a.x * c.x + a.y * c.y + a.z * c.z; };
        Dir centre = {0, 0, 0};
        for (int k = 0; k < 8; k++) centre = {centre.x + at(k).x / 8, centre.y + at(k).y / 8, centre.z + at(k).z / 8};
        std::vector<FacePlane> planes;
        for (int f = 0; f < 6; f++) {
            const int* v = kFaceVertices[f];
            for (int skip = 0; skip < 4; skip++) {
                int c[3], n = 0;
                for (int i = 0; i < 4; i++)
                    if (i != skip) c[n++] = v[i];
                Dir normal = times(minus(at(c[1]), at(c[0])), minus(at(c[2]), at(c[0])));
                if (dotted(normal, normal) == 0) continue;
                double d = dotted(normal, at(c[0]));
                if (dotted(normal, centre) > d) normal = {-normal.x, -normal.y, -normal.z}, d = -d;
                planes.push_back({normal, d, f});
                break;
            }
        }
        return planes;
    };
    const std::vector<FacePlane> solids[2] = {planesOf(wedge), planesOf(pyramid)};
    ASSERT_EQ(solids[0].size(), 5u);
    ASSERT_EQ(solids[1].size(), 5u);

    const Camera eye = {0, 0, 400, 0, -45};
    render(eye, t);
    int shown[6] = {}, missed = 0;
    for (int Y = 0; Y < GR_SCREEN_HEIGHT; Y += 4)
        for (int X = 0; X < GR_SCREEN_WIDTH; X += 4) {
            const Dir ray = rayThrough(eye, X, Y);
            int face = -1;
            bool nearAnEdge = false;
            for (const std::vector<FacePlane>& planes : solids) {
                double enter = 0, entered = 0, leave = 1e18;
                int through = -1;
                for (const FacePlane& p : planes) {
                    const double along = p.n.x * ray.x + p.n.y * ray.y + p.n.z * ray.z;
                    const double t0 = (p.d - (p.n.x * eye.x + p.n.y * eye.y + p.n.z * eye.z)) / along;
                    if (along < 0 && t0 > enter) entered = enter, enter = t0, through = p.face;
                    else if (along < 0) entered = std::max(entered, t0);
                    else if (along > 0) leave = std::min(leave, t0);
                }
                // A ray that grazes an edge or a corner may go either way.
                if (std::fabs(leave - enter) < 0.02 * enter || enter - entered < 0.02 * enter) nearAnEdge = true;
                else if (enter < leave) face = through;
            }
            if (nearAnEdge) continue;
            if (face < 0) {
                EXPECT_EQ(picture[Y][X], 0) << X << "," << Y;
                missed++;
                continue;
            }
            EXPECT_EQ(shadesOf(colours[face], true).count(picture[Y][X]), 1u) << X << "," << Y << " face " << face;
            shown[face]++;
        }
    EXPECT_GT(missed, 1000);
    // The pyramid's high-Y and low-X sides, and the wedge's slope.
    for (int f : {2, 3, 4}) EXPECT_GT(shown[f], 100) << "face " << f;

    static PreviewFrame plain;
    renderPreviewReference(eye, t, shades, plain);
    EXPECT_EQ(pictureDifference(picture, plain), "");
}

}  // namespace

// ---- P through the editor's keys ------------------------------------------------

namespace {

int classNamed(const char* name) {
    for (int i = 0; i < ENTITY_CLASS_COUNT; i++)
        if (std::strcmp(kEntityClasses[i].classname, name) == 0) return i;
    ADD_FAILURE() << "no class " << name;
    return 0;
}

Entity& addEntity(const char* className, int x, int y, int z) {
    Entity& e = entities[editorState.entityCount++];
    e = Entity{};
    e.classIndex = static_cast<uint16_t>(classNamed(className));
    e.originX = x, e.originY = y, e.originZ = z;
    return e;
}

class PreviewKeys : public ::testing::Test {
protected:
    void SetUp() override {
        startEditor();
        buildRoom();
        addEntity("light", 0, 0, 200);
        addEntity("info_player_start", -64, 48, 24).angle = 180;
    }
    // The screen P shows for the camera, drawn here.
    Frame previewOf(const Camera& c) {
        TextureSet t;
        loadPreviewTextures(t);
        drawPreviewScreen(c, t);
        return frameNow();
    }
};

TEST_F(PreviewKeys, StartsAtThePlayersEyeAndShowsTheCamera) {
    EXPECT_EQ(runLoop("P"), 3);
    Frame shown = frameNow();
    // No WAD of the level's name is found here: the first frame says so
    // below the camera line, once.
    resetMissingFileNotices();
    previewOf({-64, 48, 46, 180, 0});
    const std::string notice = previewTextureNotice();
    ASSERT_EQ(notice.rfind("Not found: base.wad (looked in ", 0), 0u) << notice;
    drawTextRows(notice.c_str(), 15, 3);
    EXPECT_TRUE(sameFrame(shown, frameNow()));
    // The top line, in the shared text style, over the picture alone.
    TextureSet t;
    PreviewFrame plain;
    buildShadeTable(grPalette, shades);
    loadPreviewTextures(t);
    EXPECT_EQ(previewTextureNotice(), "") << "said once";
    renderPreview({-64, 48, 46, 180, 0}, t, shades, plain);
    GrDrawFrame(plain);
    drawTextRows(notice.c_str(), 15, 3);
    EXPECT_TRUE(sameFrame(shown, drawnOver(frameNow(), {{"X: -64  Y: 48  Z: 46  Yaw: 180  Pitch: 0", 0, 0}})));
}

TEST_F(PreviewKeys, StartCameraOfEveryKindOfLevel) {
    struct Case {
        const char* name;
        void (*build)();
        Camera expected;
    };
    const Case cases[] = {
        {"the first player start, its angle brought into range",
         [] {
             addEntity("info_player_start", 10, 20, 30).angle = -90;
             addEntity("info_player_start", 99, 99, 99);
         },
         {10, 20, 52, 270, 0}},
        {"an angle beyond a turn", [] { addEntity("info_player_start", 0, 0, 0).angle = 450; }, {0, 0, 22, 90, 0}},
        {"no player start: the centre of brushes and point entities",
         [] {
             setBox(brushes[0], -100, 0, 0, 50, 10, 10);
             addEntity("light", 300, 41, -50);
             addEntity("info_player_start2", 0, 0, 0);
             editorState.brushCount = 1;
         },
         {100, 20, -20, 0, 0}},
        {"an empty level", [] {}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetWorld();
        c.build();
        Camera got = startCamera();
        EXPECT_EQ(std::vector<int>({got.x, got.y, got.z, got.yaw, got.pitch}),
                  std::vector<int>({c.expected.x, c.expected.y, c.expected.z, c.expected.yaw, c.expected.pitch}));
    }
}

TEST_F(PreviewKeys, MovesAndTurns) {
    struct Case {
        std::string keys;
        Camera expected;  // from the eye at (-64, 48, 46) looking along 180
    };
    const std::string kPgUp = ext(73), kPgDn = ext(81), kHome = ext(71);
    const Case cases[] = {
        {kUp, {-96, 48, 46, 180, 0}},
        {kDown + kDown, {0, 48, 46, 180, 0}},
        {kLeft, {-64, 48, 46, 195, 0}},
        {kRight, {-64, 48, 46, 165, 0}},
        {repeat(kLeft, 6) + kUp, {-64, 16, 46, 270, 0}},       // 270 looks along -Y
        {repeat(kRight, 14) + kUp, {-36, 32, 46, 330, 0}},     // 32 (cos 330, sin 330), rounded
        {repeat(kLeft, 12) + kUp + kUp, {0, 48, 46, 0, 0}},   // the angle wraps to 0
        {kPgUp + kPgUp, {-64, 48, 46, 180, 30}},
        {repeat(kPgDn, 8), {-64, 48, 46, 180, -90}},
        {repeat(kPgUp, 7) + kUp, {-96, 48, 46, 180, 90}},   // pitch does not lift the eye
        {kPgUp + kPgUp + kHome, {-64, 48, 46, 180, 0}},
        {"+=", {-64, 48, 110, 180, 0}},
        {"-", {-64, 48, 14, 180, 0}},
        {"xq5" + ext(59), {-64, 48, 46, 180, 0}},  // other keys change nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        startEditor();
        SetUp();
        EXPECT_EQ(runLoop("P" + c.keys), 3);
        Frame shown = frameNow();
        EXPECT_TRUE(sameFrame(shown, previewOf(c.expected)));
    }
}

TEST_F(PreviewKeys, TheEyeStaysWithinItsLimits) {
    const int L = CAMERA_LIMIT;
    struct Case {
        Camera from;
        CameraMove move;
        Camera expected;
    };
    const Case cases[] = {
        {{L - 10, 0, 0, 0, 0}, CameraMove::Forward, {L, 0, 0, 0, 0}},
        {{0, -L, 0, 90, 0}, CameraMove::Back, {0, -L, 0, 90, 0}},
        {{0, 0, L, 0, 0}, CameraMove::Rise, {0, 0, L, 0, 0}},
        {{0, 0, -L + 1, 0, 0}, CameraMove::Sink, {0, 0, -L, 0, 0}},
        {{0, 0, 0, 350, 90}, CameraMove::TurnLeft, {0, 0, 0, 5, 90}},
        {{0, 0, 0, 725, -200}, CameraMove::None, {0, 0, 0, 5, -90}},
        {{0, 0, 0, -725, 0}, CameraMove::TurnRight, {0, 0, 0, 340, 0}},
    };
    for (const Case& c : cases) {
        Camera got = moveCamera(c.from, c.move);
        EXPECT_EQ(std::vector<int>({got.x, got.y, got.z, got.yaw, got.pitch}),
                  std::vector<int>({c.expected.x, c.expected.y, c.expected.z, c.expected.yaw, c.expected.pitch}));
    }
}

// Escape, Enter and P leave the preview in every mode with the world, the
// editor's state and its view as they were, and its screen drawn again.
TEST_F(PreviewKeys, LeavingBringsTheEditorBackAsItWas) {
    for (const char* mode : {"M", "V", "L", "F", "B", "E"})
        for (const std::string& leave : {kEsc, kEnter, std::string("P"), std::string("p")}) {
            SCOPED_TRACE(testing::Message() << mode << " " << testing::PrintToString(leave));
            startEditor();
            SetUp();
            runLoop(std::string(mode) + "D" + kRight + "S");
            Frame before = frameNow();
            Snapshot state = snapshot();
            EXPECT_EQ(runLoop("P" + kUp + kLeft + "+" + ext(73)), 3);
            EXPECT_FALSE(sameFrame(frameNow(), before));
            EXPECT_EQ(runLoop("P" + kUp + kLeft + "+" + ext(73) + leave), 3);
            EXPECT_TRUE(sameFrame(frameNow(), before));
            EXPECT_TRUE(snapshot() == state);
        }
}

TEST_F(PreviewKeys, CtrlQQuitsFromThePreview) { EXPECT_EQ(runLoop("P" + kUp + ctrl('Q')), 0); }

}  // namespace

// ---- Textures from the WAD files --------------------------------------------------

namespace {

using namespace wadfiles;

void writeFile(const std::string& path, const std::string& bytes) {
    filetest::writeBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

class PreviewWad : public filetest::InTempDirTest {
protected:
    void SetUp() override {
        startEditor();  // the built-in palette: no base.wad where the tests start
        buildShadeTable(grPalette, shades);
        findSides();
        InTempDirTest::SetUp();
        buildRoom();
        writeFile("base.wad", wad({palette(), texture("east", 16, 16, std::string(256, 50))}));
    }
    // What the wall ahead shows, through the editor's P.
    int wallAhead() {
        runLoop("P");  // from the centre of the room along +X
        return grFrame[240][320];
    }
};

TEST_F(PreviewWad, TexturesFromTheWorldsWadElseBaseWad) {
    writeFile("own.wad", wad({palette(), texture("EAST", 16, 16, std::string(256, 90))}));
    writeFile("other.wad", wad({palette(), texture("west", 16, 16, std::string(256, 90))}));
    writeFile("short.wad", wad({palette(), texture("east", 16, 16, std::string(256, 90))}).substr(0, 11));
    // The picture runs past the end of the file.
    std::string cut = wad({palette(), {miptex("east", 64, 64, std::string(100, 90)), 0x44}});
    writeFile("cut.wad", cut);
    std::filesystem::create_symlink("loop.wad", "loop.wad");
    // The first whole picture of the name counts: the broken one before it
    // and the one after it do not.
    writeFile("twice.wad", wad({palette(), {miptex("east", 64, 64, std::string(100, 70)), 0x44},
                                texture("east", 16, 16, std::string(256, 90)),
                                texture("east", 16, 16, std::string(256, 70))}));
    std::set<int> checker = shadesOf(CHECKER_LIGHT);
    for (int c : shadesOf(CHECKER_DARK)) checker.insert(c);
    struct Case {
        const char* wad;
        int colour;  // -1: the checker
    };
    const Case cases[] = {
        {"own.wad", 90},         // names are compared without regard to case
        {"missing.wad", 50},     // cannot be read: base.wad
        {"short.wad", 50},       // no header: base.wad
        {"loop.wad", 50},        // a link to itself: base.wad
        {"other.wad", -1},       // read, but the texture is not there
        {"cut.wad", -1},         // its picture is not all in the file
        {"twice.wad", 90},
        {"", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wad);
        setField(worldSettings.wad, sizeof worldSettings.wad, c.wad);
        int shown = wallAhead();
        if (c.colour < 0) {
            EXPECT_EQ(checker.count(shown), 1u) << shown;
        } else {
            EXPECT_EQ(shadesOf(c.colour).count(shown), 1u) << shown;
        }
    }
    // A name that fills its field without a NUL still finds its file.
    writeFile("twelvechars1", wad({palette(), texture("east", 16, 16, std::string(256, 90))}));
    std::memcpy(worldSettings.wad, "twelvechars1", 12);
    EXPECT_EQ(shadesOf(90).count(wallAhead()), 1u);
}

// Every broken WAD of others and one that holds no textures at all: the
// preview draws, from base.wad or with the checker.
TEST_F(PreviewWad, HostileWadFilesNeverBreakThePreview) {
    SKIP_WITHOUT_FIXTURES();
    std::vector<std::string> files = {kWadFixtures + "/lq1_gfx.wad"};
    for (const auto& entry : std::filesystem::directory_iterator(kWadFixtures + "/malformed"))
        files.push_back(entry.path().string());
    std::set<int> allowed = shadesOf(50);
    for (int c : {CHECKER_LIGHT, CHECKER_DARK})
        for (int s : shadesOf(c)) allowed.insert(s);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        std::filesystem::copy_file(path, "w.wad", std::filesystem::copy_options::overwrite_existing);
        setField(worldSettings.wad, sizeof worldSettings.wad, "w.wad");
        EXPECT_EQ(allowed.count(wallAhead()), 1u);
    }
}

}  // namespace
