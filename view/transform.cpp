#include <climits>
#include <cmath>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/world.h"
#include "entity/classes.h"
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

#if defined(__SSE2__)

// Two corners at a time, each lane doing exactly the scalar steps below in
// the same order (no fused or reordered operations), so every view value
// is the same bit for bit.
struct Lanes {
    __m128d sinA, cosA, sinB, cosB, scale, zoom, sign;
};

template <bool kMultiply>
inline __m128i viewPair(const Lanes& l, __m128d x, __m128d y, __m128d z, __m128i& outY) {
    __m128d negX = _mm_xor_pd(x, l.sign);
    __m128d sx = _mm_add_pd(_mm_mul_pd(negX, l.sinA), _mm_mul_pd(y, l.cosA));
    __m128d sy = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(_mm_mul_pd(negX, l.cosA), l.cosB),
                                       _mm_mul_pd(_mm_mul_pd(y, l.sinA), l.cosB)),
                            _mm_mul_pd(z, l.sinB));
    __m128d tx = _mm_cvtepi32_pd(_mm_cvttpd_epi32(sx));
    __m128d ty = _mm_cvtepi32_pd(_mm_cvttpd_epi32(sy));
    outY = _mm_cvttpd_epi32(kMultiply ? _mm_mul_pd(ty, l.scale) : _mm_div_pd(ty, l.zoom));
    return _mm_cvttpd_epi32(kMultiply ? _mm_mul_pd(tx, l.scale) : _mm_div_pd(tx, l.zoom));
}

// Four corners from eight int16 values: the low or the high half.
template <bool kHigh>
inline void widen(const int16_t* v, __m128d& first, __m128d& second) {
    __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    __m128i w = kHigh ? _mm_unpackhi_epi16(raw, raw) : _mm_unpacklo_epi16(raw, raw);
    w = _mm_srai_epi32(w, 16);
    first = _mm_cvtepi32_pd(w);
    second = _mm_cvtepi32_pd(_mm_shuffle_epi32(w, 0x0E));
}

// Corners 0..3 or 4..7 of one brush.
template <bool kMultiply, bool kHigh>
inline void viewQuad(const Lanes& l, Brush& b) {
    __m128d x0, x1, y0, y1, z0, z1;
    widen<kHigh>(b.x, x0, x1);
    widen<kHigh>(b.y, y0, y1);
    widen<kHigh>(b.z, z0, z1);
    __m128i vy0, vy1;
    __m128i vx0 = viewPair<kMultiply>(l, x0, y0, z0, vy0);
    __m128i vx1 = viewPair<kMultiply>(l, x1, y1, z1, vy1);
    const int k = kHigh ? 4 : 0;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b.viewX + k), _mm_unpacklo_epi64(vx0, vx1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b.viewY + k), _mm_unpacklo_epi64(vy0, vy1));
}

// Four corners a lane each where the processor has AVX: the same
// operations, twice as wide. Only AVX is enabled here, not FMA, so no
// product and sum can be fused into one rounding.
// Four int16 as doubles.
[[gnu::target("avx")]] inline __m256d wideAvx(const int16_t* v) {
    __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v));
    return _mm256_cvtepi32_pd(_mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16));
}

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

template <bool kMultiply>
[[gnu::target("avx")]] void transformBrushesAvx(const Rotation& r, double zoom, int count) {
    const double rot[4] = {r.sinA, r.cosA, r.sinB, r.cosB};
    for (int i = 0; i < count; i++) {
        viewQuadAvx<kMultiply>(rot, zoom, brushes[i], 0);
        viewQuadAvx<kMultiply>(rot, zoom, brushes[i], 4);
    }
}

template <bool kMultiply>
void transformBrushes(const Rotation& r, double zoom) {
    int count = editorState.brushCount;
    if (count > MAX_BRUSHES) count = MAX_BRUSHES;
    if (__builtin_cpu_supports("avx")) {
        transformBrushesAvx<kMultiply>(r, zoom, count);
        return;
    }
    const Lanes l = {_mm_set1_pd(r.sinA), _mm_set1_pd(r.cosA), _mm_set1_pd(r.sinB),
                     _mm_set1_pd(r.cosB), _mm_set1_pd(1 / zoom), _mm_set1_pd(zoom),
                     _mm_set1_pd(-0.0)};
    for (int i = 0; i < count; i++) {
        viewQuad<kMultiply, false>(l, brushes[i]);
        viewQuad<kMultiply, true>(l, brushes[i]);
    }
}

#else

template <bool kMultiply>
void transformBrushes(const Rotation& r, double zoom) {
    int count = editorState.brushCount;
    if (count > MAX_BRUSHES) count = MAX_BRUSHES;
    const double scale = 1 / zoom;
    for (int i = 0; i < count; i++) {
        Brush& b = brushes[i];
        for (int k = 0; k < 8; k++) {
            double x = b.x[k], y = b.y[k], z = b.z[k];
            double sx = static_cast<int>(rotateX(r, x, y));
            double sy = static_cast<int>(rotateY(r, x, y, z));
            b.viewX[k] = static_cast<int>(kMultiply ? sx * scale : sx / zoom);
            b.viewY[k] = static_cast<int>(kMultiply ? sy * scale : sy / zoom);
        }
    }
}

#endif

// The same two truncations for values that may not fit an int: entity
// origins are 32-bit, and a zoom below kSafeZoom can blow up any quotient.
// A result beyond the int range is held at its edge, far off any screen.
int32_t truncDivide(double s, double zoom) {
    double q = std::trunc(std::trunc(s) / zoom);
    if (!(q > INT32_MIN)) return q != q ? 0 : INT32_MIN;
    if (q > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(q);
}

void transformBrushesSafely(const Rotation& r, double zoom) {
    int count = editorState.brushCount;
    if (count > MAX_BRUSHES) count = MAX_BRUSHES;
    for (int i = 0; i < count; i++) {
        Brush& b = brushes[i];
        for (int k = 0; k < 8; k++) {
            double x = b.x[k], y = b.y[k], z = b.z[k];
            b.viewX[k] = truncDivide(rotateX(r, x, y), zoom);
            b.viewY[k] = truncDivide(rotateY(r, x, y, z), zoom);
        }
    }
}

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

}  // namespace

void transformView(int yaw, int pitch) {
    Rotation r = rotationFor(yaw, pitch);
    double zoom = editorState.zoom;
    if (zoom >= kSafeZoom && isPowerOfTwo(zoom)) transformBrushes<true>(r, zoom);
    else if (zoom >= kSafeZoom) transformBrushes<false>(r, zoom);
    else transformBrushesSafely(r, zoom);
    transformEntities(r, zoom);
}
