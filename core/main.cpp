// The editor: no arguments, one window, until Ctrl-Q.
#include "core/startup.h"
#include "platform/sdl_display.h"

int main() {
    if (!sdlOpen()) return 1;
    editorMain();
    sdlClose();
    return 0;
}
