// Alignment, texture lock and the key pages as a user drives them: the
// keys typed, what the level holds after, what the panel shows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/loop.h"
#include "core/classes.h"
#include "core/extra_keys.h"
#include "core/world.h"
#include "platform/keyboard.h"
#include "tests/harness.h"
#include "tests/screen.h"
#include "view/view.h"

namespace {

const std::string kCtrlT(1, static_cast<char>(KEY_CTRL_T));
const std::string kCtrlX(1, static_cast<char>(KEY_CTRL_X));
const std::string kCtrlK(1, static_cast<char>(KEY_CTRL_K));
const std::string kQuit(1, static_cast<char>(KEY_CTRL_Q));

void oneBox() {
    startEditor();
    setBox(brushes[0], 0, 0, 0, 64, 64, 64);
    editorState.brushCount = 1;
}

bool same(const FaceAlign& a, const FaceAlign& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(AlignKeys, CtrlTInFaceModeAsksEachValueAndRefusesScaleZero) {
    oneBox();
    editorState.currentFace = 2;
    // Shift S, shift T kept by Enter, rotate, scale S 0 refused (the
    // message takes a key) then 0.5, scale T -1.
    ASSERT_EQ(runLoop("F" + kCtrlT + "8.5\r\r22.5\r0\r 0.5\r-1\r" + kQuit), 0);
    EXPECT_TRUE(same(faceAlign(0, 2), FaceAlign{8.5f, 0, 22.5f, 0.5f, -1}));
    for (int f : {0, 1, 3, 4, 5}) EXPECT_TRUE(isDefaultAlign(faceAlign(0, f))) << f;
    // Text that is no number is asked again; Enter keeps the value.
    ASSERT_EQ(runLoop(kCtrlT + "1e\r 4\r\r\r\r\r" + kQuit), 0);
    EXPECT_TRUE(same(faceAlign(0, 2), FaceAlign{4, 0, 22.5f, 0.5f, -1}));
    // Escape cancels the whole command: the shift typed before it is put
    // back, and there is no step to undo.
    ASSERT_EQ(runLoop(kCtrlT + "9\r\x1b" + kQuit), 0);
    EXPECT_TRUE(same(faceAlign(0, 2), FaceAlign{4, 0, 22.5f, 0.5f, -1}));
    ASSERT_EQ(runLoop("UU" + kQuit), 0);
    EXPECT_TRUE(isDefaultAlign(faceAlign(0, 2)));
}

TEST(AlignKeys, CtrlTInBrushModeGivesTypedValuesToAllSixFacesAndKeepsTheRest) {
    oneBox();
    ownAlign(0)[3].shiftS = 5;
    ASSERT_EQ(runLoop("B" + kCtrlT + "\r7\r\r\r2\r" + kQuit), 0);
    for (int f = 0; f < 6; f++) {
        EXPECT_EQ(faceAlign(0, f).shiftS, f == 3 ? 5 : 0) << f;
        EXPECT_EQ(faceAlign(0, f).shiftT, 7) << f;
        EXPECT_EQ(faceAlign(0, f).scaleT, 2) << f;
    }
}

// Face 0 faces -Y and face 4 +Z (s along X for both); face 1 faces +X (s
// along Y). A move along X shifts the first two by the move, not the third.
TEST(AlignKeys, TextureLockMovesTexturesWithAMovedOrCopiedBrushOnly) {
    oneBox();
    ownAlign(0)[4].scaleS = 2;
    ASSERT_EQ(runLoop("BD\r16\r0\r0\r" + kQuit), 0);
    EXPECT_EQ(brushes[0].x[0], 16);
    EXPECT_EQ(faceAlign(0, 0).shiftS, 0) << "lock is off at start";

    ASSERT_EQ(runLoop(kCtrlK + "\r16\r0\r8\r" + kQuit), 0);
    EXPECT_EQ(faceAlign(0, 0).shiftS, -16);
    EXPECT_EQ(faceAlign(0, 0).shiftT, 8);  // t runs along -Z
    EXPECT_EQ(faceAlign(0, 4).shiftS, -8);  // scaled by 2
    EXPECT_EQ(faceAlign(0, 1).shiftS, 0);

    ASSERT_EQ(runLoop("C32\r0\r0\r" + kQuit), 0);
    ASSERT_EQ(editorState.brushCount, 2);
    EXPECT_EQ(faceAlign(1, 0).shiftS, -48);
    EXPECT_EQ(faceAlign(0, 0).shiftS, -16);

    // A face's or an edge's move leaves the values as they are.
    ASSERT_EQ(runLoop("F\r16\r0\r0\rL\r16\r0\r0\r" + kQuit), 0);
    EXPECT_EQ(faceAlign(0, 0).shiftS, -16);
}

// A wedge: the high-Y top edge on the low-Y one. Its side faces lost a
// corner of their usual plane points and face +X and -X all the same (s
// along Y, t along -Z); the slope leans up to +Z and +Y and takes +Z's
// axes (s along X, t along -Y); the top has no area and keeps its values.
TEST(AlignKeys, TextureLockOnAWedgeFollowsEachFacesOwnPlane) {
    oneBox();
    brushes[0].y[6] = brushes[0].y[7] = 0;
    ASSERT_EQ(runLoop("B" + kCtrlK + "D\r0\r16\r8\r" + kQuit), 0);
    for (int f : {1, 3}) {
        EXPECT_EQ(faceAlign(0, f).shiftS, -16) << f;
        EXPECT_EQ(faceAlign(0, f).shiftT, 8) << f;
    }
    EXPECT_EQ(faceAlign(0, 2).shiftS, 0);
    EXPECT_EQ(faceAlign(0, 2).shiftT, 16);
    EXPECT_TRUE(isDefaultAlign(faceAlign(0, 4)));
}

Frame screenNow() {
    transformView(viewAngles.yaw, viewAngles.pitch);
    drawScreen();
    return frameNow();
}

TEST(AlignKeys, PanelShowsAlignmentTheLockAndTheKeyCountOnlyWhenThere) {
    oneBox();
    textStyle.txo_font = distinctFont();
    editorState.mode = EditMode::Face;
    editorState.currentFace = 1;
    const Frame plain = screenNow();
    ownAlign(0)[0].rotate = 45;  // another face's
    EXPECT_TRUE(sameFrame(screenNow(), plain));
    ownAlign(0)[1] = {8.5f, -16, 22.5f, 0.5f, -1};
    editorState.textureLock = 1;
    EXPECT_TRUE(sameFrame(screenNow(), drawnOver(plain, {{"Align: 8.5 -16 22.5 0.5 -1", kPanelX, 380},
                                                         {"TLOCK", 595, 305}})));

    editorState.textureLock = 0;
    entities[0].classIndex = static_cast<uint16_t>(entityClassIndex("light", 5));
    editorState.entityCount = 1;
    editorState.mode = EditMode::Entity;
    const Frame entity = screenNow();
    extraKeyAdd(0, "_color", 6, "1 0 0", 5);
    EXPECT_TRUE(sameFrame(screenNow(), drawnOver(entity, {{"Keys: 1", kPanelX, 445}})));
}

std::string ownersKeys(int owner) {
    std::string out;
    for (int k = 0; k < extraKeyCount(owner); k++)
        out += std::string(extraKeyAt(owner, k).key) + "=" + extraKeyAt(owner, k).value + ";";
    return out;
}

TEST(AlignKeys, KeyPagesAddEditDeleteAndRefuseFixedFields) {
    startEditor();
    entities[0].classIndex = static_cast<uint16_t>(entityClassIndex("light", 5));
    editorState.entityCount = 1;
    // Add two, edit the first's value (Backspace into it), refuse "light"
    // (the light's own field; the message takes a key), leave.
    ASSERT_EQ(runLoop("EXA_color\r1 0 0\rA_mod\rsome\r" + kUp + "\r\b\b\b\b\b0 0 1\rAlight\r x\x1b" + kQuit), 0);
    EXPECT_EQ(ownersKeys(0), "_color=0 0 1;_mod=some;");
    ASSERT_EQ(runLoop("X" + kDown + "!\x1b" + kQuit), 0);
    EXPECT_EQ(ownersKeys(0), "_color=0 0 1;");
    // The world's page from any mode; wad is the world's own field.
    ASSERT_EQ(runLoop("M" + kCtrlX + "A_sunlight\r200\rAwad\r x\x1b" + kQuit), 0);
    EXPECT_EQ(ownersKeys(EXTRA_WORLD), "_sunlight=200;");
    // Each page's visit is one step.
    ASSERT_EQ(runLoop("UU" + kQuit), 0);
    EXPECT_EQ(ownersKeys(0), "_color=0 0 1;_mod=some;");
    EXPECT_EQ(ownersKeys(EXTRA_WORLD), "");
    ASSERT_EQ(runLoop("U" + kQuit), 0);
    EXPECT_EQ(ownersKeys(0), "");
}

}  // namespace

#include <cstdlib>
#include <sys/wait.h>

#include "files/project.h"
#include "tests/file_test_util.h"

namespace {

// braxo-replay, a scripted run of the whole program: Ctrl-T is the byte
// 20 and Ctrl-X 24, and the recovery file at the way out keeps the
// alignment and the world's keys.
TEST(AlignKeys, ScriptedRunsTakeCtrlTAndCtrlXAndTheRecoveryFileKeepsThem) {
    InTempDir here;
    const std::string keys = " A0\r0\r0\r64\r64\r64\rF" + kCtrlT + "8\r\r\r\r\r" + kCtrlX + "A_sunlight\r200\r\x1b" + kQuit;
    filetest::writeBytes(here.path("keys"), std::vector<uint8_t>(keys.begin(), keys.end()));
    const std::string cmd = std::string(BRAXO_BINARY_DIR "/braxo-replay ") + here.path("keys") + " >/dev/null 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    ASSERT_EQ(WEXITSTATUS(raw), 0);
    const std::vector<uint8_t> file = filetest::readBytes(here.path("autosave.brx"));
    startEditor();
    ASSERT_EQ(parseProject(file.data(), file.size()).status, LoadStatus::Loaded);
    EXPECT_EQ(faceAlign(0, 0).shiftS, 8);
    ASSERT_EQ(extraKeyCount(EXTRA_WORLD), 1);
    EXPECT_STREQ(extraKeyAt(EXTRA_WORLD, 0).value, "200");
}

}  // namespace
