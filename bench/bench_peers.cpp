// What a port would call instead of our own layer, on the same frame:
// SDL2's software renderer drawing the same lines and boxes on an 8-bit
// surface, and SDL_BlitSurface of an 8-bit surface beside our present;
// then the whole per-key work (transform, redraw, present).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench/synthetic_level.h"
#include "core/loop.h"
#include "core/world.h"
#include "entity/classes.h"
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

BENCHMARK(BM_DrawSdlSoftware)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentSdlBlit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerKey)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
