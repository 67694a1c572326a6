#include <climits>
#include <cmath>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/classes.h"
#include "core/world.h"
#include "view/trail.h"
#include "view/view.h"

namespace {

// The rotation for one pair of angles; the products keep the order in
// which they are written, so every rounding is the same for every point.
struct Rotation {
    double sinA, cosA, sinB, cosB;
};

Rotation rotationFor(int yaw, int pitch) {
    double a = yaw / 57.29577951308232;
    double b = pitch / 57.29577951308232;
    return {std::sin(a), std::cos(a), std::sin(b), std::cos(b)};
}

inline double rotateX(const Rotation& r, double x, double y) { return (-x) * r.sinA + y * r.cosA; }

inline double rotateY(const Rotation& r, double x, double y, double z) {
    return (-x) * r.cosA * r.cosB - y * r.sinA * r.cosB + z * r.sinB;
}

// The two truncations for values that may not fit an int: entity origins
// are 32-bit, and a zoom below kSafeZoom can blow up any quotient. A result
// beyond the int range is held at its edge, far off any screen. Within the
// range this is what the wide path computes: trunc(s) is the int it would
// convert s to, and a product with the exact reciprocal of a power of two
// is the quotient.
int32_t truncDivide(double s, double zoom) {
    double q = std::trunc(std::trunc(s) / zoom);
    if (!(q > INT32_MIN)) return q != q ? 0 : INT32_MIN;
    if (q > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(q);
}

int brushesInUse() {
    int count = editorState.brushCount;
    return count > MAX_BRUSHES ? MAX_BRUSHES : count;
}

// One corner at a time, for any zoom.
void transformBrushesScalar(const Rotation& r, double zoom) {
    const int count = brushesInUse();
    for (int i = 0; i < count; i++) {
        Brush& b = brushes[i];
        for (int k = 0; k < kCornerCount; k++) {
            double x = b.x[k], y = b.y[k], z = b.z[k];
            b.viewX[k] = truncDivide(rotateX(r, x, y), zoom);
            b.viewY[k] = truncDivide(rotateY(r, x, y, z), zoom);
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)

// Brush corners are 16-bit, so |trunc(s)| stays below 32768 * sqrt(3) (56756) and, at any
// zoom of at least 1/1024, the quotient fits an int with room to spare.
constexpr double kSafeZoom = 1.0 / 1024;

// Dividing an integer by a power of two and multiplying it by the exact
// reciprocal give the same double, so every zoom step but 3, 5, 6, 7, 9..15
// can multiply, which is several times faster.
bool isPowerOfTwo(double zoom) {
    int exponent;
    return std::frexp(zoom, &exponent) == 0.5;
}

// Four int16 as doubles.
[[gnu::target("avx")]] inline __m256d wideAvx(const int16_t* v) {
    __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v));
    return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(raw));
}

// Corners k..k+3 of one brush, a lane each, each lane doing exactly the
// scalar steps in the same order. Only AVX is enabled here, not FMA, so no
// product and sum can be fused into one rounding and every view value is
// the same bit for bit.
template <bool kMultiply>
[[gnu::target("avx")]] inline void viewQuadAvx(const double rot[4], double zoom, Brush& b,
                                               int k) {
    const __m256d sinA = _mm256_set1_pd(rot[0]), cosA = _mm256_set1_pd(rot[1]);
    const __m256d sinB = _mm256_set1_pd(rot[2]), cosB = _mm256_set1_pd(rot[3]);
    __m256d x = wideAvx(b.x + k), y = wideAvx(b.y + k), z = wideAvx(b.z + k);
    __m256d negX = _mm256_xor_pd(x, _mm256_set1_pd(-0.0));
    __m256d sx = _mm256_add_pd(_mm256_mul_pd(negX, sinA), _mm256_mul_pd(y, cosA));
    __m256d sy =
        _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(negX, cosA), cosB),
                                    _mm256_mul_pd(_mm256_mul_pd(y, sinA), cosB)),
                      _mm256_mul_pd(z, sinB));
    __m256d tx = _mm256_round_pd(sx, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    __m256d ty = _mm256_round_pd(sy, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d scale = _mm256_set1_pd(1 / zoom), by = _mm256_set1_pd(zoom);
    __m128i vx = _mm256_cvttpd_epi32(kMultiply ? _mm256_mul_pd(tx, scale) : _mm256_div_pd(tx, by));
    __m128i vy = _mm256_cvttpd_epi32(kMultiply ? _mm256_mul_pd(ty, scale) : _mm256_div_pd(ty, by));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b.viewX + k), vx);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b.viewY + k), vy);
}

// Only for zooms of at least kSafeZoom, where every quotient fits an int.
template <bool kMultiply>
[[gnu::target("avx")]] void transformBrushesAvx(const Rotation& r, double zoom) {
    const double rot[4] = {r.sinA, r.cosA, r.sinB, r.cosB};
    const int count = brushesInUse();
    for (int i = 0; i < count; i++) {
        viewQuadAvx<kMultiply>(rot, zoom, brushes[i], 0);
        viewQuadAvx<kMultiply>(rot, zoom, brushes[i], 4);
    }
}

bool simdRuns() { return __builtin_cpu_supports("avx"); }

// Returns false, having done nothing, where it cannot give the scalar
// path's values: without AVX, or at a zoom below kSafeZoom.
bool transformBrushesSimd(const Rotation& r, double zoom) {
    if (!simdRuns() || !(zoom >= kSafeZoom)) return false;
    if (isPowerOfTwo(zoom)) transformBrushesAvx<true>(r, zoom);
    else transformBrushesAvx<false>(r, zoom);
    return true;
}

#else

bool simdRuns() { return false; }
bool transformBrushesSimd(const Rotation&, double) { return false; }

#endif

void transformEntities(const Rotation& r, double zoom) {
    int count = editorState.entityCount;
    if (count > MAX_ENTITIES) count = MAX_ENTITIES;
    for (int i = 0; i < count; i++) {
        Entity& e = entities[i];
        const EntityClass* c = entityClassAt(e.classIndex);
        if (c == nullptr || (c->fieldMask & FieldOrigin) == 0) continue;
        double x = e.originX, y = e.originY, z = e.originZ;
        e.viewX = truncDivide(rotateX(r, x, y), zoom);
        e.viewY = truncDivide(rotateY(r, x, y, z), zoom);
    }
}

// The leak trail lands as the corners do.
void transformTrail(const Rotation& r, double zoom) {
    for (int i = 0; i < leakTrail.count; i++) {
        const TrailPoint& p = leakTrail.point[i];
        trailViewX[i] = truncDivide(rotateX(r, p.x, p.y), zoom);
        trailViewY[i] = truncDivide(rotateY(r, p.x, p.y, p.z), zoom);
    }
}

}  // namespace

TransformPath transformPath = TransformPath::Auto;

bool transformSimdAvailable() { return simdRuns(); }

namespace {
int lastYaw = 0, lastPitch = 0;
}  // namespace

int transformedYaw() { return lastYaw; }
int transformedPitch() { return lastPitch; }

void transformView(int yaw, int pitch) {
    lastYaw = yaw;
    lastPitch = pitch;
    Rotation r = rotationFor(yaw, pitch);
    double zoom = editorState.zoom;
    bool done = transformPath != TransformPath::Scalar && transformBrushesSimd(r, zoom);
    if (!done) transformBrushesScalar(r, zoom);
    transformEntities(r, zoom);
    transformTrail(r, zoom);
}
