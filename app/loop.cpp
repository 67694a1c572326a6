#include "app/loop.h"

#include <cctype>
#include <climits>
#include <cstdio>

#include "app/recovery.h"
#include "core/history.h"
#include "core/world.h"
#include "edit/align.h"
#include "edit/brush_ops.h"
#include "edit/entity_ops.h"
#include "edit/file_commands.h"
#include "edit/key_pages.h"
#include "edit/prompt.h"
#include "edit/texture.h"
#include "files/map_export.h"
#include "files/project.h"
#include "platform/keyboard.h"
#include "view/preview.h"
#include "view/view.h"

ViewAngles viewAngles = kStartView;

namespace {

// Angles move in steps of 15 and stay within -180..165.
int wrapAngle(int a) {
    if (a > 179) return -180;
    if (a < -180) return 165;
    return a;
}

void zoomOut() {
    double& zoom = editorState.zoom;
    if (zoom < 16) zoom = zoom < 1 ? zoom * 2 : zoom + 1;
}

void zoomIn() {
    double& zoom = editorState.zoom;
    if (zoom > 1.0 / 64) zoom = zoom > 1 ? zoom - 1 : zoom / 2;
}

// The pan has no bounds of its own, but an int does: a step that would
// leave its range stops at the edge instead of overflowing.
int panned(int pan, int step) {
    long long p = static_cast<long long>(pan) + step;
    if (p > INT_MAX) return INT_MAX;
    if (p < INT_MIN) return INT_MIN;
    return static_cast<int>(p);
}

void arrow(int scan) {
    EditorState& s = editorState;
    if (s.mode == EditMode::Move) {
        if (scan == SCAN_RIGHT) s.panX = panned(s.panX, 60);
        else if (scan == SCAN_LEFT) s.panX = panned(s.panX, -60);
        else if (scan == SCAN_UP) s.panY = panned(s.panY, -60);
        else if (scan == SCAN_DOWN) s.panY = panned(s.panY, 60);
        return;
    }
    if (scan == SCAN_RIGHT) viewAngles.yaw += 15;
    else if (scan == SCAN_LEFT) viewAngles.yaw -= 15;
    else if (scan == SCAN_UP) viewAngles.pitch += 15;
    else if (scan == SCAN_DOWN) viewAngles.pitch -= 15;
    viewAngles.yaw = wrapAngle(viewAngles.yaw);
    viewAngles.pitch = wrapAngle(viewAngles.pitch);
}

// + and - in the modes that select: step within 0..last.
void select(int& current, int last, int step) {
    if (step > 0 && current < last) current++;
    if (step < 0 && current > 0) current--;
}

void selectKey(int step) {
    EditorState& s = editorState;
    switch (s.mode) {
    case EditMode::Move: step > 0 ? zoomIn() : zoomOut(); break;
    case EditMode::Vertex: select(s.currentVertex, kCornerCount - 1, step); break;
    case EditMode::Linedef: select(s.currentEdge, kEdgeCount - 1, step); break;
    case EditMode::Face: select(s.currentFace, kFaceCount - 1, step); break;
    case EditMode::Brush: select(s.currentBrush, s.brushCount - 1, step); break;
    case EditMode::Entity: select(s.currentEntity, s.entityCount - 1, step); break;
    }
}

void toggle(uint16_t& flag) { flag = flag ? 0 : 1; }

void enterKey() {
    EditorState& s = editorState;
    switch (s.mode) {
    case EditMode::Move: break;
    case EditMode::Vertex: editVertex(); break;
    case EditMode::Linedef: if (s.deltaMode == 1) editEdge(); break;
    case EditMode::Face: if (s.deltaMode == 1) editFace(); break;
    case EditMode::Brush: if (s.deltaMode == 1) moveBrush(); break;
    case EditMode::Entity: s.deltaMode == 0 ? editEntity() : moveEntity(); break;
    }
}

// Keys that only one mode knows.
void modeKey(int key) {
    EditorState& s = editorState;
    Brush& b = brushes[s.currentBrush];
    switch (s.mode) {
    case EditMode::Face:
        if (key == 'T') setTexture();
        else if (key == KEY_CTRL_T) setAlignment();
        else if (key == 'H') toggle(b.faceHidden[s.currentFace]);
        break;
    case EditMode::Brush:
        if (key == '!') deleteBrush();
        else if (key == 'C') { if (s.deltaMode == 1) copyBrush(); }
        else if (key == 'H') toggle(b.hidden);
        else if (key == 'T') setTexture();
        else if (key == KEY_CTRL_T) setAlignment();
        break;
    case EditMode::Entity:
        if (key == 'C') createEntity();
        else if (key == '!') deleteEntity();
        else if (key == '0') editWorldSettings();
        else if (key == 'X') editEntityKeys();
        break;
    default:
        break;
    }
}

void undoKey() {
    if (!historyUndo()) showPromptMessage("Nothing to undo!      ");
}

void redoKey() {
    if (!historyRedo()) showPromptMessage("Nothing to redo!      ");
}

// A success leaves the level as the file holds it.
void fileKept() {
    historyMarkSaved();
    setField(levelFileName, sizeof levelFileName, fileName);
}

void saveKey() {
    if (saveProject()) fileKept();
}

void loadKey() {
    if (loadProject()) fileKept();
}

// "BRAXO", or "BRAXO - NAME.brx" once the level was saved or loaded, with
// " *" while it holds changes no save has kept.
void showLevelTitle() {
    char title[WINDOW_TITLE_MAX + 1];
    const char* unsaved = historyAtSaved() ? "" : " *";
    if (levelFileName[0] == '\0') std::snprintf(title, sizeof title, "BRAXO%s", unsaved);
    else std::snprintf(title, sizeof title, "BRAXO - %.*s%s", 16, levelFileName, unsaved);
    setWindowTitle(title);
}

bool dispatch(int key) {
    EditorState& s = editorState;
    switch (key) {
    case 'M': s.mode = EditMode::Move; return true;
    case 'V': s.mode = EditMode::Vertex; return true;
    case 'L': s.mode = EditMode::Linedef; return true;
    case 'F': s.mode = EditMode::Face; return true;
    case 'B': s.mode = EditMode::Brush; return true;
    case 'E': s.mode = EditMode::Entity; return true;
    case 'D': s.deltaMode = s.deltaMode ? 0 : 1; return true;
    case 'S': s.showHidden = s.showHidden ? 0 : 1; return true;
    case 'K': s.textureLock = s.textureLock ? 0 : 1; return true;
    case KEY_CTRL_X: editWorldKeys(); return true;
    case 'U': undoKey(); return true;
    case KEY_CTRL_R: redoKey(); return true;
    case 0: arrow(readKey()); return true;
    case 'A': addBrush(); return true;
    case 'P': return showPreview();
    case KEY_CTRL_S: saveKey(); return true;
    case KEY_CTRL_L: loadKey(); return true;
    case KEY_CTRL_Z: exportMap(); return true;
    case KEY_CTRL_Q: return false;
    case '+': case '=': selectKey(1); return true;
    case '-': selectKey(-1); return true;
    case KEY_ENTER: enterKey(); return true;
    default: modeKey(key); return true;
    }
}

constexpr unsigned inMode(EditMode m) { return 1u << static_cast<int>(m); }
constexpr unsigned kAllModes = 0x3F;

// What the operation behind each key may change, for the history: the key
// in the modes given. Every other key changes nothing of the level.
struct KeyTouches {
    int key;
    unsigned modes;
    Touches touches;
};
constexpr KeyTouches kKeyTouches[] = {
    {'A', kAllModes, Touches::NewBrush},
    {KEY_CTRL_L, kAllModes, Touches::Load},
    {KEY_ENTER, inMode(EditMode::Vertex) | inMode(EditMode::Linedef) | inMode(EditMode::Face) | inMode(EditMode::Brush),
     Touches::CurrentBrush},
    {'T', inMode(EditMode::Face) | inMode(EditMode::Brush), Touches::CurrentBrush},
    {KEY_CTRL_T, inMode(EditMode::Face) | inMode(EditMode::Brush), Touches::CurrentBrush},
    {'H', inMode(EditMode::Face) | inMode(EditMode::Brush), Touches::CurrentBrush},
    {'C', inMode(EditMode::Brush), Touches::NewBrush},
    {'!', inMode(EditMode::Brush), Touches::BrushRemoval},
    {KEY_ENTER, inMode(EditMode::Entity), Touches::CurrentEntity},
    {'C', inMode(EditMode::Entity), Touches::NewEntity},
    {'!', inMode(EditMode::Entity), Touches::EntityRemoval},
    {'0', inMode(EditMode::Entity), Touches::World},
    {'X', inMode(EditMode::Entity), Touches::Keys},
    {KEY_CTRL_X, kAllModes, Touches::Keys},
};

Touches touchedBy(int key) {
    for (const KeyTouches& k : kKeyTouches)
        if (k.key == key && (k.modes & inMode(editorState.mode))) return k.touches;
    return Touches::Nothing;
}

}  // namespace

bool handleKey(int key) {
    historyBegin(touchedBy(key));
    bool more = dispatch(key);
    historyEnd();
    return more;
}

void commandLoop() {
    for (;;) {
        showLevelTitle();
        transformView(viewAngles.yaw, viewAngles.pitch);
        drawScreen();
        int key = std::toupper(readKey());
        if (quitRequested()) return;
        // A quit requested inside an operation ends the loop before the redraw.
        if (!handleKey(key) || quitRequested()) return;
        keepChangesEveryFew();
    }
}
