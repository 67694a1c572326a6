/*
 * Runs the editor one key at a time and holds the table that says what each key does. commandLoop
 * draws the screen, reads a key and hands it to handleKey, which looks up a row for the current
 * mode with keyRowFor and runs it through act. act opens a history bracket before the row's
 * function and closes or cancels it afterwards, so a command's changes form one undo step. The
 * small functions before the table are the actions too short to live elsewhere; they work on
 * editorState and viewAngles, which the next redraw reads. A false result from an action travels
 * back up and ends the loop.
 */
#include "app/loop.h"

#include <cctype>
#include <climits>
#include <cstdio>

#include "app/key_actions.h"
#include "app/key_table.h"
#include "app/recovery.h"
#include "core/history.h"
#include "core/world.h"
#include "edit/align.h"
#include "edit/brush_ops.h"
#include "edit/build_command.h"
#include "edit/entity_ops.h"
#include "edit/file_commands.h"
#include "edit/marks.h"
#include "edit/key_pages.h"
#include "edit/problems.h"
#include "edit/prompt.h"
#include "edit/texture.h"
#include "platform/keyboard.h"
#include "view/marks.h"
#include "view/preview.h"
#include "view/view.h"

// Both start angles are multiples of 15, so turning in steps of 15 meets the limits of wrapAngle
// exactly.
ViewAngles viewAngles = kStartView;

namespace {

// Angles move in steps of 15 and stay within -180..165.
int wrapAngle(int a) {
    // 165 + 15 = 180 becomes -180, and -180 - 15 = -195 becomes 165. This is a true wrap only for
    // steps of 15 from a multiple of 15; a larger step would land on the same two values.
    if (a > 179) return -180;
    if (a < -180) return 165;
    return a;
}

// The value grows as the view zooms out: it doubles below 1 and goes up by 1 from there, so 1/4,
// 1/2, 1, 2, 3 and on until 16.
void zoomOut() {
    double& zoom = editorState.zoom;
    if (zoom < 16) zoom = zoom < 1 ? zoom * 2 : zoom + 1;
}

// The reverse of zoomOut: 3, 2, 1, then 1/2, 1/4 down to 1/64. At exactly 1 it halves, since
// subtracting would give 0.
void zoomIn() {
    double& zoom = editorState.zoom;
    if (zoom > 1.0 / 64) zoom = zoom > 1 ? zoom - 1 : zoom / 2;
}

// The pan has no bounds of its own, but an int does: a step that would
// leave its range stops at the edge instead of overflowing.
int panned(int pan, int step) {
    // The sum is made in the wider type before it is tested: 2147483640 + 60 gives 2147483700,
    // which comes back as INT_MAX.
    long long p = static_cast<long long>(pan) + step;
    if (p > INT_MAX) return INT_MAX;
    if (p < INT_MIN) return INT_MIN;
    return static_cast<int>(p);
}

// Returns true, like the other actions here, so that a table row can return the call itself and
// the loop goes on.
bool pan(int dx, int dy) {
    editorState.panX = panned(editorState.panX, dx);
    editorState.panY = panned(editorState.panY, dy);
    return true;
}

bool turn(int yaw, int pitch) {
    viewAngles.yaw = wrapAngle(viewAngles.yaw + yaw);
    viewAngles.pitch = wrapAngle(viewAngles.pitch + pitch);
    return true;
}

// + and - in the modes that select: step within 0..last.
void select(int& current, int last, int step) {
    // An empty list gives a `last` of -1: + then finds nothing above 0 to step to, and - stops at
    // 0, so the index stays at 0.
    if (step > 0 && current < last) current++;
    if (step < 0 && current > 0) current--;
}

// The table has separate rows for Move mode and for the others that both come here, so the help
// page can call the same key "zoom in" in one and "next item" in the rest.
bool selectKey(int step) {
    EditorState& s = editorState;
    switch (s.mode) {
    case EditMode::Move: step > 0 ? zoomIn() : zoomOut(); break;
    case EditMode::Vertex: select(s.currentVertex, kCornerCount - 1, step); break;
    case EditMode::Linedef: select(s.currentEdge, kEdgeCount - 1, step); break;
    case EditMode::Face: select(s.currentFace, kFaceCount - 1, step); break;
    case EditMode::Brush: select(s.currentBrush, s.brushCount - 1, step); break;
    case EditMode::Entity: select(s.currentEntity, s.entityCount - 1, step); break;
    }
    return true;
}

bool setMode(EditMode m) {
    editorState.mode = m;
    return true;
}

// A template so that it can flip flags of different types in place; a value other than 0 becomes
// 0.
template <typename Flag>
void toggle(Flag& flag) {
    flag = flag ? 0 : 1;
}

// A move with delta off would do nothing: say what would.
bool deltaMove(void (*move)()) {
    // Toggling leaves deltaMode at 0 or 1, and the move runs only at 1.
    if (editorState.deltaMode == 1) move();
    else tellUser("Press D for delta moves");
    return true;
}

bool entityEnter() {
    if (editorState.deltaMode == 0) {
        editEntity();
    } else {
        // act has already named the step after the row's help, "edit entity (delta: move)"; a move
        // replaces that, so that undo tells of what was done.
        historyName("move entity");
        moveEntity();
    }
    return true;
}

// A reference into the brush array, so toggling a field changes the brush itself. The rows that
// use it test currentBrushInUse first.
Brush& current() { return brushes[editorState.currentBrush]; }

constexpr unsigned kV = inMode(EditMode::Vertex), kL = inMode(EditMode::Linedef), kF = inMode(EditMode::Face),
                   kB = inMode(EditMode::Brush), kE = inMode(EditMode::Entity), kM = inMode(EditMode::Move);
// Shares no bit with kM: the arrow keys pan in Move mode and turn the view in the others, with no
// row hiding another.
constexpr unsigned kTurnModes = allModesBut(EditMode::Move);
using T = Touches;

}  // namespace

// Rows for one key in several modes come in the order they are tried.
const KeyRow kKeyRows[] = {
    {'M', kAllModes, T::Nothing, [] { return setMode(EditMode::Move); }, "Move mode: pan and zoom"},
    {'V', kAllModes, T::Nothing, [] { return setMode(EditMode::Vertex); }, "Vertex mode: one corner"},
    {'L', kAllModes, T::Nothing, [] { return setMode(EditMode::Linedef); }, "Linedef mode: one edge"},
    {'F', kAllModes, T::Nothing, [] { return setMode(EditMode::Face); }, "Face mode: one face"},
    {'B', kAllModes, T::Nothing, [] { return setMode(EditMode::Brush); }, "Brush mode: whole brushes"},
    {'E', kAllModes, T::Nothing, [] { return setMode(EditMode::Entity); }, "Entity mode"},
    {'D', kAllModes, T::Nothing, [] { toggle(editorState.deltaMode); return true; }, "delta (offsets) on/off"},
    {'S', kAllModes, T::Nothing, [] { toggle(editorState.showHidden); return true; }, "show hidden on/off"},
    {KEY_CTRL_K, kAllModes, T::Nothing, [] { toggle(editorState.textureLock); return true; }, "texture lock on/off"},
    {KEY_CTRL_X, kAllModes, T::Level, [] { editWorldKeys(); return true; }, "the world's extra keys"},
    {'A', kAllModes, T::NewBrush, [] { addBrush(); return true; }, "add brush"},
    {'U', kAllModes, T::Nothing, undoKey, "undo"},
    {KEY_CTRL_R, kAllModes, T::Nothing, redoKey, "redo"},
    {'P', kAllModes, T::Nothing, showPreview, "textured preview"},
    {KEY_CTRL_S, kAllModes, T::Nothing, saveKey, "save level (.brx)"},
    {KEY_CTRL_L, kAllModes, T::Load, loadKey, "load level"},
    {KEY_CTRL_Z, kAllModes, T::Nothing, exportKey, "export map (.map)"},
    {KEY_CTRL_Q, kAllModes, T::Nothing, [] { return false; }, "quit"},
    {extendedKey(SCAN_HOME), kAllModes, T::Nothing, homeKey, "frame the whole level"},
    {extendedKey(59), kAllModes, T::Nothing, helpKey, "this page"},
    {KEY_CTRL_A, kAllModes, T::Nothing, [] { markAll(); return true; }, "mark all shown brushes"},
    {KEY_CTRL_N, kAllModes, T::Nothing, [] { clearMarks(); return true; }, "unmark all brushes"},
    {'W', kAllModes, T::Nothing, [] { markBox(); return true; }, "mark brushes in a box"},
    {'G', kAllModes, T::Nothing, [] { markTexture(); return true; }, "mark brushes of face's texture"},
    {'R', kAllModes, T::Runs, [] { replaceTexture(); return true; }, "replace texture"},
    {'I', kAllModes, T::Nothing, insertKey, "insert level (.brx, .map)"},
    {extendedKey(SCAN_F9), kAllModes, T::Nothing, [] { return buildScanKey(SCAN_F9); }, "build: export, compile"},
    {extendedKey(SCAN_CTRL_F9), kAllModes, T::Nothing, [] { return buildScanKey(SCAN_CTRL_F9); },
     "build, then play the level"},
    {'K', kAllModes, T::Nothing, [] { return showProblems(viewAngles.yaw, viewAngles.pitch); },
     "the level's problems, to go to"},
    {KEY_CTRL_O, kAllModes, T::Nothing, [] { loadPointFileKey(); return true; }, "load a point file (leak trail)"},
    {extendedKey(SCAN_UP), kM, T::Nothing, [] { return pan(0, -60); }, "pan up"},
    {extendedKey(SCAN_DOWN), kM, T::Nothing, [] { return pan(0, 60); }, "pan down"},
    {extendedKey(SCAN_LEFT), kM, T::Nothing, [] { return pan(-60, 0); }, "pan left"},
    {extendedKey(SCAN_RIGHT), kM, T::Nothing, [] { return pan(60, 0); }, "pan right"},
    {'+', kM, T::Nothing, [] { return selectKey(1); }, "zoom in"},
    {'=', kM, T::Nothing, [] { return selectKey(1); }, "zoom in"},
    {'-', kM, T::Nothing, [] { return selectKey(-1); }, "zoom out"},
    {extendedKey(SCAN_UP), kTurnModes, T::Nothing, [] { return turn(0, 15); }, "tilt view 15 degrees"},
    {extendedKey(SCAN_DOWN), kTurnModes, T::Nothing, [] { return turn(0, -15); }, "tilt view back"},
    {extendedKey(SCAN_LEFT), kTurnModes, T::Nothing, [] { return turn(-15, 0); }, "turn view left"},
    {extendedKey(SCAN_RIGHT), kTurnModes, T::Nothing, [] { return turn(15, 0); }, "turn view right"},
    {'+', kTurnModes, T::Nothing, [] { return selectKey(1); }, "next item"},
    {'=', kTurnModes, T::Nothing, [] { return selectKey(1); }, "next item"},
    {'-', kTurnModes, T::Nothing, [] { return selectKey(-1); }, "previous item"},
    {KEY_ENTER, kV, T::CurrentBrush, [] { editVertex(); return true; }, "move corner (to, or by delta)"},
    {KEY_ENTER, kL, T::CurrentBrush, [] { return deltaMove(editEdge); }, "move edge (delta)"},
    {KEY_ENTER, kF, T::CurrentBrush, [] { return deltaMove(editFace); }, "move face (delta)"},
    {'T', kF, T::CurrentBrush, [] { setTexture(); return true; }, "texture of face"},
    {KEY_CTRL_T, kF, T::CurrentBrush, [] { setAlignment(); return true; }, "texture alignment of face"},
    {'H', kF, T::CurrentBrush, [] { if (currentBrushInUse()) toggle(current().faceHidden[editorState.currentFace]); return true; },
     "hide/show face"},
    {KEY_ENTER, kB, T::Runs, [] { return deltaMove(moveMarked); }, "move marked brushes (delta)", brushesMarkedInBrushMode},
    {'C', kB, T::Runs, [] { if (editorState.deltaMode == 1) copyMarked(); return true; }, "copy marked brushes (delta)",
     brushesMarkedInBrushMode},
    {'!', kB, T::Level, [] { deleteMarked(); return true; }, "delete marked brushes", brushesMarkedInBrushMode},
    {'T', kB, T::Runs, [] { textureMarked(); return true; }, "texture of marked brushes", brushesMarkedInBrushMode},
    {'H', kB, T::Runs, [] { hideMarked(); return true; }, "hide/show marked brushes", brushesMarkedInBrushMode},
    {KEY_SPACE, kB, T::Nothing, [] { toggleMark(); return true; }, "mark/unmark brush"},
    {KEY_ENTER, kB, T::CurrentBrush, [] { return deltaMove(moveBrush); }, "move brush (delta)"},
    {'C', kB, T::Runs, [] { if (editorState.deltaMode == 1) copyCurrentBrush(); return true; }, "copy brush (delta)"},
    {'!', kB, T::BrushRemoval, [] { deleteBrush(); return true; }, "delete brush"},
    {'H', kB, T::CurrentBrush, [] { if (currentBrushInUse()) toggle(current().hidden); return true; }, "hide/show brush"},
    {'T', kB, T::CurrentBrush, [] { setTexture(); return true; }, "texture of all faces"},
    {KEY_CTRL_T, kB, T::CurrentBrush, [] { setAlignment(); return true; }, "alignment of all faces"},
    {KEY_ENTER, kE, T::CurrentEntity, entityEnter, "edit entity (delta: move)"},
    {'C', kE, T::NewEntity, [] { createEntity(); return true; }, "create entity"},
    {'!', kE, T::EntityRemoval, [] { deleteEntity(); return true; }, "delete entity"},
    {'0', kE, T::World, [] { editWorldSettings(); return true; }, "world settings"},
    {'X', kE, T::Level, [] { editEntityKeys(); return true; }, "the entity's extra keys"},
};
// Counted from the array, so a new row needs no change here; other files see the array without its
// size and need this number.
const int KEY_ROW_COUNT = sizeof kKeyRows / sizeof kKeyRows[0];

// The first match wins, so table order decides. In Brush mode '!' has two rows: the one for marked
// brushes stands first and acts when its `when` holds, otherwise the search goes on to the one
// that deletes the current brush. The other way round, the marked row would never be reached.
// `when` is called only once key and mode match.
const KeyRow* keyRowFor(int key, EditMode mode) {
    for (const KeyRow& row : kKeyRows)
        if (row.key == key && (row.modes & inMode(mode)) && (!row.when || row.when())) return &row;
    return nullptr;
}

namespace {

// "BRAXO", or "BRAXO - NAME.brx" once the level was saved or loaded, with
// " *" while it holds changes no save has kept.
void showLevelTitle() {
    char title[WINDOW_TITLE_MAX + 1];
    const char* unsaved = historyAtSaved() ? "" : " *";
    // The name is cut at 16 characters, and the mark for unsaved changes comes after it, so a long
    // name does not push the mark out.
    if (levelFileName[0] == '\0') std::snprintf(title, sizeof title, "BRAXO%s", unsaved);
    else std::snprintf(title, sizeof title, "BRAXO - %.*s%s", 16, levelFileName, unsaved);
    setWindowTitle(title);
}

// A row's touches are named before it acts; a cancelled command puts back
// what it changed and leaves no step.
bool act(const KeyRow* row) {
    // A key with no row opens a bracket too, one that touches nothing, so the historyEnd or
    // historyCancel below has its begin.
    historyBegin(row ? row->touches : Touches::Nothing);
    if (row) historyName(row->help);
    resumeCommand();
    // The result is held until the bracket is closed, so the key that ends the loop closes its
    // bracket as well. A key with no row keeps the loop going.
    bool more = row ? row->act() : true;
    // With a quit request pending the bracket is ended even if the command was cancelled, so
    // historyCancel is not called on the way out.
    if (commandCancelled() && !quitRequested()) historyCancel();
    else historyEnd();
    return more;
}

}  // namespace

bool handleKey(int key) {
    // F1 arrives as 0 and then 59, which makes 0x100 | 59 = 0x13B. The second code is read here,
    // after the loop's toupper, which would turn a scan code such as 103 into 71.
    if (key == 0) key = extendedKey(readKey());
    // Taken before the key acts, so that marksAfterKey gets the old count and can set it against
    // the new one.
    const int brushCount = editorState.brushCount;
    bool more = act(keyRowFor(key, editorState.mode));
    marksAfterKey(key, brushCount);
    return more;
}

void commandLoop() {
    for (;;) {
        // Title and view are worked out afresh each turn, so actions only change state and need
        // not redraw. The notice and the message come after drawScreen, to lie on top of it.
        showLevelTitle();
        transformView(viewAngles.yaw, viewAngles.pitch);
        drawScreen();
        showStartNotice();
        drawToldMessage();
        // The table names letters in upper case, so this makes both cases of a letter the same
        // key.
        int key = std::toupper(readKey());
        // A message told by one key stays up until the next key is read, then goes before that key
        // can tell its own.
        clearToldMessage();
        if (quitRequested()) return;
        // A quit requested inside an operation ends the loop before the redraw.
        if (!handleKey(key) || quitRequested()) return;
        // Reached only when the loop goes on, after the key's history bracket is closed.
        keepChangesEveryFew();
    }
}
