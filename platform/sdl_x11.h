// The X11 connection under the SDL window. When the X server goes away
// (it stopped, the session ended, a forwarded connection dropped), Xlib
// ends the program on the spot, before the editor can keep its unsaved
// changes. Watched, the loss only requests the quit
// (QuitCause::DisplayFailed) with a line on stderr; Xlib's calls after it
// do nothing, so the program ends on its one way out as after any other
// quit, and with its status.
#pragma once

struct SDL_Window;

// Watches the connection of `window` when it lies on X11 and its Xlib lets
// a program live on after the loss (libX11 1.7 and later); otherwise
// changes nothing.
void watchX11Connection(SDL_Window* window);
// Whether the watched connection was lost: SDL's teardown would then wait
// for answers that never come.
bool x11ConnectionLost();
