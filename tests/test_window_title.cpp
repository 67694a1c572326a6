// The window's title through scripted runs: the level's file once it was
// saved or loaded, and the mark of changes no save has kept.
#include <gtest/gtest.h>

#include <filesystem>

#include <string>

#include "core/world.h"
#include "files/project.h"
#include "platform/keyboard.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"

namespace {

using namespace filetest;

// A and six answers make one change to the level, not seven: a single U after it brings the title
// back to plain BRAXO.
const std::string kAdd = "A0\r0\r0\r16\r16\r16\r";
const std::string kSave = ctrl('S');
const std::string kLoad = ctrl('L');

class WindowTitle : public InTempDirTest {};

TEST_F(WindowTitle, NamesTheLevelsFileAndMarksUnsavedChanges) {
    struct Case {
        const char* name;
        std::string keys;
        const char* title;
    };
    const Case cases[] = {
        {"at start", "", "BRAXO"},
        {"keys that change nothing", "MBVD+" + kRight, "BRAXO"},
        {"a new level's first change", kAdd, "BRAXO *"},
        {"the change undone", kAdd + "U", "BRAXO"},
        {"and redone", kAdd + "U" + ctrl('R'), "BRAXO *"},
        {"saved", kAdd + kSave + "lvl\r", "BRAXO - lvl.brx"},
        {"a change after the save", kAdd + kSave + "lvl\r" + kAdd, "BRAXO - lvl.brx *"},
        {"undone back to the save", kAdd + kSave + "lvl\r" + kAdd + "U", "BRAXO - lvl.brx"},
        {"undone past the save", kAdd + kSave + "lvl\r" + "U", "BRAXO - lvl.brx *"},
        {"saved under a second name", kAdd + kSave + "lvl\r" + kAdd + kSave + kClearField + "two\r", "BRAXO - two.brx"},
        {"loaded", kAdd + kLoad + "old\r", "BRAXO - old.brx"},
        {"a change after a load", kLoad + "old\r" + kAdd, "BRAXO - old.brx *"},
        {"a save that fails", kAdd + kSave + "nodir/x\r ", "BRAXO *"},
        {"a load that fails", kAdd + kSave + "lvl\r" + kAdd + kLoad + "none\r ", "BRAXO - lvl.brx *"},
        {"an export is no save", kAdd + ctrl('Z') + "m\r", "BRAXO *"},
    };
    startEditor();
    setBox(brushes[0], 0, 0, 0, 64, 64, 64);
    editorState.brushCount = 1;
    ASSERT_TRUE(saveProjectFile(path("old.brx").c_str()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file the last case saved is no file of this level: a save would ask first.
        std::filesystem::remove(path("lvl.brx"));
        startEditor();
        runLoop(c.keys);
        EXPECT_STREQ(c.title, windowTitle());
    }
}

}  // namespace
