#include <cstdio>

#include "core/world.h"
#include "view/view.h"

namespace {

void text(const char* s, int x, int y) {
    int n = 0;
    while (s[n]) n++;
    GrDrawString(s, n, x, y, &textStyle);
}

void labelled(const char* label, long long value, int x, int y) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%lld", label, value);
    text(buf, x, y);
}

void drawZoomLine() {
    char buf[48];
    double zoom = editorState.zoom;
    if (zoom >= 1) std::snprintf(buf, sizeof buf, "Zoom Factor: 1/%d", static_cast<int>(zoom));
    else std::snprintf(buf, sizeof buf, "Zoom Factor: %d/1", static_cast<int>(1 / zoom));
    text(buf, 405, 305);
}

void drawModeLines() {
    const Brush& b = brushes[editorState.currentBrush];
    switch (editorState.mode) {
    case EditMode::Move:
        text("Mode: Move", 405, 320);
        break;
    case EditMode::Vertex:
        text("Mode: Vertex", 405, 320);
        labelled("Current Vertex: ", editorState.currentVertex, 405, 335);
        labelled("X: ", b.x[editorState.currentVertex], 405, 350);
        labelled("Y: ", b.y[editorState.currentVertex], 405, 365);
        labelled("Z: ", b.z[editorState.currentVertex], 405, 380);
        break;
    case EditMode::Linedef:
        text("Mode: Linedef", 405, 320);
        labelled("Current Linedef: ", editorState.currentEdge, 405, 335);
        break;
    case EditMode::Face: {
        text("Mode: Face", 405, 320);
        labelled("Current face: ", editorState.currentFace, 405, 335);
        char buf[32] = "Tex : ";
        const char* name = b.texture[editorState.currentFace];
        int n = fieldLength(name, 16);
        for (int i = 0; i < n; i++) buf[6 + i] = name[i];
        GrDrawString(buf, 6 + n, 405, 350, &textStyle);
        if (b.faceHidden[editorState.currentFace] == 1) text("HIDDEN", 505, 365);
        break;
    }
    case EditMode::Brush:
        text("Mode: Brush", 405, 320);
        labelled("Current brush: ", editorState.currentBrush, 405, 335);
        if (b.hidden == 1) text("HIDDEN", 505, 365);
        break;
    case EditMode::Entity:
        break;
    }
}

}  // namespace

void drawScreen() {
    GrFilledBox(0, 0, 639, 479, 0);
    GrFilledBox(400, 300, 639, 479, 25);
    drawZoomLine();
    if (editorState.deltaMode == 1) text("DELTA", 580, 0);
    drawModeLines();
}
