/*
 * Keeps the current point trail, draws it as lines over a rendered preview and steps the camera
 * along it. For drawing, each pair of neighbouring points is turned into eye space, cut at the
 * near plane, projected, clipped to the screen and plotted against the renderer's depth buffer, so
 * the picture must be rendered first with the same camera. Loading and clearing both restart the
 * stepping, which shares its position in trailAt.
 */
#include "view/trail.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/grx.h"

PointTrail leakTrail;
int32_t trailViewX[MAX_TRAIL_POINTS];
int32_t trailViewY[MAX_TRAIL_POINTS];

namespace {

// The point nextTrailCamera went to last; -1 before the first.
int trailAt = -1;

// As the preview's renderer sees the world: the same field of view and
// pixel centres (view/preview_render.cpp).
constexpr double kFocal = GR_SCREEN_WIDTH / 2.0;
constexpr double kCentreX = GR_SCREEN_WIDTH / 2.0;
constexpr double kCentreY = GR_SCREEN_HEIGHT / 2.0;
constexpr double kNear = 1;
// A trail lying on a floor meets the floor's depth: it shows unless a
// surface is nearer by more than this part.
constexpr double kDepthSlack = 1e-3;

struct EyeVec {
    double x, y, z;
};

struct TrailEye {
    double x, y, z;
    EyeVec right, up, forward;
};

// The three axes are unit vectors at right angles. At yaw 0 and pitch 0 forward is +X, right is -Y
// and up is +Z; yaw 90 turns forward to +Y.
TrailEye eyeOf(const Camera& camera) {
    Camera c = normalizedCamera(camera);
    double yaw = c.yaw * (std::numbers::pi / 180), pitch = c.pitch * (std::numbers::pi / 180);
    double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    return {static_cast<double>(c.x), static_cast<double>(c.y), static_cast<double>(c.z),
            {sy, -cy, 0}, {-sp * cy, -sp * sy, cp}, {cp * cy, cp * sy, sp}};
}

EyeVec toEye(const TrailEye& e, const TrailPoint& p) {
    double dx = p.x - e.x, dy = p.y - e.y, dz = p.z - e.z;
    auto dot = [&](const EyeVec& v) { return dx * v.x + dy * v.y + dz * v.z; };
    return {dot(e.right), dot(e.up), dot(e.forward)};
}

struct ScreenEnd {
    double X, Y, invZ;
};

// Needs v.z above zero, which the cut at kNear ensures. Screen Y grows downwards, hence the minus;
// the 0.5 puts whole numbers on pixel centres.
ScreenEnd project(const EyeVec& v) {
    return {kCentreX + kFocal * v.x / v.z - 0.5, kCentreY - kFocal * v.y / v.z - 0.5, 1 / v.z};
}

// Cuts the screen segment a-b to the screen's pixel centres (Liang-Barsky);
// 1/z stays linear along it. False when nothing of it is on the screen.
bool clipToScreen(ScreenEnd& a, ScreenEnd& b) {
    double t0 = 0, t1 = 1;
    const double dX = b.X - a.X, dY = b.Y - a.Y;
    const double p[4] = {-dX, dX, -dY, dY};
    const double q[4] = {a.X, GR_SCREEN_WIDTH - 1 - a.X, a.Y, GR_SCREEN_HEIGHT - 1 - a.Y};
    for (int i = 0; i < 4; i++) {
        // The segment runs parallel to this edge, so it is wholly inside or outside it, and
        // dividing by p would fail.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double r = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    ScreenEnd from = a;
    auto at = [&](double t) {
        return ScreenEnd{from.X + t * dX, from.Y + t * dY, from.invZ + t * (b.invZ - from.invZ)};
    };
    // Both ends are worked out before either is stored, because at() still reads b.invZ.
    ScreenEnd na = at(t0), nb = at(t1);
    a = na;
    b = nb;
    return true;
}

void plotSegment(ScreenEnd a, ScreenEnd b, PreviewFrame& frame, const float* depth) {
    if (!clipToScreen(a, b)) return;
    // One step per pixel along the longer axis leaves no gaps. A segment shorter than any step
    // gives 0 and still plots one pixel.
    int steps = static_cast<int>(std::ceil(std::max(std::fabs(b.X - a.X), std::fabs(b.Y - a.Y))));
    for (int k = 0; k <= steps; k++) {
        double t = steps == 0 ? 0 : static_cast<double>(k) / steps;
        int X = static_cast<int>(std::lround(a.X + t * (b.X - a.X)));
        int Y = static_cast<int>(std::lround(a.Y + t * (b.Y - a.Y)));
        if (X < 0 || X >= GR_SCREEN_WIDTH || Y < 0 || Y >= GR_SCREEN_HEIGHT) continue;
        double invZ = a.invZ + t * (b.invZ - a.invZ);
        // Depths are compared as 1/z, so larger is nearer: 0.01 still shows against a stored
        // 0.010005, as 0.01 * 1.001 is 0.01001.
        if (invZ * (1 + kDepthSlack) >= depth[Y * GR_SCREEN_WIDTH + X]) frame[Y][X] = TRAIL_COLOR;
    }
}

int degrees(double radians) { return static_cast<int>(std::lround(radians * (180 / std::numbers::pi))); }

int held(double v) { return static_cast<int>(std::clamp<double>(std::lround(v), -CAMERA_LIMIT, CAMERA_LIMIT)); }

}  // namespace

// Reads into scratch first, so a failed load leaves the old trail and the stepping position as
// they were.
PointFileResult loadTrail(const char* path) {
    static PointTrail scratch;
    PointFileResult r = loadPointFile(path, scratch);
    if (r.status != PointFileStatus::Loaded) return r;
    leakTrail.count = scratch.count;
    std::memcpy(leakTrail.point, scratch.point, sizeof(TrailPoint) * static_cast<size_t>(scratch.count));
    trailAt = -1;
    return r;
}

void clearTrail() {
    leakTrail.count = 0;
    trailAt = -1;
}

void drawTrailPreview(const Camera& camera, PreviewFrame& frame) {
    if (leakTrail.count < 2) return;
    const float* depth = previewDepthBuffer();
    TrailEye eye = eyeOf(camera);
    for (int i = 0; i + 1 < leakTrail.count; i++) {
        EyeVec a = toEye(eye, leakTrail.point[i]), b = toEye(eye, leakTrail.point[i + 1]);
        if (a.z < kNear && b.z < kNear) continue;
        // The part in front of the eye only.
        auto cut = [](const EyeVec& inside, const EyeVec& outside) {
            // One end is in front and the other behind, so the divisor is never zero. With z of 5
            // and -3, t is (1 - 5) / (-3 - 5) = 0.5.
            double t = (kNear - inside.z) / (outside.z - inside.z);
            return EyeVec{inside.x + t * (outside.x - inside.x), inside.y + t * (outside.y - inside.y), kNear};
        };
        if (a.z < kNear) a = cut(b, a);
        if (b.z < kNear) b = cut(a, b);
        plotSegment(project(a), project(b), frame, depth);
    }
}

Camera nextTrailCamera(const Camera& camera) {
    if (leakTrail.count == 0) return camera;
    // From -1 this gives point 0, and after the last point it wraps to 0.
    trailAt = trailAt + 1 < leakTrail.count ? trailAt + 1 : 0;
    const TrailPoint& p = leakTrail.point[trailAt];
    Camera c = {held(p.x), held(p.y), held(p.z), camera.yaw, camera.pitch};
    // Along the trail: towards the next point, or on from the one before at the end.
    const TrailPoint* from = &p;
    const TrailPoint* to = trailAt + 1 < leakTrail.count ? &leakTrail.point[trailAt + 1] : nullptr;
    // A trail of one point has no direction, so to stays null and the camera keeps its yaw and
    // pitch.
    if (!to && trailAt > 0) from = &leakTrail.point[trailAt - 1], to = &p;
    if (to) {
        double dx = to->x - from->x, dy = to->y - from->y, dz = to->z - from->z;
        double flat = std::hypot(dx, dy);
        if (flat > 0 || dz != 0) {
            // A vertical step has no heading, so the old yaw stays and only the pitch changes. For
            // dx 100, dy 100, dz 0 the yaw is 45 and the pitch 0.
            if (flat > 0) c.yaw = degrees(std::atan2(dy, dx));
            c.pitch = degrees(std::atan2(dz, flat));
        }
    }
    return normalizedCamera(c);
}
