/*
 * Turns a face's alignment into texel axes and back. textureAxes picks base axes by the normal,
 * turns them and then divides by the scales; alignFromValve recovers angle and scales from given
 * axes, and lockAlignToMove uses the finished axes to correct the shifts. The turn must come
 * first, while s and t still have one non-zero component each.
 */
#include "core/texture_axes.h"

#include <charconv>
#include <cmath>
#include <initializer_list>

namespace {

// Each row holds the normal, then s, then t, in the order baseAxisOf numbers them.
constexpr double kBase[6][3][3] = {
    {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
};

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The component of a base axis that is not 0.
int nonZero(const double v[3]) { return v[0] != 0 ? 0 : v[1] != 0 ? 1 : 2; }

constexpr double kPi = 3.14159265358979323846;

// The compiler's exact values at the right angles, so a turn of 90 keeps
// whole numbers whole.
void sinCos(double degrees, double& s, double& c) {
    if (degrees == 0) s = 0, c = 1;
    else if (degrees == 90) s = 1, c = 0;
    else if (degrees == 180) s = 0, c = -1;
    else if (degrees == 270) s = -1, c = 0;
    else s = std::sin(degrees / 180 * kPi), c = std::cos(degrees / 180 * kPi);
}

// Both axes turned by the angle in the plane of the components the base
// axes use.
void turn(double s[3], double t[3], double degrees) {
    double sn, cs;
    sinCos(degrees, sn, cs);
    // Fixed before the loop, since a turned axis may have two non-zero components. At 90 degrees s
    // (1, 0, 0) becomes (0, 1, 0) and t (0, -1, 0) becomes (1, 0, 0).
    const int sv = nonZero(s), tv = nonZero(t);
    for (double* v : {s, t}) {
        const double ns = cs * v[sv] - sn * v[tv], nt = sn * v[sv] + cs * v[tv];
        v[sv] = ns;
        v[tv] = nt;
    }
}

bool near(const double a[3], const double b[3], double sign) {
    for (int i = 0; i < 3; i++)
        if (std::fabs(a[i] - sign * b[i]) > 1e-4) return false;
    return true;
}

}  // namespace

int baseAxisOf(const double normal[3]) {
    int best = 0;
    double bestDot = 0;
    for (int i = 0; i < 6; i++) {
        const double d = dot(normal, kBase[i][0]);
        // Strictly greater, so the earlier axis wins a tie: (1, 0, 1) gives 0, as does an all-zero
        // normal.
        if (d > bestDot) {
            bestDot = d;
            best = i;
        }
    }
    return best;
}

void baseTextureAxes(int base, double s[3], double t[3]) {
    for (int i = 0; i < 3; i++) {
        s[i] = kBase[base][1][i];
        t[i] = kBase[base][2][i];
    }
}

TexelAxes textureAxes(const double normal[3], const FaceAlign& a) {
    TexelAxes out;
    baseTextureAxes(baseAxisOf(normal), out.s, out.t);
    turn(out.s, out.t, a.rotate);
    const double scaleS = a.scaleS == 0 ? 1 : a.scaleS, scaleT = a.scaleT == 0 ? 1 : a.scaleT;
    for (int i = 0; i < 3; i++) {
        out.s[i] /= scaleS;
        out.t[i] /= scaleT;
    }
    out.shiftS = a.shiftS;
    out.shiftT = a.shiftT;
    return out;
}

void faceNormal(const Brush& b, int f, double normal[3]) {
    int c[3];
    if (!facePlaneCorners(b, f, c)) {
        normal[0] = normal[1] = normal[2] = 0;
        return;
    }
    const double p0[3] = {double(b.x[c[0]]), double(b.y[c[0]]), double(b.z[c[0]])};
    const double p1[3] = {double(b.x[c[1]]), double(b.y[c[1]]), double(b.z[c[1]])};
    const double p2[3] = {double(b.x[c[2]]), double(b.y[c[2]]), double(b.z[c[2]])};
    // Both edges start at the middle corner. The unit cube's top, corners 6, 5, 4, has edges (0,
    // 1, 0) and (-1, 0, 0), whose cross product is (0, 0, 1), pointing out.
    const double a[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
    const double d[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    normal[0] = a[1] * d[2] - a[2] * d[1];
    normal[1] = a[2] * d[0] - a[0] * d[2];
    normal[2] = a[0] * d[1] - a[1] * d[0];
}

bool alignFromValve(const double normal[3], const double u[4], const double v[4], double rotate, double scaleU,
                    double scaleV, FaceAlign& out) {
    double s[3], t[3];
    baseTextureAxes(baseAxisOf(normal), s, t);
    const int sv = nonZero(s), tv = nonZero(t);
    // The angle that turns the base s axis onto u's part in their plane.
    const double angle = std::atan2(u[tv] * s[sv], u[sv] * s[sv]) * 180 / kPi;
    // atan2 can return a negative angle; -90 becomes 270, which sinCos handles exactly.
    double degrees = angle < 0 ? angle + 360 : angle;
    // The line's own rotation where it says the same: it is what was typed.
    double given = std::fmod(rotate, 360);
    if (given < 0) given += 360;
    // A typed -90 is given as 270, matches and is kept as -90. The second test catches pairs
    // across the wrap, such as 0 and 359.9995.
    if (std::fabs(given - degrees) < 1e-3 || std::fabs(std::fabs(given - degrees) - 360) < 1e-3) degrees = rotate;
    else if (std::fabs(degrees - std::round(degrees)) < 1e-6) degrees = std::round(degrees);
    turn(s, t, degrees);
    const double uLength = std::sqrt(dot(u, u)), vLength = std::sqrt(dot(v, v));
    // A v pointing against the turned t is kept as a negative T scale.
    const double mirror = dot(v, t) < 0 ? -1 : 1;
    double uUnit[3], vUnit[3];
    for (int i = 0; i < 3; i++) {
        uUnit[i] = uLength > 0 ? u[i] / uLength : 0;
        vUnit[i] = vLength > 0 ? v[i] / vLength : 0;
    }
    // A zero-length axis stays all zeros and so never counts as exact; `out` is filled either way.
    const bool exact = near(uUnit, s, 1) && near(vUnit, t, mirror);
    // Axes written to six decimals are units: their scale is the line's.
    auto scaled = [](double scale, double length) {
        // An axis of length 0.5 with scale 1 becomes scale 2, which gives the same texels.
        return length > 0 && std::fabs(length - 1) > 1e-5 ? scale / length : scale;
    };
    const double su = scaled(scaleU, uLength), svv = scaled(scaleV, vLength);
    out = {float(u[3]), float(v[3]), float(degrees), float(su == 0 ? 1 : su), float(mirror * (svv == 0 ? 1 : svv))};
    return exact;
}

void lockAlignToMove(FaceAlign& a, const double normal[3], const int delta[3]) {
    const TexelAxes axes = textureAxes(normal, a);
    const double d[3] = {double(delta[0]), double(delta[1]), double(delta[2])};
    // Moving by d adds d . s to every point's texel, so the shift gives that much back: 64 units
    // along an axis scaled by 2 take off 32.
    a.shiftS = float(a.shiftS - dot(d, axes.s));
    a.shiftT = float(a.shiftT - dot(d, axes.t));
}

int shortestText(float v, char out[16]) {
    // to_chars writes no NUL, so the last byte is held back for it; a failure leaves an empty text
    // and returns 0.
    auto done = std::to_chars(out, out + 15, v);
    const int n = done.ec == std::errc() ? static_cast<int>(done.ptr - out) : 0;
    out[n] = '\0';
    return n;
}
