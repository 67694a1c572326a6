#include "view/frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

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
    const int brushCount = brushSlotsInUse();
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

const Area* fittingArea(const Bounds& b) {
    for (const Area& a : kFreeAreas)
        if (fits(b, a)) return &a;
    return nullptr;
}

long long atZoom(long long v, double zoom) { return static_cast<long long>(std::trunc(static_cast<double>(v) / zoom)); }

bool touchesTheEdge(const Bounds& b) {
    constexpr long long kEdge = 0x7FFFFFFF;
    return b.minX <= -kEdge || b.minY <= -kEdge || b.maxX >= kEdge || b.maxY >= kEdge;
}

Bounds scaled(const Bounds& b, double zoom) {
    return {atZoom(b.minX, zoom), atZoom(b.minY, zoom), atZoom(b.maxX, zoom), atZoom(b.maxY, zoom), b.any};
}

long long middle(long long low, long long high) { return low + (high - low) / 2; }

int clampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, -kFarOff, kFarOff)); }

void centre(const Bounds& b, const Area& a) {
    editorState.panX = clampToInt(middle(a.left, a.right) - middle(b.minX, b.maxX));
    editorState.panY = clampToInt(middle(a.top, a.bottom) - middle(b.minY, b.maxY));
}

// Too big for the widest zoom: the box around it all may hold nothing
// near its middle (one entity far out is enough). The shown point nearest
// the medians of all of them goes to the area's middle instead, so the
// bulk of the level is in view.
void centreWhereMostIs(const Area& a) {
    static std::vector<long long> xs, ys;
    xs.clear();
    ys.clear();
    forEachShown([&](long long x, long long y) {
        xs.push_back(x);
        ys.push_back(y);
    });
    const size_t half = xs.size() / 2;
    std::vector<long long> sortedX = xs, sortedY = ys;
    std::nth_element(sortedX.begin(), sortedX.begin() + static_cast<std::ptrdiff_t>(half), sortedX.end());
    std::nth_element(sortedY.begin(), sortedY.begin() + static_cast<std::ptrdiff_t>(half), sortedY.end());
    const long long mx = sortedX[half], my = sortedY[half];
    size_t nearest = 0;
    for (size_t i = 1; i < xs.size(); i++)
        if (std::llabs(xs[i] - mx) + std::llabs(ys[i] - my) < std::llabs(xs[nearest] - mx) + std::llabs(ys[nearest] - my))
            nearest = i;
    centre({xs[nearest], ys[nearest], xs[nearest], ys[nearest], true}, a);
}

bool inPanel(long long x, long long y) { return x >= kPanelLeft && y >= kPanelTop; }

}  // namespace

bool frameLevel(int yaw, int pitch) {
    const double before = editorState.zoom;
    // One transform tells the bounds at every zoom: a view position is
    // trunc(trunc(s) / zoom), so at zoom z it is trunc(v / z) of the one at
    // zoom 1, and the bounds go with it.
    editorState.zoom = 1;
    transformView(yaw, pitch);
    const Bounds atOne = shownBounds();
    if (!atOne.any) {
        editorState.zoom = before;
        transformView(yaw, pitch);
        return false;
    }
    // A position held at the int's edge at zoom 1 tells nothing of the
    // others: then each zoom is transformed in turn.
    const bool exact = touchesTheEdge(atOne);
    int step = 0;
    const Area* area = nullptr;
    for (; step < ZOOM_STEP_COUNT && !area; step++) {
        editorState.zoom = kZoomSteps[step];
        if (exact) transformView(yaw, pitch);
        area = fittingArea(exact ? shownBounds() : scaled(atOne, kZoomSteps[step]));
    }
    editorState.zoom = kZoomSteps[step - 1];
    transformView(yaw, pitch);
    if (area) centre(shownBounds(), *area);
    else centreWhereMostIs(kFreeAreas[0]);
    return true;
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
