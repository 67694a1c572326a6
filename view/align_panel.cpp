/*
 * Formats the values into a local buffer and draws them with the shared textStyle, returning early
 * when the alignment is at its defaults or the owner has no extra keys.
 */
#include "view/align_panel.h"

#include <cstdio>

#include "core/extra_keys.h"
#include "core/texture_axes.h"
#include "view/panel.h"

namespace {
// From the panel's column to the screen's edge.
constexpr int kPanelCells = (GR_SCREEN_WIDTH - kPanelX) / GR_FONT_WIDTH;
}  // namespace

void drawAlignLine(const FaceAlign& a, int x, int y) {
    if (isDefaultAlign(a)) return;
    char v[5][16];
    shortestText(a.shiftS, v[0]);
    shortestText(a.shiftT, v[1]);
    shortestText(a.rotate, v[2]);
    shortestText(a.scaleS, v[3]);
    shortestText(a.scaleT, v[4]);
    char line[96];
    int n = std::snprintf(line, sizeof line, "Align: %s %s %s %s %s", v[0], v[1], v[2], v[3], v[4]);
    // snprintf returns the length of the whole line, so a long one is cut here to the cells left
    // before the screen's edge.
    if (n > kPanelCells) n = kPanelCells;
    GrDrawString(line, n, x, y, &textStyle);
}

void drawKeyCount(int owner, int x, int y) {
    const int count = extraKeyCount(owner);
    if (count == 0) return;
    char line[16];
    int n = std::snprintf(line, sizeof line, "Keys: %d", count);
    GrDrawString(line, n, x, y, &textStyle);
}
