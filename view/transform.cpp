#include <climits>
#include <cmath>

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

// Brush corners are 16-bit, so |trunc(s)| stays below 46342 and, at any
// zoom of at least 1/1024, the quotient fits an int with room to spare.
constexpr double kSafeZoom = 1.0 / 1024;

// Dividing an integer by a power of two and multiplying it by the exact
// reciprocal give the same double, so every zoom step but 3, 5, 6, 7, 9..15
// can multiply, which is several times faster.
bool isPowerOfTwo(double zoom) {
    int exponent;
    return std::frexp(zoom, &exponent) == 0.5;
}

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
