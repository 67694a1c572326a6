// The preview's renderer. Two passes: every polygon is scan-converted into
// a depth buffer that keeps, per pixel, the nearest surface's number;
// then each pixel is textured once, from that surface. So the texture work
// is one per pixel shown, whatever the overdraw, and every polygon costs
// only its depth tests.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/world.h"
#include "entity/classes.h"
#include "view/preview.h"

namespace {

constexpr double kFocal = GR_SCREEN_WIDTH / 2.0;  // a 90-degree horizontal field of view
constexpr double kCentreX = GR_SCREEN_WIDTH / 2.0;
constexpr double kCentreY = GR_SCREEN_HEIGHT / 2.0;
constexpr double kNear = 1;
// Polygons are also clipped to |x|, |y| <= kGuard * z in the eye's frame,
// 8000 pixels around the centre: beyond the screen, so no pixel moves,
// and near enough that every edge function below fits 64 bits exactly.
constexpr double kGuard = 25;
// Screen positions are snapped to 1/256 pixel; every fill decision is then
// exact integer arithmetic, the same for the two faces of a shared edge.
constexpr int kSub = 256;
constexpr int kMaxVertices = 4 + 5;  // a quad cut by five planes

// ---- The eye's frame ----------------------------------------------------

struct Vec {
    double x, y, z;
};

inline double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct Eye {
    long long x, y, z;
    Vec right, up, forward;
};

Eye eyeFor(const Camera& c) {
    double yaw = c.yaw * (std::numbers::pi / 180), pitch = c.pitch * (std::numbers::pi / 180);
    double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    return {c.x, c.y, c.z, {sy, -cy, 0}, {-sp * cy, -sp * sy, cp}, {cp * cy, cp * sy, sp}};
}

// A world point relative to the eye, in the eye's frame: x right, y up,
// z along the view.
inline Vec toEye(const Eye& e, long long x, long long y, long long z) {
    Vec d = {static_cast<double>(x - e.x), static_cast<double>(y - e.y), static_cast<double>(z - e.z)};
    return {dot(d, e.right), dot(d, e.up), dot(d, e.forward)};
}

inline Vec rotateToEye(const Eye& e, const Vec& v) { return {dot(v, e.right), dot(v, e.up), dot(v, e.forward)}; }

// ---- Surfaces: what the second pass needs to colour a pixel --------------

enum class Paint : uint8_t { Texture, Checker, Flat };

// A linear form a + b X + c Y over the pixel indices.
struct Form {
    double a, b, c;
    double at(int X, int Y) const { return a + b * X + c * Y; }
};

// The form v.x x' + v.y y' + v.z of the ray through pixel (X, Y), whose
// direction in the eye's frame is (x', y', 1) at the pixel's centre.
Form rayForm(const Vec& v) {
    return {v.x * (0.5 - kCentreX) / kFocal + v.y * (kCentreY - 0.5) / kFocal + v.z, v.x / kFocal,
            -v.y / kFocal};
}

struct Surface {
    // Texture coordinates as s = sNum / den, t = tNum / den at a pixel.
    Form den, sNum, tNum;
    const uint8_t* pixels;
    const uint8_t* shade;  // the face's row of the shade table
    int width, height;
    int widthMask, heightMask;  // size - 1 for a power of two, else -1
    Paint paint;
    uint8_t color;
};

constexpr int MAX_SURFACES = MAX_BRUSHES * 6 * 2 + MAX_ENTITIES * 6;
Surface surfaces[MAX_SURFACES];
int surfaceCount;

// 1/z of the nearest surface so far (0: nothing) and its number + 1.
float depthBuffer[GR_SCREEN_HEIGHT][GR_SCREEN_WIDTH];
uint32_t surfaceAt[GR_SCREEN_HEIGHT][GR_SCREEN_WIDTH];

PreviewStats stats;

// ---- Integer geometry of the world --------------------------------------

struct Point {
    long long x, y, z;
};

inline Point sub(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Point cross(const Point& a, const Point& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline long long dotExact(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline __int128 dotWide(const Point& a, const Point& b) {
    return static_cast<__int128>(a.x) * b.x + static_cast<__int128>(a.y) * b.y +
           static_cast<__int128>(a.z) * b.z;
}
inline Vec toVec(const Point& p) {
    return {static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z)};
}

// The game's texture axes for the fixed tail "0 0 0 1.0 1.0": the first of
// +Z, -Z, +X, -X, +Y, -Y with the largest dot product with the normal
// decides which world axes become s and t.
struct TextureAxes {
    Vec s, t;
};

TextureAxes axesFor(const Point& n) {
    const long long dots[6] = {n.z, -n.z, n.x, -n.x, n.y, -n.y};
    int best = 0;
    for (int i = 1; i < 6; i++)
        if (dots[i] > dots[best]) best = i;
    if (best < 2) return {{1, 0, 0}, {0, -1, 0}};
    if (best < 4) return {{0, 1, 0}, {0, 0, -1}};
    return {{1, 0, 0}, {0, 0, -1}};
}

// What a polygon is painted with.
struct Material {
    const PreviewTexture* texture;  // null: the checker, unless flat
    bool flat;
    uint8_t color;
};

int maskFor(int size) { return (size & (size - 1)) == 0 ? size - 1 : -1; }

// The surface of a front-facing plane through `onPlane` with normal `n`;
// `dc` is n . (onPlane - eye), negative since the eye is in front.
void setSurface(Surface& s, const Eye& eye, const Point& n, double dc, const Material& m,
                const ShadeTable& shades) {
    Vec nEye = rotateToEye(eye, toVec(n));
    s.den = rayForm(nEye);
    s.paint = m.flat ? Paint::Flat : m.texture ? Paint::Texture : Paint::Checker;
    s.color = m.color;
    if (m.flat) return;
    TextureAxes axes = axesFor(n);
    Vec eyeWorld = {static_cast<double>(eye.x), static_cast<double>(eye.y), static_cast<double>(eye.z)};
    // s = s(eye) + dc (sAxis . D) / (n . D) along the ray D of the pixel.
    Form sRay = rayForm(rotateToEye(eye, axes.s)), tRay = rayForm(rotateToEye(eye, axes.t));
    double sEye = dot(axes.s, eyeWorld), tEye = dot(axes.t, eyeWorld);
    s.sNum = {sEye * s.den.a + dc * sRay.a, sEye * s.den.b + dc * sRay.b, sEye * s.den.c + dc * sRay.c};
    s.tNum = {tEye * s.den.a + dc * tRay.a, tEye * s.den.b + dc * tRay.b, tEye * s.den.c + dc * tRay.c};
    Vec nv = toVec(n);
    s.shade = shades.shade[shadeLevel(nv.x, nv.y, nv.z)];
    if (m.texture) {
        s.pixels = m.texture->pixels;
        s.width = m.texture->width;
        s.height = m.texture->height;
        s.widthMask = maskFor(s.width);
        s.heightMask = maskFor(s.height);
    }
}

// ---- Clipping in the eye's frame ----------------------------------------

struct Polygon {
    Vec v[kMaxVertices];
    int n;
};

// The signed distance-like value of each clip plane; inside when >= 0.
enum ClipPlane { NearPlane, GuardLeft, GuardRight, GuardBottom, GuardTop };

inline double planeValue(int plane, const Vec& p) {
    switch (plane) {
    case NearPlane: return p.z - kNear;
    case GuardLeft: return kGuard * p.z + p.x;
    case GuardRight: return kGuard * p.z - p.x;
    case GuardBottom: return kGuard * p.z + p.y;
    default: return kGuard * p.z - p.y;
    }
}

// The crossing of an edge, always worked out from its inside end, so the
// two faces that share the edge, which run it in opposite directions, get
// the very same point.
Vec crossing(int plane, const Vec& in, double gIn, const Vec& out, double gOut) {
    double t = gIn / (gIn - gOut);
    Vec p = {in.x + t * (out.x - in.x), in.y + t * (out.y - in.y), in.z + t * (out.z - in.z)};
    if (plane == NearPlane) p.z = kNear;
    return p;
}

void clipAgainst(int plane, const Polygon& in, Polygon& out) {
    out.n = 0;
    for (int i = 0; i < in.n; i++) {
        const Vec& a = in.v[i];
        const Vec& b = in.v[(i + 1) % in.n];
        double ga = planeValue(plane, a), gb = planeValue(plane, b);
        if (ga >= 0) out.v[out.n++] = a;
        if ((ga >= 0) != (gb >= 0))
            out.v[out.n++] = ga >= 0 ? crossing(plane, a, ga, b, gb) : crossing(plane, b, gb, a, ga);
    }
}

// False when the polygon has nothing left in front of the eye.
bool clip(Polygon& p) {
    Polygon scratch;
    for (int plane = NearPlane; plane <= GuardTop; plane++) {
        bool allIn = true;
        for (int i = 0; i < p.n && allIn; i++) allIn = planeValue(plane, p.v[i]) >= 0;
        if (allIn) continue;
        clipAgainst(plane, p, scratch);
        p = scratch;
        if (p.n < 3) return false;
    }
    return true;
}

// True when every point lies outside one side of the view: nothing of
// their hull can reach a pixel.
bool outsideView(const Vec* v, int n) {
    bool near = true, left = true, right = true, below = true, above = true;
    for (int i = 0; i < n; i++) {
        const Vec& p = v[i];
        near = near && p.z < kNear;
        left = left && p.x < -p.z;
        right = right && p.x > p.z;
        below = below && p.y < -p.z * (kCentreY / kFocal);
        above = above && p.y > p.z * (kCentreY / kFocal);
    }
    return near || left || right || below || above;
}

// ---- Scan conversion -----------------------------------------------------

inline long long floorDiv(long long a, long long d) {  // d > 0
    long long q = a / d;
    return (a % d != 0 && a < 0) ? q - 1 : q;
}

// One edge's bound on the pixel columns of each row, stepped row by row
// as an exact quotient and remainder.
struct EdgeBound {
    long long q, r, qStep, rStep, d;
    int kind;  // -1 lower bound, +1 upper bound, 0 a horizontal edge
    bool rowIn;
};

struct ScreenPoint {
    long long x, y;  // 1/kSub pixel
};

// A pixel centre exactly on an edge goes to the polygon that has the edge
// as a top or a left edge; the two polygons of a shared edge run it in
// opposite directions, so exactly one of them takes the pixel.
inline bool ownsEdge(long long dx, long long dy) { return dy < 0 || (dy == 0 && dx > 0); }

// Inside is E(p) = dx (py - ay) - dy (px - ax) >= bias for every edge of
// a polygon with positive area. At the centre of column i of a row,
// px = i kSub + kSub/2, which gives a bound on i.
EdgeBound edgeBound(const ScreenPoint& a, const ScreenPoint& b, long long firstRowY) {
    long long dx = b.x - a.x, dy = b.y - a.y;
    long long bias = ownsEdge(dx, dy) ? 0 : 1;
    long long k = dx * (firstRowY - a.y) + dy * a.x;  // E = k - dy px
    EdgeBound e{};
    if (dy == 0) {
        e.kind = 0;
        e.q = k - bias;  // the row is in while this is >= 0
        e.qStep = dx * kSub;
        return e;
    }
    if (dy < 0) {
        // i >= ceil((bias - k + dy kSub/2) / (-dy kSub)) = -floor(num / d)
        e.kind = -1;
        e.d = -dy * kSub;
        long long num = k - bias + (-dy) * (kSub / 2);
        e.q = floorDiv(num, e.d);
        e.r = num - e.q * e.d;
        long long step = dx * kSub;
        e.qStep = floorDiv(step, e.d);
        e.rStep = step - e.qStep * e.d;
        return e;
    }
    // i <= floor((k - bias - dy kSub/2) / (dy kSub))
    e.kind = 1;
    e.d = dy * kSub;
    long long num = k - bias - dy * (kSub / 2);
    e.q = floorDiv(num, e.d);
    e.r = num - e.q * e.d;
    long long step = dx * kSub;
    e.qStep = floorDiv(step, e.d);
    e.rStep = step - e.qStep * e.d;
    return e;
}

inline void nextRow(EdgeBound& e) {
    e.q += e.qStep;
    if (e.kind == 0) return;
    e.r += e.rStep;
    if (e.r >= e.d) {
        e.r -= e.d;
        e.q++;
    }
}

// The lowest column of a lower bound: -floor(num / d) rounds up.
inline long long columnBound(const EdgeBound& e) { return e.kind < 0 ? -e.q : e.q; }

inline long long snap(double v) { return std::llround(v * kSub); }

void fillSpan(int row, int lo, int hi, const Form& depth, uint32_t id) {
    float* d = depthBuffer[row];
    uint32_t* s = surfaceAt[row];
    float z = static_cast<float>(depth.at(lo, row));
    const float step = static_cast<float>(depth.b);
    for (int i = lo; i <= hi; i++, z += step) {
        if (z > d[i]) {
            d[i] = z;
            s[i] = id;
        }
    }
    stats.depthTests += static_cast<uint64_t>(hi - lo + 1);
}

// Scan-converts a clipped polygon; `depth` gives 1/z at each pixel.
void rasterize(const Polygon& p, const Form& depth, uint32_t id) {
    ScreenPoint s[kMaxVertices];
    int n = 0;
    for (int i = 0; i < p.n; i++) {
        const Vec& v = p.v[i];
        ScreenPoint q = {snap(kCentreX + kFocal * v.x / v.z), snap(kCentreY - kFocal * v.y / v.z)};
        if (n > 0 && q.x == s[n - 1].x && q.y == s[n - 1].y) continue;
        s[n++] = q;
    }
    while (n > 1 && s[n - 1].x == s[0].x && s[n - 1].y == s[0].y) n--;
    if (n < 3) return;
    long long area = 0, minY = s[0].y, maxY = s[0].y;
    for (int i = 0; i < n; i++) {
        const ScreenPoint& a = s[i];
        const ScreenPoint& b = s[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
        minY = std::min(minY, a.y);
        maxY = std::max(maxY, a.y);
    }
    if (area == 0) return;
    if (area < 0) std::reverse(s, s + n);
    // Rows whose centre lies within the polygon's height, on the screen.
    long long first = -floorDiv(-(minY - kSub / 2), kSub);
    long long last = floorDiv(maxY - kSub / 2, kSub);
    first = std::max(first, 0LL);
    last = std::min(last, static_cast<long long>(GR_SCREEN_HEIGHT - 1));
    if (first > last) return;
    stats.polygons++;
    EdgeBound edges[kMaxVertices];
    long long firstRowY = first * kSub + kSub / 2;
    for (int i = 0; i < n; i++) edges[i] = edgeBound(s[i], s[(i + 1) % n], firstRowY);
    for (long long row = first; row <= last; row++) {
        long long lo = 0, hi = GR_SCREEN_WIDTH - 1;
        bool in = true;
        for (int i = 0; i < n; i++) {
            EdgeBound& e = edges[i];
            if (e.kind == 0) in = in && e.q >= 0;
            else if (e.kind < 0) lo = std::max(lo, columnBound(e));
            else hi = std::min(hi, columnBound(e));
            nextRow(e);
        }
        if (in && lo <= hi) fillSpan(static_cast<int>(row), static_cast<int>(lo), static_cast<int>(hi), depth, id);
    }
}

// ---- Faces ----------------------------------------------------------------

struct DrawContext {
    const Eye& eye;
    const TextureSet& textures;
    const ShadeTable& shades;
};

// One plane's polygon, its corners in outline order, given both as world
// points (for the exact tests) and in the eye's frame.
void drawPiece(const DrawContext& dc, const Point* world, const Vec* view, const int* order, int count,
               const Point& normal, const Material& m) {
    const Eye& eye = dc.eye;
    const Point& first = world[order[0]];
    long long facing = dotExact(normal, Point{eye.x - first.x, eye.y - first.y, eye.z - first.z});
    if (facing <= 0) return;  // seen from behind or edge on
    Polygon p;
    p.n = count;
    for (int i = 0; i < count; i++) p.v[i] = view[order[i]];
    if (outsideView(p.v, p.n) || !clip(p)) return;
    if (surfaceCount >= MAX_SURFACES) return;
    uint32_t id = static_cast<uint32_t>(surfaceCount + 1);
    Surface& s = surfaces[surfaceCount++];
    setSurface(s, eye, normal, -static_cast<double>(facing), m, dc.shades);
    // 1/z = (n . D) / (n . (onPlane - eye)) along the pixel's ray D.
    double dcInv = -1.0 / static_cast<double>(facing);
    Form depth = {s.den.a * dcInv, s.den.b * dcInv, s.den.c * dcInv};
    rasterize(p, depth, id);
}

// The four corners of a face: one polygon when they lie on one plane and
// outline a convex shape; two triangles of that plane when they outline a
// concave one; the triangles 0-1-2 and 0-2-3, each its own plane, when
// they are not on one plane.
void drawFace(const DrawContext& dc, const Point* world, const Vec* view, const int* corner,
              const Material& m) {
    const Point& q0 = world[corner[0]];
    const Point& q1 = world[corner[1]];
    const Point& q2 = world[corner[2]];
    const Point& q3 = world[corner[3]];
    Point n012 = cross(sub(q1, q0), sub(q2, q0));
    Point n023 = cross(sub(q2, q0), sub(q3, q0));
    bool planar = dotWide(n012, sub(q3, q0)) == 0;
    if (!planar) {
        const int a[3] = {corner[0], corner[1], corner[2]}, b[3] = {corner[0], corner[2], corner[3]};
        drawPiece(dc, world, view, a, 3, n012, m);
        drawPiece(dc, world, view, b, 3, n023, m);
        return;
    }
    Point n = cross(sub(q2, q0), sub(q3, q1));  // twice the face's area vector
    if (n.x == 0 && n.y == 0 && n.z == 0) return;
    Point n123 = cross(sub(q2, q1), sub(q3, q1));
    Point n130 = cross(sub(q3, q1), sub(q0, q1));
    bool diagonal02 = dotWide(n012, n) >= 0 && dotWide(n023, n) >= 0;
    bool diagonal13 = dotWide(n123, n) >= 0 && dotWide(n130, n) >= 0;
    if (diagonal02 && diagonal13) {
        drawPiece(dc, world, view, corner, 4, n, m);
        return;
    }
    // Concave: split along the diagonal that lies inside.
    const int a02[3] = {corner[0], corner[1], corner[2]}, b02[3] = {corner[0], corner[2], corner[3]};
    const int a13[3] = {corner[1], corner[2], corner[3]}, b13[3] = {corner[1], corner[3], corner[0]};
    drawPiece(dc, world, view, diagonal02 ? a02 : a13, 3, n, m);
    drawPiece(dc, world, view, diagonal02 ? b02 : b13, 3, n, m);
}

void drawBrush(const DrawContext& dc, const Brush& b, bool showHidden) {
    if (b.hidden && !showHidden) return;
    Point world[8];
    Vec view[8];
    for (int k = 0; k < 8; k++) {
        world[k] = {b.x[k], b.y[k], b.z[k]};
        view[k] = toEye(dc.eye, b.x[k], b.y[k], b.z[k]);
    }
    if (outsideView(view, 8)) return;
    for (int f = 0; f < 6; f++) {
        if (b.faceHidden[f] && !showHidden) continue;
        const PreviewTexture* t = findTexture(dc.textures, b.texture[f]);
        // A size of 0 has nothing to wrap by: such a texture is not there.
        bool usable = t && t->pixels && t->width > 0 && t->height > 0;
        Material m = {usable ? t : nullptr, false, 0};
        drawFace(dc, world, view, kFaceVertices[f], m);
    }
}

void drawEntityBox(const DrawContext& dc, const Entity& e) {
    const EntityClass* c = entityClassAt(e.classIndex);
    if (c == nullptr || (c->fieldMask & FieldOrigin) == 0) return;
    constexpr int half = ENTITY_BOX_UNITS / 2;
    Point world[8];
    Vec view[8];
    for (int k = 0; k < 8; k++) {
        world[k] = {static_cast<long long>(e.originX) + (kUnitCube[k][0] ? half : -half),
                    static_cast<long long>(e.originY) + (kUnitCube[k][1] ? half : -half),
                    static_cast<long long>(e.originZ) + (kUnitCube[k][2] ? half : -half)};
        view[k] = toEye(dc.eye, world[k].x, world[k].y, world[k].z);
    }
    if (outsideView(view, 8)) return;
    const Material m = {nullptr, true, ENTITY_BOX_COLOR};
    for (const auto& corner : kFaceVertices) drawFace(dc, world, view, corner, m);
}

// ---- Colouring the pixels --------------------------------------------------

// Texture coordinates far beyond any level still wrap; a value that is
// not finite (a pixel on a plane's horizon) gives 0.
inline long long texel(double v) {
    if (!(v > -1e15 && v < 1e15)) return 0;
    long long i = static_cast<long long>(v);
    return v < static_cast<double>(i) ? i - 1 : i;
}

inline int wrapped(long long v, int size, int mask) {
    if (mask >= 0) return static_cast<int>(v & mask);
    long long r = v % size;
    return static_cast<int>(r < 0 ? r + size : r);
}

uint8_t colourAt(const Surface& s, int X, int Y) {
    if (s.paint == Paint::Flat) return s.color;
    double inv = 1.0 / s.den.at(X, Y);
    long long u = texel(s.sNum.at(X, Y) * inv), v = texel(s.tNum.at(X, Y) * inv);
    if (s.paint == Paint::Checker) {
        bool light = (((u >> 4) + (v >> 4)) & 1) == 0;
        return s.shade[light ? CHECKER_LIGHT : CHECKER_DARK];
    }
    int col = wrapped(u, s.width, s.widthMask), row = wrapped(v, s.height, s.heightMask);
    return s.shade[s.pixels[static_cast<size_t>(row) * s.width + col]];
}

void resolve(PreviewFrame& frame) {
    for (int Y = 0; Y < GR_SCREEN_HEIGHT; Y++) {
        const uint32_t* ids = surfaceAt[Y];
        uint8_t* out = frame[Y];
        for (int X = 0; X < GR_SCREEN_WIDTH; X++)
            out[X] = ids[X] == 0 ? 0 : colourAt(surfaces[ids[X] - 1], X, Y);
    }
}

}  // namespace

PreviewStats renderPreview(const Camera& camera, const TextureSet& textures, const ShadeTable& shades,
                           PreviewFrame& frame) {
    static_assert(CHECKER_UNITS == 16, "the checker's squares are worked out by shifts");
    stats = {};
    surfaceCount = 0;
    std::memset(depthBuffer, 0, sizeof depthBuffer);
    std::memset(surfaceAt, 0, sizeof surfaceAt);
    const Eye eye = eyeFor(normalizedCamera(camera));
    const DrawContext dc = {eye, textures, shades};
    int brushCount = std::clamp(editorState.brushCount, 0, MAX_BRUSHES);
    int entityCount = std::clamp(editorState.entityCount, 0, MAX_ENTITIES);
    bool showHidden = editorState.showHidden != 0;
    for (int i = 0; i < brushCount; i++) drawBrush(dc, brushes[i], showHidden);
    for (int i = 0; i < entityCount; i++) drawEntityBox(dc, entities[i]);
    resolve(frame);
    return stats;
}
