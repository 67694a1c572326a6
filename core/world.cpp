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

namespace {

// Twice the area of the triangle of corners a, b, c, squared. For 16-bit
// corners the cross product's components stay below 2^34, but their
// squares reach 2^68: the sum is taken in 128 bits.
__int128 spanSquared(const Brush& b, int p, int q, int r) {
    const int64_t ux = b.x[p] - b.x[q], uy = b.y[p] - b.y[q], uz = b.z[p] - b.z[q];
    const int64_t vx = b.x[r] - b.x[q], vy = b.y[r] - b.y[q], vz = b.z[r] - b.z[q];
    const __int128 nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    return nx * nx + ny * ny + nz * nz;
}

}  // namespace

bool facePlaneCorners(const Brush& b, int f, int out[3]) {
    const int* d = kFacePlanePoints[f];
    if (spanSquared(b, d[0], d[1], d[2]) != 0) {
        out[0] = d[0], out[1] = d[1], out[2] = d[2];
        return true;
    }
    // The plane points are the first three corners of the outline taken
    // backwards; any three of its corners in that order keep the normal's
    // side, so the one left out is the only choice.
    const int* v = kFaceVertices[f];
    __int128 best = 0;
    for (int skip = 0; skip < 4; skip++) {
        int t[3], n = 0;
        for (int k = 3; k >= 0; k--)
            if (k != skip) t[n++] = v[k];
        const __int128 span = spanSquared(b, t[0], t[1], t[2]);
        if (span > best) best = span, out[0] = t[0], out[1] = t[1], out[2] = t[2];
    }
    return best != 0;
}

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
    // Stops one short of the width: a 16-byte field takes at most 15 characters. Bytes behind the
    // NUL keep their old content.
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
