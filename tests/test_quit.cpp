// The ways out other than Ctrl-Q: the window's close button, a display
// that fails, the scripted keys running out. Whatever waits for a key at
// that moment returns at once: the level stays as it was, nothing more is
// drawn or written, and the editor ends with the status of its cause.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/world.h"
#include "platform/keyboard.h"
#include "platform/vga.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"
#include "tests/screen.h"
#include "tests/screen_text.h"
#include "view/panel.h"

namespace {

struct Way {
    const char* name;
    QuitCause cause;
    int status;
};

const Way kWays[] = {
    {"window closed", QuitCause::WindowClosed, 0},
    {"display failed", QuitCause::DisplayFailed, 1},
    {"keys ran out", QuitCause::KeysRanOut, 3},
};

constexpr int kChangelevel = 75;  // brush, spawnflags, map, message
constexpr int kPlayerStart = 22;  // origin, angle

// One box, the editor in `mode`, and whatever `more` adds. The mode is set
// here, not by keys, so that the world before the keys is the one the
// level must still be afterwards.
std::function<void()> boxIn(EditMode mode, int delta = 0, void (*more)() = nullptr) {
    return [=] {
        editorState.brushCount = 1;
        setBox(brushes[0], 0, 0, 0, 64, 64, 64);
        editorState.mode = mode;
        editorState.deltaMode = delta;
        if (more) more();
    };
}

void onePlayerStart() {
    editorState.entityCount = 1;
    entities[0].classIndex = kPlayerStart;
}

struct Case {
    const char* name;
    std::function<void()> shape;  // the world before the keys
    std::string keys;             // the quit comes at the wait after them
    const char* waitsAt;          // how the prompt line then begins
};

const std::string kChooseChangelevel = "C" + repeat(kRight, kChangelevel) + kEnter;
const std::string kScanFollows(1, '\0');

const Case kCases[] = {
    {"the command loop", boxIn(EditMode::Vertex), "", nullptr},
    {"the scan code of an arrow", boxIn(EditMode::Vertex), kScanFollows, nullptr},
    {"a corner's field", boxIn(EditMode::Vertex), "\r1", "X? :"},
    {"a new box's size", boxIn(EditMode::Vertex), "A1\r2\r3\r4", "Width?:"},
    {"a copy's offset", boxIn(EditMode::Brush, 1), "C5\r", "Y?    :"},
    {"a brush move's offset", boxIn(EditMode::Brush, 1), "\r1", "X?    :"},
    {"the texture field", boxIn(EditMode::Face), "Tab", "Texture: ab"},
    {"the texture browser", boxIn(EditMode::Face), "T\r" + kRight, nullptr},
    {"the scan code in the browser", boxIn(EditMode::Brush), "T\r" + kScanFollows, nullptr},
    {"a WAD without textures",
     boxIn(EditMode::Face, 0, [] { setField(worldSettings.wad, sizeof worldSettings.wad, "none.wad"); }), "T\r",
     "No textures in WAD!"},
    {"the textured preview", boxIn(EditMode::Vertex), "P", nullptr},
    {"the scan code in the preview", boxIn(EditMode::Vertex), "P" + kScanFollows, nullptr},
    {"the message that nothing is to undo", boxIn(EditMode::Vertex), "U", "Nothing to undo!"},
    {"the file name of a save", boxIn(EditMode::Vertex), ctrl('S') + "lev", "Save to  :lev"},
    {"the file name of a load", boxIn(EditMode::Vertex), ctrl('L'), "Load from:"},
    {"the file name of an export", boxIn(EditMode::Vertex), ctrl('Z') + "m", "Save MAP :m"},
    {"the entity class chooser", boxIn(EditMode::Entity), "C" + kRight, "ambient_drip"},
    {"an arrow in the chooser", boxIn(EditMode::Entity), "C" + kScanFollows, "air_bubbles"},
    // A new entity is filled in its slot past the count from the moment
    // its class is chosen; the quit must put that slot back as it was.
    {"a new entity's first field", boxIn(EditMode::Entity), kChooseChangelevel, "Attaches to brush:"},
    {"a new entity's map", boxIn(EditMode::Entity), kChooseChangelevel + "\r\rst", "Map: st"},
    // The question takes only Y or N (Escape cancels): Enter leaves it waiting.
    {"the message question", boxIn(EditMode::Entity), kChooseChangelevel + "\r\r\r" + kEnter,
     "Use Message? (Y/N)"},
    {"the message text", boxIn(EditMode::Entity), kChooseChangelevel + "\r\r\ryHi",
     "Enter message (top):"},
    // A refused value comes back as the default, so Enter alone never
    // ends these fields.
    {"an entity's refused angle",
     boxIn(EditMode::Entity, 0,
           [] {
               onePlayerStart();
               entities[0].angle = 500;
           }),
     "\r\r\r\r\r", "Angle:"},
    {"an entity move", boxIn(EditMode::Entity, 1, onePlayerStart), "\r5", "X? :"},
    {"a world text", boxIn(EditMode::Entity), "0xy", "Wad: xy"},
    {"a refused world type", boxIn(EditMode::Entity, 0, [] { worldSettings.worldtype = 7; }), "0\r\r\r",
     "Worldtype:"},
    {"the world's light", boxIn(EditMode::Entity), "0\r\r\r\r12", "Light: 12"},
};

class Quit : public filetest::InTempDirTest {};

TEST_F(Quit, EveryKeyWaitReturnsAtOnceAndTheEditorEndsWithTheCausesStatus) {
    // The browser reads base.wad where the editor runs.
    std::filesystem::create_symlink(std::string(BRAXO_SOURCE_DIR) + "/assets/base.wad", path("base.wad"));
    for (const Way& way : kWays)
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(way.name) + " at " + c.name);
            startEditor();
            useDistinctGlyphs();
            c.shape();
            // One turn first, so the view scratch in the brushes is the
            // transform's, as it is again when the keys come.
            runLoop("");
            Snapshot before = snapshot();
            Frame atLastWait;
            std::string prompt;
            auto onWait = [&] {
                atLastWait = frameNow();
                prompt = screenText(PROMPT_X, PROMPT_Y, 29);
                // The keys running out request their quit themselves.
                if (way.cause != QuitCause::KeysRanOut && keysUsed() == c.keys.size()) requestQuit(way.cause);
            };
            EXPECT_EQ(runLoop(c.keys, onWait), way.status);
            EXPECT_EQ(quitCause(), way.cause);
            EXPECT_EQ(keysUsed(), c.keys.size());
            // Digits behind a number prompt stand off the 8-pixel cells.
            if (c.waitsAt) {
                EXPECT_EQ(prompt.substr(0, std::strlen(c.waitsAt)), c.waitsAt) << "the keys lead elsewhere";
            }
            EXPECT_TRUE(snapshot() == before) << "the level or the view changed";
            EXPECT_TRUE(sameFrame(frameNow(), atLastWait)) << "drawn after the quit";
            EXPECT_EQ(textStyle.txo_fgcolor, GrBlack());
            EXPECT_EQ(textStyle.txo_bgcolor, kPanelColor);
            EXPECT_EQ(filetest::dirEntries(dir), std::vector<std::string>{"base.wad"});
        }
}

TEST(QuitAtTheTitle, LeavesTheTitleAndEndsWithTheCausesStatus) {
    for (const Way& way : kWays) {
        SCOPED_TRACE(way.name);
        auto onWait = [&] {
            if (way.cause != QuitCause::KeysRanOut) requestQuit(way.cause);
        };
        EXPECT_EQ(runEditor("", onWait), way.status);
        EXPECT_EQ(quitCause(), way.cause);
        EXPECT_EQ(vgaMode, VGA_MODE_320X200) << "start-up went on past the title";
    }
}

}  // namespace
