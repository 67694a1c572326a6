// The map export: the worked levels as golden files written through Ctrl-Z,
// an independent reader of the map format checking every brush's planes,
// and a full level with the widest values fitting the buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/classes.h"
#include "core/world.h"
#include "files/level_check.h"
#include "files/map_export.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"

using namespace filetest;

namespace {

// The path is built from the source directory because the export test runs in a temporary
// directory, where a relative path would not find the golden files.
std::string goldenPath(const std::string& name) { return std::string(BRAXO_SOURCE_DIR) + "/tests/golden/" + name; }

// Exports the current level to a string without touching the disk. The buffer is as large as
// mapSizeBound allows and is then cut to the length formatMap returns; a refusal, which returns 0,
// would give an empty string.
std::string mapText() {
    std::string out(mapSizeBound(), '\0');
    out.resize(formatMap(out.data(), out.size()));
    return out;
}

// Places count cubes of side 64 along x and makes them the whole level, as brushCount is
// overwritten and not added to. A step of 100 leaves gaps of 36 between them.
void boxes(int count, int step) {
    for (int i = 0; i < count; i++) setBox(brushes[i], step * i, 0, 0, 64, 64, 64);
    editorState.brushCount = count;
}

// Takes the next free slot, clears it and returns it for the caller to fill in. The count goes up
// at once, so the entity is part of the level even if nothing more is set. There is no check
// against MAX_ENTITIES, so callers must stay below it.
Entity& addEntity(int classIndex) {
    Entity& e = entities[editorState.entityCount++];
    e = Entity{};
    e.classIndex = static_cast<uint16_t>(classIndex);
    return e;
}

// Class rows used below, by their index in the class table.
enum : int {
    // These numbers are not looked up by name, so they must be updated by hand when a row of the
    // class table is inserted or moved.
    FuncDoor = 11, FuncWall = 13, FuncButton = 14, InfoNull = 19, InfoIntermission = 21,
    InfoPlayerStart = 22, ItemShells = 29, Light = 43, MiscFireball = 67,
    TriggerChangelevel = 75, TriggerCounter = 77, TriggerOnce = 78, TriggerRelay = 83,
};

// One level and the golden file it must export to. setUp runs right after startEditor, so it
// states just what differs from an empty level.
struct Golden {
    const char* file;
    std::function<void()> setUp;
};

const Golden kGoldens[] = {
    {"empty.map", [] {}},
    {"world_light.map", [] { worldSettings.light = 300; }},
    {"brush_entity.map", [] {
         boxes(4, 100);
         addEntity(FuncWall).brushIndex = 3;
     }},
    {"shared_brush.map", [] {
         boxes(2, 100);
         // Both entities name brush 1, which leaves brush 0 as the world's own.
         addEntity(FuncDoor).brushIndex = 1;
         addEntity(TriggerOnce).brushIndex = 1;
     }},
    {"hidden.map", [] {
         boxes(2, 100);
         // The two flags are set on different brushes, so a whole hidden brush and a single hidden
         // face are each covered.
         brushes[0].hidden = 1;
         brushes[1].faceHidden[2] = 1;
     }},
    // Showing hidden items changes the screen, never the file.
    {"hidden.map", [] {
         boxes(2, 100);
         brushes[0].hidden = 1;
         brushes[1].faceHidden[2] = 1;
         editorState.showHidden = 1;
     }},
    {"angle_speed.map", [] {
         boxes(1, 0);
         Entity& start = addEntity(InfoPlayerStart);
         start.originX = 16, start.originY = -32, start.originZ = 24;
         Entity& door = addEntity(FuncDoor);
         door.angle = 90;
     }},
    {"wait_speed.map", [] {
         boxes(1, 0);
         Entity& door = addEntity(FuncDoor);
         door.wait = -1;
         // This is the largest value of an unsigned 16-bit field. It must come out as 65535,
         // whereas the wait above is signed and stays -1.
         door.speed = 0xFFFF;
     }},
    {"target.map", [] {
         addEntity(ItemShells).target = 5;
         addEntity(ItemShells).originZ = -8;
     }},
    {"edge_cases.map", [] {
         // Twelve characters with no terminator mean that the export has to stop at the size of
         // the field instead of looking for an end mark.
         std::memcpy(worldSettings.wad, "abcdefghijkl", 12);  // no NUL
         // A quote inside a value would end it early in a key line, so this file pins down what is
         // written in its place.
         setField(worldSettings.message, 20, "say \"hi\"");
         boxes(1, 0);
         std::memcpy(brushes[0].texture[0], "abcdefghijklmnop", 16);  // no NUL
         Entity& wall = addEntity(FuncWall);
         wall.brushIndex = 7;  // beyond brushCount: keys, no brush
         wall.spawnflags = 1;
         Entity& door = addEntity(FuncDoor);
         door.angle = -1;
         setField(door.message, 80, "secret");  // useMessage 0: not written
         Entity& change = addEntity(TriggerChangelevel);
         // The entities here hold 0, 1 and 2 in useMessage, which tells a test for exactly 1 apart
         // from a test for nonzero.
         change.useMessage = 1;
         setField(change.message, 80, "go \"now\"");
         Entity& counter = addEntity(TriggerCounter);
         counter.target = 3, counter.targetname = 4, counter.wait = 2, counter.count = 5;
         counter.useMessage = 2;
         setField(counter.message, 80, "not 1");
         Entity& relay = addEntity(TriggerRelay);
         relay.originX = 1, relay.originY = 2, relay.originZ = 3, relay.killtarget = 9;
         Entity& null = addEntity(InfoNull);
         null.originX = 5, null.angle = 7, null.target = 8;  // no field applies
         Entity& inter = addEntity(InfoIntermission);
         inter.mangleX = -1, inter.mangleY = -2, inter.mangleZ = -3;
         addEntity(Light).originZ = 100;
         Entity& fire = addEntity(MiscFireball);
         fire.light = 200, fire.speed = 300;
         Entity& button = addEntity(FuncButton);
         button.target = 1, button.delay = 2, button.sounds = 3, button.wait = -1, button.health = 10;
         button.useMessage = 1;
         setField(button.message, 80, "pressed");
     }},
    // One entity of every class, every field set to a value of its own, each
    // brush entity around a brush of its own and two world brushes left over.
    {"all_classes.map", [] {
         // The number of boxes must not fall below the number of classes with FieldBrush, because
         // nextBrush hands out indexes from 0 without a check.
         boxes(20, 100);
         int nextBrush = 0;
         for (int i = 0; i < ENTITY_CLASS_COUNT; i++) {
             Entity& e = addEntity(i);
             e.originX = i, e.originY = 2 * i, e.originZ = -i;
             // Odd rows get their own index as angle and even rows get -1, so both a plain and a
             // negative angle occur.
             e.angle = static_cast<int16_t>(i % 2 ? i : -1);
             e.spawnflags = static_cast<uint16_t>(i + 1);
             e.light = static_cast<uint16_t>(100 + i);
             e.style = static_cast<uint16_t>(i % 12);
             // The three numbers are i, i + 1 and i + 2, so within one entity they differ and a
             // mix-up between the keys shows in the file.
             e.killtarget = static_cast<uint16_t>(i);
             e.target = static_cast<uint16_t>(i + 1);
             e.targetname = static_cast<uint16_t>(i + 2);
             e.delay = static_cast<uint16_t>(i % 5);
             e.speed = static_cast<uint16_t>(10 * i);
             e.sounds = static_cast<uint16_t>(i % 4);
             // This runs through -1, 0 and 1, so negative, zero and positive waits all occur.
             e.wait = static_cast<int16_t>(i % 3 - 1);
             e.lip = static_cast<int16_t>(-i);
             e.height = static_cast<uint16_t>(i * 3);
             e.dmg = static_cast<int16_t>(i);
             e.mangleX = i, e.mangleY = -i, e.mangleZ = 1000 + i;
             setField(e.map, 8, "e1m2");
             e.useMessage = static_cast<uint16_t>(i % 2);
             setField(e.message, 80, ("message of class " + std::to_string(i)).c_str());
             e.health = static_cast<uint16_t>(50 + i);
             e.count = static_cast<uint16_t>(i % 7);
             // Classes without FieldBrush do not use up an index, so the brush-owning classes take
             // brushes 0, 1, 2 and so on with no gaps.
             if (kEntityClasses[i].fieldMask & FieldBrush) e.brushIndex = static_cast<uint32_t>(nextBrush++);
         }
     }},
};

// The fixture runs the test in a temporary directory, so the exported e1m1.map does not land in
// the source tree.
class MapGolden : public InTempDirTest {};

}  // namespace

// Set BRAXO_UPDATE_GOLDEN=1 to rewrite the files after a reviewed change.
TEST_F(MapGolden, WorkedLevelsExportThroughCtrlZAsTheirGoldenFiles) {
    const bool update = std::getenv("BRAXO_UPDATE_GOLDEN") != nullptr;
    for (const Golden& g : kGoldens) {
        SCOPED_TRACE(g.file);
        startEditor();
        g.setUp();
        runLoop("");
        const Snapshot before = snapshot();
        // The last level's export is no file of this one: Ctrl-Z would ask first.
        std::filesystem::remove(path("e1m1.map"));
        runLoop(ctrl('Z') + "e1m1\r");
        std::string written = readText(path("e1m1.map"));
        EXPECT_TRUE(snapshot() == before) << "the export changed the level";
        if (update) {
            std::ofstream(goldenPath(g.file), std::ios::binary) << written;
            continue;
        }
        std::string golden = readText(goldenPath(g.file));
        ASSERT_FALSE(golden.empty()) << "missing golden file";
        EXPECT_EQ(golden, written);
        EXPECT_EQ(std::string::npos, written.find('\r'));
    }
}

// The light is 0 at start and gets no line, which is why there are five keys between the braces.
// The class name is the fourth of them, a position the reader test below relies on.
TEST(MapExport, EmptyLevelIsTheSevenWorldLines) {
    startEditor();
    EXPECT_EQ(
        "{\n\"sounds\" \"4\"\n\"worldtype\" \"0\"\n\"wad\" \"base.wad\"\n"
        "\"classname\" \"worldspawn\"\n\"message\" \"BRAXO v1.00\"\n}\n",
        mapText());
}

TEST(MapExport, FirstFaceLineHoldsCorners045InWorldCoordinates) {
    startEditor();
    boxes(1, 0);
    std::string text = mapText();
    // The brace in the searched text ties the line to the start of a brush, so the match is its
    // first face and not a later one.
    EXPECT_NE(std::string::npos, text.find("{\n( 0 0 0 ) ( 0 0 64 ) ( 64 0 64 ) ecop1_6 0 0 0 1.0 1.0\n"));
}

// A full level with the widest value in every field: the buffer bound
// holds it, and a buffer one byte short is refused without being overrun.
TEST(MapExport, FullLevelOfWidestValuesFitsItsBound) {
    startEditor();
    for (int i = 0; i < MAX_BRUSHES; i++) {
        Brush& b = brushes[i];
        // A unit box in the far corner: every number six characters, and
        // every face with area, so that every face is written.
        for (int k = 0; k < 8; k++) {
            b.x[k] = static_cast<int16_t>(-32768 + kUnitCube[k][0]);
            b.y[k] = static_cast<int16_t>(-32768 + kUnitCube[k][1]);
            b.z[k] = static_cast<int16_t>(-32768 + kUnitCube[k][2]);
        }
        for (auto& t : b.texture) std::memcpy(t, "abcdefghijklmnop", 16);
    }
    std::memset(worldSettings.wad, 'w', sizeof worldSettings.wad);
    std::memset(worldSettings.message, 'm', sizeof worldSettings.message);
    worldSettings.sounds = worldSettings.worldtype = -32768;
    worldSettings.light = 65535;
    editorState.brushCount = MAX_BRUSHES;
    for (int i = 0; i < MAX_ENTITIES; i++) {
        Entity& e = entities[i];
        std::memset(&e, 0xFF, sizeof e);  // every unsigned field at its largest
        e.classIndex = static_cast<uint16_t>(i % ENTITY_CLASS_COUNT);
        e.originX = e.originY = e.originZ = e.mangleX = e.mangleY = e.mangleZ = INT32_MIN;
        e.angle = e.wait = e.lip = e.dmg = -32768;
        e.useMessage = 1;
        e.brushIndex = static_cast<uint32_t>(i);
    }
    editorState.entityCount = MAX_ENTITIES;

    const size_t bound = mapSizeBound();
    std::vector<char> buffer(bound + 64, '#');
    size_t length = formatMap(buffer.data(), bound);
    ASSERT_GT(length, 0u);
    std::string text(buffer.data(), length);
    EXPECT_NE(std::string::npos, text.find("\"origin\" \"-2147483648 -2147483648 -2147483648\"\n"));
    EXPECT_NE(std::string::npos, text.find("\"killtarget\" \"t65535\"\n"));
    EXPECT_NE(std::string::npos, text.find("( -32768 -32768 -32768 ) ( -32768 -32768 -32767 ) ( -32767 -32768 -32767 ) abcdefghijklmnop 0 0 0 1.0 1.0\n"));

    std::vector<char> tight(length + 64, '#');
    EXPECT_EQ(0u, formatMap(tight.data(), length - 1));
    for (size_t i = length - 1; i < tight.size(); i++) ASSERT_EQ('#', tight[i]) << "written past the capacity at " << i;
}

// ---- An independent reader of the standard map format ----

namespace {

struct Vec {
    double x, y, z;
};
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Vec a) { return std::sqrt(dot(a, a)); }

struct Face {
    Vec p[3];
    std::string texture;
};
// Keys are kept as a list of pairs in file order, so a test can check a key's position and a
// repeated key is not lost.
struct ParsedEntity {
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<std::vector<Face>> brushes;
};

// Returns an empty string when the text is a well-formed map, or what is
// wrong with it.
std::string parseMap(const std::string& text, std::vector<ParsedEntity>& out) {
    std::istringstream in(text);
    std::string line;
    // The depth is 0 between entities, 1 inside an entity and 2 inside a brush. It decides which
    // kinds of line are allowed.
    int depth = 0, lineNo = 0;
    while (std::getline(in, line)) {
        lineNo++;
        std::string where = "line " + std::to_string(lineNo) + ": ";
        // Leading spaces are dropped, so indentation is accepted. A blank line becomes empty and
        // is rejected further down as not a map line.
        std::string t = line.substr(line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
        if (t == "{") {
            if (depth == 0) out.emplace_back();
            else if (depth == 1) out.back().brushes.emplace_back();
            else return where + "brace inside a brush";
            depth++;
        } else if (t == "}") {
            if (depth == 0) return where + "unbalanced }";
            depth--;
        } else if (!t.empty() && t[0] == '"') {
            if (depth != 1) return where + "key outside an entity";
            // The positions are the quote closing the key, the one opening the value and the one
            // closing it; a failed search is passed along to c. For "light" "300" they are 6, 8
            // and 12, which gives the key from 1 to 5 and the value from 9 to 11.
            size_t a = t.find('"', 1), b = a == std::string::npos ? a : t.find('"', a + 1);
            size_t c = b == std::string::npos ? b : t.find('"', b + 1);
            // Exactly one space must separate the two strings, and the third quote found must end
            // the line, so an unescaped quote inside a value is caught.
            if (c == std::string::npos || t.compare(a, 3, "\" \"") != 0 || c + 1 != t.size())
                return where + "bad key line";
            out.back().keys.emplace_back(t.substr(1, a - 1), t.substr(b + 1, c - b - 1));
        } else if (!t.empty() && t[0] == '(') {
            if (depth != 2) return where + "face outside a brush";
            std::istringstream f(t);
            Face face;
            for (Vec& p : face.p) {
                std::string open, close;
                // Reading goes by white space, so a bracket that touches its number is reported as
                // a bad point.
                f >> open >> p.x >> p.y >> p.z >> close;
                if (open != "(" || close != ")") return where + "bad point";
            }
            double offsets[5];
            f >> face.texture;
            for (double& v : offsets) f >> v;
            std::string rest;
            // The five numbers after the texture must all be there, and a further word must fail
            // to read. The order matters, since the last test attempts another read.
            if (!f || face.texture.empty() || (f >> rest)) return where + "bad face tail";
            out.back().brushes.back().push_back(face);
        } else {
            return where + "not a map line";
        }
    }
    if (depth != 0) return "unbalanced {";
    return "";
}

// Whether the half-spaces behind the faces (normal (p0 - p1) x (p2 - p1),
// taken as pointing out) meet in a solid with room inside; its corners,
// where three or more planes meet, go to `corners` when given.
std::string checkSolid(const std::vector<Face>& faces, std::vector<Vec>* cornersOut = nullptr) {
    if (faces.size() < 4) return "fewer than four faces";
    struct Plane {
        Vec n;
        double d;
    };
    std::vector<Plane> planes;
    for (const Face& f : faces) {
        Vec n = cross(sub(f.p[0], f.p[1]), sub(f.p[2], f.p[1]));
        if (length(n) == 0) return "three points on a line";
        planes.push_back({n, dot(n, f.p[1])});
    }
    const size_t count = planes.size();
    std::vector<Vec> corners;
    for (size_t i = 0; i < count; i++)
        for (size_t j = i + 1; j < count; j++)
            for (size_t k = j + 1; k < count; k++) {
                Vec a = planes[i].n, b = planes[j].n, c = planes[k].n;
                double det = dot(a, cross(b, c));
                if (std::fabs(det) < 1e-9 * length(a) * length(b) * length(c)) continue;
                Vec bc = cross(b, c), ca = cross(c, a), ab = cross(a, b);
                double di = planes[i].d, dj = planes[j].d, dk = planes[k].d;
                Vec p = {(di * bc.x + dj * ca.x + dk * ab.x) / det, (di * bc.y + dj * ca.y + dk * ab.y) / det,
                         (di * bc.z + dj * ca.z + dk * ab.z) / det};
                bool inside = true;
                for (const Plane& q : planes)
                    if (dot(q.n, p) > q.d + 1e-6 * length(q.n)) inside = false;
                bool known = false;
                for (Vec seen : corners) known = known || length(sub(seen, p)) < 1e-6;
                if (inside && !known) corners.push_back(p);
            }
    if (corners.empty()) return "the planes enclose nothing (normals pointing in?)";
    Vec centre = {0, 0, 0};
    for (Vec p : corners) centre = {centre.x + p.x, centre.y + p.y, centre.z + p.z};
    centre = {centre.x / corners.size(), centre.y / corners.size(), centre.z / corners.size()};
    for (const Plane& q : planes)
        if (dot(q.n, centre) > q.d - 0.5 * length(q.n)) return "no room inside";
    if (cornersOut) *cornersOut = corners;
    return "";
}

}  // namespace

TEST(MapExport, ReaderOfTheFormatFindsEveryBrushASolidWithOutwardNormals) {
    startEditor();
    setBox(brushes[0], 0, 0, 0, 64, 64, 64);
    setBox(brushes[1], -512, -256, -64, 256, 16, 32);
    setBox(brushes[2], 1000, 2000, 3000, 32, 128, 8);
    setBox(brushes[3], -4096, 4000, -30000, 200, 96, 300);
    setBox(brushes[4], 64, 64, 0, 128, 128, 64);
    for (int k = 4; k < 8; k++) brushes[4].x[k] += 48;  // leaning: the top face shifted
    setBox(brushes[5], 0, 0, 256, 16, 16, 16);
    editorState.brushCount = 6;
    addEntity(FuncDoor).brushIndex = 2;
    Entity& relay = addEntity(TriggerRelay);
    relay.brushIndex = 3, relay.target = 4;
    Entity& light = addEntity(Light);
    light.originX = 32, light.light = 300;
    addEntity(InfoPlayerStart).angle = 90;
    addEntity(TriggerCounter).count = 2;
    Entity& once = addEntity(TriggerOnce);
    once.brushIndex = 3, once.useMessage = 1;
    setField(once.message, 80, "You found it");

    std::vector<ParsedEntity> level;
    ASSERT_EQ("", parseMap(mapText(), level));
    ASSERT_EQ(7u, level.size());
    EXPECT_EQ((std::pair<std::string, std::string>("classname", "worldspawn")), level[0].keys.at(3));
    EXPECT_EQ(4u, level[0].brushes.size());  // 0, 1, 4, 5: 2 and 3 are owned
    const size_t brushesPerEntity[] = {1, 1, 0, 0, 0, 1};
    for (size_t i = 0; i < 6; i++) EXPECT_EQ(brushesPerEntity[i], level[i + 1].brushes.size()) << "entity " << i;

    int checked = 0;
    for (const ParsedEntity& e : level)
        for (const auto& brush : e.brushes) {
            EXPECT_EQ(6u, brush.size()) << "brush " << checked;
            EXPECT_EQ("", checkSolid(brush)) << "brush " << checked;
            checked++;
        }
    EXPECT_EQ(7, checked);

    // The reader itself: a brush turned inside out is caught.
    for (int k = 0; k < 8; k++) brushes[0].x[k] = static_cast<int16_t>(64 - brushes[0].x[k]);
    level.clear();
    ASSERT_EQ("", parseMap(mapText(), level));
    EXPECT_NE("", checkSolid(level[0].brushes[0]));
}

// ---- Brushes with collapsed corners ----

namespace {

// The keys that move the current brush's corners `corners`, one after the
// other in Vertex mode from corner 0, to the typed point.
std::string cornersTo(std::initializer_list<int> corners, int x, int y, int z) {
    std::string keys = "V" + repeat("-", 7);
    int at = 0;
    for (int k : corners) {
        keys += repeat("+", k - at) + "\r" + numbers({x, y, z});
        at = k;
    }
    return keys;
}

Vec cornerOf(const Brush& b, int k) { return {double(b.x[k]), double(b.y[k]), double(b.z[k])}; }

std::vector<Vec> distinctCorners(const Brush& b) {
    std::vector<Vec> out;
    for (int k = 0; k < 8; k++) {
        bool known = false;
        for (Vec p : out) known = known || length(sub(p, cornerOf(b, k))) == 0;
        if (!known) out.push_back(cornerOf(b, k));
    }
    return out;
}

bool sameCorners(std::vector<Vec> a, std::vector<Vec> b) {
    auto less = [](Vec p, Vec q) { return std::tie(p.x, p.y, p.z) < std::tie(q.x, q.y, q.z); };
    for (Vec& p : a) p = {std::round(p.x * 1e6) / 1e6, std::round(p.y * 1e6) / 1e6, std::round(p.z * 1e6) / 1e6};
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (length(sub(a[i], b[i])) > 1e-6) return false;
    return true;
}

int problemsInLevel() {
    return checkLevel([](const LevelProblem&, void*) {}, nullptr);
}

class CollapsedCorners : public InTempDirTest {};

}  // namespace

// A wedge (the high-Y top edge typed onto the low-Y one) and a pyramid (its
// four top corners typed onto one point), made with the keys: check finds
// nothing, and the export writes each as the five faces that have area,
// in face order, every one on the plane of its corners with its normal
// out, the planes meeting exactly in the typed corners.
TEST_F(CollapsedCorners, WedgeAndPyramidTypedCornerByCornerExportAsTheirFiveFaces) {
    startEditor();
    const std::string wedge = "A" + numbers({0, 0, 0}) + numbers({128, 64, 64}) + cornersTo({6}, 128, 0, 64) +
                              cornersTo({7}, 0, 0, 64);
    const std::string pyramid = "A" + numbers({256, 0, 0}) + numbers({64, 64, 64}) + cornersTo({4, 5, 6, 7}, 288, 32, 96);
    runLoop(wedge + pyramid + ctrl('Z') + kClearField + "shapes\r");
    ASSERT_EQ(editorState.brushCount, 2);
    EXPECT_EQ(brushes[0].y[6], 0);
    EXPECT_EQ(brushes[0].z[7], 64);
    EXPECT_EQ(brushes[1].x[7], 288);
    EXPECT_EQ(brushes[1].z[4], 96);
    EXPECT_EQ(problemsInLevel(), 0);

    std::vector<ParsedEntity> level;
    ASSERT_EQ("", parseMap(readText(path("shapes.map")), level));
    ASSERT_EQ(1u, level.size());
    ASSERT_EQ(2u, level[0].brushes.size());
    const int leftOut[2] = {4, 4};  // the wedge's top is a line, the pyramid's a point
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE("brush " + std::to_string(i));
        const Brush& b = brushes[i];
        const std::vector<Face>& faces = level[0].brushes[static_cast<size_t>(i)];
        ASSERT_EQ(5u, faces.size());
        std::vector<Vec> corners;
        EXPECT_EQ("", checkSolid(faces, &corners));
        EXPECT_TRUE(sameCorners(corners, distinctCorners(b)));
        size_t written = 0;
        for (int f = 0; f < 6; f++) {
            if (f == leftOut[i]) continue;
            const Face& face = faces[written++];
            const Vec n = cross(sub(face.p[0], face.p[1]), sub(face.p[2], face.p[1]));
            for (int k : kFaceVertices[f])
                EXPECT_NEAR(dot(n, sub(cornerOf(b, k), face.p[1])), 0.0, 1e-9) << "face " << f << " corner " << k;
        }
    }
}

// Flattened with the keys (the top face moved down onto the floor) the
// brush has two faces with area and no volume: check says so.
TEST_F(CollapsedCorners, BrushFlattenedOntoItsFloorIsReportedByCheck) {
    startEditor();
    runLoop("A" + numbers({0, 0, 0}) + numbers({64, 64, 64}) + "FD" + repeat("+", 4) + "\r" + numbers({0, 0, -64}));
    ASSERT_EQ(editorState.brushCount, 1);
    ASSERT_EQ(brushes[0].z[6], 0);
    std::vector<std::string> lines;
    checkLevel(
        [](const LevelProblem& p, void* out) {
            char line[160];
            describeProblem(p, line, sizeof line);
            static_cast<std::vector<std::string>*>(out)->push_back(line);
        },
        &lines);
    EXPECT_EQ(lines, std::vector<std::string>{"brush 0: encloses no volume"});
}

// Boxes with corners typed onto other corners or onto the middle of a
// line between two, at random. The export writes exactly the faces with
// area. Check finds nothing wrong with such a brush exactly when the
// planes the export writes meet in its corners (the compiler builds the
// brush the editor shows), every face with area lies flat on its plane and
// no two faces share one.
TEST_F(CollapsedCorners, CheckIsCleanExactlyWhenTheExportedPlanesMeetInTheCorners) {
    std::mt19937 rng(27);
    std::uniform_int_distribution<int> size(1, 8), corner(0, 7), face(0, 5), side(0, 3), moves(1, 3), kind(0, 5);
    std::vector<char> text(1 << 12);
    int clean = 0, faulty = 0;
    startEditor();
    Brush& b = brushes[0];
    auto moveTo = [&](int k, long long x, long long y, long long z) {
        b.x[k] = static_cast<int16_t>(x), b.y[k] = static_cast<int16_t>(y), b.z[k] = static_cast<int16_t>(z);
    };
    auto onto = [&](int k, int c) { moveTo(k, b.x[c], b.y[c], b.z[c]); };
    for (int round = 0; round < 2000; round++) {
        setBox(b, 0, 0, 0, 16 * size(rng), 16 * size(rng), 16 * size(rng));
        for (int m = moves(rng); m > 0; m--) {
            const int* v = kFaceVertices[face(rng)];
            const int j = side(rng), c = corner(rng), d = corner(rng), k = corner(rng);
            switch (kind(rng)) {
            case 0: onto(v[j], v[(j + 1) % 4]); break;  // an edge pulled to a point
            case 1:                                     // a face pulled to a line: a wedge
                onto(v[j], v[(j + 1) % 4]);
                onto(v[(j + 3) % 4], v[(j + 2) % 4]);
                break;
            case 2: {  // a face pulled to its middle: a pyramid
                long long x = 0, y = 0, z = 0;
                for (int i = 0; i < 4; i++) x += b.x[v[i]], y += b.y[v[i]], z += b.z[v[i]];
                for (int i = 0; i < 4; i++) moveTo(v[i], x / 4, y / 4, z / 4);
                break;
            }
            case 3: for (int i = 0; i < 4; i++) onto(v[i], v[j]); break;  // a face pulled to one of its corners
            case 4: onto(k, c); break;
            default: moveTo(k, (b.x[c] + b.x[d]) / 2, (b.y[c] + b.y[d]) / 2, (b.z[c] + b.z[d]) / 2); break;
            }
        }
        editorState.brushCount = 1;
        const std::string map(text.data(), formatMap(text.data(), text.size()));
        std::vector<ParsedEntity> level;
        ASSERT_EQ("", parseMap(map, level));
        const std::vector<Face>& faces = level[0].brushes.at(0);
        std::vector<Vec> corners;
        // The solid of the planes is the hull of the corners: each of its
        // corners is one of the brush's, and none of the brush's lies
        // outside a plane (a corner typed onto the middle of an edge is no
        // corner of the solid).
        bool exact = checkSolid(faces, &corners) == "";
        for (Vec p : corners) {
            bool typed = false;
            for (Vec q : distinctCorners(b)) typed = typed || length(sub(p, q)) < 1e-6;
            exact = exact && typed;
        }
        for (const Face& f : faces) {
            const Vec n = cross(sub(f.p[0], f.p[1]), sub(f.p[2], f.p[1]));
            for (Vec q : distinctCorners(b)) exact = exact && dot(n, sub(q, f.p[1])) <= 1e-9 * length(n);
        }
        // The faces with area, found here: the export writes exactly them,
        // in order; a face is flat when all its corners lie on its plane.
        std::vector<int> withArea;
        for (int f = 0; f < 6; f++) {
            bool area = false;
            for (int i = 0; i < 4; i++)
                for (int j = 0; j < 4; j++)
                    for (int k = 0; k < 4; k++) {
                        const int* v = kFaceVertices[f];
                        const Vec u = sub(cornerOf(b, v[j]), cornerOf(b, v[i])), w = sub(cornerOf(b, v[k]), cornerOf(b, v[i]));
                        area = area || length(cross(u, w)) > 0;
                    }
            if (area) withArea.push_back(f);
        }
        ASSERT_EQ(withArea.size(), faces.size());
        bool flat = true;
        for (size_t i = 0; i < faces.size(); i++) {
            const Face& face = faces[i];
            const Vec n = cross(sub(face.p[0], face.p[1]), sub(face.p[2], face.p[1]));
            for (int k : kFaceVertices[withArea[i]]) flat = flat && dot(n, sub(cornerOf(b, k), face.p[1])) == 0;
        }
        bool twoOnOnePlane = false;
        for (size_t i = 0; i < faces.size(); i++)
            for (size_t j = i + 1; j < faces.size(); j++) {
                const Vec n = cross(sub(faces[i].p[0], faces[i].p[1]), sub(faces[i].p[2], faces[i].p[1]));
                const Vec m = cross(sub(faces[j].p[0], faces[j].p[1]), sub(faces[j].p[2], faces[j].p[1]));
                twoOnOnePlane = twoOnOnePlane ||
                                (length(cross(n, m)) == 0 && dot(n, sub(faces[j].p[1], faces[i].p[1])) == 0);
            }
        const int problems = shapeProblems(b);
        std::string lines;
        checkBrush(b, 0, [](const LevelProblem& p, void* out) {
            char line[160];
            describeProblem(p, line, sizeof line);
            *static_cast<std::string*>(out) += std::string(line) + "\n";
        }, &lines);
        SCOPED_TRACE("round " + std::to_string(round) + "\n" + map + lines);
        if (problems == 0) EXPECT_TRUE(exact && flat);
        else EXPECT_TRUE(!exact || !flat || twoOnOnePlane);
        (problems == 0 ? clean : faulty)++;
    }
    EXPECT_GT(clean, 200);
    EXPECT_GT(faulty, 200);
}
