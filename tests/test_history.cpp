// Undo and redo: every kind of change through the real loop comes back
// byte for byte, keys that change nothing record nothing, the walk through
// the steps, the two messages, the bounds and the saved-state mark.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/classes.h"
#include "core/history.h"
#include "core/world.h"
#include "files/project.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"
#include "tests/screen_text.h"

namespace {

using filetest::InTempDirTest;

const std::string kQuit = ctrl('Q');
const std::string kRedo = ctrl('R');

// Distinct records in every slot, also beyond the counts, so a slot put
// back from the wrong place, or not put back, shows. A quarter of the
// entities are tied to brush 0, the others to brushes all over the level.
void makeLevel(int brushCount, int entityCount) {
    startEditor();
    for (int i = 0; i < MAX_BRUSHES; i++) {
        Brush& b = brushes[i];
        setBox(b, (i % 100) * 64 - 3200, (i / 100) * 64 - 3200, (i % 7) * 16, 32 + i % 5, 32 + i % 3, 16 + i % 11);
        for (int f = 0; f < kFaceCount; f++) std::snprintf(b.texture[f], 16, "t%d_%d", i % 17, f);
        b.faceHidden[i % kFaceCount] = static_cast<uint16_t>(i % 2);
        b.hidden = i % 5 == 0;
    }
    for (int i = 0; i < MAX_ENTITIES; i++) {
        Entity& e = entities[i];
        e.classIndex = static_cast<uint16_t>(i % ENTITY_CLASS_COUNT);
        e.originX = i * 16;
        e.originY = -i * 8;
        e.originZ = i % 64;
        e.angle = static_cast<int16_t>(i % 360);
        e.light = static_cast<uint16_t>(i);
        e.brushIndex = i % 4 == 0 ? 0 : static_cast<uint32_t>(i * 7);
        std::snprintf(e.message, sizeof e.message, "entity %d", i);
    }
    EditorState& s = editorState;
    s.brushCount = brushCount;
    s.entityCount = entityCount;
    s.currentBrush = 5;
    s.currentEntity = 7;  // a class with an origin and nothing else
    s.currentVertex = 3;
    s.currentEdge = 4;
    s.currentFace = 2;
}

// A level with room for one more brush and entity, and a full one.
void roomyLevel() { makeLevel(MAX_BRUSHES - 1, MAX_ENTITIES - 1); }
void fullLevel() { makeLevel(MAX_BRUSHES, MAX_ENTITIES); }

// A project file that differs from the level in a few records, the world
// settings and the counts; the test runs in its own directory.
void fileToLoad() {
    fullLevel();
    brushes[3].x[0] = 999;
    entities[2].originZ = -77;
    setField(worldSettings.message, sizeof worldSettings.message, "another level");
    editorState.brushCount = 4000;
    editorState.entityCount = 300;
    ASSERT_TRUE(saveProjectFile("lvl.brx"));
    fullLevel();
}

// A file of another level that fails its checks only at its last byte.
void shortFileToLoad() {
    fullLevel();
    brushes[3].x[0] = 999;
    ASSERT_TRUE(saveProjectFile("short.brx"));
    std::vector<uint8_t> bytes = filetest::readBytes("short.brx");
    bytes.pop_back();
    filetest::writeBytes("short.brx", bytes);
    fullLevel();
}

constexpr size_t kOneBrush = sizeof(Brush) + 128;
constexpr size_t kOneEntity = sizeof(Entity) + 128;
// A brush delete also notes which entities' brushIndex went down.
constexpr size_t kBrushDelete = kOneBrush + MAX_ENTITIES / 8 + 32;
constexpr size_t kWorld = sizeof(WorldSettings) + 128;
constexpr size_t kWholeLevel = sizeof brushes + sizeof entities + (size_t{1} << 20);

struct StepCase {
    const char* name;
    void (*level)();
    int brush;  // the current brush
    std::string keys;
    size_t most;  // the bytes the step may cost
};

class UndoSteps : public InTempDirTest {};

TEST_F(UndoSteps, EveryKindOfStepComesBackByteForByte) {
    const StepCase cases[] = {
        {"add (U then pressed in Move mode)", roomyLevel, 5, "MA" + numbers({10, 20, 30, 40, -50, 60}), kOneBrush},
        {"copy", roomyLevel, 5, "BDC" + numbers({8, 0, -8}), kOneBrush},
        {"delete brush 0 of a full level", fullLevel, 0, "B!", kBrushDelete},
        {"delete a brush in the middle", fullLevel, 5000, "B!", kBrushDelete},
        {"delete the last brush", fullLevel, MAX_BRUSHES - 1, "B!", kBrushDelete},
        {"set a corner", fullLevel, 5, "V\r" + numbers({100, -200, 300}), kOneBrush},
        {"move a corner", fullLevel, 5, "VD\r" + numbers({5, 5, 5}), kOneBrush},
        {"move an edge", fullLevel, 5, "LD\r" + numbers({1, 2, 3}), kOneBrush},
        {"move a face", fullLevel, 5, "FD\r" + numbers({1, 2, 3}), kOneBrush},
        {"move a brush", fullLevel, 5, "BD\r" + numbers({1, 2, 3}), kOneBrush},
        {"texture of a face", fullLevel, 5, "FTwall\r", kOneBrush},
        {"texture of a brush", fullLevel, 5, "BTwall\r", kOneBrush},
        {"hide a face", fullLevel, 5, "FH", kOneBrush},
        {"show a brush", fullLevel, 5, "BH", kOneBrush},
        {"create an entity", roomyLevel, 5, "EC" + kRight + kRight + kRight + "\r" + numbers({1, 2, 3}), kOneEntity},
        {"edit an entity", fullLevel, 5, "E\r9\r\r\r", kOneEntity},
        {"move an entity", fullLevel, 5, "ED\r" + numbers({1, 2, 3}), kOneEntity},
        {"delete an entity (the later ones shift)", fullLevel, 5, "E!", kOneEntity},
        {"world settings", fullLevel, 5, "E0x.wad\r\r" + numbers({1}) + "\r\r", kWorld},
        {"load", fileToLoad, 5, ctrl('L') + "lvl\r", kWholeLevel},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.level();
        editorState.currentBrush = c.brush;
        const Snapshot before = levelSnapshot();
        ASSERT_EQ(runLoop(c.keys + kQuit), 0);
        const Snapshot after = levelSnapshot();
        ASSERT_NE(firstDifference(before, after), "") << "the keys changed nothing";
        EXPECT_EQ(historyUndoable(), 1);
        EXPECT_LE(historyLastStepBytes(), c.most);
        ASSERT_EQ(runLoop("U" + kQuit), 0);
        EXPECT_EQ(firstDifference(levelSnapshot(), before), "") << "after undo";
        ASSERT_EQ(runLoop(kRedo + kQuit), 0);
        EXPECT_EQ(firstDifference(levelSnapshot(), after), "") << "after redo";
        EXPECT_EQ(historyRedoable(), 0);
    }
}

// A load keeps each changed part of a brush on its own: every kind of
// part alone, all of them in one brush, the last brush of a short last
// run, with an entity and the world settings; the file holds one brush
// less, so the last slot stays as it was.
TEST_F(UndoSteps, ALoadComesBackPartByPartAndTheViewScratchStays) {
    struct PartChange {
        const char* part;
        int brush;
        void (*change)(Brush&);
    };
    const PartChange changes[] = {
        {"x", 0, [](Brush& b) { b.x[7]++; }},
        {"y", 17, [](Brush& b) { b.y[0] -= 3; }},
        {"z", 33, [](Brush& b) { b.z[4] = -2000; }},
        {"a face flag", 50, [](Brush& b) { b.faceHidden[5] ^= 1; }},
        {"the first texture", 60, [](Brush& b) { b.texture[0][15] = 'q'; }},
        {"the last texture", 65, [](Brush& b) { b.texture[5][0] = 'q'; }},
        {"the hidden flag", 80, [](Brush& b) { b.hidden ^= 1; }},
        {"every part", 100,
         [](Brush& b) {
             setBox(b, 1, 2, 3, 40, 50, 60);
             for (int f = 0; f < kFaceCount; f++) {
                 b.faceHidden[f] ^= 1;
                 std::snprintf(b.texture[f], 16, "other%d", f);
             }
             b.hidden ^= 1;
         }},
        {"the last brush of the file", MAX_BRUSHES - 2, [](Brush& b) { b.y[3]++; }},
    };
    fullLevel();
    for (const PartChange& c : changes) c.change(brushes[c.brush]);
    for (int f = 1; f < kFaceCount - 1; f++) brushes[61 + f].texture[f][3] ^= 1;
    entities[500].angle = 45;
    setField(worldSettings.wad, sizeof worldSettings.wad, "x.wad");
    editorState.brushCount = MAX_BRUSHES - 1;
    ASSERT_TRUE(saveProjectFile("parts.brx"));
    const Snapshot saved = levelSnapshot();
    fullLevel();
    const Snapshot before = levelSnapshot();
    ASSERT_EQ(runLoop(ctrl('L') + "parts\r" + kQuit), 0);
    const Snapshot after = levelSnapshot();
    EXPECT_EQ(firstDifference(after, saved), "") << "the load wrote what the file holds, and nothing past it";
    // Changed bytes and a head per run of changed slots, not a run per slot.
    EXPECT_LE(historyLastStepBytes(), size_t{8} << 10);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round == 0 ? "first undo and redo" : "second undo and redo");
        // The history's own calls: the loop would redo the scratch first.
        brushes[100].viewX[0] = 12345;
        entities[500].viewY = -777;
        ASSERT_TRUE(historyUndo());
        EXPECT_EQ(firstDifference(levelSnapshot(), before), "") << "after undo";
        EXPECT_EQ(brushes[100].viewX[0], 12345) << "the view scratch is not part of the history";
        EXPECT_EQ(entities[500].viewY, -777);
        ASSERT_TRUE(historyRedo());
        EXPECT_EQ(firstDifference(levelSnapshot(), after), "") << "after redo";
    }
}

// The level as Ctrl-S would write it.
std::vector<uint8_t> levelBytes() {
    std::vector<uint8_t> bytes(projectSize());
    bytes.resize(projectBytes(bytes.data(), bytes.size()));
    return bytes;
}

// Every brush changed in every part and every entity moved, `k` telling
// two such levels apart; the counts as given.
void everythingOther(int k, int brushCount, int entityCount) {
    fullLevel();
    for (int i = 0; i < MAX_BRUSHES; i++) {
        Brush& b = brushes[i];
        setBox(b, i % 97 + k, -(i % 89) - k, k, 20 + k, 30, 40);
        for (int f = 0; f < kFaceCount; f++) {
            b.faceHidden[f] = static_cast<uint16_t>(1 + k);
            std::snprintf(b.texture[f], 16, "k%d_%d_%d", k, i % 13, f);
        }
        b.hidden = static_cast<uint16_t>(2 + k);
    }
    for (Entity& e : entities) e.originX = -k;
    setField(worldSettings.message, sizeof worldSettings.message, k % 2 ? "odd" : "even");
    editorState.brushCount = brushCount;
    editorState.entityCount = entityCount;
}

// Loads between edits and a failed load, walked back and forth through
// the loop: each position of the walk is the level it was, every slot of
// both arrays (past either count too), the world settings, the counts and
// the selection; each load leaves what its file holds.
TEST_F(UndoSteps, LoadsAmongOtherStepsWalkBackAndForthExactly) {
    everythingOther(1, 3000, 200);
    ASSERT_TRUE(saveProjectFile("a.brx"));
    everythingOther(2, MAX_BRUSHES, MAX_ENTITIES);
    ASSERT_TRUE(saveProjectFile("b.brx"));
    makeLevel(1, 1);
    editorState.currentBrush = editorState.currentEntity = 0;
    ASSERT_TRUE(saveProjectFile("c.brx"));
    shortFileToLoad();
    makeLevel(5000, 500);
    enum Effect { Step, Back, Forward, None };
    struct Turn {
        std::string keys;
        Effect effect;
        const char* loads = nullptr;  // the file a load's level must equal
    };
    const std::string load = ctrl('L');
    const Turn turns[] = {
        {load + "a\r", Step, "a.brx"}, {"BH", Step}, {load + "b\r", Step, "b.brx"}, {"U", Back}, {"U", Back},
        {"U", Back}, {kRedo, Forward}, {kRedo, Forward}, {load + "short\r ", None}, {load + "c\r", Step, "c.brx"},
        {"U", Back}, {"U", Back}, {kRedo, Forward}, {"E!", Step}, {load + "b\r", Step, "b.brx"},
        {"U", Back}, {"U", Back}, {"U", Back}, {"U", Back}, {kRedo, Forward}, {kRedo, Forward},
        {kRedo, Forward}, {kRedo, Forward},
    };
    std::vector<Snapshot> walk = {levelSnapshot()};
    size_t at = 0;
    for (size_t t = 0; t < std::size(turns); t++) {
        const Turn& turn = turns[t];
        SCOPED_TRACE("turn " + std::to_string(t));
        const Snapshot before = levelSnapshot();
        const uint64_t changes = historyChanges();
        ASSERT_EQ(runLoop(turn.keys + kQuit), 0);
        if (turn.effect == Step) {
            ASSERT_NE(firstDifference(levelSnapshot(), before), "");
            walk.resize(++at);
            walk.push_back(levelSnapshot());
        } else if (turn.effect == Back) {
            ASSERT_GT(at, 0u);
            EXPECT_EQ(firstDifference(levelSnapshot(), walk[--at]), "") << "after undo";
        } else if (turn.effect == Forward) {
            ASSERT_LT(at + 1, walk.size());
            EXPECT_EQ(firstDifference(levelSnapshot(), walk[++at]), "") << "after redo";
        } else {
            EXPECT_EQ(firstDifference(levelSnapshot(), before), "");
            EXPECT_EQ(historyChanges(), changes);
        }
        EXPECT_EQ(historyUndoable(), static_cast<int>(at));
        EXPECT_EQ(historyRedoable(), static_cast<int>(walk.size() - 1 - at));
        if (turn.loads) {
            EXPECT_TRUE(levelBytes() == filetest::readBytes(turn.loads)) << "the load left another level";
            EXPECT_TRUE(historyAtSaved());
        }
    }
    EXPECT_TRUE(historyAtSaved()) << "back where the last load left the level";
}

// Load steps that change every record go past the byte bound: the oldest
// go, and every position still kept, edits between the loads included,
// comes back as it was.
TEST_F(UndoSteps, LoadStepsPastTheByteBoundDropTheOldestAndTheRestComeBack) {
    everythingOther(1, MAX_BRUSHES, MAX_ENTITIES);
    ASSERT_TRUE(saveProjectFile("odd.brx"));
    everythingOther(2, MAX_BRUSHES - 1, MAX_ENTITIES - 1);
    ASSERT_TRUE(saveProjectFile("even.brx"));
    fullLevel();
    std::vector<Snapshot> walk = {levelSnapshot()};
    for (int loads = 1; historyUndoable() + 1 == static_cast<int>(walk.size()); loads++) {
        ASSERT_LE(loads, 100) << "nothing was dropped";
        ASSERT_EQ(runLoop(ctrl('L') + (loads % 2 ? "odd\r" : "even\r") + kQuit), 0);
        walk.push_back(levelSnapshot());
        ASSERT_EQ(runLoop("BH" + kQuit), 0);
        walk.push_back(levelSnapshot());
        ASSERT_LE(historyBytes(), HISTORY_MAX_BYTES);
    }
    const size_t kept = static_cast<size_t>(historyUndoable());
    ASSERT_GE(kept, 4u);
    ASSERT_EQ(historyRedoable(), 0);
    walk.erase(walk.begin(), walk.end() - static_cast<std::ptrdiff_t>(kept + 1));
    const size_t lastLoad = walk.size() - 2;
    for (size_t at = walk.size() - 1; at-- > 0;) {
        SCOPED_TRACE("position " + std::to_string(at));
        ASSERT_EQ(runLoop("U" + kQuit), 0);
        EXPECT_EQ(firstDifference(levelSnapshot(), walk[at]), "");
        EXPECT_EQ(historyAtSaved(), at == lastLoad);
    }
    EXPECT_FALSE(historyUndo()) << "the oldest kept step was undone";
    while (historyRedo()) {}
    EXPECT_EQ(firstDifference(levelSnapshot(), walk.back()), "");
}

TEST_F(UndoSteps, KeysThatChangeNothingRecordNothing) {
    struct Case {
        const char* name;
        void (*level)();
        std::string keys;
    };
    const Case cases[] = {
        {"an add refused in a full level", fullLevel, "A "},
        {"a corner left with Escape throughout", fullLevel, "V\r\x1b\x1b\x1b"},
        {"a brush moved by nothing", fullLevel, "BD\r0\r0\r0\r"},
        {"a texture left with Escape", fullLevel, "FT\x1b\x1b\x1b"},
        {"an entity edit left with Escape throughout", fullLevel, "E\r\x1b\x1b\x1b"},
        {"world settings left with Escape throughout", fullLevel, "E0\x1b\x1b\x1b\x1b\x1b"},
        {"mode, delta and show-hidden keys", fullLevel, "MLFBEDdSsV"},
        {"selection keys", fullLevel, "V++-L+F+B++-E+-"},
        {"zoom, pan and rotation", fullLevel, "M+-" + kUp + kLeft + "V" + kDown + kRight},
        {"the textured preview", fullLevel, "P" + kUp + kEsc},
        {"a save and an export", fullLevel, ctrl('S') + "x\r" + ctrl('Z') + "x\r"},
        {"a load of a missing file", fullLevel, ctrl('L') + "missing\r "},
        {"a load of the level as it stands", fullLevel, ctrl('S') + "same\r" + ctrl('L') + "same\r"},
        {"a load of a file one byte short", shortFileToLoad, ctrl('L') + "short\r "},
        {"a delete with no brush or entity", [] { makeLevel(0, 0); }, "B!E!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.level();
        ASSERT_EQ(runLoop(c.keys + kQuit), 0);
        EXPECT_EQ(historyUndoable(), 0);
    }
}

// A slot beyond the count is no brush or entity: the keys that act on the
// current one leave it as it is, make no step, and leave nothing for the
// recovery file to keep.
TEST_F(UndoSteps, KeysOnASlotBeyondTheCountChangeNothing) {
    const std::string keys[] = {
        "BH", "FH", "FT123\r", "BT123\r", "V\r" + numbers({1, 2, 3}), "DV\r" + numbers({1, 2, 3}),
        "DL\r" + numbers({1, 2, 3}), "DF\r" + numbers({1, 2, 3}), "DB\r" + numbers({1, 2, 3}),
        "E\r" + numbers({1, 2, 3, 4, 5, 6, 7, 8}), "ED\r" + numbers({1, 2, 3}),
    };
    for (const std::string& k : keys) {
        SCOPED_TRACE(k);
        makeLevel(0, 0);
        editorState.currentBrush = editorState.currentEntity = 0;
        const Snapshot before = levelSnapshot();
        ASSERT_EQ(runLoop(k + kQuit), 0);
        EXPECT_EQ(firstDifference(before, levelSnapshot()), "");
        EXPECT_EQ(historyUndoable(), 0);
        EXPECT_TRUE(historyAtSaved());
    }
}

// The check the random-key tests run after every key: a bracket that names
// less than its key changed leaves a level the steps do not hold, and the
// check names where; keys that name what they change pass it.
TEST_F(UndoSteps, TheSelfCheckCatchesAKeyThatNamesTooLittle) {
    struct Case {
        const char* name;
        Touches named;
        void (*change)();
        const char* found;
    };
    const Case cases[] = {
        {"a corner, naming nothing", Touches::Nothing, [] { brushes[2].x[0]++; }, "nothing: brush 2 "},
        {"the next brush too", Touches::CurrentBrush, [] { brushes[2].hidden ^= 1, brushes[3].hidden ^= 1; },
         "current brush: brush 3 "},
        {"an entity, naming the world", Touches::World, [] { entities[4].angle++; }, "world settings: entity 4 "},
        {"the count, naming nothing", Touches::Nothing, [] { editorState.brushCount++; }, "the counts are 4 brushes"},
        {"the world, naming an entity", Touches::CurrentEntity, [] { worldSettings.light++; }, "world settings 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeLevel(3, 6);
        editorState.currentBrush = 2;
        historySelfCheck(true);
        historyBegin(c.named);
        c.change();
        historyEnd();
        EXPECT_NE(std::string(historySelfCheckFailure()).find(c.found), std::string::npos) << historySelfCheckFailure();
        historySelfCheck(false);
    }
    makeLevel(3, 8);
    editorState.currentBrush = 1;
    historySelfCheck(true);
    ASSERT_EQ(runLoop("BHA" + numbers({1, 2, 3, 4, 5, 6}) + "+D\r" + numbers({1, 2, 3}) + "!UU" + kRedo + "DE\r" +
                      numbers({1, 2, 3}) + "!" + ctrl('S') + "x\r" + ctrl('L') + "x\rU" + kQuit),
              0);
    EXPECT_STREQ(historySelfCheckFailure(), "");
    historySelfCheck(false);
}

TEST(Undo, WalksBackAndForthAndANewChangeDropsTheRedoSteps) {
    makeLevel(3, 3);
    editorState.currentBrush = 2;  // a brush in use, for H
    std::vector<Snapshot> states = {levelSnapshot()};
    const std::string steps[] = {"BH", "A" + numbers({1, 2, 3, 4, 5, 6}), "VD\r" + numbers({7, 7, 7})};
    for (const std::string& keys : steps) {
        ASSERT_EQ(runLoop(keys + kQuit), 0);
        states.push_back(levelSnapshot());
    }
    ASSERT_EQ(runLoop("UUU" + kQuit), 0);
    EXPECT_EQ(firstDifference(levelSnapshot(), states[0]), "");
    ASSERT_EQ(runLoop(kRedo + kRedo + kQuit), 0);
    EXPECT_EQ(firstDifference(levelSnapshot(), states[2]), "");
    EXPECT_EQ(historyRedoable(), 1);
    ASSERT_EQ(runLoop("FH" + kQuit), 0);
    EXPECT_EQ(historyRedoable(), 0) << "the step that could have been redone is gone";
    EXPECT_EQ(historyUndoable(), 3);
    ASSERT_EQ(runLoop("U" + kQuit), 0);
    EXPECT_EQ(firstDifference(levelSnapshot(), states[2]), "");
}

TEST(Undo, BringsBackTheSelectionOfBeforeTheStepAndRedoThatOfAfterIt) {
    makeLevel(10, 10);
    // The delete moves the selection from the last brush to the one before.
    editorState.currentBrush = 9;
    ASSERT_EQ(runLoop("B!" + kQuit), 0);
    ASSERT_EQ(editorState.currentBrush, 8);
    ASSERT_EQ(runLoop("--V++" + kQuit), 0);  // brush 6, corner 5: no step
    ASSERT_EQ(runLoop("U" + kQuit), 0);
    EXPECT_EQ(editorState.currentBrush, 9);
    EXPECT_EQ(editorState.currentVertex, 3);
    EXPECT_EQ(editorState.brushCount, 10);
    EXPECT_EQ(editorState.mode, EditMode::Vertex) << "the view is not part of the history";
    ASSERT_EQ(runLoop("B--" + kRedo + kQuit), 0);
    EXPECT_EQ(editorState.currentBrush, 8);
    EXPECT_EQ(editorState.brushCount, 9);
}

TEST(Undo, WithNothingToWalkTheMessageStaysUntilAKeyWhichIsSwallowed) {
    struct Case {
        std::string keys;
        const char* message;
    };
    const Case cases[] = {{"U", "Nothing to undo!"}, {kRedo, "Nothing to redo!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        startEditor();
        RecordedRun run = runLoopRecorded(c.keys + "M" + kQuit);
        ASSERT_EQ(run.result, 0);
        ASSERT_EQ(run.moments.size(), 3u);
        EXPECT_EQ(run.moments[1].prompt, c.message);
        EXPECT_EQ(run.moments[2].prompt, "") << "gone at the next turn";
        EXPECT_EQ(editorState.mode, EditMode::Vertex) << "the M was swallowed";
    }
}

TEST(Undo, ASuccessfulUndoOrRedoShowsNothingAndSwallowsNoKey) {
    startEditor();
    const std::string add = "A" + numbers({1, 2, 3, 4, 5, 6});
    RecordedRun run = runLoopRecorded(add + "UM" + kRedo + "B" + kQuit);
    ASSERT_EQ(run.result, 0);
    for (const KeyMoment& m : run.moments) EXPECT_EQ(m.prompt.find("Nothing"), std::string::npos) << m.prompt;
    EXPECT_EQ(editorState.mode, EditMode::Brush);
    EXPECT_EQ(editorState.brushCount, 1);
}

// One brush-corner step through the history's own calls, as the loop makes it.
void cornerStep(int value) {
    historyBegin(Touches::CurrentBrush);
    brushes[editorState.currentBrush].x[0] = static_cast<int16_t>(value);
    historyEnd();
}

TEST(UndoBounds, TheLast1000StepsAreKept) {
    makeLevel(10, 10);
    for (int k = 1; k <= HISTORY_MAX_STEPS + 1; k++) cornerStep(k);
    EXPECT_EQ(historyUndoable(), HISTORY_MAX_STEPS);
    while (historyUndo()) {}
    EXPECT_EQ(brushes[5].x[0], 1) << "the first step went, the second is the oldest";
    while (historyRedo()) {}
    EXPECT_EQ(brushes[5].x[0], HISTORY_MAX_STEPS + 1);
}

TEST(UndoBounds, AStepPastTheByteBoundDropsTheOldest) {
    fullLevel();
    // Steps that change every record, as many as fit and a few more.
    int steps = 1;
    size_t largest = 0;
    for (int k = 1; k <= steps; k++) {
        historyBegin(Touches::Level);
        for (Brush& b : brushes) setBox(b, k, -k, k, 10 + k, 20, 30);
        for (Entity& e : entities) e.originX = k;
        historyEnd();
        largest = std::max(largest, historyLastStepBytes());
        if (k == 1) steps = static_cast<int>(HISTORY_MAX_BYTES / largest) + 4;
        ASSERT_LE(historyBytes(), HISTORY_MAX_BYTES);
    }
    const int kept = historyUndoable();
    EXPECT_LT(kept, steps);
    EXPECT_GE(static_cast<size_t>(kept + 2) * largest, HISTORY_MAX_BYTES) << "kept far fewer than fit";
    while (historyUndo()) {}
    EXPECT_EQ(brushes[MAX_BRUSHES - 1].x[0], steps - kept);
    EXPECT_EQ(entities[0].originX, steps - kept);
}

TEST_F(UndoSteps, TheSavedMarkFollowsTheWalkAndTheChangesAreCounted) {
    makeLevel(10, 10);
    EXPECT_TRUE(historyAtSaved()) << "at start";
    ASSERT_EQ(runLoop("BH" + kQuit), 0);
    EXPECT_FALSE(historyAtSaved());
    EXPECT_EQ(historyChangesSinceKept(), 1u);
    ASSERT_EQ(runLoop(ctrl('S') + "x\r" + kQuit), 0);
    EXPECT_TRUE(historyAtSaved());
    EXPECT_EQ(historyChangesSinceKept(), 0u) << "counted from the save";
    ASSERT_EQ(runLoop("FH" + kQuit), 0);
    EXPECT_FALSE(historyAtSaved());
    ASSERT_EQ(runLoop("U" + kQuit), 0);
    EXPECT_TRUE(historyAtSaved()) << "undone back to the saved level";
    EXPECT_EQ(historyChangesSinceKept(), 2u) << "an undo is a change of its own";
    historyMarkKept();
    EXPECT_TRUE(historyAtSaved()) << "kept elsewhere is no save";
    EXPECT_EQ(historyChangesSinceKept(), 0u);
    ASSERT_EQ(runLoop("UF" + kRedo + kQuit), 0);
    EXPECT_TRUE(historyAtSaved());
    EXPECT_EQ(historyChanges(), 5u) << "two steps, two undos, one redo";
    EXPECT_EQ(historyChangesSinceKept(), 2u);
    // Back before the save, a new step: the saved level cannot come back,
    // though the new level stands as many steps from the start.
    ASSERT_EQ(runLoop("UV\r" + numbers({1, 1, 1}) + kQuit), 0);
    EXPECT_FALSE(historyAtSaved());
    ASSERT_EQ(runLoop(ctrl('L') + "x\r" + kQuit), 0);
    EXPECT_TRUE(historyAtSaved()) << "after a load";
    EXPECT_EQ(historyChangesSinceKept(), 0u) << "counted from the load";
    EXPECT_EQ(historyUndoable(), 2) << "the load is a step of its own";
}

}  // namespace
