// The textured preview of the full level beside its floor: one plain store
// per pixel of the frame plus one per depth test the picture took.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/palette.h"
#include "bench/pixel_floor.h"
#include "bench/synthetic_level.h"
#include "core/world.h"
#include "view/preview.h"

namespace {

struct PreviewView {
    const char* name;
    Camera camera;
};

// From the middle of the level, and from far enough along -X that the
// whole of it (+-4096 on every axis) lies within the field of view.
constexpr PreviewView kPreviewViews[] = {
    {"inside", {0, 0, 0, 30, 10}},
    {"outside", {-12500, 0, 0, 0, 0}},
};

struct PreviewBench {
    TextureSet textures;
    ShadeTable shades;
    std::vector<uint8_t> pixels;
    PreviewFrame frame;
};

// The level's one texture name as a 64 x 64 texture, the built-in palette.
PreviewBench& bench() {
    static PreviewBench* b = [] {
        setUpView(0);
        auto* p = new PreviewBench;
        for (int i = 0; i < 64 * 64; i++) p->pixels.push_back(static_cast<uint8_t>(1 + (i * 7 + i / 64) % 250));
        PreviewTexture t{};
        setField(t.name, 16, brushes[0].texture[0]);
        t.width = t.height = 64;
        t.pixels = p->pixels.data();
        addTexture(p->textures, t);
        buildShadeTable(kBuiltinPalette, p->shades);
        return p;
    }();
    return *b;
}

void BM_Preview(benchmark::State& state) {
    PreviewBench& b = bench();
    const Camera& c = kPreviewViews[state.range(0)].camera;
    PreviewStats stats{};
    for (auto _ : state) {
        stats = renderPreview(c, b.textures, b.shades, b.frame);
        benchmark::ClobberMemory();
    }
    state.SetLabel(kPreviewViews[state.range(0)].name);
    state.counters["depth_tests"] = static_cast<double>(stats.depthTests);
    state.counters["polygons"] = stats.polygons;
}

// The frame's pixels in order, each with its colour, then as many more
// stores as the picture took depth tests, through the frame again and
// again: the stores land where the picture's do, in the kindest order.
void BM_PreviewFloor(benchmark::State& state) {
    PreviewBench& b = bench();
    PreviewStats stats = renderPreview(kPreviewViews[state.range(0)].camera, b.textures, b.shades, b.frame);
    const uint32_t pixels = GR_SCREEN_WIDTH * GR_SCREEN_HEIGHT;
    const uint8_t* frame = &b.frame[0][0];
    WriteList w;
    w.writes = pixels + stats.depthTests;
    w.address.reserve(w.writes);
    w.color.reserve(w.writes);
    for (size_t i = 0; i < w.writes; i++) {
        uint32_t a = static_cast<uint32_t>(i % pixels);
        w.address.push_back(a);
        w.color.push_back(frame[a]);
    }
    for (auto _ : state) {
        writeAll(w.address.data(), w.color.data(), w.address.size());
        benchmark::ClobberMemory();
    }
    state.counters["writes"] = static_cast<double>(w.writes);
}

BENCHMARK(BM_Preview)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewFloor)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
