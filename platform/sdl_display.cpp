#include "platform/sdl_display.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/grx.h"
#include "platform/keyboard.h"
#include "platform/keymap.h"
#include "platform/sdl_x11.h"
#include "platform/vga.h"

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* frameTexture = nullptr;  // 640x480, the editor's frame
SDL_Texture* vgaTexture = nullptr;    // 320x200, the title's screen

uint32_t framePixel[256];  // grPalette as ARGB8888
bool frameStale = true;    // frameTexture lags behind grFrame/grPalette
bool vgaStale = true;      // vgaTexture lags behind vgaScreen/vgaDac

KeyBuffer keys{};
bool dropNextText = false;

void report(const char* what) { std::fprintf(stderr, "braxo: %s: %s\n", what, SDL_GetError()); }

bool fail(const char* what) {
    report(what);
    return false;
}

uint32_t argb(uint8_t r, uint8_t g, uint8_t b) {
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

// Fills a streaming texture from rows of palette indices.
bool upload(SDL_Texture* texture, const uint8_t* indices, int width, int height, const uint32_t* table) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return fail("SDL_LockTexture");
    for (int y = 0; y < height; y++) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch);
        const uint8_t* src = indices + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; x++) row[x] = table[src[x]];
    }
    SDL_UnlockTexture(texture);
    return true;
}

void updateFrameTexture() {
    if (upload(frameTexture, &grFrame[0][0], GR_SCREEN_WIDTH, GR_SCREEN_HEIGHT, framePixel)) frameStale = false;
}

void updateVgaTexture() {
    uint32_t table[256];
    for (int i = 0; i < 256; i++) table[i] = argb(vgaWiden(vgaDac[i][0]), vgaWiden(vgaDac[i][1]), vgaWiden(vgaDac[i][2]));
    if (upload(vgaTexture, vgaScreen, VGA_SCREEN_WIDTH, VGA_SCREEN_HEIGHT, table)) vgaStale = false;
}

// Brings the texture of the mode shown up to date.
void updateShown() {
    if (vgaMode == VGA_MODE_320X200) {
        if (vgaStale) updateVgaTexture();
    } else if (frameStale) {
        updateFrameTexture();
    }
}

// Draws the texture of the current mode into the whole 640x480 logical
// area: the 320x200 screen stretches to it with the 4:3 shape of the old
// display, each of its pixels 1 wide to 1.2 high.
void show() {
    SDL_Texture* texture = vgaMode == VGA_MODE_320X200 ? vgaTexture : frameTexture;
    if (SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255) != 0) report("SDL_SetRenderDrawColor");
    if (SDL_RenderClear(renderer) != 0) report("SDL_RenderClear");
    if (SDL_RenderCopy(renderer, texture, nullptr, nullptr) != 0) report("SDL_RenderCopy");
    SDL_RenderPresent(renderer);
}

void sdlPresent() {
    if (!(grFrameDirty || grPaletteDirty || vgaDirty)) return;
    // Both textures follow their sources whichever is shown, so a mode
    // change never brings back an old picture.
    if (grPaletteDirty)
        for (int i = 0; i < 256; i++) framePixel[i] = argb(grPalette[i][0], grPalette[i][1], grPalette[i][2]);
    if (grFrameDirty || grPaletteDirty) frameStale = true;
    if (vgaDirty) vgaStale = true;
    updateShown();
    grFrameDirty = grPaletteDirty = vgaDirty = false;
    show();
}

// Full screen at the desktop's size: the frame integer-scaled between
// black borders, as in a large window. The window is back as it was after
// the second toggle; nothing is kept for the next run.
void toggleFullscreen() {
    bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        report("SDL_SetWindowFullscreen");
}

void takeKey(const KeyEvent& k) {
    KeyBytes b = mapKeyEvent(k, dropNextText);
    if (b.window == WindowCommand::ToggleFullscreen) toggleFullscreen();
    keyBufferPut(keys, b);
}

void handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        // Closing the window ends the editor as Ctrl-Q does, by its one way out.
        requestQuit(QuitCause::WindowClosed);
        break;
    case SDL_KEYDOWN: {
        takeKey({KeyEventType::KeyDown, e.key.keysym.sym, e.key.keysym.scancode, e.key.keysym.mod, nullptr,
                 e.key.repeat != 0});
        break;
    }
    case SDL_TEXTINPUT: {
        takeKey({KeyEventType::TextInput, SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, e.text.text, false});
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            updateShown();
            show();
        }
        break;
    default:
        break;
    }
}

// A quit signal only sets the request's flag and cannot wake SDL's wait,
// so the wait looks at the flag this often.
constexpr int QUIT_CHECK_MS = 100;

// Keys that came while the editor was busy go into the buffer first, as
// the PC's keyboard filled its buffer; only then is the oldest one taken.
// A close among them wins over the keys still waiting.
int sdlWaitKey() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    uint8_t byte = 0;
    while (!quitRequested() && !keyBufferTake(keys, byte)) {
        if (!SDL_WaitEventTimeout(&e, QUIT_CHECK_MS)) {
            // No event in time, or none can come any more.
            if (SDL_WasInit(SDL_INIT_EVENTS)) continue;
            report("SDL_WaitEvent");
            requestQuit(QuitCause::DisplayFailed);
            break;
        }
        handle(e);
        while (SDL_PollEvent(&e)) handle(e);
    }
    return byte;
}

int sdlPollKey(int waitMs) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    uint8_t byte = 0;
    if (keyBufferTake(keys, byte)) return byte;
    if (waitMs > 0 && SDL_WaitEventTimeout(&e, waitMs)) {
        handle(e);
        while (SDL_PollEvent(&e)) handle(e);
        if (keyBufferTake(keys, byte)) return byte;
    }
    return -1;
}

void sdlSetTitle(const char* title) {
    if (window) SDL_SetWindowTitle(window, title);
}

const PlatformBackend sdlBackend = {sdlWaitKey, sdlPresent, sdlSetTitle, sdlPollKey};

bool createTextures() {
    frameTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     GR_SCREEN_WIDTH, GR_SCREEN_HEIGHT);
    if (!frameTexture) return fail("SDL_CreateTexture");
    vgaTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   VGA_SCREEN_WIDTH, VGA_SCREEN_HEIGHT);
    if (!vgaTexture) return fail("SDL_CreateTexture");
    return true;
}

bool openFailed(const char* what) {
    if (what) report(what);
    sdlClose();
    return false;
}

}  // namespace

int windowScaleFor(int usableWidth, int usableHeight) {
    int scale = std::min(usableWidth / GR_SCREEN_WIDTH, usableHeight / GR_SCREEN_HEIGHT);
    return scale < 1 ? 1 : scale;
}

namespace {

// The first display's usable area; a display that cannot tell gets 1x.
int openingScale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return windowScaleFor(usable.w, usable.h);
}

}  // namespace

bool sdlOpen() {
    // Nearest-pixel scaling: every frame pixel a sharp block. (SDL_SetHint
    // is false only when the environment overrides the hint, no failure.)
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // The editor catches the quit signals itself (platform/signals.h).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("SDL_Init");
    const int scale = openingScale();
    window = SDL_CreateWindow(windowTitle(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, GR_SCREEN_WIDTH * scale,
                              GR_SCREEN_HEIGHT * scale, SDL_WINDOW_RESIZABLE);
    if (!window) return openFailed("SDL_CreateWindow");
    // SDL crops a window smaller than one frame instead of scaling down.
    SDL_SetWindowMinimumSize(window, GR_SCREEN_WIDTH, GR_SCREEN_HEIGHT);
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) return openFailed("SDL_CreateRenderer");
    if (SDL_RenderSetLogicalSize(renderer, GR_SCREEN_WIDTH, GR_SCREEN_HEIGHT) != 0)
        return openFailed("SDL_RenderSetLogicalSize");
    // Without integer steps the frame still shows, only less sharp.
    if (SDL_RenderSetIntegerScale(renderer, SDL_TRUE) != 0) report("SDL_RenderSetIntegerScale");
    if (!createTextures()) return openFailed(nullptr);
    SDL_StartTextInput();
    watchX11Connection(window);
    keys = KeyBuffer{};
    dropNextText = false;
    clearQuitRequest();
    frameStale = vgaStale = true;
    // The first present builds the colour table and both textures.
    grFrameDirty = grPaletteDirty = vgaDirty = true;
    platformSetBackend(&sdlBackend);
    return true;
}

void sdlClose() {
    platformSetBackend(nullptr);
    // Without its X server SDL would wait for the window's end for ever;
    // the program ends, and the window with it.
    if (x11ConnectionLost()) {
        vgaTexture = frameTexture = nullptr;
        renderer = nullptr;
        window = nullptr;
        return;
    }
    if (vgaTexture) SDL_DestroyTexture(vgaTexture);
    if (frameTexture) SDL_DestroyTexture(frameTexture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    vgaTexture = frameTexture = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_Quit();
}

bool sdlReadPixels(uint32_t* out) {
    if (!renderer) return false;
    // Only an unscaled window holds the frame pixel for pixel.
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) return fail("SDL_GetRendererOutputSize");
    if (w != GR_SCREEN_WIDTH || h != GR_SCREEN_HEIGHT) return false;
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out, GR_SCREEN_WIDTH * 4) != 0)
        return fail("SDL_RenderReadPixels");
    return true;
}
