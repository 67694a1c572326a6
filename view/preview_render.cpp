// The preview's renderer. Two passes: every polygon is scan-converted into
// a depth buffer that keeps, per pixel, the nearest surface's number;
// then each pixel is textured once, from that surface. So the texture work
// is one per pixel shown, whatever the overdraw, and every polygon costs
// only its depth tests.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <immintrin.h>  // SSE2, which every x86-64 has
#include <numbers>
#include <utility>
#include <vector>

#include "core/classes.h"
#include "core/texture_axes.h"
#include "core/world.h"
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

// The view's five sides (near, left, right, below, above) as world
// directions `n` with n . (p - eye) >= limit inside.
struct ViewSides {
    Vec n[5];
    double limit[5];
};

struct Eye {
    long long x, y, z;
    Vec right, up, forward;
    ViewSides sides;
};

Eye eyeFor(const Camera& c) {
    double yaw = c.yaw * (std::numbers::pi / 180), pitch = c.pitch * (std::numbers::pi / 180);
    double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    Eye e = {c.x, c.y, c.z, {sy, -cy, 0}, {-sp * cy, -sp * sy, cp}, {cp * cy, cp * sy, sp}, {}};
    auto plus = [](const Vec& a, double k, const Vec& b) { return Vec{a.x + k * b.x, a.y + k * b.y, a.z + k * b.z}; };
    constexpr double tilt = kCentreY / kFocal;
    e.sides = {{e.forward, plus(e.forward, 1, e.right), plus(e.forward, -1, e.right), plus(e.up, tilt, e.forward),
                plus(plus(Vec{}, -1, e.up), tilt, e.forward)},
               {kNear, 0, 0, 0, 0}};
    return e;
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
// the eight pixels the depth test of a short span reads and writes back.
constexpr int kPixels = GR_SCREEN_WIDTH * GR_SCREEN_HEIGHT;
float depthBuffer[kPixels + 8];
uint32_t surfaceAt[kPixels + 8];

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
    long long most = dots[0];
    for (int i = 1; i < 6; i++) {
        // Without a branch: which axis wins follows the face, which no
        // predictor guesses.
        const bool more = dots[i] > most;
        best = more ? i : best;
        most = more ? dots[i] : most;
    }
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
    const FaceAlign* align;  // null at the defaults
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
    // For a normal along an axis, when known: facing / |n|, the eye's
    // distance from the plane; 0 when not known.
    long long distance;
};

// What a front-facing plane's surface and depth form are made from. A
// normal along an axis is taken at unit length, so that every face on one
// plane gets the very same forms.
struct PlaneForms {
    int axis;
    bool alongAxis;
    double facing;
    Form den;
};

PlaneForms planeForms(const DrawContext& dc, const Plane& plane) {
    PlaneForms f;
    f.axis = axisFor(plane.n);
    f.alongAxis = (plane.n.x == 0) + (plane.n.y == 0) + (plane.n.z == 0) == 2;
    Vec n = toVec(plane.n);
    f.facing = static_cast<double>(plane.facing);
    if (f.alongAxis) {
        // The quotient is the distance, a whole number: when the facing is
        // exact as a double, so is the division, and it is not needed.
        constexpr long long exact = 1LL << 53;
        if (plane.distance != 0 && plane.facing <= exact) f.facing = static_cast<double>(plane.distance);
        else f.facing /= std::fabs(n.x + n.y + n.z);
        f.den = dc.axes.normal[f.axis];
    } else {
        f.den = rayForm(rotateToEye(dc.eye, n));
    }
    return f;
}

// The depth form, 1/z at each pixel: 1/z = (n . D) / (n . (onPlane - eye))
// along the pixel's ray D.
Form depthForm(const PlaneForms& f) {
    double dcInv = -1 / f.facing;
    return {f.den.a * dcInv, f.den.b * dcInv, f.den.c * dcInv};
}

// The surface of a front-facing plane; `texture` is the one m names, or
// null for the checker.
void setSurface(DrawContext& dc, Surface& s, const Plane& plane, const PlaneForms& forms, const Material& m,
                const PreviewTexture* texture) {
    const int axis = forms.axis;
    const bool alongAxis = forms.alongAxis;
    const Vec n = toVec(plane.n);
    const double facing = forms.facing;
    s.den = forms.den;
    if (m.textureName == nullptr) {
        s.paint = Paint::Flat;
        s.color = m.color;
        return;
    }
    // s = s(eye) + dc (sAxis . D) / (n . D), dc = n . (onPlane - eye).
    const int rule = axis / 2;
    Form sRay = dc.axes.texture[rule][0];
    Form tRay = dc.axes.texture[rule][1];
    double sEye = dc.axes.atEye[rule][0], tEye = dc.axes.atEye[rule][1];
    const double dcPlane = -facing;
    // An aligned face's own axes, turned and scaled as the compiler does,
    // its shifts added at the eye.
    if (m.align) {
        const double normal[3] = {n.x, n.y, n.z};
        const TexelAxes a = textureAxes(normal, *m.align);
        const Vec sAxis = {a.s[0], a.s[1], a.s[2]}, tAxis = {a.t[0], a.t[1], a.t[2]};
        const Vec eyeWorld = {static_cast<double>(dc.eye.x), static_cast<double>(dc.eye.y), static_cast<double>(dc.eye.z)};
        sRay = rayForm(rotateToEye(dc.eye, sAxis));
        tRay = rayForm(rotateToEye(dc.eye, tAxis));
        sEye = dot(sAxis, eyeWorld) + a.shiftS;
        tEye = dot(tAxis, eyeWorld) + a.shiftT;
    }
    s.sNum = {sEye * s.den.a + dcPlane * sRay.a, sEye * s.den.b + dcPlane * sRay.b, sEye * s.den.c + dcPlane * sRay.c};
    s.tNum = {tEye * s.den.a + dcPlane * tRay.a, tEye * s.den.b + dcPlane * tRay.b, tEye * s.den.c + dcPlane * tRay.c};
    s.shade = dc.shades.shade[alongAxis ? dc.axes.level[axis] : shadeLevel(n.x, n.y, n.z)];
    const PreviewTexture* t = texture;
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

// One edge's bound on the pixel columns of each row, stepped row by row
// as an exact quotient and remainder.
struct EdgeBound {
    long long q, r, qStep, rStep, d;
    int kind;  // -1 lower bound, +1 upper bound, 0 a horizontal edge
};

// A pixel centre exactly on an edge goes to the polygon that has the edge
// as a top or a left edge; the two polygons of a shared edge run it in
// opposite directions, so exactly one of them takes the pixel.
inline bool ownsEdge(long long dx, long long dy) { return (dy < 0) | ((dy == 0) & (dx > 0)); }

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
// Without a branch: whether the remainder carries follows the edge's
// slope, which no predictor guesses.
inline void nextRow(EdgeBound& e) {
    e.r += e.rStep;
    const long long carry = e.r >= e.d;
    e.q += e.qStep + carry;
    e.r -= e.d & -carry;
}

// The depth test of pixels lo..hi of a row, four at a time and without a
// branch per pixel: 1/z at pixel i is z0 + (i - lo) step. Lanes past hi
// take no part; where no pixel of four is nearer nothing is stored.
inline void testFour(float* d, uint32_t* s, __m128 z, __m128 inSpan, __m128i ids) {
    const __m128 old = _mm_loadu_ps(d);
    const __m128 nearer = _mm_and_ps(_mm_cmpgt_ps(z, old), inSpan);
    if (_mm_movemask_ps(nearer) == 0) return;
    _mm_storeu_ps(d, _mm_or_ps(_mm_and_ps(nearer, z), _mm_andnot_ps(nearer, old)));
    const __m128i mask = _mm_castps_si128(nearer);
    const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s), _mm_or_si128(_mm_and_si128(mask, ids), _mm_andnot_si128(mask, was)));
}

void fillSpan(int row, int lo, int hi, const Form& depth, uint32_t id) {
    float* d = depthBuffer + row * GR_SCREEN_WIDTH;
    uint32_t* s = surfaceAt + row * GR_SCREEN_WIDTH;
    const float z0 = static_cast<float>(depth.at(lo, row));
    const float step = static_cast<float>(depth.b);
    const __m128 steps = _mm_mul_ps(_mm_set_ps(3, 2, 1, 0), _mm_set1_ps(step));
    const __m128i ids = _mm_set1_epi32(static_cast<int>(id));
    const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    // i - lo as a float in every lane, counted on in whole fours (exact far
    // beyond a row); each lane works out z0 + offset step as one float.
    const __m128 z0s = _mm_set1_ps(z0), stepFour = _mm_set1_ps(step), four = _mm_set1_ps(4);
    __m128 offset = _mm_setzero_ps();
    int i = lo;
    for (; i + 3 <= hi; i += 4, offset = _mm_add_ps(offset, four))
        testFour(d + i, s + i, _mm_add_ps(_mm_add_ps(z0s, _mm_mul_ps(offset, stepFour)), steps), all, ids);
    if (i <= hi) {
        const __m128i inSpan = _mm_cmpgt_epi32(_mm_set1_epi32(hi - i + 1), _mm_set_epi32(3, 2, 1, 0));
        testFour(d + i, s + i, _mm_add_ps(_mm_add_ps(z0s, _mm_mul_ps(offset, stepFour)), steps),
                 _mm_castsi128_ps(inSpan), ids);
    }
    stats.depthTests += static_cast<uint64_t>(hi - lo + 1);
}

// fillSpan for a span of at most eight pixels: its two fours, as fillSpan
// would test them, with no guess at how many there are.
void fillShortSpan(int row, int lo, int hi, const Form& depth, uint32_t id) {
    float* d = depthBuffer + row * GR_SCREEN_WIDTH + lo;
    uint32_t* s = surfaceAt + row * GR_SCREEN_WIDTH + lo;
    const float z0 = static_cast<float>(depth.at(lo, row));
    const float step = static_cast<float>(depth.b);
    const __m128 steps = _mm_mul_ps(_mm_set_ps(3, 2, 1, 0), _mm_set1_ps(step));
    const __m128i ids = _mm_set1_epi32(static_cast<int>(id));
    const __m128 z0s = _mm_set1_ps(z0), stepFour = _mm_set1_ps(step);
    const __m128i count = _mm_set1_epi32(hi - lo + 1), lanes = _mm_set_epi32(3, 2, 1, 0);
    testFour(d, s, _mm_add_ps(_mm_add_ps(z0s, _mm_mul_ps(_mm_setzero_ps(), stepFour)), steps),
             _mm_castsi128_ps(_mm_cmpgt_epi32(count, lanes)), ids);
    testFour(d + 4, s + 4, _mm_add_ps(_mm_add_ps(z0s, _mm_mul_ps(_mm_set1_ps(4), stepFour)), steps),
             _mm_castsi128_ps(_mm_cmpgt_epi32(count, _mm_add_epi32(lanes, _mm_set1_epi32(4)))), ids);
    stats.depthTests += static_cast<uint64_t>(hi - lo + 1);
}

// A polygon's spans on their way to the depth test: its surface is made
// when its first pixel is reached.
struct SpanSink {
    DrawContext& dc;
    const Plane& plane;
    const Material& m;
    uint32_t id = 0;
    Form depth{};
    // False when there is no room for another surface. `Short`: the span
    // has at most eight pixels.
    template <bool Short = false>
    bool add(int row, int lo, int hi) {
        if (id == 0) {
            if (surfaceCount >= MAX_SURFACES) return false;
            const PlaneForms forms = planeForms(dc, plane);
            depth = depthForm(forms);
            setSurface(dc, surfaces[surfaceCount], plane, forms, m, m.textureName ? textureFor(dc, m.textureName) : nullptr);
            id = static_cast<uint32_t>(++surfaceCount);
        }
        if (Short) fillShortSpan(row, lo, hi, depth, id);
        else fillSpan(row, lo, hi, depth, id);
        return true;
    }
};

// The rows first..last, each edge's bound on the columns stepped row by
// row: the greatest of the `Lowers` lower bounds and the least of the
// `Uppers` upper bounds, a fixed number of each so that no row guesses at
// a loop's end.
template <int Lowers, int Uppers>
void spansBetween(EdgeBound* lower, EdgeBound* upper, long long first, long long last, SpanSink& sink) {
    for (long long row = first; row <= last; row++) {
        long long lo = 0, hi = GR_SCREEN_WIDTH - 1;
        for (int i = 0; i < Lowers; i++) {
            lo = std::max(lo, -lower[i].q);  // -floor(num / d) rounds up
            nextRow(lower[i]);
        }
        for (int i = 0; i < Uppers; i++) {
            hi = std::min(hi, upper[i].q);
            nextRow(upper[i]);
        }
        if (lo > hi) continue;
        if (!sink.add(static_cast<int>(row), static_cast<int>(lo), static_cast<int>(hi))) return;
    }
}

// The rows first..last of a polygon with positive area. A horizontal
// edge's test E >= bias moves by dx kSub a row, one way only, so the rows
// it keeps are found once, from the ends; the others bound the columns.
void spansByEdges(const ScreenPoint* s, int n, long long first, long long last, SpanSink& sink) {
    const long long top = first;
    long long firstRowY = top * kSub + kSub / 2;
    for (int i = 0; i < n; i++) {
        const ScreenPoint& a = s[i];
        const ScreenPoint& b = s[i + 1 < n ? i + 1 : 0];
        if (a.y != b.y) continue;
        // Row r is in while e.q + (r - top) e.qStep >= 0; e.qStep is not 0,
        // as no two corners in a row are the same. In a convex outline the
        // edge is the top or the bottom: at most the row on it goes.
        const EdgeBound e = edgeBound(a, b, firstRowY);
        if (e.qStep > 0)
            while (first <= last && e.q + (first - top) * e.qStep < 0) first++;
        else
            while (first <= last && e.q + (last - top) * e.qStep < 0) last--;
    }
    if (first > last) return;
    firstRowY = first * kSub + kSub / 2;
    // Room for neutral bounds beside the edges: a lower bound of 0 and an
    // upper one of the last column, which stay where they are.
    EdgeBound lower[kMaxVertices], upper[kMaxVertices];
    int lowers = 0, uppers = 0;
    for (int i = 0; i < n; i++) {
        const ScreenPoint& a = s[i];
        const ScreenPoint& b = s[i + 1 < n ? i + 1 : 0];
        if (a.y == b.y) continue;
        const EdgeBound e = edgeBound(a, b, firstRowY);
        if (e.kind < 0) lower[lowers++] = e;
        else upper[uppers++] = e;
    }
    if (lowers <= 2 && uppers <= 2) {
        for (; lowers < 2; lowers++) lower[lowers] = {0, 0, 0, 0, 1, -1};
        for (; uppers < 2; uppers++) upper[uppers] = {GR_SCREEN_WIDTH - 1, 0, 0, 0, 1, 1};
        spansBetween<2, 2>(lower, upper, first, last, sink);
    } else if (lowers <= 4 && uppers <= 4) {
        for (; lowers < 4; lowers++) lower[lowers] = {0, 0, 0, 0, 1, -1};
        for (; uppers < 4; uppers++) upper[uppers] = {GR_SCREEN_WIDTH - 1, 0, 0, 0, 1, 1};
        spansBetween<4, 4>(lower, upper, first, last, sink);
    } else {
        for (; lowers < kMaxVertices; lowers++) lower[lowers] = {0, 0, 0, 0, 1, -1};
        for (; uppers < kMaxVertices; uppers++) upper[uppers] = {GR_SCREEN_WIDTH - 1, 0, 0, 0, 1, 1};
        spansBetween<kMaxVertices, kMaxVertices>(lower, upper, first, last, sink);
    }
}

// The rows first..last of a small polygon with positive area, its corners
// within kSmallSpan pixels of each other and its columns first..first +
// columns - 1 (at most kSmallColumns): each edge's E of the rule above at
// eight pixel centres of a row at once, stepped row by row in 32 bits.
// The pixels where every E reaches its bias are those the edges' bounds
// give (both are where all the edges' half-planes meet), so a row's
// inside pixels run from its lowest to its highest.
constexpr int kSmallColumns = 8;
constexpr long long kSmallSpan = 16 * kSub;  // so that every E fits 32 bits
constexpr int kSmallRows = 16 + 1;           // rows whose centres lie within kSmallSpan

// `N` edges (0: n of them) and `Fours` groups of four columns.
template <int N, int Fours>
void smallSpans(const ScreenPoint* s, int n, long long first, long long last, long long firstColumn, int columns,
                SpanSink& sink) {
    if (N > 0) n = N;
    __m128i e[kMaxVertices][2], rowStep[kMaxVertices], floorE[kMaxVertices];
    const long long px = firstColumn * kSub + kSub / 2, py = first * kSub + kSub / 2;
    for (int i = 0; i < n; i++) {
        const ScreenPoint& a = s[i];
        const ScreenPoint& b = s[i + 1 < n ? i + 1 : 0];
        const long long dx = b.x - a.x, dy = b.y - a.y;
        const int at = static_cast<int>(dx * (py - a.y) - dy * (px - a.x));
        const int column = static_cast<int>(-dy * kSub);
        e[i][0] = _mm_set_epi32(at + 3 * column, at + 2 * column, at + column, at);
        if (Fours > 1) e[i][1] = _mm_add_epi32(e[i][0], _mm_set1_epi32(4 * column));
        rowStep[i] = _mm_set1_epi32(static_cast<int>(dx * kSub));
        floorE[i] = _mm_set1_epi32(ownsEdge(dx, dy) ? -1 : 0);  // E > this: E >= the bias
    }
    // Every row's pixels first, then the rows that have any: no guess at
    // which rows those are.
    const unsigned lanes = (1u << columns) - 1;
    const int rows = static_cast<int>(last - first + 1);
    unsigned in[kSmallRows];
    uint32_t rowsIn = 0;
    for (int r = 0; r < rows; r++) {
        __m128i inside[2] = {_mm_set1_epi32(-1), _mm_set1_epi32(-1)};
        for (int i = 0; i < n; i++)
            for (int k = 0; k < Fours; k++) {
                inside[k] = _mm_and_si128(inside[k], _mm_cmpgt_epi32(e[i][k], floorE[i]));
                e[i][k] = _mm_add_epi32(e[i][k], rowStep[i]);
            }
        unsigned bits = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(inside[0])));
        if (Fours > 1) bits |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(inside[1]))) << 4;
        in[r] = bits & lanes;
        rowsIn |= static_cast<uint32_t>(in[r] != 0) << r;
    }
    static_assert(kSmallColumns <= 8, "a small polygon's spans are short");
    for (; rowsIn != 0; rowsIn &= rowsIn - 1) {
        const int r = std::countr_zero(rowsIn);
        const int lo = static_cast<int>(firstColumn) + std::countr_zero(in[r]);
        const int hi = static_cast<int>(firstColumn) + 31 - std::countl_zero(in[r]);
        if (!sink.add<true>(static_cast<int>(first) + r, lo, hi)) return;
    }
}

void spansOfSmall(const ScreenPoint* s, int n, long long first, long long last, long long firstColumn, int columns,
                  SpanSink& sink) {
    if (n == 4 && columns <= 4) smallSpans<4, 1>(s, n, first, last, firstColumn, columns, sink);
    else if (n == 4) smallSpans<4, 2>(s, n, first, last, firstColumn, columns, sink);
    else smallSpans<0, 2>(s, n, first, last, firstColumn, columns, sink);
}

// Scan-converts a projected polygon of plane `plane`.
void rasterize(DrawContext& dc, const ScreenPoint* given, int count, const Plane& plane, const Material& m) {
    ScreenPoint s[kMaxVertices];
    int n = 0;
    for (int i = 0; i < count; i++) {
        if (n > 0 && given[i].x == s[n - 1].x && given[i].y == s[n - 1].y) continue;
        s[n++] = given[i];
    }
    while (n > 1 && s[n - 1].x == s[0].x && s[n - 1].y == s[0].y) n--;
    if (n < 3) return;
    long long area = 0, minX = s[0].x, maxX = s[0].x, minY = s[0].y, maxY = s[0].y;
    for (int i = 0; i < n; i++) {
        const ScreenPoint& a = s[i];
        const ScreenPoint& b = s[i + 1 < n ? i + 1 : 0];
        area += a.x * b.y - b.x * a.y;
        minX = std::min(minX, a.x);
        maxX = std::max(maxX, a.x);
        minY = std::min(minY, a.y);
        maxY = std::max(maxY, a.y);
    }
    if (area == 0) return;
    if (area < 0) std::reverse(s, s + n);
    // Rows whose centre lies within the polygon's height, on the screen
    // (kSub is a power of two: the shifts are exact floors).
    static_assert(kSub == 256, "pixel centres are found by shifts");
    long long first = -(-(minY - kSub / 2) >> 8);
    long long last = (maxY - kSub / 2) >> 8;
    first = std::max(first, 0LL);
    last = std::min(last, static_cast<long long>(GR_SCREEN_HEIGHT - 1));
    if (first > last) return;
    stats.polygons++;
    SpanSink sink{dc, plane, m};
    if (maxX - minX <= kSmallSpan && maxY - minY <= kSmallSpan) {
        // No pixel of the polygon lies outside its corners' bounds.
        const long long firstColumn = std::max(-(-(minX - kSub / 2) >> 8), 0LL);
        const long long lastColumn = std::min((maxX - kSub / 2) >> 8, static_cast<long long>(GR_SCREEN_WIDTH - 1));
        if (firstColumn > lastColumn) return;
        if (lastColumn - firstColumn < kSmallColumns) {
            spansOfSmall(s, n, first, last, firstColumn, static_cast<int>(lastColumn - firstColumn + 1), sink);
            return;
        }
    }
    spansByEdges(s, n, first, last, sink);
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

// False when nothing of the solid can reach a pixel; `view` is filled in.
bool placeSolid(Solid& s) {
    uint8_t all = OutsideView;
    for (int k = 0; k < 8; k++) {
        s.outcode[k] = outcodeOf(s.view[k]);
        all &= s.outcode[k];
    }
    if (all != 0) return false;
    for (int k = 0; k < 8; k++)
        if ((s.outcode[k] & NeedsClip) == 0) s.screen[k] = project(s.view[k]);
    return true;
}

void viewCorners(const Eye& eye, Solid& s) {
    for (int k = 0; k < 8; k++) s.view[k] = toEye(eye, s.world[k].x, s.world[k].y, s.world[k].z);
}

// The bounds of a solid along the world's axes, and whether it is a box:
// corner k at the low or the high end of each axis as the unit cube's
// corner k is, every side of some length.
struct Bounds {
    long long lo[3], hi[3];
    bool box;
};

// Which lanes of a brush's eight corners lie at the high end of each axis
// in a box.
struct CubeLanes {
    __m128i high[3];
};

const CubeLanes& cubeLanes() {
    static const CubeLanes lanes = [] {
        CubeLanes l;
        for (int a = 0; a < 3; a++) {
            alignas(16) int16_t m[8];
            for (int k = 0; k < 8; k++) m[k] = kUnitCube[k][a] ? -1 : 0;
            l.high[a] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
        }
        return l;
    }();
    return lanes;
}

// The least and greatest of eight corners' coordinates along one axis,
// and whether each sits at the end a box's corner would.
inline bool axisBounds(const int16_t* v, __m128i high, long long& lo, long long& hi) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    __m128i mn = _mm_min_epi16(a, _mm_shuffle_epi32(a, 0x4E)), mx = _mm_max_epi16(a, _mm_shuffle_epi32(a, 0x4E));
    mn = _mm_min_epi16(mn, _mm_shuffle_epi32(mn, 0xB1));
    mx = _mm_max_epi16(mx, _mm_shuffle_epi32(mx, 0xB1));
    mn = _mm_min_epi16(mn, _mm_shufflehi_epi16(_mm_shufflelo_epi16(mn, 0xB1), 0xB1));
    mx = _mm_max_epi16(mx, _mm_shufflehi_epi16(_mm_shufflelo_epi16(mx, 0xB1), 0xB1));
    lo = static_cast<int16_t>(_mm_cvtsi128_si32(mn));
    hi = static_cast<int16_t>(_mm_cvtsi128_si32(mx));
    const __m128i expected = _mm_or_si128(_mm_and_si128(high, mx), _mm_andnot_si128(high, mn));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(a, expected)) == 0xFFFF && lo < hi;
}

Bounds brushBounds(const Brush& b) {
    const CubeLanes& lanes = cubeLanes();
    Bounds r;
    bool bx = axisBounds(b.x, lanes.high[0], r.lo[0], r.hi[0]);
    bool by = axisBounds(b.y, lanes.high[1], r.lo[1], r.hi[1]);
    bool bz = axisBounds(b.z, lanes.high[2], r.lo[2], r.hi[2]);
    r.box = bx && by && bz;
    return r;
}

// True when the bounds lie wholly beyond one side of the view: then so
// does every corner of the solid. The margin of a unit along each side's
// direction dwarfs any rounding of the eye's frame, so a solid dropped
// here is one whose corners the outcodes would all have put beyond that
// side.
bool beyondView(const Eye& eye, const Bounds& b) {
    const double cx = static_cast<double>(b.lo[0] + b.hi[0]) / 2 - static_cast<double>(eye.x);
    const double cy = static_cast<double>(b.lo[1] + b.hi[1]) / 2 - static_cast<double>(eye.y);
    const double cz = static_cast<double>(b.lo[2] + b.hi[2]) / 2 - static_cast<double>(eye.z);
    const double hx = static_cast<double>(b.hi[0] - b.lo[0]) / 2, hy = static_cast<double>(b.hi[1] - b.lo[1]) / 2,
                 hz = static_cast<double>(b.hi[2] - b.lo[2]) / 2;
    bool beyond = false;
    for (int i = 0; i < 5; i++) {
        const Vec& n = eye.sides.n[i];
        const double farthest =
            n.x * cx + n.y * cy + n.z * cz + std::fabs(n.x) * hx + std::fabs(n.y) * hy + std::fabs(n.z) * hz;
        beyond |= farthest < eye.sides.limit[i] - 2;
    }
    return beyond;
}

// A box's corners in the eye's frame. Each product of a corner's offset
// from the eye with a frame vector depends on one bound only, so it is
// made once for the four corners that share it; the sums are those of
// toEye, term by term, and so is every bit of the result.
void viewBoxCorners(const Eye& eye, const Bounds& b, Solid& s) {
    const double x[2] = {static_cast<double>(b.lo[0] - eye.x), static_cast<double>(b.hi[0] - eye.x)};
    const double y[2] = {static_cast<double>(b.lo[1] - eye.y), static_cast<double>(b.hi[1] - eye.y)};
    const double z[2] = {static_cast<double>(b.lo[2] - eye.z), static_cast<double>(b.hi[2] - eye.z)};
    const Vec &r = eye.right, &u = eye.up, &f = eye.forward;
    const Vec px[2] = {{x[0] * r.x, x[0] * u.x, x[0] * f.x}, {x[1] * r.x, x[1] * u.x, x[1] * f.x}};
    const Vec py[2] = {{y[0] * r.y, y[0] * u.y, y[0] * f.y}, {y[1] * r.y, y[1] * u.y, y[1] * f.y}};
    const Vec pz[2] = {{z[0] * r.z, z[0] * u.z, z[0] * f.z}, {z[1] * r.z, z[1] * u.z, z[1] * f.z}};
    [&]<int... K>(std::integer_sequence<int, K...>) {
        ((s.view[K] = {px[kUnitCube[K][0]].x + py[kUnitCube[K][1]].x + pz[kUnitCube[K][2]].x,
                       px[kUnitCube[K][0]].y + py[kUnitCube[K][1]].y + pz[kUnitCube[K][2]].y,
                       px[kUnitCube[K][0]].z + py[kUnitCube[K][1]].z + pz[kUnitCube[K][2]].z}),
         ...);
    }(std::make_integer_sequence<int, 8>());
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
    plane = {n, dotExact(n, Point{eye.x - corner.x, eye.y - corner.y, eye.z - corner.z}), 0};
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

// For each face of a box: the axis its normal lies along, the normal's
// sign there and the end of that axis the face lies at, from the unit
// cube. A box's sides scale the normal's one component by the product of
// the other two sides' lengths.
struct BoxFace {
    int axis, sign, end;
    int u, v;  // the other two axes
};

const BoxFace* boxFaces() {
    static const std::array<BoxFace, 6> faces = [] {
        std::array<BoxFace, 6> r{};
        for (int f = 0; f < 6; f++) {
            Point q[4];
            for (int i = 0; i < 4; i++) {
                const int* c = kUnitCube[kFaceVertices[f][i]];
                q[i] = {c[0], c[1], c[2]};
            }
            Point n = cross(sub(q[2], q[0]), sub(q[3], q[1]));
            const long long along[3] = {n.x, n.y, n.z}, corner[3] = {q[0].x, q[0].y, q[0].z};
            for (int a = 0; a < 3; a++)
                if (along[a] != 0) r[static_cast<size_t>(f)] = {a, along[a] > 0 ? 1 : -1, static_cast<int>(corner[a]), (a + 1) % 3, (a + 2) % 3};
        }
        return r;
    }();
    return faces.data();
}

// A box's faces, as drawFace would draw them: each a rectangle across an
// axis, its normal from the box's sides.
void drawBox(DrawContext& dc, const Bounds& b, const Material* materials, const bool* shown) {
    Solid solid;
    viewBoxCorners(dc.eye, b, solid);
    if (!placeSolid(solid)) return;
    const long long at[3] = {dc.eye.x, dc.eye.y, dc.eye.z};
    const long long side[3] = {b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]};
    const BoxFace* faces = boxFaces();
    // The faces to draw, in order, listed without a branch: which of them
    // face the eye follows where each box lies, which no predictor guesses.
    int drawn[6];
    Plane planes[6];
    int count = 0;
    for (int f = 0; f < 6; f++) {
        const BoxFace& face = faces[f];
        const long long along = face.sign * 2 * side[face.u] * side[face.v];
        const long long facing = along * (at[face.axis] - (face.end ? b.hi : b.lo)[face.axis]);
        long long n[3] = {0, 0, 0};
        n[face.axis] = along;
        // Its sides are all longer than 0, so the normal's sign is face.sign.
        planes[count] = {{n[0], n[1], n[2]}, facing, face.sign * (at[face.axis] - (face.end ? b.hi : b.lo)[face.axis])};
        drawn[count] = f;
        count += shown[f] & (facing > 0);
    }
    for (int i = 0; i < count; i++) drawPiece(dc, solid, kFaceVertices[drawn[i]], 4, planes[i], materials[drawn[i]]);
}

// Each brush's bounds, worked out as the brushes are put in order.
Bounds boundsOf[MAX_BRUSHES];

void drawBrush(DrawContext& dc, int index, bool showHidden) {
    const Brush& b = brushes[index];
    Material materials[6];
    bool shown[6];
    for (int f = 0; f < 6; f++) {
        const FaceAlign* own = b.aligned && !isDefaultAlign(brushAlign[index][f]) ? &brushAlign[index][f] : nullptr;
        materials[f] = {b.texture[f], 0, own};
        shown[f] = showHidden || !b.faceHidden[f];
    }
    if (boundsOf[index].box) {
        drawBox(dc, boundsOf[index], materials, shown);
        return;
    }
    Solid solid;
    for (int k = 0; k < 8; k++) solid.world[k] = {b.x[k], b.y[k], b.z[k]};
    viewCorners(dc.eye, solid);
    if (!placeSolid(solid)) return;
    for (int f = 0; f < 6; f++)
        if (shown[f]) drawFace(dc, solid, kFaceVertices[f], materials[f]);
}

void drawEntityBox(DrawContext& dc, const Entity& e) {
    const EntityClass* c = entityClassAt(e.classIndex);
    if (c == nullptr || (c->fieldMask & FieldOrigin) == 0) return;
    constexpr int half = ENTITY_BOX_UNITS / 2;
    const long long origin[3] = {e.originX, e.originY, e.originZ};
    Bounds b{};
    for (int a = 0; a < 3; a++) b.lo[a] = origin[a] - half, b.hi[a] = origin[a] + half;
    b.box = true;
    if (beyondView(dc.eye, b)) return;
    const Material flat = {nullptr, ENTITY_BOX_COLOR, nullptr};
    const Material materials[6] = {flat, flat, flat, flat, flat, flat};
    const bool shown[6] = {true, true, true, true, true, true};
    drawBox(dc, b, materials, shown);
}

// The brushes that can reach a pixel, roughly nearest first, by the
// distance of their first corner along the view in steps of kDepthStep: a
// nearer face then hides most of what lies behind it at its depth test,
// which stores nothing. The order changes which of two faces at the very
// same depth shows, and nothing else.
constexpr int kDepthBuckets = 512;
constexpr double kDepthStep = 64;

const std::vector<int>& nearestFirst(const Eye& eye, int count, bool showHidden) {
    static std::vector<int> order, kept;
    static std::vector<uint16_t> bucket;
    int start[kDepthBuckets + 1] = {};
    kept.clear();
    bucket.clear();
    for (int i = 0; i < count; i++) {
        const Brush& b = brushes[i];
        boundsOf[i] = brushBounds(b);
        // The corners first: the hidden mark lies on another cache line.
        if (beyondView(eye, boundsOf[i]) || (b.hidden && !showHidden)) continue;
        double z = toEye(eye, b.x[0], b.y[0], b.z[0]).z / kDepthStep;
        int k = z < 0 ? 0 : z >= kDepthBuckets - 1 ? kDepthBuckets - 1 : static_cast<int>(z);
        kept.push_back(i);
        bucket.push_back(static_cast<uint16_t>(k));
        start[k + 1]++;
    }
    for (int k = 0; k < kDepthBuckets; k++) start[k + 1] += start[k];
    order.resize(kept.size());
    for (size_t i = 0; i < kept.size(); i++) order[static_cast<size_t>(start[bucket[i]]++)] = kept[i];
    return order;
}

// ---- Colouring the pixels --------------------------------------------------

// The texel coordinates of two pixels, s of both then t of both: floor of
// each lane. Coordinates beyond 2^30 texels (a pixel on a plane's horizon)
// are held there, and so is a lane that is not a number, since
// _mm_min_pd then gives the bound.
inline __m128d heldTexels(__m128d v) {
    return _mm_max_pd(_mm_min_pd(v, _mm_set1_pd(1 << 30)), _mm_set1_pd(-(1 << 30)));
}

inline __m128i texelPairs(__m128d s, __m128d t) {
    s = heldTexels(s);
    t = heldTexels(t);
    const __m128i ws = _mm_cvttpd_epi32(s), wt = _mm_cvttpd_epi32(t);
    // Truncated up: one less.
    const __m128d bs = _mm_cmplt_pd(s, _mm_cvtepi32_pd(ws)), bt = _mm_cmplt_pd(t, _mm_cvtepi32_pd(wt));
    const __m128i below = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(bs), _mm_castpd_ps(bt), _MM_SHUFFLE(2, 0, 2, 0)));
    return _mm_add_epi32(_mm_unpacklo_epi64(ws, wt), below);
}

inline int wrapSlow(long long v, int size) {
    long long r = v % size;
    return static_cast<int>(r < 0 ? r + size : r);
}

// Pixels lo..hi - 1 of a row that all show one surface, two at a time:
// the forms step by their column factors, each pixel divides once, and
// `colour` turns the texel coordinates of the pair (s, s, t, t) into the
// first pixel, or both. A run of at most kShortRun pixels that ends that
// far from the row's end is painted as kShortRun pixels, with no guess at
// where it ends: the runs of a row are painted from left to right, so the
// pixels it paints past its end are painted again by their own runs.
constexpr int kShortRun = 4;

template <typename Colour>
void paintTexels(const Surface& s, int Y, int lo, int hi, uint8_t* out, Colour colour) {
    // Each lane as Form::at works it out.
    const __m128d columns = _mm_set_pd(lo + 1, lo), row = _mm_set1_pd(Y);
    auto pair = [&](const Form& f) {
        return _mm_add_pd(_mm_add_pd(_mm_set1_pd(f.a), _mm_mul_pd(_mm_set1_pd(f.b), columns)),
                          _mm_mul_pd(_mm_set1_pd(f.c), row));
    };
    __m128d den = pair(s.den), sn = pair(s.sNum), tn = pair(s.tNum);
    const __m128d dDen = _mm_set1_pd(2 * s.den.b), dS = _mm_set1_pd(2 * s.sNum.b), dT = _mm_set1_pd(2 * s.tNum.b);
    int X = lo;
    if (hi - lo <= kShortRun && lo + kShortRun <= GR_SCREEN_WIDTH) {
        for (int k = 0; k < kShortRun / 2; k++, X += 2) {
            const __m128d inv = _mm_div_pd(_mm_set1_pd(1), den);
            colour(texelPairs(_mm_mul_pd(sn, inv), _mm_mul_pd(tn, inv)), out + X, true);
            den = _mm_add_pd(den, dDen);
            sn = _mm_add_pd(sn, dS);
            tn = _mm_add_pd(tn, dT);
        }
        return;
    }
    for (; X + 1 < hi; X += 2) {
        const __m128d inv = _mm_div_pd(_mm_set1_pd(1), den);
        colour(texelPairs(_mm_mul_pd(sn, inv), _mm_mul_pd(tn, inv)), out + X, true);
        den = _mm_add_pd(den, dDen);
        sn = _mm_add_pd(sn, dS);
        tn = _mm_add_pd(tn, dT);
    }
    if (X < hi) {
        const __m128d inv = _mm_div_pd(_mm_set1_pd(1), den);
        colour(texelPairs(_mm_mul_pd(sn, inv), _mm_mul_pd(tn, inv)), out + X, false);
    }
}

inline int lane(__m128i v, int i) {
    return _mm_cvtsi128_si32(i == 0 ? v : i == 1 ? _mm_shuffle_epi32(v, 1) : i == 2 ? _mm_shuffle_epi32(v, 2) : _mm_shuffle_epi32(v, 3));
}

void paintRun(const Surface& s, int Y, int lo, int hi, uint8_t* out) {
    const uint8_t* shade = s.shade;
    const uint8_t* pixels = s.pixels;
    const int width = s.width, height = s.height;
    switch (s.paint) {
    case Paint::Flat:
        std::memset(out + lo, s.color, static_cast<size_t>(hi - lo));
        break;
    case Paint::Checker:
        paintTexels(s, Y, lo, hi, out, [shade](__m128i st, uint8_t* o, bool both) {
            // The checker's square: bit 4 of s plus bit 4 of t.
            const __m128i sq = _mm_srli_epi32(st, 4);
            const __m128i odd = _mm_and_si128(_mm_add_epi32(sq, _mm_shuffle_epi32(sq, _MM_SHUFFLE(3, 2, 3, 2))), _mm_set1_epi32(1));
            o[0] = shade[lane(odd, 0) == 0 ? CHECKER_LIGHT : CHECKER_DARK];
            if (both) o[1] = shade[lane(odd, 1) == 0 ? CHECKER_LIGHT : CHECKER_DARK];
        });
        break;
    case Paint::Texture:
        if (s.widthMask >= 0 && s.heightMask >= 0) {
            // Sizes of powers of two: the texel is (t & hMask) << log2(width) | (s & wMask).
            const __m128i masks = _mm_set_epi32(s.heightMask, s.heightMask, s.widthMask, s.widthMask);
            const __m128i shift = _mm_cvtsi32_si128(std::countr_zero(static_cast<unsigned>(width)));
            paintTexels(s, Y, lo, hi, out, [=](__m128i st, uint8_t* o, bool both) {
                const __m128i m = _mm_and_si128(st, masks);
                const __m128i at = _mm_add_epi32(m, _mm_shuffle_epi32(_mm_sll_epi32(m, shift), _MM_SHUFFLE(3, 2, 3, 2)));
                o[0] = shade[pixels[_mm_cvtsi128_si32(at)]];
                if (both) o[1] = shade[pixels[lane(at, 1)]];
            });
        } else {
            paintTexels(s, Y, lo, hi, out, [=](__m128i st, uint8_t* o, bool both) {
                for (int i = 0; i < (both ? 2 : 1); i++)
                    o[i] = shade[pixels[static_cast<size_t>(wrapSlow(lane(st, 2 + i), height)) * width +
                                        static_cast<size_t>(wrapSlow(lane(st, i), width))]];
            });
        }
        break;
    }
}

// The frame from the buffers. The runs of pixels that show one surface
// are found for the whole row first, from where each pixel's surface
// differs from the one before.
void resolve(PreviewFrame& frame) {
    constexpr int words = GR_SCREEN_WIDTH / 64;
    static_assert(GR_SCREEN_WIDTH % 64 == 0, "a row's run starts fill whole words");
    for (int Y = 0; Y < GR_SCREEN_HEIGHT; Y++) {
        const uint32_t* ids = surfaceAt + Y * GR_SCREEN_WIDTH;
        uint8_t* out = frame[Y];
        int starts[GR_SCREEN_WIDTH + 1];
        int runs = 0;
        for (int w = 0; w < words; w++) {
            uint64_t bits = 0;
            for (int k = 0; k < 64; k += 4) {
                const int x = w * 64 + k;
                const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ids + x));
                // The first pixel's lane compares it with itself; it starts
                // a run all the same, below.
                const __m128i before = x == 0 ? _mm_shuffle_epi32(here, 0x90)
                                              : _mm_loadu_si128(reinterpret_cast<const __m128i*>(ids + x - 1));
                const unsigned same = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(here, before))));
                bits |= static_cast<uint64_t>(~same & 0xF) << k;
            }
            if (w == 0) bits |= 1;
            while (bits != 0) {
                starts[runs++] = w * 64 + std::countr_zero(bits);
                bits &= bits - 1;
            }
        }
        starts[runs] = GR_SCREEN_WIDTH;
        for (int r = 0; r < runs; r++) {
            const int X = starts[r], end = starts[r + 1];
            const uint32_t id = ids[X];
            if (id == 0) std::memset(out + X, 0, static_cast<size_t>(end - X));
            else paintRun(surfaces[id - 1], Y, X, end, out);
        }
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
    DrawContext dc = {eye, axisForms(eye), textures, shades, {}, nullptr, false};
    int brushCount = std::clamp(editorState.brushCount, 0, MAX_BRUSHES);
    int entityCount = std::clamp(editorState.entityCount, 0, MAX_ENTITIES);
    bool showHidden = editorState.showHidden != 0;
    // In depth order the brushes come from all over their array: what a
    // brush after the next few holds is asked for while these are drawn.
    const std::vector<int>& order = nearestFirst(dc.eye, brushCount, showHidden);
    constexpr size_t ahead = 6;
    for (size_t j = 0; j < order.size(); j++) {
        if (j + ahead < order.size()) {
            const int k = order[j + ahead];
            const char* b = reinterpret_cast<const char*>(&brushes[k]);
            _mm_prefetch(reinterpret_cast<const char*>(&boundsOf[k]), _MM_HINT_T0);
            _mm_prefetch(b + offsetof(Brush, faceHidden), _MM_HINT_T0);
            _mm_prefetch(b + offsetof(Brush, texture) + 64, _MM_HINT_T0);
            _mm_prefetch(b + sizeof(Brush) - 1, _MM_HINT_T0);
        }
        drawBrush(dc, order[j], showHidden);
    }
    for (int i = 0; i < entityCount; i++) drawEntityBox(dc, entities[i]);
    resolve(frame);
    return stats;
}

const float* previewDepthBuffer() { return depthBuffer; }
