// The editor explains itself: what a command did, the F1 key page drawn
// from the loop's own table, the panel's counts, angles and face names,
// the class chooser's jumps, Home framing the level, a missing WAD named,
// and the window's opening scale.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/help_page.h"
#include "app/key_table.h"
#include "app/loop.h"
#include "core/classes.h"
#include "core/history.h"
#include "core/world.h"
#include "edit/entity_ops.h"
#include "edit/prompt.h"
#include "files/project.h"
#include "platform/sdl_display.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"
#include "tests/screen.h"
#include "tests/screen_text.h"
#include "view/frame.h"
#include "view/marks.h"
#include "view/panel.h"
#include "view/view.h"

using namespace filetest;

namespace {

const std::string kQuit = ctrl('Q');
const std::string kF1 = ext(59), kHome = ext(71);

std::string prompt() { return screenText(PROMPT_X, PROMPT_Y, TOLD_CHARS); }

void start() {
    startEditor();
    useDistinctGlyphs();
}

// What the screen shows at each wait listed, by the number of keys used.
std::vector<std::string> promptsAfter(const std::vector<std::string>& steps, const std::function<std::string()>& read) {
    std::string all;
    std::vector<size_t> at;
    for (const std::string& s : steps) {
        all += s;
        at.push_back(all.size());
    }
    std::vector<std::string> seen;
    runLoop(all, [&] {
        for (size_t a : at)
            if (keysUsed() == a) seen.push_back(read());
    });
    return seen;
}

class Explains : public InTempDirTest {};

// ---------------------------------------------------------------- messages

// Save, export, undo and redo say what they did until the next key, which
// then acts; Enter with delta off says how to move.
TEST_F(Explains, CommandsSayWhatHappenedUntilTheNextKey) {
    start();
    const std::string add = "A0\r0\r0\r8\r8\r8\r";
    const std::vector<std::string> seen = promptsAfter(
        {add + ctrl('S') + "room\r", ctrl('Z') + "\r", "U", ctrl('R'), "BH", "U", "M", "L\r", "+", "F\r", "B\r"},
        prompt);
    EXPECT_EQ(seen, (std::vector<std::string>{"Saved room.brx", "Exported room.map", "Undone: add brush",
                                              "Redone: add brush", "", "Undone: hide/show brush", "",
                                              "Press D for delta moves", "", "Press D for delta moves",
                                              "Press D for delta moves"}));
    EXPECT_EQ(editorState.mode, EditMode::Brush) << "the keys after the messages acted";
    EXPECT_EQ(editorState.brushCount, 1);
}

// ---------------------------------------------------------------- F1

// Every row of the table is on the page under its modes; no row is hidden
// behind an earlier one for the same key and mode, so what the page says
// a key does is what the loop does with it.
TEST(KeyTable, ThePageListsEveryRowAndEveryRowIsTheOneThatActs) {
    static char lines[256][HELP_LINE_BYTES];
    const int n = helpLines(kKeyRows, KEY_ROW_COUNT, lines, 256);
    ASSERT_GT(n, KEY_ROW_COUNT / 2);
    for (int i = 0; i < KEY_ROW_COUNT; i++) {
        const KeyRow& row = kKeyRows[i];
        char key[32];
        keyName(row.key, key, sizeof key);
        SCOPED_TRACE(std::string(key) + ": " + row.help);
        // A line: a blank, the keys (one or more, a blank apart), the help.
        bool listed = false;
        for (int l = 0; l < n && !listed; l++) {
            std::string line = lines[l];
            size_t help = line.find(row.help);
            listed = help != std::string::npos && (" " + line.substr(1, help - 1) + " ").find(" " + std::string(key) + " ") !=
                                                     std::string::npos;
        }
        EXPECT_TRUE(listed);
        // A row that acts only while its `when` holds is looked for so; the
        // others while no row's `when` holds (brushes marked in Brush mode).
        startEditor();
        editorState.brushCount = 1;
        if (row.when) setBrushMark(0, true);
        for (int m = 0; m < EDIT_MODE_COUNT; m++) {
            if (!(row.modes & (1u << m))) continue;
            editorState.mode = static_cast<EditMode>(m);
            EXPECT_EQ(keyRowFor(row.key, static_cast<EditMode>(m)), &row) << "mode " << m;
        }
    }
    std::set<std::string> headings;
    for (int l = 0; l < n; l++)
        if (lines[l][0] != ' ') headings.insert(lines[l]);
    EXPECT_EQ(headings.count("Every mode:"), 1u);
    EXPECT_EQ(headings.count("Brush:"), 1u);
    EXPECT_EQ(headings.count("Entity:"), 1u);
}

// F1 in any mode shows the page over the whole screen; a key takes it
// away and changes nothing.
TEST_F(Explains, F1ShowsTheKeyPageInEveryMode) {
    for (const char* mode : {"M", "V", "L", "F", "B", "E"}) {
        SCOPED_TRACE(mode);
        start();
        const std::vector<std::string> seen =
            promptsAfter({std::string(mode) + kF1}, [] { return screenText(8, 4, 40) + "|" + screenText(8, 22, 40); });
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].rfind("Keys (", 0), 0u) << seen[0];
        EXPECT_NE(seen[0].find("|Every mode:"), std::string::npos) << seen[0];
        const Snapshot before = snapshot();
        ASSERT_EQ(runLoop(std::string(mode) + kF1 + kEsc + kQuit), 0);
        EXPECT_TRUE(snapshot() == before);
    }
}

// ---------------------------------------------------------------- panel

TEST_F(Explains, ThePanelShowsCountsAnglesAndFaceNames) {
    start();
    auto level = [] { return screenText(520, 395, 15) + "|" + screenText(520, 410, 15) + "|" +
                             screenText(520, 425, 15); };
    const std::vector<std::string> seen =
        promptsAfter({"", "A0\r0\r0\r8\r8\r8\r", "ECinfo_null\r", kRight + kDown}, level);
    EXPECT_EQ(seen, (std::vector<std::string>{"Brushes: 0|Entities: 0|View: -150 -120",
                                              "Brushes: 1|Entities: 0|View: -150 -120",
                                              "Brushes: 1|Entities: 1|View: -150 -120",
                                              "Brushes: 1|Entities: 1|View: -135 -135"}));
    const char* names[6] = {"south", "east", "north", "west", "top", "bottom"};
    for (int f = 0; f < 6; f++) {
        start();
        const std::vector<std::string> face =
            promptsAfter({"F" + repeat("+", f)}, [] { return screenText(405, 335, 29); });
        EXPECT_EQ(face, std::vector<std::string>{"Current face: " + std::to_string(f) + " (" + names[f] + ")"});
    }
}

// ---------------------------------------------------------------- chooser

int firstStartingWith(const std::string& typed) {
    for (int i = 0; i < ENTITY_CLASS_COUNT; i++) {
        std::string name = kEntityClasses[i].classname;
        if (name.compare(0, typed.size(), typed) == 0) return i;
    }
    return -1;
}

// Typed letters jump to the first class that starts with them all, a
// letter no class continues is passed over, Backspace takes one back;
// Down and Up move ten; the next chooser starts at the class taken last.
TEST_F(Explains, TheClassChooserJumpsByLettersAndByTen) {
    struct Case {
        std::string keys;
        int index;
    };
    const Case cases[] = {
        {"t", firstStartingWith("t")},
        {"trig", firstStartingWith("trig")},
        {"TRIG", firstStartingWith("trig")},
        {"trigger_t", firstStartingWith("trigger_t")},
        {"trigqqq", firstStartingWith("trig")},
        {"trigger_t\b\b", firstStartingWith("trigger")},
        {"l" + kRight, firstStartingWith("l") + 1},
        {kDown, 10},
        {kDown + kDown + kUp + kRight, 11},
        {repeat(kDown, 12), ENTITY_CLASS_COUNT - 1},
        {kRight + kUp, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        start();
        ASSERT_GE(c.index, 0);
        const std::vector<std::string> seen = promptsAfter({"EC" + c.keys}, prompt);
        EXPECT_EQ(seen, std::vector<std::string>{kEntityClasses[c.index].classname});
    }
    start();
    editorState.brushCount = 1;
    ASSERT_EQ(runLoop("EC" + std::string("light") + kEnter + repeat(kEnter, 7) + kQuit), 0);
    ASSERT_EQ(editorState.entityCount, 1);
    EXPECT_EQ(entities[0].classIndex, firstStartingWith("light"));
    const std::vector<std::string> again = promptsAfter({"C"}, prompt);
    EXPECT_EQ(again, std::vector<std::string>{kEntityClasses[firstStartingWith("light")].classname});
}

// ---------------------------------------------------------------- Home

struct Box {
    long long left, top, right, bottom;
};

// Where everything shown lands on the screen at the view as it stands.
Box shownOnScreen() {
    transformView(viewAngles.yaw, viewAngles.pitch);
    Box b = {1LL << 40, 1LL << 40, -(1LL << 40), -(1LL << 40)};
    auto add = [&](long long x, long long y) {
        x += editorState.panX, y += editorState.panY;
        b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
    };
    for (int i = 0; i < editorState.brushCount; i++)
        if (!brushes[i].hidden || editorState.showHidden)
            for (int k = 0; k < 8; k++) add(brushes[i].viewX[k], brushes[i].viewY[k]);
    for (int i = 0; i < editorState.entityCount; i++)
        if (kEntityClasses[entities[i].classIndex].fieldMask & FieldOrigin) add(entities[i].viewX, entities[i].viewY);
    return b;
}

bool clearOfThePanel(const Box& b) {
    const bool onScreen = b.left >= 0 && b.top >= GR_FONT_HEIGHT && b.right < 640 && b.bottom < 480;
    return onScreen && (b.right < kPanelLeft || b.bottom < 300);
}

// A level far from the view, a hidden brush farther still: Home brings
// everything shown on screen, clear of the panel, at the finest zoom that
// holds it; with nothing at all it says so.
TEST_F(Explains, HomeFramesTheLevel) {
    struct Case {
        const char* name;
        int size;  // of the boxes
        std::string keys;
    };
    for (const Case& c : {Case{"small, in Move mode", 8, "M"}, Case{"large, in Entity mode", 1500, "E"},
                          Case{"turned", 300, kLeft + kLeft + kUp}}) {
        SCOPED_TRACE(c.name);
        start();
        setBox(brushes[0], 20000, 20000, 0, c.size, c.size, c.size);
        setBox(brushes[1], 20000 + 2 * c.size, 20000, c.size, c.size, c.size, c.size);
        setBox(brushes[2], -30000, -30000, 0, 8, 8, 8);
        brushes[2].hidden = 1;
        editorState.brushCount = 3;
        entities[0].classIndex = static_cast<uint16_t>(firstStartingWith("light"));
        entities[0].originX = 20000, entities[0].originY = 20000 - c.size;
        editorState.entityCount = 1;
        EXPECT_FALSE(clearOfThePanel(shownOnScreen()));
        ASSERT_EQ(runLoop(c.keys + kHome + kQuit), 0);
        EXPECT_TRUE(clearOfThePanel(shownOnScreen()));
        int step = 0;
        while (step < ZOOM_STEP_COUNT && kZoomSteps[step] != editorState.zoom) step++;
        ASSERT_LT(step, ZOOM_STEP_COUNT) << "a zoom the keys reach";
        if (step > 0) {
            // One step finer the level spans more than either free part of
            // the screen: left of the panel (383 x 448 inside the margins)
            // and above it (623 x 268).
            editorState.zoom = kZoomSteps[step - 1];
            const Box b = shownOnScreen();
            const long long w = b.right - b.left, h = b.bottom - b.top;
            EXPECT_FALSE((w <= 383 && h <= 448) || (w <= 623 && h <= 268)) << w << "x" << h;
        }
    }
    start();
    ASSERT_EQ(promptsAfter({kHome}, prompt), std::vector<std::string>{"Nothing to frame"});
}

// What no zoom holds: a room and an entity two billion units out. The
// room is brought into view; the entity alone is framed wherever it is.
TEST_F(Explains, HomeShowsTheBulkOfALevelTooBigForAnyZoom) {
    start();
    for (int i = 0; i < 4; i++) setBox(brushes[i], 5000 + 100 * i, 5000, 0, 64, 64, 64);
    editorState.brushCount = 4;
    entities[0].classIndex = static_cast<uint16_t>(firstStartingWith("light"));
    entities[0].originX = 2000000000;
    entities[0].originY = -2000000000;
    editorState.entityCount = 1;
    ASSERT_EQ(runLoop(kHome + kQuit), 0);
    EXPECT_EQ(editorState.zoom, 16);
    editorState.entityCount = 0;
    EXPECT_TRUE(clearOfThePanel(shownOnScreen())) << "the room";

    editorState.brushCount = 0;
    editorState.entityCount = 1;
    ASSERT_EQ(runLoop(kHome + kQuit), 0);
    EXPECT_TRUE(clearOfThePanel(shownOnScreen())) << "the entity alone";
}

// A level loaded with nothing of it in view is framed; one in view keeps
// the view.
TEST_F(Explains, ALoadFarFromTheViewIsFramed) {
    start();
    setBox(brushes[0], 25000, -25000, 0, 64, 64, 64);
    editorState.brushCount = 1;
    ASSERT_TRUE(saveProjectFile("far.brx"));
    setBox(brushes[0], 0, 0, 0, 64, 64, 64);
    ASSERT_TRUE(saveProjectFile("near.brx"));
    start();
    ASSERT_EQ(runLoop(ctrl('L') + "far\r" + kQuit), 0);
    EXPECT_TRUE(clearOfThePanel(shownOnScreen()));
    start();
    const double zoom = editorState.zoom;
    const int panX = editorState.panX;
    ASSERT_EQ(runLoop(ctrl('L') + "near\r" + kQuit), 0);
    EXPECT_EQ(editorState.zoom, zoom);
    EXPECT_EQ(editorState.panX, panX);
}

// The zoom steps are the ones the keys reach, both ways from the start.
TEST(ZoomSteps, AreTheZoomsTheKeysReach) {
    startEditor();
    std::set<double> reached = {editorState.zoom};
    for (const char* key : {"+", "-"}) {
        startEditor();
        for (int i = 0; i < 30; i++) {
            runLoop(std::string("M") + key);
            reached.insert(editorState.zoom);
        }
    }
    EXPECT_EQ(reached, std::set<double>(std::begin(kZoomSteps), std::end(kZoomSteps)));
}

// ---------------------------------------------------------------- WAD

// T in Face mode with a WAD that is nowhere: the top line names it and
// the folders searched, the first time only.
TEST_F(Explains, AMissingWadIsNamedOnce) {
    start();
    // The texture command needs a brush to act on.
    setBox(brushes[0], 0, 0, 0, 64, 64, 64);
    editorState.brushCount = 1;
    setField(worldSettings.wad, sizeof worldSettings.wad, "nowhere.wad");
    const std::string browse = "FT\r";
    auto top = [] { return screenText(0, 0, 80); };
    const std::vector<std::string> seen = promptsAfter({browse, " " + browse}, top);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].rfind("Not found: nowhere.wad (looked in .", 0), 0u) << seen[0];
    EXPECT_EQ(seen[1].find("Not found"), std::string::npos) << seen[1];
}

// A WAD name that cannot be reached (a link to itself) is missing like
// any other, in the browser too: told once, never the end of the editor.
TEST_F(Explains, AWadNameThatIsALinkLoopIsNamedAsMissing) {
    start();
    setBox(brushes[0], 0, 0, 0, 64, 64, 64);
    editorState.brushCount = 1;
    std::filesystem::create_symlink("loop.wad", "loop.wad");
    setField(worldSettings.wad, sizeof worldSettings.wad, "loop.wad");
    const std::vector<std::string> seen = promptsAfter({"FT\r"}, [] { return screenText(0, 0, 80); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rfind("Not found: loop.wad", 0), 0u) << seen[0];
}

// ---------------------------------------------------------------- window

TEST(WindowScale, TheLargestWholeScaleThatFits) {
    struct Case {
        int width, height, scale;
    };
    const Case cases[] = {
        {1280, 1024, 2}, {1280, 960, 2}, {1280, 959, 1}, {1279, 1024, 1}, {640, 480, 1}, {639, 480, 1},
        {0, 0, 1},       {1920, 1080, 2}, {2560, 1440, 3}, {3840, 2160, 4}, {-5, 99999, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowScaleFor(c.width, c.height), c.scale) << c.width << "x" << c.height;
}

}  // namespace
