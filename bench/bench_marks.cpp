// The marked operations on the full level, each beside one redraw of it
// in the same run: the operation with the undo history's bracket around
// it, then drawScreen, turn by turn, so that other work on the machine
// weighs on both alike. op_us and redraw_us are their processor times per
// turn, ratio the one over the other; the goal is a ratio below 1.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/loop.h"
#include "bench/synthetic_level.h"
#include "core/history.h"
#include "core/world.h"
#include "edit/marks.h"
#include "view/marks.h"
#include "view/view.h"

namespace {

void markFirst(int n) {
    clearMarks();
    for (int i = 0; i < n; i++) setBrushMark(i, true);
}

enum MarkedOp { kMove, kCopyHalf, kTexture, kReplace };
const char* const kOpNames[] = {"move all", "copy half", "texture for all", "replace over all faces"};

void runOp(MarkedOp op, uint64_t turn) {
    const bool odd = turn % 2 != 0;
    switch (op) {
    case kMove: {
        const int offset[3] = {odd ? -16 : 16, 8, odd ? 4 : -4};
        moveMarkedBy(offset);
        break;
    }
    case kCopyHalf: {
        const int offset[3] = {64, 0, 0};
        copyMarkedBy(offset);
        break;
    }
    case kTexture: textureMarkedAs(odd ? "bench_b" : "bench_a"); break;
    case kReplace: {
        int changed = 0;
        replaceTextureName(odd ? "bench_b" : "bench_a", odd ? "bench_a" : "bench_b", changed);
        break;
    }
    }
}

void BM_MarkedOperation(benchmark::State& state) {
    setUpView(0);
    const MarkedOp op = static_cast<MarkedOp>(state.range(0));
    const SavedLevel level;
    // A copy of half: the first half of the level (and of its entities,
    // so that the tied ones have room) marked whole, copied behind it.
    if (op == kCopyHalf) {
        editorState.brushCount = MAX_BRUSHES / 2;
        editorState.entityCount = MAX_ENTITIES / 2;
    }
    markFirst(editorState.brushCount);
    if (op == kReplace) {
        textureMarkedAs("bench_a");
        clearMarks();  // the replace then goes over every face
    }
    historyReset();
    transformView(kStartView.yaw, kStartView.pitch);
    double opTime = 0, drawTime = 0;
    uint64_t turn = 0;
    for (auto _ : state) {
        double t0 = threadSeconds();
        historyBegin(Touches::Runs);
        runOp(op, turn++);
        historyEnd();
        double t1 = threadSeconds();
        drawScreen();
        benchmark::ClobberMemory();
        double t2 = threadSeconds();
        opTime += t1 - t0;
        drawTime += t2 - t1;
        // The copies are dropped by the counts alone: an undo would take
        // the caches from the next turn's copy and redraw.
        if (op == kCopyHalf) {
            state.PauseTiming();
            editorState.brushCount = MAX_BRUSHES / 2;
            editorState.entityCount = MAX_ENTITIES / 2;
            markFirst(editorState.brushCount);
            state.ResumeTiming();
        }
    }
    historyReset();
    clearMarks();
    level.restore();
    state.counters["op_us"] = benchmark::Counter(opTime * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["redraw_us"] = benchmark::Counter(drawTime * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = drawTime > 0 ? opTime / drawTime : 0;
    state.SetLabel(kOpNames[op]);
}

BENCHMARK(BM_MarkedOperation)->DenseRange(kMove, kReplace)->Unit(benchmark::kMicrosecond);

}  // namespace
