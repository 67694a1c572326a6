#include "platform/sdl_x11.h"

// Before the X11 headers, whose None and Bool macros would rename its names.
#include "platform/keyboard.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

#include <cstdio>

namespace {

bool lost = false;

// Xlib's own handler says why and ends the program; this one returns, so
// that Xlib goes on to the handler below.
int keepRunning(Display*) { return 0; }

void connectionLost(Display*, void*) {
    if (!lost) std::fprintf(stderr, "braxo: the connection to the display was lost\n");
    lost = true;
    requestQuit(QuitCause::DisplayFailed);
}

}  // namespace

void watchX11Connection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // The Xlib SDL loaded for the window, not one of our own.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    using SetExitHandler = void (*)(Display*, XIOErrorExitHandler, void*);
    using SetHandler = XIOErrorHandler (*)(XIOErrorHandler);
    auto setExitHandler = reinterpret_cast<SetExitHandler>(dlsym(xlib, "XSetIOErrorExitHandler"));
    auto setHandler = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    // Without the exit handler, Xlib would end the program after ours anyway.
    if (setExitHandler && setHandler) {
        setExitHandler(info.info.x11.display, connectionLost, nullptr);
        setHandler(keepRunning);
    }
    dlclose(xlib);
}

bool x11ConnectionLost() { return lost; }
