// The screen the editor draws, compared pixel by pixel with frames drawn
// here from the drawing rules with the primitives themselves: texts are
// compared as GrDrawString draws the expected text at the expected place.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/loop.h"
#include "core/classes.h"
#include "core/world.h"
#include "tests/harness.h"
#include "tests/screen.h"
#include "view/panel.h"
#include "view/view.h"

namespace {

// Draws onto a cleared scratch frame and returns it; the editor's frame
// is left as it was.
Frame render(const std::function<void()>& draw) {
    Frame saved = frameNow();
    std::memset(grFrame, 0, sizeof grFrame);
    draw();
    Frame out = frameNow();
    std::memcpy(grFrame, saved.data(), saved.size());
    return out;
}

struct Text {
    std::string s;
    int x, y;
};

void drawText(const Text& t) {
    GrDrawString(t.s.data(), static_cast<int>(t.s.size()), t.x, t.y, &textStyle);
}

// The counts and the view angles, in the second column below every mode's
// lines.
void drawLevelLines() {
    drawText({"Brushes: " + std::to_string(editorState.brushCount), 520, 395});
    drawText({"Entities: " + std::to_string(editorState.entityCount), 520, 410});
    drawText({"View: " + std::to_string(viewAngles.yaw) + " " + std::to_string(viewAngles.pitch), 520, 425});
}

void drawPanel(const std::string& zoom, const std::vector<Text>& lines) {
    GrFilledBox(400, 300, 639, 479, 25);
    drawText({"Zoom Factor: " + zoom, 405, 305});
    drawLevelLines();
    for (const Text& t : lines) drawText(t);
}

struct P {
    int x, y;
};

P corner(const Brush& b, int k) {
    return {editorState.panX + b.viewX[k], editorState.panY + b.viewY[k]};
}

void marker(P p, int half, int color) {
    GrBox(p.x - half, p.y - half, p.x + half, p.y + half, color);
}

// The wireframe as the rules state it, primitive by primitive.
void plainWireframe() {
    for (int i = 0; i < editorState.brushCount; i++) {
        const Brush& b = brushes[i];
        if (!editorState.showHidden && b.hidden) continue;
        for (int f = 0; f < 6; f++) {
            if (!editorState.showHidden && b.faceHidden[f]) continue;
            for (int j = 0; j < 4; j++) {
                P p = corner(b, kFaceVertices[f][j]), q = corner(b, kFaceVertices[f][(j + 1) % 4]);
                GrLine(p.x, p.y, q.x, q.y, 210);
            }
            for (int j = 0; j < 4; j++) marker(corner(b, kFaceVertices[f][j]), 2, 200);
        }
    }
}

void plainEntityMarkers() {
    for (int i = 0; i < editorState.entityCount; i++) {
        const Entity& e = entities[i];
        if (kEntityClasses[e.classIndex].fieldMask & FieldOrigin)
            marker({editorState.panX + e.viewX, editorState.panY + e.viewY}, 2, 230);
    }
}

void outline(const Brush& b, int f, int color) {
    for (int j = 0; j < 4; j++) {
        P p = corner(b, kFaceVertices[f][j]), q = corner(b, kFaceVertices[f][(j + 1) % 4]);
        GrLine(p.x, p.y, q.x, q.y, color);
    }
}

void start() {
    startEditor();
    textStyle.txo_font = distinctFont();
}

// Runs one turn of the real loop: transform and redraw, then the keys run
// out at the wait for the next key.
void redraw(const std::string& keys = "") { runLoop(keys); }

// ---- The start screen ---------------------------------------------------

TEST(DrawScreen, StartScreen) {
    start();
    redraw();
    // The rules drawn out by hand where they matter.
    EXPECT_EQ(grFrame[0][0], 0);
    EXPECT_EQ(grFrame[299][639], 0);
    EXPECT_EQ(grFrame[479][399], 0);
    for (int i = 0; i <= 8; i++) {  // the 9x9 box around the view centre
        EXPECT_EQ(grFrame[236][316 + i], 95);
        EXPECT_EQ(grFrame[244][316 + i], 95);
        EXPECT_EQ(grFrame[236 + i][316], 95);
        EXPECT_EQ(grFrame[236 + i][324], 95);
    }
    EXPECT_EQ(grFrame[240][320], 0);
    EXPECT_EQ(grFrame[237][317], 0);
    EXPECT_EQ(grFrame[235][316], 0);
    EXPECT_EQ(grFrame[236][315], 0);
    EXPECT_EQ(grFrame[300][400], 25);
    EXPECT_EQ(grFrame[479][639], 25);
    EXPECT_EQ(grFrame[299][400], 0);
    EXPECT_EQ(grFrame[300][399], 0);
    int black = 0;  // the text is really there: black cells in the panel
    for (int y = 320; y < 334; y++)
        for (int x = 405; x < 405 + 12 * 8; x++) black += grFrame[y][x] == 0;
    EXPECT_GT(black, 50);

    Frame expected = render([] {
        GrBox(316, 236, 324, 244, 95);
        drawPanel("1/2", {{"Mode: Vertex", 405, 320},
                          {"Current Vertex: 0", 405, 335},
                          {"X: 0", 405, 350},
                          {"Y: 0", 405, 365},
                          {"Z: 0", 405, 380}});
    });
    EXPECT_TRUE(sameFrame(frameNow(), expected));
}

// ---- The mode lines -----------------------------------------------------

// The current brush lies far off the screen, so the panel is all there is.
struct ModeCase {
    const char* name;
    std::string keys;
    std::function<void(Brush&)> setup;
    std::vector<Text> lines;
};

TEST(DrawScreen, ModeLines) {
    const ModeCase cases[] = {
        {"move", "M", [](Brush&) {}, {{"Mode: Move", 405, 320}}},
        {"vertex",
         "V+++++",
         [](Brush& b) {
             b.x[5] = -32768;
             b.y[5] = 32767;
             b.z[5] = -1;
         },
         {{"Mode: Vertex", 405, 320},
          {"Current Vertex: 5", 405, 335},
          {"X: -32768", 405, 350},
          {"Y: 32767", 405, 365},
          {"Z: -1", 405, 380}}},
        {"linedef",
         "L" + std::string(11, '+'),
         [](Brush&) {},
         {{"Mode: Linedef", 405, 320}, {"Current Linedef: 11", 405, 335}}},
        {"face",
         "F++",
         [](Brush& b) { setField(b.texture[2], 16, "wall14_5"); },
         {{"Mode: Face", 405, 320}, {"Current face: 2 (north)", 405, 335}, {"Tex : wall14_5", 405, 350}}},
        // A name filling all 16 bytes shows whole and nothing of the next.
        {"face without NUL",
         "F",
         [](Brush& b) { std::memcpy(b.texture[0], "ABCDEFGHIJKLMNOP", 16); },
         {{"Mode: Face", 405, 320},
          {"Current face: 0 (south)", 405, 335},
          {"Tex : ABCDEFGHIJKLMNOP", 405, 350}}},
        {"hidden face",
         "F+++",
         [](Brush& b) { b.faceHidden[3] = 1; },
         {{"Mode: Face", 405, 320},
          {"Current face: 3 (west)", 405, 335},
          {"Tex : ecop1_6", 405, 350},
          {"HIDDEN", 505, 365}}},
        {"brush", "B", [](Brush&) {}, {{"Mode: Brush", 405, 320}, {"Current brush: 0", 405, 335}}},
        {"hidden brush",
         "B",
         [](Brush& b) { b.hidden = 1; },
         {{"Mode: Brush", 405, 320}, {"Current brush: 0", 405, 335}, {"HIDDEN", 505, 365}}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        setBox(brushes[0], 30000, 30000, 30000, 100, 100, 100);
        editorState.brushCount = 1;
        c.setup(brushes[0]);
        redraw(c.keys);
        Frame expected = render([&] { drawPanel("1/2", c.lines); });
        EXPECT_TRUE(sameFrame(frameNow(), expected));
    }
}

TEST(DrawScreen, ZoomScales) {
    const struct {
        double zoom;
        const char* scale;
    } cases[] = {{16, "1/16"}, {3, "1/3"},    {1, "1/1"},         {0.5, "2/1"},
                 {0.25, "4/1"}, {1.0 / 64, "64/1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        start();
        editorState.mode = EditMode::Move;
        editorState.zoom = c.zoom;
        redraw();
        Frame expected = render([&] { drawPanel(c.scale, {{"Mode: Move", 405, 320}}); });
        EXPECT_TRUE(sameFrame(frameNow(), expected));
    }
}

TEST(DrawScreen, DeltaAtTheTopRight) {
    start();
    redraw("MD");
    Frame expected = render([] {
        drawPanel("1/2", {{"Mode: Move", 405, 320}});
        drawText({"DELTA", 580, 0});
    });
    EXPECT_TRUE(sameFrame(frameNow(), expected));
}

// ---- Entity mode --------------------------------------------------------

struct EntityCase {
    const char* name;
    uint16_t classIndex;
    std::function<void(Entity&)> setup;
    std::vector<Text> lines;  // after the mode line
    bool box;                 // the 245 box around the entity
    std::string message;      // at (0, 0) when not empty
};

TEST(DrawScreen, EntityPanels) {
    const EntityCase cases[] = {
        {"func_door",
         11,
         [](Entity& e) {
             e.brushIndex = 4000000000u;
             e.angle = -1;
             e.spawnflags = 65535;
             e.targetname = 3;
             e.speed = 100;
             e.sounds = 2;
             e.wait = -1;
             e.lip = 8;
             e.useMessage = 1;
             setField(e.message, 80, "The door opens");
         },
         {{"func_door", 405, 335},
          {"Brush: 4000000000", 405, 350},
          {"Angle: -1", 405, 365},
          {"Spawn: 65535", 405, 380},
          {"TName: t3", 405, 395},
          {"Speed: 100", 405, 410},
          {"Snds : 2", 405, 425},
          {"Wait : -1", 520, 350},
          {"Lip  : 8", 520, 365}},
         false,
         "The door opens"},
        {"trigger_relay",
         83,
         [](Entity& e) {
             e.originX = 10;
             e.originY = -20;
             e.originZ = 30;
             e.brushIndex = 7;
             e.killtarget = 5;
             e.target = 6;
             e.targetname = 65535;
             e.useMessage = 2;  // only 1 means a message
             setField(e.message, 80, "not shown");
         },
         {{"trigger_relay", 405, 335},
          {"Org X: 10", 405, 350},
          {"Org Y: -20", 405, 365},
          {"Org Z: 30", 405, 380},
          {"Brush: 7", 405, 395},
          {"KTarg: 5", 405, 410},
          {"Targ : t6", 405, 425},
          {"TName: t65535", 520, 350}},
         true,
         ""},
        {"info_null", 19, [](Entity&) {}, {{"info_null", 405, 335}}, false, ""},
        {"light",
         43,
         [](Entity& e) {
             e.originX = -2147483647 - 1;
             e.light = 65535;
             e.style = 0;
             e.spawnflags = 1;
             e.targetname = 12;
         },
         {{"light", 405, 335},
          {"Org X: -2147483648", 405, 350},
          {"Org Y: 0", 405, 365},
          {"Org Z: 0", 405, 380},
          {"Spawn: 1", 405, 395},
          {"Light: 65535", 405, 410},
          {"Style: 0", 405, 425},
          {"TName: t12", 520, 350}},
         true,
         ""},
        {"info_intermission",
         21,
         [](Entity& e) {
             e.angle = 359;
             e.mangleX = -2147483647 - 1;
             e.mangleY = 2147483647;
             e.mangleZ = -90;
         },
         {{"info_intermission", 405, 335},
          {"Org X: 0", 405, 350},
          {"Org Y: 0", 405, 365},
          {"Org Z: 0", 405, 380},
          {"Angle: 359", 405, 395},
          {"MangX: -2147483648", 405, 410},
          {"MangY: 2147483647", 405, 425},
          {"MangZ: -90", 520, 350}},
         true,
         ""},
        // A map name filling all 8 bytes shows whole, nothing of the speed
        // behind it.
        {"trigger_changelevel",
         75,
         [](Entity& e) {
             e.spawnflags = 1;
             std::memcpy(e.map, "E1M2E1M3", 8);
             e.speed = 0x4141;
             e.useMessage = 1;
             setField(e.message, 80, "Next level");
         },
         {{"trigger_changelevel", 405, 335},
          {"Brush: 0", 405, 350},
          {"Spawn: 1", 405, 365},
          {"Map  : E1M2E1M3", 405, 380}},
         false,
         "Next level"},
        {"func_plat",
         16,
         [](Entity& e) {
             e.sounds = 1;
             e.height = 64;
         },
         {{"func_plat", 405, 335}, {"Brush: 0", 405, 350}, {"Snds : 1", 405, 365}, {"Height:64", 405, 380}},
         false,
         ""},
        {"trigger_hurt",
         85,
         [](Entity& e) { e.dmg = -5; },
         {{"trigger_hurt", 405, 335}, {"Brush: 0", 405, 350}, {"DMG  : -5", 405, 365}},
         false,
         ""},
        // No such class: no name, no fields, no box.
        {"class 92", 92, [](Entity& e) { e.useMessage = 1; }, {}, false, ""},
    };
    for (const EntityCase& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        viewAngles = {0, 0};  // screen offset (y, -x) at zoom 1
        editorState.zoom = 1;
        entities[0] = Entity{};
        entities[0].classIndex = c.classIndex;
        c.setup(entities[0]);
        editorState.entityCount = 1;
        redraw("E");
        // At yaw 0, pitch 0, zoom 1 an origin lands at (y, -x) from the
        // centre; light's Org X is the most negative, far below the screen.
        P at = c.classIndex == 43 ? P{-1000, -1000}
                                  : P{320 + entities[0].originY, 240 - entities[0].originX};
        Frame expected = render([&] {
            if (c.box) marker(at, 2, 230);
            drawPanel("1/1", {{"Mode: Entity (0)", 405, 320}});
            if (c.box) marker(at, 4, 245);
            for (const Text& t : c.lines) drawText(t);
            if (!c.message.empty()) drawText({c.message, 0, 0});
        });
        EXPECT_TRUE(sameFrame(frameNow(), expected));
    }
}

// Before any entity exists the panel shows slot 0 as it is: the first
// class, its zero values, and the box around the view centre.
TEST(DrawScreen, EntityModeAtStart) {
    start();
    redraw("E");
    Frame expected = render([] {
        drawPanel("1/2", {{"Mode: Entity (0)", 405, 320},
                          {"air_bubbles", 405, 335},
                          {"Org X: 0", 405, 350},
                          {"Org Y: 0", 405, 365},
                          {"Org Z: 0", 405, 380},
                          {"Light: 0", 405, 395}});
        GrBox(316, 236, 324, 244, 245);
    });
    EXPECT_TRUE(sameFrame(frameNow(), expected));
}

// An 80-character message without a NUL fills the top line and covers
// "DELTA"; the current entity's box shows over the panel, other items in
// the panel area are hidden behind it.
TEST(DrawScreen, LongMessageCoversDeltaAndTheBoxShowsOverThePanel) {
    start();
    viewAngles = {0, 0};
    editorState.zoom = 1;
    std::string message;
    for (int i = 0; i < 80; i++) message += static_cast<char>('A' + i % 26);
    entities[0].classIndex = 77;  // trigger_counter: no position
    std::memcpy(entities[0].message, message.data(), 80);
    entities[0].useMessage = 1;
    entities[0].brushIndex = 0x41414141;  // what lies behind the message
    entities[1].classIndex = 1;        // ambient_drip, inside the panel area
    entities[1].originX = -150;
    entities[1].originY = 200;
    setBox(brushes[0], -200, 150, 0, 40, 40, 40);  // also inside the panel area
    editorState.brushCount = 1;
    editorState.entityCount = 2;
    redraw("ED+");
    Frame expected = render([&] {
        drawPanel("1/1", {{"Mode: Entity (1)", 405, 320},
                          {"ambient_drip", 405, 335}});
        drawText({"DELTA", 580, 0});
        GrBox(516, 386, 524, 394, 245);
        drawText({"Org X: -150", 405, 350});
        drawText({"Org Y: 200", 405, 365});
        drawText({"Org Z: 0", 405, 380});
    });
    EXPECT_TRUE(sameFrame(frameNow(), expected));

    redraw("-");
    expected = render([&] {
        drawPanel("1/1", {{"Mode: Entity (0)", 405, 320},
                          {"trigger_counter", 405, 335},
                          {"Targ : t0", 405, 350},
                          {"TName: t0", 405, 365},
                          {"Wait : 0", 405, 380}});
        drawText({"DELTA", 580, 0});
        drawText({message, 0, 0});
    });
    EXPECT_TRUE(sameFrame(frameNow(), expected));
}

// ---- Hidden brushes and faces -------------------------------------------

void oneBrush() {
    start();
    setBox(brushes[0], -60, -40, -30, 120, 90, 70);
    editorState.brushCount = 1;
    editorState.zoom = 0.5;
    editorState.mode = EditMode::Move;
}

TEST(DrawScreen, AHiddenFaceAmongShownOnesChangesNoPixel) {
    oneBrush();
    redraw();
    Frame whole = frameNow();
    for (int f = 0; f < 6; f++) {
        SCOPED_TRACE(testing::Message() << "face " << f);
        oneBrush();
        brushes[0].faceHidden[f] = 1;
        redraw();
        EXPECT_TRUE(sameFrame(frameNow(), whole));
    }
}

// Faces 0 and 1 share the edge from corner 5 to corner 1.
TEST(DrawScreen, TwoHiddenFacesSharingAnEdgeRemoveOnlyThatEdge) {
    oneBrush();
    redraw();
    Frame whole = frameNow();
    oneBrush();
    brushes[0].faceHidden[0] = brushes[0].faceHidden[1] = 1;
    redraw();
    Frame without = frameNow();
    const Brush& b = brushes[0];
    Frame edge = render([&] {
        P p = corner(b, 5), q = corner(b, 1);
        GrLine(p.x, p.y, q.x, q.y, 210);
    });
    int removed = 0, edgePixels = 0;
    for (size_t i = 0; i < whole.size(); i++) {
        edgePixels += edge[i] != 0;
        if (whole[i] == without[i]) continue;
        removed++;
        EXPECT_NE(edge[i], 0) << "pixel " << i % 640 << "," << i / 640 << " is off the edge";
        EXPECT_EQ(without[i], 0);
    }
    EXPECT_GT(removed, edgePixels / 2);

    // Shown again, everything comes back.
    editorState.showHidden = 1;
    redraw();
    EXPECT_TRUE(sameFrame(frameNow(), whole));
}

TEST(DrawScreen, AHiddenBrushVanishesUnlessHiddenItemsAreShown) {
    oneBrush();
    redraw();
    Frame whole = frameNow();
    oneBrush();
    brushes[0].hidden = 1;
    redraw();
    EXPECT_TRUE(sameFrame(frameNow(), render([] { drawPanel("2/1", {{"Mode: Move", 405, 320}}); })));
    redraw("S");
    EXPECT_TRUE(sameFrame(frameNow(), whole));
}

// The current brush keeps its highlight when hidden; the panel says so.
TEST(DrawScreen, TheCurrentHiddenBrushKeepsItsHighlight) {
    oneBrush();
    brushes[0].hidden = 1;
    redraw("B");
    Frame expected = render([] {
        for (int f = 0; f < 6; f++) outline(brushes[0], f, 228);
        drawPanel("2/1", {{"Mode: Brush", 405, 320}, {"Current brush: 0", 405, 335},
                          {"HIDDEN", 505, 365}});
    });
    EXPECT_TRUE(sameFrame(frameNow(), expected));

    // A hidden current face: its outline and "HIDDEN", with hidden items
    // shown or not.
    for (char show : {0, 1}) {
        oneBrush();
        brushes[0].faceHidden[4] = 1;
        editorState.showHidden = show;
        redraw("F++++");
        expected = render([] {
            plainWireframe();
            outline(brushes[0], 4, 228);
            drawPanel("2/1", {{"Mode: Face", 405, 320}, {"Current face: 4 (top)", 405, 335},
                              {"Tex : ecop1_6", 405, 350}, {"HIDDEN", 505, 365}});
        });
        EXPECT_TRUE(sameFrame(frameNow(), expected)) << "showHidden " << int(show);
    }
}

// ---- The whole picture against the plain drawing ------------------------

// The drawing skips brushes that cannot reach the screen and draws each
// shared edge and corner once; none of that may change a pixel. Random
// bent brushes, many crossing the screen edge or far off it, hidden
// flags, entities, every selection mode, at several zooms, angles and pans.
TEST(DrawScreen, SameAsThePlainDrawing) {
    std::mt19937 rng(20240601);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const double zooms[] = {1.0 / 64, 0.25, 1, 2, 5, 16};
    const EditMode modes[] = {EditMode::Move, EditMode::Vertex, EditMode::Linedef, EditMode::Face,
                              EditMode::Brush};
    for (int round = 0; round < 12; round++) {
        start();
        editorState.brushCount = 300;
        for (int i = 0; i < 300; i++) {
            Brush& b = brushes[i];
            // Most near the screen for the zoom, a quarter anywhere at all.
            double zoom = zooms[round % 6];
            int spread = any(0, 3) == 0 ? 32000 : std::max(20, static_cast<int>(700 * zoom));
            int cx = any(-spread, spread), cy = any(-spread, spread), cz = any(-spread, spread);
            int size = any(1, std::max(2, static_cast<int>(300 * zoom)));
            for (int k = 0; k < 8; k++) {
                b.x[k] = static_cast<int16_t>(std::clamp(cx + any(-size, size), -32768, 32767));
                b.y[k] = static_cast<int16_t>(std::clamp(cy + any(-size, size), -32768, 32767));
                b.z[k] = static_cast<int16_t>(std::clamp(cz + any(-size, size), -32768, 32767));
            }
            b.hidden = any(0, 9) == 0;
            for (auto& f : b.faceHidden) f = any(0, 4) == 0;
        }
        editorState.entityCount = 50;
        for (int i = 0; i < 50; i++) {
            entities[i].classIndex = static_cast<uint16_t>(any(0, 91));
            entities[i].originX = any(-3000, 3000);
            entities[i].originY = any(-3000, 3000);
            entities[i].originZ = any(-3000, 3000);
        }
        editorState.zoom = zooms[round % 6];
        editorState.showHidden = static_cast<char>(round % 2);
        editorState.mode = modes[round % 5];
        editorState.currentBrush = any(0, 299);
        editorState.currentVertex = any(0, 7);
        editorState.currentEdge = any(0, 11);
        editorState.currentFace = any(0, 5);
        editorState.panX = any(-200, 840);
        editorState.panY = any(-200, 680);
        viewAngles = {any(-12, 11) * 15, any(-12, 11) * 15};
        redraw();
        SCOPED_TRACE(testing::Message() << "round " << round);
        // The panel's texts are covered above; here the pictures must agree
        // everywhere outside it.
        Frame actual = frameNow();
        Frame expected = render([&] {
            plainWireframe();
            plainEntityMarkers();
            const Brush& b = brushes[editorState.currentBrush];
            switch (editorState.mode) {
            case EditMode::Vertex: marker(corner(b, editorState.currentVertex), 4, 95); break;
            case EditMode::Linedef: {
                P p = corner(b, kEdgeVertices[editorState.currentEdge][0]);
                P q = corner(b, kEdgeVertices[editorState.currentEdge][1]);
                GrLine(p.x, p.y, q.x, q.y, 228);
                break;
            }
            case EditMode::Face: outline(b, editorState.currentFace, 228); break;
            case EditMode::Brush:
                for (int f = 0; f < 6; f++) outline(b, f, 228);
                break;
            default: break;
            }
            GrFilledBox(400, 300, 639, 479, 25);
        });
        for (int y = 300; y < 480; y++)
            for (int x = 400; x < 640; x++) actual[y * 640 + x] = expected[y * 640 + x];
        int lit = 0;
        for (int y = 0; y < 300; y++)
            for (int x = 0; x < 400; x++) lit += actual[y * 640 + x] != 0;
        EXPECT_GT(lit, 500);  // the picture is not empty
        EXPECT_TRUE(sameFrame(actual, expected));
    }
}

// A brush shrunk to a point just off a screen edge shows only the edge
// of its corner markers: the skipping must allow for them.
TEST(DrawScreen, PointBrushesAtTheScreenEdges) {
    start();
    viewAngles = {0, 0};  // screen (320 + y, 240 - x) at zoom 1
    editorState.zoom = 1;
    editorState.mode = EditMode::Move;
    struct Spot {
        int sx, sy;   // where the point lands
        int px, py;   // a pixel its marker lights, or -1
    };
    const Spot spots[] = {
        {-2, 100, 0, 100},   {-3, 140, -1, -1},  {641, 100, 639, 100}, {642, 140, -1, -1},
        {100, -2, 100, 0},   {140, -3, -1, -1},  {100, 481, 100, 479}, {140, 482, -1, -1},
        {-1, 180, 0, 178},   {200, 480, 200, 478},
    };
    int n = 0;
    for (const Spot& s : spots) {
        Brush& b = brushes[n++];
        for (int k = 0; k < 8; k++) {
            b.x[k] = static_cast<int16_t>(240 - s.sy);
            b.y[k] = static_cast<int16_t>(s.sx - 320);
            b.z[k] = 0;
        }
    }
    editorState.brushCount = n;
    redraw();
    for (const Spot& s : spots)
        if (s.px >= 0) {
            EXPECT_EQ(grFrame[s.py][s.px], 200) << s.sx << "," << s.sy;
        }
    Frame expected = render([] {
        plainWireframe();
        drawPanel("1/1", {{"Mode: Move", 405, 320}});
    });
    EXPECT_TRUE(sameFrame(frameNow(), expected));
}

// ---- The primitives' pixel rules ----------------------------------------

// The line rule written out: pixel k of M lies k steps along the major
// axis from the end with the smaller y, round(k*m/M) along the minor axis
// with a half rounding towards that end.
void ruleLine(long long x1, long long y1, long long x2, long long y2, uint8_t* frame) {
    if (y2 < y1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    long long dx = x2 - x1, dy = y2 - y1, adx = dx < 0 ? -dx : dx;
    bool yMajor = dy >= adx;
    long long M = yMajor ? dy : adx, m = yMajor ? adx : dy;
    int sx = dx < 0 ? -1 : 1;
    for (long long k = 0; k <= M; k++) {
        long long minor = M == 0 ? 0 : (2 * k * m + M - 1) / (2 * M);  // half rounds down
        long long x = yMajor ? x1 + sx * minor : x1 + sx * k;
        long long y = yMajor ? y1 + k : y1 + minor;
        if (x >= 0 && x < 640 && y >= 0 && y < 480) frame[y * 640 + x] = 7;
    }
}

TEST(DrawPrimitives, LinesFollowTheRuleOnAndAcrossTheScreen) {
    std::mt19937 rng(7);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 3000; i++) {
        int reach = i % 3 == 0 ? 0 : (i % 3 == 1 ? 300 : 5000);
        int x1 = any(-reach, 639 + reach), y1 = any(-reach, 479 + reach);
        int x2 = any(-reach, 639 + reach), y2 = any(-reach, 479 + reach);
        if (i % 7 == 0) y2 = y1;  // horizontal
        if (i % 11 == 0) x2 = x1;  // vertical
        if (i % 13 == 0) x2 = x1 + (y2 - y1);  // diagonal
        Frame got = render([&] { GrLine(x1, y1, x2, y2, 7); });
        Frame want(640 * 480, 0);
        ruleLine(x1, y1, x2, y2, want.data());
        ASSERT_TRUE(sameFrame(got, want)) << "(" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ")";
    }
    // The example of the rule: (0,1)-(2,0) lights (0,1), (1,0), (2,0).
    Frame got = render([] { GrLine(0, 1, 2, 0, 7); });
    EXPECT_EQ(got[1 * 640 + 0], 7);
    EXPECT_EQ(got[0 * 640 + 1], 7);
    EXPECT_EQ(got[0 * 640 + 2], 7);
    EXPECT_EQ(got[1 * 640 + 1], 0);
}

TEST(DrawPrimitives, BoxesAreTheirOutlineCutToTheScreen) {
    std::mt19937 rng(11);
    auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 2000; i++) {
        int x1 = any(-20, 660), y1 = any(-20, 500);
        int x2 = x1 + any(-12, 12), y2 = y1 + any(-12, 12);
        Frame got = render([&] { GrBox(x1, y1, x2, y2, 7); });
        Frame want(640 * 480, 0);
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); y++)
            for (int x = std::min(x1, x2); x <= std::max(x1, x2); x++) {
                bool edge = x == x1 || x == x2 || y == y1 || y == y2;
                if (edge && x >= 0 && x < 640 && y >= 0 && y < 480) want[y * 640 + x] = 7;
            }
        ASSERT_TRUE(sameFrame(got, want)) << "(" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ")";
    }
}

}  // namespace
