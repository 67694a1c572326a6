#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>

#include "core/classes.h"
#include "core/fields.h"
#include "core/world.h"
#include "view/align_panel.h"
#include "view/marks.h"
#include "view/panel.h"
#include "view/trail.h"
#include "view/view.h"

GrTextOption textStyle;

namespace {

constexpr int kOutline = 210;
// The outline of a marked brush, the gold ramp's brightest (yellow beside
// the light blue outlines and the red current brush); its corner markers
// stay as they are.
constexpr int kMarkedOutline = 199;
constexpr int kCornerMarker = 200;
constexpr int kEntityMarker = 230;
constexpr int kCurrentCorner = 95;
constexpr int kCurrentItem = 228;
constexpr int kCurrentEntity = 245;
// Where a hidden face or brush is marked, to the right of the panel lines.
constexpr int kHiddenX = kPanelX + 100;
// The counts and the view angles, in the second column below the lines
// any mode draws there (an entity class has at most two lines in it).
// Drawn before the mode's lines: a long number in the first column runs
// over them, as it runs over the second column's own lines.
constexpr int kCountsX = kPanelX + 115;
// The count of marked brushes, below every mode's lines and under the
// level's counts, clear of the entity's key count at the left.
constexpr int kMarkedY = 440;

// ---- Composed text lines ------------------------------------------------

// One line of panel text; the longest is a label and a full 80-character
// message, so 96 bytes always suffice.
struct TextLine {
    char s[96];
    int n;
};

void putChars(TextLine& t, const char* s, int n) {
    for (int i = 0; i < n && t.n < static_cast<int>(sizeof t.s); i++) t.s[t.n++] = s[i];
}

void put(TextLine& t, const char* s) { putChars(t, s, static_cast<int>(std::strlen(s))); }

// Up to its NUL, never past its width: a name that fills its field shows
// whole and nothing beyond it.
void putField(TextLine& t, const char* field, int width) {
    putChars(t, field, fieldLength(field, width));
}

void putNumber(TextLine& t, long long v) {
    char digits[24];
    auto done = std::to_chars(digits, digits + sizeof digits, v);
    putChars(t, digits, static_cast<int>(done.ptr - digits));
}

void show(const TextLine& t, int x, int y) { GrDrawString(t.s, t.n, x, y, &textStyle); }

void showText(const char* s, int x, int y) {
    GrDrawString(s, static_cast<int>(std::strlen(s)), x, y, &textStyle);
}

void showLabelled(const char* label, long long value, int x, int y) {
    TextLine t{{}, 0};
    put(t, label);
    putNumber(t, value);
    show(t, x, y);
}

// ---- Screen positions ---------------------------------------------------

struct Point {
    int x, y;
};

// pan + view, held within int for views no zoom of the editor reaches.
int screenCoord(int pan, int32_t view) {
    long long v = static_cast<long long>(pan) + view;
    if (v < INT_MIN / 2) return INT_MIN / 2;
    if (v > INT_MAX / 2) return INT_MAX / 2;
    return static_cast<int>(v);
}

Point cornerAt(const Brush& b, int k) {
    return {screenCoord(editorState.panX, b.viewX[k]), screenCoord(editorState.panY, b.viewY[k])};
}

Point entityAt(const Entity& e) {
    return {screenCoord(editorState.panX, e.viewX), screenCoord(editorState.panY, e.viewY)};
}

void box(Point p, int half, int color) {
    GrBox(p.x - half, p.y - half, p.x + half, p.y + half, color);
}

// ---- The wireframe ------------------------------------------------------

// Faces are drawn in order, each as its four lines then its four corner
// markers. Every primitive paints its pixels outright, so a primitive
// that is drawn again later, with the same pixels and colour, leaves no
// trace of its first drawing: whatever came between is painted over
// again. A line's pixels do not depend on the order of its ends, so a
// brush needs only the last drawing of each edge and each corner marker,
// in the order the faces give them. The plan for every set of shown faces
// is worked out once, at compile time.
struct Step {
    uint8_t isBox;
    uint8_t a, b;  // corners; a box uses a
};

struct Plan {
    int count;
    Step steps[48];
};

constexpr bool sameStep(const Step& p, const Step& q) {
    if (p.isBox != q.isBox) return false;
    if (p.isBox) return p.a == q.a;
    return (p.a == q.a && p.b == q.b) || (p.a == q.b && p.b == q.a);
}

constexpr Plan planFor(int shownFaces) {
    const auto& faces = kFaceVertices;
    Plan all{};
    for (int f = 0; f < 6; f++) {
        if ((shownFaces & (1 << f)) == 0) continue;
        for (int j = 0; j < 4; j++)
            all.steps[all.count++] = {0, static_cast<uint8_t>(faces[f][j]),
                                      static_cast<uint8_t>(faces[f][(j + 1) % 4])};
        for (int j = 0; j < 4; j++)
            all.steps[all.count++] = {1, static_cast<uint8_t>(faces[f][j]), 0};
    }
    Plan kept{};
    for (int i = 0; i < all.count; i++) {
        bool drawnAgain = false;
        for (int j = i + 1; j < all.count; j++)
            if (sameStep(all.steps[i], all.steps[j])) drawnAgain = true;
        if (!drawnAgain) kept.steps[kept.count++] = all.steps[i];
    }
    return kept;
}

constexpr auto makePlans() {
    struct Plans {
        Plan byMask[64];
    } p{};
    for (int m = 0; m < 64; m++) p.byMask[m] = planFor(m);
    return p;
}

constexpr auto kPlans = makePlans();

int shownFaces(const Brush& b, bool showHidden) {
    if (showHidden) return 63;
    if (b.hidden) return 0;
    int mask = 0;
    for (int f = 0; f < 6; f++)
        if (b.faceHidden[f] == 0) mask |= 1 << f;
    return mask;
}

// False when nothing of the brush, corner markers included, can reach
// the screen: every line lies within the box of its corners. The box is
// tested on the view values, before the corners are worked out, since
// most brushes of a large level lie off the screen.
bool project(const Brush& b, Point p[8]) {
    int32_t minX = b.viewX[0], maxX = minX, minY = b.viewY[0], maxY = minY;
    for (int k = 1; k < 8; k++) {
        minX = std::min(minX, b.viewX[k]);
        maxX = std::max(maxX, b.viewX[k]);
        minY = std::min(minY, b.viewY[k]);
        maxY = std::max(maxY, b.viewY[k]);
    }
    long long panX = editorState.panX, panY = editorState.panY;
    if (panX + maxX + 2 < 0 || panX + minX - 2 >= GR_SCREEN_WIDTH || panY + maxY + 2 < 0 ||
        panY + minY - 2 >= GR_SCREEN_HEIGHT)
        return false;
    for (int k = 0; k < 8; k++) p[k] = cornerAt(b, k);
    return true;
}

void drawBrush(const Brush& b, bool showHidden, int outline) {
    Point p[8];
    if (!project(b, p)) return;
    int mask = shownFaces(b, showHidden);
    if (mask == 0) return;
    const Plan& plan = kPlans.byMask[mask];
    for (int i = 0; i < plan.count; i++) {
        const Step& s = plan.steps[i];
        if (s.isBox) box(p[s.a], 2, kCornerMarker);
        else GrLine(p[s.a].x, p[s.a].y, p[s.b].x, p[s.b].y, outline);
    }
}

// Returns how many of the brushes are marked, counted on the way.
int drawWireframe() {
    const int count = brushSlotsInUse();
    bool showHidden = editorState.showHidden != 0;
    int marked = 0;
    for (int i = 0; i < count; i++) {
        const bool isMarked = brushMarked(i);
        marked += isMarked;
        drawBrush(brushes[i], showHidden, isMarked ? kMarkedOutline : kOutline);
    }
    return marked;
}

// ---- Entities -----------------------------------------------------------

// The class of an entity, or a class with no name and no fields when its
// index names none.
const EntityClass& classOf(const Entity& e) {
    static const EntityClass kNoClass = {"", 0};
    const EntityClass* c = entityClassAt(e.classIndex);
    return c ? *c : kNoClass;
}

bool hasOrigin(const Entity& e) { return (classOf(e).fieldMask & FieldOrigin) != 0; }

void drawEntityMarkers() {
    int count = editorState.entityCount;
    if (count > MAX_ENTITIES) count = MAX_ENTITIES;
    for (int i = 0; i < count; i++)
        if (hasOrigin(entities[i])) box(entityAt(entities[i]), 2, kEntityMarker);
}

// ---- The leak trail -----------------------------------------------------

Point trailAt(int i) {
    return {screenCoord(editorState.panX, trailViewX[i]), screenCoord(editorState.panY, trailViewY[i])};
}

// Lines between its points; a trail of one point is that point.
void drawTrail() {
    for (int i = 0; i + 1 < leakTrail.count; i++) {
        Point p = trailAt(i), q = trailAt(i + 1);
        GrLine(p.x, p.y, q.x, q.y, TRAIL_COLOR);
    }
    if (leakTrail.count == 1) GrPlot(trailAt(0).x, trailAt(0).y, TRAIL_COLOR);
}

// ---- The selection ------------------------------------------------------

// The highlight and the panel show the slots currentBrush and
// currentEntity whether in use or not; an index outside the arrays shows
// an empty record instead.
const Brush& currentBrush() {
    static const Brush kNoBrush = {};
    int i = editorState.currentBrush;
    return i >= 0 && i < MAX_BRUSHES ? brushes[i] : kNoBrush;
}

const Entity& currentEntity() {
    static const Entity kNoEntity = [] {
        Entity e{};
        e.classIndex = ENTITY_CLASS_COUNT;
        return e;
    }();
    int i = editorState.currentEntity;
    return i >= 0 && i < MAX_ENTITIES ? entities[i] : kNoEntity;
}

bool inRange(int i, int count) { return i >= 0 && i < count; }

void outlineFace(const Brush& b, int face, int color) {
    for (int j = 0; j < 4; j++) {
        Point p = cornerAt(b, kFaceVertices[face][j]);
        Point q = cornerAt(b, kFaceVertices[face][(j + 1) % 4]);
        GrLine(p.x, p.y, q.x, q.y, color);
    }
}

void drawEdge(const Brush& b, int edge, int color) {
    Point p = cornerAt(b, kEdgeVertices[edge][0]);
    Point q = cornerAt(b, kEdgeVertices[edge][1]);
    GrLine(p.x, p.y, q.x, q.y, color);
}

void drawHighlight() {
    const Brush& b = currentBrush();
    const EditorState& s = editorState;
    switch (s.mode) {
    case EditMode::Vertex:
        if (inRange(s.currentVertex, 8)) box(cornerAt(b, s.currentVertex), 4, kCurrentCorner);
        break;
    case EditMode::Linedef:
        if (inRange(s.currentEdge, 12)) drawEdge(b, s.currentEdge, kCurrentItem);
        break;
    case EditMode::Face:
        if (inRange(s.currentFace, 6)) outlineFace(b, s.currentFace, kCurrentItem);
        break;
    case EditMode::Brush:
        // All six outlines in one colour: each of the 12 edges once gives
        // the same pixels as the 24 face sides.
        for (int e = 0; e < 12; e++) drawEdge(b, e, kCurrentItem);
        break;
    case EditMode::Move:
    case EditMode::Entity:
        break;
    }
}

// ---- The status panel ---------------------------------------------------

// The integer part of a zoom scale; zooms outside the editor's steps
// still give a number.
long long wholePart(double v) {
    if (!(v > -1e18 && v < 1e18)) return 0;
    return static_cast<long long>(v);
}

void drawZoomLine() {
    TextLine t{{}, 0};
    put(t, "Zoom Factor: ");
    double zoom = editorState.zoom;
    if (zoom >= 1) {
        put(t, "1/");
        putNumber(t, wholePart(zoom));
    } else {
        putNumber(t, wholePart(1 / zoom));
        put(t, "/1");
    }
    show(t, kPanelX, 305);
}

void drawVertexLines(const Brush& b) {
    const int v = editorState.currentVertex;
    bool ok = inRange(v, 8);
    showText("Mode: Vertex", kPanelX, 320);
    showLabelled("Current Vertex: ", v, kPanelX, 335);
    showLabelled("X: ", ok ? b.x[v] : 0, kPanelX, 350);
    showLabelled("Y: ", ok ? b.y[v] : 0, kPanelX, 365);
    showLabelled("Z: ", ok ? b.z[v] : 0, kPanelX, 380);
}

void drawFaceLines(const Brush& b) {
    const int f = editorState.currentFace;
    showText("Mode: Face", kPanelX, 320);
    TextLine current{{}, 0};
    put(current, "Current face: ");
    putNumber(current, f);
    if (inRange(f, 6)) {
        put(current, " (");
        put(current, kFaceNames[f]);
        put(current, ")");
    }
    show(current, kPanelX, 335);
    TextLine t{{}, 0};
    put(t, "Tex : ");
    if (inRange(f, 6)) putField(t, b.texture[f], 16);
    show(t, kPanelX, 350);
    if (inRange(f, 6) && b.faceHidden[f] == 1) showText("HIDDEN", kHiddenX, 365);
    if (inRange(f, 6) && b.aligned) drawAlignLine(brushAlign[editorState.currentBrush][f], kPanelX, 380);
}

void drawModeLines() {
    const Brush& b = currentBrush();
    switch (editorState.mode) {
    case EditMode::Move:
        showText("Mode: Move", kPanelX, 320);
        break;
    case EditMode::Vertex:
        drawVertexLines(b);
        break;
    case EditMode::Linedef:
        showText("Mode: Linedef", kPanelX, 320);
        showLabelled("Current Linedef: ", editorState.currentEdge, kPanelX, 335);
        break;
    case EditMode::Face:
        drawFaceLines(b);
        break;
    case EditMode::Brush:
        showText("Mode: Brush", kPanelX, 320);
        showLabelled("Current brush: ", editorState.currentBrush, kPanelX, 335);
        if (b.hidden == 1) showText("HIDDEN", kHiddenX, 365);
        break;
    case EditMode::Entity:
        break;
    }
}

// The entity's field lines, in panel order. The map line shows text; all
// others a number, signed or unsigned as the field is typed.
using F = EntityFieldId;
constexpr EntityFieldId kPanelOrder[] = {
    F::originX, F::originY, F::originZ, F::brushIndex, F::angle, F::spawnflags, F::light, F::style,
    F::killtarget, F::target, F::targetname, F::speed, F::sounds, F::wait, F::lip, F::height,
    F::dmg, F::mangleX, F::mangleY, F::mangleZ, F::map,
};

void drawFieldLines(const Entity& e, FieldMask mask) {
    int column = kPanelX, row = 350;
    for (EntityFieldId id : kPanelOrder) {
        const EntityField& f = entityField(id);
        if ((mask & f.bit) == 0) continue;
        TextLine t{{}, 0};
        put(t, f.panelLabel);
        if (f.isText) putField(t, fieldText(e, f), f.bytes);
        else putNumber(t, fieldNumber(e, f));
        show(t, column, row);
        row += 15;
        if (row > 430) {
            column += 115;
            row = 350;
        }
    }
}

void drawEntityPanel() {
    const Entity& e = currentEntity();
    const EntityClass& c = classOf(e);
    TextLine t{{}, 0};
    put(t, "Mode: Entity (");
    putNumber(t, editorState.currentEntity);
    put(t, ")");
    show(t, kPanelX, 320);
    showText(c.classname, kPanelX, 335);
    if (c.fieldMask & FieldOrigin) box(entityAt(e), 4, kCurrentEntity);
    drawFieldLines(e, c.fieldMask);
    drawKeyCount(editorState.currentEntity, kPanelX, 445);
    if ((c.fieldMask & FieldMessage) && e.useMessage == 1) {
        TextLine m{{}, 0};
        putField(m, e.message, sizeof e.message);
        show(m, 0, 0);
    }
}

void drawLevelLines() {
    showLabelled("Brushes: ", editorState.brushCount, kCountsX, 395);
    showLabelled("Entities: ", editorState.entityCount, kCountsX, 410);
    TextLine t{{}, 0};
    put(t, "View: ");
    putNumber(t, transformedYaw());
    put(t, " ");
    putNumber(t, transformedPitch());
    show(t, kCountsX, 425);
}

}  // namespace

void drawScreen() {
    GrFilledBox(0, 0, 639, 479, 0);
    const int marked = drawWireframe();
    drawEntityMarkers();
    drawTrail();
    drawHighlight();
    GrFilledBox(kPanelLeft, 300, 639, 479, kPanelColor);
    drawZoomLine();
    if (editorState.deltaMode == 1) showText("DELTA", 580, 0);
    drawLevelLines();
    if (editorState.textureLock == 1) showText("TLOCK", 595, 305);
    drawModeLines();
    if (editorState.mode == EditMode::Entity) drawEntityPanel();
    if (marked > 0) showLabelled("Marked: ", marked, kCountsX, kMarkedY);
}

void drawTextRows(const char* text, int y, int rows) {
    constexpr int kCells = GR_SCREEN_WIDTH / GR_FONT_WIDTH;
    int length = static_cast<int>(std::strlen(text));
    for (int row = 0; row < rows && length > 0; row++) {
        int n = length < kCells ? length : kCells;
        GrDrawString(text, n, 0, y + row * GR_FONT_HEIGHT, &textStyle);
        text += n;
        length -= n;
    }
}
