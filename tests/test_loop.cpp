// The command loop driven by keys from the start of the program: modes,
// delta, selection, zoom, pan, rotation and the hidden flags.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "app/loop.h"
#include "core/world.h"
#include "tests/harness.h"
#include "view/panel.h"

namespace {


// Plays strings of keys into the editor and checks the state they leave behind. runEditor goes
// through a whole program run, so its strings open with a key for the title and expect the values
// at start; startEditor followed by runLoop enters the loop directly and lets a test set fields by
// hand first. State is global and outlives a runLoop call, so successive calls in one test build
// on each other. Ctrl-Q ends a run with 0, while running out of keys ends it with 3 and leaves the
// state readable.
TEST(StartUp, LeavesTheWorldAtItsValuesAtStart) {
    ASSERT_EQ(runEditor(" " + ctrl('Q')), 0);
    EXPECT_EQ(keysUsed(), 2u) << "the title takes one key, Ctrl-Q the other";
    const EditorState& s = editorState;
    EXPECT_EQ(s.brushCount, 0);
    EXPECT_EQ(s.entityCount, 0);
    EXPECT_EQ(s.mode, EditMode::Vertex);
    EXPECT_EQ(s.zoom, 2.0);
    EXPECT_EQ(s.panX, 320);
    EXPECT_EQ(s.panY, 240);
    EXPECT_EQ(s.deltaMode, 0);
    EXPECT_EQ(s.showHidden, 0);
    EXPECT_EQ(viewAngles.yaw, -150);
    EXPECT_EQ(viewAngles.pitch, -120);
    EXPECT_STREQ(worldSettings.wad, "base.wad");
    EXPECT_STREQ(worldSettings.message, "BRAXO v1.00");
    EXPECT_EQ(worldSettings.sounds, 4);
    EXPECT_EQ(worldSettings.worldtype, 0);
    EXPECT_EQ(worldSettings.light, 0);
    // A sample of slots up to the last one: the default texture and cleared flags must be there
    // even though brushCount is 0.
    for (int slot : {0, 1, 5000, MAX_BRUSHES - 1})
        for (int face = 0; face < 6; face++) {
            EXPECT_STREQ(brushes[slot].texture[face], "ecop1_6");
            EXPECT_EQ(brushes[slot].faceHidden[face], 0);
            EXPECT_EQ(brushes[slot].hidden, 0);
        }
    EXPECT_EQ(textStyle.txo_fgcolor, 0);
    EXPECT_EQ(textStyle.txo_bgcolor, 25);
}

TEST(StartUp, KeysThatRunOutEndTheRunWithStatus3) {
    EXPECT_EQ(runEditor(""), 3);
    // The space passes the title and m is still carried out before the keys run out, which the
    // mode check below relies on.
    EXPECT_EQ(runEditor(" m"), 3);
    EXPECT_EQ(editorState.mode, EditMode::Move);
}

TEST(CommandLoop, LetterKeysActInEitherCase) {
    struct Case {
        const char* keys;
        EditMode mode;
        int delta;
        int showHidden;
    };
    // Pairs such as dD and sS mix the cases on purpose: both letters must work the same switch, so
    // the second press undoes the first.
    const Case cases[] = {
        {"m", EditMode::Move, 0, 0},    {"M", EditMode::Move, 0, 0},
        {"v", EditMode::Vertex, 0, 0},  {"ml", EditMode::Linedef, 0, 0},
        {"L", EditMode::Linedef, 0, 0}, {"f", EditMode::Face, 0, 0},
        {"b", EditMode::Brush, 0, 0},   {"e", EditMode::Entity, 0, 0},
        {"E", EditMode::Entity, 0, 0},  {"d", EditMode::Vertex, 1, 0},
        {"dD", EditMode::Vertex, 0, 0}, {"s", EditMode::Vertex, 0, 1},
        {"sS", EditMode::Vertex, 0, 0}, {"bdS", EditMode::Brush, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_EQ(runEditor(std::string(" ") + c.keys + ctrl('Q')), 0);
        EXPECT_EQ(editorState.mode, c.mode);
        EXPECT_EQ(editorState.deltaMode, c.delta);
        EXPECT_EQ(editorState.showHidden, c.showHidden);
    }
}

TEST(CommandLoop, ZoomStepsToBothEndsAndStaysThere) {
    // From the starting zoom of 2 a press adds 1, so the 14th reaches 16 and the last two must
    // change nothing.
    const double out[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16, 16};
    for (int n = 1; n <= 16; n++) {
        runEditor(" m" + repeat("-", n) + ctrl('Q'));
        EXPECT_EQ(editorState.zoom, out[n - 1]) << n << " presses of -";
    }
    // Below 2 a press halves the zoom: the first gives 1, the seventh 1/64, and two more stay
    // there. These are all powers of two, which a double holds exactly, so comparing with
    // EXPECT_EQ is sound.
    const double in[] = {1, 0.5, 0.25, 0.125, 1.0 / 16, 1.0 / 32, 1.0 / 64, 1.0 / 64, 1.0 / 64};
    for (int n = 1; n <= 9; n++) {
        runEditor(" m" + repeat(n % 2 ? "+" : "=", n) + ctrl('Q'));
        EXPECT_EQ(editorState.zoom, in[n - 1]) << n << " presses of +";
    }
    // Presses beyond the limit must not be remembered. Nine stop at 1/64, then six doublings lead
    // to 1 and two steps of 1 to 3, eight presses in all.
    runEditor(" m" + repeat("+", 9) + repeat("-", 8) + ctrl('Q'));
    EXPECT_EQ(editorState.zoom, 3.0) << "back up through 1/64 .. 1, 2, 3";
}

TEST(CommandLoop, SelectionKeysStopAtEachModesLimits) {
    struct Case {
        const char* mode;
        // A pointer to member lets one loop body check three different selection fields.
        int EditorState::*field;
        int last;
    };
    const Case cases[] = {
        {"v", &EditorState::currentVertex, 7},
        {"l", &EditorState::currentEdge, 11},
        {"f", &EditorState::currentFace, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Three presses more than needed: with 8 vertices, ten presses from 0 must stop at 7 and
        // not wrap round.
        runEditor(std::string(" ") + c.mode + repeat("+", c.last + 3) + ctrl('Q'));
        EXPECT_EQ(editorState.*c.field, c.last);
        // The surplus presses leave no trace, so two steps back from vertex 7 give 5 at once.
        runEditor(std::string(" ") + c.mode + repeat("=", c.last + 3) + repeat("-", 2) + ctrl('Q'));
        EXPECT_EQ(editorState.*c.field, c.last - 2);
        runEditor(std::string(" ") + c.mode + "++" + repeat("-", 5) + ctrl('Q'));
        EXPECT_EQ(editorState.*c.field, 0);
    }
}

TEST(CommandLoop, BrushAndEntitySelectionFollowTheCounts) {
    startEditor();
    runLoop("b++" + ctrl('Q'));
    EXPECT_EQ(editorState.currentBrush, 0) << "no brush: the selection stays at 0";
    runLoop("e++-" + ctrl('Q'));
    EXPECT_EQ(editorState.currentEntity, 0);

    // The counts are set by hand without building any brush or entity, since the limits of the
    // selection come from the counts alone.
    editorState.brushCount = 3;
    editorState.entityCount = 2;
    runLoop("b+++++" + ctrl('Q'));
    EXPECT_EQ(editorState.currentBrush, 2);
    runLoop("e+++" + ctrl('Q'));
    EXPECT_EQ(editorState.currentEntity, 1);
    // Brush 2 is still selected from two runs earlier, the entity keys having left it alone, so
    // one step back gives 1.
    runLoop("b-" + ctrl('Q'));
    EXPECT_EQ(editorState.currentBrush, 1);
}

TEST(CommandLoop, ArrowsRotateOutsideMoveModeAndWrap) {
    struct Case {
        std::string keys;
        int yaw, pitch;
    };
    // An arrow turns by 15 degrees and angles stay from -180 to 165. For example, 22 presses right
    // give -150 + 330 = 180, which is stored as -180. The last row changes mode between arrows:
    // yaw gains 30, while up and down cancel out in pitch.
    const Case cases[] = {
        {kRight, -135, -120},
        {kLeft, -165, -120},
        {kUp, -150, -105},
        {kDown, -150, -135},
        {repeat(kRight, 22), -180, -120},          // through 165 to -180
        {repeat(kRight, 21), 165, -120},
        {repeat(kRight, 22) + kLeft, 165, -120},   // left from -180 gives 165
        {repeat(kDown, 4), -150, -180},
        {repeat(kDown, 5), -150, 165},
        {repeat(kUp, 19), -150, 165},
        {repeat(kUp, 20), -150, -180},
        {"b" + kRight + "l" + kUp + "e" + kRight + "f" + kDown, -120, -120},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(runEditor(" " + c.keys + ctrl('Q')), 0);
        EXPECT_EQ(viewAngles.yaw, c.yaw) << c.keys.size() / 2 << " keys";
        EXPECT_EQ(viewAngles.pitch, c.pitch) << c.keys.size() / 2 << " keys";
        EXPECT_EQ(editorState.panX, 320);
        EXPECT_EQ(editorState.panY, 240);
    }
}

TEST(CommandLoop, ArrowsPanOnlyInMoveMode) {
    // A press pans by 60. Two right and one left give 320 + 60 = 380; one up and three down give
    // 240 + 120 = 360.
    runEditor(" m" + kRight + kRight + kUp + kLeft + kDown + kDown + kDown + ctrl('Q'));
    EXPECT_EQ(editorState.panX, 380);
    EXPECT_EQ(editorState.panY, 360);
    EXPECT_EQ(viewAngles.yaw, -150);
    EXPECT_EQ(viewAngles.pitch, -120);
}

// However far the user pans, the pan never overflows: at the edge of the
// int range it stops, and the screen is still drawn.
TEST(CommandLoop, PanStopsAtTheEdgeOfTheIntRange) {
    struct Case {
        int panX, panY;
        std::string keys;
        int expectedX, expectedY;
    };
    // Signed overflow is undefined in C++, so the sum has to be limited before it is stored.
    // INT_MAX - 30 has room for only half a step and ends at INT_MAX, while a step back from the
    // edge is a full 60.
    const Case cases[] = {
        {INT_MAX - 30, 0, kRight, INT_MAX, 0},
        {INT_MAX - 60, 0, kRight + kRight, INT_MAX, 0},
        {INT_MAX, 0, kLeft, INT_MAX - 60, 0},
        {INT_MIN + 59, 0, kLeft, INT_MIN, 0},
        {0, INT_MIN + 1, kUp + kUp, 0, INT_MIN},
        {0, INT_MAX - 1, kDown, 0, INT_MAX},
        {INT_MAX, INT_MIN, kRight + kUp, INT_MAX, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan (" << c.panX << ", " << c.panY << ")");
        startEditor();
        // Mode and pan are set directly, because reaching the edge by keys would take about 36
        // million presses.
        editorState.mode = EditMode::Move;
        editorState.brushCount = 1;  // a brush and an entity to draw
        editorState.entityCount = 1;
        editorState.panX = c.panX;
        editorState.panY = c.panY;
        EXPECT_EQ(runLoop(c.keys + ctrl('Q')), 0);
        EXPECT_EQ(editorState.panX, c.expectedX);
        EXPECT_EQ(editorState.panY, c.expectedY);
    }
}

TEST(CommandLoop, KeysThatNoTableNamesDoNothing) {
    const std::string modes[] = {"m", "v", "l", "f", "b", "e"};
    // Extended keys arrive as two bytes. ext('A') makes sure that a letter's code in such a key is
    // not taken for the letter itself.
    const std::string idle[] = {
        ext(68), ext(133), ext(134), ext(73), ext(79), ext(81), ext(82), ext(83),
        ext(0), ext(17), ext('A'), "0", "x", "Z", "\t", "\x1b", "\x7f", "\xff", "1", "#",
    };
    for (const std::string& mode : modes) {
        for (const std::string& key : idle) {
            if (mode == "e" && key == "0") continue;  // world settings
            startEditor();
            editorState.brushCount = 2;
            brushes[0].x[0] = 5;
            runLoop(mode);
            // Taken after the mode key has run, as the change of mode would otherwise count as a
            // difference.
            Snapshot before = snapshot();
            runLoop(key + ctrl('Q'));
            EXPECT_TRUE(snapshot() == before)
                << "mode " << mode << ", key bytes " << int(uint8_t(key[0])) << " "
                << (key.size() > 1 ? int(uint8_t(key[1])) : -1);
        }
    }
}

TEST(CommandLoop, EnterInMoveModeAndZeroOutsideEntityModeDoNothing) {
    // The first character selects the mode and the rest is the key under test, which is how substr
    // splits them below.
    for (const std::string keys : {"m\r", "m0", "v0", "l0", "f0", "b0"}) {
        startEditor();
        runLoop(keys.substr(0, 1));
        Snapshot before = snapshot();
        runLoop(keys.substr(1) + ctrl('Q'));
        EXPECT_TRUE(snapshot() == before) << keys;
    }
}

TEST(CommandLoop, HiddenKeyTogglesTheCurrentFaceOrBrush) {
    startEditor();
    editorState.brushCount = 2;
    runLoop("b+h" + ctrl('Q'));
    EXPECT_EQ(brushes[1].hidden, 1);
    EXPECT_EQ(brushes[0].hidden, 0);
    // Brush 1 stays selected across the change of mode, so two steps in Face mode reach its face
    // 2.
    runLoop("f++h" + ctrl('Q'));
    EXPECT_EQ(brushes[1].faceHidden[2], 1);
    // No mode key is needed: the loop is still in Face mode from the run before, and H in the
    // other case clears the same flag.
    runLoop("H" + ctrl('Q'));
    EXPECT_EQ(brushes[1].faceHidden[2], 0);
    // Four mode letters, each followed by h. Had one of them toggled the brush, its flag would no
    // longer be 1.
    runLoop("vhmhlheh" + ctrl('Q'));
    EXPECT_EQ(brushes[1].hidden, 1) << "H acts only in Face and Brush modes";
    for (int f = 0; f < 6; f++) EXPECT_EQ(brushes[1].faceHidden[f], 0);
}

}  // namespace
