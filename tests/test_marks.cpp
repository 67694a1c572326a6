// The marked set through the command loop: the keys that mark, how the
// set is drawn, every marked operation as one undo step, the copies of
// brush entities, the texture replace and the insert of another level.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/classes.h"
#include "core/extra_keys.h"
#include "core/history.h"
#include "core/world.h"
#include "edit/brush_ops.h"
#include "files/map_export.h"
#include "files/project.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"
#include "tests/screen.h"
#include "tests/screen_text.h"
#include "view/marks.h"
#include "view/view.h"

using namespace filetest;

namespace {

// Added to the keys of most runs to leave the loop. The editor's state outlives a run, so a second
// run goes on with the marks, mode and current brush the first one left.
const std::string kQuit = ctrl('Q');
const std::string kRedo = ctrl('R');

// The fields are 16 bytes wide, the same width sameBrush compares.
void nameFaces(Brush& b, const char* name) {
    for (auto& face : b.texture) setField(face, 16, name);
}

// Six brushes: 0 and 3 inside the box (0,0,0)-(64,64,64), 3 touching its
// surface; 1 inside it but hidden; 2 one unit too high; 4 and 5 far off.
// Brush 0 is all "WALL", brush 3 has one face "wall"; brush 4 is a door's,
// brush 5 a relay's (a brush entity with an origin), and a light stands
// alone. Slots past the count hold a record of their own.
void sixBrushes() {
    // Starts the editor anew, so whatever a test sets up, such as texture lock, counts or
    // alignment, must come after this call.
    startEditor();
    useDistinctGlyphs();
    setBox(brushes[0], 0, 0, 0, 64, 64, 64);
    setBox(brushes[1], 8, 8, 8, 16, 16, 16);
    setBox(brushes[2], 0, 0, 0, 64, 64, 65);
    setBox(brushes[3], 32, 32, 32, 32, 32, 32);
    setBox(brushes[4], 500, 500, 0, 64, 16, 128);
    setBox(brushes[5], -500, -500, 0, 32, 32, 32);
    // Names every face first; the lines below then override some. WALL and wall differ in case
    // alone, and wallpaper shares their beginning, so both the case rule and the whole-name rule
    // can be tested.
    for (int i = 0; i < 6; i++) nameFaces(brushes[i], "stone");
    nameFaces(brushes[0], "WALL");
    setField(brushes[3].texture[2], 16, "wall");
    setField(brushes[5].texture[4], 16, "wallpaper");
    brushes[1].hidden = 1;
    // Fills the slots that copies and inserts will land on, so a slot not fully overwritten shows
    // in the comparison.
    for (int i = 6; i < 20; i++) setBox(brushes[i], 1000 + i, 0, 0, 8, 8, 8);
    editorState.brushCount = 6;
    Entity& door = addEntity("func_door");
    door.brushIndex = 4, door.targetname = 3, door.speed = 100;
    Entity& relay = addEntity("trigger_relay");
    // Target 3 is the door's targetname, so the level has a link of its own that an insert must
    // leave alone.
    relay.brushIndex = 5, relay.originX = 10, relay.originY = 20, relay.originZ = 30, relay.target = 3;
    Entity& light = addEntity("light");
    // The light carries brush number 4 as the door does, though it is no brush entity. An
    // operation that went by the number alone would copy the light along with the door.
    light.brushIndex = 4, light.originX = 7, light.light = 300;
    // Differs from the 5 in the part file, so an insert that took over the part's world settings
    // would be noticed.
    worldSettings.light = 77;
}

// Takes the brush by value and moves its eight corners, leaving names and flags as they were. The
// result is what a move or a copy is expected to give. The sums are made as int and cast back to
// the 16-bit fields.
Brush shifted(Brush b, int dx, int dy, int dz) {
    for (int k = 0; k < 8; k++) {
        b.x[k] = static_cast<int16_t>(b.x[k] + dx);
        b.y[k] = static_cast<int16_t>(b.y[k] + dy);
        b.z[k] = static_cast<int16_t>(b.z[k] + dz);
    }
    return b;
}

// Names compare up to their NUL: what lies behind it is no part of them.
bool sameBrush(const Brush& a, const Brush& b) {
    for (int f = 0; f < kFaceCount; f++)
        if (std::strncmp(a.texture[f], b.texture[f], 16) != 0) return false;
    // The aligned flag is not part of this comparison. Tests that care about alignment check it
    // and the alignment rows themselves.
    return std::memcmp(a.x, b.x, sizeof a.x) == 0 && std::memcmp(a.y, b.y, sizeof a.y) == 0 &&
           std::memcmp(a.z, b.z, sizeof a.z) == 0 && std::memcmp(a.faceHidden, b.faceHidden, sizeof a.faceHidden) == 0 &&
           a.hidden == b.hidden;
}

// Every field, the view scratch aside.
bool sameEntity(const Entity& a, Entity b) {
    b.viewX = a.viewX;
    b.viewY = a.viewY;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every slot's brush as it was, and no step: the keys changed no brush.
void expectSameBrushes(const std::vector<Brush>& before) {
    for (int i = 0; i < MAX_BRUSHES; i++)
        if (!sameBrush(brushes[i], before[i])) ADD_FAILURE() << "brush " << i << " changed";
    EXPECT_EQ(historyUndoable(), 0);
}

// Scans all slots, so a mark left past the brush count shows up as an extra number.
std::set<int> marks() {
    std::set<int> s;
    for (int i = 0; i < MAX_BRUSHES; i++)
        if (brushMarked(i)) s.insert(i);
    return s;
}

TEST(MarkKeys, MarkWhatEachSaysAndSkipHiddenBrushes) {
    struct Case {
        const char* name;
        std::string keys;
        std::set<int> marked;
    };
    const std::string box = numbers({0, 0, 0, 64, 64, 64});
    // A run starts on brush 0 and each + or - steps by one. In "B++++ W" the four steps reach
    // brush 4, the blank marks it, and the box then adds 0 and 3. Brush 2 is left out because its
    // top is at 65. In the last row the current face is brush 5's "wallpaper", which must not
    // bring in the brushes named "wall".
    const Case cases[] = {
        {"space marks the current brush", "B ", {0}},
        {"space again takes the mark away", "B  ", {}},
        {"space marks a hidden current brush", "B+ ", {1}},
        {"space outside Brush mode does nothing", "V F M ", {}},
        {"Ctrl-A marks every shown brush", "B" + ctrl('A'), {0, 2, 3, 4, 5}},
        {"Ctrl-N takes every mark away", "B" + ctrl('A') + ctrl('N'), {}},
        {"W marks the brushes wholly inside, the surface counting", "BW" + box, {0, 3}},
        {"W with negative sizes reaches back", "BW" + numbers({64, 64, 64, -64, -64, -64}), {0, 3}},
        {"W adds to the marks", "B++++ W" + box, {0, 3, 4}},
        {"G marks each brush with a face of the current face's name", "FG", {0, 3}},
        {"G in Brush mode, adding to the marks", "B+++++ -----G", {0, 3, 5}},
        {"a name ends at its NUL: no prefix matches", "B+++++F++++G", {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sixBrushes();
        const std::vector<Brush> before(brushes, brushes + MAX_BRUSHES);
        EXPECT_EQ(runLoop(c.keys + kQuit), 0);
        EXPECT_EQ(marks(), c.marked);
        expectSameBrushes(before);
    }
}

// Counts the frame's pixels of one colour, so the drawing tests need not know where a brush lands
// on the screen.
int countColour(int colour) {
    int n = 0;
    for (auto& row : grFrame)
        for (uint8_t p : row) n += p == colour;
    return n;
}

TEST(MarkedSet, DrawnInItsOwnColourAndCountedOnThePanel) {
    constexpr int kMarked = 199, kCurrent = 228, kOutline = 210;
    sixBrushes();
    runLoop("B");
    EXPECT_EQ(countColour(kMarked), 0);
    EXPECT_EQ(screenText(520, 440, 15), "");
    // The number of outline pixels while nothing is marked. Later a marked brush is drawn in its
    // own colour, which must bring this number down.
    const int outline = countColour(kOutline);
    // Still in Brush mode from the run before, three steps from brush 0.
    runLoop("+++ ");  // brush 3 marked, and current
    EXPECT_EQ(screenText(520, 440, 15), "Marked: 1");
    EXPECT_GT(countColour(kCurrent), 0) << "the current brush's highlight stays above the mark";
    runLoop("+");  // brush 4 current, brush 3 marked only
    EXPECT_GT(countColour(kMarked), 0);
    EXPECT_LT(countColour(kOutline), outline);
    ASSERT_EQ(extraKeyAdd(0, "_sound", 6, "doors/creak", 11), KeyRefusal::None);
    // Ctrl-A leaves out brush 1, which is hidden, so five of the six are marked. Changing to
    // Entity mode afterwards shows that the count does not depend on the mode.
    runLoop(ctrl('A') + "E");
    EXPECT_EQ(screenText(520, 440, 15), "Marked: 5") << "in every mode";
    EXPECT_EQ(screenText(405, 445, 9), "Keys: 1") << "the entity's key count beside it";
    // H toggles, and the five marked brushes were all shown, so all of them become hidden and no
    // marked pixel may be left.
    runLoop("BH");  // every marked brush hidden: drawn no more, still marked
    EXPECT_EQ(countColour(kMarked), 0);
    EXPECT_EQ(screenText(520, 440, 15), "Marked: 5");
    runLoop("S");
    EXPECT_GT(countColour(kMarked), 0) << "shown hidden brushes show their marks";
    runLoop(ctrl('N'));
    EXPECT_EQ(screenText(520, 440, 15), "");
    EXPECT_EQ(countColour(kMarked), 0);
}


// Marks brushes 1, 3 and 4 (3 current), then the operation's keys.
struct OperationCase {
    const char* name;
    std::string keys;
    // Gets every slot as it stood before the operation and compares it with the live level. It
    // runs before the undo.
    void (*check)(const std::vector<Brush>& before);
    size_t most;  // the bytes the step may cost: what changed, not the level
};

// Brush 1 is hidden and moves all the same: the mark decides, not whether the brush is shown.
// Brushes 0, 2 and 5 must stay exactly as they were.
void checkMove(const std::vector<Brush>& before) {
    for (int i = 0; i < 6; i++) {
        const bool moved = i == 1 || i == 3 || i == 4;
        EXPECT_TRUE(sameBrush(brushes[i], moved ? shifted(before[i], 5, -6, 7) : before[i])) << i;
    }
}

void checkCopy(const std::vector<Brush>& before) {
    ASSERT_EQ(editorState.brushCount, 9);
    // Copies follow slot order: brush 1 goes to slot 6, 3 to 7 and 4 to 8.
    const int sources[] = {1, 3, 4};
    for (int j = 0; j < 3; j++) {
        Brush expected = shifted(before[sources[j]], 5, -6, 7);
        expected.hidden = before[6 + j].hidden;  // a copy keeps the slot's flag, as a single copy does
        EXPECT_TRUE(sameBrush(brushes[6 + j], expected)) << j;
    }
    EXPECT_EQ(marks(), (std::set<int>{6, 7, 8})) << "the copies are the marked set";
    // The door's brush 4 was copied to 8: the door with it, its light not.
    ASSERT_EQ(editorState.entityCount, 4);
    Entity door = entities[0];
    door.brushIndex = 8;
    // The copied door differs from the first in its brush number alone: it keeps targetname 3, and
    // its origin fields do not move with the offset. The relay's origin does, as the single copy
    // test shows.
    EXPECT_TRUE(sameEntity(entities[3], door));
}

void checkDelete(const std::vector<Brush>& before) {
    ASSERT_EQ(editorState.brushCount, 3);
    // The brushes left over close the gaps in order: 0, 2 and 5 end up in slots 0, 1 and 2. Both
    // ties below drop by three, one for each deleted brush: the door's from 4 to 1, the relay's
    // from 5 to 2.
    const int kept[] = {0, 2, 5};
    for (int j = 0; j < 3; j++) EXPECT_TRUE(sameBrush(brushes[j], before[kept[j]])) << j;
    EXPECT_EQ(marks(), std::set<int>{});
    EXPECT_EQ(entities[0].brushIndex, 1u) << "the door follows its deleted brush as a single delete leaves it";
    EXPECT_EQ(entities[1].brushIndex, 2u) << "the relay stays with brush 5, now 2";
}

void checkTexture(const std::vector<Brush>& before) {
    for (int i = 0; i < 6; i++) {
        Brush expected = before[i];
        if (i == 1 || i == 3 || i == 4) nameFaces(expected, "metal");
        EXPECT_TRUE(sameBrush(brushes[i], expected)) << i;
    }
}

void checkHide(const std::vector<Brush>& before) {
    for (int i = 0; i < 6; i++) {
        Brush expected = before[i];
        // Each flag is turned on its own, not set to one common value: brush 1 was hidden and is
        // now shown, while 3 and 4 become hidden.
        if (i == 1 || i == 3 || i == 4) expected.hidden = expected.hidden ? 0 : 1;
        EXPECT_TRUE(sameBrush(brushes[i], expected)) << i;
    }
    EXPECT_EQ(marks(), (std::set<int>{1, 3, 4})) << "hidden brushes keep their marks";
}

void checkReplace(const std::vector<Brush>& before) {
    for (int i = 0; i < 6; i++) {
        Brush expected = before[i];
        // Asking for WALL finds the one face named "wall" on brush 3, so case does not count. That
        // brush's other faces keep "stone".
        if (i == 3) setField(expected.texture[2], 16, "metal");  // brush 0 is not marked
        EXPECT_TRUE(sameBrush(brushes[i], expected)) << i;
    }
}

TEST(MarkedOperations, EachActsOnEveryMarkedBrushAsOneUndoStep) {
    // D turns on the delta that Enter and C need. The blank at the end of the R row is for the
    // message that gives the count.
    const OperationCase cases[] = {
        {"Enter moves by the delta", "D\r" + numbers({5, -6, 7}), checkMove, 512},
        {"C copies by the offset", "DC" + numbers({5, -6, 7}), checkCopy, 1024},
        {"! deletes after asking", "!Y", checkDelete, 2048},
        {"T names every face", "Tmetal\r", checkTexture, 512},
        {"H toggles each one's flag", "H", checkHide, 256},
        {"R replaces on the marked brushes only", "RWALL\rmetal\r ", checkReplace, 256},
    };
    struct SelfCheck {
        // Switched off in the destructor because a failed ASSERT returns from the test at once.
        // The self check would otherwise stay on for the tests that follow.
        SelfCheck() { historySelfCheck(true); }
        ~SelfCheck() { historySelfCheck(false); }
    };
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.name);
        sixBrushes();
        const SelfCheck check;
        // Steps to brush 1 and marks it, two on to 3, one on to 4, then back one, so that 3 is
        // current. The marks are made in a run of their own, so the snapshots below already
        // include whatever that run changed.
        ASSERT_EQ(runLoop("B+ ++ + -" + kQuit), 0);
        ASSERT_EQ(marks(), (std::set<int>{1, 3, 4}));
        const std::vector<Brush> before(brushes, brushes + MAX_BRUSHES);
        const Snapshot level = levelSnapshot();
        ASSERT_EQ(runLoop(c.keys + kQuit), 0);
        c.check(before);
        const Snapshot after = levelSnapshot();
        // Three brushes changed, yet one step: a single U must bring the whole level back.
        EXPECT_EQ(historyUndoable(), 1);
        EXPECT_LE(historyLastStepBytes(), c.most);
        ASSERT_EQ(runLoop("U" + kQuit), 0);
        EXPECT_EQ(firstDifference(levelSnapshot(), level), "") << "after undo";
        ASSERT_EQ(runLoop(kRedo + kQuit), 0);
        EXPECT_EQ(firstDifference(levelSnapshot(), after), "") << "after redo";
        EXPECT_STREQ(historySelfCheckFailure(), "");
    }
}

TEST(MarkedOperations, EnterAndCopyNeedDeltaAndTheDeleteCanBeDeclined) {
    // The first two rows lack the D that turns on the delta, so neither may do anything. The other
    // two open the question and answer no, by N and by Esc.
    for (const std::string& keys : std::vector<std::string>{"\r", "C", "!N", "!" + kEsc}) {
        SCOPED_TRACE(keys);
        sixBrushes();
        runLoop("B+ ++ " + kQuit);
        const Snapshot level = levelSnapshot();
        RecordedRun run = runLoopRecorded(keys + kQuit);
        EXPECT_EQ(firstDifference(levelSnapshot(), level), "");
        EXPECT_EQ(historyUndoable(), 0);
        if (keys[0] == '!') {
            // The second moment is the screen after the first key, the question itself. Two
            // brushes, 1 and 3, are marked.
            EXPECT_EQ(run.moments[1].prompt, "Delete 2 brushes? (Y/N)");
        }
    }
}

// The brushes and entities a run of single deletes from the last marked
// brush to the first leaves, for every entity tie there is.
TEST(MarkedOperations, DeleteLeavesWhatDeletingEachAloneLeaves) {
    // Builds the same level twice, once for the single deletes and once for the marked one. Sizes
    // and positions differ from brush to brush, so a swapped pair would not pass for equal.
    auto level = [] {
        startEditor();
        for (int i = 0; i < 12; i++) setBox(brushes[i], i * 100, 0, 0, 10 + i, 10, 10);
        editorState.brushCount = 12;
        // Ties on deleted brushes, between them, on the last brush, just past it, far past it and
        // at the top of the unsigned range, where arithmetic on the number could wrap.
        const uint32_t ties[] = {0, 1, 2, 3, 5, 6, 9, 10, 11, 12, 40, UINT32_MAX, UINT32_MAX - 3};
        for (uint32_t t : ties) addEntity(t % 2 ? "func_door" : "func_wall").brushIndex = t;
        editorState.currentBrush = 11;
    };
    // Holds the first brush, the last one and two neighbours, the places where closing the gaps is
    // easiest to get wrong. It must stay in rising order, since the loop walks it backwards.
    const std::vector<int> deleted = {0, 2, 3, 6, 11};
    level();
    // From the last to the first, so the numbers still to come keep meaning the same brushes.
    // Deleting 2 first would move brush 3 into its slot, and the next delete would take a
    // different one.
    for (auto it = deleted.rbegin(); it != deleted.rend(); ++it) {
        editorState.currentBrush = *it;
        deleteBrush();
    }
    editorState.currentBrush = 11;
    const std::vector<Brush> aloneBrushes(brushes, brushes + MAX_BRUSHES);
    const std::vector<Entity> aloneEntities(entities, entities + MAX_ENTITIES);
    const int aloneCount = editorState.brushCount;

    level();
    for (int d : deleted) setBrushMark(d, true);
    ASSERT_EQ(runLoop("B!Y" + kQuit), 0);
    ASSERT_EQ(editorState.brushCount, aloneCount);
    for (int i = 0; i < aloneCount; i++) EXPECT_TRUE(sameBrush(brushes[i], aloneBrushes[i])) << i;
    for (int i = 0; i < editorState.entityCount; i++) EXPECT_EQ(entities[i].brushIndex, aloneEntities[i].brushIndex) << i;
    // The current brush was 11 and is gone, with 7 left, so the last one, 6, becomes current.
    EXPECT_EQ(editorState.currentBrush, aloneCount - 1);
}

TEST(Copy, OfTheCurrentBrushAloneTakesItsBrushEntitiesWithIt) {
    sixBrushes();
    // No brush is marked, so C acts on the current one, five steps from brush 0.
    ASSERT_EQ(runLoop("BD+++++C" + numbers({1, 2, 3}) + kQuit), 0);  // the relay's brush 5
    ASSERT_EQ(editorState.brushCount, 7);
    ASSERT_EQ(editorState.entityCount, 4);
    Entity relay = entities[1];
    relay.brushIndex = 6;
    relay.originX += 1, relay.originY += 2, relay.originZ += 3;
    EXPECT_TRUE(sameEntity(entities[3], relay)) << "tied to the copy, its origin moved with it";
    EXPECT_EQ(marks(), std::set<int>{}) << "a single copy marks nothing";
    EXPECT_EQ(editorState.currentBrush, 6) << "the copy is the brush to work on next";
    // One U takes away both the copied brush and the copied relay.
    ASSERT_EQ(runLoop("U" + kQuit), 0);
    EXPECT_EQ(editorState.entityCount, 3);
    EXPECT_EQ(editorState.brushCount, 6);
}

TEST(Copy, ThatDoesNotFitIsRefusedWholeBeforeAnyPrompt) {
    struct Case {
        const char* name;
        int brushCount, entityCount;
        const char* message;
    };
    // In the first row three brushes are marked and two slots are free. In the second the brushes
    // would fit, but the door tied to brush 4 needs an entity slot and none is left.
    const Case cases[] = {
        {"brushes", MAX_BRUSHES - 2, 3, "Too many brushes!"},
        {"entities", 6, MAX_ENTITIES, "Too many entities!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sixBrushes();
        runLoop("BD+ ++ + " + kQuit);  // brushes 1, 3 and 4 marked, the door's among them
        editorState.brushCount = c.brushCount;
        editorState.entityCount = c.entityCount;
        const Snapshot level = levelSnapshot();
        RecordedRun run = runLoopRecorded("C1\r" + kQuit);
        // The message must be there right after C, before a number is asked for. Had the prompt
        // for the offset come first, it would stand here instead and take the 1 and Enter.
        EXPECT_EQ(run.moments[1].prompt, c.message);
        EXPECT_EQ(firstDifference(levelSnapshot(), level), "");
        EXPECT_EQ(historyUndoable(), 0);
    }
}

// A brush entity's copy takes every one of its extra keys: where the key
// pool cannot hold them all, the copy is refused whole, not made with
// keys left out.
TEST(Copy, ThatTheKeyPoolCannotHoldIsRefusedWhole) {
    sixBrushes();
    runLoop("BD+ ++ + " + kQuit);  // brushes 1, 3 and 4 marked, the door's among them
    ASSERT_EQ(extraKeyAdd(0, "_sound", 6, "doors/creak", 11), KeyRefusal::None);
    // Other entities' keys fill the pool to within a few bytes.
    for (int i = 0; i < 40; i++) addEntity("info_null");
    // Starts with the first info_null, just after the three entities of sixBrushes. The key
    // counter runs on across owners, so no name is used twice.
    int owner = 3, keys = 0;
    // Large values fill most of the pool and smaller ones the rest. At the end not even a short
    // name with a one-character value fits, so the door's _sound with its 11 characters cannot fit
    // either.
    for (size_t size : {size_t{1000}, size_t{100}, size_t{10}, size_t{1}}) {
        const std::string value(size, 'v');
        for (;;) {
            char key[16];
            std::snprintf(key, sizeof key, "k%d", keys++);
            KeyRefusal r = extraKeyAdd(owner, key, std::strlen(key), value.data(), value.size());
            // A full entity is not a full pool: the next entity takes over and the loop goes on.
            // Any other refusal ends this size.
            if (r == KeyRefusal::TooManyKeys) owner++;
            else if (r != KeyRefusal::None) break;
        }
    }
    // Shows that filling stopped for want of room in the pool and not for want of entities to own
    // the keys.
    ASSERT_LT(owner, editorState.entityCount);
    const Snapshot level = levelSnapshot();
    RecordedRun run = runLoopRecorded("C1\r" + kQuit);
    EXPECT_EQ(run.moments[1].prompt, "No room for the keys!");
    EXPECT_EQ(firstDifference(levelSnapshot(), level), "");
    EXPECT_EQ(historyUndoable(), 0);
}

TEST(Replace, EveryFaceWithTheNameOrTheMarkedOnesAndSaysHowMany) {
    struct Case {
        const char* name;
        std::string keys;
        const char* message;
        int changed;  // faces named "metal" afterwards
    };
    // The counts follow from six brushes of six faces. Eight is brush 0's six WALL faces, the one
    // "wall" on brush 3 and the "Wall" set below on hidden brush 1. Of 36 faces, those eight and
    // the "wallpaper" face are not "stone", which leaves 27.
    const Case cases[] = {
        {"every brush, hidden ones too, the case aside", "Rwall\rmetal\r", "Faces changed: 8", 8},
        {"an empty Find takes the current face's name", "BR\rmetal\r", "Faces changed: 8", 8},
        {"only the marked brushes", "B+++ Rwall\rmetal\r", "Faces changed: 1", 1},
        {"in any mode", "VRstone\rmetal\r", "Faces changed: 27", 27},
        {"a name no face has", "Rwal\rmetal\r", "No face has that texture!", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sixBrushes();
        setField(brushes[1].texture[0], 16, "Wall");
        RecordedRun run = runLoopRecorded(c.keys + "x" + kQuit);
        ASSERT_GE(run.moments.size(), 2u);
        // The last moment belongs to the quit key and the one before it to x, so the message is
        // read where x is about to be taken.
        EXPECT_EQ(run.moments[run.moments.size() - 2].prompt, c.message);
        int metal = 0;
        for (int i = 0; i < 6; i++)
            for (auto& face : brushes[i].texture) metal += std::strcmp(face, "metal") == 0;
        EXPECT_EQ(metal, c.changed);
        // A replace that finds nothing must leave no empty step behind.
        EXPECT_EQ(historyUndoable(), c.changed > 0 ? 1 : 0);
    }
}

// ---- insert ----

class Insert : public InTempDirTest {};

// The part: two brushes, a door tied to the second and a button whose
// target is the door's name 3; the world settings its own.
void savePart(const char* name) {
    startEditor();
    setBox(brushes[0], 0, 0, 0, 16, 16, 16);
    setBox(brushes[1], 100, 0, 0, 32, 8, 64);
    nameFaces(brushes[1], "door");
    editorState.brushCount = 2;
    Entity& door = addEntity("func_door");
    door.brushIndex = 1, door.targetname = 3, door.speed = 50;
    Entity& button = addEntity("func_button");
    button.brushIndex = 0, button.target = 3;
    Entity& light = addEntity("light");
    light.originX = 1, light.originY = 2, light.originZ = 3, light.light = 200;
    worldSettings.light = 5;
    ASSERT_TRUE(saveProjectFile(name));
}

TEST_F(Insert, AddsTheOtherLevelAtTheOffsetAsOneStep) {
    for (const char* file : {"part.brx", "part.map"}) {
        SCOPED_TRACE(file);
        savePart("part.brx");
        if (std::string(file) == "part.map") {
            ASSERT_TRUE(exportMapFile("part.map"));
        }
        // Must be copied before sixBrushes overwrites the same slots.
        const std::vector<Brush> part(brushes, brushes + 2);
        sixBrushes();
        const Snapshot level = levelSnapshot();
        const WorldSettings world = worldSettings;
        ASSERT_EQ(runLoop("I" + std::string(file) + "\r" + numbers({10, 20, 30}) + kQuit), 0);
        ASSERT_EQ(editorState.brushCount, 8);
        ASSERT_EQ(editorState.entityCount, 6);
        // A map lists each entity's brushes with it: the order may differ.
        ASSERT_GE(entities[3].brushIndex, 6u);
        ASSERT_GE(entities[4].brushIndex, 6u);
        // Goes through the entity's own tie instead of a fixed slot, so it holds for both file
        // kinds and also proves that the tie was renumbered.
        EXPECT_TRUE(sameBrush(brushes[entities[3].brushIndex], shifted(part[1], 10, 20, 30))) << "the door keeps its own brush";
        EXPECT_TRUE(sameBrush(brushes[entities[4].brushIndex], shifted(part[0], 10, 20, 30)));
        // Both levels use the name 3, so the part's becomes 4, on the door and on the button that
        // targets it. Without this the level's relay would set off the new door too.
        EXPECT_EQ(entities[3].targetname, 4u) << "past the level's own name 3";
        EXPECT_EQ(entities[4].target, 4u) << "and still the door's";
        EXPECT_EQ(entities[0].targetname, 3u);
        // The light stood at 1, 2, 3 and the offset is 10, 20, 30, so x is 11 and z is 33.
        EXPECT_EQ(entities[5].originX, 11);
        EXPECT_EQ(entities[5].originZ, 33);
        EXPECT_EQ(std::memcmp(&worldSettings, &world, sizeof world), 0) << "its world settings are not taken";
        EXPECT_EQ(marks(), (std::set<int>{6, 7}));
        EXPECT_EQ(historyUndoable(), 1);
        ASSERT_EQ(runLoop("U" + kQuit), 0);
        EXPECT_EQ(firstDifference(levelSnapshot(), level), "");
    }
}

TEST_F(Insert, WhatDoesNotFitOrCannotBeReadLeavesTheLevelUntouched) {
    savePart("part.brx");
    writeBytes("bad.brx", {1, 2, 3});
    writeBytes("bad.map", {'{', '"', 'x'});
    writeBytes("part.txt", {'{', '}'});
    struct Case {
        const char* file;
        int brushCount;
        const char* message;
    };
    // The last row leaves one free slot for a part of two brushes, so it must be refused whole
    // rather than filled halfway.
    const Case cases[] = {
        {"none.brx", 6, "File not found!"},
        {"bad.brx", 6, "Bad level file!"},
        {"bad.map", 6, "Bad level file!"},
        {"part.txt", 6, "Not a .brx or .map!"},
        {"part.brx", MAX_BRUSHES - 1, "Too many for a level!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        sixBrushes();
        editorState.brushCount = c.brushCount;
        const Snapshot level = levelSnapshot();
        RecordedRun run = runLoopRecorded("I" + std::string(c.file) + "\r" + numbers({1, 2, 3}) + "x" + kQuit);
        ASSERT_GE(run.moments.size(), 2u);
        // Read at the last moment but one, after the file name and the three numbers have been
        // typed.
        EXPECT_EQ(run.moments[run.moments.size() - 2].prompt, c.message);
        EXPECT_EQ(firstDifference(levelSnapshot(), level), "");
        EXPECT_EQ(historyUndoable(), 0);
    }
}

TEST_F(Insert, KeepsUnsavedWorkInTheRecoveryFileFirst) {
    savePart("part.brx");
    sixBrushes();
    // Hiding a brush is a change that has not been saved. The check below shows that it alone
    // writes no recovery file, so the file found later comes from the insert.
    ASSERT_EQ(runLoop("BH" + kQuit), 0);
    ASSERT_FALSE(std::filesystem::exists("autosave.brx"));
    ASSERT_EQ(runLoop("Ipart.brx\r" + numbers({0, 0, 0}) + kQuit), 0);
    ASSERT_TRUE(std::filesystem::exists("autosave.brx"));
    // Loading replaces the level in memory, so the count below is that of the recovery file and
    // not the eight brushes after the insert.
    ASSERT_EQ(loadProjectFile("autosave.brx").status, LoadStatus::Loaded);
    EXPECT_EQ(editorState.brushCount, 6) << "the level as it stood before the insert";
}

// ---- marks are the view's ----

TEST_F(Insert, MarksAreNotSavedAndALoadOrACountChangingUndoClearsThem) {
    sixBrushes();
    // Saved before anything is marked, as the bytes the marked level's file must match.
    ASSERT_TRUE(saveProjectFile("plain.brx"));
    ASSERT_EQ(runLoop("B" + ctrl('A') + ctrl('S') + "marked\r" + kQuit), 0);
    EXPECT_EQ(readBytes("marked.brx"), readBytes("plain.brx"));
    EXPECT_EQ(runLoop(ctrl('L') + "plain\r" + kQuit), 0);
    EXPECT_EQ(marks(), std::set<int>{});

    // The copies take slots 6 to 10 and become the marked set, and the undo then empties those
    // slots. Marks kept there would fall on whatever brush is added next.
    ASSERT_EQ(runLoop(ctrl('A') + "DC" + numbers({1, 1, 1}) + "U" + kQuit), 0);
    EXPECT_EQ(marks(), std::set<int>{}) << "the copies went, and no mark may land on another brush";
    // Delta is still on from the run before, so Enter moves the marked brushes without another D.
    ASSERT_EQ(runLoop(ctrl('A') + "\r" + numbers({1, 1, 1}) + "U" + kQuit), 0);
    EXPECT_EQ(marks(), (std::set<int>{0, 2, 3, 4, 5})) << "an undo that moves no slot leaves the marks";
    ASSERT_EQ(runLoop("A" + numbers({0, 0, 0, 8, 8, 8}) + kQuit), 0);
    // Slot 6 held a marked copy earlier in this test.
    EXPECT_FALSE(brushMarked(6)) << "a new brush starts unmarked";
}

// ---- alignment, texture lock and extra keys ----

bool sameAlignRow(int a, int b) { return std::memcmp(brushAlign[a], brushAlign[b], sizeof brushAlign[a]) == 0; }

struct SelfChecked {
    SelfChecked() { historySelfCheck(true); }
    ~SelfChecked() { historySelfCheck(false); }
};

// The marked copy, delete and move carry each brush's own alignment as the
// single ones do, and a move under texture lock shifts it as the single
// move does; every step comes back whole.
TEST(MarkedOperations, CarryTheAlignmentAndFollowTheTextureLock) {
    sixBrushes();
    ownAlign(3)[2].shiftS = 5;
    ownAlign(3)[4].rotate = 30;
    {
        // The block ends the check before the next sixBrushes starts a new level.
        const SelfChecked check;
        // Brush 3 is marked first and brush 1 second, yet the copies follow slot order: 1 goes to
        // slot 6 and 3 to slot 7.
        ASSERT_EQ(runLoop("B+++ -- DC" + numbers({64, 0, 0}) + kQuit), 0);  // brushes 1 and 3 marked
        ASSERT_EQ(editorState.brushCount, 8);
        EXPECT_EQ(brushes[7].aligned, 1);
        EXPECT_TRUE(sameAlignRow(7, 3)) << "the copy of brush 3 lies as it does";
        EXPECT_EQ(brushes[6].aligned, 0);
        ASSERT_EQ(runLoop("U" + kRedo + kQuit), 0);
        EXPECT_STREQ(historySelfCheckFailure(), "");
    }

    sixBrushes();
    ownAlign(3)[2].shiftS = 5;
    // Kept outside the editor because slot 3 holds brush 5 after the delete. The undo has to put
    // the old row back there.
    FaceAlign row[6];
    std::memcpy(row, brushAlign[3], sizeof row);
    {
        const SelfChecked check;
        ASSERT_EQ(runLoop("B+ ++ !Y" + kQuit), 0);  // brushes 1 and 3 marked... and deleted
        ASSERT_EQ(editorState.brushCount, 4);
        EXPECT_EQ(brushes[1].aligned, 0) << "brush 2 moved down without alignment";
        ASSERT_EQ(runLoop("U" + kQuit), 0);
        EXPECT_EQ(std::memcmp(brushAlign[3], row, sizeof row), 0);
        EXPECT_STREQ(historySelfCheckFailure(), "");
    }

    // A single move under texture lock is the oracle for the marked one.
    sixBrushes();
    // Set after sixBrushes, which starts the editor anew. The same holds for the second level
    // below.
    editorState.textureLock = 1;
    ASSERT_EQ(runLoop("BD+++\r" + numbers({0, 48, 0}) + kQuit), 0);
    std::memcpy(row, brushAlign[3], sizeof row);
    ASSERT_EQ(brushes[3].aligned, 1) << "the lock gave the brush alignment of its own";
    sixBrushes();
    editorState.textureLock = 1;
    {
        const SelfChecked check;
        // Brush 2 is current and brush 3 marked, so the alignment can match only if the lock
        // follows the mark and not the current brush.
        ASSERT_EQ(runLoop("BD+++ -\r" + numbers({0, 48, 0}) + kQuit), 0);  // brush 3 marked, 2 current
        EXPECT_EQ(brushes[3].aligned, 1);
        EXPECT_EQ(std::memcmp(brushAlign[3], row, sizeof row), 0);
        ASSERT_EQ(runLoop("U" + kRedo + kQuit), 0);
        EXPECT_STREQ(historySelfCheckFailure(), "");
    }
}

TEST_F(Insert, BringsThePartsAlignmentAndEntityKeysButNotItsWorldKeys) {
    savePart("part.brx");  // the part as saved, then aligned and keyed below
    // The level in memory is still the part, so these changes go into it and the second save
    // writes over the first file. Brush 1 gets alignment, the light a key, and the world a key
    // that must stay behind.
    ownAlign(1)[0].scaleS = 2;
    ASSERT_EQ(extraKeyAdd(2, "_color", 6, "1 0 0", 5), KeyRefusal::None);
    ASSERT_EQ(extraKeyAdd(EXTRA_WORLD, "_sky", 4, "night", 5), KeyRefusal::None);
    ASSERT_TRUE(saveProjectFile("part.brx"));
    sixBrushes();
    // The level has keys of its own on entity 0 and on the world, so the insert can be seen
    // neither to drop them nor to mix the part's keys in with them.
    ASSERT_EQ(extraKeyAdd(0, "_speedup", 8, "2", 1), KeyRefusal::None);
    ASSERT_EQ(extraKeyAdd(EXTRA_WORLD, "_fog", 4, "0.1", 3), KeyRefusal::None);
    const SelfChecked check;
    ASSERT_EQ(runLoop("Ipart.brx\r" + numbers({0, 0, 0}) + kQuit), 0);
    ASSERT_EQ(editorState.brushCount, 8);
    // The part's brush 1 lands in slot 7, after the level's six, and its alignment row has to move
    // with it. In the same way its entity 2 becomes entity 5, after the level's three.
    EXPECT_EQ(brushes[7].aligned, 1);
    EXPECT_EQ(brushAlign[7][0].scaleS, 2.0f);
    ASSERT_EQ(extraKeyCount(5), 1) << "the part's light is entity 5 now";
    EXPECT_STREQ(extraKeyAt(5, 0).key, "_color");
    ASSERT_EQ(extraKeyCount(0), 1);
    EXPECT_STREQ(extraKeyAt(0, 0).key, "_speedup");
    ASSERT_EQ(extraKeyCount(EXTRA_WORLD), 1) << "the world keeps its own keys only";
    EXPECT_STREQ(extraKeyAt(EXTRA_WORLD, 0).key, "_fog");
    ASSERT_EQ(runLoop("U" + kRedo + kQuit), 0);
    EXPECT_STREQ(historySelfCheckFailure(), "");
}

}  // namespace
