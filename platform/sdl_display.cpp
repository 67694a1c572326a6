#include "platform/sdl_display.h"

// Not built yet.
bool sdlOpen() { return false; }
void sdlClose() {}
