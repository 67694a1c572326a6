// The preview's renderer as it stood before it was made fast: plain and
// slow, kept only so that a test can show that the renderer in view/ still
// draws every picture to the very pixel, and counts the same depth tests.
// When the picture is meant to change, change both.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>  // SSE2, which every x86-64 has
#include <numbers>
#include <vector>

#include "core/classes.h"
#include "core/world.h"
#include "tests/preview_reference.h"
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

// Per pixel, 1/z of the nearest surface so far and that surface's number
// + 1 (0 for none): rows one after another, with room behind the last for
// the four pixels the depth test reads and writes back at a time.
constexpr int kPixels = GR_SCREEN_WIDTH * GR_SCREEN_HEIGHT;
float depthBuffer[kPixels + 4];
uint32_t surfaceAt[kPixels + 4];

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

int axisFor(const Point& n) {
    const long long dots[6] = {n.z, -n.z, n.x, -n.x, n.y, -n.y};
    int best = 0;
    for (int i = 1; i < 6; i++)
        if (dots[i] > dots[best]) best = i;
    return best;
}

constexpr TextureAxes kTextureAxes[3] = {
    {{1, 0, 0}, {0, -1, 0}},  // +-Z: s = x, t = -y
    {{0, 1, 0}, {0, 0, -1}},  // +-X: s = y, t = -z
    {{1, 0, 0}, {0, 0, -1}},  // +-Y: s = x, t = -z
};

// What a polygon is painted with: a texture by name, or one colour.
struct Material {
    const char* textureName;  // 16 bytes; null for a flat colour
    uint8_t color;
};

int maskFor(int size) { return (size & (size - 1)) == 0 ? size - 1 : -1; }

// What every face along one axis shares, worked out once per picture: the
// ray forms of the six axis normals (+Z, -Z, +X, -X, +Y, -Y, the order of
// the texture rule) and their light, and those of the texture axes.
struct AxisForms {
    Form normal[6];
    int level[6];
    Form texture[3][2];  // s and t of each texture rule
    double atEye[3][2];
};

constexpr Vec kAxisNormals[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};

AxisForms axisForms(const Eye& eye) {
    AxisForms f{};
    Vec eyeWorld = {static_cast<double>(eye.x), static_cast<double>(eye.y), static_cast<double>(eye.z)};
    for (int a = 0; a < 6; a++) {
        f.normal[a] = rayForm(rotateToEye(eye, kAxisNormals[a]));
        f.level[a] = shadeLevel(kAxisNormals[a].x, kAxisNormals[a].y, kAxisNormals[a].z);
    }
    for (int r = 0; r < 3; r++) {
        f.texture[r][0] = rayForm(rotateToEye(eye, kTextureAxes[r].s));
        f.texture[r][1] = rayForm(rotateToEye(eye, kTextureAxes[r].t));
        f.atEye[r][0] = dot(kTextureAxes[r].s, eyeWorld);
        f.atEye[r][1] = dot(kTextureAxes[r].t, eyeWorld);
    }
    return f;
}

struct DrawContext {
    Eye eye;
    AxisForms axes;
    const TextureSet& textures;
    const ShadeTable& shades;
    // The last texture looked up: faces in a row mostly share one.
    char lastName[16];
    const PreviewTexture* lastTexture;
    bool hasLast;
};

// The texture to draw a face with, or null for the checker. A size of 0
// has nothing to wrap by: such a texture counts as not there.
const PreviewTexture* textureFor(DrawContext& dc, const char* name) {
    if (!dc.hasLast || std::memcmp(dc.lastName, name, sizeof dc.lastName) != 0) {
        std::memcpy(dc.lastName, name, sizeof dc.lastName);
        const PreviewTexture* t = findTexture(dc.textures, name);
        dc.lastTexture = t && t->pixels && t->width > 0 && t->height > 0 ? t : nullptr;
        dc.hasLast = true;
    }
    return dc.lastTexture;
}

// A polygon's plane, as the exact tests gave it: its normal `n` and
// `facing` = n . (eye - a corner), positive for a face seen from in front.
struct Plane {
    Point n;
    long long facing;
};

// The surface of a front-facing plane; its depth form gives 1/z at each
// pixel. A normal along an axis is taken at unit length, so that every
// face on one plane gets the very same forms.
void setSurface(DrawContext& dc, Surface& s, Form& depth, const Plane& plane, const Material& m) {
    int axis = axisFor(plane.n);
    bool alongAxis = (plane.n.x == 0) + (plane.n.y == 0) + (plane.n.z == 0) == 2;
    Vec n = toVec(plane.n);
    double facing = static_cast<double>(plane.facing);
    if (alongAxis) {
        facing /= std::fabs(n.x + n.y + n.z);
        s.den = dc.axes.normal[axis];
    } else {
        s.den = rayForm(rotateToEye(dc.eye, n));
    }
    // 1/z = (n . D) / (n . (onPlane - eye)) along the pixel's ray D.
    double dcInv = -1 / facing;
    depth = {s.den.a * dcInv, s.den.b * dcInv, s.den.c * dcInv};
    if (m.textureName == nullptr) {
        s.paint = Paint::Flat;
        s.color = m.color;
        return;
    }
    // s = s(eye) + dc (sAxis . D) / (n . D), dc = n . (onPlane - eye).
    const int rule = axis / 2;
    const Form& sRay = dc.axes.texture[rule][0];
    const Form& tRay = dc.axes.texture[rule][1];
    const double sEye = dc.axes.atEye[rule][0], tEye = dc.axes.atEye[rule][1], dcPlane = -facing;
    s.sNum = {sEye * s.den.a + dcPlane * sRay.a, sEye * s.den.b + dcPlane * sRay.b, sEye * s.den.c + dcPlane * sRay.c};
    s.tNum = {tEye * s.den.a + dcPlane * tRay.a, tEye * s.den.b + dcPlane * tRay.b, tEye * s.den.c + dcPlane * tRay.c};
    s.shade = dc.shades.shade[alongAxis ? dc.axes.level[axis] : shadeLevel(n.x, n.y, n.z)];
    const PreviewTexture* t = textureFor(dc, m.textureName);
    s.paint = t ? Paint::Texture : Paint::Checker;
    if (t) {
        s.pixels = t->pixels;
        s.width = t->width;
        s.height = t->height;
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
        const Vec& b = in.v[i + 1 < in.n ? i + 1 : 0];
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

// Where a corner lies against the sides of the view (a polygon whose
// corners all lie beyond one side reaches no pixel) and whether it needs
// clipping before it can be projected.
enum Outcode : uint8_t {
    OutNear = 1, OutLeft = 2, OutRight = 4, OutBelow = 8, OutAbove = 16, OutsideView = 31,
    NeedsClip = 32,
};

uint8_t outcodeOf(const Vec& p) {
    const double h = p.z * (kCentreY / kFocal), g = kGuard * p.z;
    bool nearer = p.z < kNear;
    bool beyondGuard = std::fabs(p.x) > g || std::fabs(p.y) > g;
    return static_cast<uint8_t>(nearer * (OutNear | NeedsClip) | (p.x < -p.z) * OutLeft | (p.x > p.z) * OutRight |
                                (p.y < -h) * OutBelow | (p.y > h) * OutAbove | beyondGuard * NeedsClip);
}

// ---- Scan conversion -----------------------------------------------------

struct ScreenPoint {
    long long x, y;  // 1/kSub pixel
};

// Round half away from zero, without a call into the library.
inline long long snap(double v) {
    double s = v * kSub;
    return static_cast<long long>(s + std::copysign(0.5, s));
}

inline ScreenPoint project(const Vec& v) {
    double inv = 1 / v.z;
    return {snap(kCentreX + kFocal * v.x * inv), snap(kCentreY - kFocal * v.y * inv)};
}

// a = q d + r with 0 <= r < d, for d > 0 and |a| well within 2^53: the
// quotient of doubles is off by at most one.
inline void divide(long long a, long long d, long long& q, long long& r) {
    q = static_cast<long long>(static_cast<double>(a) / static_cast<double>(d));
    r = a - q * d;
    if (r < 0) {
        q--;
        r += d;
    } else if (r >= d) {
        q++;
        r -= d;
    }
}

inline long long floorDiv(long long a, long long d) {
    long long q, r;
    divide(a, d, q, r);
    return q;
}

// One edge's bound on the pixel columns of each row, stepped row by row
// as an exact quotient and remainder.
struct EdgeBound {
    long long q, r, qStep, rStep, d;
    int kind;  // -1 lower bound, +1 upper bound, 0 a horizontal edge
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
    // dy < 0: i >= ceil((bias - k + dy kSub/2) / (-dy kSub)) = -floor(num / d);
    // dy > 0: i <= floor((k - bias - dy kSub/2) / (dy kSub)).
    e.kind = dy < 0 ? -1 : 1;
    long long m = dy < 0 ? -dy : dy;
    e.d = m * kSub;
    long long num = k - bias - dy * (kSub / 2);
    divide(num, e.d, e.q, e.r);
    divide(dx * kSub, e.d, e.qStep, e.rStep);
    return e;
}

// The bound of a sloping edge one row on.
inline void nextRow(EdgeBound& e) {
    e.q += e.qStep;
    e.r += e.rStep;
    if (e.r >= e.d) {
        e.r -= e.d;
        e.q++;
    }
}

// The depth test of pixels lo..hi of a row, four at a time and without a
// branch per pixel: 1/z at pixel i is z0 + (i - lo) step. Lanes past hi
// take no part; where no pixel of four is nearer nothing is stored.
void fillSpan(int row, int lo, int hi, const Form& depth, uint32_t id) {
    float* d = depthBuffer + row * GR_SCREEN_WIDTH;
    uint32_t* s = surfaceAt + row * GR_SCREEN_WIDTH;
    const float z0 = static_cast<float>(depth.at(lo, row));
    const float step = static_cast<float>(depth.b);
    const __m128 steps = _mm_mul_ps(_mm_set_ps(3, 2, 1, 0), _mm_set1_ps(step));
    const __m128i ids = _mm_set1_epi32(static_cast<int>(id));
    const __m128i lanes = _mm_set_epi32(3, 2, 1, 0);
    for (int i = lo; i <= hi; i += 4) {
        __m128 z = _mm_add_ps(_mm_set1_ps(z0 + static_cast<float>(i - lo) * step), steps);
        __m128 old = _mm_loadu_ps(d + i);
        __m128i inSpan = _mm_cmpgt_epi32(_mm_set1_epi32(hi - i + 1), lanes);
        __m128 nearer = _mm_and_ps(_mm_cmpgt_ps(z, old), _mm_castsi128_ps(inSpan));
        if (_mm_movemask_ps(nearer) == 0) continue;
        _mm_storeu_ps(d + i, _mm_or_ps(_mm_and_ps(nearer, z), _mm_andnot_ps(nearer, old)));
        __m128i mask = _mm_castps_si128(nearer);
        __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s + i),
                         _mm_or_si128(_mm_and_si128(mask, ids), _mm_andnot_si128(mask, was)));
    }
    stats.depthTests += static_cast<uint64_t>(hi - lo + 1);
}

// Scan-converts a projected polygon of plane `plane`; its surface is made
// when its first pixel is reached.
void rasterize(DrawContext& dc, const ScreenPoint* given, int count, const Plane& plane, const Material& m) {
    ScreenPoint s[kMaxVertices];
    int n = 0;
    for (int i = 0; i < count; i++) {
        if (n > 0 && given[i].x == s[n - 1].x && given[i].y == s[n - 1].y) continue;
        s[n++] = given[i];
    }
    while (n > 1 && s[n - 1].x == s[0].x && s[n - 1].y == s[0].y) n--;
    if (n < 3) return;
    long long area = 0, minY = s[0].y, maxY = s[0].y;
    for (int i = 0; i < n; i++) {
        const ScreenPoint& a = s[i];
        const ScreenPoint& b = s[i + 1 < n ? i + 1 : 0];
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
    // The edges by kind: lower bounds, upper bounds, horizontal edges.
    EdgeBound lower[kMaxVertices], upper[kMaxVertices], level[kMaxVertices];
    int lowers = 0, uppers = 0, levels = 0;
    long long firstRowY = first * kSub + kSub / 2;
    for (int i = 0; i < n; i++) {
        EdgeBound e = edgeBound(s[i], s[i + 1 < n ? i + 1 : 0], firstRowY);
        if (e.kind < 0) lower[lowers++] = e;
        else if (e.kind > 0) upper[uppers++] = e;
        else level[levels++] = e;
    }
    uint32_t id = 0;
    Form depth{};
    for (long long row = first; row <= last; row++) {
        long long lo = 0, hi = GR_SCREEN_WIDTH - 1;
        bool in = true;
        for (int i = 0; i < lowers; i++) {
            lo = std::max(lo, -lower[i].q);  // -floor(num / d) rounds up
            nextRow(lower[i]);
        }
        for (int i = 0; i < uppers; i++) {
            hi = std::min(hi, upper[i].q);
            nextRow(upper[i]);
        }
        for (int i = 0; i < levels; i++) {
            in = in && level[i].q >= 0;
            level[i].q += level[i].qStep;
        }
        if (!in || lo > hi) continue;
        if (id == 0) {
            if (surfaceCount >= MAX_SURFACES) return;
            setSurface(dc, surfaces[surfaceCount], depth, plane, m);
            id = static_cast<uint32_t>(++surfaceCount);
        }
        fillSpan(static_cast<int>(row), static_cast<int>(lo), static_cast<int>(hi), depth, id);
    }
}

// ---- Faces ----------------------------------------------------------------

// The eight corners of a brush or an entity's box: in the world (for the
// exact tests), in the eye's frame, where they lie against the view, and
// on the screen for those that need no clipping.
struct Solid {
    Point world[8];
    Vec view[8];
    uint8_t outcode[8];
    ScreenPoint screen[8];
};

// False when nothing of the solid can reach a pixel.
bool placeSolid(const Eye& eye, Solid& s) {
    uint8_t all = OutsideView;
    for (int k = 0; k < 8; k++) {
        s.view[k] = toEye(eye, s.world[k].x, s.world[k].y, s.world[k].z);
        s.outcode[k] = outcodeOf(s.view[k]);
        all &= s.outcode[k];
    }
    if (all != 0) return false;
    for (int k = 0; k < 8; k++)
        if ((s.outcode[k] & NeedsClip) == 0) s.screen[k] = project(s.view[k]);
    return true;
}

// One polygon of the solid's corners in outline order, on `plane`, which
// faces the eye.
void drawPiece(DrawContext& dc, const Solid& solid, const int* order, int count, const Plane& plane,
               const Material& m) {
    uint8_t all = OutsideView, any = 0;
    for (int i = 0; i < count; i++) {
        all &= solid.outcode[order[i]];
        any |= solid.outcode[order[i]];
    }
    if (all != 0) return;
    ScreenPoint s[kMaxVertices];
    if ((any & NeedsClip) == 0) {
        for (int i = 0; i < count; i++) s[i] = solid.screen[order[i]];
        rasterize(dc, s, count, plane, m);
        return;
    }
    Polygon p;
    p.n = count;
    for (int i = 0; i < count; i++) p.v[i] = solid.view[order[i]];
    if (!clip(p)) return;
    for (int i = 0; i < p.n; i++) s[i] = project(p.v[i]);
    rasterize(dc, s, p.n, plane, m);
}

// The plane of the given corners' normal, or false when the eye sees it
// from behind or edge on.
bool facingPlane(const Eye& eye, const Point& n, const Point& corner, Plane& plane) {
    plane = {n, dotExact(n, Point{eye.x - corner.x, eye.y - corner.y, eye.z - corner.z})};
    return plane.facing > 0;
}

// True when the corners share one coordinate and outline a rectangle in
// the other two (corners 0 and 1 sharing either of them): the only faces
// of a box.
bool isAxisRectangle(const Point& a, const Point& b, const Point& c, const Point& d) {
    auto rectangle = [&](long long Point::*u, long long Point::*v) {
        bool uFirst = a.*u == b.*u && b.*v == c.*v && c.*u == d.*u && d.*v == a.*v;
        bool vFirst = a.*v == b.*v && b.*u == c.*u && c.*v == d.*v && d.*u == a.*u;
        return uFirst || vFirst;
    };
    if (a.x == b.x && b.x == c.x && c.x == d.x) return rectangle(&Point::y, &Point::z);
    if (a.y == b.y && b.y == c.y && c.y == d.y) return rectangle(&Point::x, &Point::z);
    if (a.z == b.z && b.z == c.z && c.z == d.z) return rectangle(&Point::x, &Point::y);
    return false;
}

// The four corners of a face: one polygon when they lie on one plane and
// outline a convex shape; two triangles of that plane when they outline a
// concave one; the triangles 0-1-2 and 0-2-3, each its own plane, when
// they are not on one plane.
void drawFace(DrawContext& dc, const Solid& solid, const int* corner, const Material& m) {
    const Point& q0 = solid.world[corner[0]];
    const Point& q1 = solid.world[corner[1]];
    const Point& q2 = solid.world[corner[2]];
    const Point& q3 = solid.world[corner[3]];
    Plane plane;
    // Most faces are rectangles across an axis: on one plane and convex
    // without further tests, their normal along the axis.
    if (isAxisRectangle(q0, q1, q2, q3)) {
        if (facingPlane(dc.eye, cross(sub(q2, q0), sub(q3, q1)), q0, plane)) drawPiece(dc, solid, corner, 4, plane, m);
        return;
    }
    Point n012 = cross(sub(q1, q0), sub(q2, q0));
    if (dotWide(n012, sub(q3, q0)) != 0) {
        const int a[3] = {corner[0], corner[1], corner[2]}, b[3] = {corner[0], corner[2], corner[3]};
        if (facingPlane(dc.eye, n012, q0, plane)) drawPiece(dc, solid, a, 3, plane, m);
        if (facingPlane(dc.eye, cross(sub(q2, q0), sub(q3, q0)), q0, plane)) drawPiece(dc, solid, b, 3, plane, m);
        return;
    }
    Point n = cross(sub(q2, q0), sub(q3, q1));  // twice the face's area vector
    if (!facingPlane(dc.eye, n, q0, plane)) return;
    Point n023 = cross(sub(q2, q0), sub(q3, q0));
    Point n123 = cross(sub(q2, q1), sub(q3, q1));
    Point n130 = cross(sub(q3, q1), sub(q0, q1));
    bool diagonal02 = dotWide(n012, n) >= 0 && dotWide(n023, n) >= 0;
    bool diagonal13 = dotWide(n123, n) >= 0 && dotWide(n130, n) >= 0;
    if (diagonal02 && diagonal13) {
        drawPiece(dc, solid, corner, 4, plane, m);
        return;
    }
    // Concave: split along the diagonal that lies inside.
    const int a02[3] = {corner[0], corner[1], corner[2]}, b02[3] = {corner[0], corner[2], corner[3]};
    const int a13[3] = {corner[1], corner[2], corner[3]}, b13[3] = {corner[1], corner[3], corner[0]};
    drawPiece(dc, solid, diagonal02 ? a02 : a13, 3, plane, m);
    drawPiece(dc, solid, diagonal02 ? b02 : b13, 3, plane, m);
}

void drawBrush(DrawContext& dc, const Brush& b, bool showHidden) {
    if (b.hidden && !showHidden) return;
    Solid solid;
    for (int k = 0; k < 8; k++) solid.world[k] = {b.x[k], b.y[k], b.z[k]};
    if (!placeSolid(dc.eye, solid)) return;
    for (int f = 0; f < 6; f++) {
        if (b.faceHidden[f] && !showHidden) continue;
        drawFace(dc, solid, kFaceVertices[f], Material{b.texture[f], 0});
    }
}

void drawEntityBox(DrawContext& dc, const Entity& e) {
    const EntityClass* c = entityClassAt(e.classIndex);
    if (c == nullptr || (c->fieldMask & FieldOrigin) == 0) return;
    constexpr int half = ENTITY_BOX_UNITS / 2;
    Solid solid;
    for (int k = 0; k < 8; k++)
        solid.world[k] = {static_cast<long long>(e.originX) + (kUnitCube[k][0] ? half : -half),
                          static_cast<long long>(e.originY) + (kUnitCube[k][1] ? half : -half),
                          static_cast<long long>(e.originZ) + (kUnitCube[k][2] ? half : -half)};
    if (!placeSolid(dc.eye, solid)) return;
    for (const auto& corner : kFaceVertices) drawFace(dc, solid, corner, Material{nullptr, ENTITY_BOX_COLOR});
}

// The brushes roughly nearest first, by the distance of their first
// corner along the view in steps of kDepthStep: a nearer face then hides
// most of what lies behind it at its depth test, which stores nothing.
// The order changes which of two faces at the very same depth shows, and
// nothing else.
constexpr int kDepthBuckets = 512;
constexpr double kDepthStep = 64;

const std::vector<int>& nearestFirst(const Eye& eye, int count) {
    static std::vector<int> order;
    static std::vector<uint16_t> bucket;
    int start[kDepthBuckets + 1] = {};
    order.resize(static_cast<size_t>(count));
    bucket.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        const Brush& b = brushes[i];
        double z = toEye(eye, b.x[0], b.y[0], b.z[0]).z / kDepthStep;
        int k = z < 0 ? 0 : z >= kDepthBuckets - 1 ? kDepthBuckets - 1 : static_cast<int>(z);
        bucket[static_cast<size_t>(i)] = static_cast<uint16_t>(k);
        start[k + 1]++;
    }
    for (int k = 0; k < kDepthBuckets; k++) start[k + 1] += start[k];
    for (int i = 0; i < count; i++) order[static_cast<size_t>(start[bucket[static_cast<size_t>(i)]]++)] = i;
    return order;
}

// ---- Colouring the pixels --------------------------------------------------

// The texel coordinates of two pixels: floor of each lane. Coordinates
// beyond 2^30 texels (a pixel on a plane's horizon) are held there, and so
// is a lane that is not a number, since _mm_min_pd then gives the bound.
inline __m128i texelLanes(__m128d v) {
    v = _mm_max_pd(_mm_min_pd(v, _mm_set1_pd(1 << 30)), _mm_set1_pd(-(1 << 30)));
    __m128i whole = _mm_cvttpd_epi32(v);
    __m128d below = _mm_cmplt_pd(v, _mm_cvtepi32_pd(whole));  // truncated up: one less
    return _mm_add_epi32(whole, _mm_shuffle_epi32(_mm_castpd_si128(below), 0x08));
}

inline int wrapSlow(long long v, int size) {
    long long r = v % size;
    return static_cast<int>(r < 0 ? r + size : r);
}

// Pixels lo..hi - 1 of a row that all show one surface, two at a time:
// the forms step by their column factors, each pixel divides once, and
// `colour` turns the texel coordinates into the pixel.
template <typename Colour>
void paintTexels(const Surface& s, int Y, int lo, int hi, uint8_t* out, Colour colour) {
    auto pair = [&](const Form& f) { return _mm_set_pd(f.at(lo + 1, Y), f.at(lo, Y)); };
    __m128d den = pair(s.den), sn = pair(s.sNum), tn = pair(s.tNum);
    const __m128d dDen = _mm_set1_pd(2 * s.den.b), dS = _mm_set1_pd(2 * s.sNum.b), dT = _mm_set1_pd(2 * s.tNum.b);
    for (int X = lo; X < hi; X += 2) {
        __m128d inv = _mm_div_pd(_mm_set1_pd(1), den);
        __m128i u = texelLanes(_mm_mul_pd(sn, inv)), v = texelLanes(_mm_mul_pd(tn, inv));
        out[X] = colour(_mm_cvtsi128_si32(u), _mm_cvtsi128_si32(v));
        if (X + 1 < hi) out[X + 1] = colour(_mm_cvtsi128_si32(_mm_shuffle_epi32(u, 1)), _mm_cvtsi128_si32(_mm_shuffle_epi32(v, 1)));
        den = _mm_add_pd(den, dDen);
        sn = _mm_add_pd(sn, dS);
        tn = _mm_add_pd(tn, dT);
    }
}

void paintRun(const Surface& s, int Y, int lo, int hi, uint8_t* out) {
    const uint8_t* shade = s.shade;
    const uint8_t* pixels = s.pixels;
    const int width = s.width, height = s.height, wMask = s.widthMask, hMask = s.heightMask;
    switch (s.paint) {
    case Paint::Flat:
        std::memset(out + lo, s.color, static_cast<size_t>(hi - lo));
        break;
    case Paint::Checker:
        paintTexels(s, Y, lo, hi, out, [shade](int u, int v) {
            return shade[(((u >> 4) + (v >> 4)) & 1) == 0 ? CHECKER_LIGHT : CHECKER_DARK];
        });
        break;
    case Paint::Texture:
        if (wMask >= 0 && hMask >= 0) {
            paintTexels(s, Y, lo, hi, out, [=](int u, int v) {
                return shade[pixels[static_cast<size_t>(v & hMask) * width + static_cast<size_t>(u & wMask)]];
            });
        } else {
            paintTexels(s, Y, lo, hi, out, [=](int u, int v) {
                return shade[pixels[static_cast<size_t>(wrapSlow(v, height)) * width + static_cast<size_t>(wrapSlow(u, width))]];
            });
        }
        break;
    }
}

void resolve(PreviewFrame& frame) {
    for (int Y = 0; Y < GR_SCREEN_HEIGHT; Y++) {
        const uint32_t* ids = surfaceAt + Y * GR_SCREEN_WIDTH;
        uint8_t* out = frame[Y];
        for (int X = 0; X < GR_SCREEN_WIDTH;) {
            uint32_t id = ids[X];
            int end = X + 1;
            while (end < GR_SCREEN_WIDTH && ids[end] == id) end++;
            if (id == 0) std::memset(out + X, 0, static_cast<size_t>(end - X));
            else paintRun(surfaces[id - 1], Y, X, end, out);
            X = end;
        }
    }
}

}  // namespace

PreviewStats renderPreviewReference(const Camera& camera, const TextureSet& textures, const ShadeTable& shades,
                           PreviewFrame& frame) {
    static_assert(CHECKER_UNITS == 16, "the checker's squares are worked out by shifts");
    stats = {};
    surfaceCount = 0;
    std::memset(depthBuffer, 0, sizeof depthBuffer);
    std::memset(surfaceAt, 0, sizeof surfaceAt);
    const Eye eye = eyeFor(normalizedCamera(camera));
    DrawContext dc = {eye, axisForms(eye), textures, shades, {}, nullptr, false};
    int brushCount = std::clamp(editorState.brushCount, 0, MAX_BRUSHES);
    int entityCount = std::clamp(editorState.entityCount, 0, MAX_ENTITIES);
    bool showHidden = editorState.showHidden != 0;
    for (int i : nearestFirst(dc.eye, brushCount)) drawBrush(dc, brushes[i], showHidden);
    for (int i = 0; i < entityCount; i++) drawEntityBox(dc, entities[i]);
    resolve(frame);
    return stats;
}
