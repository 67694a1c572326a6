// Slips that must cost no work: Escape anywhere in a command, a load over
// unsaved changes, a save or export over another file, names typed with
// their extension, and the level list of an empty load prompt.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/recovery.h"
#include "core/classes.h"
#include "core/history.h"
#include "core/world.h"
#include "edit/file_commands.h"
#include "edit/file_list.h"
#include "edit/prompt.h"
#include "files/project.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"
#include "tests/screen.h"
#include "tests/screen_text.h"

using namespace filetest;

namespace {

const std::string kQuit = ctrl('Q');

// Two brushes and two entities (a light and a door on brush 1), brush 1
// and entity 1 current.
void someLevel() {
    startEditor();
    useDistinctGlyphs();
    setBox(brushes[0], 0, 0, 0, 64, 64, 64);
    setBox(brushes[1], 100, 0, 0, 32, 32, 32);
    editorState.brushCount = 2;
    entities[0].classIndex = static_cast<uint16_t>(classIndexOf("light"));
    entities[0].originZ = 40;
    entities[1].classIndex = static_cast<uint16_t>(classIndexOf("func_door"));
    entities[1].brushIndex = 1;
    entities[1].angle = 90;
    editorState.entityCount = 2;
    editorState.currentBrush = 1;
    editorState.currentEntity = 1;
}

std::string prompt() { return screenText(PROMPT_X, PROMPT_Y, TOLD_CHARS); }
std::string heading() { return screenText(PROMPT_X, HEADING_Y, TOLD_CHARS); }

// Runs the loop on `keys` and calls `look` each time the editor waits
// with `at` of them used.
int runLooking(const std::string& keys, size_t at, const std::function<void()>& look) {
    return runLoop(keys, [&] {
        if (keysUsed() == at) look();
    });
}

class Slips : public InTempDirTest {};

// ---------------------------------------------------------------- Escape

// Escape at the last prompt of every command, after values were typed at
// the ones before: the level, the selection and the folder are as they
// were, no step is made, and the loop takes the next key as a command.
TEST_F(Slips, EscapeAnywhereCancelsTheWholeCommand) {
    const std::string light = "C" + repeat(kUp, 10) + repeat(kRight, classIndexOf("light")) + kEnter;
    const std::string changelevel =
        "C" + repeat(kUp, 10) + repeat(kRight, classIndexOf("trigger_changelevel")) + kEnter;
    struct Case {
        const char* name;
        std::string keys;
    };
    const Case cases[] = {
        {"add, at the first field", "A" + kEsc},
        {"add, at the last field", "A1\r2\r3\r4\r5\r" + kEsc},
        {"six Escapes after A", "A" + repeat(kEsc, 6)},
        {"copy", "BDC8\r8\r" + kEsc},
        {"corner", "V\r5\r6\r" + kEsc},
        {"corner moved by delta", "VD\r5\r6\r" + kEsc},
        {"edge", "LD\r5\r6\r" + kEsc},
        {"face", "FD\r5\r6\r" + kEsc},
        {"brush move", "BD\r5\r6\r" + kEsc},
        {"entity create, in the chooser", "E" + std::string("C") + kRight + kRight + kEsc},
        {"entity create, at a field", "E" + light + "1\r2\r3\r4\r" + kEsc},
        {"entity create, at the message question", "E" + changelevel + "0\r1\rmap\r" + kEsc},
        {"entity create, in the message", "E" + changelevel + "0\r1\rmap\rYhello" + kEsc},
        {"entity edit", "E\r7\r" + kEsc},
        {"entity move", "ED\r5\r6\r" + kEsc},
        {"world settings, at the last field", "E0x.wad\rmsg\r1\r5\r" + kEsc},
        {"texture of a face, in the browser", "FT" + kEsc + kEsc},
        {"save name", ctrl('S') + "lvl" + kEsc},
        {"export name", ctrl('Z') + "lvl" + kEsc},
        {"load name", ctrl('L') + "lvl" + kEsc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearDir(dir);
        someLevel();
        const Snapshot level = levelSnapshot();
        const WorldSettings world = worldSettings;
        // "M" after the Escape must reach the loop as a command.
        ASSERT_EQ(runLoop(c.keys + "M" + kQuit), 0);
        EXPECT_EQ(firstDifference(levelSnapshot(), level), "");
        EXPECT_EQ(std::memcmp(&world, &worldSettings, sizeof world), 0) << "the world settings changed";
        EXPECT_EQ(historyUndoable(), 0) << "a cancelled command is no step";
        EXPECT_TRUE(historyAtSaved());
        EXPECT_TRUE(dirEntries(dir).empty()) << "a file was written";
        EXPECT_EQ(editorState.mode, EditMode::Move);
    }
}

// Enter on an empty field still takes the default: A and six Enters add
// a brush at the origin, a step U takes back.
TEST_F(Slips, EnterOnEmptyFieldsStillTakesTheDefaults) {
    someLevel();
    ASSERT_EQ(runLoop("A" + repeat(kEnter, 6) + kQuit), 0);
    EXPECT_EQ(editorState.brushCount, 3);
    EXPECT_EQ(historyUndoable(), 1);
    ASSERT_EQ(runLoop(ctrl('S') + kClearField + kEnter + kQuit), 0);
    EXPECT_EQ(dirEntries(dir), std::vector<std::string>{"default.brx"});
}

// A cancel after an undone step keeps what redo can bring back.
TEST_F(Slips, ACancelledCommandLeavesTheRedoStepsAlone) {
    someLevel();
    ASSERT_EQ(runLoop("BH" + std::string("U") + "BD\r5\r" + kEsc + kQuit), 0);
    EXPECT_EQ(historyRedoable(), 1);
    ASSERT_EQ(runLoop(ctrl('R') + kQuit), 0);
    EXPECT_EQ(brushes[1].hidden, 1);
}

// ---------------------------------------------------------------- loads

// Ctrl-L over unsaved changes keeps them in the recovery file before the
// load and says so; U takes the load back to them.
TEST_F(Slips, ALoadOverUnsavedWorkKeepsItFirst) {
    someLevel();
    ASSERT_TRUE(saveProjectFile("other.brx"));
    ASSERT_EQ(runLoop("BH" + kQuit), 0);
    const std::vector<uint8_t> unsaved = filetest::projectBytesNow();
    const Snapshot before = levelSnapshot();
    ASSERT_EQ(runLoop(ctrl('L') + "other\r"), 3);
    EXPECT_EQ(readBytes(path(RECOVERY_FILE_NAME)), unsaved);
    EXPECT_EQ(heading(), "Unsaved work kept: autosave");
    EXPECT_EQ(prompt(), "Loaded other.brx");
    EXPECT_EQ(brushes[1].hidden, 0) << "the file's level";
    ASSERT_EQ(runLoop("U" + kQuit), 0);
    EXPECT_EQ(firstDifference(levelSnapshot(), before), "");
}

// Nothing to keep: no recovery file. Loading the recovery file itself
// over changes leaves it as it is, and U still brings the changes back.
TEST_F(Slips, ALoadWritesNoRecoveryFileWithoutChangesOrOverItself) {
    someLevel();
    ASSERT_TRUE(saveProjectFile("other.brx"));
    ASSERT_EQ(runLoop(ctrl('L') + "other\r" + kQuit), 0);
    EXPECT_EQ(dirEntries(dir), std::vector<std::string>{"other.brx"});

    ASSERT_TRUE(saveProjectFile(RECOVERY_FILE_NAME));
    const std::vector<uint8_t> kept = readBytes(path(RECOVERY_FILE_NAME));
    ASSERT_EQ(runLoop("BH" + kQuit), 0);
    const Snapshot changed = levelSnapshot();
    ASSERT_EQ(runLoop(ctrl('L') + "autosave\r" + kQuit), 0);
    EXPECT_EQ(readBytes(path(RECOVERY_FILE_NAME)), kept);
    ASSERT_EQ(runLoop("U" + kQuit), 0);
    EXPECT_EQ(firstDifference(levelSnapshot(), changed), "");

    // An earlier run's numbered file as well: keeping the work first would
    // move the files on, and the name typed would load another run's level.
    ASSERT_TRUE(saveProjectFile("autosave-1.brx"));
    const std::vector<uint8_t> numbered = readBytes(path("autosave-1.brx"));
    ASSERT_EQ(runLoop("BH" + kQuit), 0);
    ASSERT_FALSE(historyAtSaved());
    ASSERT_EQ(runLoop(ctrl('L') + "autosave-1\r" + kQuit), 0);
    EXPECT_EQ(filetest::projectBytesNow(), numbered) << "the file typed is the one loaded";
    EXPECT_EQ(readBytes(path(RECOVERY_FILE_NAME)), kept);
    EXPECT_EQ(readBytes(path("autosave-1.brx")), numbered);
}

// ---------------------------------------------------------------- overwrite

// A save or export to another file that is there asks first: N and Escape
// keep the file, Y replaces it. The level's own file and map never ask.
TEST_F(Slips, SavesAndExportsAskBeforeReplacingAnotherFile) {
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    struct Key {
        std::string key;
        const char* file;
    };
    for (const Key& k : {Key{ctrl('S'), "x.brx"}, Key{ctrl('Z'), "x.map"}}) {
        for (const std::string& answer : {std::string("n"), kEsc, std::string("y")}) {
            SCOPED_TRACE(std::string(k.file) + " answered " + (answer == kEsc ? "Escape" : answer));
            clearDir(dir);
            writeBytes(path(k.file), old);
            someLevel();
            const std::string name = k.key + "x\r";
            std::string asked;
            ASSERT_EQ(runLooking(name + answer + "M" + kQuit, name.size(), [&] { asked = prompt(); }), 0);
            EXPECT_EQ(asked, std::string("Overwrite ") + k.file + "? (Y/N)");
            EXPECT_EQ(editorState.mode, EditMode::Move) << "the key after the answer is a command";
            EXPECT_EQ(readBytes(path(k.file)) == old, answer != "y");
        }
    }
    // Its own file and map: saved and exported again without a question.
    clearDir(dir);
    someLevel();
    ASSERT_EQ(runLoop(ctrl('S') + "own\r" + ctrl('Z') + kClearField + "own\rBH" + kQuit), 0);
    ASSERT_EQ(runLoop(ctrl('S') + kEnter + ctrl('Z') + kEnter), 3);
    EXPECT_EQ(prompt(), "Exported own.map");
    EXPECT_EQ(readBytes(path("own.brx")), filetest::projectBytesNow());
}

// ---------------------------------------------------------------- names

// Once the level has a name the save and export prompts offer it: Enter
// takes it, Backspace edits it.
TEST_F(Slips, TheSaveAndExportPromptsOfferTheLevelsName) {
    someLevel();
    std::vector<std::string> seen;
    const std::string keys[] = {ctrl('S'), "room\r" + ctrl('S'), kEnter + ctrl('Z'), "\b\b\b\b2\r" + ctrl('Z'),
                                kEsc + kQuit};
    std::string all;
    std::vector<size_t> at;
    for (const std::string& k : keys) {
        all += k;
        at.push_back(all.size());
    }
    ASSERT_EQ(runLoop(all,
                      [&] {
                          for (size_t a : at)
                              if (keysUsed() == a) seen.push_back(prompt());
                      }),
              0);
    // No name before the first save; then the level's, and the map last
    // exported once there is one.
    EXPECT_EQ(seen, (std::vector<std::string>{"Save to  :", "Save to  :room.brx", "Save MAP :room.map",
                                              "Save MAP :room2.map"}));
    EXPECT_EQ(dirEntries(dir), (std::vector<std::string>{"room.brx", "room2.map"}));
}

// Enter on an empty load prompt lists the folder's levels on a page of
// their own: the arrows choose, Enter loads, Escape leaves.
TEST_F(Slips, AnEmptyLoadPromptListsTheLevels) {
    someLevel();
    for (const char* name : {"b.brx", "a.brx", "c.BRX"}) ASSERT_TRUE(saveProjectFile(name));
    writeBytes(path("notes.txt"), {'x'});
    writeBytes(path("thirteenchars.brx"), {'x'});  // too long for the prompt
    std::filesystem::create_directory(path("dir.brx"));
    LevelName names[FILE_LIST_MAX];
    ASSERT_EQ(listLevelFiles(".", names), 3);
    EXPECT_STREQ(names[0].name, "a.brx");
    EXPECT_STREQ(names[1].name, "b.brx");
    EXPECT_STREQ(names[2].name, "c.BRX");

    const std::string open = ctrl('L') + kEnter;
    std::vector<std::string> rows;
    auto look = [&] { rows = {screenText(8, 30, 16), screenText(8, 44, 16), screenText(8, 58, 16)}; };
    runLooking(open + kEsc, open.size(), look);
    EXPECT_EQ(rows, (std::vector<std::string>{"?????", "b.brx", "c.BRX"})) << "the chosen one stands out";
    runLooking(open + kDown + kEsc, open.size() + kDown.size(), look);
    EXPECT_EQ(rows, (std::vector<std::string>{"a.brx", "?????", "c.BRX"}));
    const Snapshot before = levelSnapshot();
    ASSERT_EQ(runLoop(ctrl('L') + kEnter + kDown + kEsc + kQuit), 0);
    EXPECT_EQ(firstDifference(levelSnapshot(), before), "");
    EXPECT_EQ(historyUndoable(), 0);

    brushes[0].hidden = 1;
    ASSERT_TRUE(saveProjectFile("b.brx"));
    brushes[0].hidden = 0;
    ASSERT_EQ(runLoop(ctrl('L') + kEnter + kDown + kEnter + kQuit), 0);
    EXPECT_EQ(brushes[0].hidden, 1) << "b.brx was loaded";
    EXPECT_STREQ(levelFileName, "b.brx");
}

}  // namespace
