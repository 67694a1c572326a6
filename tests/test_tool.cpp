// The command-line tool against the editor itself: its export and its
// screen compared byte for byte with what a scripted editor run writes
// for the same level and view keys, its check and info lines, and every
// way a run can fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/classes.h"
#include "core/world.h"
#include "files/project.h"
#include "tests/file_test_util.h"
#include "tests/harness.h"
#include "tests/screen_text.h"
#include "tests/wad_files.h"
#include "view/frame.h"

using namespace filetest;

namespace {

// Runs the built command-line tool and a scripted editor as child processes and asks that both
// write the same bytes for the same level. The level is built in the editor state of the test
// process and saved as lvl.brx in a temporary directory, where the children read it; a test that
// needs another level changes that state and saves it under a new name. Keys reach the editor
// through a file, options reach the tool through the shell. The tool's statuses are 0 for success,
// 1 for problems found or things left out, 2 for wrong arguments, 3 for unreadable input, 4 for
// malformed input and 5 for output that cannot be written.
const std::string kTool = BRAXO_BINARY_DIR "/braxo-tool";
const std::string kReplay = BRAXO_BINARY_DIR "/braxo-replay";

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// std::system returns a wait status, not the exit code itself. A child ended by a signal becomes
// -1, which no test expects, so a crash cannot pass for one of the tool's own failures.
int exitStatus(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

// Runs the tool in the current directory with its output kept in files.
ToolRun tool(const std::string& args) {
    // The arguments go through the shell as they are, so a caller must quote a value that is empty
    // or that the shell would read in its own way.
    int raw = std::system((kTool + " " + args + " >tool.out 2>tool.err").c_str());
    ToolRun r = {exitStatus(raw), readText("tool.out"), readText("tool.err")};
    // Both files are read before they go. Removing them keeps directory listings taken before and
    // after a run comparable.
    std::filesystem::remove("tool.out");
    std::filesystem::remove("tool.err");
    return r;
}

// The editor from start-up, the title taking the first key, then `keys`.
int editorRun(const std::string& keys, const std::string& screenshot = "") {
    // Keys travel in a file because they hold control characters and carriage returns, which a
    // command line would not carry unharmed.
    writeBytes("keys", std::vector<uint8_t>(keys.begin(), keys.end()));
    std::string cmd = kReplay + " keys" + (screenshot.empty() ? "" : " --screenshot " + screenshot) + " >/dev/null 2>&1";
    int status = exitStatus(std::system(cmd.c_str()));
    std::filesystem::remove("keys");
    return status;
}

// The space after the load takes away its message, as any next key does.
std::string loadKeys(const std::string& name) { return " " + ctrl('L') + name + "\r "; }

// Brushes lying apart so that turns and zooms move every corner, a hidden
// brush and face, entities with and without an origin, a brush entity, and
// a current brush and entity other than 0.
void buildLevel() {
    // This fills the globals of the test process; the child programs see nothing of it until the
    // level is saved to a file.
    startEditor();
    setBox(brushes[0], 0, 0, 0, 64, 64, 64);
    setBox(brushes[1], 100, -50, 30, 128, 64, 32);
    setBox(brushes[2], -200, 100, -20, 64, 256, 64);
    setBox(brushes[3], 40, 120, 0, 32, 32, 96);
    brushes[1].hidden = 1;
    brushes[2].faceHidden[4] = 1;
    for (auto& name : brushes[0].texture) setField(name, 16, "*lava0");
    // One brush with two lava names: check still calls this level clean, so differing names of one
    // kind do not count as mixed contents, whereas a sky face among plain ones does.
    setField(brushes[0].texture[3], 16, "*lava1");
    editorState.brushCount = 4;
    Entity& light = addEntity("light");
    light.originX = 32, light.originY = 32, light.originZ = 100, light.light = 300;
    Entity& door = addEntity("func_door");
    door.brushIndex = 3, door.speed = 100, door.wait = -1, door.targetname = 5, door.angle = 90;
    Entity& start = addEntity("info_player_start");
    start.originX = -64, start.originY = 48, start.originZ = 24, start.angle = 180;
    Entity& once = addEntity("trigger_once");
    // Target 5 matches the door's targetname 5, so the exported level holds a link between two
    // entities as well as plain values.
    once.brushIndex = 0, once.target = 5, once.useMessage = 1;
    // The quotes inside the message are the characters that delimit values in a map file, so
    // export and import both have to cope with them.
    setField(once.message, sizeof once.message, "Say \"open\"");
    worldSettings.light = 200;
    setField(worldSettings.message, sizeof worldSettings.message, "Tool test");
    // The view cases count from these two: B+ goes from brush 1 to 2, and E- from entity 2 to 1.
    editorState.currentBrush = 1;
    editorState.currentEntity = 2;
}

// Gives a test an empty working directory holding only lvl.brx. The level also stays in the
// globals after SetUp, so a test can damage or extend it and save the result under another name.
class Tool : public InTempDirTest {
protected:
    void SetUp() override {
        // The base class has to run first, since saveProjectFile below writes a relative name and
        // must land in the temporary directory.
        InTempDirTest::SetUp();
        ASSERT_TRUE(std::filesystem::exists(kTool)) << kTool << " is not built";
        ASSERT_TRUE(std::filesystem::exists(kReplay)) << kReplay << " is not built";
        buildLevel();
        ASSERT_TRUE(saveProjectFile("lvl.brx"));
    }
};

TEST_F(Tool, ExportIsWhatCtrlZWrites) {
    ASSERT_EQ(editorRun(loadKeys("lvl") + ctrl('Z') + kClearField + "editor\r" + ctrl('Q')), 0);
    std::string editorMap = readText("editor.map");
    // Guards the comparison below: if the editor had exported nothing useful, the tool could match
    // it by failing in the same way.
    ASSERT_NE(editorMap.find("func_door"), std::string::npos) << "the editor did not export the level";

    ASSERT_EQ(tool("export lvl.brx out.map").status, 0);
    EXPECT_EQ(readText("out.map"), editorMap);

    // The default name: the level's with .map in place of .brx.
    std::filesystem::create_directory("sub");
    for (const char* name : {"sub/a.b.BRX", "plain"}) std::filesystem::copy_file("lvl.brx", name);
    // Only the last suffix is replaced, in either letter case, and the folder is kept: sub/a.b.BRX
    // becomes sub/a.b.map. A name without a suffix simply gains .map.
    const std::pair<const char*, const char*> kDefaults[] = {
        {"lvl.brx", "lvl.map"}, {"sub/a.b.BRX", "sub/a.b.map"}, {"plain", "plain.map"}};
    for (const auto& [level, map] : kDefaults) {
        SCOPED_TRACE(level);
        ToolRun r = tool(std::string("export ") + level);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readText(map), editorMap);
    }
}

// One view told twice: as keys, which move step by step from where the editor starts, and as
// options, which give the final values outright. The two must lead to the same picture.
struct ViewCase {
    const char* name;
    std::string keys;  // after the level is loaded
    const char* args;
};

// The cases fix the starting view and its steps. Two Rights give yaw -120 and three Lefts give
// 165, so the start is -150 with 15 a key: -150 - 45 = -195, which wraps to 165. Up and Down give
// pitch -105 and -135, around a start of -120. M+ reaches zoom 1, M+++ reaches 1/4 and M---
// reaches 5, so the start is zoom 2. A new case must show a picture no other case shows, because
// the callers count distinct frames.
const ViewCase kViews[] = {
    {"start", "", ""},
    {"turned, zoomed, panned, face", kRight + kRight + kUp + "M+" + kRight + kUp + "F+++",
     "--yaw -120 --pitch -105 --zoom 1 --pan 380,180 --mode face --current 3"},
    {"level's own current brush", "B", "--mode brush"},
    {"another brush", "B+", "--mode b --current 2"},
    {"entity", "E", "--mode entity"},
    {"another entity", "E-", "--mode E --current 1"},
    {"zoomed in, linedef", "M+++L++", "--zoom 1/4 --mode linedef --current 2"},
    {"zoomed out, move", "M---", "--zoom 5 --mode move"},
    {"yaw wrapped", kLeft + kLeft + kLeft + kDown, "--yaw 165 --pitch -135"},
    {"last corner", "+++++++", "--current 7"},
};

// Both runs take the palette and the font from the directory they run in.
std::set<std::string> renderAgainstEditor() {
    // The PNG bytes serve as set members, so two views that look alike collapse into one and the
    // caller sees it in the size.
    std::set<std::string> frames;
    for (const ViewCase& v : kViews) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(editorRun(loadKeys("lvl") + v.keys + ctrl('Q'), "editor.png"), 0);
        ToolRun r = tool(std::string("render lvl.brx tool.png ") + v.args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<uint8_t> png = readBytes("tool.png");
        // Two empty results would compare equal below, so emptiness is ruled out first.
        EXPECT_FALSE(png.empty());
        EXPECT_EQ(png, readBytes("editor.png"));
        frames.insert(std::string(png.begin(), png.end()));
    }
    return frames;
}

// A texture file whose palette is no one else's: a WAD2 header naming no
// lumps, then 255 colours.
void writeOwnPalette() {
    std::vector<uint8_t> wad = {'W', 'A', 'D', '2', 0, 0, 0, 0, 0, 0, 0, 0};
    // The cast keeps the low byte: i = 7 gives 270, stored as 14. As 37 is odd, the values run
    // through all 256 bytes before they repeat.
    for (int i = 0; i < 768; i++) wad.push_back(static_cast<uint8_t>(i * 37 + 11));
    writeBytes("base.wad", wad);
}

// A PSF1 font of 8x14 cells whose every glyph is stripes.
void writeOwnFont() {
    // The four header bytes are the two magic bytes, a mode of 0 for 256 glyphs without a Unicode
    // table, and the glyph height. With 14 bytes a glyph the file comes to 4 + 256 * 14 = 3588
    // bytes.
    std::vector<uint8_t> psf = {0x36, 0x04, 0x00, 14};
    // resize leaves the header alone and fills only the new bytes. 0xAA sets every second bit,
    // which gives the stripes.
    psf.resize(4 + 256 * 14, 0xAA);
    writeBytes("PC8X14", psf);
}

TEST_F(Tool, RenderIsTheEditorsFrame) {
    // This pass must come before the two files are written, as it stands for a directory with
    // neither a palette nor a font of its own.
    std::set<std::string> builtIn = renderAgainstEditor();
    // Every view shows something else: the options reach the drawing.
    EXPECT_EQ(builtIn.size(), std::size(kViews));

    // At start-up the editor reads base.wad and PC8X14 from where it runs.
    writeOwnPalette();
    writeOwnFont();
    std::set<std::string> own = renderAgainstEditor();
    EXPECT_EQ(own.size(), std::size(kViews));
    // Equality between tool and editor would also hold if both ignored the files. That no frame
    // matches one from the first pass shows that what lies in the directory changes the picture.
    for (const std::string& frame : own) EXPECT_EQ(builtIn.count(frame), 0u);
}

// --scale takes the zoom as the panel reads it, for every zoom the keys
// reach, and renders what --zoom renders; the --zoom help lists exactly
// those zooms.
TEST_F(Tool, RenderScaleIsInThePanelsWords) {
    ToolRun help = tool("render --help");
    // Cuts the zoom list out of the help text between two fixed phrases; rewording either phrase
    // in the help means changing it here too.
    size_t from = help.out.find("the keys\n");
    ASSERT_NE(from, std::string::npos) << help.out;
    size_t to = help.out.find("(as a fraction", from);
    std::istringstream listed(help.out.substr(from, to - from));
    std::vector<std::string> words, panelWords, zoomWords;
    // Words that do not begin with a digit are prose around the list and are dropped.
    for (std::string w; listed >> w;)
        if (std::isdigit(static_cast<unsigned char>(w[0]))) words.push_back(w);
    // The panel's fraction is the inverse of the zoom: zoom 2 is "2" for --zoom and "1/2" on the
    // panel, zoom 0.25 is "1/4" and "4/1", and zoom 1 is "1" and "1/1". Both lists keep the order
    // of kZoomSteps, so one index picks the same zoom in all three.
    for (double z : kZoomSteps) {
        const int n = static_cast<int>(z >= 1 ? z : 1 / z);
        zoomWords.push_back(z >= 1 ? std::to_string(n) : "1/" + std::to_string(n));
        panelWords.push_back(z >= 1 ? "1/" + std::to_string(n) : std::to_string(n) + "/1");
    }
    EXPECT_EQ(words, zoomWords) << "the --zoom help lists the zooms the keys reach";

    for (size_t i = 0; i < panelWords.size(); i++) {
        SCOPED_TRACE(panelWords[i]);
        startEditor();
        // The zoom is set directly instead of by keys, then runLoop with no keys draws one screen
        // in this process, from which the panel's text is read back.
        editorState.zoom = kZoomSteps[i];
        runLoop("");
        EXPECT_EQ(screenText(405, 305, 29), "Zoom Factor: " + panelWords[i]) << "the panel's own words";
        ASSERT_EQ(tool("render lvl.brx scale.png --scale " + panelWords[i]).status, 0);
        ASSERT_EQ(tool("render lvl.brx zoom.png --zoom " + zoomWords[i]).status, 0);
        EXPECT_EQ(readBytes("scale.png"), readBytes("zoom.png"));
    }
    // These fail in form or in value: neither side is 1, a side is 0 or missing, the slash is
    // absent or doubled, a sign is given, or the zoom is past the last step at either end.
    for (const char* bad : {"2/3", "1/17", "128/1", "0/1", "1/0", "1/", "/1", "5", "1/2/1", "-1/2", ""}) {
        SCOPED_TRACE(bad);
        // The single quotes let the empty string reach the tool as an argument; unquoted it would
        // vanish and test a missing value instead.
        EXPECT_EQ(tool(std::string("render lvl.brx bad.png --scale '") + bad + "'").status, 2);
        EXPECT_FALSE(std::filesystem::exists("bad.png"));
    }
}

// The editor after Ctrl-L, P and the preview's keys, against the tool
// given the camera those keys reach: from the player start at (-64, 48,
// 24) looking along 180, Up goes to x -96, Left turns to 195, PgUp looks up
// 15 and + rises 32.
TEST_F(Tool, PreviewIsTheEditorsScreen) {
    // The camera height of 78 is the start's 24, plus 22 for the eye, plus the 32 of the + key. In
    // the last case seven PgDn of 15 would come to -105, and the view stops at -90. Yaw -165 is
    // 195 less a full turn, so that case must give the very picture of the one before it.
    const ViewCase cases[] = {
        {"start", "", ""},
        {"moved", kUp + kLeft + ext(73) + "+", "--at -96,48,78 --yaw 195 --pitch 15"},
        {"the same yaw given below 0", kUp + kLeft + ext(73) + "+", "--at -96,48,78 --yaw -165 --pitch 15"},
        {"only the angles", kRight + repeat(ext(81), 7), "--yaw 165 --pitch -90"},
    };
    // A texture file of its own, so the preview shows a texture and its
    // palette, and a level whose faces name it.
    std::string texture(64 * 64, '\0');
    // The left half of a row steps from 40 to 46, one more every ten rows (i / 640), and the right
    // half is 90 throughout. A texture drawn mirrored or upside down would therefore differ.
    for (size_t i = 0; i < texture.size(); i++) texture[i] = static_cast<char>(i % 64 < 32 ? 40 + i / 640 : 90);
    std::string colours(768, '\0');
    for (int i = 0; i < 768; i++) colours[i] = static_cast<char>(i * 37 + 11);
    std::string file = wadfiles::wad({{colours, 0x40}, wadfiles::texture("ecop1_6", 64, 64, texture)});
    writeBytes("base.wad", std::vector<uint8_t>(file.begin(), file.end()));
    std::set<std::string> frames;
    for (const ViewCase& v : cases) {
        SCOPED_TRACE(v.name);
        // No Ctrl-Q follows, so the keys run out while the preview is showing: the status is 3 and
        // the screenshot holds the preview itself.
        EXPECT_EQ(editorRun(loadKeys("lvl") + "P" + v.keys, "editor.png"), 3);
        ToolRun r = tool(std::string("preview lvl.brx tool.png ") + v.args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<uint8_t> png = readBytes("tool.png");
        EXPECT_FALSE(png.empty());
        EXPECT_EQ(png, readBytes("editor.png"));
        frames.insert(std::string(png.begin(), png.end()));
    }
    // One fewer than the cases, because two of them describe the same camera.
    EXPECT_EQ(frames.size(), std::size(cases) - 1);
}

// Keys that run out end a replay with status 3, its screenshot written
// all the same: the screen as the editor last waited, as render draws it.
TEST_F(Tool, ReplayWhoseKeysRunOutEndsWithStatus3AndItsScreenshot) {
    // From the level's current brush 1 the + moves to brush 2, the number given to the tool below.
    EXPECT_EQ(editorRun(loadKeys("lvl") + "B+", "editor.png"), 3);
    ToolRun r = tool("render lvl.brx tool.png --mode brush --current 2");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(readBytes("tool.png").empty());
    EXPECT_EQ(readBytes("editor.png"), readBytes("tool.png"));
}

TEST_F(Tool, CheckListsEveryProblemAndExitsOne) {
    // The untouched level comes first: without a silent, successful run here, the problems listed
    // later could be ones it always had.
    ToolRun clean = tool("check lvl.brx");
    EXPECT_EQ(clean.status, 0) << clean.out;
    EXPECT_EQ(clean.out, "");
    EXPECT_EQ(clean.err, "");

    // The globals still hold the level from SetUp, so the faults below are laid over it one by
    // one. The negative last size puts the top of the box under its floor, which turns the brush
    // inside out.
    setBox(brushes[0], 0, 0, 0, 64, 64, -64);
    // The top of this brush lies at -20 + 64 = 44, so corner 6 rises by 156 over a depth of 256.
    // The plane through corners 4, 5 and 6 then misses corner 7 by 156 * 256 / 299.79 = 133.21
    // units. Moving it straight up leaves the side faces flat, so only face 4 is reported.
    brushes[2].z[6] = 200;
    setField(brushes[3].texture[1], 16, "two words");
    // Brush 1's low front edge pushed onto the line from its top's front edge
    // to its floor's back edge: the front face and the floor share a plane.
    for (int k : kEdgeVertices[0]) brushes[1].y[k] += 32, brushes[1].z[k] += 16;
    // This one name causes two reports: the byte 0xE9 is not ASCII, and the name still counts as
    // sky beside the brush's solid faces.
    setField(brushes[1].texture[2], 16, "sky\xe9");
    // The level already has entities 0 to 3, so the new ones are 4 and 5. Brush 3 belongs to the
    // door, entity 1, and brush 40 is past the last of the four.
    addEntity("func_wall").brushIndex = 3;
    addEntity("func_button").brushIndex = 40;
    ASSERT_TRUE(saveProjectFile("bad.brx"));
    ToolRun r = tool("check bad.brx");
    EXPECT_EQ(r.status, 1);
    // The whole text is compared, so the order counts too: brushes by index, then entities. The
    // problems go to standard output, and the closing count of these eight lines goes to standard
    // error.
    EXPECT_EQ(r.out,
              "brush 0: turned inside out (every face's normal points into the brush)\n"
              "brush 1: faces mix contents (solid, sky); a compiler gives the whole brush one\n"
              "brush 1 face 2: texture name holds a character outside ASCII\n"
              "brush 1 face 5: lies on the same plane as face 0\n"
              "brush 2 face 4: corners not on one plane (corner 7 is 133.21 units off it)\n"
              "brush 3 face 1: texture name holds a blank\n"
              "entity 4 (func_wall): brush 3 is already the brush of entity 1\n"
              "entity 5 (func_button): brush 40 does not exist (4 brushes)\n");
    EXPECT_EQ(r.err, "braxo-tool: 8 problems in bad.brx\n");
}

TEST_F(Tool, InfoCountsAndWorldSettings) {
    // A second light makes one class count more than 1. The wad, worldtype and sounds expected
    // below are values buildLevel never sets, so they show what startEditor leaves.
    addEntity("light");
    ASSERT_TRUE(saveProjectFile("more.brx"));
    ToolRun r = tool("info more.brx");
    EXPECT_EQ(r.status, 0) << r.err;
    // Classes in the order of the class table.
    EXPECT_EQ(r.out,
              "brushes: 4 (1 hidden, 2 in brush entities)\n"
              "entities: 5\n"
              "  func_door: 1\n"
              "  info_player_start: 1\n"
              "  light: 2\n"
              "  trigger_once: 1\n"
              "world:\n"
              "  wad: base.wad\n"
              "  message: Tool test\n"
              "  worldtype: 0\n"
              "  sounds: 4\n"
              "  light: 200\n"
              "current brush: 1\n"
              "current entity: 2\n");
}

// One failing command line with the status and the message it must give. The names refer to files
// that FailuresSayWhyAndWriteNothing prepares, so a row with a new file needs it created there.
struct ErrorCase {
    const char* args;
    int status;
    const char* err;  // the start of the first line on stderr
};

// The rows mark the limits from outside. Render takes angles in steps of 15 and below 180, while
// preview takes whole degrees, with pitch up to 90. The --current limits follow from the level: 8
// corners, 12 edges, 4 brushes and 4 entities, so the first refused number is the count itself.
const ErrorCase kErrors[] = {
    {"export missing.brx", 3, "braxo-tool: cannot read missing.brx: No such file or directory"},
    {"render missing.brx out.png", 3, "braxo-tool: cannot read missing.brx"},
    {"info .", 3, "braxo-tool: cannot read ."},
    {"check short.brx", 4, "braxo-tool: short.brx is not a valid level: "},
    {"export long.brx out.map", 4, "braxo-tool: long.brx is not a valid level: "},
    {"render short.brx out.png", 4, "braxo-tool: short.brx is not a valid level: "},
    {"preview missing.brx out.png", 3, "braxo-tool: cannot read missing.brx"},
    {"preview short.brx out.png", 4, "braxo-tool: short.brx is not a valid level: "},
    {"preview lvl.brx nodir/out.png", 5, "braxo-tool: cannot write nodir/out.png"},
    {"preview lvl.brx", 2, "braxo-tool preview: expected a level and an output file"},
    {"preview lvl.brx lvl.brx", 2, "braxo-tool preview: the output would replace the level itself"},
    {"preview lvl.brx out.png --pitch 91", 2, "braxo-tool preview: bad angle for --pitch"},
    {"preview lvl.brx out.png --yaw 1.5", 2, "braxo-tool preview: bad angle for --yaw"},
    {"preview lvl.brx out.png --at 1,2", 2, "braxo-tool preview: bad X,Y,Z for --at"},
    {"preview lvl.brx out.png --at 1,2,3,4", 2, "braxo-tool preview: bad X,Y,Z for --at"},
    {"preview lvl.brx out.png --at 1,,3", 2, "braxo-tool preview: bad X,Y,Z for --at"},
    {"preview lvl.brx out.png --at 1,2,9999999", 2, "braxo-tool preview: bad X,Y,Z for --at"},
    {"preview lvl.brx out.png --zoom 2", 2, "braxo-tool preview: unknown option --zoom"},
    {"preview lvl.brx out.png --yaw", 2, "braxo-tool preview: missing value for --yaw"},
    {"export lvl.brx nodir/out.map", 5, "braxo-tool: cannot write nodir/out.map"},
    {"render lvl.brx nodir/out.png", 5, "braxo-tool: cannot write nodir/out.png"},
    // Write-protected outputs stay as they are.
    {"export lvl.brx ro.map", 5, "braxo-tool: cannot write ro.map"},
    {"render lvl.brx ro.png", 5, "braxo-tool: cannot write ro.png"},
    {"preview lvl.brx ro.png", 5, "braxo-tool: cannot write ro.png"},
    {"", 2, "usage:"},
    {"frobnicate lvl.brx", 2, "braxo-tool: unknown command frobnicate"},
    {"export", 2, "braxo-tool export: expected a level"},
    {"export lvl.brx a.map b.map", 2, "braxo-tool export: expected a level"},
    {"export lvl.brx lvl.brx", 2, "braxo-tool export: the output would replace the level itself"},
    {"check", 2, "braxo-tool check: expected one level file"},
    {"info lvl.brx more.brx", 2, "braxo-tool info: expected one level file"},
    {"info --verbose", 2, "braxo-tool info: unknown option --verbose"},
    {"render lvl.brx", 2, "braxo-tool render: expected a level and an output file"},
    {"render lvl.brx out.png extra.png", 2, "braxo-tool render: too many files: extra.png"},
    {"render lvl.brx lvl.brx", 2, "braxo-tool render: the output would replace the level itself"},
    {"render lvl.brx out.png --yaw 10", 2, "braxo-tool render: bad angle for --yaw"},
    {"render lvl.brx out.png --yaw 180", 2, "braxo-tool render: bad angle for --yaw"},
    {"render lvl.brx out.png --pitch -195", 2, "braxo-tool render: bad angle for --pitch"},
    {"render lvl.brx out.png --pitch", 2, "braxo-tool render: missing value for --pitch"},
    {"render lvl.brx out.png --zoom 0.3", 2, "braxo-tool render: bad zoom for --zoom"},
    {"render lvl.brx out.png --zoom 1/128", 2, "braxo-tool render: bad zoom for --zoom"},
    {"render lvl.brx out.png --zoom 17", 2, "braxo-tool render: bad zoom for --zoom"},
    {"render lvl.brx out.png --zoom 2x", 2, "braxo-tool render: bad zoom for --zoom"},
    {"render lvl.brx out.png --pan 100", 2, "braxo-tool render: bad X,Y for --pan"},
    {"render lvl.brx out.png --pan 1,2,3", 2, "braxo-tool render: bad X,Y for --pan"},
    {"render lvl.brx out.png --mode sideways", 2, "braxo-tool render: bad mode for --mode"},
    {"render lvl.brx out.png --current -1", 2, "braxo-tool render: bad number for --current"},
    {"render lvl.brx out.png --current 8", 2, "braxo-tool render: --current beyond the last in mode vertex"},
    {"render lvl.brx out.png --mode linedef --current 12", 2, "braxo-tool render: --current beyond the last in mode linedef"},
    {"render lvl.brx out.png --mode brush --current 4", 2, "braxo-tool render: --current beyond the last in mode brush"},
    {"render lvl.brx out.png --mode entity --current 4", 2, "braxo-tool render: --current beyond the last in mode entity"},
    {"render lvl.brx out.png --mode move --current 0", 2, "braxo-tool render: --current selects nothing in mode move"},
    {"render lvl.brx out.png --frob 1", 2, "braxo-tool render: unknown option --frob"},
};

TEST_F(Tool, FailuresSayWhyAndWriteNothing) {
    std::vector<uint8_t> level = readBytes("lvl.brx");
    // One byte too few here and one too many in long.brx: a level file must have exactly its size,
    // and both neighbours are refused.
    writeBytes("short.brx", std::vector<uint8_t>(level.begin(), level.end() - 1));
    std::vector<uint8_t> longer = level;
    longer.push_back(0);
    writeBytes("long.brx", longer);
    // This file has to exist so that "info lvl.brx more.brx" fails for its second name and not for
    // a missing file.
    ASSERT_TRUE(saveProjectFile("more.brx"));
    const std::vector<uint8_t> protectedBytes = {'r', 'o'};
    for (const char* name : {"ro.map", "ro.png"}) {
        writeBytes(name, protectedBytes);
        ASSERT_EQ(0, ::chmod(name, 0444));
    }
    // Taken after all the inputs are in place, so any difference later is something a failing run
    // left behind, including a temporary file.
    const std::vector<std::string> before = dirEntries(".");
    for (const ErrorCase& c : kErrors) {
        SCOPED_TRACE(c.args);
        ToolRun r = tool(c.args);
        EXPECT_EQ(r.status, c.status);
        // rfind with position 0 can match only at the start, so this asks that the message begins
        // with the expected text.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        // Wrong arguments may bring further lines after the message; every other failure has to
        // say it in exactly one.
        if (c.status != 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dirEntries("."), before);
    }
    // The listings compare names only, so the contents are compared here to show that no failing
    // run rewrote its input or a protected file.
    EXPECT_EQ(readBytes("lvl.brx"), level);
    EXPECT_EQ(readBytes("ro.map"), protectedBytes);
    EXPECT_EQ(readBytes("ro.png"), protectedBytes);
}

TEST_F(Tool, StandardOutputThatCannotBeWritten) {
    // Writes to /dev/full fail as on a full disk. With buffered output the error may appear only
    // at the final flush, so the tool has to look at its output once more before it reports
    // success. The tool helper cannot serve here, as it sends standard output to a file.
    int raw = std::system((kTool + " info lvl.brx >/dev/full 2>tool.err").c_str());
    EXPECT_EQ(exitStatus(raw), 5);
    EXPECT_EQ(readText("tool.err"), "braxo-tool: cannot write the standard output\n");
}

// Only a regular file is replaced; a pipe takes the map from "-".
TEST_F(Tool, OutputsOntoWhatIsNoRegularFileAreRefusedAndDashIsTheStandardOutput) {
    ASSERT_EQ(tool("export lvl.brx lvl.map").status, 0);
    ToolRun piped = tool("export lvl.brx -");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, readText("lvl.map"));
    EXPECT_EQ(piped.err, "");
    const std::string map = readText("lvl.map");
    writeBytes("in.map", std::vector<uint8_t>(map.begin(), map.end()));
    // Nothing ever reads from this pipe. Opening it for writing in the usual way would wait for a
    // reader and hang the test, so the tool has to refuse it before such an open.
    ASSERT_EQ(0, ::mkfifo("fifo", 0644));
    std::filesystem::create_directory("folder");
    // The link leads to the pipe, which checks that a link is judged by what it points to.
    std::filesystem::create_symlink("fifo", "link");
    for (const char* out : {"fifo", "folder", "link"})
        for (const std::string& command : {std::string("export lvl.brx "), std::string("import in.map ")}) {
            SCOPED_TRACE(command + out);
            ToolRun r = tool(command + out);
            EXPECT_EQ(r.status, 5);
            EXPECT_EQ(r.err.rfind(std::string("braxo-tool: cannot write ") + out, 0), 0u) << r.err;
        }
    // A tool that writes a temporary file and renames it would put a regular file in the pipe's
    // place; the type shows that this did not happen, and the listing below that no temporary file
    // stayed.
    EXPECT_EQ(std::filesystem::file_type::fifo, std::filesystem::status("fifo").type());
    EXPECT_TRUE(std::filesystem::is_empty("folder"));
    EXPECT_EQ((std::vector<std::string>{"fifo", "folder", "in.map", "link", "lvl.brx", "lvl.map"}), dirEntries("."));
}

TEST_F(Tool, FailedExportLeavesAnOldMapAlone) {
    writeBytes("out.map", {'o', 'l', 'd'});
    std::vector<uint8_t> level = readBytes("lvl.brx");
    writeBytes("short.brx", std::vector<uint8_t>(level.begin(), level.begin() + 10));
    EXPECT_EQ(tool("export short.brx out.map").status, 4);
    EXPECT_EQ(readText("out.map"), "old");
}

TEST_F(Tool, HelpOnEveryCommand) {
    for (const char* command : {"export", "render", "preview", "check", "info", "import"}) {
        SCOPED_TRACE(command);
        ToolRun r = tool(std::string(command) + " --help");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(std::string("usage: braxo-tool ") + command, 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Exit status"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    ToolRun all = tool("--help");
    EXPECT_EQ(all.status, 0);
    // import is left out of this list because it takes a map first and so has a usage line of
    // another form.
    for (const char* command : {"export", "render", "preview", "check", "info"})
        EXPECT_NE(all.out.find(std::string("braxo-tool ") + command + " LEVEL.brx"), std::string::npos);
    EXPECT_NE(all.out.find("braxo-tool import LEVEL.map OUT.brx"), std::string::npos);
}

// ---- import ----

TEST_F(Tool, ImportOfTheExportIsAProjectCtrlLOpensToTheSameLevel) {
    // The round trip is judged by map text: export, import, then the editor's own export of the
    // result. It therefore covers what a map holds, and not project data such as hidden brushes.
    ASSERT_EQ(tool("export lvl.brx lvl.map").status, 0);
    ToolRun r = tool("import lvl.map back.brx");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(editorRun(loadKeys("back") + ctrl('Z') + kClearField + "again\r" + ctrl('Q')), 0);
    EXPECT_EQ(readText("again.map"), readText("lvl.map"));
}

// A slab whose corner 7 V and Enter move a unit: check still finds it
// clean, though its planes no longer meet at whole units.
TEST_F(Tool, ImportOfABrushBentByKeysGivesBackItsExport) {
    startEditor();
    // Corners 0 to 3 are the floor and 4 to 7 the top, in the same order around. Moving corner 7
    // along y keeps the top at height 11 and the side through corners 0, 3, 4 and 7 flat; only the
    // face through 2, 3, 6 and 7 leaves its plane, by little enough for check to accept.
    const int corners[8][3] = {{0, 0, 0},      {88, 0, 0},     {88, 129, 0},  {0, 129, 0},
                               {-26, -51, 11}, {176, -51, 11}, {176, -8, 11}, {-26, -8, 11}};
    for (int k = 0; k < 8; k++)
        brushes[0].x[k] = static_cast<int16_t>(corners[k][0]), brushes[0].y[k] = static_cast<int16_t>(corners[k][1]),
        brushes[0].z[k] = static_cast<int16_t>(corners[k][2]);
    editorState.brushCount = 1;
    ASSERT_TRUE(saveProjectFile("slab.brx"));
    // Seven + keys go from corner 0 to corner 7, and the three numbers typed are its move: 0, -1,
    // 0. The result is then saved as a project for check and exported as a map for import.
    ASSERT_EQ(editorRun(loadKeys("slab") + "V" + repeat("+", 7) + "D\r0\r-1\r0\r" + ctrl('S') + kClearField + "bent\r" +
                        ctrl('Z') + kClearField + "bent\r" + ctrl('Q')),
              0);
    const std::string bent = readText("bent.map");
    // Corner 7 goes from y -8 to -9. Without this test, keys that did nothing would leave an
    // ordinary slab and the round trip would prove little.
    ASSERT_NE(bent.find("( -26 -9 11 )"), std::string::npos) << "corner 7 did not move:\n" << bent;
    EXPECT_EQ(tool("check bent.brx").status, 0);

    ToolRun r = tool("import bent.map back.brx");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(editorRun(loadKeys("back") + ctrl('Z') + kClearField + "again\r" + ctrl('Q')), 0);
    EXPECT_EQ(readText("again.map"), bent);
}

struct ImportCase {
    const char* what;
    std::string map;
    int status;
    std::string out;  // the report on standard output
    std::string err;  // the start of standard error
    bool writes;
};

// The three outcomes of an import: a syntax error writes no project and gives 4; something left
// out still writes one but gives 1; notes alone write one and give 0. The numbers after in.map are
// lines of the map text, so the unknown entity is reported at 5, where its brace opens.
const ImportCase kImportCases[] = {
    {"a syntax error", "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 1 0 0 )\n}\n}\n", 4, "",
     "in.map:4: expected ( to open a plane point, found the end of the line\n", false},
    {"a point entity of a class the editor lacks", "{\n\"classname\" \"worldspawn\"\n\"wad\" \"a.wad\"\n}\n{\n\"classname\" \"monster_dragon\"\n}\n", 1,
     "in.map:5: entity 1: class monster_dragon is not one the editor knows: left out\n",
     "braxo-tool: 1 thing of in.map left out\n", true},
    {"notes alone", "{\n\"classname\" \"worldspawn\"\n\"wad\" \"/q/gfx/a.wad\"\n}\n", 0,
     "in.map:3: note: \"wad\" \"/q/gfx/a.wad\" becomes a.wad\n", "", true},
};

TEST_F(Tool, ImportReportsLineByLineAndSaysByItsStatus) {
    for (const ImportCase& c : kImportCases) {
        SCOPED_TRACE(c.what);
        // Clears the project of the case before, so that its existence afterwards speaks only for
        // this run.
        std::filesystem::remove("out.brx");
        writeBytes("in.map", std::vector<uint8_t>(c.map.begin(), c.map.end()));
        ToolRun r = tool("import in.map out.brx");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(std::filesystem::exists("out.brx"), c.writes);
    }
}

// What check calls clean the import keeps: a WAD path relative to the
// game's folder as it is, and a number too small for a double as the 0 a
// compiler reads. A ; in the WAD name is what check reports, since the
// compiler reads it as a list.
TEST_F(Tool, ImportKeepsWhatCheckCallsClean) {
    setField(worldSettings.wad, sizeof worldSettings.wad, "gfx/a.wad");
    ASSERT_TRUE(saveProjectFile("gfx.brx"));
    ASSERT_EQ(tool("check gfx.brx").status, 0);
    ASSERT_EQ(tool("export gfx.brx gfx.map").status, 0);
    // Every "( 0 0 0 )" in this text is swapped below. The replacement does not contain the text
    // searched for, so the loop comes to an end.
    std::string map = readText("gfx.map");
    // The corner at the origin as numbers that underflow, either sign.
    for (size_t at; (at = map.find("( 0 0 0 )")) != std::string::npos;) map.replace(at, 9, "( 0 1e-400 -1E-999 )");
    writeBytes("tiny.map", std::vector<uint8_t>(map.begin(), map.end()));
    ToolRun r = tool("import tiny.map back.brx");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(tool("export back.brx back.map").status, 0);
    // Equal maps mean that both tiny numbers came back as a plain 0, the negative one without a
    // sign, and that gfx/a.wad kept its folder.
    EXPECT_EQ(readText("back.map"), readText("gfx.map"));

    setField(worldSettings.wad, sizeof worldSettings.wad, "a.wad;b.wad");
    ASSERT_TRUE(saveProjectFile("list.brx"));
    ToolRun check = tool("check list.brx");
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "world: WAD name a.wad;b.wad holds a ;, which a compiler reads as a list of WAD files\n");
}

TEST_F(Tool, ImportFailuresLeaveAnOldProjectAlone) {
    // The old content is neither a project nor a map. Importing out.brx onto itself must still
    // give 2 and not 4, which shows that the two names are compared before the input is parsed.
    writeBytes("out.brx", {'o', 'l', 'd'});
    writeBytes("bad.map", {'{', '\n'});
    const std::string good = "{\n\"classname\" \"worldspawn\"\n\"wad\" \"a.wad\"\n}\n";
    writeBytes("good.map", std::vector<uint8_t>(good.begin(), good.end()));
    const struct {
        std::string args;
        int status;
        std::string err;
    } cases[] = {
        {"import bad.map out.brx", 4, "bad.map:1: expected } to close the entity opened on this line"},
        {"import none.map out.brx", 3, "braxo-tool: cannot read none.map: No such file or directory"},
        {"import . out.brx", 3, "braxo-tool: cannot read .: Is a directory"},
        {"import good.map nodir/out.brx", 5, "braxo-tool: cannot write nodir/out.brx"},
        {"import good.map", 2, "braxo-tool import: expected a map file and an output file"},
        {"import out.brx out.brx", 2, "braxo-tool import: the output would replace the map itself"},
        {"import -x good.map", 2, "braxo-tool import: unknown option -x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = tool(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
        // Checked after each run and not once at the end, so the trace names the case that did the
        // damage.
        EXPECT_EQ(readText("out.brx"), "old");
    }
    EXPECT_FALSE(std::filesystem::exists("nodir"));
}

// ---- merge ----

// The tool's merge is the editor's I: the same file from both, a project
// part and a map part alike; the help and the failures say what they do.
TEST_F(Tool, MergeWritesWhatTheEditorsInsertSaves) {
    // The part is the level itself, once as a project and once as its exported map, so merging
    // doubles the contents either way.
    ASSERT_EQ(tool("export lvl.brx part.map").status, 0);
    for (const char* part : {"lvl.brx", "part.map"}) {
        SCOPED_TRACE(part);
        ToolRun r = tool(std::string("merge lvl.brx ") + part + " merged.brx --at 10,-20,256");
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(editorRun(loadKeys("lvl") + "I" + part + "\r10\r-20\r256\r" + ctrl('S') + kClearField + "edited.brx\r" +
                            ctrl('Q')),
                  0);
        EXPECT_EQ(readBytes("merged.brx"), readBytes("edited.brx"));
        // Removed so that the second pass cannot compare against a file left by the first.
        std::filesystem::remove("edited.brx");
        // Loading replaces the globals of this process, so the counts below describe the merged
        // file: 4 + 4 brushes and 4 + 4 entities.
        ASSERT_EQ(loadProjectFile("merged.brx").status, LoadStatus::Loaded);
        EXPECT_EQ(editorState.brushCount, 8);
        EXPECT_EQ(editorState.entityCount, 8);
        EXPECT_EQ(worldSettings.light, 200);
        std::filesystem::remove("merged.brx");
    }
    ToolRun help = tool("merge --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: braxo-tool merge BASE.brx PART.brx|PART.map OUT.brx [--at X,Y,Z]", 0), 0u);

    struct Failure {
        std::string args;
        int status;
    };
    // lvl.txt does not exist, yet the status is 2 and not 3: a part's suffix is judged before the
    // file is opened.
    const Failure failures[] = {
        {"merge lvl.brx none.brx out.brx", 3},
        {"merge lvl.brx lvl.brx", 2},
        {"merge lvl.brx lvl.brx out.brx --at 1,2", 2},
        {"merge lvl.brx lvl.txt out.brx", 2},
        {"merge lvl.brx lvl.brx lvl.brx", 2},
        {"merge none.brx lvl.brx out.brx", 3},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.args);
        ToolRun r = tool(f.args);
        EXPECT_EQ(r.status, f.status);
        EXPECT_NE(r.err, "");
        // Once a failure wrote this file, the later rows would fail here as well, so the first one
        // reported is the one to look at.
        EXPECT_FALSE(std::filesystem::exists("out.brx"));
    }
}

}  // namespace
