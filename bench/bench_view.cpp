// The per-key work on a full level, each figure beside its floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/loop.h"
#include "bench/pixel_floor.h"
#include "bench/synthetic_level.h"
#include "core/classes.h"
#include "core/world.h"
#include "platform/grx.h"
#include "view/frame.h"
#include "view/view.h"

namespace {

void BM_TransformView(benchmark::State& state) {
    setUpView(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        transformView(kStartView.yaw, kStartView.pitch);
        benchmark::ClobberMemory();
    }
    state.SetLabel(kBenchViews[state.range(0)].name);
}

// Reads every corner and origin and writes two ints each, with no math.
void BM_TransformFloor(benchmark::State& state) {
    setUpView(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < editorState.brushCount; i++) {
            Brush& b = brushes[i];
            for (int k = 0; k < 8; k++) {
                b.viewX[k] = b.x[k];
                b.viewY[k] = b.y[k];
            }
        }
        for (int i = 0; i < editorState.entityCount; i++) {
            Entity& e = entities[i];
            if (kEntityClasses[e.classIndex].fieldMask & FieldOrigin) {
                e.viewX = e.originX;
                e.viewY = e.originY;
            }
        }
        benchmark::ClobberMemory();
    }
}

// Home: the bounds at zoom 1, the zoom chosen from them, the transform at
// that zoom and the pan; beside BM_TransformView, goal within 3x.
// Its result does not depend on the zoom or pan it starts from.
void BM_FrameLevel(benchmark::State& state) {
    setUpView(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        frameLevel(kStartView.yaw, kStartView.pitch);
        benchmark::ClobberMemory();
    }
    state.SetLabel(kBenchViews[state.range(0)].name);
}

void BM_DrawScreen(benchmark::State& state) {
    setUpView(static_cast<int>(state.range(0)));
    transformView(kStartView.yaw, kStartView.pitch);
    for (auto _ : state) {
        drawScreen();
        benchmark::ClobberMemory();
    }
    state.SetLabel(kBenchViews[state.range(0)].name);
}

// The pixel floor: as many single-pixel stores from a precomputed list of
// addresses as drawScreen makes (grPixelWrites over one redraw: the clear,
// the panel, every line, box and text pixel, overdraw included). The list
// holds real addresses of the frame: the clear's, then the pixels the
// picture leaves lit, in frame order and repeated until the count is
// reached, each with its colour, so the floor leaves the same picture.
WriteList redrawWrites(int view) {
    setUpView(view);
    transformView(kStartView.yaw, kStartView.pitch);
    uint64_t before = grPixelWrites;
    drawScreen();
    WriteList w;
    w.writes = static_cast<size_t>(grPixelWrites - before);
    const size_t clear = GR_SCREEN_WIDTH * GR_SCREEN_HEIGHT;
    const uint8_t* frame = &grFrame[0][0];
    std::vector<uint32_t> lit;
    for (uint32_t a = 0; a < clear; a++)
        if (frame[a] != 0) lit.push_back(a);
    w.lit = lit.size();
    w.address.reserve(w.writes);
    w.color.reserve(w.writes);
    for (uint32_t a = 0; a < clear; a++) {
        w.address.push_back(a);
        w.color.push_back(0);
    }
    for (size_t i = 0; w.address.size() < w.writes && !lit.empty(); i++) {
        uint32_t a = lit[i % lit.size()];
        w.address.push_back(a);
        w.color.push_back(frame[a]);
    }
    return w;
}

void BM_DrawFloor(benchmark::State& state) {
    WriteList w = redrawWrites(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        writeAll(w.address.data(), w.color.data(), w.address.size());
        benchmark::ClobberMemory();
    }
    state.counters["writes"] = static_cast<double>(w.writes);
    state.counters["lit"] = static_cast<double>(w.lit);
}

// The same, but the clear done as the redraw does it, by memset: a
// stricter floor where the clear is a large share of the writes.
void BM_DrawFloorMemsetClear(benchmark::State& state) {
    WriteList w = redrawWrites(static_cast<int>(state.range(0)));
    const size_t clear = GR_SCREEN_WIDTH * GR_SCREEN_HEIGHT;
    for (auto _ : state) {
        std::memset(grFrame, 0, sizeof grFrame);
        writeAll(w.address.data() + clear, w.color.data() + clear, w.address.size() - clear);
        benchmark::ClobberMemory();
    }
}

// The floor as it was first measured: the clear, then each lit pixel once.
void BM_DrawLitFloor(benchmark::State& state) {
    setUpView(static_cast<int>(state.range(0)));
    transformView(kStartView.yaw, kStartView.pitch);
    drawScreen();
    std::vector<uint32_t> addresses;
    std::vector<uint8_t> colors;
    const uint8_t* frame = &grFrame[0][0];
    for (uint32_t a = 0; a < GR_SCREEN_WIDTH * GR_SCREEN_HEIGHT; a++)
        if (frame[a] != 0) {
            addresses.push_back(a);
            colors.push_back(frame[a]);
        }
    const uint32_t* address = addresses.data();
    const uint8_t* color = colors.data();
    const size_t count = addresses.size();
    for (auto _ : state) {
        std::memset(grFrame, 0, sizeof grFrame);
        uint8_t* out = &grFrame[0][0];
        for (size_t i = 0; i < count; i++) out[address[i]] = color[i];
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = static_cast<double>(addresses.size());
}

BENCHMARK(BM_TransformView)->DenseRange(0, 2);
BENCHMARK(BM_TransformFloor)->DenseRange(0, 2);
BENCHMARK(BM_FrameLevel)->DenseRange(0, 2);
BENCHMARK(BM_DrawScreen)->DenseRange(0, 2);
BENCHMARK(BM_DrawFloor)->DenseRange(0, 2);
BENCHMARK(BM_DrawFloorMemsetClear)->DenseRange(0, 2);
BENCHMARK(BM_DrawLitFloor)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
