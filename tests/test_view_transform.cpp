// Where corners and origins land for given angles and zoom, worked out by
// hand from the rotation and its two truncations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "app/loop.h"
#include "core/classes.h"
#include "core/world.h"
#include "tests/harness.h"
#include "view/view.h"

namespace {

struct Case {
    int x, y, z;
    int yaw, pitch;
    double zoom;
    int viewX, viewY;
};

const Case kCases[] = {
    // Start angles: (0, 100, 10) rotates to (-86.60, -33.66).
    {0, 100, 10, -150, -120, 2, -43, -16},
    {0, 100, 10, -150, -120, 0.25, -344, -132},  // one truncation would give -346, -134
    {0, 100, 10, -150, -120, 3, -28, -11},
    {0, 100, 10, -150, -120, 1.0 / 64, -5504, -2112},
    // (100, -50, 30) rotates to (93.30, -56.78).
    {100, -50, 30, -150, -120, 2, 46, -28},
    {100, -50, 30, -150, -120, 0.25, 372, -224},
    // Straight down the z axis: (y, -x) whatever z is.
    {123, -456, 789, 0, 0, 1, -456, -123},
    {-32768, 32767, -32768, 0, 0, 1, 32767, 32768},
    {7, 9, -5000, 0, 0, 1, 9, -7},
    // Zoomed in on a far corner: the view fields are 32-bit, no wrap.
    {0, 1000, 0, 0, 0, 1.0 / 64, 64000, 0},
    {-32768, -32768, 0, 0, 0, 1.0 / 64, -2097152, 2097152},
    // Zoomed in so far (no key gets there, a file can) that a corner's
    // quotient leaves the int range: held at the edge on its own side.
    {-32768, 32767, 0, 45, 0, 1.0 / 65536, INT32_MAX, 0},
    {32767, -32768, 0, 45, 0, 1.0 / 65536, INT32_MIN, 0},
    // The origin stays at the centre.
    {0, 0, 0, -150, -120, 2, 0, 0},
    {0, 0, 0, 45, 165, 1.0 / 64, 0, 0},
    {0, 0, 0, -180, 90, 16, 0, 0},
};

// Runs `check` once with each way the transform can work out the brush
// corners, then leaves the choice to the transform again. The wide way
// runs only where the processor has it.
void forEachPath(const std::function<void()>& check) {
    for (TransformPath path : {TransformPath::Auto, TransformPath::Scalar}) {
        SCOPED_TRACE(path == TransformPath::Auto ? (transformSimdAvailable() ? "wide" : "no wide path here")
                                                 : "scalar");
        transformPath = path;
        check();
    }
    transformPath = TransformPath::Auto;
}

Brush brushAt(int x, int y, int z) {
    Brush b = {};
    for (int k = 0; k < 8; k++) {
        b.x[k] = static_cast<int16_t>(x);
        b.y[k] = static_cast<int16_t>(y);
        b.z[k] = static_cast<int16_t>(z);
    }
    return b;
}

// Every case through a brush corner (each of the eight) and through an
// entity origin, which take separate paths through the arithmetic.
void checkWorkedCases() {
    for (const Case& c : kCases) {
        resetWorld();
        editorState.zoom = c.zoom;
        brushes[0] = brushAt(c.x, c.y, c.z);
        brushes[0].hidden = 1;  // hidden brushes are transformed all the same
        editorState.brushCount = 1;
        entities[0].classIndex = 1;  // ambient_drip: origin only
        entities[0].originX = c.x;
        entities[0].originY = c.y;
        entities[0].originZ = c.z;
        editorState.entityCount = 1;
        transformView(c.yaw, c.pitch);
        SCOPED_TRACE(testing::Message() << "(" << c.x << "," << c.y << "," << c.z << ") yaw "
                                        << c.yaw << " pitch " << c.pitch << " zoom " << c.zoom);
        for (int k = 0; k < 8; k++) {
            EXPECT_EQ(brushes[0].viewX[k], c.viewX) << "corner " << k;
            EXPECT_EQ(brushes[0].viewY[k], c.viewY) << "corner " << k;
        }
        EXPECT_EQ(entities[0].viewX, c.viewX);
        EXPECT_EQ(entities[0].viewY, c.viewY);
    }
}

TEST(ViewTransform, WorkedCasesForCornersAndOrigins) { forEachPath(checkWorkedCases); }

// The loop transforms with its own angles before every redraw.
TEST(ViewTransform, TheLoopTransformsAtTheStartView) {
    startEditor();
    brushes[0] = brushAt(100, -50, 30);
    brushes[0].x[3] = 0;
    brushes[0].y[3] = 100;
    brushes[0].z[3] = 10;
    editorState.brushCount = 1;
    runLoop("");
    EXPECT_EQ(brushes[0].viewX[0], 46);
    EXPECT_EQ(brushes[0].viewY[0], -28);
    EXPECT_EQ(brushes[0].viewX[3], -43);
    EXPECT_EQ(brushes[0].viewY[3], -16);
}

TEST(ViewTransform, EntitiesWithoutAnOriginKeepTheirViewValues) {
    resetWorld();
    editorState.zoom = 1;
    // func_door, info_null, trigger_counter, no class at all; then
    // trigger_relay, a brush entity that does have an origin.
    const unsigned classes[] = {11, 19, 77, 92, 83};
    for (int i = 0; i < 5; i++) {
        entities[i].classIndex = static_cast<uint16_t>(classes[i]);
        entities[i].originX = 5;
        entities[i].originY = 7;
        entities[i].viewX = 1111;
        entities[i].viewY = -2222;
    }
    editorState.entityCount = 5;
    transformView(0, 0);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(entities[i].viewX, 1111) << "class " << classes[i];
        EXPECT_EQ(entities[i].viewY, -2222) << "class " << classes[i];
    }
    EXPECT_EQ(entities[4].viewX, 7);
    EXPECT_EQ(entities[4].viewY, -5);
}

TEST(ViewTransform, SlotsBeyondTheCountsAreNotTouched) {
    resetWorld();
    editorState.zoom = 1;
    for (int i = 0; i < 3; i++) {
        brushes[i] = brushAt(100, 200, 300);
        for (int k = 0; k < 8; k++) brushes[i].viewX[k] = brushes[i].viewY[k] = 999;
        entities[i].classIndex = 1;
        entities[i].originX = 100;
        entities[i].viewX = entities[i].viewY = 999;
    }
    editorState.brushCount = 1;
    editorState.entityCount = 2;
    transformView(0, 0);
    EXPECT_EQ(brushes[0].viewX[7], 200);
    EXPECT_EQ(brushes[1].viewX[0], 999);
    EXPECT_EQ(brushes[2].viewY[7], 999);
    EXPECT_EQ(entities[1].viewY, -100);
    EXPECT_EQ(entities[2].viewX, 999);

    editorState.brushCount = 0;
    editorState.entityCount = 0;
    brushes[0].viewX[0] = 999;
    entities[0].viewX = 999;
    transformView(-150, -120);
    EXPECT_EQ(brushes[0].viewX[0], 999);
    EXPECT_EQ(entities[0].viewX, 999);
}

// Origins are 32-bit: far ones must not overflow on the way; what lands
// beyond the int range stays far off the screen on its own side.
TEST(ViewTransform, FarOriginsStayOnTheirSide) {
    resetWorld();
    editorState.zoom = 1.0 / 64;
    entities[0].classIndex = 1;
    entities[0].originY = 2000000000;
    entities[0].originX = -2000000000;
    editorState.entityCount = 1;
    transformView(0, 0);
    EXPECT_EQ(entities[0].viewX, INT32_MAX);
    EXPECT_EQ(entities[0].viewY, INT32_MAX);
}

}  // namespace

namespace {

// The first `count` brushes at every zoom the keys reach and every pair of
// angles the arrow keys reach.
void checkEveryCorner(int count) {
    std::vector<double> zooms;
    for (double z = 1.0 / 64; z < 1; z *= 2) zooms.push_back(z);
    for (int z = 1; z <= 16; z++) zooms.push_back(z);
    for (double zoom : zooms)
        for (int yaw = -180; yaw < 180; yaw += 15)
            for (int pitch = -180; pitch < 180; pitch += 15) {
                editorState.zoom = zoom;
                transformView(yaw, pitch);
                double a = yaw / 57.29577951308232, b = pitch / 57.29577951308232;
                double sinA = std::sin(a), cosA = std::cos(a), sinB = std::sin(b), cosB = std::cos(b);
                for (int i = 0; i < count; i++)
                    for (int k = 0; k < 8; k++) {
                        double x = brushes[i].x[k], y = brushes[i].y[k], z = brushes[i].z[k];
                        double sx = (-x) * sinA + y * cosA;
                        double sy = (-x) * cosA * cosB - y * sinA * cosB + z * sinB;
                        int wantX = static_cast<int>(std::trunc(std::trunc(sx) / zoom));
                        int wantY = static_cast<int>(std::trunc(std::trunc(sy) / zoom));
                        if (brushes[i].viewX[k] != wantX || brushes[i].viewY[k] != wantY) {
                            ADD_FAILURE() << "brush " << i << " corner " << k << " zoom " << zoom
                                          << " yaw " << yaw << " pitch " << pitch << ": ("
                                          << brushes[i].viewX[k] << ", " << brushes[i].viewY[k]
                                          << ") instead of (" << wantX << ", " << wantY << ")";
                            return;
                        }
                    }
            }
}

// Every corner of many random brushes, at every zoom the keys reach and
// every pair of angles the arrow keys reach, against the two truncations
// written out with the rotation's products in their stated order, the
// corners worked out four at a time and one at a time in turn: a lane
// mixed up, a product taken in another order or one truncation dropped
// shows here.
TEST(ViewTransform, EveryCornerAsTheRuleGivesIt) {
    resetWorld();
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> coord(-32768, 32767);
    const int count = 40;
    for (int i = 0; i < count; i++)
        for (int k = 0; k < 8; k++) {
            brushes[i].x[k] = static_cast<int16_t>(coord(rng));
            brushes[i].y[k] = static_cast<int16_t>(coord(rng));
            brushes[i].z[k] = static_cast<int16_t>(coord(rng));
        }
    editorState.brushCount = count;
    forEachPath([count] { checkEveryCorner(count); });
}

}  // namespace
