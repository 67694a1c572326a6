#include "view/frame.h"

#include <algorithm>

#include "core/classes.h"
#include "core/world.h"
#include "view/panel.h"
#include "view/view.h"

namespace {

// Kept clear of the edges so that corner markers show whole.
constexpr int kMargin = 8;
// The first text row holds the entity message and DELTA.
constexpr int kTopLine = GR_FONT_HEIGHT + 1;
constexpr int kPanelTop = 300;

struct Area {
    int left, top, right, bottom;
};
// Left of the panel, and above it.
constexpr Area kFreeAreas[2] = {
    {kMargin, kTopLine + kMargin, kPanelLeft - 1 - kMargin, GR_SCREEN_HEIGHT - 1 - kMargin},
    {kMargin, kTopLine + kMargin, GR_SCREEN_WIDTH - 1 - kMargin, kPanelTop - 1 - kMargin},
};

struct Bounds {
    long long minX, minY, maxX, maxY;
    bool any;
};

void include(Bounds& b, long long x, long long y) {
    if (!b.any) b = {x, y, x, y, true};
    b.minX = std::min(b.minX, x);
    b.maxX = std::max(b.maxX, x);
    b.minY = std::min(b.minY, y);
    b.maxY = std::max(b.maxY, y);
}

bool shown(const Brush& b) { return b.hidden != 1 || editorState.showHidden == 1; }

bool hasOrigin(const Entity& e) {
    const EntityClass* c = entityClassAt(e.classIndex);
    return c && (c->fieldMask & FieldOrigin);
}

// The view positions (before the pan) of everything shown.
template <typename Visit>
void forEachShown(Visit visit) {
    const int brushCount = std::clamp(editorState.brushCount, 0, MAX_BRUSHES);
    for (int i = 0; i < brushCount; i++) {
        const Brush& b = brushes[i];
        if (!shown(b)) continue;
        for (int k = 0; k < kCornerCount; k++) visit(b.viewX[k], b.viewY[k]);
    }
    const int entityCount = std::clamp(editorState.entityCount, 0, MAX_ENTITIES);
    for (int i = 0; i < entityCount; i++)
        if (hasOrigin(entities[i])) visit(entities[i].viewX, entities[i].viewY);
}

Bounds shownBounds() {
    Bounds b = {0, 0, 0, 0, false};
    forEachShown([&](long long x, long long y) { include(b, x, y); });
    return b;
}

// A view position held at the edge of its range (the zoom blew it up)
// stands for any farther one: what reaches it fits nowhere.
constexpr long long kFarOff = 1LL << 30;

bool fits(const Bounds& b, const Area& a) {
    if (b.minX <= -kFarOff || b.minY <= -kFarOff || b.maxX >= kFarOff || b.maxY >= kFarOff) return false;
    return b.maxX - b.minX <= a.right - a.left && b.maxY - b.minY <= a.bottom - a.top;
}

long long middle(long long low, long long high) { return low + (high - low) / 2; }

int clampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, -kFarOff, kFarOff)); }

void centre(const Bounds& b, const Area& a) {
    editorState.panX = clampToInt(middle(a.left, a.right) - middle(b.minX, b.maxX));
    editorState.panY = clampToInt(middle(a.top, a.bottom) - middle(b.minY, b.maxY));
}

bool inPanel(long long x, long long y) { return x >= kPanelLeft && y >= kPanelTop; }

}  // namespace

bool frameLevel(int yaw, int pitch) {
    const double before = editorState.zoom;
    for (int step = 0; step < ZOOM_STEP_COUNT; step++) {
        editorState.zoom = kZoomSteps[step];
        transformView(yaw, pitch);
        Bounds b = shownBounds();
        if (!b.any) break;
        for (const Area& a : kFreeAreas) {
            if (!fits(b, a) && step < ZOOM_STEP_COUNT - 1) continue;
            centre(b, a);
            return true;
        }
    }
    editorState.zoom = before;
    transformView(yaw, pitch);
    return false;
}

bool levelOnScreen(int yaw, int pitch) {
    transformView(yaw, pitch);
    bool seen = false;
    forEachShown([&](long long x, long long y) {
        long long sx = editorState.panX + x, sy = editorState.panY + y;
        if (sx >= 0 && sx < GR_SCREEN_WIDTH && sy >= 0 && sy < GR_SCREEN_HEIGHT && !inPanel(sx, sy)) seen = true;
    });
    return seen;
}
