// Random key streams through the real command loop: whatever the keys,
// the editor never crashes, never writes outside its arrays (this runs
// under the sanitizers in CI), keeps its records consistent, and every
// prompt it opens can be left, so the loop always gets the next key. At
// the end of each stream, undoing everything brings back the level it
// started on and redoing everything the level it ended on. After every
// key the history checks that the level is what its steps say it is, so
// a key whose named touches miss a change fails here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "app/loop.h"
#include "core/classes.h"
#include "core/history.h"
#include "core/world.h"
#include "edit/file_commands.h"
#include "platform/keyboard.h"
#include "tests/harness.h"

namespace {

constexpr int kSeeds = 10;
constexpr int kKeysPerSeed = 10000;  // 100000 keys in all
constexpr int kChunk = 500;

// Leaves any prompt the editor can open, then Ctrl-Q, which must reach
// the loop. Each round ends at least one field whatever it is: Escape a
// text or number field, "2" and Enter a number prompt that comes back
// until an accepted value (2 passes the world type, the CD track and the
// angle), N the yes/no question, Enter the class chooser. A page of keys
// opens a value prompt at Enter, so Escape comes twice: the first leaves
// the prompt, the second the page. At the command level the round does
// nothing: M makes Enter mean nothing there.
std::string leaveEverything() {
    std::string keys;
    for (int i = 0; i < 60; i++) keys += "\x1b\x1bM2\rN";
    keys += static_cast<char>(KEY_CTRL_Q);
    return keys;
}

// A byte a key stream may hold. A '/' would let a typed file name climb
// out of the test's directory (an absolute path as root), so it never
// appears; every other byte does.
char anyByte(std::mt19937& rng) {
    int b = static_cast<int>(rng() % 255);
    if (b >= '/') b++;
    return static_cast<char>(b);
}

std::string number(std::mt19937& rng) {
    std::string s;
    if (rng() % 4 == 0) s += '-';
    int digits = 1 + static_cast<int>(rng() % 5);
    for (int i = 0; i < digits; i++) s += static_cast<char>('0' + rng() % 10);
    return s + '\r';
}

// Keys in pieces that mean something often enough that brushes and
// entities really get made, edited, copied, saved and deleted, mixed with
// uniform bytes and extended keys with any code.
std::string piece(std::mt19937& rng) {
    static const char* const kCommands[] = {
        "M", "V", "L", "F", "B", "E", "D", "S", "H", "h", "T", "!", "+", "-", "=", "\r", "\x1b", "0", "c", "U", "\x12",
    };
    switch (rng() % 16) {
    case 0: case 1: case 2: case 3: {  // uniform bytes, a 0 and its code included
        std::string s;
        for (int i = 0; i < 4; i++) s += anyByte(rng);
        return s;
    }
    case 4: return std::string(1, '\0') + static_cast<char>(rng() % 256);  // any extended key
    case 5: return ext(72 + static_cast<int>(rng() % 9));  // arrows and their neighbours
    case 6: case 7: {  // a brush with typed corner and sizes
        std::string s = "a";
        for (int i = 0; i < 6; i++) s += number(rng);
        return s;
    }
    case 8: case 9: {  // an entity: class chooser steps, then values
        std::string s = "EC";
        int steps = static_cast<int>(rng() % 100);
        for (int i = 0; i < steps; i++) s += rng() % 4 ? kRight : kLeft;
        s += '\r';
        for (int i = 0; i < 8; i++) s += rng() % 3 ? number(rng) : std::string("\x1b");
        return s;
    }
    case 10: return number(rng);
    case 11: {  // a file key, the name left as "default" or typed
        static const char kFileKeys[] = {KEY_CTRL_S, KEY_CTRL_L, KEY_CTRL_Z};
        std::string s(1, kFileKeys[rng() % 3]);
        if (rng() % 2) s += static_cast<char>('a' + rng() % 3);
        return s + '\r';
    }
    default: return kCommands[rng() % (sizeof kCommands / sizeof kCommands[0])];
    }
}

std::string keyStream(unsigned seed, size_t count) {
    std::mt19937 rng(seed);
    std::string keys;
    while (keys.size() < count) keys += piece(rng);
    keys.resize(count);
    return keys;
}

bool terminated(const char* field, int width) { return fieldLength(field, width) < width; }

// Everything the records promise whatever was typed.
void checkInvariants(const std::string& where) {
    SCOPED_TRACE(where);
    const EditorState& s = editorState;
    ASSERT_GE(s.brushCount, 0);
    ASSERT_LE(s.brushCount, MAX_BRUSHES);
    ASSERT_GE(s.entityCount, 0);
    ASSERT_LE(s.entityCount, MAX_ENTITIES);
    EXPECT_GE(s.currentBrush, 0);
    EXPECT_LT(s.currentBrush, std::max(1, s.brushCount));
    EXPECT_GE(s.currentEntity, 0);
    EXPECT_LT(s.currentEntity, std::max(1, s.entityCount));
    EXPECT_TRUE(s.currentVertex >= 0 && s.currentVertex < 8) << s.currentVertex;
    EXPECT_TRUE(s.currentEdge >= 0 && s.currentEdge < 12) << s.currentEdge;
    EXPECT_TRUE(s.currentFace >= 0 && s.currentFace < 6) << s.currentFace;
    EXPECT_TRUE(s.mode >= EditMode::Move && s.mode <= EditMode::Entity);
    EXPECT_TRUE(s.deltaMode == 0 || s.deltaMode == 1) << s.deltaMode;
    EXPECT_TRUE(s.zoom >= 1.0 / 64 && s.zoom <= 16) << s.zoom;
    EXPECT_TRUE(viewAngles.yaw >= -180 && viewAngles.yaw <= 165 && viewAngles.yaw % 15 == 0) << viewAngles.yaw;
    EXPECT_TRUE(viewAngles.pitch >= -180 && viewAngles.pitch <= 165 && viewAngles.pitch % 15 == 0)
        << viewAngles.pitch;
    EXPECT_TRUE(terminated(worldSettings.wad, sizeof worldSettings.wad));
    EXPECT_TRUE(terminated(worldSettings.message, sizeof worldSettings.message));
    EXPECT_TRUE(terminated(fileName, sizeof fileName));
    for (int i = 0; i < s.entityCount; i++) {
        const Entity& e = entities[i];
        ASSERT_LT(e.classIndex, ENTITY_CLASS_COUNT) << "entity " << i;
        EXPECT_TRUE(terminated(e.map, sizeof e.map)) << "entity " << i;
        EXPECT_TRUE(terminated(e.message, sizeof e.message)) << "entity " << i;
    }
    for (int i = 0; i < s.brushCount; i++)
        for (int f = 0; f < 6; f++)
            EXPECT_TRUE(terminated(brushes[i].texture[f], 16)) << "brush " << i << " face " << f;
}

// Runs keys through the loop as the user would, starting the loop again
// after a Ctrl-Q that the stream itself held. True when the last key,
// and only the last, was a Ctrl-Q that reached the loop.
bool runToTheEnd(const std::string& keys) {
    size_t pos = 0;
    for (;;) {
        int rc = runLoop(keys.substr(pos));
        pos += keysUsed();
        if (rc != 0) return false;  // the keys ran out inside a prompt
        if (pos >= keys.size()) return true;
    }
}

// The test's working directory for the file keys, left on every path.
struct InDirectory {
    std::filesystem::path before = std::filesystem::current_path();
    explicit InDirectory(const std::string& dir) { std::filesystem::current_path(dir); }
    ~InDirectory() { std::filesystem::current_path(before); }
};

// The level snapshot with its five selection ints (the current brush,
// entity, corner, edge and face, behind the two counts) cleared.
Snapshot withoutSelection(Snapshot s) {
    const size_t at = sizeof brushes + sizeof entities + sizeof worldSettings + 2 * sizeof(int);
    std::fill(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin() + static_cast<std::ptrdiff_t>(at + 5 * sizeof(int)), 0);
    return s;
}

// Every step undone through the loop, then every one redone (but those
// the stream's own undos left undone): the level comes back byte for byte
// at both ends. Where the stream made more steps
// than the history keeps, the walk back ends at the bound instead.
void walkTheWholeHistory(const Snapshot& start, const Snapshot& end, const std::string& where) {
    SCOPED_TRACE(where);
    // Steps the stream itself undid last stay undone at the end of the walk.
    const int undoneAtEnd = historyRedoable();
    const int undoable = historyUndoable();
    ASSERT_EQ(runLoop(repeat("U", undoable) + static_cast<char>(KEY_CTRL_Q)), 0);
    ASSERT_EQ(historyUndoable(), 0);
    // Selection keys before the first step make no step either: the walk
    // back ends at the selection that step began with, so only the records
    // and the counts are held to the start.
    const std::string back = firstDifference(withoutSelection(levelSnapshot()), withoutSelection(start));
    if (!back.empty()) {
        EXPECT_EQ(historyRedoable(), HISTORY_MAX_STEPS) << "the start did not come back (" << back
                                                        << ") though the history was within its bounds";
        EXPECT_GE(undoable, 1) << "no step at all";
    }
    checkInvariants(where + ", all undone");
    const int redoable = historyRedoable() - undoneAtEnd;
    ASSERT_EQ(runLoop(repeat(std::string(1, KEY_CTRL_R), redoable) + static_cast<char>(KEY_CTRL_Q)), 0);
    EXPECT_EQ(historyRedoable(), undoneAtEnd);
    EXPECT_EQ(firstDifference(levelSnapshot(), end), "") << "all redone";
}

TEST(KeyStream, RandomKeysNeverTrapCrashOrBreakTheRecords) {
    startEditor();
    historySelfCheck(true);
    struct Off {
        ~Off() { historySelfCheck(false); }
    } off;
    const std::string dir = tempDir();
    InDirectory inTemp(dir);
    const std::string leave = leaveEverything();
    int mostBrushes = 0, mostEntities = 0;
    for (int seed = 1; seed <= kSeeds; seed++) {
        const std::string stream = keyStream(static_cast<unsigned>(seed), kKeysPerSeed);
        historyReset();
        const Snapshot start = levelSnapshot();
        for (int at = 0; at < kKeysPerSeed; at += kChunk) {
            const std::string where = "seed " + std::to_string(seed) + ", keys from " + std::to_string(at);
            ASSERT_TRUE(runToTheEnd(stream.substr(at, kChunk) + leave)) << where << ": a prompt could not be left";
            checkInvariants(where);
            EXPECT_STREQ(historySelfCheckFailure(), "") << where;
            if (HasFatalFailure() || HasFailure()) return;
            mostBrushes = std::max(mostBrushes, editorState.brushCount);
            mostEntities = std::max(mostEntities, editorState.entityCount);
        }
        // A selection key after the last step makes no step: the walk comes
        // back to the selection that step left, so the end is taken there.
        if (historyUndoable() > 0) {
            ASSERT_EQ(runLoop("U" + ctrl('R') + ctrl('Q')), 0);
        }
        walkTheWholeHistory(start, levelSnapshot(), "seed " + std::to_string(seed));
        EXPECT_STREQ(historySelfCheckFailure(), "") << "seed " << seed << ", the walk";
        if (HasFatalFailure() || HasFailure()) return;
    }
    // The stream must really have built a level, or it proved little.
    EXPECT_GE(mostBrushes, 50);
    EXPECT_GE(mostEntities, 10);
    int projects = 0, maps = 0;
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
        projects += f.path().extension() == ".brx";
        maps += f.path().extension() == ".map";
    }
    EXPECT_GT(projects, 0) << "no project was saved";
    EXPECT_GT(maps, 0) << "no map was exported";
}


}  // namespace
