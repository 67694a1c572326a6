#include "edit/brush_ops.h"

#include <cstring>

#include "core/texture_axes.h"
#include "core/world.h"
#include "edit/prompt.h"

namespace {

constexpr int FIELD_DIGITS = 5;

// The corner coordinates of one axis, X, Y and Z in that order.
int16_t (Brush::*const kAxes[3])[8] = {&Brush::x, &Brush::y, &Brush::z};

constexpr int kAllCorners[8] = {0, 1, 2, 3, 4, 5, 6, 7};

int ask(const char* prompt, int fieldX, int defaultValue) {
    return promptNumberAt(prompt, fieldX, defaultValue, FIELD_DIGITS);
}

// A corner keeps the low 16 bits of whatever is computed for it.
int16_t low16(int value) { return static_cast<int16_t>(value); }

// Appending is refused at capacity, with a message the user sees.
bool roomForBrush() {
    if (editorState.brushCount >= 0 && editorState.brushCount < MAX_BRUSHES) return true;
    showPromptMessage("Too many brushes!     ");
    return false;
}

// Axis by axis: each offset is added as soon as it is typed, so an X
// already applied stays at a quit; Escape has the loop put it back. Only a
// whole brush's move takes its textures along.
void shiftCorners(const int* corners, int count, const char* const prompts[3], int fieldX, bool wholeBrush) {
    if (!currentBrushInUse()) return;
    Brush& b = brushes[editorState.currentBrush];
    for (int a = 0; a < 3; a++) {
        int offset = ask(prompts[a], fieldX, 0);
        if (commandStopped()) return;
        int16_t* coord = b.*kAxes[a];
        for (int i = 0; i < count; i++) coord[corners[i]] = low16(coord[corners[i]] + offset);
        int delta[3] = {0, 0, 0};
        delta[a] = offset;
        if (wholeBrush) lockTextures(editorState.currentBrush, delta);
    }
}


// The brush just written past the count joins the level and becomes the
// one to work on next.
void selectNewBrush() {
    editorState.currentBrush = editorState.brushCount;
    editorState.brushCount++;
}

}  // namespace

void copyBrushContent(Brush& to, const Brush& from) {
    std::memmove(to.x, from.x, sizeof to.x);
    std::memmove(to.y, from.y, sizeof to.y);
    std::memmove(to.z, from.z, sizeof to.z);
    std::memmove(to.faceHidden, from.faceHidden, sizeof to.faceHidden);
    std::memmove(to.texture, from.texture, sizeof to.texture);
    to.hidden = from.hidden;
    to.aligned = from.aligned;
}

// With texture lock on, the faces' shifts follow a whole brush that moves
// by `delta`, so its textures stay where they lie on it. A face without
// area shows no texture: its shifts stay as they are.
void lockTextures(int i, const int delta[3]) {
    if (editorState.textureLock == 0) return;
    FaceAlign* row = ownAlign(i);
    for (int f = 0; f < kFaceCount; f++) {
        double normal[3];
        faceNormal(brushes[i], f, normal);
        if (normal[0] == 0 && normal[1] == 0 && normal[2] == 0) continue;
        lockAlignToMove(row[f], normal, delta);
    }
}

void editVertex() {
    if (!currentBrushInUse()) return;
    Brush& b = brushes[editorState.currentBrush];
    int v = editorState.currentVertex;
    bool delta = editorState.deltaMode == 1;
    for (int a = 0; a < 3; a++) {
        int16_t& coord = (b.*kAxes[a])[v];
        int typed = ask(kShortPrompts[a], SHORT_FIELD_X, delta ? 0 : coord);
        if (commandStopped()) return;
        coord = low16(delta ? coord + typed : typed);
    }
}

void editEdge() {
    shiftCorners(kEdgeVertices[editorState.currentEdge], 2, kShortPrompts, LONG_FIELD_X, false);
}

void editFace() {
    shiftCorners(kFaceVertices[editorState.currentFace], 4, kLongPrompts, LONG_FIELD_X, false);
}

void moveBrush() { shiftCorners(kAllCorners, 8, kLongPrompts, LONG_FIELD_X, true); }

void deleteBrush() {
    EditorState& s = editorState;
    if (s.brushCount <= 0 || s.currentBrush < 0 || s.currentBrush >= s.brushCount) return;
    const bool rows = alignedFrom(s.currentBrush, s.brushCount);
    for (int i = s.currentBrush; i < s.brushCount - 1; i++) {
        copyBrushContent(brushes[i], brushes[i + 1]);
        if (rows) std::memmove(brushAlign[i], brushAlign[i + 1], sizeof brushAlign[i]);
    }
    s.brushCount--;
    // Entities behind follow their brush; one tied to brush 0 itself wraps
    // to 4294967295, which names no brush.
    const uint32_t deleted = static_cast<uint32_t>(s.currentBrush);
    for (int i = 0; i < s.entityCount && i < MAX_ENTITIES; i++)
        if (entities[i].brushIndex >= deleted) entities[i].brushIndex--;
    if (s.currentBrush == s.brushCount && s.currentBrush > 0) s.currentBrush--;
}

void addBrush() {
    if (!roomForBrush()) return;
    int origin[3];
    int size[3];
    if (!askThree(kLongPrompts, origin) || !askThree(kSizePrompts, size)) return;
    // The box reaches from the smaller coordinate to the larger whatever
    // the sign typed.
    for (int a = 0; a < 3; a++) {
        if (size[a] < 0) {
            origin[a] += size[a];
            size[a] = -size[a];
        }
    }
    // The corners, and the alignment a new box starts with: the slot keeps
    // its textures and hidden flags.
    Brush& b = brushes[editorState.brushCount];
    for (int a = 0; a < 3; a++)
        for (int k = 0; k < 8; k++) (b.*kAxes[a])[k] = low16(origin[a] + size[a] * kUnitCube[k][a]);
    b.aligned = 0;
    selectNewBrush();
}
