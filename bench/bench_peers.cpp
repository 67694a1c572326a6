// What a port would call instead of our own layer, on the same frame:
// SDL2's software renderer drawing the same lines and boxes on an 8-bit
// surface, and SDL_BlitSurface of an 8-bit surface beside our present;
// then the whole per-key work (transform, redraw, present), also with the
// key's change recorded in the undo history beside the same without it,
// and an undo or redo of one step.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "app/loop.h"
#include "bench/synthetic_level.h"
#include "core/classes.h"
#include "core/history.h"
#include "core/world.h"
#include "edit/brush_ops.h"
#include "edit/entity_ops.h"
#include "files/project.h"
#include "platform/grx.h"
#include "platform/keyboard.h"
#include "platform/sdl_display.h"
#include "view/view.h"

namespace {

// No window is needed; an explicit choice in the environment stays.
const bool kDummyVideo = [] { return setenv("SDL_VIDEODRIVER", "dummy", 0) == 0; }();

// The face outlines as the drawing gives them: corners of each face in order.
constexpr int kFaces[6][4] = {{5, 4, 0, 1}, {6, 5, 1, 2}, {7, 6, 2, 3}, {4, 7, 3, 0}, {4, 5, 6, 7}, {3, 2, 1, 0}};

// The frame drawn with SDL's own calls: the clear, every face's four lines
// and four corner boxes, the entity boxes and the panel, in the colours
// of the editor (the panel text left out: SDL has no text).
void sdlDrawFrame(SDL_Renderer* r) {
    const EditorState& s = editorState;
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (int i = 0; i < s.brushCount; i++) {
        const Brush& b = brushes[i];
        for (const auto& face : kFaces) {
            SDL_SetRenderDrawColor(r, 210, 210, 210, 255);
            for (int j = 0; j < 4; j++) {
                int p = face[j], q = face[(j + 1) % 4];
                SDL_RenderDrawLine(r, s.panX + b.viewX[p], s.panY + b.viewY[p], s.panX + b.viewX[q],
                                   s.panY + b.viewY[q]);
            }
            SDL_SetRenderDrawColor(r, 200, 200, 200, 255);
            for (int j = 0; j < 4; j++) {
                SDL_Rect box = {s.panX + b.viewX[face[j]] - 2, s.panY + b.viewY[face[j]] - 2, 5, 5};
                SDL_RenderDrawRect(r, &box);
            }
        }
    }
    SDL_SetRenderDrawColor(r, 230, 230, 230, 255);
    for (int i = 0; i < s.entityCount; i++) {
        const Entity& e = entities[i];
        if (!(kEntityClasses[e.classIndex].fieldMask & FieldOrigin)) continue;
        SDL_Rect box = {s.panX + e.viewX - 2, s.panY + e.viewY - 2, 5, 5};
        SDL_RenderDrawRect(r, &box);
    }
    SDL_SetRenderDrawColor(r, 25, 25, 25, 255);
    SDL_Rect panel = {400, 300, 240, 180};
    SDL_RenderFillRect(r, &panel);
}

SDL_Surface* indexedSurface() {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, GR_SCREEN_WIDTH, GR_SCREEN_HEIGHT, 8, SDL_PIXELFORMAT_INDEX8);
    if (!surface) return nullptr;
    SDL_Color colors[256];
    for (int i = 0; i < 256; i++) colors[i] = {static_cast<Uint8>(i), static_cast<Uint8>(255 - i), static_cast<Uint8>(i / 2), 255};
    SDL_SetPaletteColors(surface->format->palette, colors, 0, 256);
    return surface;
}

void BM_DrawSdlSoftware(benchmark::State& state) {
    setUpView(static_cast<int>(state.range(0)));
    transformView(kStartView.yaw, kStartView.pitch);
    SDL_Surface* surface = indexedSurface();
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    for (auto _ : state) {
        sdlDrawFrame(renderer);
        benchmark::ClobberMemory();
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    state.SetLabel(kBenchViews[state.range(0)].name);
}

// Our present as the editor does it: a changed frame shown at a key read
// (palette table, conversion into the streaming texture, copy, present).
// A pushed key lets the read return at once.
void presentOnce() {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strcpy(e.text.text, "x");
    SDL_PushEvent(&e);
    grFrameDirty = true;
    readKey();
}

bool openDisplay(benchmark::State& state) {
    if (sdlOpen()) return true;
    state.SkipWithError("no SDL display");
    return false;
}

void BM_Present(benchmark::State& state) {
    setUpView(0);
    transformView(kStartView.yaw, kStartView.pitch);
    drawScreen();
    if (!openDisplay(state)) return;
    for (auto _ : state) presentOnce();
    sdlClose();
}

void BM_PresentSdlBlit(benchmark::State& state) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Surface* from = indexedSurface();
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, GR_SCREEN_WIDTH, GR_SCREEN_HEIGHT, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!from || !to) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    std::memcpy(from->pixels, grFrame, sizeof grFrame);  // same pitch: 640 bytes a row
    for (auto _ : state) {
        SDL_BlitSurface(from, nullptr, to, nullptr);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(to);
    SDL_FreeSurface(from);
    SDL_Quit();
}

void BM_PerKey(benchmark::State& state) {
    setUpView(static_cast<int>(state.range(0)));
    if (!openDisplay(state)) return;
    for (auto _ : state) {
        transformView(kStartView.yaw, kStartView.pitch);
        drawScreen();
        presentOnce();
    }
    sdlClose();
    state.SetLabel(kBenchViews[state.range(0)].name);
}

void oneTurn() {
    transformView(kStartView.yaw, kStartView.pitch);
    drawScreen();
    presentOnce();
}

// The kinds of change measured: one corner of the brush in the middle, a
// delete of brush 0 (every later brush shifts, every entity renumbered),
// a delete of entity 0, and a load of a level in which every brush moved.
enum StepKind { kCorner, kBrushDelete, kEntityDelete, kLoad };
constexpr Touches kStepTouches[] = {Touches::CurrentBrush, Touches::BrushRemoval, Touches::EntityRemoval, Touches::Load};
const char* const kStepNames[] = {"corner", "brush 0 deleted", "entity 0 deleted", "load"};

// The project bytes of the level and of the same level with every brush
// one unit further along X, made once.
const std::vector<uint8_t>& levelFile(int which) {
    static std::vector<uint8_t> files[2];
    if (files[0].empty()) {
        files[0] = projectImage();
        for (Brush& b : brushes)
            for (int16_t& x : b.x) x++;
        files[1] = projectImage();
        parseProject(files[0].data(), files[0].size());
    }
    return files[which];
}

// The key's own change; a load alternates between the two files, so
// every one changes every brush.
void change(StepKind kind, uint64_t turn) {
    switch (kind) {
    case kCorner: brushes[editorState.currentBrush].x[0] ^= 1; break;
    case kBrushDelete: deleteBrush(); break;
    case kEntityDelete: deleteEntity(); break;
    case kLoad: {
        const std::vector<uint8_t>& file = levelFile(static_cast<int>(turn % 2));
        parseProject(file.data(), file.size());
        break;
    }
    }
}

void selectFor(StepKind kind) {
    editorState.currentBrush = kind == kCorner ? MAX_BRUSHES / 2 : 0;
    editorState.currentEntity = 0;
}

// One turn of the loop on the full level whose key made a change of the
// given kind: the change, recorded (second argument 1) or not (0), then
// the transform, redraw and present, in view 0, 1 or 2 (third argument).
// A delete is put back between turns, outside the timing, so every turn
// deletes from a full level; a recorded turn then undoes it, which the
// next step drops again as a redo. history_us is the processor time of
// the turn spent in the history's two calls, timed inside the same turns,
// so the ratio CPU / (CPU - history_us) does not depend on other work on
// the machine.
void BM_PerKeyRecorded(benchmark::State& state) {
    setUpView(static_cast<int>(state.range(2)));
    const StepKind kind = static_cast<StepKind>(state.range(0));
    const bool recorded = state.range(1) == 1;
    levelFile(0);
    selectFor(kind);
    const SavedLevel level;
    historyReset();
    if (!openDisplay(state)) return;
    double inHistory = 0, inChange = 0;
    uint64_t turn = 0;
    for (auto _ : state) {
        double t0 = threadSeconds();
        if (recorded) historyBegin(kStepTouches[kind]);
        double t1 = threadSeconds();
        change(kind, turn++);
        double t2 = threadSeconds();
        if (recorded) historyEnd();
        double t3 = threadSeconds();
        inHistory += (t1 - t0) + (t3 - t2);
        inChange += t2 - t1;
        oneTurn();
        if (kind == kBrushDelete || kind == kEntityDelete) {
            state.PauseTiming();
            if (!recorded || !historyUndo()) level.restore();
            state.ResumeTiming();
        }
    }
    sdlClose();
    historyReset();
    level.restore();
    state.counters["history_us"] = benchmark::Counter(inHistory * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["change_us"] = benchmark::Counter(inChange * 1e6, benchmark::Counter::kAvgIterations);
    state.SetLabel(std::string(kBenchViews[state.range(2)].name) + ", " + kStepNames[kind] +
                   (recorded ? ", recorded" : ", not recorded"));
}

// The load turn of BM_PerKeyRecorded/3, recorded and not recorded in
// turns of the same run, so that other work on the machine weighs on both
// alike: each iteration is one of each (every load changes every brush).
// recorded_us and plain_us are the two turns' processor times, the
// history's calls and the load included; ratio is the one over the other.
void BM_LoadTurnAlternating(benchmark::State& state) {
    setUpView(static_cast<int>(state.range(0)));
    levelFile(0);
    const SavedLevel level;
    historyReset();
    if (!openDisplay(state)) return;
    double recordedTime = 0, plainTime = 0;
    uint64_t turn = 0;
    for (auto _ : state) {
        for (int recorded = 1; recorded >= 0; recorded--) {
            double t0 = threadSeconds();
            if (recorded) historyBegin(Touches::Load);
            change(kLoad, turn++);
            if (recorded) historyEnd();
            oneTurn();
            (recorded ? recordedTime : plainTime) += threadSeconds() - t0;
        }
    }
    sdlClose();
    historyReset();
    level.restore();
    state.counters["recorded_us"] = benchmark::Counter(recordedTime * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["plain_us"] = benchmark::Counter(plainTime * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = plainTime > 0 ? recordedTime / plainTime : 0;
    state.SetLabel(kBenchViews[state.range(0)].name);
}

// An undo or a redo of one step of each kind on the full level, beside
// BM_DrawScreen/0, one redraw of it.
void BM_UndoRedo(benchmark::State& state) {
    setUpView(0);
    const StepKind kind = static_cast<StepKind>(state.range(0));
    levelFile(0);
    selectFor(kind);
    const SavedLevel level;
    historyReset();
    historyBegin(kStepTouches[kind]);
    change(kind, 1);
    historyEnd();
    state.counters["step_bytes"] = static_cast<double>(historyLastStepBytes());
    for (auto _ : state) {
        historyUndo();
        historyRedo();
    }
    state.counters["per_undo_or_redo"] =
        benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    historyReset();
    level.restore();
    state.SetLabel(kStepNames[kind]);
}

BENCHMARK(BM_DrawSdlSoftware)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentSdlBlit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerKey)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerKeyRecorded)->ArgsProduct({{kCorner, kBrushDelete, kEntityDelete, kLoad}, {0, 1}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadTurnAlternating)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoRedo)->DenseRange(kCorner, kLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
