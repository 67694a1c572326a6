// The per-key work on a full level, each figure beside its floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/synthetic_level.h"
#include "core/world.h"
#include "entity/classes.h"
#include "platform/grx.h"
#include "view/view.h"

namespace {

void BM_TransformView(benchmark::State& state) {
    setUpView(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        transformView(-150, -120);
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

void BM_DrawScreen(benchmark::State& state) {
    setUpView(static_cast<int>(state.range(0)));
    transformView(-150, -120);
    for (auto _ : state) {
        drawScreen();
        benchmark::ClobberMemory();
    }
    state.SetLabel(kBenchViews[state.range(0)].name);
}

// The clear, then every pixel the drawing leaves lit, from an address list.
void BM_DrawFloor(benchmark::State& state) {
    setUpView(static_cast<int>(state.range(0)));
    transformView(-150, -120);
    drawScreen();
    std::vector<uint32_t> addresses;
    std::vector<uint8_t> colors;
    const uint8_t* frame = &grFrame[0][0];
    for (uint32_t a = 0; a < GR_SCREEN_WIDTH * GR_SCREEN_HEIGHT; a++)
        if (frame[a] != 0) {
            addresses.push_back(a);
            colors.push_back(frame[a]);
        }
    for (auto _ : state) {
        std::memset(grFrame, 0, sizeof grFrame);
        uint8_t* out = &grFrame[0][0];
        for (size_t i = 0; i < addresses.size(); i++) out[addresses[i]] = colors[i];
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = static_cast<double>(addresses.size());
}

BENCHMARK(BM_TransformView)->DenseRange(0, 2);
BENCHMARK(BM_TransformFloor)->DenseRange(0, 2);
BENCHMARK(BM_DrawScreen)->DenseRange(0, 2);
BENCHMARK(BM_DrawFloor)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
