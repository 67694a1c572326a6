#include "core/world.h"

#include <cstring>

#include "core/extra_keys.h"
#include "core/history.h"

Brush brushes[MAX_BRUSHES];
FaceAlign brushAlign[MAX_BRUSHES][6];
Entity entities[MAX_ENTITIES];
WorldSettings worldSettings;
EditorState editorState = kStartState;

const char kDefaultTexture[] = "ecop1_6";

// Edges 0..3 the low ring, 4..7 the high ring, 8..11 the uprights.
const int kEdgeVertices[kEdgeCount][2] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0},
    {4, 5}, {5, 6}, {6, 7}, {7, 4},
    {0, 4}, {1, 5}, {2, 6}, {3, 7},
};

// The three corners written as each face's plane; clockwise from outside.
const int kFacePlanePoints[kFaceCount][3] = {
    {0, 4, 5}, {1, 5, 6}, {2, 6, 7}, {3, 7, 4}, {6, 5, 4}, {1, 2, 3},
};

void resetWorld() {
    std::memset(brushes, 0, sizeof brushes);
    for (auto& row : brushAlign)
        for (FaceAlign& a : row) a = kDefaultAlign;
    extraKeysClear();
    std::memset(entities, 0, sizeof entities);
    std::memset(&worldSettings, 0, sizeof worldSettings);
    editorState = kStartState;
    historyReset();
}

FaceAlign* ownAlign(int i) {
    if (brushes[i].aligned == 0) {
        for (FaceAlign& a : brushAlign[i]) a = kDefaultAlign;
        brushes[i].aligned = 1;
    }
    return brushAlign[i];
}

bool alignedFrom(int from, int to) {
    for (int i = from; i < to; i++)
        if (brushes[i].aligned) return true;
    return false;
}

void setField(char* field, int width, const char* text) {
    if (width <= 0) return;
    int n = 0;
    while (n < width - 1 && text[n] != '\0') {
        field[n] = text[n];
        n++;
    }
    field[n] = '\0';
}

int fieldLength(const char* field, int width) {
    int n = 0;
    while (n < width && field[n] != '\0') n++;
    return n;
}

bool currentBrushInUse() {
    const EditorState& s = editorState;
    return s.currentBrush >= 0 && s.currentBrush < s.brushCount && s.brushCount <= MAX_BRUSHES;
}
