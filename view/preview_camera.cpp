// Where the preview's eye starts and how its keys move it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/classes.h"
#include "core/world.h"
#include "view/preview.h"

namespace {

constexpr int kEyeHeight = 22;  // the player's eye above its origin
constexpr int kStep = 32;
constexpr int kTurn = 15;

// Takes a long long so that callers can add in 64 bits and clamp afterwards: an originZ near the
// int maximum plus kEyeHeight lands on CAMERA_LIMIT instead of overflowing.
int held(long long v) { return static_cast<int>(std::clamp<long long>(v, -CAMERA_LIMIT, CAMERA_LIMIT)); }

bool isPlayerStart(const Entity& e) {
    const EntityClass* c = entityClassAt(e.classIndex);
    return c != nullptr && std::strcmp(c->classname, "info_player_start") == 0;
}

bool hasOrigin(const Entity& e) {
    const EntityClass* c = entityClassAt(e.classIndex);
    return c != nullptr && (c->fieldMask & FieldOrigin) != 0;
}

// Starts inside out, so the first point added becomes both min and max on each axis. add() always
// updates the three axes together, which is why empty() need only look at one.
struct Bounds {
    long long min[3] = {LLONG_MAX, LLONG_MAX, LLONG_MAX};
    long long max[3] = {LLONG_MIN, LLONG_MIN, LLONG_MIN};
    void add(long long x, long long y, long long z) {
        const long long p[3] = {x, y, z};
        for (int a = 0; a < 3; a++) {
            min[a] = std::min(min[a], p[a]);
            max[a] = std::max(max[a], p[a]);
        }
    }
    bool empty() const { return min[0] > max[0]; }
    // The shift rounds down, also below zero: -3 and 0 give -2, where a division by 2 would give
    // -1.
    int centre(int a) const { return held((min[a] + max[a]) >> 1); }
};

// Every brush corner and point-entity origin in use.
Bounds levelBounds() {
    Bounds b;
    int brushCount = std::clamp(editorState.brushCount, 0, MAX_BRUSHES);
    int entityCount = std::clamp(editorState.entityCount, 0, MAX_ENTITIES);
    for (int i = 0; i < brushCount; i++)
        for (int k = 0; k < 8; k++) b.add(brushes[i].x[k], brushes[i].y[k], brushes[i].z[k]);
    for (int i = 0; i < entityCount; i++)
        if (hasOrigin(entities[i])) b.add(entities[i].originX, entities[i].originY, entities[i].originZ);
    return b;
}

}  // namespace

Camera normalizedCamera(Camera c) {
    // The remainder keeps the sign of the yaw: -15 stays -15 and needs the 360 added to become
    // 345.
    c.yaw %= 360;
    if (c.yaw < 0) c.yaw += 360;
    c.pitch = std::clamp(c.pitch, -90, 90);
    c.x = held(c.x);
    c.y = held(c.y);
    c.z = held(c.z);
    return c;
}

Camera startCamera() {
    int entityCount = std::clamp(editorState.entityCount, 0, MAX_ENTITIES);
    for (int i = 0; i < entityCount; i++) {
        const Entity& e = entities[i];
        if (!isPlayerStart(e)) continue;
        return normalizedCamera({held(e.originX), held(e.originY), held(static_cast<long long>(e.originZ) + kEyeHeight),
                                 e.angle, 0});
    }
    Bounds b = levelBounds();
    // Without this return the untouched extremes would sum to -1 and put the eye at -1 on every
    // axis.
    if (b.empty()) return {0, 0, 0, 0, 0};
    return {b.centre(0), b.centre(1), b.centre(2), 0, 0};
}

Camera moveCamera(Camera c, CameraMove move) {
    c = normalizedCamera(c);
    double yaw = c.yaw * (std::numbers::pi / 180);
    // Rounding each axis keeps the eye on whole units: at 45 degrees both are 23 (from 22.6). Back
    // subtracts the same pair, so it exactly undoes Forward unless CAMERA_LIMIT cut the step
    // short.
    long long dx = std::lround(kStep * std::cos(yaw)), dy = std::lround(kStep * std::sin(yaw));
    switch (move) {
    case CameraMove::None: break;
    case CameraMove::Forward: c.x = held(c.x + dx); c.y = held(c.y + dy); break;
    case CameraMove::Back: c.x = held(c.x - dx); c.y = held(c.y - dy); break;
    case CameraMove::TurnLeft: c.yaw += kTurn; break;
    case CameraMove::TurnRight: c.yaw -= kTurn; break;
    case CameraMove::LookUp: c.pitch += kTurn; break;
    case CameraMove::LookDown: c.pitch -= kTurn; break;
    case CameraMove::Level: c.pitch = 0; break;
    case CameraMove::Rise: c.z = held(static_cast<long long>(c.z) + kStep); break;
    case CameraMove::Sink: c.z = held(static_cast<long long>(c.z) - kStep); break;
    }
    // Turns above may leave the range: yaw 345 + 15 wraps to 0, while pitch 90 + 15 stops at 90.
    return normalizedCamera(c);
}
